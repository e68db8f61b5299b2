// Dimensions: drawing, extents, scaling, text refresh and native records of the six kinds.
#include "modeldb/SpTdbDIMENSION.h"

#include "foundation/SpTdbSTREAM.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/BsplineRecords.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdimGROUP.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Decimals beyond what a double holds only pad the text; the bound keeps it short.
constexpr int32_t kMaxDimensionDigits = 40;

// Brings the digits into 0 to 40: -3 gives 0 and 100 gives 40.
int32_t boundedDigits(int32_t digits)
{
    return std::clamp(digits, 0, kMaxDimensionDigits);
}

// printf into a string sized by a first measuring pass, so no value can overflow it.
template <class... A>
std::string printToString(const char* format, A... values)
{
    const int n = std::snprintf(nullptr, 0, format, values...);
    // A negative result is a formatting error and gives an empty string, as does an empty text.
    if (n <= 0) return {};
    // The measured length leaves out the closing zero, which the second pass also writes, hence
    // one more character.
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::snprintf(text.data(), text.size(), format, values...);
    return std::string(text.data(), static_cast<size_t>(n));
}

// A flag of the dimension record: a byte from 150 on, 8 bytes before.
bool readPresence(SpTdbREADstream& in, bool& present)
{
    if (in.version() >= 150) {
        uint8_t flag = 0;
        if (!in.readValue(flag)) return false;
        present = flag != 0;
        return true;
    }
    // The full eight bytes must be consumed, or the next field would be read from the wrong place.
    uint64_t flag = 0;
    if (!in.readValue(flag)) return false;
    present = flag != 0;
    return true;
}

// Takes one byte in each version, unlike readPresence, and keeps its value as stored; the users
// only test it for zero.
bool readSecondByte(SpTdbREADstream& in, uint8_t& flag)
{
    return in.readValue(flag);
}

// The count runs over the two witnesses, so more than two or a negative number fails the record. A
// refused count has already been stored by then, and the loops over the witnesses test i < 2 as
// well.
bool readWitnessCount(SpTdbREADstream& in, int32_t& count)
{
    return in.readValue(count) && count >= 0 && count <= 2;
}

void drawLeader(const SpTdbLEADERdata& leader)
{
    SpTpolylineSET set;
    leader.appendPolylines(set);
    drawPolylineSet(set);
}

} // namespace

// The prefix goes in front unchanged: "R ", 12.5 and two digits give "R 12.50".
std::string formatDimensionValue(const char* prefix, double value, int32_t digits)
{
    return std::string(prefix) + printToString("%.*f", boundedDigits(digits), value);
}

// All three coordinates get the same number of decimals: 1, 2 and 3 with one digit give
// "(1.0,2.0,3.0)".
std::string formatDimensionPoint(const double* p, int32_t digits)
{
    const int n = boundedDigits(digits);
    return printToString("(%.*f,%.*f,%.*f)", n, p[0], n, p[1], n, p[2]);
}

// ---- the family ---------------------------------------------------------------------------

SpTdbDIMENSION::SpTdbDIMENSION(int32_t subtypeCode, SpTdbMODEL* owner, SpTdbENTITY* entity, const char16_t* name)
    : SpTdbDRAWINGbase(kTypeDimension, owner, name), subtype(subtypeCode)
{
    // Goes through the setter so that the entity is counted; the destructor gives the reference
    // back by setting null.
    setDimensionedEntity(entity);
}

SpTdbDIMENSION::~SpTdbDIMENSION()
{
    setDimensionedEntity(nullptr);
}

void SpTdbDIMENSION::setDimensionedEntity(SpTdbENTITY* entity)
{
    // Held counted, so that a dimension never names an entity that has gone.
    SpTrCOUNT::addRef(entity);
    // The old entity is released only after the new one is counted, so setting the same entity
    // again cannot destroy it.
    SpTrCOUNT::release(std::exchange(dimensioned, entity));
}

// The type is tested before the cast; a dimension of some other entity, or of none, gives null.
SpTdbTOPent* SpTdbDIMENSION::referenceLcs() const
{
    return dimensioned && dimensioned->type == kTypeLcs ? static_cast<SpTdbTOPent*>(dimensioned) : nullptr;
}

// True means that the generation record has rebuilt the dimension; false tells scaleAnnotation
// that the pieces still have to be scaled. A factor of 0 or less refreshes the text without
// scaling. The value comes from the "lndim" length or, failing that, from the "ptdim" point.
bool SpTdbDIMENSION::updateText(double factor)
{
    int32_t type = 0;
    SpTattriVALUE length = findAttributeWithType(attributes, "lndim", &type);
    // An attribute of that name with a type other than double is treated as if there were no
    // length.
    const bool hasLength = length.present() && type == kAttriDouble;
    const bool rescale = factor > 0.0 && hasLength && length.d != 0.0;
    // The attribute is replaced, and the local value follows so that the text below shows the new
    // length: 10 with a factor of 2.54 becomes 25.4 in both.
    if (rescale) {
        const double scaled = length.d * factor;
        removeAttribute(attributes, "lndim");
        addAttribute(attributes, "lndim", kAttriDouble, SpTattriVALUE::ofDouble(scaled));
        length.d = scaled;
    }
    // This runs after the length attribute has been scaled, so a rebuild works from a dimension
    // that already carries the new length. If the rebuild does not succeed, the text is written by
    // hand below.
    if (generation) {
        if (factor > 0.0) generation->scale(factor);
        if (generation->regenerate(*this)) return true;
    }
    const int32_t digits = nativeDimensionDigits();
    if (hasLength) {
        if (texts.count == 0) return false;
        // Only the prefix of the old text survives, and only if it begins with "R" or "Rc". With
        // two digits, "Rc 5.00" for a length of 5 scaled by 2 becomes "Rc 10.00". The prefix is a
        // literal, so it stays valid when the old text is replaced.
        const SpTwstr& old = texts.items[0].text;
        const char* prefix = "";
        if (old.textLength() >= 1 && old.text()[0] == u'R')
            prefix = old.textLength() >= 2 && old.text()[1] == u'c' ? "Rc " : "R ";
        texts.items[0].text = SpTwstr(formatDimensionValue(prefix, length.d, digits).c_str());
        return false;
    }
    SpTattri* point = findAttributeNode(attributes, "ptdim");
    // The coordinates are used only if the attribute really is an array of at least three doubles.
    if (!point || point->type != kAttriDoubleArray || point->value.count < 3 || !point->value.p) return false;
    // Points into the attribute itself, so the scaling below changes the stored point and no
    // attribute has to be replaced.
    auto* xyz = static_cast<double*>(point->value.p);
    if (factor > 0.0)
        for (int k = 0; k < 3; ++k) xyz[k] *= factor;
    // The point is scaled even when there is no text to show it.
    if (texts.count > 0) texts.items[0].text = SpTwstr(formatDimensionPoint(xyz, digits).c_str());
    return false;
}

// Draws the texts here and leaves the lines to drawPieces, which each kind supplies. The ordinate
// kind replaces the whole method to give its parts names.
void SpTdbDIMENSION::drawAnnotation()
{
    const bool facing = (annotationDisplayFlags() & kTextsFaceViewer) != 0;
    for (int32_t i = 0; i < texts.count; ++i) drawTextString(texts.items[i], facing);
    drawPieces();
}

// Follows the same split as drawing: text strokes here, the rest from appendPieces of the kind.
void SpTdbDIMENSION::collectExtentPoints(SpTpolylineSET& set)
{
    for (int32_t i = 0; i < texts.count; ++i) texts.items[i].appendStrokes(set, kTextFromOrigin);
    appendPieces(set);
}

// The box is new on each call and the caller must delete it; a dimension without texts and pieces
// gives it back empty.
SpTboxREC* SpTdbDIMENSION::annotationBox(bool& ownedByCaller)
{
    ownedByCaller = true;
    auto* box = new SpTboxREC(3);
    for (int32_t i = 0; i < texts.count; ++i) texts.items[i].widenBox(*box);
    widenBoxByPieces(*box);
    return box;
}

void SpTdbDIMENSION::scaleAnnotation(double factor)
{
    for (int32_t i = 0; i < texts.count; ++i) texts.items[i].scale(factor);
    // A true result means that the pieces were rebuilt from the scaled record. Scaling them again
    // would apply the factor twice.
    if (updateText(factor)) return;
    scalePieces(factor);
}

bool SpTdbDIMENSION::writeNative(SpTdbWRITEstream& out)
{
    if (!SpTdbDRAWINGbase::writeNative(out)) return false;
    // Stands first after the base record because readNative refuses a record whose subtype differs
    // from that of the object being filled.
    out.writeValue(subtype);
    writeTextArray(out, texts);
    // Each optional part follows a presence byte, the form that readPresence expects from version
    // 150 on. The parts of the kind itself go last.
    out.writeValue<uint8_t>(generation ? 1 : 0);
    if (generation) generation->save(out);
    out.writeValue<uint8_t>(group ? 1 : 0);
    if (group) writeDimGroupRef(group, out, ownerModel);
    out.writeValue<uint8_t>(dimensioned ? 1 : 0);
    if (dimensioned) writeEntityRef(dimensioned, out);
    return !out.failed() && writePieces(out);
}

bool SpTdbDIMENSION::readNative(SpTdbREADstream& in)
{
    int32_t stored = -1;
    // The object must already be of the right kind, as makeDimension builds it: the stored subtype
    // is only compared, not taken over.
    if (!SpTdbDRAWINGbase::readNative(in) || !in.readValue(stored) || stored != subtype) return false;
    if (!readTextArray(in, texts)) return false;
    bool present = false;
    // Records before version 90 have no generation record, and those before 110 neither a group
    // nor a dimensioned entity; the members then keep their values.
    if (in.version() >= 90) {
        if (!readPresence(in, present)) return false;
        if (present) {
            bool ok = false;
            // The result is owned before ok is looked at, so a partly read record is freed as
            // well.
            generation.reset(readDimGenInfo(in, ok));
            if (!ok) return false;
        }
    }
    if (in.version() >= 110) {
        if (!readPresence(in, present)) return false;
        if (present) group = readDimGroupRef(in);
        if (!readPresence(in, present)) return false;
        if (present) {
            SpTdbENTITY* entity = nullptr;
            if (!readEntityRef(in, entity)) return false;
            // The setter counts the entity, as the destructor expects.
            setDimensionedEntity(entity);
        }
    }
    // readDimGroupRef reports no failure, so the stream is checked for an overrun before the
    // pieces are read.
    return !in.overrun() && readPieces(in);
}

// ---- linear -------------------------------------------------------------------------------

SpTdbLINEARdimension::SpTdbLINEARdimension(SpTdbMODEL* owner, SpTdbENTITY* entity, const char16_t* name)
    : SpTdbDIMENSION(kDimLinear, owner, entity, name)
{
}

void SpTdbLINEARdimension::drawPieces()
{
    drawLeader(leaders[0]);
    if (hasSecondLeader) drawLeader(leaders[1]);
    // Only the first witnessCount witnesses are shown, though both are kept and stored.
    for (int32_t i = 0; i < witnessCount && i < 2; ++i) witnesses[i].draw();
}

void SpTdbLINEARdimension::appendPieces(SpTpolylineSET& set)
{
    leaders[0].appendPolylines(set);
    if (hasSecondLeader) leaders[1].appendPolylines(set);
    for (int32_t i = 0; i < witnessCount && i < 2; ++i) witnesses[i].appendPolylines(set);
}

void SpTdbLINEARdimension::widenBoxByPieces(SpTboxREC& box)
{
    // With two witnesses the box is taken from them alone; with none or one the leaders widen it
    // too.
    if (witnessCount != 2) {
        leaders[0].widenBox(box);
        if (hasSecondLeader) leaders[1].widenBox(box);
    }
    for (int32_t i = 0; i < witnessCount && i < 2; ++i) witnesses[i].widenBox(box);
}

// Called only when updateText did not rebuild the dimension, so the factor reaches each piece
// once.
void SpTdbLINEARdimension::scalePieces(double factor)
{
    leaders[0].scale(factor);
    if (hasSecondLeader) leaders[1].scale(factor);
    for (int32_t i = 0; i < witnessCount && i < 2; ++i) witnesses[i].scale(factor);
}

// The second leader is written only when its flag is set, but both witnesses are written whatever
// the count says. readPieces relies on this and reads two witnesses each time.
bool SpTdbLINEARdimension::writePieces(SpTdbWRITEstream& out)
{
    out.writeValue(hasSecondLeader);
    leaders[0].writeNative(out);
    if (hasSecondLeader) leaders[1].writeNative(out);
    out.writeValue(witnessCount);
    witnesses[0].writeNative(out);
    witnesses[1].writeNative(out);
    return !out.failed();
}

bool SpTdbLINEARdimension::readPieces(SpTdbREADstream& in)
{
    if (!readSecondByte(in, hasSecondLeader) || !leaders[0].readNative(in)) return false;
    if (hasSecondLeader && !leaders[1].readNative(in)) return false;
    return readWitnessCount(in, witnessCount) && witnesses[0].readNative(in) && witnesses[1].readNative(in);
}

// ---- angular ------------------------------------------------------------------------------

SpTdbANGULARdimension::SpTdbANGULARdimension(SpTdbMODEL* owner, SpTdbENTITY* entity, const char16_t* name)
    : SpTdbDIMENSION(kDimAngular, owner, entity, name)
{
}

void SpTdbANGULARdimension::drawPieces()
{
    for (int32_t i = 0; i < (hasSecondArc ? 2 : 1); ++i) {
        SpTpolylineSET set;
        // The arc's polylines are made with the radius of the dimension, so that member must be up
        // to date before drawing.
        arcs[i].appendPolylines(radius, set);
        drawPolylineSet(set);
    }
    for (int32_t i = 0; i < witnessCount && i < 2; ++i) witnesses[i].draw();
}

void SpTdbANGULARdimension::appendPieces(SpTpolylineSET& set)
{
    arcs[0].appendPolylines(radius, set);
    if (hasSecondArc) arcs[1].appendPolylines(radius, set);
    for (int32_t i = 0; i < witnessCount && i < 2; ++i) witnesses[i].appendPolylines(set);
}

// Follows the rule of the linear kind: two witnesses set the box by themselves, otherwise the arcs
// count as well.
void SpTdbANGULARdimension::widenBoxByPieces(SpTboxREC& box)
{
    if (witnessCount != 2) {
        arcs[0].widenBox(box);
        if (hasSecondArc) arcs[1].widenBox(box);
    }
    for (int32_t i = 0; i < witnessCount && i < 2; ++i) witnesses[i].widenBox(box);
}

void SpTdbANGULARdimension::scaleAnnotation(double factor)
{
    // The vertex and radius follow the units even when the record rebuilds the pieces.
    for (double& c : vertex) c *= factor;
    radius *= factor;
    // Comes after the vertex and radius are scaled, because updateText may rebuild the pieces from
    // this object.
    SpTdbDIMENSION::scaleAnnotation(factor);
}

// The vertex and radius are left out because scaleAnnotation has scaled them already. Doing it
// here too would turn a radius of 10 with factor 2 into 40 where 20 is meant.
void SpTdbANGULARdimension::scalePieces(double factor)
{
    arcs[0].scale(factor);
    if (hasSecondArc) arcs[1].scale(factor);
    for (int32_t i = 0; i < witnessCount && i < 2; ++i) witnesses[i].scale(factor);
}

bool SpTdbANGULARdimension::writePieces(SpTdbWRITEstream& out)
{
    out.writeValue(hasSecondArc);
    arcs[0].writeNative(out);
    if (hasSecondArc) arcs[1].writeNative(out);
    // The vertex and radius stand between the arcs and the witness count, and readPieces expects
    // them there.
    out.writeBytes(vertex, sizeof vertex);
    out.writeValue(radius);
    out.writeValue(witnessCount);
    witnesses[0].writeNative(out);
    witnesses[1].writeNative(out);
    return !out.failed();
}

bool SpTdbANGULARdimension::readPieces(SpTdbREADstream& in)
{
    if (!readSecondByte(in, hasSecondArc) || !arcs[0].readNative(in)) return false;
    if (hasSecondArc && !arcs[1].readNative(in)) return false;
    return in.readBytes(vertex, sizeof vertex) && in.readValue(radius) && readWitnessCount(in, witnessCount) &&
           witnesses[0].readNative(in) && witnesses[1].readNative(in);
}

// ---- diameter and radius ------------------------------------------------------------------

SpTdbDIAMETERdimension::SpTdbDIAMETERdimension(SpTdbMODEL* owner, SpTdbENTITY* entity, const char16_t* name)
    : SpTdbDIAMETERdimension(kDimDiameter, owner, entity, name)
{
}

// Lets the radius kind pass its own subtype code, which readNative compares with the stored one.
SpTdbDIAMETERdimension::SpTdbDIAMETERdimension(int32_t subtypeCode, SpTdbMODEL* owner, SpTdbENTITY* entity,
                                               const char16_t* name)
    : SpTdbDIMENSION(subtypeCode, owner, entity, name)
{
}

// Scales texts and pieces directly and does not call updateText, so the wording of the texts, the
// length attribute and the generation record are not changed here. The radius kind inherits this.
void SpTdbDIAMETERdimension::scaleAnnotation(double factor)
{
    for (int32_t i = 0; i < texts.count; ++i) texts.items[i].scale(factor);
    scalePieces(factor);
}

void SpTdbDIAMETERdimension::drawPieces()
{
    drawLeader(leaders[0]);
    if (hasSecondLeader) drawLeader(leaders[1]);
}

void SpTdbDIAMETERdimension::appendPieces(SpTpolylineSET& set)
{
    leaders[0].appendPolylines(set);
    if (hasSecondLeader) leaders[1].appendPolylines(set);
}

void SpTdbDIAMETERdimension::widenBoxByPieces(SpTboxREC& box)
{
    leaders[0].widenBox(box);
    if (hasSecondLeader) leaders[1].widenBox(box);
}

void SpTdbDIAMETERdimension::scalePieces(double factor)
{
    leaders[0].scale(factor);
    if (hasSecondLeader) leaders[1].scale(factor);
    // The centre is scaled with the pieces, unlike the angular vertex, which is handled in
    // scaleAnnotation.
    for (double& c : centre) c *= factor;
}

// The order is flag, leaders, centre. The radius kind stores the same members in another order and
// so has its own pair of methods.
bool SpTdbDIAMETERdimension::writePieces(SpTdbWRITEstream& out)
{
    out.writeValue(hasSecondLeader);
    leaders[0].writeNative(out);
    if (hasSecondLeader) leaders[1].writeNative(out);
    out.writeBytes(centre, sizeof centre);
    return !out.failed();
}

bool SpTdbDIAMETERdimension::readPieces(SpTdbREADstream& in)
{
    if (!readSecondByte(in, hasSecondLeader) || !leaders[0].readNative(in)) return false;
    if (hasSecondLeader && !leaders[1].readNative(in)) return false;
    return in.readBytes(centre, sizeof centre);
}

SpTdbRADIUSdimension::SpTdbRADIUSdimension(SpTdbMODEL* owner, SpTdbENTITY* entity, const char16_t* name)
    : SpTdbDIAMETERdimension(kDimRadius, owner, entity, name)
{
}

// The first leader and the centre come before the flag here, and the optional second leader goes
// last. Swapping this with the diameter layout would make stored records unreadable.
bool SpTdbRADIUSdimension::writePieces(SpTdbWRITEstream& out)
{
    leaders[0].writeNative(out);
    out.writeBytes(centre, sizeof centre);
    out.writeValue(hasSecondLeader);
    if (hasSecondLeader) leaders[1].writeNative(out);
    return !out.failed();
}

bool SpTdbRADIUSdimension::readPieces(SpTdbREADstream& in)
{
    if (!leaders[0].readNative(in) || !in.readBytes(centre, sizeof centre) || !readSecondByte(in, hasSecondLeader))
        return false;
    // The second leader ends the record, so without its flag nothing is left to read.
    return !hasSecondLeader || leaders[1].readNative(in);
}

// ---- ordinate -----------------------------------------------------------------------------

SpTdbORDINATEdimension::SpTdbORDINATEdimension(SpTdbMODEL* owner, SpTdbENTITY* entity, const char16_t* name)
    : SpTdbDIMENSION(kDimOrdinate, owner, entity, name)
{
}

// Keeps a code of 1 for the witness, 2 for the leader and 3 for both. Starting from 0, adding 2
// gives 2, adding 2 again leaves 2, and adding 1 then gives 3, which no further call changes.
// Other part numbers are ignored.
void SpTdbORDINATEdimension::addPart(int32_t part)
{
    if (part != 1 && part != 2) return;
    partsCode = partsCode == 0 || partsCode == part ? part : 3;
}

void SpTdbORDINATEdimension::drawAnnotation()
{
    // Each part under its own name, so that it can be picked alone.
    const bool facing = (annotationDisplayFlags() & kTextsFaceViewer) != 0;
    // Two names are pushed because loading a name replaces only the top one; the lower 0 stays.
    // Both are popped at the end, so the name stack is left as it was found.
    if (annotationHooks.pushName) {
        annotationHooks.pushName(0);
        annotationHooks.pushName(0);
    }
    for (int32_t i = 0; i < texts.count; ++i) {
        glLoadNameHook(static_cast<uint32_t>(i + 1));
        drawTextString(texts.items[i], facing);
    }
    // The main witness and leader share name 1, and the further witnesses count on from 2. The
    // texts above are numbered from 1 as well, so a number alone does not tell a text from a
    // piece.
    glLoadNameHook(1);
    drawPieces();
    for (int32_t i = 0; i < furtherWitnesses.count; ++i) {
        glLoadNameHook(static_cast<uint32_t>(i + 2));
        furtherWitnesses.items[i].draw();
    }
    if (annotationHooks.popName) {
        annotationHooks.popName();
        annotationHooks.popName();
    }
}

void SpTdbORDINATEdimension::drawPieces()
{
    // The code decides which of the two parts exists for drawing: 1 shows the witness, 2 the
    // leader, 3 both and 0 none.
    if (partsCode == 1 || partsCode == 3) witness.draw();
    if (partsCode == 2 || partsCode == 3) drawLeader(leader);
}

void SpTdbORDINATEdimension::appendPieces(SpTpolylineSET& set)
{
    if (partsCode == 1 || partsCode == 3) witness.appendPolylines(set);
    if (partsCode == 2 || partsCode == 3) leader.appendPolylines(set);
}

void SpTdbORDINATEdimension::widenBoxByPieces(SpTboxREC& box)
{
    // The box is taken from the same polylines that appendPieces gives, so a part that is not in
    // partsCode does not widen it. Pen-up entries only separate the lines and are skipped, or they
    // would stretch the box.
    SpTpolylineSET set;
    appendPieces(set);
    for (int32_t i = 0; i < set.pointCount(); ++i)
        if (!SpTpolylineSET::isPenUp(set.point(i))) extendBoxByPoint(&box, set.point(i));
}

// Scales only the parts named by partsCode, by the same test as drawing.
void SpTdbORDINATEdimension::scalePieces(double factor)
{
    if (partsCode == 1 || partsCode == 3) witness.scale(factor);
    if (partsCode == 2 || partsCode == 3) leader.scale(factor);
}

bool SpTdbORDINATEdimension::writePieces(SpTdbWRITEstream& out)
{
    out.writeValue(partsCode);
    // Both parts are written even when partsCode names only one, so the layout does not depend on
    // the code.
    witness.writeNative(out);
    leader.writeNative(out);
    writeArrayHeader(out, arrayHeaderOf(furtherWitnesses));
    for (int32_t i = 0; i < furtherWitnesses.count; ++i) furtherWitnesses.items[i].writeNative(out);
    return !out.failed();
}

bool SpTdbORDINATEdimension::readPieces(SpTdbREADstream& in)
{
    // Codes outside 0 to 3 are refused, since the tests on partsCode know no others.
    if (!in.readValue(partsCode) || partsCode < 0 || partsCode > 3) return false;
    if (!witness.readNative(in) || !leader.readNative(in)) return false;
    // Older records end after the leader and have no further witnesses.
    if (in.version() < 110) return true;
    SpTarrayHEADER header;
    if (!readArrayHeader(in, header, kMinWitnessBytes)) return false;
    // Sizes the array first, so that each witness can be read straight into its slot.
    applyArrayHeader(furtherWitnesses, header);
    for (int32_t i = 0; i < furtherWitnesses.count; ++i)
        if (!furtherWitnesses.items[i].readNative(in)) return false;
    return true;
}

// ---- point --------------------------------------------------------------------------------

SpTdbPOINTdimension::SpTdbPOINTdimension(SpTdbMODEL* owner, SpTdbENTITY* entity, const char16_t* name)
    : SpTdbDIMENSION(kDimPoint, owner, entity, name)
{
}

SpTdbPOINTdimension::~SpTdbPOINTdimension()
{
    // Gives back the references taken by addCurve and readCurveArray.
    curves.releaseAll();
}

// The dimension takes a reference of its own. A null is appended as it comes, and the loops that
// draw, measure and scale skip it.
void SpTdbPOINTdimension::addCurve(SpTgeomBSPLcrv* curve)
{
    SpTrCOUNT::addRef(curve);
    curves.append(curve);
}

void SpTdbPOINTdimension::drawPieces()
{
    drawLeader(leader);
    for (int32_t i = 0; i < curves.count; ++i)
        if (curves.items[i]) drawCurveStripHook(*curves.items[i]);
}

void SpTdbPOINTdimension::appendPieces(SpTpolylineSET& set)
{
    leader.appendPolylines(set);
    for (int32_t i = 0; i < curves.count; ++i)
        if (curves.items[i]) appendCurvePolyline(*curves.items[i], set);
}

void SpTdbPOINTdimension::widenBoxByPieces(SpTboxREC& box)
{
    leader.widenBox(box);
    // The box of each curve is only read; it stays with the curve and must not be freed here.
    for (int32_t i = 0; i < curves.count; ++i)
        if (curves.items[i]) extendBoxByBox(&box, curves.items[i]->getBoundingBox());
}

void SpTdbPOINTdimension::scalePieces(double factor)
{
    leader.scale(factor);
    // One matrix with the factor on all three axes serves all curves. They are changed in place,
    // so another holder of the same curve sees the new size.
    const SpTviewMATRIX uniform(factor, factor, factor);
    for (int32_t i = 0; i < curves.count; ++i)
        if (curves.items[i]) curves.items[i]->transform(uniform, false);
}

bool SpTdbPOINTdimension::writePieces(SpTdbWRITEstream& out)
{
    leader.writeNative(out);
    return writeCurveArray(out, curves);
}

bool SpTdbPOINTdimension::readPieces(SpTdbREADstream& in)
{
    return leader.readNative(in) && readCurveArray(in, curves);
}

// Writes the array header and then the curves in order, which is the layout readCurveArray
// expects.
bool writeCurveArray(SpTdbWRITEstream& out, const SpTbasicARRAY<SpTgeomBSPLcrv*>& curves)
{
    writeArrayHeader(out, arrayHeaderOf(curves));
    for (int32_t i = 0; i < curves.count; ++i) writeBsplineCurve(out, curves.items[i]);
    return !out.failed();
}

// Expects an empty array, because it does not itself release curves that are already listed.
bool readCurveArray(SpTdbREADstream& in, SpTbasicARRAY<SpTgeomBSPLcrv*>& curves)
{
    SpTarrayHEADER header;
    if (!readArrayHeader(in, header, 4)) return false;
    applyArrayHeader(curves, header);
    for (int32_t i = 0; i < curves.count; ++i) {
        SpTgeomBSPLcrv* curve = nullptr;
        if (!readBsplineCurve(in, curve)) return false;
        // Counted as in addCurve, so the owner can release all entries alike. If a later curve
        // fails, those read before it stay in the array with their references.
        SpTrCOUNT::addRef(curve);
        curves.items[i] = curve;
    }
    return true;
}

// Builds an empty dimension without model, entity or name, ready for readNative, whose subtype
// test it passes because each class sets its own code. An unknown code gives null, so the caller
// must test the result.
SpTdbDIMENSION* makeDimension(int32_t subtypeCode)
{
    switch (subtypeCode) {
    case kDimAngular: return new SpTdbANGULARdimension;
    case kDimDiameter: return new SpTdbDIAMETERdimension;
    case kDimLinear: return new SpTdbLINEARdimension;
    case kDimOrdinate: return new SpTdbORDINATEdimension;
    case kDimPoint: return new SpTdbPOINTdimension;
    case kDimRadius: return new SpTdbRADIUSdimension;
    default: return nullptr;
    }
}
