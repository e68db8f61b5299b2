// Reading the VRML node classes: the common body loop, the factory, each class's fields and
// the keep and share rules.
#include "formats/vrml/SpTvrmlNODES.h"

#include "formats/vrml/SpTvrmlSCENE.h"
#include "modeldb/SpTdbENTITY.h"

#include <cfloat>
#include <cmath>

namespace {

// Field words are compared through equalsText in each reader of the file, so how strictly case and
// spelling must match is settled by that one call.
bool is(const SpTwstr& word, const char16_t* name)
{
    return word.equalsText(name);
}

// A node field: the node read passes the filter or leaves the field as it was.
void readNodeField(SpTrefHOLDER<SpTvrmlENTITY>& field, SpTvrmlREADLN& reader, SpTvrmlSCENE& scene, int32_t filter)
{
    // A null result, from a node that fails the filter or cannot be read, keeps the node the field
    // already holds. When the field is repeated in a body, the last node that passes replaces the
    // earlier one.
    if (SpTvrmlENTITY* node = scene.readNode(reader, filter)) field.reset(node);
}

// Reads a node whose content is not used. The read itself is needed: left in the stream, the
// node's closing brace would be taken by readFields as the end of the enclosing node. Filter 0
// accepts any kind, and the holder lets go of the node on return.
void dropNode(SpTvrmlREADLN& reader, SpTvrmlSCENE& scene)
{
    SpTrefHOLDER<SpTvrmlENTITY> dropped(scene.readNode(reader, 0));
}

// Consumes the three numbers of a bounding box field without keeping them. It returns false for
// any other word, so a readField can end its chain by returning this call's result directly.
bool skipBoxFields(const SpTwstr& word, SpTvrmlREADLN& reader)
{
    if (!is(word, u"bboxCenter") && !is(word, u"bboxSize")) return false;
    double v[3];
    reader.readReals(v, 3);
    return true;
}

// Geometry, Shape and Inline count by kind alone, while a grouping node is asked through its own
// isUsable, which for Group and Transform comes back here. The test thus runs down the tree: a
// Group whose only child is an empty Transform is not usable, because the inner call finds no
// child and the outer one then finds no usable child. Null entries are passed over.
bool anyUsableChild(const SpTvrmlNODEarray& children)
{
    for (const auto& c : children) {
        const SpTvrmlENTITY* n = c.get();
        if (!n) continue;
        if (isVrmlGeometryKind(n->kind) || n->kind == kVrmlShape || n->kind == kVrmlInline) return true;
        const bool grouping = n->kind == kVrmlTransform || n->kind == kVrmlGroup || n->kind == kVrmlWWWAnchor ||
                              n->kind == kVrmlAnchor;
        if (grouping && n->isUsable()) return true;
    }
    return false;
}

// isShared of the grouping classes calls this in turn, so one shared node deep in the tree makes
// each Group, Transform or Separator above it count as shared too.
bool anySharedChild(const SpTvrmlNODEarray& children)
{
    for (const auto& c : children)
        if (c.get() && c->isShared()) return true;
    return false;
}

// A child of a VRML 1 grouping node: the word is its keyword.
void readChildOfWord(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE& scene, SpTvrmlNODEarray& children)
{
    // A null node adds no entry, so this path puts no empty holder into the array. A node that is
    // returned is handed to the new holder in the array.
    if (SpTvrmlENTITY* node = scene.readNodeOfKeyword(reader.lookupKeyword(word), reader, 0))
        children.emplace_back(node);
}

// One word or one quoted string.
void skipOneValue(SpTvrmlREADLN& reader)
{
    // The string is tried first; only when no quoted string stands at the cursor is a plain word
    // read, so exactly one of the two is consumed.
    if (reader.readString()) return;
    SpTwstr word;
    reader.readToken(word);
}

} // namespace

// The kinds that filter -1 of acceptsKind lets through, and so what the geometry field of a Shape
// may hold. anyUsableChild uses the same list, so adding a kind here changes both what is read and
// which groups are kept.
bool isVrmlGeometryKind(int32_t kind)
{
    switch (kind) {
    case kVrmlBox:
    case kVrmlCone:
    case kVrmlCylinder:
    case kVrmlIndexedFaceSet:
    case kVrmlIndexedLineSet:
    case kVrmlPointSet:
    case kVrmlSphere:
    case kVrmlExtrusion:
        return true;
    default:
        return false;
    }
}

// The numbers are read one at a time so that a short list keeps the defaults of the rest. With n =
// 3 and only "2 3" before the next word, field[0] becomes 2, field[1] becomes 3 and field[2] stays
// as it was. Single values use the same call with n = 1.
void readVrmlVector(SpTvrmlREADLN& reader, double* field, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        double v = 0.0;
        if (!reader.readReals(&v, 1)) return;
        field[i] = v;
    }
}

// ---- base ----------------------------------------------------------------------------------

SpTvrmlENTITY::~SpTvrmlENTITY()
{
    // The scene keeps named nodes without owning them through this link, so a dying node has to
    // take itself out or its name would lead to freed memory. The scene must still exist whenever
    // namedIn is set.
    if (namedIn) namedIn->forgetNode(this);
}

// Filter 0 accepts any node, -1 any geometry node, and another value only the kind equal to it.
bool SpTvrmlENTITY::acceptsKind(int32_t filter) const
{
    if (filter == 0) return true;
    if (filter == -1) return isVrmlGeometryKind(kind);
    return kind == filter;
}

// Lets a shared node be converted once: later uses append the entities of the first conversion to
// out, keeping what out already holds. False means that the node is not shared or has no result
// yet, and the caller has to convert it.
bool SpTvrmlENTITY::handOutConverted(SpTvrmlOUTlist& out) const
{
    if (!isShared() || converted.empty()) return false;
    out.insert(out.end(), converted.begin(), converted.end());
    return true;
}

// A node class that does not override this adds nothing to the model.
void SpTvrmlENTITY::convertToModel(SpTdbMODEL*, SpTvrmlSCENE&, bool, SpTvrmlOUTlist&) {}

// Returning false tells readFields that the word was not a field and nothing after it was
// consumed, and the word then goes to otherWord.
bool SpTvrmlENTITY::readField(const SpTwstr&, SpTvrmlREADLN&, SpTvrmlSCENE&)
{
    return false;
}

// By default an unrecognised word is dropped. Classes whose children stand directly in the body
// override this to read the word as a node keyword.
void SpTvrmlENTITY::otherWord(const SpTwstr&, SpTvrmlREADLN&, SpTvrmlSCENE&) {}

// The body loop shared by the node classes. Each word goes to readField first and to otherWord
// only if that declines it, so a field name wins over a node keyword. Returns false when the input
// ends before the closing brace; exceptions thrown by a field reader pass straight through.
bool SpTvrmlENTITY::readFields(SpTvrmlREADLN& reader, SpTvrmlSCENE& scene)
{
    reader.skipPastChar('{');
    while (*reader.cursor != '}') {
        if (reader.atEnd) return false;
        // Remembers the position to detect a pass that consumes nothing. The line count is kept as
        // well, because the cursor can stand at the same place on a later line, and that is
        // progress.
        const char16_t* before = reader.cursor;
        const int32_t lineBefore = reader.lineCount;
        SpTwstr word;
        reader.readToken(word);
        if (!readField(word, reader, scene)) otherWord(word, reader, scene);
        // A character that forms no word, such as a stray bracket, would otherwise be met again on
        // each pass and the loop would never end. One character is stepped over in that case.
        if (word.isEmpty() && reader.cursor == before && reader.lineCount == lineBefore) reader.nextChar();
        // The loop test compares the raw character at the cursor, so what separates two fields has
        // to be skipped before it, or the closing brace would not be recognised.
        reader.skipFn(reader);
    }
    reader.skipPastChar('}');
    return true;
}

// The body is skipped as one block without looking at its fields, so a node type the factory does
// not know does not disturb the nodes around it.
bool SpTvrmlUNKNOWN::readFields(SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    reader.skipPastChar('{');
    reader.skipBlock('}');
    return true;
}

// These statements do not share one form, so the kind chosen by the factory decides how much text
// is passed over. Nothing read here is kept.
bool SpTvrmlSKIPPED::readFields(SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    SpTwstr word;
    switch (kind) {
    // A PROTO has two blocks after its name: the interface in square brackets and the body in
    // braces. Both must be consumed, or the body would be read as content of the enclosing scene.
    case kVrmlProto:
        reader.readToken(word);
        reader.skipPastChar('[');
        reader.skipBlock(']');
        reader.skipPastChar('{');
        reader.skipBlock('}');
        break;
    // An EXTERNPROTO has no body; its interface is followed by one or more address strings.
    case kVrmlExternProto:
        reader.readToken(word);
        reader.skipPastChar('[');
        reader.skipBlock(']');
        reader.skipStrings();
        break;
    // A ROUTE has no brackets to skip by, so its parts are consumed in order: for "ROUTE A.x TO
    // B.y" these are A, the dot, x, TO, B, the dot and y.
    case kVrmlRoute:
        reader.readToken(word);
        reader.skipPastChar('.');
        reader.readToken(word);
        reader.skipPast(u"TO");
        reader.readToken(word);
        reader.skipPastChar('.');
        reader.readToken(word);
        break;
    default:
        reader.skipPastChar('{');
        reader.skipBlock('}');
        break;
    }
    return true;
}

// Creates the node for a keyword; the caller takes over the new object. Null is returned for DEF,
// USE and NULL, which name no node type, and for Cone, Cylinder, Sphere and Extrusion outside
// version 2, so callers must test the result. Any version other than 2 selects the VRML 1 classes.
SpTvrmlENTITY* makeVrmlNode(int32_t keyword, int32_t version)
{
    const bool v2 = version == 2;
    switch (keyword) {
    case kVrmlDef:
    case kVrmlUse:
    case kVrmlNull:
        return nullptr;
    case kVrmlProto:
    case kVrmlExternProto:
    case kVrmlRoute:
    case kVrmlScript:
        // The keyword is passed on because one class stands for four statements and its readFields
        // switches on the kind.
        return new SpTvrmlSKIPPED(keyword);
    case kVrmlTransform:
        // The cast gives both arms of the conditional a common type, which two unrelated class
        // pointers lack. The same holds for the other casts below.
        return v2 ? static_cast<SpTvrmlENTITY*>(new SpTvrmlTRANSFORM) : new SpTvrmlTRANSFORM1;
    case kVrmlGroup:
        return v2 ? static_cast<SpTvrmlENTITY*>(new SpTvrmlGROUP) : new SpTvrmlGROUP1;
    case kVrmlShape: return new SpTvrmlSHAPE;
    case kVrmlAppearance: return new SpTvrmlAPPEARANCE;
    case kVrmlMaterial:
        return v2 ? static_cast<SpTvrmlENTITY*>(new SpTvrmlMATERIAL) : new SpTvrmlMATERIAL1;
    case kVrmlBox: return new SpTvrmlBOX;
    case kVrmlCone: return v2 ? new SpTvrmlCONE : nullptr;
    case kVrmlCylinder: return v2 ? new SpTvrmlCYLINDER : nullptr;
    case kVrmlIndexedFaceSet:
        return v2 ? static_cast<SpTvrmlENTITY*>(new SpTvrmlIDXFACESET) : new SpTvrmlIDXFACESET1;
    case kVrmlColor: return new SpTvrmlCOLOR;
    case kVrmlCoordinate: return new SpTvrmlCOORDINATE;
    case kVrmlNormal: return new SpTvrmlNORMAL;
    case kVrmlIndexedLineSet:
        return v2 ? static_cast<SpTvrmlENTITY*>(new SpTvrmlIDXLINESET) : new SpTvrmlIDXLINESET1;
    case kVrmlPointSet:
        return v2 ? static_cast<SpTvrmlENTITY*>(new SpTvrmlPOINTSET) : new SpTvrmlPOINTSET1;
    case kVrmlSphere: return v2 ? new SpTvrmlSPHERE : nullptr;
    case kVrmlCube: return new SpTvrmlCUBE;
    case kVrmlExtrusion: return v2 ? new SpTvrmlEXTRUSION : nullptr;
    case kVrmlCoordinate3: return new SpTvrmlCOORDINATE3;
    // Both separators get the same class, so their bodies are read by the same rules.
    case kVrmlSeparator:
    case kVrmlTransformSeparator: return new SpTvrmlSEPARATOR;
    case kVrmlMatrixTransform: return new SpTvrmlMATRIXxform;
    case kVrmlRotation: return new SpTvrmlROTATION;
    case kVrmlScale: return new SpTvrmlSCALE;
    case kVrmlTranslation: return new SpTvrmlTRANSLATION;
    case kVrmlWWWAnchor: return new SpTvrmlWWWanchor;
    case kVrmlAnchor: return new SpTvrmlANCHOR;
    case kVrmlInline: return new SpTvrmlINLINE;
    case kVrmlSwitch:
        return v2 ? new SpTvrmlSWITCH : new SpTvrmlSWITCH1;
    default:
        // An unlisted keyword still gives a node, so its body is consumed instead of being read as
        // fields of the parent.
        return new SpTvrmlUNKNOWN;
    }
}

// ---- grouping ------------------------------------------------------------------------------

bool SpTvrmlGROUP::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE& scene)
{
    if (is(word, u"children")) {
        reader.readChildren(scene, children);
        return true;
    }
    return skipBoxFields(word, reader);
}

bool SpTvrmlGROUP::isUsable() const
{
    // A group with nothing drawable beneath it, an empty one included, is not usable.
    return anyUsableChild(children);
}

bool SpTvrmlGROUP::isShared() const
{
    // A count above one means that several holders refer to this node, as when USE names it again.
    return count > 1 || anySharedChild(children);
}

// The link fields are consumed without being kept, since only the geometry below the anchor
// matters here. Everything else, children included, is left to the Group reader.
bool SpTvrmlANCHOR::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE& scene)
{
    if (is(word, u"description")) {
        reader.readString();
        return true;
    }
    if (is(word, u"parameter") || is(word, u"url")) {
        reader.skipStrings();
        return true;
    }
    return SpTvrmlGROUP::readField(word, reader, scene);
}

void SpTvrmlANCHOR::otherWord(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE& scene)
{
    // Besides the children field, a node written directly in the anchor's body is accepted as a
    // child.
    readChildOfWord(word, reader, scene, children);
}

// Also serves the VRML 2 Transform, which passes on the words it does not handle itself. Both
// spellings of the scale fill the same array, but "scale" is taken only when the kind is
// Transform. Rotations have four numbers, an axis and an angle; components that are missing keep
// their defaults.
bool SpTvrmlTRANSFORM1::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (is(word, u"translation"))
        readVrmlVector(reader, translation, 3);
    else if (is(word, u"rotation"))
        readVrmlVector(reader, rotation, 4);
    else if (is(word, u"scaleFactor") || (kind == kVrmlTransform && is(word, u"scale")))
        readVrmlVector(reader, scale, 3);
    else if (is(word, u"scaleOrientation"))
        readVrmlVector(reader, scaleOrientation, 4);
    else if (is(word, u"center"))
        readVrmlVector(reader, center, 3);
    else
        return skipBoxFields(word, reader);
    return true;
}

bool SpTvrmlTRANSFORM::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE& scene)
{
    if (is(word, u"children")) {
        reader.readChildren(scene, children);
        return true;
    }
    // This has to come before the call of the base reader, which would accept the VRML 1 spelling.
    // In a VRML 2 Transform the word counts as unknown.
    if (is(word, u"scaleFactor")) return false;
    return SpTvrmlTRANSFORM1::readField(word, reader, scene);
}

bool SpTvrmlTRANSFORM::isUsable() const
{
    return anyUsableChild(children);
}

bool SpTvrmlTRANSFORM::isShared() const
{
    return count > 1 || anySharedChild(children);
}

bool SpTvrmlINLINE::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (is(word, u"url")) {
        // An unreadable address list ends the read by an exception, which also leaves readFields
        // before the closing brace is consumed.
        if (!reader.readStringList(url)) throw SpTvrmlTHROW{};
        return true;
    }
    return skipBoxFields(word, reader);
}

bool SpTvrmlSWITCH::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE& scene)
{
    if (is(word, u"choice")) {
        reader.readChoices(scene, choice);
        return true;
    }
    if (is(word, u"whichChoice")) {
        // A result of 0 from readInt means that no number was found. The choice cannot be left
        // open, so this is an error and not a field that keeps its default.
        if (reader.readInt(whichChoice) == 0) throw SpTvrmlTHROW{};
        return true;
    }
    return false;
}

// The VRML 1 name of the selector is stored in the same whichChoice member that the VRML 2 reader
// fills. The words declined here reach otherWord, where the children are read.
bool SpTvrmlSWITCH1::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (!is(word, u"whichChild")) return false;
    if (reader.readInt(whichChoice) == 0) throw SpTvrmlTHROW{};
    return true;
}

void SpTvrmlSWITCH1::otherWord(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE& scene)
{
    // VRML 1 has no field around the children of a Switch; they go into choice in file order, the
    // order the selecting index refers to.
    readChildOfWord(word, reader, scene, choice);
}

// ---- appearance ----------------------------------------------------------------------------

bool SpTvrmlMATERIAL::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    // Each property has a single value here. The scalars go through readVrmlVector by address, so
    // a missing number leaves the default in place.
    if (is(word, u"ambientIntensity"))
        readVrmlVector(reader, &ambientIntensity, 1);
    else if (is(word, u"diffuseColor"))
        readVrmlVector(reader, diffuseColor, 3);
    else if (is(word, u"emissiveColor"))
        readVrmlVector(reader, emissiveColor, 3);
    else if (is(word, u"shininess"))
        readVrmlVector(reader, &shininess, 1);
    else if (is(word, u"specularColor"))
        readVrmlVector(reader, specularColor, 3);
    else if (is(word, u"transparency"))
        readVrmlVector(reader, &transparency, 1);
    else
        return false;
    return true;
}

bool SpTvrmlMATERIAL1::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    // Unlike the VRML 2 material, each property is a list, as a VRML 1 Material can describe
    // several materials. Colours are gathered in groups of three, shininess and transparency as
    // plain numbers.
    if (is(word, u"ambientColor"))
        reader.readTupleList(ambientColor, 3);
    else if (is(word, u"diffuseColor"))
        reader.readTupleList(diffuseColor, 3);
    else if (is(word, u"emissiveColor"))
        reader.readTupleList(emissiveColor, 3);
    else if (is(word, u"specularColor"))
        reader.readTupleList(specularColor, 3);
    else if (is(word, u"shininess"))
        reader.readRealList(shininess);
    else if (is(word, u"transparency"))
        reader.readRealList(transparency);
    else
        return false;
    return true;
}

bool SpTvrmlAPPEARANCE::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE& scene)
{
    if (is(word, u"material")) {
        readNodeField(material, reader, scene, kVrmlMaterial);
        return true;
    }
    // Textures are not used, but their nodes must be read to the end. In "texture ImageTexture {
    // }" the closing brace would otherwise finish the Appearance, and a material after it would be
    // lost.
    if (is(word, u"texture") || is(word, u"textureTransform")) {
        dropNode(reader, scene);
        return true;
    }
    return false;
}

bool SpTvrmlSHAPE::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE& scene)
{
    if (is(word, u"appearance")) {
        readNodeField(appearance, reader, scene, kVrmlAppearance);
        return true;
    }
    if (is(word, u"geometry")) {
        // Filter -1 admits any geometry kind, so a node of another type leaves the geometry as it
        // was.
        readNodeField(geometry, reader, scene, -1);
        return true;
    }
    return false;
}

bool SpTvrmlSHAPE::isShared() const
{
    // The geometry can be named by DEF and used in several shapes while each Shape has one holder,
    // so its state is asked as well. A Shape without geometry depends on its own count alone.
    return count > 1 || (geometry.get() && geometry->isShared());
}

bool SpTvrmlCOORDINATE3::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (!is(word, u"point")) return false;
    reader.readTupleList(point, 3);
    return true;
}

bool SpTvrmlCOLOR::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (!is(word, u"color")) return false;
    reader.readColorList(color);
    return true;
}

bool SpTvrmlNORMAL::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (!is(word, u"vector")) return false;
    reader.readTupleList(vector, 3);
    return true;
}

// ---- VRML 2 geometry -----------------------------------------------------------------------

bool SpTvrmlBOX::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (!is(word, u"size")) return false;
    readVrmlVector(reader, size, 3);
    return true;
}

bool SpTvrmlCONE::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (is(word, u"bottomRadius"))
        readVrmlVector(reader, &bottomRadius, 1);
    else if (is(word, u"height"))
        readVrmlVector(reader, &height, 1);
    else if (is(word, u"side"))
        reader.readBool(side);
    else if (is(word, u"bottom"))
        reader.readBool(bottom);
    else
        return false;
    return true;
}

bool SpTvrmlCYLINDER::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (is(word, u"radius"))
        readVrmlVector(reader, &radius, 1);
    else if (is(word, u"height"))
        readVrmlVector(reader, &height, 1);
    else if (is(word, u"side"))
        reader.readBool(side);
    else if (is(word, u"bottom"))
        reader.readBool(bottom);
    else if (is(word, u"top"))
        reader.readBool(top);
    else
        return false;
    return true;
}

bool SpTvrmlSPHERE::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (!is(word, u"radius")) return false;
    readVrmlVector(reader, &radius, 1);
    return true;
}

// Sets the values that hold for fields absent from the file. The ten cross section numbers make
// five 2D points, the last equal to the first, which closes a square of side 2. The six spine
// numbers make two points, (0,0,0) and (0,1,0), and there are two orientations and two scales to
// match, one per spine point.
SpTvrmlEXTRUSION::SpTvrmlEXTRUSION() : SpTvrmlGEOMETRY(kVrmlExtrusion)
{
    crossSection.size = 2;
    crossSection.values = {1, 1, 1, -1, -1, -1, -1, 1, 1, 1};
    orientation.size = 4;
    orientation.values = {0, 0, 1, 0, 0, 0, 1, 0};
    scale.size = 2;
    scale.values = {1, 1, 1, 1};
    spine.size = 3;
    spine.values = {0, 0, 0, 0, 1, 0};
}

bool SpTvrmlEXTRUSION::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    const auto list = [&reader](SpTvrmlTUPLES& tuples, int32_t n) {
        // The constructor has already filled these lists, so the defaults are removed first and
        // the values from the file stand alone.
        tuples.values.clear();
        reader.readTupleList(tuples, n);
    };
    // VRML 97 names the cap at the first spine point "beginCap".
    if (is(word, u"beginCap"))
        reader.readBool(beginCap);
    else if (is(word, u"ccw"))
        reader.readBool(ccw);
    else if (is(word, u"endCap"))
        reader.readBool(endCap);
    else if (is(word, u"solid"))
        reader.readBool(solid);
    else if (is(word, u"creaseAngle"))
        readVrmlVector(reader, &creaseAngle, 1);
    else if (is(word, u"crossSection"))
        list(crossSection, 2);
    else if (is(word, u"orientation"))
        list(orientation, 4);
    else if (is(word, u"scale"))
        list(scale, 2);
    else if (is(word, u"spine"))
        list(spine, 3);
    else
        return false;
    return true;
}

bool SpTvrmlIDXFACESET::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE& scene)
{
    // Takes the texture indices, which have to be consumed but are not used; it is discarded on
    // return.
    std::vector<int32_t> scratch;
    if (is(word, u"color"))
        readNodeField(color, reader, scene, kVrmlColor);
    else if (is(word, u"coord"))
        readNodeField(coord, reader, scene, kVrmlCoordinate);
    else if (is(word, u"normal"))
        readNodeField(normal, reader, scene, kVrmlNormal);
    else if (is(word, u"texCoord"))
        dropNode(reader, scene);
    else if (is(word, u"ccw"))
        reader.readBool(ccw);
    else if (is(word, u"colorPerVertex"))
        reader.readBool(colorPerVertex);
    else if (is(word, u"convex"))
        reader.readBool(convex);
    else if (is(word, u"normalPerVertex"))
        reader.readBool(normalPerVertex);
    else if (is(word, u"solid"))
        reader.readBool(solid);
    else if (is(word, u"colorIndex"))
        reader.readIntList(colorIndex);
    else if (is(word, u"coordIndex"))
        reader.readIntList(coordIndex);
    else if (is(word, u"normalIndex"))
        reader.readIntList(normalIndex);
    else if (is(word, u"texCoordIndex"))
        reader.readIntList(scratch);
    else if (is(word, u"creaseAngle"))
        readVrmlVector(reader, &creaseAngle, 1);
    else
        return false;
    return true;
}

void SpTvrmlIDXFACESET::otherWord(const SpTwstr&, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    // The tests below look at the character at the cursor, so it must first be moved up to the
    // value of the unknown field. A value without brackets is left in place and comes back to
    // readFields as the next word.
    reader.skipFn(reader);
    if (*reader.cursor == '[')
        reader.skipPastChar(']');
    else if (*reader.cursor == '{')
        reader.skipPastChar('}');
}

// The colour and coordinate nodes are filtered by kind, so a node of the wrong type leaves its
// field unset, while the index lists are read independently of whether those nodes were found.
bool SpTvrmlIDXLINESET::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE& scene)
{
    if (is(word, u"color"))
        readNodeField(color, reader, scene, kVrmlColor);
    else if (is(word, u"coord"))
        readNodeField(coord, reader, scene, kVrmlCoordinate);
    else if (is(word, u"colorIndex"))
        reader.readIntList(colorIndex);
    else if (is(word, u"coordIndex"))
        reader.readIntList(coordIndex);
    else if (is(word, u"colorPerVertex"))
        reader.readBool(colorPerVertex);
    else
        return false;
    return true;
}

bool SpTvrmlPOINTSET::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE& scene)
{
    if (is(word, u"color"))
        readNodeField(color, reader, scene, kVrmlColor);
    else if (is(word, u"coord"))
        readNodeField(coord, reader, scene, kVrmlCoordinate);
    else
        return false;
    return true;
}

// ---- VRML 1 --------------------------------------------------------------------------------

void SpTvrmlGROUP1::otherWord(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE& scene)
{
    // The children of a VRML 1 Group are written straight into its body, without a field name.
    readChildOfWord(word, reader, scene, children);
}

// The texts and the map setting are consumed and not kept. Words declined here are passed to
// otherWord by readFields.
bool SpTvrmlWWWanchor::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (is(word, u"name") || is(word, u"description")) {
        reader.readString();
        return true;
    }
    if (is(word, u"map")) {
        skipOneValue(reader);
        return true;
    }
    return false;
}

bool SpTvrmlSEPARATOR::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (!is(word, u"renderCulling")) return false;
    // The setting can be a bare word, as in "renderCulling AUTO". Left unread, AUTO would reach
    // otherWord and be looked up as the keyword of a child node.
    skipOneValue(reader);
    return true;
}

void SpTvrmlSEPARATOR::otherWord(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE& scene)
{
    readChildOfWord(word, reader, scene, children);
}

bool SpTvrmlSEPARATOR::isShared() const
{
    return count > 1 || anySharedChild(children);
}

bool SpTvrmlCUBE::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (is(word, u"width"))
        readVrmlVector(reader, &width, 1);
    else if (is(word, u"height"))
        readVrmlVector(reader, &height, 1);
    else if (is(word, u"depth"))
        readVrmlVector(reader, &depth, 1);
    else
        return false;
    return true;
}

bool SpTvrmlIDXFACESET1::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    // The material, normal and texture indices are read into this list and dropped, so their
    // numbers do not come back as words of the body; only coordIndex is kept.
    std::vector<int32_t> scratch;
    if (is(word, u"coordIndex"))
        reader.readIntList(coordIndex);
    else if (is(word, u"materialIndex") || is(word, u"normalIndex") || is(word, u"textureCoordIndex"))
        reader.readIntList(scratch);
    else
        return false;
    return true;
}

bool SpTvrmlPOINTSET1::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    // Both fields are single integers, so the word only picks the target. Null means that neither
    // name matched and nothing has been consumed.
    int32_t* field = is(word, u"startIndex") ? &startIndex : is(word, u"numPoints") ? &numPoints : nullptr;
    if (!field) return false;
    if (reader.readInt(*field) == 0) throw SpTvrmlTHROW{};
    return true;
}

bool SpTvrmlMATRIXxform::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (!is(word, u"matrix")) return false;
    double v[16];
    // The matrix is taken whole or not at all: with fewer than 16 numbers the tail of v is unset,
    // so nothing is copied and complete stays false for later code to see. The word still counts
    // as handled.
    complete = reader.readReals(v, 16);
    if (complete)
        for (int32_t i = 0; i < 16; ++i) matrix.m[i / 4][i % 4] = v[i];
    return true;
}

// Besides testing the axis, this scales it to unit length in place, although the method is const,
// so it must run before the axis is used as a unit vector. An axis of (0, 0, 2) has length 2 and
// becomes (0, 0, 1); the angle in rotation[3] is not touched. A repeated call changes nothing more
// than rounding.
bool SpTvrmlROTATION::isUsable() const
{
    const double len = std::sqrt(rotation[0] * rotation[0] + rotation[1] * rotation[1] + rotation[2] * rotation[2]);
    // Written as a negated comparison so that a length that is not a number is refused too, along
    // with a zero axis, before the division below.
    if (!(len > DBL_MIN)) return false;
    for (int32_t i = 0; i < 3; ++i) rotation[i] /= len;
    return true;
}

bool SpTvrmlROTATION::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (!is(word, u"rotation")) return false;
    // The axis is stored as written in the file; it is brought to unit length only in isUsable.
    readVrmlVector(reader, rotation, 4);
    return true;
}

bool SpTvrmlSCALE::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (!is(word, u"scaleFactor")) return false;
    // With fewer than three factors in the file, the remaining axes keep their default scale.
    readVrmlVector(reader, scaleFactor, 3);
    return true;
}

bool SpTvrmlTRANSLATION::readField(const SpTwstr& word, SpTvrmlREADLN& reader, SpTvrmlSCENE&)
{
    if (!is(word, u"translation")) return false;
    readVrmlVector(reader, translation, 3);
    return true;
}
