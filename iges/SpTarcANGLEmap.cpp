// The arc angle map, the seam cut, and the exact mappings of parameter-space curves on surfaces
// of revolution and on tabulated cylinders with circular or elliptic directrices.
#include "iges/SpTarcANGLEmap.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/PointWalkers.h"
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/CurveClamping.h"
#include "geometry/LinearSolvers.h"
#include "geometry/ParallelCircles.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "iges/SpTigesCONVERT.h"
#include "iges/SpTigesCURVES.h"
#include "iges/SpTigesSTRUCTURE.h"
#include "iges/SpTigesSURFACES.h"

namespace {

// Turns angles on circular and elliptic arcs into parameters of the quadratic B-splines that carry
// them, and uses this to re-express p-curves on surfaces of revolution and tabulated cylinders. A
// map tabulates the angles at the joints of the arc's segments, then finds the segment of an angle
// and solves a quadratic in it; it has to be built with a frame before it is asked. The surface
// mappings build their maps, sample each piece of the p-curve, map every sample, cut the samples
// at the seam where there is one and fit 2-D curves to the runs. Accuracies come from the global
// tolerance settings.
constexpr double kPi = 3.141592653589793;

// Slack at the ends of the table, and how close to the seam a point counts as on it.
constexpr double kEndSlack = 0.005;
constexpr double kOnSeam = 1e-4;
// Composite members nested deeper than this are not walked (a damaged file may ring them).
constexpr int kCompositeDepth = 16;

double accuracy()
{
    return toleranceSettings.computationalAccuracy;
}

} // namespace

// ---- the angle map --------------------------------------------------------------------------

SpTarcANGLEmap::SpTarcANGLEmap(const SpTgeomBSPLcrv& source, int32_t kind, double axisRatio)
    : arc(new SpTgeomBSPLcrv(source)), kind(kind), axisRatio(axisRatio)
{
    // The map works on its own counted copy of the arc, so rebasing it later leaves the caller's
    // curve as it was.
    SpTrCOUNT::addRef(arc);
}

SpTarcANGLEmap::~SpTarcANGLEmap()
{
    SpTrCOUNT::release(arc);
}

// Needs a quadratic arc whose segments meet at double knots. The frame is an origin followed by
// three axes; angles are measured about the third, from the first.
void SpTarcANGLEmap::build(const double* f)
{
    std::copy_n(f, 12, frame);
    const SpTviewMATRIX T(f, true);
    const int n = arc->n();
    // Each segment uses three control points and shares its end points: five points (n = 4) make
    // two segments, joined at points 0, 2 and 4.
    count = n / 2;
    localPoints.assign(2 * (size_t(n) + 1), 0.0);
    for (int i = 0; i <= n; ++i) {
        const double* q = arc->controlPoint(i);
        const double w = arc->nonRational ? 1.0 : q[arc->dim - 1];
        double x[3] = {q[0], q[1], arc->is2D ? 0.0 : q[2]};
        // Homogeneous: the weight scales the translation.
        double out[3];
        for (int j = 0; j < 3; ++j) out[j] = x[0] * T.m[0][j] + x[1] * T.m[1][j] + x[2] * T.m[2][j] + w * T.m[3][j];
        // Only the weighted x and y are kept. A positive weight multiplies both alike, so it
        // changes neither the angle nor the zeros of the equation solved later.
        localPoints[2 * size_t(i)] = out[0];
        localPoints[2 * size_t(i) + 1] = out[1];
    }
    table.assign(size_t(count) + 1, 0.0);
    if (count < 1) return;
    // Multiplying y by the axis ratio turns a point of an ellipse into one of a circle: with half
    // axes 4 and 2 the ratio is 2, and (4 cos t, 2 sin t) gives back t.
    double a0 = std::atan2(axisRatio * localPoints[1], localPoints[0]);
    if (a0 < 0.0) a0 += kTwoPi;
    // A start just short of a full turn is rounding of zero; left alone, it would push the whole
    // table up by one turn.
    if (std::abs(a0 - kTwoPi) < accuracy()) a0 = 0.0;
    table[0] = a0;
    for (int j = 1; j <= count; ++j) {
        const double a = std::atan2(axisRatio * localPoints[4 * size_t(j) + 1], localPoints[4 * size_t(j)]);
        // atan2 jumps at pi, so each angle is taken on the turn nearest to the one before. Joints
        // at 0, 90, 180 and 270 degrees come out as 0, 90, 180 and -90, and the last becomes 270.
        table[size_t(j)] = unwrapAngleNear(table[size_t(j) - 1], a);
    }
    const double k0 = arc->rangeStart(), k1 = arc->rangeEnd();
    // The inner entries are moved so that the table starts at the arc's range start. The first
    // entry has to be overwritten after the loop, which still subtracts it; both ends then match
    // the range exactly.
    for (int j = 1; j < count; ++j) table[size_t(j)] = table[size_t(j)] - table[0] + k0;
    table[0] = k0;
    table[size_t(count)] = k1;
}

// Finds the first segment ending beyond the angle and solves for the point on it. The table's
// angles are also used as angles in the frame, so an arc whose range does not start at its start
// angle may find no root; rebaseToZero brings the two together.
bool SpTarcANGLEmap::paramAtAngle(double a, double* t, bool wrap) const
{
    if (count < 1 || !std::isfinite(a)) return false;
    const double first = table.front(), last = table.back(), e = accuracy();
    if (wrap) {
        // Counted turns: a huge angle would otherwise take for ever.
        for (int k = 0; a < first - kEndSlack && k < 64; ++k) a += kTwoPi;
        for (int k = 0; a > last + kEndSlack && k < 64; ++k) a -= kTwoPi;
    }
    // Angles up to 0.005 outside the table are still taken for its ends; anything further is
    // refused.
    if (a < first - kEndSlack) return false;
    const double* knots = arc->knots();
    if (a < first + e) {
        *t = arc->rangeStart();
        return true;
    }
    for (int j = 1; j <= count; ++j) {
        // An angle within e of the segment's end is left to the joint test below, which returns
        // the knot itself instead of a computed root.
        if (a < table[size_t(j)] - e) {
            const double c = std::cos(a), s = std::sin(a);
            double h[3];
            for (int k = 0; k < 3; ++k) {
                const double X = localPoints[2 * (2 * size_t(j) - 2 + size_t(k))];
                const double Y = localPoints[2 * (2 * size_t(j) - 2 + size_t(k)) + 1];
                // With weighted points this is sin(a - t) up to a positive factor, so it vanishes
                // where the arc point lies at angle a, and also at the opposite angle.
                h[k] = s * X - c * axisRatio * Y;
            }
            double r1 = 0.0, r2 = 0.0;
            int status = 0;
            // The three values are Bernstein coefficients, rewritten here in powers of u. For a
            // quarter circle and a = 45 degrees they are 0.707, 0 and -0.707, which leaves -1.414
            // u + 0.707 = 0 and u = 0.5.
            const int roots = solveQuadratic(h[0] - 2 * h[1] + h[2], 2 * (h[1] - h[0]), h[0], e, &r1, &r2, &status);
            if (roots < 1) return false;
            double u = r1;
            // Of two roots the one inside the segment is wanted; the other belongs to the
            // continuation of the conic.
            if (roots == 2 && (r1 < -e || r1 > 1.0 + e)) u = r2;
            if (u < -0.01 || u > 1.01) return false;
            // Segment j runs from knot 2j to knot 2j + 1: in 0 0 0 1 1 2 2 2 the second one has
            // knots 4 and 5, that is 1 to 2. Roots up to 0.01 outside the segment are accepted, so
            // the result is clamped to the arc's range.
            const double value = (1.0 - u) * knots[2 * j] + u * knots[2 * j + 1];
            *t = std::clamp(value, arc->rangeStart(), arc->rangeEnd());
            return true;
        }
        if (a < table[size_t(j)] + e) {
            *t = knots[2 * j + 1];
            return true;
        }
    }
    if (a > last + kEndSlack) return false;
    *t = arc->rangeEnd();
    return true;
}

// Moves the table, the arc's parameters and its geometry together so that the arc starts at angle
// 0. A table from pi/2 to pi becomes 0 to pi/2, and the arc turns by 3 pi/2, the same as -pi/2.
void SpTarcANGLEmap::rebaseToZero(SpTtolerances& tol)
{
    if (table.empty()) return;
    const double x = table[0];
    for (double& v : table) v -= x;
    arc->reparametrize(table.front(), table.back(), tol);
    const double turn = kTwoPi - x;
    const SpTviewMATRIX R(frame, frame + 9, turn);
    arc->transform(R, false);
    const double c = std::cos(turn), s = std::sin(turn);
    // The stored points get the same rotation, so the map stays usable without building it again.
    for (size_t i = 0; i + 1 < localPoints.size(); i += 2) {
        const double X = localPoints[i], Y = localPoints[i + 1];
        localPoints[i] = c * X - s * Y;
        localPoints[i + 1] = s * X + c * Y;
    }
}

// ---- seam cut -------------------------------------------------------------------------------

std::vector<std::vector<double>> splitAtSeam(const std::vector<double>& uv, int c)
{
    // There is always at least one run, and it is empty when there are no points.
    std::vector<std::vector<double>> runs(1);
    const size_t n = uv.size() / 2;
    auto onSeam = [](double x) { return std::abs(x) < kOnSeam || std::abs(x - kTwoPi) < kOnSeam; };
    auto push = [&](double a, double b) {
        runs.back().push_back(a);
        runs.back().push_back(b);
    };
    auto pushWith = [&](const double* p, double value) {
        double q[2] = {p[0], p[1]};
        q[c] = value;
        push(q[0], q[1]);
    };
    for (size_t i = 0; i < n; ++i) {
        const double* p = &uv[2 * i];
        // Neighbouring samples are expected to lie less than half a turn apart, so a larger step
        // in coordinate c is read as a jump over the seam.
        if (i == 0 || std::abs(p[c] - uv[2 * (i - 1) + c]) <= kPi) {
            push(p[0], p[1]);
            continue;
        }
        const double* q = &uv[2 * (i - 1)];
        const double a = q[c], b = p[c];
        // Falling across the seam the run ends at 2 pi and the next starts at 0; rising, the reverse.
        const double endValue = b < a ? kTwoPi : 0.0, startValue = b < a ? 0.0 : kTwoPi;
        double crossing[2] = {q[0], q[1]};
        if (onSeam(a)) {
            // The last point already lies on the seam, so its coordinate is set to the exact end
            // value instead of adding a second point at the same place.
            runs.back()[runs.back().size() - 2 + size_t(c)] = endValue;
        } else if (onSeam(b)) {
            std::copy_n(p, 2, crossing);
            pushWith(crossing, endValue);
        } else {
            // The fraction of the way from a to b at which the seam lies.
            const double f = b < a ? (kTwoPi - a) / (kTwoPi - a + b) : a / (a + kTwoPi - b);
            const int o = 1 - c;
            crossing[o] = q[o] + f * (p[o] - q[o]);
            pushWith(crossing, endValue);
        }
        runs.emplace_back();
        pushWith(crossing, startValue);
        // A point on the seam has already been written as the start of the new run.
        if (onSeam(b)) continue;
        push(p[0], p[1]);
    }
    return runs;
}

// ---- the mappings ---------------------------------------------------------------------------

namespace {

using CurveHOLD = SpTrefHOLDER<SpTgeomBSPLcrv>;
using MapHOLD = std::unique_ptr<SpTarcANGLEmap>;

// The angle map of a circular or elliptic arc entity in its definition space; null for others.
MapHOLD arcMapOf(SpTigesAcrv* curve)
{
    if (!curve) return nullptr;
    double frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    int32_t kind = 0;
    double ratio = 1.0;
    if (curve->typeNumber == 100) {
        auto* arc = static_cast<SpTigesCIRCULARarc*>(curve);
        frame[0] = arc->centre[0];
        frame[1] = arc->centre[1];
        frame[2] = arc->zt;
    } else if (curve->typeNumber == 104 && static_cast<SpTigesCONICarc*>(curve)->conicClass() == 1) {
        auto* conic = static_cast<SpTigesCONICarc*>(curve);
        const double* k = conic->coefficients;
        // Both square terms are divided by below, so a conic without one of them has no map.
        if (k[0] == 0.0 || k[2] == 0.0) return nullptr;
        frame[2] = conic->zt;
        kind = 1;
        // The ratio of the x half axis to the y half axis: for x²/16 + y²/4 - 1 = 0 it is 4 / 2 =
        // 2.
        ratio = std::sqrt(std::abs(k[5] / k[0])) / std::sqrt(std::abs(k[5] / k[2]));
        if (!std::isfinite(ratio) || ratio <= 0.0) return nullptr;
    } else {
        return nullptr;
    }
    CurveHOLD b(curve->toBsplineCurve(false, true, nullptr, false));
    // The table assumes quadratic segments of three control points, so any other form is turned
    // away.
    if (!b || b->degree() != 2 || b->n() < 2) return nullptr;
    MapHOLD map = std::make_unique<SpTarcANGLEmap>(*b, kind, ratio);
    map->build(frame);
    return map;
}

// Fits one run of (u, v) points into a 2-D curve appended to out; false when no curve came.
bool fitRun(const std::vector<double>& run, const double* tolerances, SpTrefLIST<SpTgeomBSPLcrv>& out)
{
    const int n = static_cast<int>(run.size() / 2);
    // The fit is a hook; while it is unfilled every run fails, and the mapping with it.
    if (n < 2 || !fitPcurveThroughPoints) return false;
    std::vector<double> tangents(run.size());
    polylineUnitTangents(run.data(), n, 2, tangents.data());
    CurveHOLD c(fitPcurveThroughPoints(run.data(), tangents.data(), nullptr, n, tolerances, toleranceSettings));
    if (!c) return false;
    out.append(c.get());
    return true;
}

// Maps one piece's samples and fits them, cut at the seam of coordinate seam (or none for -1).
using SampleMap = bool (*)(const void* context, const double* sample, double* uv);

// A failure returns at once and leaves the curves fitted so far in out, so a caller that tries
// again has to clear it first.
bool mapPiece(SpTigesAcrv& piece, bool split, const double* scales, double lengthLimit, const double* tolerances,
              int seam, const void* context, SampleMap map, SpTrefLIST<SpTgeomBSPLcrv>& out)
{
    SpTrefLIST<SpTgeomBSPLcrv> curves;
    {
        CurveHOLD single(piece.toModelBspline(false, false, &curves, split));
        if (single) curves.append(single.get());
    }
    SpTrefARRAY<SpTgeomBSPLcrv> parts;
    forEachItem(curves, [&](SpTgeomBSPLcrv* c) {
        if (!c) return;
        if (split) {
            // Kinks are cut apart so that no single curve is fitted across a corner; the scales
            // carry the size of each parameter direction.
            splitAtKinks(*c, parts, nullptr, scales);
        } else {
            parts.append(c);
        }
    });
    for (int32_t i = 0; i < parts.count; ++i) {
        SpTgeomBSPLcrv* c = parts.items[i];
        if (!c) continue;
        int n = 0;
        double *rawPoints = nullptr, *rawParams = nullptr;
        c->tessellate(1.8f, lengthLimit, &n, &rawPoints, &rawParams, 2);
        // The tessellation hands over raw arrays. They are owned from here on, so the early
        // returns below free them too.
        std::unique_ptr<double[]> points(rawPoints), params(rawParams);
        std::vector<double> uv;
        for (int k = 0; k < n; ++k) {
            double m[2];
            if (!map(context, &points[3 * size_t(k)], m)) return false;
            uv.insert(uv.end(), m, m + 2);
        }
        const std::vector<std::vector<double>> runs = seam < 0 ? std::vector<std::vector<double>>{uv} : splitAtSeam(uv, seam);
        // A run of one point is passed over, not failed. It arises when the last sample lies on
        // the seam and the run opened there gets nothing more.
        for (const std::vector<double>& run : runs)
            if (run.size() >= 4 && !fitRun(run, tolerances, out)) return false;
    }
    return true;
}

// Walks a composite's members (or the curve itself as one piece), stopping at the first failure.
template <class F>
bool forEachPiece(SpTigesAcrv& curve, F&& f, int depth = 0)
{
    if (curve.typeNumber != 102) return f(curve, true);
    if (depth > kCompositeDepth) return false;
    auto& composite = static_cast<SpTigesCOMPOSITEcurve&>(curve);
    const std::vector<SpTigesAcrv*> members = composite.curveMembers();
    // Cutting at kinks is asked for only when the composite has a single member; members of a
    // longer one are mapped whole.
    const bool split = members.size() == 1;
    for (SpTigesAcrv* m : members) {
        if (!m) return true;
        // Point entities among the members carry no curve and are skipped.
        if (m->typeNumber == 116) continue;
        if (m->typeNumber == 102) {
            if (!forEachPiece(*m, f, depth + 1)) return false;
            continue;
        }
        if (!f(*m, split)) return false;
    }
    return true;
}

// A null generatrix map means the first coordinate is passed on unchanged; the map around the axis
// is always needed.
struct RevolutionContext {
    const SpTarcANGLEmap* generatrix;
    const SpTarcANGLEmap* around;
};

bool revolutionSample(const void* context, const double* sample, double* uv)
{
    const auto* c = static_cast<const RevolutionContext*>(context);
    uv[0] = sample[0];
    if (c->generatrix && !c->generatrix->paramAtAngle(sample[0], &uv[0], true)) return false;
    // The second coordinate is an angle about the axis, and whole turns are taken off until it
    // falls into the map's table.
    return c->around->paramAtAngle(sample[1], &uv[1], true);
}

struct TabulatedContext {
    const SpTarcANGLEmap* directrix;
    double u0, u1;
};

bool tabulatedSample(const void* context, const double* sample, double* uv)
{
    const auto* c = static_cast<const TabulatedContext*>(context);
    uv[1] = sample[1];
    // The first coordinate is a fraction of the directrix, spread over the surface's u range
    // before it is used as an angle: with u from 0 to pi, 0.25 asks for pi/4.
    return c->directrix->paramAtAngle(c->u0 + sample[0] * (c->u1 - c->u0), &uv[0], true);
}

// The accuracy is relative, so each direction gets its share in proportion to its range.
void rangeTolerances(const SpTgeomBSPLsrf& s, double* tolerances)
{
    const double a = toleranceSettings.currentAccuracy();
    tolerances[0] = a * (s.rangeEnd(0) - s.rangeStart(0));
    tolerances[1] = a * (s.rangeEnd(1) - s.rangeStart(1));
}

} // namespace

bool SpTigesSURFACEofREVOLUTION::hasMappableGeneratrix()
{
    // Composite generatrices are refused. Circular and elliptic arcs go through an angle map, and
    // other curves qualify only if their B-spline form keeps their parameter.
    if (!generatrix || generatrix->typeNumber == 102) return false;
    if (generatrix->typeNumber == 100) return true;
    if (generatrix->typeNumber == 104) return static_cast<SpTigesCONICarc*>(generatrix)->conicClass() == 1;
    return generatrix->keepsParamAsBspline();
}

bool SpTigesTABULATEDcylinder::hasConicDirectrix()
{
    if (!directrix) return false;
    if (directrix->typeNumber == 100) return true;
    return directrix->typeNumber == 104 && static_cast<SpTigesCONICarc*>(directrix)->conicClass() == 1;
}

bool SpTigesSURFACEofREVOLUTION::mapParamCurveToBspline(SpTigesAcrv& pcurve, SpTgeomBSPLsrf& surface,
                                                        SpTrefLIST<SpTgeomBSPLcrv>& out)
{
    double A[3], d[3];
    if (!axisPointAndDirection(A, d)) return false;
    CurveHOLD circle(widestParallelCircle(surface, 0, A, d));
    if (!circle) return false;
    SpTviewMATRIX inverse;
    if (inverseTransformation(inverse)) circle->transform(inverse, true);
    double P0[3];
    circle->getStartPoint(P0);
    // The circle's start point is turned back by the start angle, so the frame's first axis marks
    // angle zero and the circle begins at the start angle in it.
    SpTviewMATRIX(A, d, -startAngle).transformPoint(P0);
    double F[3], distance = 0.0, t = 0.0;
    projectPointOnLine(A, d, P0, &distance, &t, F);
    double frame[12];
    double radial[3] = {P0[0] - F[0], P0[1] - F[1], P0[2] - F[2]};
    std::copy_n(F, 3, frame);
    // A start point on the axis gives no direction for the first axis, and the mapping ends here.
    if (normalizeVector(frame + 3, radial, 3) != 1) return false;
    // The second axis is d x first axis, which makes angles grow counterclockwise about d.
    crossProduct(frame + 6, d, frame + 3);
    std::copy_n(d, 3, frame + 9);
    SpTarcANGLEmap around(*circle, 0, 1.0);
    around.build(frame);
    MapHOLD along = arcMapOf(generatrix);

    SpTtolerances& tol = toleranceSettings;
    SpTtolBRACKET bracket(tol);
    bracket.pushParameterScale(surface.maxParamSpan());
    const double scales[2] = {surface.rangeEnd(0) - surface.rangeStart(0), kTwoPi};
    const double lengthLimit = std::min(scales[0], surface.rangeEnd(1) - surface.rangeStart(1));
    double tolerances[2];
    rangeTolerances(surface, tolerances);
    auto run = [&]() {
        // The context is made afresh for each attempt, while the map it points to may have been
        // rebased in between.
        RevolutionContext context{along.get(), &around};
        return forEachPiece(pcurve, [&](SpTigesAcrv& piece, bool split) {
            return mapPiece(piece, split, scales, lengthLimit, tolerances, 1, &context, revolutionSample, out);
        });
    };
    bool ok = run();
    // The first attempt takes the generatrix angles as the arc's own. If it fails and the
    // generatrix is an arc, the arc is rebased to start at zero, the partial output is cleared and
    // the p-curve is mapped again.
    if (!ok && along) {
        along->rebaseToZero(tol);
        out.clear();
        ok = run();
        // The fitted curves now use the rebased parameters, so the surface's u range has to
        // follow. It is changed only after success, which leaves the surface alone on failure.
        if (ok) surface.reparametrizeDirection(0, along->firstEntry(), along->lastEntry());
    }
    return ok;
}

bool SpTigesTABULATEDcylinder::mapParamCurveToBspline(SpTigesAcrv& pcurve, SpTgeomBSPLsrf& surface,
                                                      SpTrefLIST<SpTgeomBSPLcrv>& out)
{
    MapHOLD map = arcMapOf(directrix);
    if (!map) return false;
    double first[3], last[3];
    map->arc->getStartPoint(first);
    map->arc->getEndPoint(last);
    // Comparing x and y is enough because the arc lies in a plane of constant z. Only a closed
    // directrix has a seam in u; an open one is mapped without a cut.
    const bool closed = std::abs(first[0] - last[0]) < accuracy() && std::abs(first[1] - last[1]) < accuracy();
    const double scales[2] = {surface.rangeEnd(0) - surface.rangeStart(0), 1.0};
    const double lengthLimit = std::min(scales[0], surface.rangeEnd(1) - surface.rangeStart(1));
    double tolerances[2];
    rangeTolerances(surface, tolerances);
    TabulatedContext context{map.get(), surface.rangeStart(0), surface.rangeEnd(0)};
    return forEachPiece(pcurve, [&](SpTigesAcrv& piece, bool split) {
        return mapPiece(piece, split, scales, lengthLimit, tolerances, closed ? 0 : -1, &context, tabulatedSample, out);
    });
}
