// Kernel intersection curves refitted onto the surfaces they store.
#include "acis/AcisCurveRefit.h"

#include "acis/AcisCurveExport.h"
#include "acis/AcisCurveImport.h"
#include "acis/AcisSurfaceImport.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "platform/kernel/SplineGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using CurveRef = SpTrefHOLDER<SpTgeomBSPLcrv>;

// Samples per knot span to start with, and the most a refit may take: a curve that needs more
// is left to its approximation.
constexpr int kFirstSamplesPerSpan = 4;
constexpr int kMostSamples = 8192;
// Steps towards the meeting of two surfaces; they converge quadratically where the surfaces cross.
constexpr int kMeetingSteps = 30;

void put(const SPAposition& p, double* out)
{
    out[0] = p.x();
    out[1] = p.y();
    out[2] = p.z();
}

void put(const SPAvector& v, double* out)
{
    out[0] = v.x();
    out[1] = v.y();
    out[2] = v.z();
}

void along(double* out, const double* base, double s, const double* dir)
{
    for (int k = 0; k < 3; ++k) out[k] = base[k] + s * dir[k];
}

// The closest point of one stored surface and the unit normal there.
class SurfaceFoot {
public:
    explicit SurfaceFoot(const int_cur_surface& s) : s_(s)
    {
        put(s.centre, c_);
        put(s.axis, a_);
        if (s.kind == SPLINE_TYPE && s.spline_surface && s.spline_surface->sur(-1.0)) {
            uint8_t periodic[2] = {0, 0};
            model_ = SpTrefHOLDER<SpTgeomBSPLsrf>(bs3SurfaceToModelSurface(s.spline_surface->sur(-1.0), periodic));
        }
        if (s.kind == CONE_TYPE) {
            // The cone widens along the axis turned when the half-angle's sine and cosine differ in
            // sign, as the face conversion builds it.
            if (s.sine * s.cosine < 0)
                for (double& x : a_) x = -x;
            tanHalf_ = std::fabs(s.sine) / std::max(std::fabs(s.cosine), DBL_MIN);
            double m[3];
            put(s.major_axis, m);
            baseRadius_ = vectorLength(m, 3);
        }
    }

    // Elliptic cones and cylinders have no closed closest point; splines need the search.
    bool usable() const
    {
        switch (s_.kind) {
        case PLANE_TYPE:
        case SPHERE_TYPE:
        case TORUS_TYPE: return true;
        case CONE_TYPE: return std::fabs(s_.ratio - 1.0) < 1e-6 && std::isfinite(tanHalf_);
        case SPLINE_TYPE: return model_ && surfaceClosestPointFrom;
        default: return false;
        }
    }

    // False where p has no single closest point (on an axis, at a centre) or the search fails.
    bool operator()(const double* p, double* foot, double* normal)
    {
        switch (s_.kind) {
        case PLANE_TYPE: return plane(p, foot, normal);
        case SPHERE_TYPE: return aboutPoint(c_, std::fabs(s_.radius), p, foot, normal);
        case TORUS_TYPE: return torus(p, foot, normal);
        case CONE_TYPE: return cone(p, foot, normal);
        case SPLINE_TYPE: return spline(p, foot, normal);
        default: return false;
        }
    }

private:
    bool plane(const double* p, double* foot, double* normal) const
    {
        double d[3] = {p[0] - c_[0], p[1] - c_[1], p[2] - c_[2]};
        along(foot, p, -dotProduct(d, a_, 3), a_);
        std::copy(a_, a_ + 3, normal);
        return true;
    }

    static bool aboutPoint(const double* centre, double r, const double* p, double* foot, double* normal)
    {
        const double d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        if (normalizeVector(normal, d, 3) != kVecOk) return false;
        along(foot, centre, r, normal);
        return true;
    }

    // The ring point in p's half-plane, then the tube about it.
    bool torus(const double* p, double* foot, double* normal) const
    {
        const double d[3] = {p[0] - c_[0], p[1] - c_[1], p[2] - c_[2]};
        double radial[3], dir[3], ring[3];
        along(radial, d, -dotProduct(d, a_, 3), a_);
        if (normalizeVector(dir, radial, 3) != kVecOk) return false;
        along(ring, c_, std::fabs(s_.radius), dir);
        return aboutPoint(ring, std::fabs(s_.minor_radius), p, foot, normal);
    }

    // In p's half-plane through the axis the cone is the line from the base point (0, r) rising at
    // the half-angle: the foot is p's projection onto that line.
    bool cone(const double* p, double* foot, double* normal) const
    {
        const double d[3] = {p[0] - c_[0], p[1] - c_[1], p[2] - c_[2]};
        const double h = dotProduct(d, a_, 3);
        double radial[3], dir[3];
        along(radial, d, -h, a_);
        if (normalizeVector(dir, radial, 3) != kVecOk) return false;
        const double rho = vectorLength(radial, 3);
        const double cosA = 1.0 / std::sqrt(1.0 + tanHalf_ * tanHalf_), sinA = tanHalf_ * cosA;
        const double t = h * cosA + (rho - baseRadius_) * sinA;
        const double fh = t * cosA, frho = baseRadius_ + t * sinA;
        for (int k = 0; k < 3; ++k) {
            foot[k] = c_[k] + fh * a_[k] + frho * dir[k];
            normal[k] = cosA * dir[k] - sinA * a_[k];
        }
        return true;
    }

    // The search starts from the last foot's parameters, so neighbouring samples stay on one sheet.
    bool spline(const double* p, double* foot, double* normal)
    {
        double distance = DBL_MAX;
        if (!haveUv_) uv_[0] = uv_[1] = 0;
        const double size = std::max(model_->largestExtent(), toleranceSettings.computationalAccuracy);
        if (surfaceClosestPointFrom(*model_, p, uv_, foot, &distance, toleranceSettings,
                                    toleranceSettings.computationalAccuracy * size) != 1)
            return false;
        haveUv_ = true;
        double at[3];
        int degenerate = 0;
        return model_->evalPointNormal(uv_[0], uv_[1], at, normal, &degenerate, nullptr) == 1;
    }

    const int_cur_surface& s_;
    double c_[3], a_[3];
    double tanHalf_ = 0, baseRadius_ = 0;
    SpTrefHOLDER<SpTgeomBSPLsrf> model_;
    double uv_[2] = {0, 0};
    bool haveUv_ = false;
};

// A point on every surface, moved from x, with the direction the curve runs there (oriented by the
// approximation's tangent d); false when it does not settle within a tenth of the tolerance.
class OntoSurfaces {
public:
    OntoSurfaces(std::vector<SurfaceFoot*> feet, double tol) : feet_(std::move(feet)), tol_(tol) {}

    bool operator()(double* x, const double* d, double* tangent)
    {
        return feet_.size() == 1 ? ontoOne(x, d, tangent) : ontoMeeting(x, d, tangent);
    }

    // The farthest of p from the surfaces; the largest double where a surface has no foot.
    double distance(const double* p)
    {
        double worst = 0, foot[3], normal[3];
        for (SurfaceFoot* f : feet_) {
            if (!(*f)(p, foot, normal)) return DBL_MAX;
            worst = std::max(worst, std::sqrt(distanceSquared(p, foot, 3)));
        }
        return worst;
    }

private:
    bool ontoOne(double* x, const double* d, double* tangent)
    {
        double foot[3], normal[3], t[3];
        if (!(*feet_[0])(x, foot, normal)) return false;
        std::copy(foot, foot + 3, x);
        along(t, d, -dotProduct(d, normal, 3), normal);
        return normalizeVector(tangent, t, 3) == kVecOk;
    }

    // Newton steps onto the line where the two tangent planes meet, kept in the plane across the
    // curve through x.
    bool ontoMeeting(double* x, const double* d, double* tangent)
    {
        for (int step = 0; step < kMeetingSteps; ++step) {
            double f1[3], n1[3], f2[3], n2[3], t[3];
            if (!(*feet_[0])(x, f1, n1) || !(*feet_[1])(x, f2, n2)) return false;
            crossProduct(t, n1, n2);
            // Surfaces that touch along the curve give no meeting line: the curve stays as it is.
            if (normalizeVector(tangent, t, 3) != kVecOk) return false;
            if (dotProduct(tangent, d, 3) < 0)
                for (int k = 0; k < 3; ++k) tangent[k] = -tangent[k];
            const double e1 = std::sqrt(distanceSquared(x, f1, 3)), e2 = std::sqrt(distanceSquared(x, f2, 3));
            if (std::max(e1, e2) <= 0.01 * tol_) return true;
            if (!solvePlanes(n1, dotProduct(n1, f1, 3), n2, dotProduct(n2, f2, 3), tangent, dotProduct(tangent, x, 3), x))
                return false;
        }
        return false;
    }

    // The point on three planes n . y = c; false when they do not cross at one point.
    static bool solvePlanes(const double* n1, double c1, const double* n2, double c2, const double* n3, double c3,
                            double* y)
    {
        double a[3], b[3], c[3];
        crossProduct(a, n2, n3);
        crossProduct(b, n3, n1);
        crossProduct(c, n1, n2);
        const double det = dotProduct(n1, a, 3);
        if (!(std::fabs(det) > 1e-12)) return false;
        for (int k = 0; k < 3; ++k) y[k] = (c1 * a[k] + c2 * b[k] + c3 * c[k]) / det;
        return true;
    }

    std::vector<SurfaceFoot*> feet_;
    double tol_;
};

// Sample parameters over [a, b]: count per knot span of the approximation, knots included.
std::vector<double> sampleParameters(const SpTgeomBSPLcrv& c, int perSpan)
{
    std::vector<double> out;
    const int p = c.knotVector.degree, n = c.knotVector.n;
    for (int i = p; i <= n; ++i) {
        const double k0 = c.knotVector.knots[i], k1 = c.knotVector.knots[i + 1];
        if (k1 <= k0) continue;
        for (int j = 0; j < perSpan; ++j) out.push_back(k0 + j * (k1 - k0) / perSpan);
    }
    out.push_back(c.rangeEnd());
    return out;
}

// The cubic through the approximation's samples moved onto the surfaces; null when a sample does
// not settle or the interpolation fails.
SpTgeomBSPLcrv* fitThroughSamples(SpTgeomBSPLcrv& approximation, OntoSurfaces& onto, const std::vector<double>& params,
                                  double tol, double fitol)
{
    std::vector<double> points(params.size() * 3), tangents(params.size() * 3);
    for (std::size_t i = 0; i < params.size(); ++i) {
        double pd[6], sample[3];
        approximation.evalDerivs(params[i], 1, pd, false, false);
        std::copy(pd, pd + 3, sample);
        if (!onto(pd, pd + 3, &tangents[3 * i])) return nullptr;
        // The curve lies within its fit of the approximation: surfaces that move a sample much
        // farther (or to infinity) are not the ones it was fitted on.
        if (!(distanceSquared(pd, sample, 3) <= 100 * fitol * fitol)) return nullptr;
        std::copy(pd, pd + 3, &points[3 * i]);
    }
    return interpolateCurveThroughPoints(points.data(), tangents.data(), int(params.size()), 0.5 * tol, params.data());
}

// Whether the fit keeps within tol of the surfaces between its samples.
bool fitStaysOnSurfaces(SpTgeomBSPLcrv& fit, OntoSurfaces& onto, const std::vector<double>& params, double tol)
{
    for (std::size_t i = 0; i + 1 < params.size(); ++i) {
        for (double f : {0.25, 0.5, 0.75}) {
            double p[3];
            fit.evalDerivs(params[i] + f * (params[i + 1] - params[i]), 0, p, false, false);
            if (!(onto.distance(p) <= tol)) return false;
        }
    }
    return true;
}

bs3_curve refitOnto(const intcurve& curve, std::vector<SurfaceFoot*> feet, double tol)
{
    uint8_t periodic = 0;
    CurveRef approximation(bs3CurveToModelCurve(curve.cur(-1.0, 0), &periodic));
    if (!approximation || !interpolateCurveThroughPoints) return nullptr;
    OntoSurfaces onto(std::move(feet), tol);
    const int spans = std::max(1, approximation->knotVector.n + 1 - approximation->knotVector.degree);
    for (int perSpan = kFirstSamplesPerSpan; perSpan * spans <= kMostSamples; perSpan *= 2) {
        const std::vector<double> params = sampleParameters(*approximation, perSpan);
        CurveRef fit(fitThroughSamples(*approximation, onto, params, tol, curve.fitol()));
        if (!fit) return nullptr;
        if (!fitStaysOnSurfaces(*fit, onto, params, tol)) continue;
        bs3_curve out = toBs3Curve(*fit, nullptr);
        if (out && periodic) out->dir.form = 2;
        return out;
    }
    return nullptr;
}

} // namespace

bs3_curve refitIntcurve(const intcurve& curve, double tol)
{
    std::vector<std::unique_ptr<SurfaceFoot>> held;
    std::vector<SurfaceFoot*> feet;
    for (int which = 1; which <= 2; ++which) {
        const int_cur_surface* s = curve.stored_surface(which);
        if (!s) continue;
        held.push_back(std::make_unique<SurfaceFoot>(*s));
        if (!held.back()->usable()) return nullptr;
        feet.push_back(held.back().get());
    }
    if (feet.empty() || !(tol > 0)) return nullptr;
    return refitOnto(curve, std::move(feet), tol);
}

void installAcisIntcurveRefit() { kernel_intcurve_refitter = &refitIntcurve; }
