// Notes and markups: text-line splitting, drawing, placement from the view, records.
#include "modeldb/SpTdbLABELandSYMBOL.h"

#include "foundation/CodePage.h"
#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbDIMENSION.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

double dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The result is built in a local first, so out may be the same array as a or b.
void cross(const double* a, const double* b, double* out)
{
    const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::copy(r, r + 3, out);
}

// Returns the length from before the scaling. A zero vector stays as it is and gives 0, so callers
// test the result to learn whether v is a usable direction.
double normalize(double* v)
{
    const double len = std::sqrt(dot(v, v));
    if (len > 0.0)
        for (int k = 0; k < 3; ++k) v[k] /= len;
    return len;
}

void setFrame(SpTtextSTRING& line, const double* origin, const double* x, const double* y, const double* z)
{
    std::copy(origin, origin + 3, line.origin);
    std::copy(x, x + 3, line.xAxis);
    std::copy(y, y + 3, line.yAxis);
    std::copy(z, z + 3, line.zAxis);
}

// The divisions by this scale in placeAtCorner need it positive: a missing hook, zero or a
// negative value all count as 1.
double printScaleNow()
{
    const double a = annotationHooks.printScale ? annotationHooks.printScale() : 1.0;
    return a > 0.0 ? a : 1.0;
}

bool unprojectAt(double x, double y, double* out)
{
    return annotationHooks.unproject && annotationHooks.unproject(x, y, 0.1, out);
}

// The lines of a text: each ends at CR LF, a lone CR, a lone LF or the end; a break at the very
// end starts no further line.
template <class Ch, class ADD>
void splitLines(const Ch* text, ADD&& addLine)
{
    // A null text adds no lines.
    if (!text) return;
    size_t start = 0, i = 0;
    for (;; ++i) {
        const Ch c = text[i];
        if (c != 0 && c != Ch(13) && c != Ch(10)) continue;
        if (c == 0) {
            // Only an empty text gets here with i equal to start, and it gives no line at all.
            if (i > start) addLine(text + start, i - start);
            return;
        }
        // The length may be 0: "A", CR LF, CR LF, "B" gives the three lines "A", "" and "B", so
        // blank lines keep their place in the note.
        addLine(text + start, i - start);
        // Looking one character ahead stays inside the text, because c is not the terminator here.
        // Without the skip, CR LF would count as two breaks and add a blank line.
        if (c == Ch(13) && text[i + 1] == Ch(10)) ++i;
        start = i + 1;
        if (text[start] == 0) return;
    }
}

} // namespace

// ---- notes --------------------------------------------------------------------------------

SpTdbLABELandSYMBOL::SpTdbLABELandSYMBOL(SpTdbMODEL* owner, const char16_t* name)
    : SpTdbDRAWINGbase(kTypeNoteSym, owner, name)
{
}

SpTdbLABELandSYMBOL::SpTdbLABELandSYMBOL(SpTlabelKIND kind, SpTdbMODEL* owner, const char16_t* name)
    : SpTdbDRAWINGbase(kTypeNoteSym, owner, name), kind(kind)
{
}

SpTdbLABELandSYMBOL::SpTdbLABELandSYMBOL(int32_t typeCode, SpTdbMODEL* owner, const char16_t* name)
    : SpTdbDRAWINGbase(typeCode, owner, name), texts(5), leaders(1), curves(1)
{
}

// The curves are duplicated rather than shared, because scaleAnnotation transforms them in place
// and would otherwise change the source too. The array sizes are at least 1 even when the source
// holds nothing.
SpTdbLABELandSYMBOL::SpTdbLABELandSYMBOL(const SpTdbLABELandSYMBOL& source, SpTdbMODEL* target)
    : SpTdbDRAWINGbase(source, target),
      texts(std::max(source.texts.count, 1)),
      leaders(std::max(source.leaders.count, 1)),
      curves(std::max(source.curves.count, 1)),
      kind(source.kind)
{
    for (int32_t i = 0; i < source.texts.count; ++i) texts.append(source.texts.items[i]);
    for (int32_t i = 0; i < source.leaders.count; ++i) leaders.append(source.leaders.items[i]);
    for (int32_t i = 0; i < source.curves.count; ++i) {
        const SpTgeomBSPLcrv* curve = source.curves.items[i];
        // A null entry is carried over as null, so the curves of the copy keep the positions they
        // have in the source.
        addCurve(curve ? new SpTgeomBSPLcrv(*curve) : nullptr);
    }
}

// Gives back the references that addCurve took.
SpTdbLABELandSYMBOL::~SpTdbLABELandSYMBOL()
{
    curves.releaseAll();
}

// The note takes its own reference to the curve, which the destructor releases. Entries may be
// null, so every walk over the curves tests for it.
void SpTdbLABELandSYMBOL::addCurve(SpTgeomBSPLcrv* curve)
{
    SpTrCOUNT::addRef(curve);
    curves.append(curve);
}

// The lines are added after those already present. The new records carry text only; their frames
// are left at the defaults.
void SpTdbLABELandSYMBOL::appendWideTextLines(const char16_t* text)
{
    splitLines(text, [&](const char16_t* line, size_t n) {
        SpTtextSTRING record;
        record.text = SpTwstr(line, static_cast<int32_t>(n));
        texts.append(record);
    });
}

// Splits first and converts each line from the ANSI code page on its own. A two-byte character
// becomes one space: "A", lead byte, trail byte, "B" ends up as "A B".
void SpTdbLABELandSYMBOL::appendTextLines(const char* text)
{
    splitLines(text, [&](const char* line, size_t n) {
        std::string bytes;
        for (size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            // A lead byte that ends the line has no partner to skip and goes to the conversion as
            // it is.
            if (isLeadByte(c) && i + 1 < n) {
                bytes += ' ';
                ++i;
            } else {
                bytes += static_cast<char>(c);
            }
        }
        // The extra unit keeps the buffer from being empty when the line is.
        std::vector<char16_t> wide(bytes.size() + 1);
        const int32_t units = ansiToWide(bytes.data(), static_cast<int32_t>(bytes.size()), wide.data(),
                                         static_cast<int32_t>(wide.size()));
        SpTtextSTRING record;
        record.text = SpTwstr(wide.data(), units);
        texts.append(record);
    });
}

SpTdbTOPent* SpTdbLABELandSYMBOL::cloneInto(SpTdbMODEL* target)
{
    return new SpTdbLABELandSYMBOL(*this, target);
}

void SpTdbLABELandSYMBOL::drawNote()
{
    for (int32_t i = 0; i < texts.count; ++i) drawTextString(texts.items[i], false);
    for (int32_t i = 0; i < leaders.count; ++i) {
        // Each leader gets a fresh set; a shared one would draw the earlier leaders again with
        // every later one.
        SpTpolylineSET set;
        leaders.items[i].appendPolylines(set);
        drawPolylineSet(set);
    }
    for (int32_t i = 0; i < curves.count; ++i)
        if (curves.items[i]) drawCurveStripHook(*curves.items[i]);
}

// A note is drawn with the frames it already holds, whereas a markup computes them from the view
// first.
void SpTdbLABELandSYMBOL::drawAnnotation()
{
    drawNote();
}

void SpTdbLABELandSYMBOL::collectExtentPoints(SpTpolylineSET& set)
{
    for (int32_t i = 0; i < texts.count; ++i) texts.items[i].appendStrokes(set, kTextFromOrigin);
    for (int32_t i = 0; i < leaders.count; ++i) leaders.items[i].appendPolylines(set);
    for (int32_t i = 0; i < curves.count; ++i)
        if (curves.items[i]) appendCurvePolyline(*curves.items[i], set);
}

// The caller frees the box. A note without content gives a box that nothing has widened, not null.
SpTboxREC* SpTdbLABELandSYMBOL::annotationBox(bool& ownedByCaller)
{
    ownedByCaller = true;
    auto* box = new SpTboxREC(3);
    for (int32_t i = 0; i < texts.count; ++i) texts.items[i].widenBox(*box);
    for (int32_t i = 0; i < leaders.count; ++i) leaders.items[i].widenBox(*box);
    for (int32_t i = 0; i < curves.count; ++i)
        if (curves.items[i]) extendBoxByBox(box, curves.items[i]->getBoundingBox());
    return box;
}

void SpTdbLABELandSYMBOL::scaleAnnotation(double factor)
{
    for (int32_t i = 0; i < texts.count; ++i) texts.items[i].scale(factor);
    for (int32_t i = 0; i < leaders.count; ++i) leaders.items[i].scale(factor);
    const SpTviewMATRIX uniform(factor, factor, factor);
    for (int32_t i = 0; i < curves.count; ++i)
        if (curves.items[i]) curves.items[i]->transform(uniform, false);
}

// The order is base record, texts, leaders, curves; readNative depends on exactly this sequence.
bool SpTdbLABELandSYMBOL::writeNative(SpTdbWRITEstream& out)
{
    if (!SpTdbDRAWINGbase::writeNative(out) || !writeTextArray(out, texts)) return false;
    writeArrayHeader(out, arrayHeaderOf(leaders));
    for (int32_t i = 0; i < leaders.count; ++i) leaders.items[i].writeNative(out);
    return writeCurveArray(out, curves);
}

bool SpTdbLABELandSYMBOL::readNative(SpTdbREADstream& in)
{
    if (!SpTdbDRAWINGbase::readNative(in) || !readTextArray(in, texts)) return false;
    SpTarrayHEADER header;
    if (!readArrayHeader(in, header, kMinLeaderBytes)) return false;
    // This has to come before the loop, which runs over the leader count it sets.
    applyArrayHeader(leaders, header);
    for (int32_t i = 0; i < leaders.count; ++i)
        if (!leaders.items[i].readNative(in)) return false;
    if (!readCurveArray(in, curves)) return false;
    // Versions below 90 have one more byte after the curves. It is read and dropped so that the
    // stream stands at whatever follows, such as the markup fields of a derived record.
    uint8_t skipped = 0;
    return in.version() >= 90 || in.readValue(skipped);
}

// ---- markups ------------------------------------------------------------------------------

SpTdbMARKUP::SpTdbMARKUP(SpTdbMODEL* owner, const char16_t* name) : SpTdbLABELandSYMBOL(kTypeMarkup, owner, name) {}

SpTdbMARKUP::SpTdbMARKUP(const SpTdbMARKUP& source, SpTdbMODEL* target)
    : SpTdbLABELandSYMBOL(source, target), anchor(source.anchor), screenX(source.screenX), screenY(source.screenY)
{
    std::copy(source.attachPoint, source.attachPoint + 3, attachPoint);
}

// Without this override a markup would be cloned as a plain note and lose its anchor, screen
// position and attach point.
SpTdbTOPent* SpTdbMARKUP::cloneInto(SpTdbMODEL* target)
{
    return new SpTdbMARKUP(*this, target);
}

// Turns the screen position into a model point Q, stacks the text lines around it facing the
// viewer, and rebuilds the first leader from there to attachPoint. False means the view could not
// be queried and nothing was changed.
bool SpTdbMARKUP::placeAtScreenPosition()
{
    const double A = printScaleNow();
    int32_t viewport[4] = {0, 0, 0, 0};
    if (annotationHooks.getViewport) annotationHooks.getViewport(viewport);
    const double x = static_cast<int32_t>(screenX * A);
    // screenY counts down from the top while the view counts up from the bottom: with height 600,
    // scale 1 and screenY 100, y is 500.
    const double y = viewport[3] - static_cast<int32_t>(screenY * A);
    double V[3], U[3], Q[3], R[3];
    if (!annotationHooks.unprojectPickRay || !annotationHooks.unprojectPickRay(x, y, V, U)) return false;
    if (!unprojectAt(x, y, Q)) return false;
    // R must be taken before V is reversed, or it would point left. Afterwards R, U and V form a
    // right-handed frame with V towards the viewer.
    cross(V, U, R);
    for (double& c : V) c = -c;

    double H = 0.0, last = 0.0;
    for (int32_t i = 0; i < texts.count; ++i) {
        last = texts.items[i].currentHeight();
        H += 1.4 * last;
    }
    double p[3];
    // Centres the block of height H on Q. Two lines of height 10 give H = 28, so their origins lie
    // 4 above and 10 below Q, both 5 to the right.
    for (int k = 0; k < 3; ++k) p[k] = Q[k] + (H / 2 - last) * U[k] + last / 2 * R[k];
    for (int32_t i = 0; i < texts.count; ++i) {
        SpTtextSTRING& line = texts.items[i];
        setFrame(line, p, R, U, V);
        const double step = 1.4 * line.currentHeight();
        for (int k = 0; k < 3; ++k) p[k] -= step * U[k];
    }
    if (leaders.count == 0) return true;

    // Arrow sizes are fractions of the visible half height, so they keep their size on screen when
    // the view is zoomed.
    const double s = annotationHooks.viewHalfHeight ? annotationHooks.viewHalfHeight() : 1.0;
    double J[3] = {attachPoint[0] - Q[0], attachPoint[1] - Q[1], attachPoint[2] - Q[2]};
    const double d = normalize(J);
    double a = 0.05 * s;
    const double c = 1.0 - std::fabs(dot(J, V));
    // Leaders seen nearly end-on get longer arrowheads, so that they stay visible.
    if (c > 1e-10) a /= std::pow(c, 0.4);
    // Keeps the head shorter than the leader: with a = 5 and d = 2 it becomes 1.6.
    if (a > d) a = 0.8 * d;
    double frame[12];
    std::copy(attachPoint, attachPoint + 3, frame);
    // The local x axis runs from the attach point back to the text, so the points 0 and d along it
    // are attachPoint and Q.
    for (int k = 0; k < 3; ++k) frame[3 + k] = -J[k];
    cross(J, V, frame + 6);
    // When the leader points along the view direction the cross product vanishes. Another axis is
    // then crossed with J: x, or y when J lies close to x, so that the two are not parallel.
    if (normalize(frame + 6) <= toleranceSettings.computationalAccuracy) {
        const double pick[3] = {std::fabs(J[0]) < 0.9 ? 1.0 : 0.0, std::fabs(J[0]) < 0.9 ? 0.0 : 1.0, 0.0};
        cross(J, pick, frame + 6);
        normalize(frame + 6);
    }
    cross(frame + 3, frame + 6, frame + 9);
    SpTdbLEADERdata& leader = leaders.items[0];
    leader.placement = SpTviewMATRIX(frame, false);
    // The points start anew each time; otherwise every redraw would add two more.
    leader.points = SpTbasicARRAY<double>(9);
    leader.appendPoint(0, 0, 0);
    leader.appendPoint(d, 0, 0);
    leader.arrowAtFirst = 1;
    leader.arrows[0] = SpTdbARROWdata{kArrowTriangle, a, 0.02 * s};
    leader.arrowAtLast = 0;
    return true;
}

// Finds the model size of a pixel by unprojecting three neighbouring positions, then derives
// screenX and screenY from the text size and overwrites the stored values. If the view cannot be
// queried, the lines keep their previous frames.
void SpTdbMARKUP::placeAtCorner()
{
    const double A = printScaleNow();
    const double g = texts.count > 0 ? 0.4 * texts.items[0].currentHeight() : 0.0;
    const double h1 = texts.count > 0 ? texts.items[0].currentHeight() : 0.0;
    double B = 0.0, w = 0.0;
    for (int32_t i = 0; i < texts.count; ++i) {
        B += texts.items[i].currentHeight() + g;
        w = std::max(w, texts.items[i].currentWidth());
    }
    double p00[3], p10[3], p01[3];
    if (!unprojectAt(0, 0, p00) || !unprojectAt(1, 0, p10) || !unprojectAt(0, 1, p01)) return;
    double X[3], Y[3];
    for (int k = 0; k < 3; ++k) {
        X[k] = p10[k] - p00[k];
        Y[k] = p01[k] - p00[k];
    }
    const double px = normalize(X) * A, py = normalize(Y) * A;
    // Written as a negation so that a NaN length is turned away as well as zero, before the
    // divisions below.
    if (!(px > 0.0) || !(py > 0.0)) return;
    int32_t viewport[4] = {0, 0, 0, 0};
    if (annotationHooks.getViewport) annotationHooks.getViewport(viewport);
    const double W = viewport[2], Ht = viewport[3];
    const bool right = anchor == kAnchorLowerRight || anchor == kAnchorUpperRight;
    const bool upper = anchor == kAnchorUpperRight || anchor == kAnchorUpperLeft;
    // On the right, the widest line ends 5 units before the edge: W = 1000, A = 1, w = 2 and px =
    // 0.01 give 1000 - 200 - 5 = 795.
    screenX = right ? static_cast<int32_t>(W / A - w / px - 5) : 5;
    // Here screenY counts up from the bottom, unlike in placeAtScreenPosition. Three lines of
    // height 10 with py = 1 give g = 4 and B = 42, so the first origin is at 38 and the others at
    // 24 and 10.
    screenY = upper ? static_cast<int32_t>(Ht / A - (h1 + g) / py) : static_cast<int32_t>((B - g) / py);
    double Q[3], Z[3];
    if (!unprojectAt(screenX * A, screenY * A, Q)) return;
    cross(X, Y, Z);
    for (int32_t i = 0; i < texts.count; ++i) {
        SpTtextSTRING& line = texts.items[i];
        setFrame(line, Q, X, Y, Z);
        const double step = 1.4 * line.currentHeight();
        for (int k = 0; k < 3; ++k) Q[k] -= step * Y[k];
    }
}

// Placement is redone at every draw so that the markup follows the view. A failed screen placement
// draws nothing, while a corner markup is drawn in any case.
void SpTdbMARKUP::drawAnnotation()
{
    if (anchor == kAnchorScreen) {
        if (!placeAtScreenPosition()) return;
    } else {
        placeAtCorner();
    }
    drawNote();
}

// The box is left unwidened, since where the texts lie depends on the current view. The caller
// frees it.
SpTboxREC* SpTdbMARKUP::annotationBox(bool& ownedByCaller)
{
    ownedByCaller = true;
    return new SpTboxREC(3);
}

// The attach point is a model position and scales along; the screen position does not.
void SpTdbMARKUP::scaleAnnotation(double factor)
{
    SpTdbLABELandSYMBOL::scaleAnnotation(factor);
    for (double& c : attachPoint) c *= factor;
}

bool SpTdbMARKUP::writeNative(SpTdbWRITEstream& out)
{
    if (!SpTdbLABELandSYMBOL::writeNative(out)) return false;
    out.writeValue(anchor);
    out.writeValue(screenX);
    out.writeValue(screenY);
    out.writeBytes(attachPoint, sizeof attachPoint);
    return !out.failed();
}

bool SpTdbMARKUP::readNative(SpTdbREADstream& in)
{
    if (!SpTdbLABELandSYMBOL::readNative(in)) return false;
    // Files before version 110 store no anchor, so the member keeps the value it had.
    if (in.version() >= 110 && !in.readValue(anchor)) return false;
    // An anchor outside the known range falls back to the screen position. The test relies on
    // kAnchorScreen being the lowest value and kAnchorUpperLeft the highest.
    if (anchor < kAnchorScreen || anchor > kAnchorUpperLeft) anchor = kAnchorScreen;
    if (!in.readValue(screenX) || !in.readValue(screenY) || !in.readBytes(attachPoint, sizeof attachPoint))
        return false;
    if (in.version() < 90) {
        // Those files hold no usable point size in markup texts.
        for (int32_t i = 0; i < texts.count; ++i) texts.items[i].pointSize = annotationDefaultTextSize();
    }
    return true;
}
