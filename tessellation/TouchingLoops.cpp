// Where the loops of a face touch at a point, and the points an edge keeps beside such a touch.
#include "tessellation/TouchingLoops.h"

#include "algorithms/CurveClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbVERTEX.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Points of the other loop's curve looked at from the touch on: far more than any curve's samples
// between the touch and where the loops part.
constexpr int kMostBeside = 64;
// Halvings toward a touch at most: from the reach down to the matching distance takes far fewer.
constexpr int kMostHalvings = 40;

// The edge's use in the face (the first, for an edge both of whose uses are in it).
const SpTdbEDGEuse* useIn(const SpTdbEDGE* edge, const SpTdbFACE* face)
{
    SpTdbEDGEuse *a = nullptr, *b = nullptr;
    edge->getUses(a, b);
    for (const SpTdbEDGEuse* use : {a, b})
        if (use && use->getFace() == face) return use;
    return nullptr;
}

// Does an edge at the vertex run in a loop of the face other than the given one?
bool onOtherLoop(const SpTdbVERTEX* vertex, const SpTdbFACE* face, const SpTdbLOOP* own)
{
    for (SpTpLiter<SpTdbEDGE> it(vertex->edges); it.advance();) {
        const SpTdbEDGEuse* use = it.item() ? useIn(it.item(), face) : nullptr;
        if (use && use->loop && use->loop != own) return true;
    }
    return false;
}

// How far the other curve's point at t lies from the curve; its foot's parameter in `param`
// (searched from there). Infinite when not found.
double gapAt(const SpTdbEDGE* other, double t, SpTgeomBSPLcrv& curve, double* param, SpTtolerances& tol, double size)
{
    double P[3], foot[3], distance = 0.0;
    other->curve->evalDerivs(t, 0, P, false, false);
    if (closestPoint(curve, P, param, foot, &distance, tol, size) != kGeomFound)
        return std::numeric_limits<double>::infinity();
    return distance;
}

// The feet of the other curve's points from `zoneEnd` at halved parameter steps toward the touch
// at `from`, down to the edges' matching distance from it. The curves are tangent at the touch and
// part with the square of the distance from it: a chord of this edge between the feet of two
// points, one at most twice as far from the touch as the other, passes outside every point of the
// other loop between them wherever the other curve bends at least 1.25 times as much as this one
// (a pocket of up to 0.8 of the rim's radius), whatever points the other edge has: those fitted to
// an export's accuracy, or grid points of a face whose grid is not made yet when this edge is.
void addHalvingFeet(const SpTdbEDGE* other, double from, double zoneEnd, SpTgeomBSPLcrv& curve, double seed,
                    SpTtolerances& tol, double size, std::vector<SpTcurveFOOT>& out)
{
    for (int k = 0; k < kMostHalvings; ++k) {
        const double t = from + std::ldexp(zoneEnd - from, -k);
        if (tol.sameCurvePoint(*other->curve, t, from)) return;
        double param = seed;
        const double distance = gapAt(other, t, curve, &param, tol, size);
        if (!(distance < std::numeric_limits<double>::infinity())) return;
        out.push_back({param, distance});
    }
}

// The samples of the other curve walked from its parameter `from` on (down the curve for a
// negative step), its ends left out, each foot on the curve kept until the other curve lies
// beyond the reach; then the halvings from where it leaves the reach (from the last sample
// walked when it does not).
void addFeetFrom(const SpTdbEDGE* other, double from, int step, SpTgeomBSPLcrv& curve, double seed, double reach,
                 SpTtolerances& tol, double size, std::vector<SpTcurveFOOT>& out)
{
    SpTmeshINFO* sampling = other->curve->getMeshInfo(curveFinenessSetting());
    const double* t = sampling ? sampling->sampleParams[0] : nullptr;
    const int32_t m = t ? sampling->sampleCount[0] : 0;
    if (m < 3) return;
    // The first interior sample beyond `from` that way.
    int32_t n = step > 0 ? int32_t(std::upper_bound(t + 1, t + m - 1, from) - t)
                         : int32_t(std::lower_bound(t + 1, t + m - 1, from) - t) - 1;
    double within = from, beyond = std::numeric_limits<double>::quiet_NaN();
    for (int32_t k = 0; n >= 1 && n <= m - 2 && k < kMostBeside; ++k, n += step) {
        double param = seed;
        const double distance = gapAt(other, t[n], curve, &param, tol, size);
        if (!(distance < std::numeric_limits<double>::infinity())) return;
        if (!(distance <= reach)) {
            beyond = t[n];
            break;
        }
        out.push_back({param, distance});
        within = t[n];
        seed = param;
    }
    if (!std::isnan(beyond)) {
        // Where the other curve leaves the reach, by halving: to the parameter's last bits.
        for (int i = 0; i < 52; ++i) {
            const double mid = 0.5 * (within + beyond);
            double param = seed;
            (gapAt(other, mid, curve, &param, tol, size) <= reach ? within : beyond) = mid;
        }
    }
    if (within != from) addHalvingFeet(other, from, within, curve, seed, tol, size, out);
}

// The samples of the other curve walked from its end at the vertex.
void addFeetAlong(const SpTdbEDGE* other, bool fromStart, SpTgeomBSPLcrv& curve, const SpTloopTOUCH& touch,
                  SpTtolerances& tol, double size, std::vector<SpTcurveFOOT>& out)
{
    const double from = fromStart ? other->curve->rangeStart() : other->curve->rangeEnd();
    addFeetFrom(other, from, fromStart ? 1 : -1, curve, touch.param, touch.reach, tol, size, out);
}

} // namespace

const SpTdbFACE* faceWhereLoopsTouch(const SpTdbEDGE* edge, const SpTdbVERTEX* vertex)
{
    SpTdbEDGEuse *a = nullptr, *b = nullptr;
    edge->getUses(a, b);
    for (const SpTdbEDGEuse* use : {a, b}) {
        const SpTdbFACE* face = use ? use->getFace() : nullptr;
        if (face && use->loop && onOtherLoop(vertex, face, use->loop)) return face;
    }
    return nullptr;
}

std::vector<SpTcurveFOOT> feetBesideTouch(const SpTdbEDGE* edge, SpTgeomBSPLcrv& curve, const SpTloopTOUCH& touch,
                                          SpTtolerances& tol, double size)
{
    std::vector<SpTcurveFOOT> out;
    for (SpTpLiter<SpTdbEDGE> it(touch.vertex->edges); it.advance();) {
        const SpTdbEDGE* other = it.item();
        if (!other || other == edge || !other->curve || !useIn(other, touch.face)) continue;
        if (other->start == touch.vertex) addFeetAlong(other, true, curve, touch, tol, size, out);
        if (other->end == touch.vertex) addFeetAlong(other, false, curve, touch, tol, size, out);
    }
    return out;
}

bool onOtherLoopOfFace(const SpTdbEDGE* edge, const SpTdbEDGE* other, const SpTdbFACE* face)
{
    const SpTdbEDGEuse* own = useIn(edge, face);
    const SpTdbEDGEuse* theirs = useIn(other, face);
    return own && theirs && own->loop && theirs->loop && own->loop != theirs->loop;
}

std::vector<SpTcurveFOOT> feetBesideOwnVertex(SpTgeomBSPLcrv& curve, double vertexParam, const SpTdbEDGE* other,
                                             double otherParam, double reach, SpTtolerances& tol, double size)
{
    std::vector<SpTcurveFOOT> out;
    if (!other->curve) return out;
    for (const int step : {1, -1}) addFeetFrom(other, otherParam, step, curve, vertexParam, reach, tol, size, out);
    return out;
}
