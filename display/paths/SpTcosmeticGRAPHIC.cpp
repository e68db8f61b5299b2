// The cosmetic marks, figures, boxes, arcs and occurrence highlights, the arrowed lines, and the
// cosmetic list of the display settings.
#include "display/paths/SpTcosmeticGRAPHIC.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "modeldb/SpTdbDRAWINGbase.h"
#include "modeldb/SpTdbLCS.h"

#include <algorithm>
#include <cmath>

// Builds the marks drawn over the model as plain point data and keeps them in the display
// settings' cosmetic list. The add functions work out an arrow or segment in world coordinates,
// size it by the current view half-height, wrap it in a SpTcosmeticLEAD and pass it to
// appendCosmetic, which takes the list's own reference. Drawing is left to the hook, so marks can
// be made and released without it. Sizes are fixed when a mark is built, so a later zoom does not
// resize marks already in the list.
SpTcosmeticHOOKS cosmeticHooks;

namespace {

double viewHalfHeight()
{
    // A view without a positive height counts as 1, which keeps sampleCount from dividing by zero
    // and arrows from shrinking to nothing.
    return viewState.halfHeight > 0.0f ? double(viewState.halfHeight) : 1.0;
}

} // namespace

void SpTcosmeticGRAPHIC::draw(SpTcolor* color)
{
    if (cosmeticHooks.drawItem) cosmeticHooks.drawItem(*this, color);
}

SpTcosmeticPOINT::SpTcosmeticPOINT(const double* at, int32_t graphicKind) : SpTcosmeticGRAPHIC(graphicKind)
{
    std::copy(at, at + 3, point);
}

// Each segment takes six doubles. A negative room counts as 0, since the cast to size_t would turn
// it into a huge size. `count` stays 0 until the builder sets it.
SpTcosmeticLEAD::SpTcosmeticLEAD(int32_t room)
    : SpTcosmeticGRAPHIC(kCosmeticLead), points(6 * static_cast<size_t>(room < 0 ? 0 : room), 0.0)
{
}

SpTcosmeticBBOX::SpTcosmeticBBOX(const SpTboxREC& box, const SpTdbLCS* lcs) : SpTcosmeticGRAPHIC(kCosmeticBox)
{
    SpTboxCornerITER walk;
    initBoxCornerIter(&walk, &box);
    for (int32_t c = 0; const double* corner = nextBoxCorner(&walk); ++c) {
        // The corner walk goes by bits (x, y, z); the slots go round the bottom and top outlines.
        const int32_t m = c % 4 < 2 ? c % 4 : 5 - c % 4;
        // Even slots are the bottom outline, odd ones the top: c = 2 (min, max, min) gives m = 3
        // and slot 6, c = 7 (max, max, max) gives m = 2 and slot 5.
        std::copy(corner, corner + 3, corners[m * 2 + c / 4]);
    }
    if (!lcs) return;
    // Converted in place after the slots are filled, so min and max in the corner order refer to
    // the LCS axes.
    for (double* corner : corners) SpTdbLCS::toWorldPoint(lcs, corner);
}

int32_t SpTcosmeticARC::sampleCount(double radius, double a0, double a1, double h)
{
    // 360 / pi: two points a degree when the radius is the half-height.
    const double wanted = (a1 - a0) * 114.59155902616465 * radius / h;
    // A quarter circle with radius h gets 180 points; at a hundredth of that radius 1.8 are wanted
    // and 5 are made. The minimum also covers a sweep with a1 below a0 and keeps n - 1 above zero
    // in the constructor.
    return int32_t(std::max(5.0, wanted) + 0.5);
}

SpTcosmeticARC::SpTcosmeticARC(const double* centre, const double* U, const double* V, double radius, double a0,
                               double a1)
    : SpTcosmeticGRAPHIC(kCosmeticArc)
{
    const int32_t n = sampleCount(radius, a0, a1, viewHalfHeight());
    strip.resize(3 * size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        // Dividing by n - 1 puts the first point at a0 and the last at a1, so the strip covers the
        // whole sweep.
        const double t = a0 + i * (a1 - a0) / (n - 1);
        const double c = radius * std::cos(t), s = radius * std::sin(t);
        for (int k = 0; k < 3; ++k) strip[3 * size_t(i) + size_t(k)] = centre[k] + c * U[k] + s * V[k];
    }
}

SpTcosmeticENT::SpTcosmeticENT(SpTdbENTITY* shown, const SpTdrawPATH* occurrence, int32_t depthTested)
    : SpTcosmeticGRAPHIC(kCosmeticEntity), entity(shown), path(occurrence), depthTest(depthTested)
{
}

void removeEntityHighlights(SpTcosmeticLIST& list, const SpTdbENTITY* entity, const SpTdrawPATH* path)
{
    // Going down, a release at i leaves the indices still to be visited as they were.
    for (int32_t i = list.count - 1; i >= 0; --i) {
        const SpTcosmeticGRAPHIC* item = list.items[i];
        if (!item || item->kind != kCosmeticEntity) continue;
        const auto* highlight = static_cast<const SpTcosmeticENT*>(item);
        // With a null entity the path is not looked at, and every occurrence highlight goes.
        if (entity && (highlight->entity != entity || !pathsEqual(&highlight->path, path))) continue;
        list.releaseAt(i);
    }
}

namespace {

// p + a u + b v.
void along(double* out, const double* p, double a, const double* u, double b = 0.0, const double* v = nullptr)
{
    for (int i = 0; i < 3; ++i) out[i] = p[i] + a * u[i] + (v ? b * v[i] : 0.0);
}

// The head at tip T whose base centre lies b along d from T (b signed), opening along s.
double* arrowHead(double* out, const double* T, const double* d, double b, const double* s, double halfWidth)
{
    // Writes the closed triangle T-left, left-right, right-T as three segments and returns the
    // place after its 18 doubles, so the next piece can follow on.
    double left[3], right[3];
    along(left, T, b, d, halfWidth, s);
    along(right, T, b, d, -halfWidth, s);
    std::copy(T, T + 3, out);
    std::copy(left, left + 3, out + 3);
    std::copy(left, left + 3, out + 6);
    std::copy(right, right + 3, out + 9);
    std::copy(right, right + 3, out + 12);
    std::copy(T, T + 3, out + 15);
    return out + 18;
}

} // namespace

int32_t buildArrowSegments(const double* P, const double* Q, const double* N, double* out, const double* fallback,
                           bool single, double h)
{
    // At h = 100 a head is 5 long and 4 across, a tail is 10, and a double-headed line shorter
    // than 20 gets its heads outside.
    const double head = 0.05 * h, halfWidth = 0.02 * h, tail = 0.1 * h;
    double d[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
    double L = 0.0;
    normalizeVectorLength(d, d, &L, 3);
    if (L < zeroTolerance()) {
        if (fallback) std::copy(fallback, fallback + 3, d);
        else perpendicularUnitVector(N, d);
    }
    double s[3];
    // N should be a unit vector across d: the length of s scales how wide the heads open.
    crossProduct(s, N, d);
    // Close points get no shaft between them: at each end a tail and a head pointing inwards, 2 *
    // (1 + 3) = 8 segments. A single arrow never comes here, so room for 4 is enough for it.
    if (!single && L < 4 * head) {
        double* at = out;
        std::copy(Q, Q + 3, at);
        along(at + 3, Q, tail, d);
        at = arrowHead(at + 6, Q, d, head, s, halfWidth);
        std::copy(P, P + 3, at);
        along(at + 3, P, -tail, d);
        arrowHead(at + 6, P, d, -head, s, halfWidth);
        return 8;
    }
    std::copy(P, P + 3, out);
    std::copy(Q, Q + 3, out + 3);
    double* at = out + 6;
    if (!single) at = arrowHead(at, Q, d, -head, s, halfWidth);
    // The base lies at +head from P, towards Q, so the tip touches P. This head is always drawn,
    // so callers wanting a single head pass its tip as P.
    arrowHead(at, P, d, head, s, halfWidth);
    return single ? 4 : 7;
}

void appendCosmetic(SpTcosmeticGRAPHIC* item)
{
    if (!item) return;
    // The list's own reference lets the mark outlive the holder of the function that built it.
    SpTrCOUNT::addRef(item);
    displaySettings.cosmeticItems->append(item);
}

bool removeLastCosmetic()
{
    SpTbasicARRAY<SpTcosmeticGRAPHIC*>& list = *displaySettings.cosmeticItems;
    if (list.count == 0) return false;
    list.releaseAt(list.count - 1);
    return true;
}

void clearCosmetics()
{
    displaySettings.cosmeticItems->releaseAll();
}

int32_t cosmeticCount()
{
    return displaySettings.cosmeticItems->count;
}

bool viewDirectionUnderCursor(double* direction)
{
    if (!annotationHooks.unprojectPickRay) return false;
    int32_t viewport[4] = {0, 0, 0, 0};
    if (annotationHooks.getViewport && !annotationHooks.getViewport(viewport)) return false;
    double up[3];
    // The cursor's y is flipped against the viewport height: height 600 and cursorY 100 give 500.
    // The direction counts only when the function returns true.
    if (!annotationHooks.unprojectPickRay(viewState.cursorX, viewport[3] - viewState.cursorY, direction, up)) return false;
    return normalizeVector(direction, direction, 3) == kVecOk;
}

namespace {

// The heads open across the view direction; without a view, across any perpendicular of d.
void arrowPlaneNormal(const double* d, double* N)
{
    if (!viewDirectionUnderCursor(N)) perpendicularUnitVector(d, N);
}

int32_t appendArrow(int32_t room, const double* P, const double* Q, const double* N, bool single)
{
    // The room must cover what buildArrowSegments writes: 4 segments for a single arrow, up to 8
    // otherwise.
    SpTrefHOLDER<SpTcosmeticLEAD> arrow(new SpTcosmeticLEAD(room));
    arrow->count = buildArrowSegments(P, Q, N, arrow->segment(0), nullptr, single, viewHalfHeight());
    appendCosmetic(arrow.get());
    return arrow->count;
}

} // namespace

bool addDirectionArrow(const double* tip, const double* from)
{
    double d[3] = {tip[0] - from[0], tip[1] - from[1], tip[2] - from[2]};
    double length = 0.0;
    if (normalizeVectorLength(d, d, &length, 3) != kVecOk || length < zeroTolerance()) return false;
    double N[3];
    arrowPlaneNormal(d, N);
    // At half-height 100, points 250 apart give a shaft of 40 and points 30 apart one of 30.
    const double shaft = std::min(length, 0.4 * viewHalfHeight());
    const double Q[3] = {tip[0] - shaft * d[0], tip[1] - shaft * d[1], tip[2] - shaft * d[2]};
    appendArrow(4, tip, Q, N, true);
    return true;
}

// The direction must be a unit vector, as it is scaled without being normalised. The double-headed
// length of 0.4 half-heights is then above the 0.2 limit for outside heads, so that form gives 7
// segments and the one-sided 4.
int32_t addVectorArrow(const double* point, const double* direction, bool oneSided)
{
    double N[3];
    arrowPlaneNormal(direction, N);
    const double f = 0.4 * viewHalfHeight();
    if (oneSided) {
        const double tip[3] = {point[0] + f * direction[0], point[1] + f * direction[1], point[2] + f * direction[2]};
        return appendArrow(4, tip, point, N, true);
    }
    double a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = point[i] - 0.5 * f * direction[i];
        b[i] = point[i] + 0.5 * f * direction[i];
    }
    return appendArrow(8, a, b, N, false);
}

// P and Q are swapped for appendArrow because its unconditional head sits at its first point.
int32_t addMeasureArrow(const double* P, const double* Q, bool single)
{
    double d[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
    double length = 0.0;
    if (normalizeVectorLength(d, d, &length, 3) != kVecOk || length < zeroTolerance()) return 8;
    double N[3];
    arrowPlaneNormal(d, N);
    // The head at Q always; the one at P unless single.
    return appendArrow(single ? 4 : 8, Q, P, N, single);
}

void addInsetSegment(const double* P, const double* Q)
{
    const double h = viewHalfHeight();
    double d[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
    double length = 0.0;
    normalizeVectorLength(d, d, &length, 3);
    // The two insets take 0.04 h together, so at least 0.01 h of line is left. Coincident points
    // also stop here, with length 0.
    if (length < 0.05 * h) return;
    SpTrefHOLDER<SpTcosmeticLEAD> lead(new SpTcosmeticLEAD(1));
    along(lead->segment(0), P, 0.02 * h, d);
    along(lead->segment(0) + 3, Q, -0.02 * h, d);
    lead->count = 1;
    appendCosmetic(lead.get());
}
