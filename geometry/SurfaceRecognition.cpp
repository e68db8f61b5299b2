// Re-deriving an attached analytic form: the shape is kept, the senses of axis, rulings and
// meridians are read from the surface's control net.
#include "geometry/SurfaceRecognition.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "geometry/SweptSurfaces.h"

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
    SpTanalySRF& f = *copy;
    if (f.type == kAnalyPlane) {
        fitPlane(surface, static_cast<SpTplane&>(f));
    } else if (f.type & kAnalyCylinderConeMask) {
        fitRuled(surface, f);
    } else if (!fitRotational(surface, f, tol)) {
        return nullptr;
    }
    return copy.release();
}
