// Projection of 3-D curves into surface parameter space: two marching passes out from a start
// sample 15 % along the curve, recursive subdivision where the parameter path bends or the
// linear prediction fails, stops at poles and seams, and the fit of the marched points.
#include "algorithms/PcurveProjection.h"

#include "algorithms/ConicFit.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "algorithms/SurfaceEvalMemo.h"
#include "algorithms/TangentPlaneSteps.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/LinearSolvers.h"
#include "geometry/NotBuilt.h"
#include "geometry/QuadraticPcurves.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTmeshINFO.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/SpTattri.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

enum : int { kFound = 1, kFailed = 8 };

// Marched points over a whole curve, shared out among the intervals that subdivide.
constexpr int kPointBudget = 3000;
// Beyond this recursion depth only the pole and seam check may stop a pass; no more subdivision.
constexpr int kMaxDepth = 4;
constexpr int kMaxSubdivisions = 15;
// cos 24.1 degrees: a curve tangent this close to a side's own direction runs along the side.
constexpr double kAlongSide = 0.9127335374002835;
constexpr int kPlaneKind = 1;
// A first sample this many linear accuracies from its surface, or nearer, lies on it: its foot
// from the nearest grid point can be the whole surface's (farther off, the foot of a curve beside
// its surface moves more with the start, and the loops built on it with it).
constexpr double kStartOnSurface = 1e-3;

double toleranceFactor(double tolerance, double extent, double eps)
{
    if (extent < eps) return 1.0;
    const double r = tolerance / extent;
    if (r < 0.01) return 0.025;
    if (r > 0.2) return 1.0;
    return 0.025 + (r - 0.01) * 0.975 / 0.19;
}

// Restores the curve's direction however the projection ends.
struct ReversalGuard {
    SpTgeomBSPLcrv& curve;
    bool reversed = false;
    void flip()
    {
        curve.reverse();
        reversed = !reversed;
    }
    ~ReversalGuard()
    {
        if (reversed) curve.reverse();
    }
};

void setIntAttribute(SpTgeomBSPLcrv& curve, const char* name, int32_t value)
{
    SpTattriLIST list;
    list.head = curve.attributes;
    addAttribute(list, name, kAttriInt32, SpTattriVALUE::ofInt32(value));
    curve.attributes = list.head;
    list.head = nullptr;
}

struct Samples {
    std::vector<double> points; // 3 per sample
    std::vector<double> params;
    int count() const { return static_cast<int>(params.size()); }
    const double* point(int i) const { return points.data() + 3 * static_cast<size_t>(i); }
};

struct Stats {
    double mean = 0.0;
    int meanCount = 0;
    double largest = 0.0;
    int accepted = 0;
    // The error the caller sees: the largest distance from a sample to its foot point. A sample
    // just past a seam is refined to the seam's near end, a point as far from the sample as it
    // lies past the seam, which steers the march but is not its foot.
    double footLargest = 0.0;
    // How many times the last accepted sample's distance a local foot may lie off and still be
    // taken without the whole-surface search (0: the mean's bound alone).
    double drift = 0.0;
    double last = 0.0;
    void add(double f, double foot)
    {
        last = f;
        mean = (mean * meanCount + f) / (meanCount + 1);
        ++meanCount;
        largest = std::max(largest, f);
        footLargest = std::max(footLargest, foot);
    }
};

struct Marcher {
    SpTgeomBSPLsrf& surface;
    SpTgeomBSPLcrv& curve;
    SpTtolerances& tol;
    double size;
    double range[2];
    std::vector<double> uv, tangents, points, params;
    Stats& stats;
    // The searches of one pass start from the same grid points of the surface again and again.
    SpTsurfaceEVALmemo memo;

    Marcher(SpTgeomBSPLsrf& s, SpTgeomBSPLcrv& c, SpTtolerances& t, double sz, Stats& st, int capacity)
        : surface(s), curve(c), tol(t), size(sz), stats(st), memo(s)
    {
        for (int k = 0; k < 2; ++k) range[k] = s.rangeEnd(k) - s.rangeStart(k);
        uv.reserve(static_cast<size_t>(3 * capacity));
        tangents.reserve(static_cast<size_t>(3 * capacity));
        points.reserve(static_cast<size_t>(5 * capacity));
        params.reserve(static_cast<size_t>(2 * capacity));
    }

    int count() const { return static_cast<int>(params.size()); }
    const double* current() const { return uv.data() + uv.size() - 2; }
    const double* currentTangent() const { return tangents.data() + tangents.size() - 2; }

    void append(const double* at, const double* tangent, const double* P, double t)
    {
        uv.insert(uv.end(), at, at + 2);
        tangents.insert(tangents.end(), tangent, tangent + 2);
        points.insert(points.end(), P, P + 3);
        params.push_back(t);
    }

    // The unit (u, v) direction of the 3-D tangent at (u, v); false when none.
    bool mapTangent(const double* at, const double* T, double* out)
    {
        double step[2] = {0.0, 0.0};
        paramDirectionAtPoint(surface, at, T, step, tol, kSeamNone, &memo);
        const double length = std::hypot(step[0], step[1]);
        if (!(length > 0.0) || !std::isfinite(length)) return false;
        out[0] = step[0] / length;
        out[1] = step[1] / length;
        return true;
    }

    // Reverses the marched run in place: tangents negated, parameters mirrored.
    void reverse(double first, double last)
    {
        const int n = count();
        for (int i = 0, j = n - 1; i < j; ++i, --j) {
            std::swap_ranges(uv.begin() + 2 * i, uv.begin() + 2 * i + 2, uv.begin() + 2 * j);
            std::swap_ranges(tangents.begin() + 2 * i, tangents.begin() + 2 * i + 2, tangents.begin() + 2 * j);
            std::swap_ranges(points.begin() + 3 * i, points.begin() + 3 * i + 3, points.begin() + 3 * j);
            std::swap(params[static_cast<size_t>(i)], params[static_cast<size_t>(j)]);
        }
        for (double& x : tangents) x = -x;
        for (double& t : params) t = first + last - t;
    }

    bool predict(const double* chord, double* out);
    double footDistance(const double* at, const double* C, double found);
    bool singularSideStops(double* at, const double* step, const double* T);
    int sagSubdivisions(const double* refined, double t0, double t1);
    int march(const Samples& s, int budget, int depth);
};

// The (u, v) step whose second-order image best covers the chord from the current point.
bool Marcher::predict(const double* chord, double* out)
{
    const double* at = current();
    double E[18];
    memo.evalDerivs(at, 2, E, nullptr);
    const double a = currentTangent()[0], b = currentTangent()[1];
    const bool alongU = std::fabs(a) > std::fabs(b);
    const double q = alongU ? b / a : a / b;
    double T[3], W[3];
    for (int k = 0; k < 3; ++k) {
        const double Su = E[3 + k], Sv = E[6 + k], Suu = E[9 + k], Suv = E[12 + k], Svv = E[15 + k];
        T[k] = alongU ? Su + q * Sv : q * Su + Sv;
        W[k] = alongU ? 0.5 * Suu + q * Suv + 0.5 * q * q * Svv : 0.5 * q * q * Suu + q * Suv + 0.5 * Svv;
    }
    double roots[2];
    int status = 0;
    const int n = solveQuadratic(dotProduct(W, T, 3), dotProduct(T, T, 3), dotProduct(T, chord, 3),
                                 tol.computationalAccuracy, &roots[0], &roots[1], &status);
    // Steps beyond a quarter of a range (a whole one for degree 1) are not predictions but jumps.
    double limit[2];
    for (int k = 0; k < 2; ++k) limit[k] = surface.degree(k) == 1 ? range[k] : 0.25 * range[k];
    double bestResidual = DBL_MAX, step[2] = {0.0, 0.0};
    for (int i = 0; i < n; ++i) {
        const double x = roots[i];
        const double d[2] = {alongU ? x : x * q, alongU ? x * q : x};
        if (!(std::fabs(d[0]) < limit[0] && std::fabs(d[1]) < limit[1])) continue;
        double r[3];
        for (int k = 0; k < 3; ++k) r[k] = T[k] * x + W[k] * x * x + chord[k];
        const double residual = vectorLength(r, 3);
        if (residual < bestResidual) {
            bestResidual = residual;
            step[0] = d[0];
            step[1] = d[1];
        }
    }
    for (int k = 0; k < 2; ++k) out[k] = surface.clampToRange(k, at[k] + step[k]);
    snapParamsToRange(surface, out, tol);
    return true;
}

// Whether the pass must stop at a pole or seam the refined point lies on; on a seam the point is
// put on the seam's end that the run came from.
bool Marcher::singularSideStops(double* at, const double* step, const double* T)
{
    SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
    if (!status || !status->anySpecial) return false;
    const double bounds[4] = {surface.rangeStart(1), surface.rangeEnd(0), surface.rangeEnd(1), surface.rangeStart(0)};
    int side = -1;
    bool corner = false;
    for (int i = 0; i < 4; ++i) {
        const double x = at[i % 2 == 0 ? 1 : 0];
        if (x != bounds[i] || status->sideStatus[i] == kSideOrdinary) continue;
        if (side >= 0) corner = true;
        else side = i;
    }
    if (side < 0) return false;
    const int s = status->sideStatus[side];
    if (corner || s == kSideCollapsed) return true;
    const int along = side % 2 == 0 ? 0 : 1; // the parameter that runs along the side
    const int across = 1 - along;
    const double stepLength = std::hypot(step[0], step[1]);
    const double t = stepLength > 0.0 ? std::fabs(step[along]) / stepLength : 0.0;
    if (s == kSidePartlyCollapsed && t > 0.95) return false;
    if (stepLength < tol.computationalAccuracy || t > 0.95) {
        double E[9];
        memo.evalDerivs(at, 1, E, nullptr);
        const double* D = E + 3 + 3 * along;
        double unitD[3], unitT[3];
        if (vectorLength(D, 3) > 1e-8) {
            if (normalizeVector(unitD, D, 3) == kVecOk && normalizeVector(unitT, T, 3) == kVecOk &&
                std::fabs(dotProduct(unitD, unitT, 3)) >= kAlongSide)
                return false;
        } else {
            const int n = std::min(count(), 3);
            bool same = n > 0;
            for (int i = count() - n; i < count(); ++i)
                same = same && std::fabs(uv[2 * static_cast<size_t>(i) + across] - at[across]) <= 1e-7;
            if (same) return false;
        }
    }
    if (s == kSidePartlyCollapsed) return true;
    // A seam: the end the run came from (for degree 1 across it, the end nearer the point).
    const double lo = surface.rangeStart(across), hi = surface.rangeEnd(across);
    const double ref = surface.degree(across) == 1 || count() == 0 ? at[across] : current()[across];
    at[across] = std::fabs(ref - lo) <= std::fabs(hi - ref) ? lo : hi;
    return true;
}

// The distance from sample C to its foot point, found from the refined (u, v) at. On a closed
// seam the refinement cannot cross, the foot may lie just beyond it: the search from the seam's
// other end, the same point of the surface, finds it.
double Marcher::footDistance(const double* at, const double* C, double found)
{
    const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
    if (!status || !status->anySpecial) return found;
    double best = found;
    for (int k = 0; k < 2; ++k) {
        const double lo = surface.rangeStart(k), hi = surface.rangeEnd(k);
        if ((at[k] != lo && at[k] != hi) || status->sideStatus[k == 0 ? 3 : 0] != kSideClosed) continue;
        double across[2] = {at[0], at[1]}, foot[3], distance = DBL_MAX;
        across[k] = at[k] == lo ? hi : lo;
        SpTtolBRACKET bracket(tol);
        bracket.pushAccuracy(0.1 * tol.currentAccuracy());
        if (!(refineClosestPointOnSurface(surface, C, across, foot, &distance, tol, size, C + 3, false, nullptr,
                                          nullptr, nullptr, &memo) &
              kSearchFailureBits))
            best = std::min(best, distance);
    }
    return best;
}

// Subdivisions that bring the image of the straight (u, v) step from the current point to refined
// within the linear accuracy of the curve's middle point. A parameter path that bends gently all
// along (a hyperbola on a cone) passes the tangent test, yet two samples would fit it as a line;
// a path that truly is a line in the parameters needs none.
int Marcher::sagSubdivisions(const double* refined, double t0, double t1)
{
    const double* at = current();
    const double chord[2] = {refined[0] - at[0], refined[1] - at[1]};
    const double length2 = chord[0] * chord[0] + chord[1] * chord[1];
    if (!(length2 > 0.0)) return 0;
    const double middle[2] = {0.5 * (at[0] + refined[0]), 0.5 * (at[1] + refined[1])};
    double C[6];
    curve.evalDerivs(0.5 * (t0 + t1), 1, C, false, false);
    double uv[2] = {middle[0], middle[1]}, foot[3], found = DBL_MAX;
    {
        SpTtolBRACKET bracket(tol);
        bracket.pushAccuracy(0.1 * tol.currentAccuracy());
        if (refineClosestPointOnSurface(surface, C, uv, foot, &found, tol, size, C + 3, false, nullptr, nullptr,
                                        nullptr, &memo) &
            kSearchFailureBits)
            return 0;
    }
    // Only the foot's offset across the chord counts: along it, the curve's parameter and the
    // chord's need not run alike.
    const double offset[2] = {uv[0] - middle[0], uv[1] - middle[1]};
    const double along = (offset[0] * chord[0] + offset[1] * chord[1]) / length2;
    const double across[2] = {offset[0] - along * chord[0], offset[1] - along * chord[1]};
    double E[9], sag[3];
    memo.evalDerivs(uv, 1, E, nullptr);
    for (int k = 0; k < 3; ++k) sag[k] = E[3 + k] * across[0] + E[6 + k] * across[1];
    const double accuracy = tol.linearAccuracy();
    const double ratio = vectorLength(sag, 3) / accuracy;
    if (!(ratio > 1.0)) return 0;
    // The sag falls with the square of the step.
    return std::max(1, static_cast<int>(std::ceil(std::sqrt(std::min(ratio, 1e6)))) - 1);
}

int Marcher::march(const Samples& s, int budget, int depth)
{
    if (s.count() < 2) return 1;
    const double acc = tol.currentAccuracy();
    const double p = acc * tol.currentParameterScale();
    for (int k = 1; k < s.count(); ++k) {
        double chord[3];
        for (int i = 0; i < 3; ++i) chord[i] = s.point(k - 1)[i] - s.point(k)[i];
        double predicted[2];
        predict(chord, predicted);
        const double m = stats.mean, M = stats.largest;
        const double bound =
            std::max({5e-5, M <= 20.0 * m ? (18.0 * m + M) / 19.0 : 20.0 * m, stats.drift * stats.last});

        double C[6];
        curve.evalDerivs(s.params[static_cast<size_t>(k)], 1, C, false, false);
        if (!std::isfinite(C[0]) || !std::isfinite(C[3])) return -1;
        double refined[2] = {predicted[0], predicted[1]}, foot[3], found = bound;
        {
            SpTtolBRACKET bracket(tol);
            bracket.pushAccuracy(0.1 * acc);
            if (refineClosestPointOnSurface(surface, C, refined, foot, &found, tol, size, C + 3, false, nullptr, nullptr,
                                            nullptr, &memo) &
                kSearchFailureBits)
                return 0;
        }

        const double* at = current();
        const double step[2] = {refined[0] - at[0], refined[1] - at[1]};
        const double l = step[0] * step[0] + step[1] * step[1];
        const double e = std::max(1e-5, 20.0 * m);
        const double interval = s.params[static_cast<size_t>(k)] - s.params[static_cast<size_t>(k - 1)];
        const int limit = static_cast<int>(std::min<double>(kMaxSubdivisions, interval / (100.0 * tol.sameKnotTolerance)));
        int B = 0;
        bool stop = false, checked = false;
        auto check = [&] {
            checked = true;
            stop = singularSideStops(refined, step, C + 3);
        };
        if (budget > 0) {
            if (depth > kMaxDepth) {
                check();
            } else {
                const bool jump = l < p * p || std::fabs(step[0]) > 0.8 * range[0] || std::fabs(step[1]) > 0.8 * range[1];
                if ((jump && surface.kind() != kPlaneKind) || found < 20.0 * e) check();
                if (!stop && l > 0.001 * p * p) {
                    double E[9], linear[2];
                    memo.evalDerivs(at, 1, E, nullptr);
                    if (paramStepAlongDirection(chord, step, E + 3, E + 6, linear)) {
                        const double o = (linear[0] - step[0]) * (linear[0] - step[0]) +
                                         (linear[1] - step[1]) * (linear[1] - step[1]);
                        const double g = std::sqrt(1e-5 / e * o) / p;
                        if (g > 100000.0) B = limit;
                        else if (g >= 50.0) B = static_cast<int>(std::pow(g, 0.33) - 0.9);
                    }
                }
                if (!stop && B <= 0 && found < 0.001) {
                    double turned[2];
                    if (mapTangent(refined, C + 3, turned)) {
                        const double cosine = turned[0] * currentTangent()[0] + turned[1] * currentTangent()[1];
                        if (cosine <= 0.9994)
                            B = static_cast<int>(std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / std::numbers::pi / 2.0);
                    }
                }
                if (!stop && B <= 0 && !jump) B = sagSubdivisions(refined, s.params[static_cast<size_t>(k - 1)],
                                                                   s.params[static_cast<size_t>(k)]);
                if (!stop && B <= 0 && !checked) check();
                B = std::min(B, limit);
            }
        }
        if (!stop && B > 0) {
            int nested = budget / B;
            if (budget < B) {
                B = budget;
                nested = 0;
            }
            Samples inner;
            const double t0 = s.params[static_cast<size_t>(k - 1)];
            inner.points.assign(s.point(k - 1), s.point(k - 1) + 3);
            inner.params.push_back(t0);
            for (int j = 1; j <= B; ++j) {
                const double t = t0 + interval * j / (B + 1);
                double P[3];
                curve.evalDerivs(t, 0, P, false, false);
                inner.points.insert(inner.points.end(), P, P + 3);
                inner.params.push_back(t);
            }
            inner.points.insert(inner.points.end(), s.point(k), s.point(k) + 3);
            inner.params.push_back(s.params[static_cast<size_t>(k)]);
            const int r = march(inner, nested, depth + 1);
            if (r != 1) return r;
            continue;
        }
        double tangent[2];
        if (!mapTangent(refined, C + 3, tangent)) return 0;
        append(refined, tangent, C, s.params[static_cast<size_t>(k)]);
        ++stats.accepted;
        if (stop) return 2;
        stats.add(found, footDistance(refined, C, found));
    }
    return 1;
}

// The sample the passes start from: 15 % of the sampled length in from whichever end leaves room,
// with four extra samples when the walks from both ends cross.
int chooseStartSample(Samples& s, SpTgeomBSPLcrv& curve)
{
    const int n = s.count();
    double end[3];
    curve.evalDerivs(curve.rangeEnd(), 0, end, true, false);
    const int every = n / 4 + 1;
    double length = 0.0;
    int last = 0;
    for (int i = every; i < n; i += every) {
        length += std::sqrt(distanceSquared(s.point(i), s.point(last), 3));
        last = i;
    }
    length += std::sqrt(distanceSquared(end, s.point(last), 3));
    const double d = 0.15 * length;
    double forwardSum = 0.0;
    int forward = n - 1;
    for (int i = 1; i < n; ++i) {
        forwardSum += std::sqrt(distanceSquared(s.point(i), s.point(i - 1), 3));
        if (forwardSum >= d) {
            forward = std::min(i + 1, n - 1);
            break;
        }
    }
    if (std::sqrt(distanceSquared(s.point(forward), end, 3)) >= d) return forward;
    double backwardSum = 0.0;
    int backward = 0;
    for (int i = n - 2; i >= 0; --i) {
        backwardSum += std::sqrt(distanceSquared(s.point(i), s.point(i + 1), 3));
        if (backwardSum >= d) {
            backward = i;
            break;
        }
    }
    if (forward < backward) return forward;
    const int picked = backwardSum < forwardSum ? std::max(forward - 1, 0) : std::max(backward - 1, 0);
    if (picked + 1 >= n) return picked;
    const double t0 = s.params[static_cast<size_t>(picked)], t1 = s.params[static_cast<size_t>(picked + 1)];
    for (int j = 4; j >= 1; --j) {
        const double t = t0 + (t1 - t0) * j / 5.0;
        double P[3];
        curve.evalDerivs(t, 0, P, false, false);
        s.points.insert(s.points.begin() + 3 * (picked + 1), P, P + 3);
        s.params.insert(s.params.begin() + picked + 1, t);
    }
    return std::min(picked + 2, s.count() - 1);
}

bool sampleCurve(SpTgeomBSPLcrv& curve, double size, Samples& s, bool* densified)
{
    auto take = [&](float factor) {
        int count = 0;
        double *points = nullptr, *params = nullptr;
        curve.tessellate(factor, size, &count, &points, &params, 2);
        std::unique_ptr<double[]> heldPoints(points), heldParams(params);
        s.points.assign(points, points + (points ? 3 * count : 0));
        s.params.assign(params, params + (params ? count : 0));
    };
    take(1.0f);
    *densified = false;
    if (curve.n() + 1 > 50 && s.count() < curve.n() + 1) {
        take(2.0f);
        *densified = true;
    }
    return s.count() > 0;
}

// Whether the fit is one straight line in the parameters (of some length).
bool isStraightFit(const SpTgeomBSPLcrv& fitted)
{
    double S[3], E[3];
    fitted.getStartPoint(S);
    fitted.getEndPoint(E);
    const double D[2] = {E[0] - S[0], E[1] - S[1]};
    const double length2 = D[0] * D[0] + D[1] * D[1];
    if (!(length2 > 0.0)) return false;
    for (int i = 1; i < fitted.n(); ++i) {
        double P[3];
        fitted.getControlPoint(i, P);
        if (std::fabs(D[0] * (P[1] - S[1]) - D[1] * (P[0] - S[0])) > 1e-12 * length2) return false;
    }
    return true;
}

// Whether the fit is one straight line in the parameters whose image misses marched points by
// more than limit (the point's foot across the line against the point), all on one side of it.
// The parameter tolerances alone let a wide band through: a path that bends gently along a large
// surface. An edge that wobbles about the line (an intersection curve fitted loosely) keeps it: its
// wobble is no shape of the face, and following it moved the mesh points of a whole seam.
bool straightFitLeavesPoints(const SpTgeomBSPLcrv& fitted, const Marcher& marcher, double limit)
{
    if (!isStraightFit(fitted)) return false;
    double S[3], E[3];
    fitted.getStartPoint(S);
    fitted.getEndPoint(E);
    const double D[2] = {E[0] - S[0], E[1] - S[1]};
    const double length2 = D[0] * D[0] + D[1] * D[1];
    int side = 0;
    for (int i = 0; i < marcher.count(); ++i) {
        const double* uv = marcher.uv.data() + 2 * static_cast<size_t>(i);
        const double along = ((uv[0] - S[0]) * D[0] + (uv[1] - S[1]) * D[1]) / length2;
        const double foot[2] = {marcher.surface.clampToRange(0, S[0] + along * D[0]),
                                marcher.surface.clampToRange(1, S[1] + along * D[1])};
        double X[3];
        marcher.surface.evalDerivs(foot[0], foot[1], 0, X, nullptr, false);
        if (!(std::sqrt(distanceSquared(X, marcher.points.data() + 3 * static_cast<size_t>(i), 3)) > limit)) continue;
        const int here = D[0] * (uv[1] - S[1]) - D[1] * (uv[0] - S[0]) > 0.0 ? 1 : -1;
        if (side != 0 && here != side) return false;
        side = here;
    }
    return side != 0;
}

// Refits under ever finer parameter tolerances while the image strays past the 3-D limit.
constexpr int kStrayRefits = 4;

// The distance from X to the curve near parameter *t, when it may exceed enough: Gauss-Newton
// steps on the squared distance (the stray is small against the curve's radius), kept within
// [lo, hi], until a step moves the foot by a tenth of the distance (which then shrinks by half a
// percent at most); *t receives the foot's parameter. Never below the true distance: a search that
// stops early only overstates it. A point no farther than enough from the curve at *t stays there.
double distanceNearParameter(SpTgeomBSPLcrv& curve, const double* X, double* t, double lo, double hi, double enough)
{
    double best = DBL_MAX;
    for (int i = 0; i < 8; ++i) {
        double C[6];
        curve.evalDerivs(*t, 1, C, false, false);
        const double d[3] = {C[0] - X[0], C[1] - X[1], C[2] - X[2]};
        best = std::min(best, vectorLength(d, 3));
        if (best <= enough) break;
        const double speed2 = dotProduct(C + 3, C + 3, 3);
        if (!(speed2 > 0.0)) break;
        const double next = std::clamp(*t - dotProduct(d, C + 3, 3) / speed2, lo, hi);
        if (!std::isfinite(next) || next == *t || std::fabs(next - *t) * std::sqrt(speed2) <= 0.1 * best) break;
        *t = next;
    }
    return best;
}

// The farthest the surface at the fitted p-curve lies from the curve, sampled at its ends and
// halfway between each two marched points, and the farthest sample's neighbourhood searched for
// the peak: the fit's tolerances bound it in the parameters and at the marched points alone,
// and a conic piece can bow away from the curve between them. Each point's foot is searched from
// the parameter the last foot suggests (the fitted curve's parameter runs close to the curve's),
// and only for a point farther than the farthest so far, or than negligible: the others count at
// their distance as sampled. Points of the fit outside the surface's ranges are not measured.
double fittedStray(SpTgeomBSPLcrv& fitted, const Marcher& marcher, double negligible)
{
    const std::vector<double>& t = marcher.params;
    const double lo = std::min(t.front(), t.back()), hi = std::max(t.front(), t.back());
    const double a = fitted.rangeStart(), b = fitted.rangeEnd();
    double stray = 0.0, shift = 0.0, peak = t.front(), reach = 0.0;
    const SpTgeomBSPLsrf& surface = marcher.surface;
    auto distanceAt = [&](double at, double enough) {
        double uv[3], X[3];
        fitted.evalDerivs(std::clamp(at, a, b), 0, uv, false, false);
        // Past a side (a fit overshooting a pole) the curve is on no point of the surface.
        if (uv[0] != surface.clampToRange(0, uv[0]) || uv[1] != surface.clampToRange(1, uv[1])) return 0.0;
        marcher.surface.evalDerivs(uv[0], uv[1], 0, X, nullptr, false);
        double foot = std::clamp(at + shift, lo, hi);
        const double d = distanceNearParameter(marcher.curve, X, &foot, lo, hi, enough);
        shift = foot - at;
        return d;
    };
    auto sample = [&](double at, double step) {
        const double d = distanceAt(at, std::max(stray, negligible));
        if (d <= stray) return;
        stray = d;
        peak = at;
        reach = step;
    };
    sample(t.front(), 0.0);
    for (size_t i = 0; i + 1 < t.size(); ++i) sample(0.5 * (t[i] + t[i + 1]), t[i + 1] - t[i]);
    sample(t.back(), 0.0);
    if (!(stray > negligible) || !(reach > 0.0)) return stray;
    // A golden-section search for the peak within a marched step either side.
    constexpr double kGolden = 0.6180339887498949;
    double x0 = peak - reach, x1 = peak + reach;
    for (int i = 0; i < 8; ++i) {
        const double p = x1 - kGolden * (x1 - x0), q = x0 + kGolden * (x1 - x0);
        const double dp = distanceAt(p, negligible), dq = distanceAt(q, negligible);
        stray = std::max({stray, dp, dq});
        if (dp > dq) x1 = q;
        else x0 = p;
    }
    return stray;
}

struct Fit {
    SpTgeomBSPLsrf& surface;
    SpTgeomBSPLcrv& curve;
    SpTtolerances& tol;
    double h;
    bool densified;

    // Appends the fit and returns how far its image strays from the curve (-1 when none was made).
    double operator()(Marcher& marcher, int mark, double largest, double outError, SpTrefARRAY<SpTgeomBSPLcrv>& out)
    {
        const int n = marcher.count();
        if (n < 2) return -1.0;
        const double acc = tol.currentAccuracy();
        double tolerances[2];
        for (int k = 0; k < 2; ++k) {
            const double range = marcher.range[k];
            const double net = surface.directionLength(k);
            if (net > 0.0) {
                tolerances[k] = std::min(range * h * acc, range * std::max(1e-4, largest / net));
                tolerances[k] = std::max(tolerances[k], 1e-6);
            } else {
                tolerances[k] = 1e-6;
            }
        }
        // The floor is a share of the curve's extent below a tenth of a unit: a cut's dip of a few
        // thousandths below a torus's seam, in a model read in metres, was fitted straight onto
        // the seam, and the face between them lost its area.
        const double floor3d = std::min(1e-4, 1e-3 * curve.largestExtent());
        SpTfitCHECK3d check{&surface, marcher.points.data(),
                            std::max(floor3d, std::max(tol.linearAccuracy(), 100.0 * outError))};
        auto fitThrough = [&](const SpTfitCHECK3d* check3d) {
            return SpTrefHOLDER<SpTgeomBSPLcrv>(fitPcurveThroughPointsChecked(
                marcher.uv.data(), marcher.tangents.data(), marcher.params.data(), n, tolerances, tol, check3d));
        };
        SpTrefHOLDER<SpTgeomBSPLcrv> fitted = fitThrough(densified ? &check : nullptr);
        // The parameter tolerances alone can take a band that leaves the marched points in space
        // (a gently bending path along a wide surface): such a fit is made again under the check.
        if (fitted && !densified && straightFitLeavesPoints(*fitted, marcher, check.tol3d)) fitted = fitThrough(&check);
        if (!fitted) return -1.0;
        // The image between the marched points is held to the check's 3-D limit too: a fit that
        // strays past it is made again under finer parameter tolerances while that brings it
        // closer. A stray the finer fits keep lies between marched points too far apart for any.
        // A straight fit stays, as above: a wobbling edge's stray is told, not followed (following
        // a cut's wobble about a sphere's latitude turned mesh triangles over along it). Strays
        // below the samples' feet or a thousandth of the limit are not searched for.
        const double negligible = std::max(outError, 1e-3 * check.tol3d);
        double stray = fittedStray(*fitted, marcher, negligible);
        const bool straight = isStraightFit(*fitted);
        for (int refit = 0; refit < kStrayRefits && stray > check.tol3d && !straight; ++refit) {
            const double shrink = std::clamp(0.5 * check.tol3d / stray, 0.01, 0.5);
            for (double& t : tolerances) t *= shrink;
            SpTrefHOLDER<SpTgeomBSPLcrv> finer = fitThrough(&check);
            if (!finer) break;
            const double finerStray = fittedStray(*finer, marcher, negligible);
            if (!(finerStray < stray)) break;
            fitted = std::move(finer);
            stray = finerStray;
        }
        out.append(fitted.get());
        if (mark != -1) {
            fitted->reparametrize(curve.knots()[0], curve.knots()[curve.n() + curve.degree() + 1], tol);
            setIntAttribute(*fitted, "fterr", mark);
        }
        return stray;
    }
};

int fitMark(int first, int second)
{
    const bool firstStopped = first == 2, secondStopped = second == 0 || second == 2;
    if (firstStopped && secondStopped) return 2;
    if (firstStopped) return 0;
    if (secondStopped) return 1;
    return -1;
}

void pushProjectionScales(SpTtolBRACKET& bracket, SpTgeomBSPLsrf& surface, double extent, double h,
                          const SpTtolerances& tol)
{
    bracket.pushScale(std::max(tol.computationalAccuracy, extent * h));
    bracket.pushParameterScale(surface.maxParamSpan() * h);
}

} // namespace

namespace {

double curveWeight(const SpTgeomBSPLcrv& curve, int i)
{
    return curve.controlPoint(i)[SpTgeomBSPLcrv::doublesPerPoint(false, curve.is2D) - 1];
}

} // namespace

bool pcurveOfPlanarSurface(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double h, SpTrefARRAY<SpTgeomBSPLcrv>& out,
                           SpTtolerances& tol, double* error, bool split)
{
    double O[3], X[3], Y[3];
    surface.cornerPoint(0, 0, O);
    surface.cornerPoint(1, 0, X);
    surface.cornerPoint(0, 1, Y);
    double A[3], B[3];
    for (int k = 0; k < 3; ++k) {
        A[k] = X[k] - O[k];
        B[k] = Y[k] - O[k];
    }
    const double aa = dotProduct(A, A, 3), bb = dotProduct(B, B, 3), ab = dotProduct(A, B, 3);
    if (std::sqrt(aa) < kSmallestNormal && std::sqrt(bb) < kSmallestNormal) return false;
    const double det = aa * bb - ab * ab;
    if (!(std::fabs(det) > 0.0)) return false;
    if (error) *error = -1.0;
    const double u0 = surface.rangeStart(0), du = surface.rangeEnd(0) - u0;
    const double v0 = surface.rangeStart(1), dv = surface.rangeEnd(1) - v0;

    SpTrefHOLDER<SpTgeomBSPLcrv> mapped(new SpTgeomBSPLcrv(curve.n(), curve.degree(), curve.nonRational, 1));
    std::copy_n(curve.knots(), curve.knotVector.knotCount(), mapped->knots());
    for (int i = 0; i <= curve.n(); ++i) {
        double P[3];
        curve.getControlPoint(i, P);
        const double w[3] = {P[0] - O[0], P[1] - O[1], P[2] - O[2]};
        const double wa = dotProduct(w, A, 3), wb = dotProduct(w, B, 3);
        // Coordinates along the two legs (they need not be orthogonal).
        const double s = (wa * bb - wb * ab) / det, t = (wb * aa - wa * ab) / det;
        const double uv[3] = {u0 + s * du, v0 + t * dv, 0.0};
        // The weight goes in first: setting a point scales it by the weight already stored.
        if (!curve.nonRational) mapped->controlPoint(i)[2] = curveWeight(curve, i);
        mapped->setControlPoint(i, uv);
    }
    for (int end = 0; end < 2; ++end) {
        double P[3];
        mapped->getControlPoint(end == 0 ? 0 : mapped->n(), P);
        P[0] = surface.clampToRange(0, P[0]);
        P[1] = surface.clampToRange(1, P[1]);
        mapped->setControlPoint(end == 0 ? 0 : mapped->n(), P);
    }
    if (!split) return toQuadraticPcurves(*mapped, surface, h, tol, out, false);
    if (!mapped->nonRational) throwNotBuilt("pcurveOfPlanarSurface of a rational curve, unsplit");
    out.append(mapped.get());
    return true;
}

namespace {

// The first point's foot searched from the start the caller knows, the curve (turned for the
// first pass) ending there. A foot no farther from the surface than twice the curve's end lies
// from the known start (at least ten times the accuracy) is as good as the whole surface's and
// lies on the caller's side of a seam; a farther one sends the search over the whole surface.
int nearStart(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv& curve, const double* C, const double* startUv, double* uv,
              double* foot, double* distance, SpTtolerances& tol, double size, const double* hint)
{
    double end[3], known[3];
    curve.evalDerivs(curve.rangeEnd(), 0, end, true, false);
    surface.evalDerivs(startUv[0], startUv[1], 0, known, nullptr, false);
    *distance = std::max(2.0 * std::sqrt(distanceSquared(end, known, 3)), 10.0 * tol.linearAccuracy());
    uv[0] = startUv[0];
    uv[1] = startUv[1];
    return refineClosestPointOnSurface(surface, C, uv, foot, distance, tol, size, hint, false, nullptr, nullptr,
                                       nullptr);
}

// Planar surfaces take the exact affine map, measured against the surface's whole size.
bool planarShortcut(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double extent, double h,
                    SpTrefARRAY<SpTgeomBSPLcrv>& out, SpTtolerances& tol, double* error, bool split)
{
    const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
    if (!status || !status->planar) return false;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, extent));
    return pcurveOfPlanarSurface(curve, surface, h, out, tol, error, split);
}

} // namespace

int computePcurveOnSurface(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double tolerance, double size,
                           SpTrefARRAY<SpTgeomBSPLcrv>& out, SpTtolerances& tol, double* error, bool interpolate,
                           const double* startUv, bool drifting)
{
    if (interpolate) throwNotBuilt("computePcurveOnSurface interpolating the marched points");
    *error = -1.0;
    const double extent = surface.largestExtent();
    const double h = toleranceFactor(tolerance, extent, tol.computationalAccuracy);
    if (planarShortcut(curve, surface, extent, h, out, tol, error, false)) return kFound;
    SpTtolBRACKET bracket(tol);
    pushProjectionScales(bracket, surface, extent, h, tol);
    Samples s;
    bool densified = false;
    if (!sampleCurve(curve, size, s, &densified)) return kFailed;
    const int n = s.count();
    const int start = chooseStartSample(s, curve);
    const int total = s.count();
    const int budget = kPointBudget / total;
    const double first = curve.knots()[0], last = curve.knots()[curve.n() + curve.degree() + 1];

    // First pass: from the start sample back to the curve's start, along the reversed curve.
    ReversalGuard reversal{curve};
    reversal.flip();
    Samples back;
    for (int i = start; i >= 0; --i) {
        back.points.insert(back.points.end(), s.point(i), s.point(i) + 3);
        back.params.push_back(first + last - s.params[static_cast<size_t>(i)]);
    }
    double C[6];
    curve.evalDerivs(back.params[0], 1, C, false, false);
    double hint[3] = {-C[3], -C[4], -C[5]};
    const bool hasHint = vectorLength(hint, 3) > 0.0;
    double uv[2], foot[3], distance = DBL_MAX;
    int startCode;
    {
        SpTtolBRACKET accuracy(tol);
        accuracy.pushAccuracy(0.1 * tol.currentAccuracy());
        if (startUv)
            startCode = nearStart(surface, curve, C, startUv, uv, foot, &distance, tol, size, hasHint ? hint : nullptr);
        else
            startCode = closestPointNearSurface(surface, C, uv, foot, &distance, tol, size, hasHint ? hint : nullptr,
                                                kStartOnSurface * tol.linearAccuracy());
    }
    if (startCode & kSearchFailureBits) return startCode;
    const int sideBit = startCode & kOnCollapsedSide;
    Stats stats;
    if (drifting) stats.drift = 2.0;
    stats.add(distance, distance);
    stats.accepted = 1;
    Marcher marcher(surface, curve, tol, size, stats, total);
    double tangent[2];
    if (!marcher.mapTangent(uv, C + 3, tangent)) return kFailed | sideBit;
    marcher.append(uv, tangent, C, back.params[0]);
    Fit fit{surface, curve, tol, h, densified};

    const int firstPass = marcher.march(back, budget, 0);
    if (firstPass < 0) return kFailed | sideBit;
    marcher.reverse(first, last);
    reversal.flip();
    if (firstPass == 0) {
        fit(marcher, 2, stats.largest, *error, out);
        return kFound | sideBit;
    }

    // Second pass: from the start sample to the curve's end.
    curve.evalDerivs(s.params[static_cast<size_t>(start)], 1, C, false, false);
    if (!std::isfinite(C[0])) {
        fit(marcher, 1, stats.largest, *error, out);
        return kFailed | sideBit;
    }
    if (!marcher.mapTangent(marcher.current(), C + 3, tangent)) return kFailed | sideBit;
    marcher.tangents[marcher.tangents.size() - 2] = tangent[0];
    marcher.tangents[marcher.tangents.size() - 1] = tangent[1];
    Samples ahead;
    ahead.points.assign(s.point(start), s.point(total - 1) + 3);
    ahead.params.assign(s.params.begin() + start, s.params.end());
    const int remaining = std::max(total - start, 1);
    const int secondPass = marcher.march(ahead, std::max(0, kPointBudget - marcher.count()) / remaining, 0);
    if (secondPass < 0 || marcher.count() == 0) return kFailed | sideBit;
    if (stats.accepted > 0.6 * n) *error = stats.footLargest;
    const double stray = fit(marcher, fitMark(firstPass, secondPass), stats.largest, *error, out);
    // The error is the farther of the samples' feet and the fitted curve's image.
    if (*error >= 0.0) *error = std::max(*error, stray);
    return kFound | sideBit;
}

int computePcurveFromStart(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double tolerance, SpTtolerances& tol,
                           double size, SpTrefARRAY<SpTgeomBSPLcrv>& out, const double* startUv)
{
    const double extent = surface.largestExtent();
    const double h = toleranceFactor(tolerance, extent, tol.computationalAccuracy);
    if (planarShortcut(curve, surface, extent, h, out, tol, nullptr, true)) return kFound;
    SpTtolBRACKET bracket(tol);
    pushProjectionScales(bracket, surface, extent, h, tol);
    Samples s;
    bool densified = false;
    if (!sampleCurve(curve, size, s, &densified)) return kFailed;
    const int budget = kPointBudget / s.count();
    double C[6];
    curve.evalDerivs(s.params[0], 1, C, false, false);
    double uv[2] = {startUv[0], startUv[1]}, foot[3], distance = DBL_MAX;
    Stats stats;
    {
        SpTtolBRACKET accuracy(tol);
        accuracy.pushAccuracy(0.1 * tol.currentAccuracy());
        if (!(refineClosestPointOnSurface(surface, C, uv, foot, &distance, tol, size, C + 3, false, nullptr, nullptr,
                                          nullptr) &
              kSearchFailureBits))
            stats.add(distance, distance);
    }
    stats.accepted = 1;
    Marcher marcher(surface, curve, tol, size, stats, s.count());
    double tangent[2];
    if (!marcher.mapTangent(uv, C + 3, tangent)) return kFailed;
    marcher.append(uv, tangent, C, s.params[0]);
    const int pass = marcher.march(s, budget, 0);
    if (pass < 0 || marcher.count() == 0) return kFailed;
    double outError = -1.0;
    if (stats.accepted > 0.6 * s.count()) outError = stats.footLargest;
    Fit fit{surface, curve, tol, h, densified};
    fit(marcher, pass == 1 ? -1 : 1, stats.largest, outError, out);
    return kFound;
}
