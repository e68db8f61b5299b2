// The annotation base, text lines, polyline sets and the display hooks they draw through.
#include "modeldb/SpTdbDRAWINGbase.h"

#include "foundation/CodePage.h"
#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/TextDrawingHook.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

SpTannotationHOOKS annotationHooks;

// ---- polyline sets -----------------------------------------------------------------------

void SpTpolylineSET::appendPoint(const double* p)
{
    for (int k = 0; k < 3; ++k) coordinates.append(p[k]);
}

void SpTpolylineSET::appendPoint(double x, double y, double z)
{
    const double p[3] = {x, y, z};
    appendPoint(p);
}

void SpTpolylineSET::appendPenUp()
{
    appendPoint(DBL_MAX, 0.0, 0.0);
}

void SpTpolylineSET::transformFrom(int32_t firstPoint, const SpTviewMATRIX& matrix)
{
    for (int32_t i = std::max(firstPoint, 0); i < pointCount(); ++i)
        if (!isPenUp(point(i))) matrix.transformPoint(point(i));
}

// ---- text lines --------------------------------------------------------------------------

double SpTtextSTRING::currentHeight()
{
    if (pointSize >= 0.0 && annotationHooks.computeTextHeight) return annotationHooks.computeTextHeight(*this);
    return height;
}

double SpTtextSTRING::currentWidth()
{
    if (pointSize >= 0.0 && annotationHooks.computeTextWidth) return annotationHooks.computeTextWidth(*this);
    return width;
}

void SpTtextSTRING::appendStrokes(SpTpolylineSET& set, int32_t mode) const
{
    if (annotationHooks.appendTextStrokes) annotationHooks.appendTextStrokes(*this, set, mode);
}

void SpTtextSTRING::widenBox(SpTboxREC& box) const
{
    const double m = std::max(height, width);
    double p[3], q[3];
    for (int k = 0; k < 3; ++k) {
        const double d = m * (xAxis[k] + yAxis[k]);
        p[k] = origin[k] + d;
        q[k] = origin[k] - d;
    }
    extendBoxByPoint(&box, p);
    extendBoxByPoint(&box, q);
}

void SpTtextSTRING::scale(double factor)
{
    for (double& c : origin) c *= factor;
    height *= factor;
    width *= factor;
}

namespace {

constexpr size_t kFrameDoubles = 12;

// The single-byte text of an old file, decoded once its font is known.
void decodeNarrowText(const std::vector<char>& bytes, int32_t font, SpTwstr& text)
{
    const int32_t n = static_cast<int32_t>(std::find(bytes.begin(), bytes.end(), '\0') - bytes.begin());
    if (n == 0) {
        text = SpTwstr();
        return;
    }
    if (font >= 0 && font <= 3) {
        std::vector<char16_t> wide(bytes.begin(), bytes.begin() + n);
        for (char16_t& c : wide) c = static_cast<unsigned char>(c);
        text = SpTwstr(wide.data(), n);
        return;
    }
    if (font != 5 && font != 7 && annotationHooks.decodeFontText &&
        annotationHooks.decodeFontText(font, bytes.data(), n, text))
        return;
    std::vector<char16_t> wide(static_cast<size_t>(n) + 1);
    const int32_t units = ansiToWide(bytes.data(), n, wide.data(), n + 1);
    text = SpTwstr(wide.data(), units);
}

bool readWideLine(SpTdbREADstream& in, SpTwstr& text)
{
    int32_t n = 0;
    if (!in.readValue(n) || n < 0 || n > kMaxTextLineUnits || !in.hasRoomFor(n, 2)) return false;
    std::vector<char16_t> units(static_cast<size_t>(n));
    if (n > 0 && !in.readBytes(units.data(), 2 * static_cast<size_t>(n))) return false;
    // The text ends at its first terminator; a record without one keeps all its units.
    const auto end = std::find(units.begin(), units.end(), u'\0');
    text = SpTwstr(units.data(), static_cast<int32_t>(end - units.begin()));
    return true;
}

bool readNarrowLine(SpTdbREADstream& in, std::vector<char>& bytes)
{
    int32_t n = 0;
    if (!in.readValue(n) || n < 0 || n > kMaxTextLineUnits || !in.hasRoomFor(n, 1)) return false;
    bytes.assign(static_cast<size_t>(n), '\0');
    return n == 0 || in.readBytes(bytes.data(), static_cast<size_t>(n));
}

} // namespace

bool writeTextString(SpTdbWRITEstream& out, const SpTtextSTRING& line)
{
    const int32_t n = line.text.buffer ? std::max(line.text.length, 1) : 0;
    out.writeValue<int32_t>(n);
    if (n > 0) {
        out.writeBytes(line.text.buffer, 2 * static_cast<size_t>(n - 1));
        out.writeValue<char16_t>(0);
    }
    out.writeBytes(line.origin, sizeof line.origin);
    out.writeBytes(line.xAxis, sizeof line.xAxis);
    out.writeBytes(line.yAxis, sizeof line.yAxis);
    out.writeBytes(line.zAxis, sizeof line.zAxis);
    out.writeValue(line.font);
    const double sizes[5] = {line.slantAngle, line.rotationAngle, line.pointSize, line.height, line.width};
    out.writeBytes(sizes, sizeof sizes);
    out.writeValue(line.mirrorCode);
    out.writeValue(line.verticalFlag);
    return !out.failed();
}

bool readTextString(SpTdbREADstream& in, SpTtextSTRING& line)
{
    const bool narrow = in.version() <= 120;
    std::vector<char> bytes;
    if (narrow ? !readNarrowLine(in, bytes) : !readWideLine(in, line.text)) return false;
    double frame[kFrameDoubles];
    double sizes[5];
    if (!in.readBytes(frame, sizeof frame) || !in.readValue(line.font) || !in.readBytes(sizes, sizeof sizes) ||
        !in.readValue(line.mirrorCode) || !in.readValue(line.verticalFlag))
        return false;
    std::copy(frame, frame + 3, line.origin);
    std::copy(frame + 3, frame + 6, line.xAxis);
    std::copy(frame + 6, frame + 9, line.yAxis);
    std::copy(frame + 9, frame + 12, line.zAxis);
    line.slantAngle = sizes[0];
    line.rotationAngle = sizes[1];
    line.pointSize = sizes[2];
    line.height = sizes[3];
    line.width = sizes[4];
    if (narrow) decodeNarrowText(bytes, line.font, line.text);
    if (in.version() < 110 && line.pointSize > 0.0) line.pointSize = annotationDefaultTextSize();
    return true;
}

// The smallest text record: length word, 17 doubles, font, mirror code and flag.
constexpr uint64_t kMinTextRecordBytes = 4 + 17 * 8 + 4 + 4 + 1;

bool writeTextArray(SpTdbWRITEstream& out, const SpTbasicARRAY<SpTtextSTRING>& lines)
{
    writeArrayHeader(out, arrayHeaderOf(lines));
    for (int32_t i = 0; i < lines.count; ++i)
        if (!writeTextString(out, lines.items[i])) return false;
    return !out.failed();
}

bool readTextArray(SpTdbREADstream& in, SpTbasicARRAY<SpTtextSTRING>& lines)
{
    SpTarrayHEADER header;
    if (!readArrayHeader(in, header, kMinTextRecordBytes)) return false;
    applyArrayHeader(lines, header);
    for (int32_t i = 0; i < lines.count; ++i)
        if (!readTextString(in, lines.items[i])) return false;
    return true;
}

int32_t annotationDefaultTextSize()
{
    return annotationHooks.defaultTextSize ? *annotationHooks.defaultTextSize : 18;
}

// ---- drawing steps -----------------------------------------------------------------------

int32_t annotationDisplayFlags()
{
    return annotationHooks.displayFlags ? annotationHooks.displayFlags() : 0;
}

void glPushMatrixHook()
{
    if (annotationHooks.pushMatrix) annotationHooks.pushMatrix();
}

void glPopMatrixHook()
{
    if (annotationHooks.popMatrix) annotationHooks.popMatrix();
}

void glMultMatrixHook(const SpTviewMATRIX& m)
{
    if (annotationHooks.multMatrix) annotationHooks.multMatrix(&m.m[0][0]);
}

void glLoadNameHook(uint32_t name)
{
    if (annotationHooks.loadName) annotationHooks.loadName(name);
}

void drawPolylineSet(const SpTpolylineSET& set)
{
    if (!annotationHooks.drawArrays) return;
    set.forEachStrip([&](int32_t first, int32_t count) {
        annotationHooks.drawArrays(kGlLineStrip, set.coordinates.items, first, count);
    });
}

bool (*drawTextHook)(SpTtextSTRING& line, int32_t mode) = nullptr;

namespace {

// The line's strokes: by its font's own drawing where it has one, else from its points.
void drawLineStrokes(SpTtextSTRING& line, int32_t mode)
{
    if (drawTextHook && drawTextHook(line, mode)) return;
    SpTpolylineSET set(line.text.isEmpty() ? 3 : 30 * line.text.textLength());
    line.appendStrokes(set, mode);
    drawPolylineSet(set);
}

} // namespace

void drawTextString(SpTtextSTRING& line, bool facingViewer)
{
    if (!facingViewer) {
        drawLineStrokes(line, kTextFromOrigin);
        return;
    }
    double modelview[16];
    if (!annotationHooks.getModelview || !annotationHooks.getModelview(modelview)) return;
    const SpTtextSTRING saved = line;
    glPushMatrixHook();
    if (annotationHooks.loadIdentity) annotationHooks.loadIdentity();
    const double h = line.currentHeight();
    const double w = line.currentWidth();
    for (int k = 0; k < 3; ++k) line.origin[k] += w / 2 * line.xAxis[k] + h / 2 * line.yAxis[k];
    SpTviewMATRIX view;
    std::copy(modelview, modelview + 16, &view.m[0][0]);
    view.transformPoint(line.origin);
    const double unit[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(unit, unit + 3, line.xAxis);
    std::copy(unit + 3, unit + 6, line.yAxis);
    std::copy(unit + 6, unit + 9, line.zAxis);
    drawLineStrokes(line, kTextCentred);
    glPopMatrixHook();
    std::copy(saved.origin, saved.origin + 3, line.origin);
    std::copy(saved.xAxis, saved.xAxis + 3, line.xAxis);
    std::copy(saved.yAxis, saved.yAxis + 3, line.yAxis);
    std::copy(saved.zAxis, saved.zAxis + 3, line.zAxis);
}

void appendCurvePolyline(SpTgeomBSPLcrv& curve, SpTpolylineSET& set)
{
    // A thousandth of the model size follows the curve as closely as the display draws it.
    double size = docData.modelSize > 0.0 ? docData.modelSize : curve.largestExtent();
    const double tolerance = std::max(size * 1e-3, toleranceSettings.computationalAccuracy);
    int count = 0;
    double* points = nullptr;
    curve.sampleByChordTolerance(tolerance, &count, &points, nullptr);
    std::unique_ptr<double[]> held(points);
    for (int i = 0; i < count && points; ++i) set.appendPoint(points + 3 * i);
    set.appendPenUp();
}

void drawCurveStripHook(SpTgeomBSPLcrv& curve)
{
    if (annotationHooks.drawCurveStrip) annotationHooks.drawCurveStrip(curve);
}

void widenBoxByPoints(SpTboxREC& box, const double* points, int32_t count, const SpTviewMATRIX* matrix)
{
    for (int32_t i = 0; i < count; ++i) {
        double p[3] = {points[3 * i], points[3 * i + 1], points[3 * i + 2]};
        if (matrix) matrix->transformPoint(p);
        extendBoxByPoint(&box, p);
    }
}

void scaleTranslation(SpTviewMATRIX& m, double factor)
{
    for (int k = 0; k < 3; ++k) m.m[3][k] *= factor;
}

bool isIdentityWithin(const SpTviewMATRIX& m, double tolerance)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(m.m[i][j] - (i == j ? 1.0 : 0.0)) > tolerance) return false;
    return true;
}

// ---- the annotation base -------------------------------------------------------------------

SpTdbDRAWINGbase::SpTdbDRAWINGbase(int32_t typeCode, SpTdbMODEL* owner, const char16_t* name)
    : SpTdbTOPent(typeCode, owner)
{
    drawingMember = 1;
    if (owner) setName(&owner->names, name);
}

SpTdbDRAWINGbase::SpTdbDRAWINGbase(const SpTdbDRAWINGbase& source, SpTdbMODEL* target)
    : SpTdbTOPent(source.type, target), placement(source.placement)
{
    drawingMember = 1;
    copyTopEntityLook(source, *this);
    if (target) setName(&target->names, nullptr);
}

bool SpTdbDRAWINGbase::writeNative(SpTdbWRITEstream& out)
{
    return SpTdbTOPent::writeNative(out) && placement.writeNative(out);
}

bool SpTdbDRAWINGbase::readNative(SpTdbREADstream& in)
{
    return SpTdbTOPent::readNative(in) && placement.readNative(in);
}

SpTboxREC* SpTdbDRAWINGbase::getBoundingBox(bool& callerFrees, bool, SpTdrawPATH*)
{
    bool owned = false;
    SpTboxREC* own = annotationBox(owned);
    std::unique_ptr<SpTboxREC> box(owned ? own : new SpTboxREC(own ? *own : SpTboxREC(3)));
    if (!box->isEmpty()) transformBox(box.get(), placement);
    callerFrees = true;
    return box.release();
}

void SpTdbDRAWINGbase::transform(const SpTviewMATRIX& matrix)
{
    placement = matrix.premultiplied(placement);
}

void SpTdbDRAWINGbase::draw(SpTdrawPATH* path, SpTcolor* current)
{
    if (isBlankedOnPath(path) || (annotationDisplayFlags() & kOnlyNonAnnotations)) return;
    bool picked = false;
    SpTcolor* color = displayColor(path, current, picked);
    if (color && annotationHooks.setColor) annotationHooks.setColor(color);
    if (annotationHooks.setAnnotationLights) annotationHooks.setAnnotationLights();
    glPushMatrixHook();
    glMultMatrixHook(placement);
    drawAnnotation();
    glPopMatrixHook();
    if (color && annotationHooks.setColor) annotationHooks.setColor(current);
}

void SpTdbDRAWINGbase::drawForSelection(SpTdrawPATH* path, SpTpickCANDIDATES* picked)
{
    if (!annotationHooks.isPickTypeAccepted || !annotationHooks.isPickTypeAccepted(type, path)) return;
    if (isBlankedOnPath(path)) return;
    if (annotationHooks.addPickCandidate) annotationHooks.addPickCandidate(*this, picked);
    glPushMatrixHook();
    glMultMatrixHook(placement);
    drawAnnotationForPick();
    glPopMatrixHook();
}

void SpTdbDRAWINGbase::scaleUniformOnce(double factor)
{
    if (findAttribute(attributes, "xformed").present()) return;
    scaleTranslation(placement, factor);
    addAttribute(attributes, "xformed", kAttriInt32, SpTattriVALUE::ofInt32(1));
    scaleAnnotation(factor);
}

void SpTdbDRAWINGbase::collectPlacedPolylines(const SpTviewMATRIX* extra, const SpTdrawPATH* path,
                                              SpTpolylineSET& set)
{
    SpTviewMATRIX m(placement);
    if (std::unique_ptr<SpTviewMATRIX> instances{path ? makePathTransform(path) : nullptr})
        m = instances->premultiplied(placement);
    if (extra) m = extra->premultiplied(m);
    const int32_t first = set.pointCount();
    collectExtentPoints(set);
    set.transformFrom(first, m);
}
