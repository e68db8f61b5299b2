// Closest points on B-spline surfaces: runs of projection steps inside one knot-span rectangle,
// continued into the neighbouring rectangle (or half a period round a closed surface) when they
// stop on its boundary; starts from the nearest points of the surface's sample grid.
#include "algorithms/SurfaceClosestPoint.h"

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/SpTfaceDOMAIN.h"
#include "algorithms/SurfaceEvalMemo.h"
#include "algorithms/SurfaceProjectionSteps.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundaryDirection.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SharedCaches.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTmeshINFO.h"
#include "geometry/SpTsrfBDRYstat.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

namespace {

enum : int { kFound = 1, kBudget = 4, kFailed = 8 };

// Budgets: iterations of one run, starts of the global search, and the nearest starts always tried.
constexpr int kMaxIterations = 15;
constexpr int kMaxStarts = 500;
constexpr int kNearStarts = 50;
// A parameter this close to its span's top is evaluated from below, with the span's own polynomial.
constexpr double kHighMark = 1e-8;
// Twist below which a bilinear patch is flat enough to be answered in closed form.
constexpr double kFlatTwist = 1e-6;
// A derivative shorter than this many computational accuracies vanishes: the point is on a pole.
constexpr double kPoleDerivative = 15.0;
// Halvings of a step along a side: where the query lies far off a bending side, Newton's step
// overshoots the foot many times over.
constexpr int kSideHalvings = 12;
// How much farther than the foot found a seam or pole adjustment may put the answer, in point
// tolerances: a foot on the seam moves along it by no more than rounding.
constexpr double kSnapSlack = 1e-3;
// Squared distances of candidates at the sphere's centre, equal up to rounding.
constexpr double kEqualDistance = 1e-10;

// Does the squared distance from Q fall away from uv along some direction of the parameter plane?
// At a farthest point (opposite the query round a cylinder) or a saddle the steps see no slope
// and stay, and a run started near one walks off to a range end: neither is a nearest point. The
// second derivatives are Su.Su + r.Suu, Su.Sv + r.Suv and Sv.Sv + r.Svv with r = S - Q.
bool fallsAwayFrom(SpTsurfaceEVALmemo& memo, const double* Q, const double* uv)
{
    double d[18];
    memo.evalDerivs(uv, 2, d, nullptr);
    const double r[3] = {d[0] - Q[0], d[1] - Q[1], d[2] - Q[2]};
    const double uu = dotProduct(d + 3, d + 3, 3), vv = dotProduct(d + 6, d + 6, 3);
    const double a = uu + dotProduct(r, d + 9, 3), b = dotProduct(d + 3, d + 6, 3) + dotProduct(r, d + 12, 3);
    const double c = vv + dotProduct(r, d + 15, 3);
    const double slack = 1e-9 * (uu + vv);
    return a < -slack || c < -slack || a * c - b * b < -slack * (uu + vv);
}

struct GridPoint {
    double distance;
    int i;
    int j;
};

// The grid points a global search starts from, and those it kept as near enough to start one
// (nearest first; distances, not squares).
struct GridStarts {
    std::vector<double> uv;
    std::vector<GridPoint> kept;
};

struct Candidate {
    double uv[2];
    int span[2][2]; // knot indices bounding the u span, then the v span
    int boundaryLoop = -1;
    int boundaryCurve = -1;
    double boundaryParam = 0.0;
    double d2 = -1.0;
    double cosine = -1.0;
    double P[3] = {0.0, 0.0, 0.0};
};

struct Search {
    SpTgeomBSPLsrf& surface;
    const double* Q;
    const double* hint;
    const SpTprojDIRECTION* direction;
    SpTfaceDOMAIN* face;
    bool closed;
    SpTtolerances& tol;
    double eps;
    double relAcc;
    double size;
    double tolUV[2];
    double stepLimit[2];
    double pointTol2;
    std::vector<Candidate> candidates;
    int best = -1;
    // The candidate whose run starts from a grid point: the starts memo keeps its first evaluation
    // (other starts, a caller's guess or a run's continuation, seldom come again).
    int gridStart = -1;
    // The runs' steps evaluate points again: a converged step's end, a corner two steps clip onto;
    // the caller's memo of the surface when it keeps one over its searches.
    std::optional<SpTsurfaceEVALmemo> ownMemo;
    SpTsurfaceEVALmemo& memo;

    Search(SpTgeomBSPLsrf& s, const double* q, const double* h, const SpTprojDIRECTION* dir, SpTfaceDOMAIN* f,
           bool closedWalk, SpTtolerances& t, SpTsurfaceEVALmemo* given = nullptr)
        : surface(s), Q(q), hint(h), direction(dir), face(f), closed(closedWalk), tol(t), eps(t.computationalAccuracy),
          relAcc(t.currentAccuracy()), size(t.currentScale()),
          memo(given && &given->surface == &s ? *given : ownMemo.emplace(s))
    {
        for (int k = 0; k < 2; ++k) {
            const double range = s.rangeEnd(k) - s.rangeStart(k);
            tolUV[k] = range * relAcc;
            stepLimit[k] = 2.0 * range;
        }
        pointTol2 = (size * relAcc) * (size * relAcc);
        candidates.reserve(6);
    }

    void reset()
    {
        candidates.clear();
        best = -1;
    }
    const Candidate& bestCandidate() const { return candidates[static_cast<size_t>(best)]; }
    double lo(const Candidate& c, int k) const { return surface.knotVec(k).knots[c.span[k][0]]; }
    double hi(const Candidate& c, int k) const { return surface.knotVec(k).knots[c.span[k][1]]; }

    void locate(Candidate& c) const
    {
        for (int k = 0; k < 2; ++k) {
            const SpTknotVEC& kv = surface.knotVec(k);
            findSmoothPiece(kv, &c.uv[k], kv.degree, c.span[k], -1, false, false);
        }
    }

    void evaluate(const Candidate& c, const double* uv, int order, double* out, bool start = false)
    {
        uint8_t bias[2];
        for (int k = 0; k < 2; ++k) {
            const double top = hi(c, k);
            bias[k] = uv[k] >= top - kHighMark && uv[k] - top < kHighMark;
        }
        if (start) memo.evalStart(uv, out, bias);
        else memo.evalDerivs(uv, order, out, bias);
    }

    // Closed across in direction k (a seam between its two sides).
    bool closedAcross(int k)
    {
        const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
        return status && status->sideStatus[k == 0 ? 3 : 0] == kSideClosed;
    }

    void offer(int index, const double* S);
    int poleStep(int k, const double* uv, const double* lower, const double* upper, double* out, int* flags);
    int run(int index, int* flags);
    void holdPressedParameter(const double* p, const double* lower, const double* upper, const SpTprojSTEPrec& rec,
                              const double* uv, const bool* stall, double* next, int* nextFlags);
    int continuation(int index);
    int startAt(const double* uv, bool fromGrid = false)
    {
        Candidate c;
        for (int k = 0; k < 2; ++k) c.uv[k] = surface.clampToRange(k, uv[k]);
        locate(c);
        candidates.push_back(c);
        const int index = static_cast<int>(candidates.size()) - 1;
        gridStart = fromGrid ? index : -1;
        return continuation(index);
    }
    void tryAcrossSeams();
    bool meshStarts(double meshTolerance, std::vector<double>& starts, GridStarts* grid = nullptr);
    bool globalSearch(double meshTolerance);
    bool nearFootOrGlobal(double meshTolerance, double onSurface);
    bool nearFootSuffices(const GridStarts& grid, double onSurface);
};

void Search::offer(int index, const double* S)
{
    Candidate& c = candidates[static_cast<size_t>(index)];
    std::memcpy(c.P, S, sizeof c.P);
    c.d2 = distanceSquared(S, Q, 3);
    if (!direction) {
        if (best < 0 || c.d2 < bestCandidate().d2) best = index;
        return;
    }
    double v[3] = {S[0] - Q[0], S[1] - Q[1], S[2] - Q[2]}, unit[3], length = 0.0;
    c.cosine = 1.0;
    if (normalizeVectorLength(unit, v, &length, 3) == kVecOk && length >= 1000.0 * eps)
        c.cosine = std::fabs(dotProduct(unit, direction->frame + 6, 3));
    if (best < 0) {
        best = index;
        return;
    }
    const Candidate& b = bestCandidate();
    const double gap = std::fabs(c.cosine - b.cosine);
    bool replace = c.cosine > b.cosine;
    // Nearly equal alignments: a candidate far from the best must also be nearer the query.
    if (gap < 0.07 && !(distanceSquared(S, b.P, 3) < 4.0 * (1.0 - gap) * length * length)) replace = c.d2 < b.d2;
    if (replace) best = index;
}

// The query lies on a collapsed side: the free parameter leaves it along the hint direction; where
// no value does, any value gives the same point and the current one stays.
int Search::poleStep(int k, const double* uv, const double* lower, const double* upper, double* out, int* flags)
{
    const int free = 1 - k;
    const bool atEnd = std::fabs(uv[k] - surface.rangeEnd(k)) <= std::fabs(uv[k] - surface.rangeStart(k));
    double t = uv[free];
    const int code = boundaryParamForDirection(surface, k, hint, atEnd, &t, tol, true, false);
    if (code == kFailed || !std::isfinite(t)) t = uv[free];
    out[k] = uv[k];
    flags[k] = -1;
    clipStepToSpan(t, 0.0, lower[free], upper[free], &out[free], &flags[free]);
    return kFound;
}

// A parameter on its span bound that the step presses further out stays there while the other
// takes its own step along that side: the coupled step, cut short in one parameter, is wrong for
// the other and makes it swing round a foot on a knot line. The side step may itself end on the
// other's span bound, so a run on a side of the range slides across a knot line instead of
// bouncing between the corners of the two spans; at a corner pressing both ways the better side
// wins.
void Search::holdPressedParameter(const double* p, const double* lower, const double* upper, const SpTprojSTEPrec& rec,
                                  const double* uv, const bool* stall, double* next, int* nextFlags)
{
    const double here2 = dotProduct(p, p, 3);
    double bestD2 = DBL_MAX, bestAt[2] = {uv[0], uv[1]};
    int bestFlags[2] = {-1, -1};
    bool pressed[2] = {false, false};
    int side[2] = {nextFlags[0], nextFlags[1]};
    // Beyond a knot line the neighbouring span's run moves freely; only a side of the range holds
    // a parameter for good, and only there does the side step take over from a step that stalls
    // or that also stops the other parameter.
    auto onRangeSide = [&](int k) {
        const double bound = side[k] == kStepAtLower ? lower[k] : upper[k];
        return bound == surface.rangeStart(k) || bound == surface.rangeEnd(k);
    };
    for (int k = 0; k < 2; ++k) {
        const int other = 1 - k;
        if (stall[k]) {
            // A held parameter resting on a bound: the frozen step is linear in the other, which
            // overshoots where the query lies far off the surface.
            if (std::fabs(uv[k] - lower[k]) <= tolUV[k]) side[k] = kStepAtLower;
            else if (std::fabs(uv[k] - upper[k]) <= tolUV[k]) side[k] = kStepAtUpper;
            else continue;
            if (!onRangeSide(k)) continue;
        } else if (nextFlags[k] == -1 || std::fabs(next[k] - uv[k]) >= tolUV[k] ||
                   (nextFlags[other] != -1 && !onRangeSide(k))) {
            continue;
        }
        pressed[k] = true;
        // Newton's step for the distance along the side alone; halved while it takes the point
        // farther from the query.
        const double* Sk = rec.derivs + 3 + 3 * other;
        const double* Skk = rec.derivs + (other == 0 ? 9 : 15);
        const double g = dotProduct(p, Sk, 3), length2 = dotProduct(Sk, Sk, 3);
        double h = length2 + dotProduct(p, Skk, 3);
        if (!(h > 0.0)) h = length2;
        if (!(h > 0.0)) continue;
        // The pressed parameter goes onto its bound (it may have stopped within the margin).
        const double bound = side[k] == kStepAtLower ? lower[k] : upper[k];
        double step = -g / h;
        for (int halving = 0; halving < kSideHalvings; ++halving, step *= 0.5) {
            double t = uv[other], S[3], at[2];
            int flag = -1;
            clipStepToSpan(uv[other], step, lower[other], upper[other], &t, &flag);
            at[k] = bound;
            at[other] = t;
            memo.evalDerivs(at, 0, S, nullptr);
            const double d2 = distanceSquared(S, Q, 3);
            if (d2 > here2) continue;
            if (d2 < bestD2) {
                bestD2 = d2;
                bestAt[0] = at[0];
                bestAt[1] = at[1];
                bestFlags[k] = side[k];
                bestFlags[other] = flag;
            }
            break;
        }
    }
    if (!pressed[0] && !pressed[1]) return;
    if (bestD2 < DBL_MAX) {
        next[0] = bestAt[0];
        next[1] = bestAt[1];
        nextFlags[0] = bestFlags[0];
        nextFlags[1] = bestFlags[1];
        return;
    }
    // No shorter step gains: the point stays, which ends the run on this side; a parameter the
    // coupled step had carried to its bound is back inside.
    for (int k = 0; k < 2; ++k) {
        next[k] = uv[k];
        nextFlags[k] = pressed[k] ? side[k] : -1;
    }
}

int Search::run(int index, int* flags)
{
    Candidate& c = candidates[static_cast<size_t>(index)];
    const double lower[2] = {lo(c, 0), lo(c, 1)}, upper[2] = {hi(c, 0), hi(c, 1)};
    SpTprojSTEPrec rec;
    for (int k = 0; k < 2; ++k) {
        rec.lower[k] = lower[k];
        rec.upper[k] = upper[k];
        rec.margins[k] = tolUV[k];
        rec.stepBounds[k] = stepLimit[k];
    }
    std::memcpy(rec.target, Q, sizeof rec.target);
    rec.distanceTolerance = pointTol2;
    rec.surface = &surface;
    if (direction) std::memcpy(rec.lineFrame, direction->frame, sizeof rec.lineFrame);
    rec.hint = hint;
    rec.memo = &memo;

    double uv[2] = {c.uv[0], c.uv[1]};
    int here[2] = {-1, -1}; // flags of the step that reached uv
    double moved[2] = {DBL_MAX, DBL_MAX};
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        rec.uv[0] = uv[0];
        rec.uv[1] = uv[1];
        evaluate(c, uv, 2, rec.derivs, iteration == 0 && index == gridStart);
        const double p[3] = {rec.derivs[0] - Q[0], rec.derivs[1] - Q[1], rec.derivs[2] - Q[2]};
        double next[2] = {uv[0], uv[1]};
        int nextFlags[2] = {-1, -1};
        int code;
        const double poleLength = kPoleDerivative * eps;
        const bool onSurface = hint && dotProduct(p, p, 3) < pointTol2;
        if (onSurface && vectorLength(rec.derivs + 6, 3) < poleLength) {
            code = poleStep(0, uv, lower, upper, next, nextFlags);
        } else if (onSurface && vectorLength(rec.derivs + 3, 3) < poleLength) {
            code = poleStep(1, uv, lower, upper, next, nextFlags);
        } else if (direction) {
            code = lineSurfaceStep(p, lower, upper, rec, next, nextFlags);
        } else {
            // Late in a run a parameter that has stopped moving is held, so the other can settle.
            const bool stall[2] = {iteration >= 7 && moved[0] < 0.01 * tolUV[0],
                                   iteration >= 7 && moved[1] < 0.01 * tolUV[1]};
            // Linear steps while they are usable: near a foot they converge as fast, at a fifth
            // of the cost; the conic and cubic models take over where they fail or overshoot.
            code = closestPointStep(p, lower, upper, rec, true, next, nextFlags, stall, tol);
            if (code == kFound) holdPressedParameter(p, lower, upper, rec, uv, stall, next, nextFlags);
        }
        if (code != kFound) return code;
        if (!std::isfinite(next[0]) || !std::isfinite(next[1])) return kFailed;
        moved[0] = std::fabs(next[0] - uv[0]);
        moved[1] = std::fabs(next[1] - uv[1]);
        bool converged = moved[0] < tolUV[0] && moved[1] < tolUV[1];
        if (!converged && face) {
            if (cutStepAtBoundary(*face, uv, next, nextFlags, lower, upper, stepLimit, tolUV, &c.boundaryLoop,
                                  &c.boundaryCurve, &c.boundaryParam, tol)) {
                converged = std::fabs(next[0] - uv[0]) < tolUV[0] && std::fabs(next[1] - uv[1]) < tolUV[1];
            } else {
                c.boundaryLoop = -1;
            }
        }
        if (converged) {
            bool take = true;
            if (face && c.boundaryLoop < 0) {
                take = locateInDomain(*face, next, tol) >= 0;
                if (!take && locateInDomain(*face, uv, tol) < 0) return kFailed;
            }
            if (take) {
                uv[0] = next[0];
                uv[1] = next[1];
                here[0] = nextFlags[0];
                here[1] = nextFlags[1];
            }
            c.uv[0] = uv[0];
            c.uv[1] = uv[1];
            double S[3];
            evaluate(c, uv, 0, S);
            offer(index, S);
            flags[0] = here[0];
            flags[1] = here[1];
            return kFound;
        }
        uv[0] = c.uv[0] = next[0];
        uv[1] = c.uv[1] = next[1];
        here[0] = nextFlags[0];
        here[1] = nextFlags[1];
    }
    flags[0] = here[0];
    flags[1] = here[1];
    if (here[0] != -1 || here[1] != -1 || !face) {
        double S[3];
        evaluate(c, uv, 0, S);
        offer(index, S);
    }
    return kBudget;
}

int Search::continuation(int index)
{
    bool wrapped[2] = {false, false};
    // Each span pair is run once, plus the seam crossings and half turns: a stop for damaged knots.
    const int most = (surface.n(0) - surface.degree(0) + 3) * (surface.n(1) - surface.degree(1) + 3) + 4;
    for (int step = 0;; ++step) {
        int flags[2] = {-1, -1};
        const int code = run(index, flags);
        if (code != kFound && code != kBudget) return code;
        if ((flags[0] == -1 && flags[1] == -1) || step >= most) return code;
        const Candidate& from = candidates[static_cast<size_t>(index)];
        Candidate next;
        std::memcpy(next.uv, from.uv, sizeof next.uv);
        std::memcpy(next.span, from.span, sizeof next.span);
        bool halfTurn = false, firstWrap = false;
        if (closed) {
            // A run stopped on a closed seam starts again half a period round, v first.
            for (int k = 1; k >= 0 && !halfTurn; --k) {
                if (flags[k] == -1) continue;
                const SpTknotVEC& kv = surface.knotVec(k);
                const bool atSurfaceEnd = flags[k] == 1 ? next.span[k][1] == kv.n + 1 : next.span[k][0] == kv.degree;
                if (!atSurfaceEnd || !closedAcross(k)) continue;
                const double a = surface.rangeStart(k), b = surface.rangeEnd(k), half = 0.5 * (b - a);
                const bool down = next.uv[k] > a + half;
                next.uv[k] += down ? -half : half;
                findSmoothPiece(kv, &next.uv[k], kv.degree, next.span[k], -1, false, false);
                // On a knot, take the span on the side the move came from, so the run goes on the
                // way it was heading instead of pressing against the knot.
                double x = next.uv[k];
                if (down && x <= kv.knots[next.span[k][0]]) findSmoothPiece(kv, &x, kv.degree, next.span[k], 0, false, false);
                if (!down && x >= kv.knots[next.span[k][1]]) findSmoothPiece(kv, &x, kv.degree, next.span[k], 1, false, false);
                halfTurn = true;
            }
        }
        if (!halfTurn) {
            for (int k = 0; k < 2; ++k) {
                if (flags[k] == -1) continue;
                const SpTknotVEC& kv = surface.knotVec(k);
                const bool wrap = findSmoothPiece(kv, &next.uv[k], kv.degree, next.span[k], flags[k] == 1 ? 1 : 0,
                                                  true, closed && closedAcross(k));
                if (wrap && !wrapped[k]) {
                    wrapped[k] = true;
                    firstWrap = true;
                }
            }
        }
        if (!firstWrap) {
            auto sameSpans = [&](const Candidate& c) {
                return c.span[0][0] == next.span[0][0] && c.span[1][0] == next.span[1][0];
            };
            // No step was possible (an open end): nothing new to run.
            if (!halfTurn && sameSpans(from)) return kFound;
            for (size_t i = 0; i < candidates.size(); ++i)
                if (static_cast<int>(i) != index && sameSpans(candidates[i])) return kFound;
        }
        candidates.push_back(next);
        index = static_cast<int>(candidates.size()) - 1;
    }
}

// Where crossings are allowed, a run stopped on a seam starts again half a period away, where it
// may head back the way it came and into spans already run, which ends the walk: the seam point
// stood as the answer (the bound a caller gives is often unlimited) with the foot just across the
// seam. A run from the other side of each seam the best lies on settles that.
void Search::tryAcrossSeams()
{
    if (best < 0) return;
    const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
    if (!status) return;
    const Candidate stopped = bestCandidate();
    for (int k = 0; k < 2; ++k) {
        const double a = surface.rangeStart(k), b = surface.rangeEnd(k);
        const bool atStart = std::fabs(stopped.uv[k] - a) <= tolUV[k];
        const bool atEnd = !atStart && std::fabs(stopped.uv[k] - b) <= tolUV[k];
        if ((!atStart && !atEnd) || !closedAcross(k)) continue;
        double across[2] = {stopped.uv[0], stopped.uv[1]};
        across[k] = atStart ? b : a;
        startAt(across);
    }
}

// distanceSquared(P, Q, 3) in its order of operations, inline: it runs over every grid point.
inline double gridDistanceSquared(const double* P, const double* Q)
{
    const double d0 = P[0] - Q[0], d1 = P[1] - Q[1], d2 = P[2] - Q[2];
    return 0.0 + d0 * d0 + d1 * d1 + d2 * d2;
}

// The start parameters (pairs) from the grid points nearest to Q.
bool Search::meshStarts(double meshTolerance, std::vector<double>& starts, GridStarts* out)
{
    uint8_t reused = 0;
    SpTmeshINFO* info = getSurfaceMeshInfo(&surface, &reused, meshTolerance);
    if (!info) return false;
    const double* points = nullptr;
    double leg2 = 0.0;
    {
        // The grid's points are filled on first use; searches on other threads share them.
        std::lock_guard<std::recursive_mutex> guard(sharedCacheLock(&surface));
        points = info->surfacePoints(surface);
        leg2 = info->maxLegLength();
    }
    const int nu = info->sampleCount[0], nv = info->lineCount[1];
    const double* us = info->sampleParams[0];
    const double* vs = info->lineParams[1];
    if (!points || nu <= 0 || nv <= 0 || !us || !vs) return false;

    // One pass keeps the points that may lie within the threshold of the nearest seen so far (a
    // bound that only shrinks, compared on squared distances with room for rounding); the roots
    // are taken for those alone and the exact threshold applied once the nearest is known.
    const double leg = std::sqrt(std::max(leg2, 0.0));
    auto roughBound = [leg](double nearest2) {
        const double t = std::sqrt(nearest2) + leg;
        return t * t * (1.0 + 1e-12);
    };
    std::vector<GridPoint> grid;
    double dmin2 = DBL_MAX, rough = DBL_MAX;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const double d2 = gridDistanceSquared(points + 3 * (static_cast<size_t>(j) * nu + i), Q);
            if (!(d2 <= rough) || !std::isfinite(d2)) continue;
            if (d2 < dmin2) {
                dmin2 = d2;
                rough = roughBound(d2);
            }
            grid.push_back({d2, i, j});
        }
    if (grid.empty()) return false;
    const double dmin = std::sqrt(dmin2);
    const double threshold = dmin + leg;
    size_t kept = 0;
    for (const GridPoint& g : grid) {
        const double d = std::sqrt(g.distance);
        if (d <= threshold) grid[kept++] = {d, g.i, g.j};
    }
    grid.resize(kept);
    if (grid.empty()) return false;
    std::stable_sort(grid.begin(), grid.end(), [](const GridPoint& a, const GridPoint& b) { return a.distance < b.distance; });

    const int count = static_cast<int>(grid.size());
    const int most = std::min(count, kMaxStarts);
    int g = std::min(count, kNearStarts);
    std::vector<int> taken;
    auto followOn = [&](int from) {
        for (int i = from; i < count && static_cast<int>(taken.size()) < most; ++i) {
            const double d = grid[static_cast<size_t>(i)].distance;
            const bool take = i <= kNearStarts || d < 1.25 * dmin ||
                              (i > 0 && d - grid[static_cast<size_t>(i - 1)].distance <= 0.001 * dmin);
            if (!take) break;
            taken.push_back(i);
        }
    };
    const double spread = relAcc * size;
    if (grid[static_cast<size_t>(g - 1)].distance - grid[0].distance > spread) {
        taken.push_back(0);
        followOn(1);
    } else {
        // Many nearly equidistant points (the centre of a sphere): an even spread of about 50 of them.
        while (g < count && grid[static_cast<size_t>(g)].distance - grid[0].distance <= spread) ++g;
        const int w = g / kNearStarts + 1;
        taken.push_back(0);
        for (int i = 1; i < g; i += w) taken.push_back(i);
        followOn(g);
    }
    for (int i : taken) {
        starts.push_back(us[grid[static_cast<size_t>(i)].i]);
        starts.push_back(vs[grid[static_cast<size_t>(i)].j]);
    }
    if (out) out->kept = std::move(grid);
    return true;
}

bool Search::globalSearch(double meshTolerance)
{
    std::vector<double> starts;
    if (!meshStarts(meshTolerance, starts)) return false;
    for (size_t i = 0; i + 1 < starts.size(); i += 2) startAt(&starts[i], true);
    return best >= 0;
}

// The global search's first run, from the nearest grid point, is kept alone when its foot is
// provably the search's: it lies within onSurface of the query and no farther than the nearest
// grid point. Any surface point nearer still lies within a grid leg of a grid point the search
// keeps (the premise of its start threshold), so every such point lies in the cells round the
// kept points; when those form one patch of a surface without seams and poles, the surface near the
// query is one sheet and its foot is the one found. Otherwise the other starts run as in the global
// search, whose answer is then the same to the last bit.
bool Search::nearFootOrGlobal(double meshTolerance, double onSurface)
{
    GridStarts grid;
    if (!meshStarts(meshTolerance, grid.uv, &grid)) return false;
    const int code = startAt(grid.uv.data(), true);
    if (code == kFound && nearFootSuffices(grid, onSurface)) return true;
    for (size_t i = 2; i + 1 < grid.uv.size(); i += 2) startAt(&grid.uv[i], true);
    return best >= 0;
}

bool Search::nearFootSuffices(const GridStarts& grid, double onSurface)
{
    if (best < 0 || grid.kept.empty()) return false;
    const Candidate& found = bestCandidate();
    const double d = std::sqrt(found.d2);
    if (!(d <= onSurface && d <= grid.kept.front().distance)) return false;
    // A seam or pole anywhere: the same point has other parameters, which the starts choose among.
    const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
    if (!status || status->anySpecial) return false;
    int box[4] = {grid.kept.front().i, grid.kept.front().j, grid.kept.front().i, grid.kept.front().j};
    for (const GridPoint& g : grid.kept) {
        box[0] = std::min(box[0], g.i);
        box[1] = std::min(box[1], g.j);
        box[2] = std::max(box[2], g.i);
        box[3] = std::max(box[3], g.j);
    }
    // One patch: every kept point reached from the nearest through kept neighbours (diagonals too).
    const int w = box[2] - box[0] + 1, h = box[3] - box[1] + 1;
    std::vector<uint8_t> cells(static_cast<size_t>(w) * static_cast<size_t>(h), 0); // 1 kept, 2 reached
    auto cell = [&](int i, int j) -> uint8_t& { return cells[static_cast<size_t>(j - box[1]) * w + (i - box[0])]; };
    for (const GridPoint& g : grid.kept) cell(g.i, g.j) = 1;
    std::vector<GridPoint> stack{grid.kept.front()};
    cell(stack.back().i, stack.back().j) = 2;
    size_t reached = 1;
    while (!stack.empty()) {
        const GridPoint g = stack.back();
        stack.pop_back();
        for (int j = std::max(g.j - 1, box[1]); j <= std::min(g.j + 1, box[3]); ++j)
            for (int i = std::max(g.i - 1, box[0]); i <= std::min(g.i + 1, box[2]); ++i) {
                if (cell(i, j) != 1) continue;
                cell(i, j) = 2;
                ++reached;
                stack.push_back({0.0, i, j});
            }
    }
    return reached == grid.kept.size() && !fallsAwayFrom(memo, Q, found.uv);
}

double cosineTo(const SpTprojDIRECTION* direction, const double* S, const double* Q, double eps)
{
    if (!direction) return -1.0;
    const double v[3] = {S[0] - Q[0], S[1] - Q[1], S[2] - Q[2]};
    double unit[3], length = 0.0;
    if (normalizeVectorLength(unit, v, &length, 3) != kVecOk || length < 1000.0 * eps) return 1.0;
    return std::fabs(dotProduct(unit, direction->frame + 6, 3));
}

// A flat bilinear patch in closed form; false when the foot lies beyond the patch (the search
// then finds the nearest boundary point).
bool flatPatchAnswer(SpTgeomBSPLsrf& surface, const double* Q, double* uv, double* foot, double* distance)
{
    if (surface.degree(0) != 1 || surface.degree(1) != 1 || surface.n(0) != 1 || surface.n(1) != 1 ||
        !isFlatBilinearPatch(surface, kFlatTwist))
        return false;
    double at[2];
    planarPatchParams(surface, Q, at);
    for (int k = 0; k < 2; ++k)
        if (!(at[k] >= surface.rangeStart(k) && at[k] <= surface.rangeEnd(k))) return false;
    surface.evalDerivs(at[0], at[1], 0, foot, nullptr, false);
    *distance = std::sqrt(distanceSquared(foot, Q, 3));
    uv[0] = at[0];
    uv[1] = at[1];
    return true;
}

// The query at a collapsed side: the side's parameter and the free one from the hint direction
// (every value of it gives the pole; the middle of its range when no direction gives one).
bool poleAnswer(SpTgeomBSPLsrf& surface, const double* Q, const double* hint, double e, double* uv, double* foot,
                double* distance, SpTtolerances& tol)
{
    double sideParam = 0.0;
    const int side = collapsedSideNearPoint(surface, Q, &sideParam, e, tol);
    if (side < 0) return false;
    const int k = side == 1 || side == 3 ? 0 : 1;
    const int free = 1 - k;
    double t = 0.5 * (surface.rangeStart(free) + surface.rangeEnd(free));
    if (boundaryParamForDirection(surface, k, hint, side == 1 || side == 2, &t, tol, false, false) == kFailed ||
        !std::isfinite(t))
        t = 0.5 * (surface.rangeStart(free) + surface.rangeEnd(free));
    uv[k] = sideParam;
    uv[free] = t;
    surface.evalDerivs(uv[0], uv[1], 0, foot, nullptr, false);
    *distance = std::sqrt(distanceSquared(foot, Q, 3));
    return true;
}

void copyBoundaryHit(const Candidate& c, SpTfaceDOMAIN* face)
{
    face->hitLoop = c.boundaryLoop;
    face->hitCurve = c.boundaryCurve;
    face->hitParam = c.boundaryParam;
}

} // namespace

bool searchableSurface(const SpTgeomBSPLsrf& s)
{
    for (int k = 0; k < 2; ++k)
        if (s.n(k) < s.degree(k) || !(s.rangeEnd(k) > s.rangeStart(k)) || !rangeKnotsAscending(s.knotVec(k)))
            return false;
    return true;
}

void pushSurfaceScales(SpTtolBRACKET& bracket, SpTgeomBSPLsrf& surface, const SpTtolerances& tol)
{
    bracket.pushScale(std::max(tol.computationalAccuracy, surface.largestExtent()));
    bracket.pushParameterScale(std::max(surface.rangeEnd(0) - surface.rangeStart(0),
                                        surface.rangeEnd(1) - surface.rangeStart(1)));
}

bool makeProjectionDirection(const double* d, SpTprojDIRECTION& out)
{
    double axis[3];
    if (normalizeVector(axis, d, 3) != kVecOk) return false;
    std::memcpy(out.frame + 6, axis, sizeof axis);
    return makeOrthonormalFrame(axis, out.frame, out.frame + 3) == kVecOk;
}

// A foot on a side of the surface nearer than the one found: the grid's starts may all run to
// an inner minimum, or to the wrong side of a corner, when the foot lies on a side next to a knot
// line. Each side's curve is searched on its own.
bool nearerOnSides(SpTgeomBSPLsrf& surface, const double* Q, double* uv, double* foot, double* distance,
                   SpTtolerances& tol, double meshTolerance)
{
    bool found = false;
    for (int side = 0; side < 4; ++side) {
        // Sides 0 and 2 run along u at the ends of v, 1 and 3 along v at the ends of u.
        const int running = side % 2 == 0 ? 0 : 1;
        const double at = side == 0 ? surface.rangeStart(1)
                        : side == 1 ? surface.rangeEnd(0)
                        : side == 2 ? surface.rangeEnd(1)
                                    : surface.rangeStart(0);
        SpTrefHOLDER<SpTgeomBSPLcrv> curve(surface.isoCurve(at, running));
        if (!curve) continue;
        double t = 0.0, P[3], d = DBL_MAX;
        if (closestPoint(*curve, Q, &t, P, &d, tol, meshTolerance) != kFound) continue;
        // Nearer beyond rounding only: a foot found inside keeps its parameters.
        if (!(d < *distance * (1.0 - 1e-12) - tol.computationalAccuracy)) continue;
        *distance = d;
        std::memcpy(foot, P, sizeof P);
        uv[running] = t;
        uv[1 - running] = at;
        found = true;
    }
    return found;
}

namespace {

// The answer of a global search: the best candidate snapped onto the sides it lies at.
int globalAnswer(Search& search, const double* Q, double* uv, double* foot, double* distance, double meshTolerance,
                 double* cosine)
{
    SpTgeomBSPLsrf& surface = search.surface;
    SpTtolerances& tol = search.tol;
    const double* hint = search.hint;
    SpTfaceDOMAIN* face = search.face;
    const Candidate& best = search.bestCandidate();
    *distance = std::sqrt(best.d2);
    std::memcpy(foot, best.P, sizeof best.P);
    double answer[2] = {best.uv[0], best.uv[1]};
    if (face) copyBoundaryHit(best, face);
    else if (hint) snapUvAtSides(surface, Q, answer, hint, true, 20.0 * *distance, tol);
    else snapParamsToRange(surface, answer, tol);
    // As in the local search: a foot near the seam, not on it, keeps its parameters (the foot
    // point and distance returned are the foot's).
    double S[3];
    surface.evalDerivs(answer[0], answer[1], 0, S, nullptr, false);
    if (std::sqrt(distanceSquared(S, Q, 3)) > *distance + kSnapSlack * std::sqrt(search.pointTol2)) {
        answer[0] = best.uv[0];
        answer[1] = best.uv[1];
    }
    uv[0] = answer[0];
    uv[1] = answer[1];
    if (cosine) *cosine = best.cosine;
    if (!hint && !search.direction && !face) nearerOnSides(surface, Q, uv, foot, distance, tol, meshTolerance);
    return kFound;
}

} // namespace

int closestPoint(SpTgeomBSPLsrf& surface, const double* Q, double* uv, double* foot, double* distance,
                 SpTtolerances& tol, double meshTolerance, const double* hint, const SpTprojDIRECTION* direction,
                 double* cosine, SpTfaceDOMAIN* face, bool seamAdjust)
{
    if (!searchableSurface(surface)) return kFailed;
    SpTtolBRACKET bracket(tol);
    pushSurfaceScales(bracket, surface, tol);
    if (!direction && !face && flatPatchAnswer(surface, Q, uv, foot, distance)) return kFound;
    if (hint && poleAnswer(surface, Q, hint, 10.0 * tol.linearAccuracy(), uv, foot, distance, tol)) {
        if (cosine) *cosine = cosineTo(direction, foot, Q, tol.computationalAccuracy);
        return kFound | kOnCollapsedSide;
    }
    Search search(surface, Q, hint, direction, face, seamAdjust, tol);
    if (!search.globalSearch(meshTolerance)) return kFailed;
    return globalAnswer(search, Q, uv, foot, distance, meshTolerance, cosine);
}

int closestPointNearSurface(SpTgeomBSPLsrf& surface, const double* Q, double* uv, double* foot, double* distance,
                            SpTtolerances& tol, double meshTolerance, const double* hint, double onSurface)
{
    if (!searchableSurface(surface)) return kFailed;
    SpTtolBRACKET bracket(tol);
    pushSurfaceScales(bracket, surface, tol);
    if (flatPatchAnswer(surface, Q, uv, foot, distance)) return kFound;
    if (hint && poleAnswer(surface, Q, hint, 10.0 * tol.linearAccuracy(), uv, foot, distance, tol))
        return kFound | kOnCollapsedSide;
    Search search(surface, Q, hint, nullptr, nullptr, false, tol);
    if (!search.nearFootOrGlobal(meshTolerance, onSurface)) return kFailed;
    return globalAnswer(search, Q, uv, foot, distance, meshTolerance, nullptr);
}

int refineClosestPointOnSurface(SpTgeomBSPLsrf& surface, const double* Q, double* uv, double* foot, double* distance,
                                SpTtolerances& tol, double meshTolerance, const double* hint, bool closed,
                                const SpTprojDIRECTION* direction, double* cosine, SpTfaceDOMAIN* face,
                                SpTsurfaceEVALmemo* memo)
{
    const double bound = *distance;
    *distance = DBL_MAX;
    if (!searchableSurface(surface) || std::isnan(uv[0]) || std::isnan(uv[1])) return kFailed;
    SpTtolBRACKET bracket(tol);
    pushSurfaceScales(bracket, surface, tol);
    Search search(surface, Q, hint, direction, face, closed, tol, memo);
    const int code = search.startAt(uv);
    if (closed && code == kFound) search.tryAcrossSeams();
    double found = search.best >= 0 ? std::sqrt(search.bestCandidate().d2) : DBL_MAX;
    // A stop where the distance still falls away is no answer, however large the bound.
    const bool stranded =
        !direction && code == kFound && search.best >= 0 && fallsAwayFrom(search.memo, Q, search.bestCandidate().uv);
    // A converged foot beyond the caller's bound by no more than the search's own accuracy is the
    // foot a whole-surface search finds again (a curve lying off its surface by a little more
    // than its running distance), at fifty starts' cost.
    const bool withinAccuracy =
        !direction && code == kFound && search.best >= 0 && found <= bound + tol.linearAccuracy();
    const bool better = (found < bound || withinAccuracy) && !stranded;

    bool settled = false;
    if (!better && !stranded && !closed && code == kFound && search.best >= 0) {
        // A stop on a range end is final where that side is a seam or a pole: nothing lies beyond.
        const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
        for (int k = 0; k < 2 && status; ++k) {
            const double x = search.bestCandidate().uv[k];
            int side = -1;
            if (std::fabs(x - surface.rangeStart(k)) <= 1e-8) side = k == 0 ? 3 : 0;
            else if (std::fabs(x - surface.rangeEnd(k)) <= 1e-8) side = k == 0 ? 1 : 2;
            if (side >= 0 && status->sideStatus[side] != kSideOrdinary) settled = true;
        }
    }
    if (!settled && (code != kFound || !better)) {
        const bool keepLocal = code == kFound && search.best >= 0;
        const Candidate local = keepLocal ? search.bestCandidate() : Candidate{};
        search.reset();
        if (!search.globalSearch(meshTolerance)) {
            if (!keepLocal) return kFailed;
            search.candidates.push_back(local);
            search.best = 0;
        } else {
            Candidate& best = search.candidates[static_cast<size_t>(search.best)];
            if (!face) {
                // Equally near minima (the centre of a sphere): the one nearest the caller's start.
                double nearest = DBL_MAX;
                for (size_t i = 0; i < search.candidates.size(); ++i) {
                    const Candidate& c = search.candidates[i];
                    if (c.d2 < 0.0 || std::fabs(c.d2 - best.d2) > kEqualDistance) continue;
                    const double du = c.uv[0] - uv[0], dv = c.uv[1] - uv[1];
                    if (du * du + dv * dv < nearest) {
                        nearest = du * du + dv * dv;
                        search.best = static_cast<int>(i);
                    }
                }
            }
            Candidate& chosen = search.candidates[static_cast<size_t>(search.best)];
            const Candidate unsnapped = chosen;
            if (closed) snapUvAtSides(surface, Q, chosen.uv, hint, true, bound, tol);
            else snapUvAtSidesWithRef(surface, uv, hint, Q, chosen.uv, bound, tol);
            surface.evalDerivs(chosen.uv[0], chosen.uv[1], 0, chosen.P, nullptr, false);
            chosen.d2 = distanceSquared(chosen.P, Q, 3);
            // The adjustment names the end of a closed range that a foot on the seam takes; its
            // tolerance is the caller's bound, which can be large, and a foot merely near the
            // seam moved onto it lay off the query by more than before.
            if (std::sqrt(chosen.d2) > std::sqrt(unsnapped.d2) + kSnapSlack * std::sqrt(search.pointTol2))
                chosen = unsnapped;
            if (keepLocal && local.d2 < chosen.d2) {
                search.candidates.push_back(local);
                search.best = static_cast<int>(search.candidates.size()) - 1;
            }
        }
    }
    if (search.best < 0) return kFailed;
    const Candidate& best = search.bestCandidate();
    *distance = std::sqrt(best.d2);
    std::memcpy(foot, best.P, sizeof best.P);
    double answer[2] = {best.uv[0], best.uv[1]};
    if (face) copyBoundaryHit(best, face);
    else snapParamsToRange(surface, answer, tol);
    uv[0] = answer[0];
    uv[1] = answer[1];
    if (cosine) *cosine = best.cosine;
    return kFound;
}

int allClosestPoints(SpTgeomBSPLsrf& surface, const double* Q, SpTtolerances& tol, double meshTolerance,
                     const double* hint, std::vector<SpTsurfaceFOOT>& out)
{
    out.clear();
    if (!searchableSurface(surface)) return kFailed;
    SpTtolBRACKET bracket(tol);
    pushSurfaceScales(bracket, surface, tol);
    double uv[2], foot[3], distance = 0.0;
    if (hint && poleAnswer(surface, Q, hint, tol.linearAccuracy(), uv, foot, &distance, tol)) {
        out.push_back({uv[0], uv[1], distance});
        return kFound | kOnCollapsedSide;
    }
    Search search(surface, Q, hint, nullptr, nullptr, false, tol);
    std::vector<double> starts;
    if (!search.meshStarts(meshTolerance, starts)) return kFailed;
    for (size_t i = 0; i + 1 < starts.size(); i += 2) {
        search.reset();
        search.startAt(&starts[i], true);
        if (search.best < 0) continue;
        const Candidate& b = search.bestCandidate();
        const bool known = std::any_of(out.begin(), out.end(), [&](const SpTsurfaceFOOT& f) {
            return std::fabs(f.u - b.uv[0]) <= search.tolUV[0] && std::fabs(f.v - b.uv[1]) <= search.tolUV[1] &&
                   std::fabs(f.distance - b.d2) <= search.pointTol2;
        });
        if (!known) out.push_back({b.uv[0], b.uv[1], b.d2});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const SpTsurfaceFOOT& a, const SpTsurfaceFOOT& b) { return a.distance < b.distance; });
    for (SpTsurfaceFOOT& f : out) f.distance = std::sqrt(f.distance);
    return out.empty() ? kFailed : kFound;
}
