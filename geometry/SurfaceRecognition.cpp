// Re-deriving an attached analytic form: the shape is kept, the senses of axis, rulings and
// meridians are read from the surface's control net.
#include "geometry/SurfaceRecognition.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "geometry/SweptSurfaces.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

namespace {

void negate(double* v)
{
    for (int k = 0; k < 3; ++k) v[k] = -v[k];
}

void chordAlong(const SpTgeomBSPLsrf& s, int d, double* out)
{
    double a[3], b[3];
    s.getControlPoint(0, 0, a);
    s.getControlPoint(d == 0 ? s.n(0) : 0, d == 1 ? s.n(1) : 0, b);
    for (int k = 0; k < 3; ++k) out[k] = b[k] - a[k];
}

void fitPlane(const SpTgeomBSPLsrf& s, SpTplane& plane)
{
    const double* A0 = s.netPoint(0, 0);
    const double* A1 = s.netPoint(s.n(0), 0);
    const double* A2 = s.netPoint(0, s.n(1));
    double e1[3], e2[3], n[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = A1[k] - A0[k];
        e2[k] = A2[k] - A0[k];
        plane.origin[k] = (A1[k] + A2[k]) / 2;
    }
    crossProduct(n, e1, e2);
    if (dotProduct(plane.normal, n, 3) < 0.0) negate(plane.normal);
    normalizeVector(plane.xDirection, e1, 3);
}

void fitRuled(const SpTgeomBSPLsrf& s, SpTanalySRF& f)
{
    const double *a = nullptr, *A = nullptr;
    f.axisOf(&a, &A);
    int32_t e = 0;
    double* axis = nullptr;
    uint8_t* rulings = nullptr;
    uint8_t* turns = nullptr;
    switch (f.type) {
    case kAnalyCirCylinder: {
        auto& c = static_cast<SpTcirCYLINDER&>(f);
        e = c.rowIndex, axis = c.axis, rulings = &c.rulingsReversed;
        break;
    }
    case kAnalyEllCylinder: {
        auto& c = static_cast<SpTellCYLINDER&>(f);
        e = c.rowIndex, axis = c.axis, rulings = &c.rulingsReversed;
        break;
    }
    case kAnalyCirCone: {
        auto& c = static_cast<SpTcirCONE&>(f);
        e = c.rowIndex, axis = c.axis, rulings = &c.rulingsReversed, turns = &c.turnsWithAxis;
        break;
    }
    default: {
        auto& c = static_cast<SpTellCONE&>(f);
        e = c.rowIndex, axis = c.axis, rulings = &c.rulingsReversed, turns = &c.turnsWithAxis;
        break;
    }
    }
    double point[3], direction[3], g[3], r[3];
    for (int k = 0; k < 3; ++k) {
        point[k] = a[k];
        direction[k] = A[k];
    }
    chordAlong(s, 1 - e, g);
    const auto d = static_cast<SpTsrfDIRECTION>(e);
    SpTrevolveSRF::GetRevCirCtlptCrvNormal(s, d, 0, point, direction, r);
    if (turns) {
        // The first row may collapse at an apex: the last one then tells the sense.
        double last[3];
        SpTrevolveSRF::GetRevCirCtlptCrvNormal(s, d, s.n(1 - e), point, direction, last);
        if (dotProduct(last, last, 3) > dotProduct(r, r, 3)) {
            for (int k = 0; k < 3; ++k) r[k] = last[k];
        }
        *rulings = dotProduct(axis, g, 3) < 0.0 ? 1 : 0;
        *turns = dotProduct(r, axis, 3) > 0.0 ? 1 : 0;
        return;
    }
    if (dotProduct(r, axis, 3) < 0.0) negate(axis);
    *rulings = dotProduct(axis, g, 3) < 0.0 ? 1 : 0;
}

// The meridian in its simplest layout: equal weights dropped, a zero z dropped.
SpTgeomBSPLcrv* meridianOf(SpTgeomBSPLsrf& s, int e, SpTtolerances& tol)
{
    SpTgeomBSPLcrv* m = s.isoCurve(s.rangeStart(e), 1 - e);
    if (m) m->simplifyRepresentation(true, true, false, tol);
    return m;
}

bool fitRotational(SpTgeomBSPLsrf& s, SpTanalySRF& f, SpTtolerances& tol)
{
    const double *a = nullptr, *A = nullptr;
    f.axisOf(&a, &A);
    double point[3], direction[3];
    for (int k = 0; k < 3; ++k) {
        point[k] = a[k];
        direction[k] = A[k];
    }
    int32_t e = 0;
    double* axis = nullptr;
    if (f.type == kAnalySphere) {
        e = static_cast<SpTsphere&>(f).rowIndex, axis = static_cast<SpTsphere&>(f).axis;
    } else if (f.type == kAnalyTorus) {
        e = static_cast<SpTtorus&>(f).rowIndex, axis = static_cast<SpTtorus&>(f).axis;
    } else {
        e = static_cast<SpTrevolveSRF&>(f).rowIndex, axis = static_cast<SpTrevolveSRF&>(f).axis;
    }
    double distance = 0.0;
    const int h = farthestRowFromAxis(s, e, point, direction, &distance);
    if (h < 0) return false;
    double r[3];
    SpTrevolveSRF::GetRevCirCtlptCrvNormal(s, static_cast<SpTsrfDIRECTION>(e), h, point, direction, r);
    if (dotProduct(r, axis, 3) < 0.0) negate(axis);
    SpTrefHOLDER<SpTgeomBSPLcrv> meridian(meridianOf(s, e, tol));
    if (!meridian) return false;
    if (f.type == kAnalySphere) {
        static_cast<SpTsphere&>(f).meridianReversed = SpTrevolveSRF::CrvInAxisDirP(*meridian, axis) ? 0 : 1;
        return true;
    }
    if (f.type == kAnalyRevolution) {
        static_cast<SpTrevolveSRF&>(f).setProfile(meridian.get());
        return true;
    }
    auto& torus = static_cast<SpTtorus&>(f);
    if (torus.majorRadius <= 0.0) {
        torus.tubeTurnsWithSpine = SpTrevolveSRF::CrvInAxisDirP(*meridian, axis) ? 0 : 1;
        return true;
    }
    double P[3], v[3], t[3], S[3], unit[3], n[3];
    s.getControlPoint(e == 0 ? 0 : h, e == 0 ? h : 0, P);
    for (int k = 0; k < 3; ++k) v[k] = P[k] - torus.centre[k];
    const double along = dotProduct(v, axis, 3);
    for (int k = 0; k < 3; ++k) v[k] -= along * axis[k];
    crossProduct(t, v, axis);
    normalizeVector(unit, v, 3);
    for (int k = 0; k < 3; ++k) S[k] = torus.centre[k] + torus.majorRadius * unit[k];
    SpTrevolveSRF::GetRevCirCtlptCrvNormal(s, static_cast<SpTsrfDIRECTION>(1 - e), 0, S, t, n);
    if (dotProduct(n, n, 3) < 1e-12) return false;
    torus.tubeTurnsWithSpine = dotProduct(t, n, 3) < 0.0 ? 1 : 0;
    return true;
}

bool fitToSurface(SpTgeomBSPLsrf& s, SpTanalySRF& f, SpTtolerances& tol)
{
    if (f.type == kAnalyPlane) {
        fitPlane(s, static_cast<SpTplane&>(f));
        return true;
    }
    if (f.type & kAnalyCylinderConeMask) {
        fitRuled(s, f);
        return true;
    }
    return fitRotational(s, f, tol);
}

void copyOrientation(const SpTanalySRF& from, SpTanalySRF& to)
{
    switch (from.type) {
    case kAnalySphere:
        static_cast<SpTsphere&>(to).meridianReversed = static_cast<const SpTsphere&>(from).meridianReversed;
        break;
    case kAnalyTorus:
        static_cast<SpTtorus&>(to).tubeTurnsWithSpine = static_cast<const SpTtorus&>(from).tubeTurnsWithSpine;
        break;
    case kAnalyCirCylinder:
        static_cast<SpTcirCYLINDER&>(to).rulingsReversed = static_cast<const SpTcirCYLINDER&>(from).rulingsReversed;
        break;
    case kAnalyEllCylinder:
        static_cast<SpTellCYLINDER&>(to).rulingsReversed = static_cast<const SpTellCYLINDER&>(from).rulingsReversed;
        break;
    case kAnalyCirCone:
        static_cast<SpTcirCONE&>(to).rulingsReversed = static_cast<const SpTcirCONE&>(from).rulingsReversed;
        static_cast<SpTcirCONE&>(to).turnsWithAxis = static_cast<const SpTcirCONE&>(from).turnsWithAxis;
        break;
    case kAnalyEllCone:
        static_cast<SpTellCONE&>(to).rulingsReversed = static_cast<const SpTellCONE&>(from).rulingsReversed;
        static_cast<SpTellCONE&>(to).turnsWithAxis = static_cast<const SpTellCONE&>(from).turnsWithAxis;
        break;
    default: break;
    }
}

} // namespace

SpTanalySRF* rederiveAnalyticForm(SpTgeomBSPLsrf& surface, SpTtolerances& tol, int kindsWanted)
{
    const SpTanalySRF* attached = surface.analyticForm;
    if (!attached) return nullptr;
    boundaryStatus(surface, tol);
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(surface.largestExtent());
    if ((kindsWanted != 0 && !(attached->type & kindsWanted)) || attached->type == kAnalyExtrusion) return nullptr;
    // Handed out with no reference taken, so held by a plain owner until then.
    std::unique_ptr<SpTanalySRF> copy(attached->clone());
    if (!fitToSurface(surface, *copy, tol)) return nullptr;
    return copy.release();
}

bool restoreFormOrientation(SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    SpTanalySRF* attached = surface.analyticForm;
    constexpr int kOriented = kAnalySphere | kAnalyTorus | kAnalyCylinderConeMask;
    if (!attached || !(attached->type & kOriented)) return false;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(surface.largestExtent());
    std::unique_ptr<SpTanalySRF> copy(attached->clone());
    if (!fitToSurface(surface, *copy, tol)) return false;
    const double *point = nullptr, *kept = nullptr, *fitted = nullptr;
    attached->axisOf(&point, &kept);
    copy->axisOf(&point, &fitted);
    // Bytes read against a turned-round axis would describe another surface.
    if (!(dotProduct(kept, fitted, 3) > 0.0)) return false;
    copyOrientation(*copy, *attached);
    return true;
}

namespace {

constexpr double kSteepestCone = 1.4660765716752369;

// Five analytic iso-curves along one direction and the parameters they were taken at.
struct IsoFamily {
    SpTrefHOLDER<SpTanalyCRV> forms[5];
    double values[5] = {};
    int count = 0;
    int mask = 0;

    bool ofCircles() const { return mask != 0 && (mask & ~(kAnalyPointCurve | kAnalyCircle)) == 0; }
    bool ofLines() const { return mask == kAnalyLine; }
    bool ofEllipses() const { return mask != 0 && (mask & ~(kAnalyPointCurve | kAnalyEllipse)) == 0; }
    const SpTanalyCRV& at(int i) const { return *forms[i]; }
};

bool sampleIsoCurveFamilies(SpTgeomBSPLsrf& s, IsoFamily* family, SpTtolerances& tol)
{
    for (int d = 0; d < 2; ++d) {
        const double a = s.rangeStart(1 - d), b = s.rangeEnd(1 - d), step = (b - a) / 4;
        double x = a;
        for (int i = 0; i < 5; ++i, x += step) {
            const double value = i == 4 ? b : x;
            family[d].values[i] = value;
            SpTrefHOLDER<SpTgeomBSPLcrv> iso(s.isoCurve(value, d));
            if (!iso) continue;
            SpTanalyCRV* f = recogniseAnalyticCurve(*iso, tol, true);
            if (!f) continue;
            family[d].mask |= f->type;
            family[d].forms[family[d].count++].reset(f);
        }
    }
    return (family[0].count == 5 && (family[1].count == 5 || family[1].count == 0)) ||
           (family[0].count == 0 && family[1].count == 5);
}

const double* centreOf(const SpTanalyCRV& f)
{
    if (f.type == kAnalyPointCurve) return static_cast<const SpTpointCRV&>(f).point;
    if (f.type == kAnalyEllipse) return static_cast<const SpTellipse&>(f).centre;
    return static_cast<const SpTcircle&>(f).centre;
}

const SpTellipse* ellipseOf(const SpTanalyCRV& f)
{
    return f.type == kAnalyEllipse ? static_cast<const SpTellipse*>(&f) : nullptr;
}

double majorOf(const SpTanalyCRV& f) { return ellipseOf(f) ? ellipseOf(f)->majorRadius : 0.0; }
double minorOf(const SpTanalyCRV& f) { return ellipseOf(f) ? ellipseOf(f)->minorRadius : 0.0; }

double radiusOf(const SpTanalyCRV& f)
{
    return f.type == kAnalyCircle ? static_cast<const SpTcircle&>(f).radius : 0.0;
}

// The axis through the first centre along the normal of the widest section; the other centres
// must lie on it and be spread along it. Point curves may only end the family.
bool axisFromSections(const IsoFamily& fam, double* a, double* A, double tol)
{
    if (fam.count < 2) return false;
    auto size = [&](int i) {
        const SpTanalyCRV& f = fam.at(i);
        return f.type == kAnalyEllipse ? std::max(majorOf(f), minorOf(f)) : radiusOf(f);
    };
    int widest = -1;
    for (int i = 0; i < fam.count; ++i) {
        const bool point = fam.at(i).type == kAnalyPointCurve;
        if (point && i != 0 && i != fam.count - 1) return false;
        if (!point && (widest < 0 || size(i) > size(widest))) widest = i;
    }
    if (widest < 0) return false;
    const SpTanalyCRV& w = fam.at(widest);
    const double* normal = w.type == kAnalyEllipse ? ellipseOf(w)->normal : static_cast<const SpTcircle&>(w).normal;
    for (int k = 0; k < 3; ++k) {
        a[k] = centreOf(fam.at(0))[k];
        A[k] = normal[k];
    }
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (int i = 1; i < fam.count; ++i) {
        double d = 0.0, t = 0.0, foot[3];
        projectPointOnLine(a, A, centreOf(fam.at(i)), &d, &t, foot);
        if (d > tol) return false;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    return hi - lo >= toleranceSettings.computationalAccuracy;
}

bool allRadiiEqual(const IsoFamily& fam, double tol)
{
    for (int i = 1; i < fam.count; ++i) {
        if (std::fabs(radiusOf(fam.at(i)) - radiusOf(fam.at(0))) > tol) return false;
    }
    return true;
}

int classifyRulings(bool cylinderAllowed, const IsoFamily& lines, double* out, double tol)
{
    const double angTol = toleranceSettings.planarityTolerance;
    int kind = -1;
    double first[3] = {0, 0, 0}, sum[3] = {0, 0, 0};
    const int n = lines.count;
    for (int i = 0; i < n; ++i) {
        const int j = static_cast<int>(n * 0.5 + i) % n;
        if (lines.at(i).type != kAnalyLine || lines.at(j).type != kAnalyLine) return -1;
        const auto& li = static_cast<const SpTline&>(lines.at(i));
        const auto& lj = static_cast<const SpTline&>(lines.at(j));
        double candidate[3];
        int k = 0;
        if (cylinderAllowed && std::fabs(dotProduct(li.direction, lj.direction, 3)) > 1 - angTol) {
            k = 1;
            for (int c = 0; c < 3; ++c) candidate[c] = li.direction[c];
        } else {
            double t1 = 0, t2 = 0, distance = 0;
            if (closestApproachOfLines(li.midpoint, li.direction, lj.midpoint, lj.direction, true, candidate, &t1,
                                       &t2, &distance) != 1 ||
                distance > tol) {
                return -1;
            }
        }
        if (i == 0) {
            kind = k;
            for (int c = 0; c < 3; ++c) first[c] = candidate[c];
        } else if (k != kind || (k == 0 && std::sqrt(distanceSquared(candidate, first, 3)) > tol)) {
            return -1;
        }
        for (int c = 0; c < 3; ++c) sum[c] += candidate[c];
    }
    if (kind == 0) {
        for (int c = 0; c < 3; ++c) out[c] = sum[c] / n;
    } else if (kind == 1) {
        normalizeVector(out, sum, 3);
    }
    return kind;
}

bool sphereOrTorusFromCircles(const IsoFamily& across, const double* a, const double* A, SpTgeomBSPLsrf& s, int row,
                              double* centre, double* major, double* minor, double tol)
{
    const double angTol = toleranceSettings.planarityTolerance;
    double t0 = 0, d0 = 0, r0 = 0, st = 0, sd = 0, sr = 0;
    for (int i = 0; i < across.count; ++i) {
        const auto& c = static_cast<const SpTcircle&>(across.at(i));
        double d = 0, t = 0, F[3];
        projectPointOnLine(a, A, c.centre, &d, &t, F);
        if (!(d < tol)) {
            double rho[3], off[3], side[3];
            for (int k = 0; k < 3; ++k) off[k] = c.centre[k] - F[k];
            normalizeVector(rho, off, 3);
            crossProduct(side, A, rho);
            if (std::fabs(std::fabs(dotProduct(c.normal, side, 3)) - 1) > angTol) return false;
            if (d < c.radius) {
                double uv[2], S[3], toS[3];
                uv[row] = across.values[i];
                uv[1 - row] = (s.rangeStart(1 - row) + s.rangeEnd(1 - row)) / 2;
                s.evalDerivs(uv[0], uv[1], 0, S, nullptr, false);
                for (int k = 0; k < 3; ++k) toS[k] = S[k] - F[k];
                if (dotProduct(toS, off, 3) < 0.0) d = -d;
            }
        }
        if (i == 0) {
            t0 = t, d0 = d, r0 = c.radius;
        } else if (std::fabs(t - t0) > tol || std::fabs(d - d0) > tol || std::fabs(c.radius - r0) > tol) {
            return false;
        }
        st += t, sd += d, sr += c.radius;
    }
    const int n = across.count;
    for (int k = 0; k < 3; ++k) centre[k] = a[k] + st / n * A[k];
    *major = sd / n;
    *minor = sr / n;
    return true;
}

int firstLineSign(const IsoFamily& lines, const double* axis)
{
    const auto& l = static_cast<const SpTline&>(lines.at(0));
    return dotProduct(l.direction, axis, 3) < 0.0 ? 1 : 0;
}

SpTanalySRF* buildCone(int row, const double* A, const IsoFamily* fam)
{
    const IsoFamily& circles = fam[row];
    const SpTanalyCRV& q = circles.at(0);
    const SpTanalyCRV& e = circles.at(circles.count - 1);
    const bool firstIsBase = radiusOf(q) >= radiusOf(e);
    const SpTanalyCRV& base = firstIsBase ? q : e;
    const SpTanalyCRV& other = firstIsBase ? e : q;
    double D[3], axis[3];
    for (int k = 0; k < 3; ++k) D[k] = centreOf(other)[k] - centreOf(base)[k];
    const double length = std::sqrt(dotProduct(D, D, 3));
    const double halfAngle = std::atan(std::fabs(radiusOf(q) - radiusOf(e)) / length);
    if (halfAngle > kSteepestCone) return nullptr;
    const bool against = dotProduct(D, A, 3) < 0.0;
    for (int k = 0; k < 3; ++k) axis[k] = against ? -A[k] : A[k];
    auto* cone = new SpTcirCONE(centreOf(base), radiusOf(base), halfAngle, axis, row);
    cone->turnsWithAxis = against ? 0 : 1;
    cone->rulingsReversed = firstLineSign(fam[1 - row], cone->axis);
    return cone;
}

SpTanalySRF* buildCylinder(int row, const double* a, const double* A, const IsoFamily* fam)
{
    double sum = 0;
    for (int i = 0; i < fam[row].count; ++i) sum += radiusOf(fam[row].at(i));
    auto* cylinder = new SpTcirCYLINDER(a, A, sum / fam[row].count, row);
    cylinder->rulingsReversed = firstLineSign(fam[1 - row], A);
    return cylinder;
}

SpTanalySRF* buildRevolutionFromRows(int row, SpTgeomBSPLsrf& s, const double* a, const double* A,
                                     SpTtolerances& tol)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> meridian(meridianOf(s, row, tol));
    if (!meridian) return nullptr;
    double frame[12] = {a[0], a[1], a[2], 0, 0, 0, 0, 0, 0, A[0], A[1], A[2]};
    bool lies = false;
    // The program-wide accuracy; the context's when nothing has pushed a scale there.
    const SpTtolerances& global = toleranceSettings;
    const bool globalSet = global.scaleStack.count > 0 && global.accuracyStack.count > 0;
    const double zero = globalSet ? global.linearAccuracy() : tol.linearAccuracy();
    if (profileCrossesAxis(*meridian, frame, zero, &lies)) return nullptr;
    const int other = 1 - row;
    for (int k = 0; k < s.n(row); ++k) {
        bool first = true;
        double reference = 0.0;
        for (int j = 0; j <= s.n(other); ++j) {
            double P[3], Q[3], F[3], p[3], q[3], c[3];
            s.getControlPoint(row == 0 ? k : j, row == 0 ? j : k, P);
            s.getControlPoint(row == 0 ? k + 1 : j, row == 0 ? j : k + 1, Q);
            double d = 0, t = 0;
            projectPointOnLine(a, A, P, &d, &t, F);
            if (d < 1e-7) continue;
            for (int m = 0; m < 3; ++m) {
                p[m] = P[m] - F[m];
                q[m] = Q[m] - F[m];
            }
            crossProduct(c, p, q);
            const double angle = std::atan2(dotProduct(c, A, 3), dotProduct(p, q, 3));
            if (first) {
                reference = angle;
                first = false;
            } else if (std::fabs(angle - reference) > 1e-4) {
                return nullptr;
            }
        }
    }
    auto* revolution = new SpTrevolveSRF(a, A, row);
    revolution->setProfile(meridian.get());
    return revolution;
}

SpTanalySRF* fromCircles(SpTgeomBSPLsrf& s, IsoFamily* fam, int row, int kindsWanted, double scaleTol,
                         SpTtolerances& tol, bool* done)
{
    *done = false;
    const int other = 1 - row;
    double a[3], A[3];
    if (!fam[row].ofCircles() || !axisFromSections(fam[row], a, A, scaleTol)) return nullptr;
    if (fam[other].ofLines()) {
        SpTtolBRACKET bracket(tol);
        bracket.pushScale(s.directionLength(row));
        const double lineTol = tol.linearAccuracy();
        const bool cylinderAllowed =
            !(fam[row].mask & kAnalyPointCurve) && allRadiiEqual(fam[row], lineTol);
        double out[3];
        const int k = classifyRulings(cylinderAllowed, fam[other], out, lineTol);
        if (k == 0 || k == 1) {
            *done = true;
            return k == 0 ? buildCone(row, A, fam) : buildCylinder(row, a, A, fam);
        }
    }
    if ((kindsWanted & 0x58) == 0x50) return nullptr;
    if (fam[other].mask == kAnalyCircle) {
        double c[3], R = 0, r = 0;
        if (sphereOrTorusFromCircles(fam[other], a, A, s, row, c, &R, &r, scaleTol)) {
            *done = true;
            if (scaleTol > std::fabs(R)) {
                if (kindsWanted != 0) return nullptr;
                auto* sphere = new SpTsphere(c, r, A, row);
                SpTrefHOLDER<SpTgeomBSPLcrv> meridian(meridianOf(s, row, tol));
                sphere->meridianReversed = meridian && SpTrevolveSRF::CrvInAxisDirP(*meridian, A) ? 0 : 1;
                return sphere;
            }
            if (std::fabs(R) > 1e-10 && std::fabs(r / R) < 0.001) return nullptr;
            auto* torus = new SpTtorus(c, A, R, r, row);
            const auto& circle = static_cast<const SpTcircle&>(fam[other].at(0));
            double off[3], x[3];
            for (int k = 0; k < 3; ++k) off[k] = circle.centre[k] - c[k];
            crossProduct(x, off, A);
            const double f = dotProduct(x, circle.normal, 3);
            torus->tubeTurnsWithSpine = R > 0 ? (f < 0) : (f > 0);
            return torus;
        }
    }
    if (kindsWanted != 0) return nullptr;
    SpTanalySRF* revolution = buildRevolutionFromRows(row, s, a, A, tol);
    *done = revolution != nullptr;
    return revolution;
}


bool allEllipsesEqual(const IsoFamily& fam, double tol)
{
    for (int i = 1; i < fam.count; ++i) {
        if (std::fabs(majorOf(fam.at(i)) - majorOf(fam.at(0))) > tol ||
            std::fabs(minorOf(fam.at(i)) - minorOf(fam.at(0))) > tol) {
            return false;
        }
    }
    return true;
}

// Null when both end forms are points: no ellipse gives the major direction.
SpTanalySRF* buildEllipticCone(int row, const double* A, const IsoFamily* fam)
{
    const IsoFamily& ellipses = fam[row];
    const SpTanalyCRV& q = ellipses.at(0);
    const SpTanalyCRV& e = ellipses.at(ellipses.count - 1);
    const bool firstIsBase = majorOf(q) >= majorOf(e);
    const SpTellipse* base = ellipseOf(firstIsBase ? q : e);
    if (!base) return nullptr;
    const SpTanalyCRV& other = firstIsBase ? e : q;
    double D[3], axis[3];
    for (int k = 0; k < 3; ++k) D[k] = centreOf(other)[k] - base->centre[k];
    const double length = std::sqrt(dotProduct(D, D, 3));
    const double majorAngle = std::atan(std::fabs(majorOf(q) - majorOf(e)) / length);
    const double minorAngle = std::atan(std::fabs(minorOf(q) - minorOf(e)) / length);
    if (majorAngle > kSteepestCone || minorAngle > kSteepestCone) return nullptr;
    const bool against = dotProduct(D, A, 3) < 0.0;
    for (int k = 0; k < 3; ++k) axis[k] = against ? -A[k] : A[k];
    auto* cone = new SpTellCONE(base->centre, base->majorDirection, base->majorRadius, base->minorRadius, majorAngle,
                                minorAngle, axis, row);
    cone->turnsWithAxis = against ? 0 : 1;
    cone->rulingsReversed = firstLineSign(fam[1 - row], cone->axis);
    return cone;
}

SpTanalySRF* buildEllipticCylinder(int row, const double* a, const IsoFamily* fam, double tol)
{
    const IsoFamily& ellipses = fam[row];
    const SpTellipse* q = ellipseOf(ellipses.at(0));
    if (!q) return nullptr;
    double normal[3], major[3], ra = q->majorRadius, rb = q->minorRadius;
    for (int k = 0; k < 3; ++k) {
        normal[k] = q->normal[k];
        major[k] = q->majorDirection[k];
    }
    for (int i = ellipses.count - 1; i >= 1; --i) {
        const SpTellipse* e = ellipseOf(ellipses.at(i));
        if (!e) return nullptr;
        const int flags = q->compareWith(*e, tol, toleranceSettings.planarityTolerance, false);
        if (flags == -1 || (flags & 1)) return nullptr;
        const double sign = (flags & 2) ? -1.0 : 1.0;
        for (int k = 0; k < 3; ++k) {
            normal[k] += e->normal[k];
            major[k] += sign * e->majorDirection[k];
        }
        ra += e->majorRadius;
        rb += e->minorRadius;
    }
    double unitNormal[3], unitMajor[3];
    normalizeVector(unitNormal, normal, 3);
    normalizeVector(unitMajor, major, 3);
    const int n = ellipses.count;
    auto* cylinder = new SpTellCYLINDER(a, unitMajor, ra / n, rb / n, unitNormal, row);
    cylinder->rulingsReversed = firstLineSign(fam[1 - row], cylinder->axis);
    return cylinder;
}

SpTanalySRF* fromEllipses(IsoFamily* fam, int row, double tol, bool* done)
{
    *done = false;
    if (!fam[row].ofEllipses() || !fam[1 - row].ofLines()) return nullptr;
    double a[3], A[3], out[3];
    if (!axisFromSections(fam[row], a, A, tol)) return nullptr;
    const bool cylinderAllowed = !(fam[row].mask & kAnalyPointCurve) && allEllipsesEqual(fam[row], tol);
    const int k = classifyRulings(cylinderAllowed, fam[1 - row], out, tol);
    if (k == 0) {
        *done = true;
        return buildEllipticCone(row, A, fam);
    }
    return k == 1 ? buildEllipticCylinder(row, a, fam, tol) : nullptr;
}

} // namespace

SpTanalySRF* recogniseAnalytic(SpTgeomBSPLsrf& surface, SpTtolerances& tol, int kindsWanted)
{
    if (surface.kind() == kSrfOffset) return nullptr;
    if (surface.analyticTried) {
        if (!surface.analyticForm) return nullptr;
        if (SpTanalySRF* r = rederiveAnalyticForm(surface, tol, kindsWanted)) return r;
    }
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(surface.largestExtent());
    const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
    if (status && status->planar) return new SpTplane(surface);
    if (surface.nonRational || (surface.degree(0) == 1 && surface.degree(1) == 1)) return nullptr;
    IsoFamily fam[2];
    if (!sampleIsoCurveFamilies(surface, fam, tol)) return nullptr;
    const double scaleTol = tol.linearAccuracy();
    for (int row = 0; row < 2; ++row) {
        bool done = false;
        SpTanalySRF* f = fromCircles(surface, fam, row, kindsWanted, scaleTol, tol, &done);
        if (f || done) return f;
    }
    if (kindsWanted != 0) return nullptr;
    for (int row = 0; row < 2; ++row) {
        bool done = false;
        SpTanalySRF* f = fromEllipses(fam, row, scaleTol, &done);
        if (f || done) return f;
    }
    return nullptr;
}

SpTrevolveSRF* revolutionFromCachedForm(SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    std::unique_ptr<SpTanalySRF> f(rederiveAnalyticForm(surface, tol, 0));
    if (!f) return nullptr;
    if (f->type == kAnalyRevolution) return static_cast<SpTrevolveSRF*>(f.release());
    if (!(f->type & (kAnalySphere | kAnalyTorus | kAnalyCirCylinder | kAnalyCirCone))) return nullptr;
    const double *a = nullptr, *A = nullptr;
    f->axisOf(&a, &A);
    double axis[3];
    int32_t row = 0;
    const bool flip = f->type == kAnalyCirCone && !static_cast<SpTcirCONE&>(*f).turnsWithAxis;
    for (int k = 0; k < 3; ++k) axis[k] = flip ? -A[k] : A[k];
    switch (f->type) {
    case kAnalySphere: row = static_cast<SpTsphere&>(*f).rowIndex; break;
    case kAnalyTorus: row = static_cast<SpTtorus&>(*f).rowIndex; break;
    case kAnalyCirCylinder: row = static_cast<SpTcirCYLINDER&>(*f).rowIndex; break;
    default: row = static_cast<SpTcirCONE&>(*f).rowIndex; break;
    }
    auto revolution = std::make_unique<SpTrevolveSRF>(a, axis, row);
    revolution->formFlag = 0;
    SpTrefHOLDER<SpTgeomBSPLcrv> meridian(meridianOf(surface, row, tol));
    revolution->setProfile(meridian.get());
    return revolution.release();
}

SpTrevolveSRF* recogniseRevolution(SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    if (surface.analyticTried) {
        if (!surface.analyticForm || !(surface.analyticForm->type & kAnalyRotationalMask)) return nullptr;
        if (SpTrevolveSRF* r = revolutionFromCachedForm(surface, tol)) return r;
    }
    if (surface.nonRational || (surface.degree(0) == 1 && surface.degree(1) == 1)) return nullptr;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(surface.largestExtent());
    IsoFamily fam[2];
    if (!sampleIsoCurveFamilies(surface, fam, tol)) return nullptr;
    const double scaleTol = tol.linearAccuracy();
    for (int row = 0; row < 2; ++row) {
        double a[3], A[3];
        if (!fam[row].ofCircles() || !axisFromSections(fam[row], a, A, scaleTol)) continue;
        if (SpTanalySRF* r = buildRevolutionFromRows(row, surface, a, A, tol)) return static_cast<SpTrevolveSRF*>(r);
    }
    return nullptr;
}

bool matchesSurfaceKind(const SpTanalySRF& form, const SpTgeomBSPLsrf& surface)
{
    switch (surface.kind()) {
    case kSrfPlane: return form.type == kAnalyPlane;
    case kSrfCylinder: return form.type == kAnalyCirCylinder;
    case kSrfCone: return form.type == kAnalyCirCone;
    case kSrfSphere: return form.type == kAnalySphere;
    case kSrfTorus: return form.type == kAnalyTorus;
    case kSrfRevolution: return (form.type & kAnalyRotationalMask) != 0;
    default: return true;
    }
}
