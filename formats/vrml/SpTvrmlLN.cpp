// The VRML text writer: blocks, numbers, header, node blocks, DEF/USE names and comments.
#include "formats/vrml/SpTvrmlLN.h"

#include "display/SpTdrawITEM.h"
#include "display/ViewExtents.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceRecognition.h"
#include "modeldb/EntityNames.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTpolyMESH.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t msgFailOpenOutput = 62483;
constexpr int32_t msgWritingFile = 62512;
// Bracket stack entries. Both constants are negative because a positive entry is a count: that
// many nested "Transform { children [" pairs, which one `close` ends together.
constexpr int32_t kNodeBlock = -2;
constexpr int32_t kListBlock = -1;
// Longest name text copied for a DEF name or a comment.
constexpr int32_t kNameChars = 512;

// Words VRML keeps for itself. The comparison is on the whole name and is case-sensitive, so "TO"
// is refused while "To" and "TOP" pass.
const char* const kReservedWords[] = {"DEF",  "EXTERNPROTO", "FALSE", "IS",      "NULL",     "PROTO",        "ROUTE",
                                      "TO",   "TRUE",        "USE",   "eventIn", "eventOut", "exposedField", "field"};

// True for the characters that a DEF name keeps as they are. '-' is not among them, and
// `vrmlLegalName` turns it into '_'.
bool isIdentifierChar(char16_t c)
{
    if (c >= '0' && c <= '9') return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    // `strchr` also matches the terminating zero, and the cast drops the high byte of a wide
    // character, so the tests on `c` itself are needed to refuse 0 and everything from 127 up.
    return std::strchr("!$%&()*/:;<=>?^_|~@`", static_cast<char>(c)) != nullptr && c < 127 && c != 0;
}

std::u16string entityName(const SpTdbENTITY* entity)
{
    char16_t buffer[kNameChars];
    entity->copyName(buffer, kNameChars);
    return buffer;
}

// The name as comment text: control characters would end the "# " line and let the rest of a
// name be read as VRML, so they become '?'.
std::string commentSafe(const std::u16string& text)
{
    std::u16string safe(text);
    for (char16_t& c : safe)
        if (c < 32 || c == 127) c = u'?';
    return utf16ToUtf8(safe);
}

} // namespace

// Builds a DEF name: leading digits go, '-' becomes '_', and other characters outside the
// identifier set are dropped. "12rib-a.b" gives "rib_ab". The result may be empty, so callers need
// a fallback. `unchanged` is true only when the result is not empty and equals the input;
// `defNameOf` relies on it to decide whether the entity's own name can serve.
std::string vrmlLegalName(const char16_t* name, bool& unchanged)
{
    std::string out;
    unchanged = true;
    const char16_t* p = name;
    while (*p >= '0' && *p <= '9') ++p;
    if (p != name) unchanged = false;
    for (; *p; ++p) {
        if (*p == '-') {
            out += '_';
            unchanged = false;
        } else if (isIdentifierChar(*p)) {
            out += static_cast<char>(*p);
        } else {
            unchanged = false;
        }
    }
    // A reserved word is emptied instead of altered, which sends the caller to its fallback, the
    // type name.
    for (const char* word : kReservedWords)
        if (out == word) {
            out.clear();
            unchanged = false;
        }
    if (out.empty()) unchanged = false;
    return out;
}

// The stream is kept as a plain pointer and not deleted here, so it must outlive the writer's last
// flush. It may be null: `flushLine` then just discards each line.
SpTvrmlLN::SpTvrmlLN(std::ostream* out)
{
    output = out;
}

// Gives back registered names but does not flush, so text still in the line buffer is lost unless
// `closeAll` or `flushLine` ran before.
SpTvrmlLN::~SpTvrmlLN()
{
    releaseDefNames();
}

// Ends the current line even when it is empty, which then gives a blank line. The indent is one
// blank per stack entry, so an entry that counts several Transforms still indents by one.
void SpTvrmlLN::flushLine()
{
    *cursor = 0;
    if (output) {
        lineOut.assign(size_t(brackets.count), ' ');
        // Added per physical line, so a long information comment that wraps stays a comment on
        // each of its lines.
        if (comment) lineOut += "# ";
        lineOut.append(text, size_t(cursorColumn()));
        lineOut += '\n';
        output->write(lineOut.data(), std::streamsize(lineOut.size()));
    }
    cursor = text;
    *cursor = 0;
}

// Writes the number and a blank as one item, so a value is not split from its separator at a line
// end.
void SpTvrmlLN::writeReal(double value)
{
    char item[48];
    int32_t untrimmed = 0;
    int32_t n = formatTrimmedReal(value, 10, item, untrimmed);
    // An exponent form must fit as it was before its zeros went, a plain number as written.
    const bool exponent = std::memchr(item, 'E', size_t(n)) != nullptr;
    // The 2 stands for the blank and one spare column. A plain number of 5 characters needs 7
    // columns; an exponent form trimmed from 15 characters to 6 still needs 17.
    if ((exponent ? untrimmed : n) + 2 > remainingWidth()) flushLine();
    item[n++] = ' ';
    placeItem(item, n, n);
}

void SpTvrmlLN::writeIndex(int32_t value)
{
    char item[16];
    // The end passed to `to_chars` leaves one place free for the blank. The longest value,
    // -2147483648, takes 11 characters, so 16 are enough.
    const auto n = int32_t(std::to_chars(item, item + sizeof item - 1, value).ptr - item);
    // Room for the number and its blank with a column to spare: neither would flush, so both
    // go in at once; otherwise the blank may start the next line, as it always did.
    if (remainingWidth() < n + 2) {
        writeInt(value);
        writeText(" ");
        return;
    }
    item[n] = ' ';
    placeItem(item, n + 1, n + 1);
}

// Only red, green and blue; alpha is written separately by `writeAppearance`, as a transparency.
void SpTvrmlLN::writeColor(const SpTcolor* color)
{
    writeReal(color->red);
    writeReal(color->green);
    writeReal(color->blue);
}

// Used for the information comments. The values go out as given, whereas `writeScaledPoint`
// applies the length factor.
void SpTvrmlLN::writeTriple(const double* p)
{
    writeText("(");
    for (int i = 0; i < 3; ++i) writeReal(p[i]);
    writeText(")");
}

void SpTvrmlLN::labelledTriple(const char* label, const double* p)
{
    writeText(label);
    writeTriple(p);
}

void SpTvrmlLN::labelledReal(const char* label, double value)
{
    writeText(label);
    writeReal(value);
}

void SpTvrmlLN::writeScaledPoint(const double* p)
{
    for (int i = 0; i < 3; ++i) writeReal(p[i] * lengthFactor);
}

// ---- blocks --------------------------------------------------------------------------------

void SpTvrmlLN::emitPendingDef()
{
    SpTdbENTITY* entity = pendingDef;
    pendingDef = nullptr;
    // This test must come before `defNameOf`, which itself adds the entity to the map.
    if (!entity || defNames.count(entity) != 0) return;
    writeText("DEF ");
    writeText(defNameOf(entity).c_str());
    writeText(" ");
    defNames[entity].placed = placing;
}

void SpTvrmlLN::openNode(const char* name)
{
    // After a field name the node stays on the same line, as in "geometry IndexedLineSet {";
    // otherwise leftover text goes out first. The pending DEF follows this flush so that it sits
    // directly before the node name.
    if (!afterField && holdsText()) flushLine();
    emitPendingDef();
    writeText(name);
    writeText(" {");
    flushLine();
    // Pushed after the flush, so the opening line keeps the outer indent and only the contents
    // move in.
    brackets.append(kNodeBlock);
}

// Does not take the pending DEF, because a DEF can only name a node; it waits for the next
// `openNode` or `openInstanceTransform`.
void SpTvrmlLN::openList(const char* name)
{
    if (holdsText()) flushLine();
    writeText(name);
    writeText(" [");
    flushLine();
    brackets.append(kListBlock);
    afterField = false;
}

// Sets `afterField` so that a node opened next stays on this line. Where a plain value follows
// instead, `afterField` has to be reset before the next node that should start its own line.
void SpTvrmlLN::fieldName(const char* name)
{
    writeText(name);
    writeText(" ");
    afterField = true;
}

// Ends the innermost block. With an empty stack it only ends the line.
void SpTvrmlLN::close()
{
    if (holdsText()) flushLine();
    if (brackets.count > 0) {
        // Popped after the contents are flushed and before the bracket is written, so the closing
        // bracket lines up with the line that opened the block.
        const int32_t top = brackets.items[--brackets.count];
        if (top == kNodeBlock)
            writeText("}");
        else if (top == kListBlock)
            writeText("]");
        else
            for (int32_t k = 0; k < top; ++k) writeText("] } ");
    }
    flushLine();
    afterField = false;
}

void SpTvrmlLN::closeAll()
{
    while (brackets.count > 0) close();
    if (holdsText()) flushLine();
}

// ---- header --------------------------------------------------------------------------------

void SpTvrmlLN::writeLight()
{
    openNode("DirectionalLight");
    if (version != 1) {
        writeText("ambientIntensity .4");
        flushLine();
    }
    for (const char* line : {"color 1 1 1", "direction 1 1 1", "intensity .6"}) {
        writeText(line);
        flushLine();
    }
    close();
}

// Writes the 2.0 root's bounding box, viewpoint, light and background. It opens the root's
// "children" list and leaves it open, so that what follows becomes a child of the Transform.
void SpTvrmlLN::writeViewBlocks()
{
    // The view's box of nothing shown is a unit cube; a file of nothing gets no box and no viewpoint.
    SpTboxREC box;
    // This first box only answers whether anything is shown; the numbers come from
    // `computeViewExtents` below.
    addItemExtents(box);
    const bool shown = !box.isEmpty();
    if (shown) {
        box = SpTboxREC();
        computeViewExtents(box);
    }
    double centre[3] = {0, 0, 0}, size[3] = {0, 0, 0};
    if (shown)
        for (int i = 0; i < 3; ++i) {
            // Centre and size carry the length factor, since they must agree with the points from
            // `writeScaledPoint`.
            centre[i] = 0.5 * (box.minCorner[i] + box.maxCorner[i]) * lengthFactor;
            size[i] = (box.maxCorner[i] - box.minCorner[i]) * lengthFactor;
        }
    if (shown) {
        fieldName("bboxCenter");
        for (double c : centre) writeReal(c);
        flushLine();
        writeText("bboxSize ");
        for (double s : size) writeReal(s);
        flushLine();
    }
    openList("children");
    if (shown) {
        openNode("Viewpoint");
        fieldName("position");
        writeReal(centre[0]);
        writeReal(centre[1]);
        // The viewer stands in front of the box along +z, at the largest side's length from the
        // centre. A box from (0,0,0) to (10,20,5) with factor 1 gives the position 5 10 22.5.
        writeReal(centre[2] + std::max({size[0], size[1], size[2]}));
        flushLine();
        close();
    }
    writeLight();
    if (const SpTcolor* background = colorTable.backgroundColor) {
        openNode("Background");
        writeText("groundColor ");
        writeColor(background);
        flushLine();
        writeText("skyColor ");
        writeColor(background);
        flushLine();
        close();
    }
}

// Must run first, with no block open: VRML requires the "#VRML" signature to start the file, and
// an open block would indent it. It leaves the root open, a Separator in 1.0 or a Transform with
// its "children" list in 2.0, for `closeAll` to end.
void SpTvrmlLN::writeHeader(const char16_t* fileName, SpTlengthUNITS& units, bool meters)
{
    lengthFactor = 1.0;
    if (meters) {
        const SpTlengthUNITS metres(SpTlengthUNITS::Meters);
        // The factor has to be taken before `units` is overwritten. `units` is a reference, so the
        // caller sees metres from here on.
        lengthFactor = unitsConversionFactor(metres, units);
        units = metres;
    }
    msgLog.appendInfoTag().appendText(formatMessage(msgWritingFile, fileName));
    msgLog.endLine();
    writeText(version == 1 ? "#VRML V1.0 ascii" : "#VRML V2.0 utf8");
    flushLine();
    char tag[256] = {0};
    formatFileVersionTag(tag);
    // The "# " is written by hand because the `comment` flag is off here.
    writeText("# File written by ");
    writeText(tag);
    flushLine();
    writeText("# Length Units = ");
    writeText(units.getName(false));
    flushLine();
    // Uses the units after any switch to metres, so the file describes what its coordinates are
    // in: metres give 1000, inches would give 25.4.
    labelledReal("# Length Factor (multiples of milli meters) = ", units.sizeInMetres() * 1000.0);
    flushLine();
    if (version == 1) {
        openNode("Separator");
        writeLight();
        return;
    }
    openNode("Transform");
    writeViewBlocks();
}

// ---- node blocks ---------------------------------------------------------------------------

void SpTvrmlLN::openGroup()
{
    openNode("Group");
    if (version != 1) openList("children");
}

void SpTvrmlLN::closeGroup()
{
    close();
    if (version != 1) close();
}

// Leaves both the "point" list and its node open, so each caller must call `close` twice. `points`
// holds `count` packed xyz triples.
void SpTvrmlLN::writeCoordinateBlock(const double* points, int32_t count, const SpTviewMATRIX* matrix)
{
    openNode(version == 1 ? "Coordinate3" : "Coordinate");
    openList("point");
    for (int32_t i = 0; i < count; ++i) {
        // Works on a copy, so the caller's array keeps its values. The matrix comes before the
        // length factor, because the matrix's translation is in model units.
        double p[3] = {points[3 * i], points[3 * i + 1], points[3 * i + 2]};
        if (matrix) matrix->transformPoint(p);
        writeScaledPoint(p);
        if (version == 1) writeText(",");
    }
}

// Like `writeCoordinateBlock` it leaves two blocks open. Normals are directions, so they get
// `transformNormal` and no length factor.
void SpTvrmlLN::writeNormalBlock(const double* normals, int32_t count, const SpTviewMATRIX* matrix)
{
    openNode("Normal");
    openList("vector");
    for (int32_t i = 0; i < count; ++i) {
        double n[3] = {normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]};
        if (matrix) matrix->transformNormal(n);
        for (double c : n) writeReal(c);
        if (version == 1) writeText(",");
    }
}

// The 2.0 form of a colour; `writeMaterial1` does this for 1.0. A null colour still writes the
// field, as NULL, where the 1.0 form writes nothing.
void SpTvrmlLN::writeAppearance(const SpTcolor* color, bool transparency)
{
    fieldName("appearance");
    if (!color) {
        writeText("NULL");
        flushLine();
        afterField = false;
        return;
    }
    openNode("Appearance");
    fieldName("material");
    openNode("Material");
    fieldName("emissiveColor");
    writeColor(color);
    if (transparency && color->isTranslucent()) {
        flushLine();
        fieldName("transparency");
        // VRML counts the other way from alpha: an alpha of 0.25 becomes a transparency of 0.75.
        writeReal(1.0 - color->alpha);
        flushLine();
    }
    close();
    close();
}

void SpTvrmlLN::writeMaterial1(const SpTcolor* color)
{
    if (!color) return;
    openNode("Material");
    openList("emissiveColor");
    writeColor(color);
    close();
    close();
}

// Leaves different blocks open per dialect. In 2.0 both Shape and IndexedLineSet are open and the
// coordinates go inside them; in 1.0 only the Separator is, because the coordinates are a node of
// their own that must precede the IndexedLineSet the caller then opens.
void SpTvrmlLN::openLineShape(const SpTcolor* color)
{
    if (version == 1) {
        openNode("Separator");
        writeMaterial1(color);
        return;
    }
    openNode("Shape");
    writeAppearance(color, false);
    fieldName("geometry");
    openNode("IndexedLineSet");
}

void SpTvrmlLN::openPointShape(const SpTcolor* color)
{
    if (version == 1) {
        openNode("Separator");
        writeMaterial1(color);
        return;
    }
    openNode("Shape");
    writeAppearance(color, false);
    fieldName("geometry");
    openNode("PointSet");
}

void SpTvrmlLN::writePoint(const SpTcolor* color, const double* point, const SpTviewMATRIX* matrix)
{
    openPointShape(color);
    if (version != 1) fieldName("coord");
    writeCoordinateBlock(point, 1, matrix);
    // These two end the coordinate list and node. The last two end the PointSet and its Shape or
    // Separator, so the number of closes is the same in both dialects.
    close();
    close();
    if (version == 1) {
        openNode("PointSet");
        fieldName("startIndex");
        writeIndex(0);
        fieldName("numPoints");
        writeIndex(1);
        afterField = false;
    }
    close();
    close();
}

// Indexes one unbroken polyline through the first `n` points: for 3 it writes 0 1 2 -1, where -1
// ends the line. The line-set node must already be open.
void SpTvrmlLN::writeRunIndexList(int32_t n)
{
    openList("coordIndex");
    for (int32_t i = 0; i < n; ++i) {
        writeIndex(i);
        if (version == 1) writeText(",");
    }
    writeIndex(-1);
    if (version == 1) writeText(",");
    close();
}

// Writes a mesh with one normal per vertex. In 2.0 the coordinates and normals are fields inside
// the IndexedFaceSet; in 1.0 they are sibling nodes placed before it in the Separator.
void SpTvrmlLN::writeMeshShape(const SpTpolyMESH& mesh, const SpTvecARRAY& normals, const SpTviewMATRIX* matrix,
                               const SpTcolor* color)
{
    if (version == 1) {
        openNode("Separator");
        writeMaterial1(color);
    } else {
        openNode("Shape");
        writeAppearance(color, true);
        fieldName("geometry");
        openNode("IndexedFaceSet");
        fieldName("solid");
        // Without this, VRML 2.0 takes the shape as closed and a viewer may leave out faces seen
        // from behind.
        writeText("FALSE");
        flushLine();
        afterField = false;
        fieldName("coord");
    }
    const int32_t vertices = mesh.vertexCount();
    // The count is widened before the pointer sum, so three times a large vertex count does not
    // overflow 32 bits.
    std::vector<double> points(mesh.coords.items, mesh.coords.items + 3 * int64_t(vertices));
    writeCoordinateBlock(points.data(), vertices, matrix);
    close();
    close();
    if (version != 1) fieldName("normal");
    const int32_t count = std::min(normals.vectorCount(), vertices);
    writeNormalBlock(normals.values.items, count, matrix);
    close();
    close();
    if (version == 1) openNode("IndexedFaceSet");
    // Both lists repeat the same indices, since normal k belongs to vertex k. They go out as
    // stored with no -1 added, so the mesh's index array must already hold the marks that end each
    // face.
    for (const char* list : {"coordIndex", "normalIndex"}) {
        openList(list);
        for (int32_t i = 0; i < mesh.indices.count; ++i) {
            writeIndex(mesh.indices.items[i]);
            if (version == 1) writeText(",");
        }
        close();
    }
    close();
    close();
}

// Draws several polylines as one line set. A triple whose first value is DBL_MAX is a break, not a
// point. A, B, break, C, D keeps four points and gives the indices 0 1 -1 2 3.
void SpTvrmlLN::writeBrokenPolyline(const SpTcolor* color, const std::vector<double>& points,
                                    const SpTviewMATRIX* matrix)
{
    openLineShape(color);
    if (version != 1) fieldName("coord");
    std::vector<double> kept;
    std::vector<int32_t> indices;
    for (size_t i = 0; i + 2 < points.size(); i += 3) {
        if (points[i] == DBL_MAX) {
            indices.push_back(-1);
            continue;
        }
        // The index is the point's place in `kept`, taken before insertion. Breaks take no place
        // there, so the position in `points` would be too high after the first break.
        indices.push_back(static_cast<int32_t>(kept.size() / 3));
        kept.insert(kept.end(), points.begin() + i, points.begin() + i + 3);
    }
    writeCoordinateBlock(kept.data(), static_cast<int32_t>(kept.size() / 3), matrix);
    close();
    close();
    if (version == 1) openNode("IndexedLineSet");
    openList("coordIndex");
    for (int32_t k : indices) {
        writeIndex(k);
        if (version == 1) writeText(",");
    }
    close();
    close();
    close();
}

// ---- DEF and USE ---------------------------------------------------------------------------

const std::string& SpTvrmlLN::defNameOf(SpTdbENTITY* entity)
{
    DefName& def = defNames[entity];
    if (!def.text.empty()) return def.text;
    bool unchanged = false;
    // A nameless entity reads as "********": every one would carry that DEF.
    const bool named = entity->getNameRegistry() != nullptr;
    const std::string legal = named ? vrmlLegalName(entityName(entity).c_str(), unchanged) : std::string();
    // A legal name is used as it stands. Without a model there is no registry to ask, so the
    // adapted name or the type name is taken, and it may repeat.
    if (unchanged || !model) {
        def.text = legal.empty() ? typeNameOf(entity->type) : legal;
        return def.text;
    }
    // A name of its own in the registry, so that no other entity and no other DEF carries it; the
    // entity keeps its name, and the registration goes again at the end of the file.
    const std::string base = legal.empty() ? typeNameOf(entity->type) : legal;
    const SpTwstr wide(std::u16string(base.begin(), base.end()).c_str());
    // The exact text is tried first, so "rib-1" becomes "rib_1" if the registry accepts it;
    // otherwise `autoName` derives a name from it.
    def.registered = model->names.registerName(wide.buffer, entity);
    if (!def.registered) def.registered = model->names.autoName(wide, entity);
    def.text = SpTdbNAMEregistry::getNameText(*def.registered).toUtf8();
    return def.text;
}

// Writes nothing for an entity without a DEF name, since USE may only refer to a name the file has
// defined.
void SpTvrmlLN::writeUse(const SpTdbENTITY* entity)
{
    auto found = defNames.find(entity);
    if (found == defNames.end()) return;
    if (holdsText()) flushLine();
    writeText("USE ");
    writeText(found->second.text.c_str());
    writeText(" ");
    flushLine();
}

void SpTvrmlLN::releaseDefNames()
{
    // Only names registered by `defNameOf` are given back; a null `registered` means the text was
    // the entity's own name or a plain fallback. Clearing the map makes a later call, such as the
    // destructor's, do nothing.
    for (auto& [entity, def] : defNames)
        if (def.registered) SpTdbNAMEregistry::releaseEntityName(def.registered);
    defNames.clear();
}

// ---- information comments ------------------------------------------------------------------

void SpTvrmlLN::writeCommentText(const std::string& text)
{
    writeText(text.c_str());
}

// Expects an edge or a curve entity, since anything but an edge is cast to the curve class;
// `writeInfoComment` passes only these. A missing or unrecognised curve is reported as "Spline".
void SpTvrmlLN::writeCurveInfo(SpTdbENTITY* entity, const SpTviewMATRIX* matrix, SpTtolerances& tol)
{
    SpTgeomBSPLcrv* curve = entity->type == kTypeEdge ? static_cast<SpTdbEDGE*>(entity)->curve
                                                      : static_cast<SpTdbTOPbsplCRV*>(entity)->curve;
    SpTrefHOLDER<SpTanalyCRV> form(curve ? recogniseAnalyticCurve(*curve, tol, false) : nullptr);
    writeText(" CrvType= ");
    if (!form) {
        writeText("Spline ");
        return;
    }
    // The matrix is applied to the recognised form, so the written centre, axes and radii are
    // those of the placed curve.
    if (matrix) form->transform(*matrix);
    switch (form->type) {
    case kAnalyPointCurve:
        labelledTriple("Point pt= ", static_cast<SpTpointCRV*>(form.get())->point);
        break;
    case kAnalyLine: {
        auto* line = static_cast<SpTline*>(form.get());
        labelledTriple("Line pt= ", line->midpoint);
        labelledTriple(" dir= ", line->direction);
        break;
    }
    case kAnalyCircle: {
        auto* circle = static_cast<SpTcircle*>(form.get());
        labelledTriple("Circle ctr= ", circle->centre);
        labelledTriple(" normal= ", circle->normal);
        labelledReal(" radius= ", circle->radius);
        break;
    }
    case kAnalyEllipse: {
        auto* e = static_cast<SpTellipse*>(form.get());
        labelledTriple("Ellipse ctr= ", e->centre);
        labelledTriple(" majdir= ", e->majorDirection);
        labelledTriple(" normal= ", e->normal);
        labelledReal(" majrad= ", e->majorRadius);
        labelledReal(" minrad= ", e->minorRadius);
        break;
    }
    default:
        writeText("Spline ");
    }
}

// Expects a face or a surface entity. The analytic kinds return from the switch, so only offset
// and spline surfaces reach the end, where `splineData` can add the full definition.
void SpTvrmlLN::writeSurfaceInfo(SpTdbENTITY* entity, const SpTviewMATRIX* matrix, SpTtolerances& tol)
{
    SpTgeomBSPLsrf* surface = entity->type == kTypeFace ? static_cast<SpTdbFACE*>(entity)->surface
                                                        : static_cast<SpTdbTOPbsplSRF*>(entity)->surface;
    if (!surface) return;
    const double offset = offsetDistanceOf(*surface);
    // Every kind: a narrower set leaves spheres and elliptic forms unrecognised.
    SpTrefHOLDER<SpTanalySRF> form(offset != 0.0 ? nullptr : recogniseAnalytic(*surface, tol, 0));
    if (form && matrix) form->transform(*matrix);
    writeText(" SrfType= ");
    // Without a form the switch runs on 0, so 0 must not be the value of any kind listed: those
    // cases use `form` unchecked.
    switch (form ? form->type : 0) {
    case kAnalyPlane: {
        auto* p = static_cast<SpTplane*>(form.get());
        labelledTriple("Plane pt= ", p->origin);
        labelledTriple(" normal= ", p->normal);
        return;
    }
    case kAnalySphere: {
        auto* s = static_cast<SpTsphere*>(form.get());
        labelledTriple("Sphere ctr= ", s->centre);
        labelledReal(" radius= ", s->radius);
        return;
    }
    case kAnalyTorus: {
        auto* t = static_cast<SpTtorus*>(form.get());
        labelledTriple("Torus ctr= ", t->centre);
        labelledTriple(" axis= ", t->axis);
        labelledReal(" majrad= ", t->majorRadius);
        labelledReal(" minrad= ", t->minorRadius);
        return;
    }
    case kAnalyCirCylinder: {
        auto* c = static_cast<SpTcirCYLINDER*>(form.get());
        labelledTriple("CirCyl axispt= ", c->axisPoint);
        labelledTriple(" axis= ", c->axis);
        labelledReal(" radius= ", c->radius);
        return;
    }
    case kAnalyCirCone: {
        auto* c = static_cast<SpTcirCONE*>(form.get());
        labelledTriple("CirCone basept= ", c->baseCentre);
        labelledTriple(" axis= ", c->axis);
        labelledReal(" baseradius= ", c->baseRadius);
        labelledReal(" angle= ", c->halfAngle);
        return;
    }
    case kAnalyEllCylinder: {
        auto* c = static_cast<SpTellCYLINDER*>(form.get());
        labelledTriple("EllCyl axispt= ", c->axisPoint);
        labelledTriple(" axis= ", c->axis);
        labelledTriple(" majdir= ", c->majorDirection);
        labelledReal(" majrad= ", c->majorRadius);
        labelledReal(" minrad= ", c->minorRadius);
        return;
    }
    case kAnalyEllCone: {
        auto* c = static_cast<SpTellCONE*>(form.get());
        labelledTriple("EllCone basept= ", c->baseCentre);
        labelledTriple(" axis= ", c->axis);
        labelledTriple(" majdir= ", c->majorDirection);
        labelledReal(" majrad= ", c->majorRadius);
        labelledReal(" minrad= ", c->minorRadius);
        labelledReal(" majangle= ", c->majorHalfAngle);
        labelledReal(" minangle= ", c->minorHalfAngle);
        return;
    }
    default:
        break;
    }
    if (offset != 0.0) {
        labelledReal("Offset OffsetDist= ", offset);
    } else {
        writeText("Spline ");
    }
    if (splineData) writeSplineData(*surface, matrix);
}

// Orders, control-point counts, the rational flag, both knot vectors and the stored net values
// (u index fastest), of a copy placed by the matrix.
void SpTvrmlLN::writeSplineData(const SpTgeomBSPLsrf& surface, const SpTviewMATRIX* matrix)
{
    // The transform is done on a clone, so the model's own surface stays as it is.
    SpTrefHOLDER<SpTgeomBSPLsrf> copy(cloneBsplSurface(surface));
    if (!copy) return;
    if (matrix && !isIdentityMatrix(4, &matrix->m[0][0])) copy->transform(*matrix);
    const SpTgeomBSPLsrf& s = *copy;
    // Orders are degree plus one and counts are `n` plus one: a bicubic surface with 6 by 4
    // control points starts "4 4 6 4", then the rational flag.
    for (int d = 0; d < 2; ++d) writeIndex(s.degree(d) + 1);
    for (int d = 0; d < 2; ++d) writeIndex(s.n(d) + 1);
    writeIndex(s.nonRational ? 0 : 1);
    for (int d = 0; d < 2; ++d) {
        const SpTknotVEC& kv = s.knotVec(d);
        for (int i = 0; i < kv.knotCount(); ++i) writeReal(kv.knots[i]);
    }
    const int64_t values = int64_t(s.pointCount()) * s.dim;
    for (int64_t i = 0; i < values; ++i) writeReal(s.net[i]);
}

// The flushes at both ends matter: the first keeps earlier text from being turned into a comment,
// the last sends the comment out before the flag goes off.
void SpTvrmlLN::writeInfoComment(SpTdbENTITY* entity, const SpTviewMATRIX* matrix, SpTtolerances& tol)
{
    if (holdsText()) flushLine();
    comment = true;
    int32_t id = -1, node = -1;
    entity->getSourceId(id, node);
    writeText("SourceId= ");
    writeIndex(id);
    writeText(" Type= ");
    writeText(typeNameOf(entity->type));
    switch (entity->type) {
    case kTypeCurve:
    case kTypeEdge:
        writeCurveInfo(entity, matrix, tol);
        break;
    case kTypeSurface:
    case kTypeFace:
        writeSurfaceInfo(entity, matrix, tol);
        break;
    case kTypeAssembly:
        if (const SpTdbINSTgroup* d = static_cast<SpTdbINSTANCE*>(entity)->definition) {
            writeText(" IGroupName= ");
            // The group name is free text, so it passes through `commentSafe`; a line break in it
            // would otherwise end the comment.
            writeCommentText(commentSafe(entityName(d)));
        }
        break;
    case kTypeCompCrv:
        writeText(" CrvType= Composite ");
        break;
    default:
        break;
    }
    if (holdsText()) flushLine();
    comment = false;
}

// ---- instance transforms -------------------------------------------------------------------

void SpTvrmlLN::openInstanceTransform(const SpTdbTOPent* instance)
{
    if (holdsText()) flushLine();
    const SpTviewMATRIX* t = instance->instanceTransform();
    const bool moved = t && !isIdentityMatrix(4, &t->m[0][0]);
    if (version == 1) {
        openNode("Separator");
        if (!moved) return;
        openNode("MatrixTransform");
        fieldName("matrix");
        // The translation is in the first three values of row 3, and only these carry the length
        // factor: 250 with a factor of 0.001 is written as 0.25. The rotation and scale entries
        // have no length unit.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) writeReal(i == 3 && j < 3 ? t->m[i][j] * lengthFactor : t->m[i][j]);
        flushLine();
        afterField = false;
        close();
        return;
    }
    // The Transforms below are written without `openNode`, so the pending DEF has to be placed
    // here, where it names the outermost one.
    emitPendingDef();
    int32_t wrappers = 0;
    if (moved) {
        SpTmatrixPARTS parts{};
        const int16_t flags = t->decomposeToView(&parts, 0.001, 0.001, 0.001 * M_PI / 180.0);
        const double accuracy = toleranceSettings.computationalAccuracy;
        if (flags >= 0 && (flags & kMatTranslated)) {
            // 2.0 has no matrix node, so the placement becomes nested Transforms, outermost first:
            // translation, rotations about z, y and x, then scale. Contents are therefore scaled
            // first and moved last.
            writeText("Transform { translation ");
            for (double c : parts.translation) writeReal(c * lengthFactor);
            writeText(" children [ ");
            ++wrappers;
        }
        static const char* const kAxes[3] = {"1 0 0 ", "0 1 0 ", "0 0 1 "};
        for (int axis = 2; flags >= 0 && axis >= 0; --axis) {
            // Rotations within the accuracy get no Transform, which keeps the nesting short.
            if (std::fabs(parts.rotation[axis]) <= accuracy) continue;
            writeText("Transform { rotation ");
            writeText(kAxes[axis]);
            writeReal(parts.rotation[axis]);
            writeText(" children [ ");
            ++wrappers;
        }
        const bool scaled = std::any_of(parts.scale, parts.scale + 3, [&](double s) { return std::fabs(s - 1.0) > accuracy; });
        if (flags >= 0 && (flags & kMatScaled) && scaled) {
            writeText("Transform { scale ");
            for (double s : parts.scale) writeReal(s);
            writeText(" children [ ");
            ++wrappers;
        }
    }
    // At least one Transform is needed even for an unmoved instance: a DEF already written must be
    // followed by a node, and `close` needs a count above zero to write its brackets.
    if (wrappers == 0) {
        writeText("Transform { children [ ");
        wrappers = 1;
    }
    flushLine();
    // One entry holds the whole count. A translation, one rotation and a scale push 3, and the
    // single `close` then writes three "] } " pairs.
    brackets.append(wrappers);
}
