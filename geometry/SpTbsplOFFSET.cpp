// The exact offset surface: evaluation from the base's derivatives, curvatures, frames, corner
// points, closedness, transforms and iso-curves.
#include "geometry/SpTbsplOFFSET.h"

#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/Conics.h"
#include "geometry/CurveShape.h"
#include "geometry/PointArray.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SurfaceCurvature.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Together the limits let a search leave its starting parameter by at most a tenth of the range,
// 20 steps of 0.005 each.
constexpr int kMaxMoves = 20;
constexpr double kMoveFraction = 0.005;

double* distanceField(SpTgeomBSPLsrf& s)
{
    if (auto* offset = dynamic_cast<SpTbsplOFFSET*>(&s)) return &offset->offsetDistance;
    // A kind-11 record that is not an offset surface has no distance to change.
    thread_local double none;
    // The variable is cleared on each call, so a distance written through a pointer from an
    // earlier call is not read back as if it belonged to this surface.
    none = 0.0;
    return &none;
}

SpTgeomBSPLsrf* makeSizedOffset(int nU, int nV, int pU, int pV, uint8_t nonRational, double* block, uint8_t uClosed,
                                uint8_t vClosed, double distance)
{
    return new SpTbsplOFFSET(nU, nV, pU, pV, nonRational, block, uClosed, vClosed, kSrfOffset, distance);
}

// The hooks are filled as a side effect of initialising this constant, during static
// initialisation. Initialisers in other translation units cannot count on them, as the order
// between units is not fixed.
const bool hooksFilled = [] {
    offsetSurfaceHooks.distance = distanceField;
    offsetSurfaceHooks.makeSized = makeSizedOffset;
    return true;
}();

// This uses the outermost knots, while rangeMiddle uses the valid parameter range; the two agree
// when the outermost knots coincide with the range ends.
double knotMiddle(const SpTknotVEC& kv) { return 0.5 * (kv.knots[0] + kv.knots[kv.lastIndex()]); }
double rangeMiddle(const SpTknotVEC& kv) { return 0.5 * (kv.rangeStart() + kv.rangeEnd()); }

void addScaled(double* out, const double* a, double s)
{
    for (int i = 0; i < 3; ++i) out[i] += s * a[i];
}

// Derivatives of S + d N / |N| (N = Su x Sv) from the base record D (S, Su, Sv, Suu, Suv, Svv);
// the second derivatives leave out the base's third derivatives. False when N vanishes.
bool offsetDerivatives(const double* D, double d, int order, double* out)
{
    // D holds six triples in the order S, Su, Sv, Suu, Suv, Svv, and out has the same layout. D's
    // point is not read and out[0..2] is not written, so the caller supplies the position.
    const double *Su = D + 3, *Sv = D + 6, *Suu = D + 9, *Suv = D + 12, *Svv = D + 15;
    double N[3], Nu[3], Nv[3], t[3];
    crossProduct(N, Su, Sv);
    const double l = vectorLength(N, 3);
    // The negated comparison also rejects a NaN length, and the second test catches a length so
    // small that d / l overflows.
    if (!(l > 0.0) || !std::isfinite(d / l)) return false;
    crossProduct(Nu, Suu, Sv);
    crossProduct(t, Su, Suv);
    addScaled(Nu, t, 1.0);
    crossProduct(Nv, Suv, Sv);
    crossProduct(t, Su, Svv);
    addScaled(Nv, t, 1.0);
    // Since (N / l)u = Nu / l - (N . Nu) N / l^3, M and G are those two factors times d. For a
    // cylinder of radius 2 with Su = (0,2,0), Sv = (0,0,1), Suu = (-2,0,0) and d = 1, N is
    // (2,0,0), Nu is (0,2,0) and M is 0.5, giving an offset Su of (0,3,0), as a radius of 3
    // requires.
    const double M = d / l, G = d / (l * l * l);
    const double nNu = dotProduct(N, Nu, 3), nNv = dotProduct(N, Nv, 3);
    for (int i = 0; i < 3; ++i) {
        out[3 + i] = Su[i] + M * Nu[i] - G * nNu * N[i];
        out[6 + i] = Sv[i] + M * Nv[i] - G * nNv * N[i];
    }
    if (order < 2) return true;
    double Nuu[3], Nuv[3], Nvv[3];
    // Differentiating N twice in u yields Suu x Suv twice, hence the doubling below, and likewise
    // Suv x Svv in v. In the mixed case Suv x Suv is zero, which leaves Suu x Svv once.
    crossProduct(Nuu, Suu, Suv);
    crossProduct(Nuv, Suu, Svv);
    crossProduct(Nvv, Suv, Svv);
    for (int i = 0; i < 3; ++i) {
        Nuu[i] *= 2.0;
        Nvv[i] *= 2.0;
    }
    // H is d / l^5. The coefficients cuu, cvv and cuv gather what multiplies N itself when 1 / |N|
    // is differentiated twice.
    const double H = G / (l * l);
    const double cuu = 3.0 * H * nNu * nNu - G * (dotProduct(Nu, Nu, 3) + dotProduct(N, Nuu, 3));
    const double cvv = 3.0 * H * nNv * nNv - G * (dotProduct(Nv, Nv, 3) + dotProduct(N, Nvv, 3));
    const double cuv = 3.0 * H * nNu * nNv - G * (dotProduct(Nu, Nv, 3) + dotProduct(N, Nuv, 3));
    for (int i = 0; i < 3; ++i) {
        out[9 + i] = Suu[i] + M * Nuu[i] - 2.0 * G * nNu * Nu[i] + cuu * N[i];
        out[12 + i] = Suv[i] + M * Nuv[i] - G * (nNv * Nu[i] + nNu * Nv[i]) + cuv * N[i];
        out[15 + i] = Svv[i] + M * Nvv[i] - 2.0 * G * nNv * Nv[i] + cvv * N[i];
    }
    return true;
}

// Number of doubles in a record: the point alone, with the two first derivatives, or with the
// three second derivatives as well.
int derivativeCount(int order) { return order <= 0 ? 3 : (order == 1 ? 9 : 18); }

} // namespace

// ---- construction -----------------------------------------------------------------------------

SpTbsplOFFSET::SpTbsplOFFSET(const SpTgeomBSPLsrf& surface, double d)
    : SpTgeomBSPLsrf(surface), offsetDistance(d + offsetDistanceOf(surface))
{
}

// Stores d as given. The constructor from a surface instead adds the distance that surface already
// has, so offsetting by 2 a surface whose distance is 3 gives 5.
SpTbsplOFFSET::SpTbsplOFFSET(int nU, int nV, int pU, int pV, uint8_t nonRationalFlag, double* block,
                             uint8_t uClosedFlag, uint8_t vClosedFlag, int kindValue, double d)
    : SpTgeomBSPLsrf(nU, nV, pU, pV, nonRationalFlag, block, uClosedFlag, vClosedFlag, kindValue), offsetDistance(d)
{
}

// ---- points, normals and derivatives ----------------------------------------------------------

int SpTbsplOFFSET::basePointNormal(double u, double v, double* point, double* normal, int* degenerate,
                                   const uint8_t* bias)
{
    // The base's evaluators are called by name: through the virtual table they would reach the
    // offset's own derivatives again.
    double d[18];
    // First derivatives suffice at a regular point. Only when they give no normal is the base
    // evaluated again to second order, and the normal sought from the larger record.
    SpTgeomBSPLsrf::evalDerivs(u, v, 1, d, bias, false);
    int rc = unitNormalAt(d, normal, degenerate, false);
    if (rc != 1) {
        SpTgeomBSPLsrf::evalDerivs(u, v, 2, d, bias, false);
        rc = unitNormalAt(d, normal, degenerate, true);
    }
    std::copy_n(d, 3, point);
    if (rc != 1) return 8;
    // Where Su vanishes on an edge, Su a step h inside is about h Suv, so the normal there follows
    // h Suv x Sv. At the low end h is positive, at the high end negative, which is why the sign
    // turns past the middle. The code is read here even after success, so unitNormalAt has to set
    // it on each call.
    const bool flip = (*degenerate == 1 && u > rangeMiddle(uKnots)) || (*degenerate == 0 && v > rangeMiddle(vKnots));
    if (flip)
        for (int i = 0; i < 3; ++i) normal[i] = -normal[i];
    return 1;
}

int SpTbsplOFFSET::evalPointNormal(double u, double v, double* point, double* normal, int* degenerate,
                                   const uint8_t* bias)
{
    const int rc = basePointNormal(u, v, point, normal, degenerate, bias);
    // On failure the point stays on the base surface, so a caller must look at the return code
    // before taking it as an offset point.
    if (rc == 1) addScaled(point, normal, offsetDistance);
    return rc;
}

void SpTbsplOFFSET::evalDerivsAt(const double* uv, int order, double* out, const uint8_t* bias, bool derivativesOnly)
{
    evalDerivs(uv[0], uv[1], order, out, bias, derivativesOnly);
}

void SpTbsplOFFSET::evalDerivs(double u, double v, int order, double* out, const uint8_t* bias, bool derivativesOnly)
{
    order = std::clamp(order, 0, 2);
    // The status describes the latest call alone. evalFrame and principalCurvatures read it
    // straight after evaluating, before another evaluation can replace it.
    evalStatus = 1;
    double normal[3];
    int code = -1;
    const int rc = evalPointNormal(u, v, out, normal, &code, bias);
    // A point with a usable normal is complete here, even on a degenerate edge, because the
    // position needs no derivatives of the normal.
    if (rc == 1 && order == 0) return;
    double D[18];
    bool found = rc == 1;
    if (code == -1 && rc == 1) {
        // The position is already in out and offsetDerivatives does not read D's point, so
        // derivatives alone are requested.
        SpTgeomBSPLsrf::evalDerivs(u, v, 2, D, bias, true);
    } else {
        // Step off the degenerate point towards the middle of the knots until Su x Sv has length.
        const double du = kMoveFraction * (rangeEnd(0) - rangeStart(0)) * (u > knotMiddle(uKnots) ? -1.0 : 1.0);
        const double dv = kMoveFraction * (rangeEnd(1) - rangeStart(1)) * (v > knotMiddle(vKnots) ? -1.0 : 1.0);
        double mu = u, mv = v;
        // The search starts afresh even if a normal was found from second derivatives, since
        // offsetDerivatives divides by |Su x Sv|, which vanishes at the degenerate point itself.
        // At least one step is therefore taken.
        found = false;
        for (int step = 0; step < kMaxMoves && !found; ++step) {
            // Code 1 moves u, code 0 moves v and code 2 moves both. On the range 0 to 1, a start
            // at u = 0 tries 0.005, 0.01 and so on; a start at u = 1 tries 0.995, 0.99.
            if (code == 1 || code == 2) mu += du;
            if (code == 0 || code == 2) mv += dv;
            SpTgeomBSPLsrf::evalDerivs(mu, mv, 2, D, bias, false);
            int unused;
            found = unitNormalAt(D, normal, &unused, false) == 1;
        }
        // The position is replaced by that of the moved parameters only if the original point had
        // no normal. Otherwise out keeps the exact position, and just the derivatives come from
        // nearby.
        if (found && rc != 1 && !derivativesOnly)
            for (int i = 0; i < 3; ++i) out[i] = D[i] + offsetDistance * normal[i];
        if (order == 0) {
            if (!found) evalStatus = 8;
            return;
        }
    }
    if (found && offsetDerivatives(D, offsetDistance, order, out)) return;
    // No normal even after the moves: the offset has no derivatives here. Report it and hand out
    // the base's, which are finite, rather than dividing by the vanished normal.
    evalStatus = 8;
    double base[18];
    SpTgeomBSPLsrf::evalDerivs(u, v, order, base, bias, false);
    // Only the derivative triples are overwritten, out[3..8] for order 1 and out[3..17] for order
    // 2; the position stays as set above.
    std::copy(base + 3, base + derivativeCount(order), out + 3);
}

int SpTbsplOFFSET::evalFrame(double u, double v, double* frame)
{
    // The base procedure reaches this class's derivatives through the virtual table.
    const int rc = SpTgeomBSPLsrf::evalFrame(u, v, frame);
    // An error from the base comes first. If the base reports success, the status still has to be
    // checked, or a frame built on the fallback derivatives would pass as good.
    return (rc == 1 && evalStatus != 1) ? evalStatus : rc;
}

// Takes H and K from the base's fundamental forms, converts them to the offset by the
// parallel-surface formulas, and then solves for the directions in the offset's own derivatives.
// The curvatures are signed relative to N.
int SpTbsplOFFSET::principalCurvatures(double u, double v, double* k1, double* dir1, double* k2, double* dir2)
{
    double point[3], N[3];
    int degenerate;
    const int rc = evalPointNormal(u, v, point, N, &degenerate, nullptr);
    if (rc != 1) return rc;
    double D[18];
    SpTgeomBSPLsrf::evalDerivs(u, v, 2, D, nullptr, false);
    // Fills E, F, G of the first form and then the three second-form coefficients. The same N
    // serves the base and the offset, whose normals are parallel at corresponding points.
    auto forms = [&](const double* d, double* f) {
        f[0] = dotProduct(d + 3, d + 3, 3);
        f[1] = dotProduct(d + 3, d + 6, 3);
        f[2] = dotProduct(d + 6, d + 6, 3);
        f[3] = dotProduct(N, d + 9, 3);
        f[4] = dotProduct(N, d + 12, 3);
        f[5] = dotProduct(N, d + 15, 3);
    };
    double f[6];
    forms(D, f);
    const double det = f[0] * f[2] - f[1] * f[1];
    // The determinant equals |Su x Sv| squared and is divided by twice below, so a vanishing one
    // has to be turned away first.
    if (std::fabs(det) < 1e-30) return kCurvSingularMetric;
    const double H = (f[3] * f[2] - 2.0 * f[4] * f[1] + f[5] * f[0]) / (2.0 * det);
    const double K = (f[3] * f[5] - f[4] * f[4]) / det;
    const double d = offsetDistance;
    const double scale = 1.0 - 2.0 * H * d + K * d * d;
    // The offset passes through a centre of curvature: a cusp without curvatures.
    if (!(std::fabs(scale) > 1e-30)) return 8;
    // A cylinder of radius 2 with outward N has H = -0.25 and K = 0. With d = 1, scale is 1.5, Hd
    // is -1/6 and Kd is 0, so the curvatures are -1/3 and 0, those of a cylinder of radius 3.
    const double Hd = (H - d * K) / scale, Kd = K / scale;
    // In exact arithmetic the difference is ((k1 - k2) / 2) squared. Rounding can push it just
    // below zero where both curvatures are equal, and the absolute value then avoids a NaN. k1 is
    // never the larger of the two.
    const double w = std::sqrt(std::fabs(Hd * Hd - Kd));
    *k1 = Hd - w;
    *k2 = Hd + w;
    double O[18];
    evalDerivs(u, v, 2, O, nullptr, false);
    if (evalStatus != 1) return evalStatus;
    // The third derivatives that offsetDerivatives leaves out would change only the tangential
    // part of the second derivatives, so these products with N do not suffer from the omission.
    forms(O, f);
    // A principal direction x Su + y Sv satisfies both rows of (second form - k first form)(x, y)
    // = 0. Adding the rows gives b x + a y = 0, solved by x = a, y = -b. Where the curvatures are
    // equal in all directions a and b vanish, and the code of normalizeVector reports that there
    // is no single direction.
    auto direction = [&](double k, double* out) {
        double t[3];
        const double a = (f[5] + f[4]) - k * (f[2] + f[1]);
        const double b = (f[4] + f[3]) - k * (f[1] + f[0]);
        for (int i = 0; i < 3; ++i) t[i] = a * O[3 + i] - b * O[6 + i];
        return normalizeVector(out, t, 3);
    };
    // k1 and k2 are already written at this point, so a failing direction still leaves them set;
    // dir2 is not touched when dir1 fails.
    const int first = direction(*k1, dir1);
    if (first != 1) return first;
    return direction(*k2, dir2);
}

int SpTbsplOFFSET::evalPointNormalRobust(double u, double v, double* point, double* normal, int* degenerate)
{
    int rc = basePointNormal(u, v, point, normal, degenerate, nullptr);
    if (rc != 1) {
        double du = kMoveFraction * (rangeEnd(0) - rangeStart(0));
        double dv = kMoveFraction * (rangeEnd(1) - rangeStart(1));
        if (u > knotMiddle(uKnots)) du = -du;
        if (v > knotMiddle(vKnots)) dv = -dv;
        for (int step = 0; step < kMaxMoves && rc != 1; ++step) {
            // Any code other than 0 and 1 moves both parameters. The code of the first failure
            // steers every step, because the results of the later tests go into a local variable.
            if (*degenerate != 0) u += du;
            if (*degenerate != 1) v += dv;
            double d[9];
            int code;
            SpTgeomBSPLsrf::evalDerivs(u, v, 1, d, nullptr, false);
            std::copy_n(d, 3, point);
            if (unitNormalAt(d, normal, &code, false) == 1) rc = 1;
        }
        if (rc != 1) {
            // With no normal after all the moves, the x axis is handed out with return code 0. The
            // point is still displaced along it below, so the caller has to check the code to tell
            // this case apart.
            normal[0] = 1.0;
            normal[1] = normal[2] = 0.0;
            rc = 0;
        }
    }
    addScaled(point, normal, offsetDistance);
    return rc;
}

void SpTbsplOFFSET::cornerPoint(int uEnd, int vEnd, double* out) const
{
    const double u = uEnd ? rangeEnd(0) : rangeStart(0);
    const double v = vEnd ? rangeEnd(1) : rangeStart(1);
    // evalDerivs writes evalStatus and so is not const; asking for a corner overwrites the status
    // of an earlier evaluation.
    const_cast<SpTbsplOFFSET*>(this)->evalDerivs(u, v, 0, out, nullptr, false);
}

void SpTbsplOFFSET::transform(const SpTviewMATRIX& matrix)
{
    SpTgeomBSPLsrf::transform(matrix);
    SpTmatrixPARTS parts;
    constexpr double kAngle = 1.7453292519943296e-05; // 0.001 degree
    // A negative result or one without the scaling bit leaves the distance exactly as it was.
    // Otherwise it is multiplied by the mean of the three scales: with 2, 2, 2 a distance of 0.5
    // becomes 1.
    const int16_t flags = matrix.decomposeToView(&parts, 1e-4, kAngle, kAngle);
    if (flags >= 0 && (flags & kMatScaled))
        offsetDistance *= (parts.scale[0] + parts.scale[1] + parts.scale[2]) / 3.0;
}

// ---- closedness and iso-curves ---------------------------------------------------------------

namespace {

// Sample parameters of a curve by the fineness rule without a length criterion, at least 3.
std::vector<double> sampleParams(SpTgeomBSPLcrv& curve, float fineness)
{
    int count = 0;
    double* params = nullptr;
    curve.tessellate(fineness, 0.0, &count, nullptr, &params, 3);
    // The array is taken over before the checks, so it is freed on every way out, also when
    // building the vector throws.
    std::unique_ptr<double[]> owned(params);
    if (!params || count <= 0) return {};
    return std::vector<double>(params, params + count);
}

// The surface parameters of the point at t along direction on the line at value.
void isoParams(int direction, double value, double t, double* uv)
{
    // For direction 1, value 0.3 and t = 0.7 the result is u = 0.3, v = 0.7.
    uv[direction] = t;
    uv[1 - direction] = value;
}

// Offset points and unit tangents along direction at the parameters, interpolated within tolerance.
SpTgeomBSPLcrv* interpolateOffsetIso(SpTbsplOFFSET& s, int direction, double value, const std::vector<double>& params,
                                     double tolerance)
{
    // Without the interpolation there is no iso-curve to give: the public calls answer null
    // rather than throw through their callers.
    if (params.size() < 2 || !interpolateCurveThroughPoints) return nullptr;
    std::vector<double> points(3 * params.size()), tangents(3 * params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        double uv[2], d[9];
        isoParams(direction, value, params[i], uv);
        s.evalDerivs(uv[0], uv[1], 1, d, nullptr, false);
        std::copy_n(d, 3, &points[3 * i]);
        // The tangent is Su at d + 3 for direction 0 and Sv at d + 6 for direction 1. One that
        // cannot be normalised is stored as zero.
        if (normalizeVector(&tangents[3 * i], d + 3 + 3 * direction, 3) != 1) std::fill_n(&tangents[3 * i], 3, 0.0);
    }
    return interpolateCurveThroughPoints(points.data(), tangents.data(), static_cast<int>(params.size()), tolerance,
                                         params.data());
}

// The pushes of the iso-curve operations: the surface's size and its mean parameter span.
struct IsoScope {
    SpTtolBRACKET bracket;
    IsoScope(SpTbsplOFFSET& s, SpTtolerances& tol) : bracket(tol)
    {
        bracket.pushScale(s.largestExtent());
        bracket.pushParameterScale(meanParamSpan(s));
    }
};

} // namespace

bool SpTbsplOFFSET::isClosedInDirection(int direction, double tolerance) const
{
    if (direction != 0 && direction != 1) return false;
    auto& self = const_cast<SpTbsplOFFSET&>(*this);
    // The direction names the parameter that runs along the two compared edges; the test is
    // whether they meet across the other one. For direction 0, points at v = start and v = end are
    // compared at equal u.
    const int o = 1 - direction;
    const double lo = rangeStart(o), hi = rangeEnd(o);
    // The base's line is used just to choose sample parameters; the points compared below are
    // evaluated on the offset. The qualified call avoids building the offset's own iso-curve.
    SpTrefHOLDER<SpTgeomBSPLcrv> side(self.SpTgeomBSPLsrf::isoCurve(lo, direction));
    if (!side) return false;
    const std::vector<double> ts = sampleParams(*side, 1.5f);
    std::vector<double> first(3 * ts.size()), second(3 * ts.size());
    for (size_t i = 0; i < ts.size(); ++i) {
        double uv[2];
        isoParams(direction, lo, ts[i], uv);
        self.evalDerivs(uv[0], uv[1], 0, &first[3 * i], nullptr, false);
        isoParams(direction, hi, ts[i], uv);
        self.evalDerivs(uv[0], uv[1], 0, &second[3 * i], nullptr, false);
        if (distanceSquared(&first[3 * i], &second[3 * i], 3) > tolerance * tolerance) return false;
    }
    // Coinciding edges are not enough, since a strip narrower than the tolerance would pass too.
    // Some line across has to be longer than seven times the gap at its ends: for a gap of 0.01,
    // longer than 0.07. A surface collapsed to a point therefore counts as open.
    for (size_t i = 0; i < ts.size(); ++i) {
        const double gap = std::sqrt(distanceSquared(&first[3 * i], &second[3 * i], 3));
        SpTrefHOLDER<SpTgeomBSPLcrv> across(self.SpTgeomBSPLsrf::isoCurve(ts[i], o));
        if (!across) continue;
        double sum = 0.0, previous[3], point[3];
        const std::vector<double> ss = sampleParams(*across, 1.5f);
        for (size_t k = 0; k < ss.size(); ++k) {
            double uv[2];
            isoParams(o, ts[i], ss[k], uv);
            self.evalDerivs(uv[0], uv[1], 0, point, nullptr, false);
            if (k > 0) sum += std::sqrt(distanceSquared(previous, point, 3));
            std::copy_n(point, 3, previous);
            if (sum > 7.0 * gap) return true;
        }
    }
    return false;
}

// If the base's line is a circle about the form's axis, its offset is again a circle and is made
// exactly by scaling and shifting the control points. In the remaining cases the offset is sampled
// and interpolated.
SpTgeomBSPLcrv* SpTbsplOFFSET::isoCurve(double value, int direction)
{
    if (direction != 0 && direction != 1) return nullptr;
    SpTtolerances& tol = toleranceSettings;
    IsoScope scope(*this, tol);
    // Held through the work; handed back without a reference when it becomes the result.
    std::unique_ptr<SpTgeomBSPLcrv> base(SpTgeomBSPLsrf::isoCurve(value, direction));
    if (!base) return nullptr;
    SpTknotVEC& kv = base->knotVector;
    // This has to come before breakpointCount is read in the matchCircle call.
    ensureBreakpoints(kv);
    double C[3], r = 0.0, A[3];
    // The analytic form the surface carries, when it was recognised.
    const SpTanalySRF* form = analyticTried ? analyticForm : nullptr;
    if (form && matchCircle(*base, kWholeCurve, C, &r, tol, 4 * (kv.breakpointCount - 1)) && r > 0.0) {
        int kindOfPlane = 0;
        // An iso-line along the turning direction takes the form's axis. On a sphere the other
        // lines are circles too, and the normal of the plane of their control polygon serves as
        // axis. Without an axis the interpolation takes over.
        const bool axisFound = rotationAxisForIso(*form, direction, A) ||
                               (form->type == kAnalySphere &&
                                planeOfControlPolygon(*base, A, &kindOfPlane, tol.planarityTolerance) &&
                                kindOfPlane == kPolygonPlanar);
        double uv[2], P[3], N[3];
        int degenerate;
        isoParams(direction, value, base->rangeStart(), uv);
        // One offset point at the start of the line is enough, because the rotational symmetry
        // gives the same radial and axial displacement all round the circle.
        if (axisFound && evalPointNormal(uv[0], uv[1], P, N, &degenerate, nullptr) == 1) {
            double V[3], R[3], PC[3];
            scaleVector(V, offsetDistance, N, 3);
            const double h = dotProduct(A, V, 3);
            for (int i = 0; i < 3; ++i) {
                R[i] = V[i] - h * A[i];
                PC[i] = P[i] - C[i];
            }
            // The displacement V is split into h along the axis and R in the circle's plane. For r
            // = 2 and |R| = 1, l is 1.5 when R and P - C point the same way, giving radius 3, and
            // 0.5 when they are opposed, giving radius 1.
            const double radial = vectorLength(R, 3) / r;
            const double l = dotProduct(PC, R, 3) > 0.0 ? 1.0 + radial : 1.0 - radial;
            scaleAboutCentre(*base, l, C, h, A);
            return base.release();
        }
    }
    const std::vector<double> params = sampleParams(*base, 2.0f);
    // The whole line is fitted to a tenth of the linear accuracy, while isoCurveSegment uses the
    // full value.
    return interpolateOffsetIso(*this, direction, value, params, 0.1 * tol.linearAccuracy());
}

SpTgeomBSPLcrv* SpTbsplOFFSET::isoCurveSegment(double value, int direction, double b, double e)
{
    if (direction != 0 && direction != 1) return nullptr;
    SpTtolerances& tol = toleranceSettings;
    IsoScope scope(*this, tol);
    SpTrefHOLDER<SpTgeomBSPLcrv> base(SpTgeomBSPLsrf::isoCurve(value, direction));
    if (!base) return nullptr;
    const std::vector<double> samples = sampleParams(*base, 2.0f);
    if (samples.empty()) return nullptr;
    // The interpolation needs rising parameters, so the ends are exchanged here and the finished
    // curve is reversed, which makes it start at the b the caller gave.
    const bool swapped = b > e;
    if (swapped) std::swap(b, e);
    b = std::clamp(b, rangeStart(direction), rangeEnd(direction));
    e = std::clamp(e, rangeStart(direction), rangeEnd(direction));
    size_t i = 0;
    while (i < samples.size() && samples[i] < b) ++i;
    std::vector<double> kept;
    // Only an end strictly between the outer samples is added. With samples 0, 0.25, 0.5, 0.75, 1
    // and the ends 0.3 and 0.6, the loop goes on with 0.5 and closes with 0.6 in place of 0.75.
    if (b > samples.front() && b < samples.back()) kept.push_back(b);
    for (; i < samples.size(); ++i) {
        if (samples[i] < e) {
            // A sample equal to b is skipped, as b has already been entered.
            if (kept.empty() || samples[i] > kept.back()) kept.push_back(samples[i]);
            continue;
        }
        kept.push_back(std::min(samples[i], e));
        break;
    }
    SpTgeomBSPLcrv* curve = interpolateOffsetIso(*this, direction, value, kept, tol.linearAccuracy());
    if (curve && swapped) curve->reverse();
    return curve;
}

// ---- helpers ---------------------------------------------------------------------------------

double meanParamSpan(const SpTgeomBSPLsrf& surface)
{
    // The geometric mean of the two spans: 4 and 9 give 6.
    return std::sqrt((surface.rangeEnd(0) - surface.rangeStart(0)) * (surface.rangeEnd(1) - surface.rangeStart(1)));
}

namespace {

// The cast is unchecked, so Form has to be the class that the type bit names; the switch in
// rotationAxisForIso ensures this.
template <class Form>
void axisAndRow(const SpTanalySRF& form, const double** axis, int32_t* row)
{
    const auto& f = static_cast<const Form&>(form);
    *axis = f.axis;
    *row = f.rowIndex;
}

} // namespace

bool rotationAxisForIso(const SpTanalySRF& form, int direction, double* axis)
{
    const double* a = nullptr;
    int32_t row = -1;
    switch (form.type) {
    case kAnalySphere: axisAndRow<SpTsphere>(form, &a, &row); break;
    case kAnalyTorus: axisAndRow<SpTtorus>(form, &a, &row); break;
    case kAnalyCirCylinder: axisAndRow<SpTcirCYLINDER>(form, &a, &row); break;
    case kAnalyCirCone: axisAndRow<SpTcirCONE>(form, &a, &row); break;
    case kAnalyRevolution: axisAndRow<SpTrevolveSRF>(form, &a, &row); break;
    default: return false;
    }
    // The axis is written, at unit length, only if the form turns along the requested direction.
    // Elliptic forms, planes and extrusions have ended in the default case, as they have no
    // rotation axis to offer.
    return row == direction && normalizeVector(axis, a, 3) == 1;
}

void scaleAboutCentre(SpTgeomBSPLcrv& curve, double l, const double* C, double h, const double* A)
{
    // Promotion comes before dim is read, because it changes the point layout and the loop needs a
    // third coordinate.
    if (curve.is2D) curve.promoteTo3D();
    const int dim = curve.dim;
    for (int i = 0; i <= curve.n(); ++i) {
        double* p = curve.controlPoint(i);
        const double w = curve.nonRational ? 1.0 : p[dim - 1];
        // Maps P to C + l (P - C) + h A on points stored multiplied by their weight, which is why
        // C and A carry w; the weight itself stays. With C = 1, P = 3, w = 0.5 and l = 1.5, the
        // stored 1.5 becomes -0.25 + 2.25 = 2, that is 4 after division.
        for (int k = 0; k < 3; ++k) p[k] = (1.0 - l) * w * C[k] + l * p[k] + h * w * A[k];
    }
    // Whatever was cached from the old control points no longer fits the moved curve.
    curve.clearCaches(true);
}
