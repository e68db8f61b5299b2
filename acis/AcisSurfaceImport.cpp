// Kernel surfaces to model surfaces, with their summary counts.
#include "acis/AcisSurfaceImport.h"

#include "acis/SpTacisLIST.h"
#include "algorithms/AnalyticPatches.h"
#include "algorithms/SphereTorusPatches.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbLOOP.h"
#include "platform/kernel/AnalyticGeometry.h"
#include "platform/kernel/SplineGeometry.h"
#include "platform/kernel/Topology.h"

#include <cmath>
#include <memory>

namespace {

// The base is circular within this of ratio 1, and the cone a cylinder while its sine is within
// this of 0 (both strict): what the kernel's own sine and ratio round to for those shapes.
constexpr double kCircularRatio = 1e-6;
constexpr double kCylinderSine = 1e-7;

void setFrame(double* frame, const SPAposition& origin, const SPAvector& x, const SPAvector& z)
{
    const double v[12] = {origin.x(), origin.y(), origin.z(), x.x(), x.y(), x.z(), 0, 0, 0, z.x(), z.y(), z.z()};
    std::copy(v, v + 12, frame);
    orthonormalizeFrame(frame);
}

SpTgeomBSPLsrf* swappedWhen(bool swap, SpTgeomBSPLsrf* s)
{
    if (s && swap) s->swapUV(false);
    return s;
}

SpTgeomBSPLsrf* planePatch(const PLANE& p, const SpTbasicARRAY<SpTdbLOOP*>& loops)
{
    const double normal[3] = {p.normal().x(), p.normal().y(), p.normal().z()};
    double x[3];
    perpendicularUnitVector(normal, x);
    const double origin[3] = {p.root_point().x(), p.root_point().y(), p.root_point().z()};
    const SpTplane plane(origin, normal, x, 1, 0);
    SpTboxREC box;
    boxOfLoopEdges(loops, box);
    return plane.makePatch(box);
}

} // namespace

// ---- Holder -----------------------------------------------------------------------------------

// ---- Analytic surfaces ------------------------------------------------------------------------

namespace {

// A unit direction that the file gave as a zero vector stays zero: no frame is built on it.
bool isDirection(const SPAvector& v) { return v.len() > 0.5; }

} // namespace

bool isSoundAnalyticSurface(const SURFACE* surface)
{
    if (!surface) return false;
    switch (surface->identity(2)) {
    case PLANE_TYPE: return isDirection(static_cast<const PLANE*>(surface)->normal());
    case SPHERE_TYPE: {
        const auto& sp = *static_cast<const SPHERE*>(surface);
        return sp.radius() != 0 && isDirection(sp.pole_dir()) && isDirection(sp.uv_oridir());
    }
    case CONE_TYPE: {
        const auto& c = *static_cast<const CONE*>(surface);
        return isDirection(c.base().normal) && c.base().major_axis.len() > 0 && c.base().radius_ratio > 0 &&
               (c.sine_angle() != 0 || c.cosine_angle() != 0);
    }
    case TORUS_TYPE: {
        const auto& t = *static_cast<const TORUS*>(surface);
        return t.minor_radius() != 0 && isDirection(t.normal()) && isDirection(t.uv_oridir());
    }
    default: return true;
    }
}

bool isConvertibleAnalyticSurface(const SURFACE* surface)
{
    if (!surface) return false;
    const int t = surface->identity(2);
    return t == PLANE_TYPE || t == SPHERE_TYPE || t == TORUS_TYPE || t == CONE_TYPE;
}

SpTgeomBSPLsrf* SpTacisLIST::convertAnalyticSurface(SURFACE* surface, const SpTbasicARRAY<SpTdbLOOP*>& loops,
                                                    const SpTboxREC& pointBox, bool faceReversed, int32_t)
{
    if (!surface) return nullptr;
    SpTtolerances& tol = toleranceSettings;
    double frame[12];
    switch (surface->identity(2)) {
    case PLANE_TYPE: {
        addTotal(kAcisRowPlane);
        analyticSeen = 1;
        SpTgeomBSPLsrf* s = planePatch(*static_cast<PLANE*>(surface), loops);
        addConverted(kAcisRowPlane);
        return s;
    }
    case SPHERE_TYPE: {
        const auto& sp = *static_cast<SPHERE*>(surface);
        addTotal(kAcisRowSphere);
        analyticSeen = 1;
        setFrame(frame, sp.centre(), sp.uv_oridir(), sp.pole_dir());
        // A negative radius turns the sphere's normal inward.
        SpTgeomBSPLsrf* s =
            makeSpherePatch(frame, std::fabs(sp.radius()), loops, &pointBox, tol, faceReversed != (sp.radius() < 0));
        addConverted(kAcisRowSphere);
        return swappedWhen(sp.radius() < 0, s);
    }
    case CONE_TYPE: {
        const auto& c = *static_cast<CONE*>(surface);
        analyticSeen = 1;
        const EllipseData& base = c.base();
        const double r = base.major_axis.len(), ratio = base.radius_ratio;
        const double sine = c.sine_angle(), cosine = c.cosine_angle();
        const bool circular = std::fabs(ratio - 1) < kCircularRatio;
        const bool cylinder = std::fabs(sine) < kCylinderSine;
        SPAvector axis = base.normal;
        if (!cylinder && cosine * sine < 0) axis = -1.0 * axis;
        setFrame(frame, base.centre, base.major_axis, axis);
        const double half = std::atan2(std::fabs(sine), std::fabs(cosine));
        const int32_t row = cylinder ? (circular ? kAcisRowCirCylinder : kAcisRowEllCylinder)
                                     : (circular ? kAcisRowCirCone : kAcisRowEllCone);
        addTotal(row);
        SpTgeomBSPLsrf* s = nullptr;
        if (cylinder && circular) s = makeCylinderPatch(frame, r, loops, 1.0, tol);
        else if (cylinder) s = makeEllipticCylinderPatch(frame, r, r * ratio, loops, tol);
        else if (circular) s = makeConePatch(frame, half, r, loops, &pointBox, 1.0, tol);
        else s = makeEllipticConePatch(frame, half, r, r * ratio, loops, &pointBox, tol);
        addConverted(row);
        return swappedWhen(cosine < 0, s);
    }
    case TORUS_TYPE: {
        const auto& t = *static_cast<TORUS*>(surface);
        addTotal(kAcisRowTorus);
        analyticSeen = 1;
        setFrame(frame, t.centre(), t.uv_oridir(), t.normal());
        const bool orientation = faceReversed != (t.minor_radius() < 0);
        SpTgeomBSPLsrf* s = makeTorusPatch(frame, t.major_radius(), std::fabs(t.minor_radius()), loops, orientation,
                                           nullptr, tol);
        addConverted(kAcisRowTorus);
        return swappedWhen(t.minor_radius() < 0, s);
    }
    default: return nullptr;
    }
}

// ---- Spline surfaces --------------------------------------------------------------------------

SpTgeomBSPLsrf* bs3SurfaceToModelSurface(bs3_surface definition, uint8_t* periodic)
{
    if (!definition) return nullptr;
    if (periodic) {
        periodic[0] = bs3_surface_periodic_u(definition) == 1;
        periodic[1] = bs3_surface_periodic_v(definition) == 1;
    }
    int nu = 0, nv = 0;
    SPAposition* pts = nullptr;
    bs3_surface_control_points(definition, nu, nv, pts);
    std::unique_ptr<SPAposition[]> heldPts(pts);
    const bool rational = bs3_surface_rational_u(definition) || bs3_surface_rational_v(definition);
    std::unique_ptr<double[]> weights;
    if (rational) {
        double* w = nullptr;
        bs3_surface_weights(definition, nu, nv, w);
        weights.reset(w);
    }
    const int pu = bs3_surface_degree_u(definition), pv = bs3_surface_degree_v(definition);
    int nku = 0, nkv = 0;
    double *ku = nullptr, *kv = nullptr;
    bs3_surface_knots_u(definition, nku, ku);
    std::unique_ptr<double[]> heldKu(ku);
    bs3_surface_knots_v(definition, nkv, kv);
    std::unique_ptr<double[]> heldKv(kv);
    if (nu < 2 || nv < 2 || nku != nu + pu + 1 || nkv != nv + pv + 1) return nullptr;
    auto* s = new SpTgeomBSPLsrf(nu - 1, nv - 1, pu, pv, rational ? 0 : 1, nullptr,
                                 bs3_surface_closed_u(definition) == 1, bs3_surface_closed_v(definition) == 1, 0);
    std::copy(ku, ku + nku, s->uKnots.knots);
    std::copy(kv, kv + nkv, s->vKnots.knots);
    // The definition's net runs v fastest, the model's u fastest.
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const std::size_t k = std::size_t(i) * std::size_t(nv) + std::size_t(j);
            const double w = rational ? weights[k] : 1.0;
            double* out = s->netPoint(i, j);
            for (int c = 0; c < 3; ++c) out[c] = pts[k].coordinate(c) * w;
            if (rational) out[3] = w;
        }
    return s;
}

SpTgeomBSPLsrf* SpTacisLIST::convertSplineFaceSurface(FACE* face, double size, uint8_t* leftHanded, uint8_t* periodic,
                                                      uint8_t* rotational, uint8_t* offsetProgenitorLeftHanded)
{
    SURFACE* g = face ? face->geometry() : nullptr;
    if (!g || g->identity(2) != SPLINE_TYPE) return nullptr;
    addTotal(kAcisRowSpline);
    return convertSplineSurface(static_cast<SPLINE*>(g)->equation(), size, leftHanded, periodic, rotational,
                                offsetProgenitorLeftHanded);
}

SpTgeomBSPLsrf* SpTacisLIST::convertSplineSurface(const spline& s, double size, uint8_t* leftHanded,
                                                  uint8_t* periodic, uint8_t* rotational,
                                                  uint8_t* offsetProgenitorLeftHanded)
{
    SpTtolerances& tol = toleranceSettings;
    if (leftHanded) *leftHanded = s.left_handed_uv() == 1;
    const std::string type = s.type_name();
    const bool vda = translatorOptions.batchOutputType == kAcisVdaOutputType;
    SpTgeomBSPLsrf* result = nullptr;
    if (type == "offsur-spline" && !vda) {
        uint8_t progenitorLeftHanded = 0;
        result = convertOffsetSpline(s, size, &progenitorLeftHanded, periodic, rotational);
        if (result) {
            if (offsetProgenitorLeftHanded && progenitorLeftHanded) *offsetProgenitorLeftHanded = 1;
            // The offset face counts once: the progenitor's Converted count is taken back.
            addConverted(rotational && *rotational ? kAcisRowRevolve : kAcisRowSpline, -1);
            if (translatorOptions.approximateAcisOffsets && result->kind() == kSrfOffset) {
                SpTgeomBSPLsrf* trial = static_cast<SpTbsplOFFSET*>(result)->approximateAsBspline(tol, 0.0);
                if (trial) SpTrCOUNT::release(trial);
                else {
                    SpTrCOUNT::release(result);
                    result = nullptr;
                }
            }
        }
    } else if (type == "rotsur-spline") {
        if (rotational) *rotational = 1;
        addTotal(kAcisRowSpline, -1);
        addTotal(kAcisRowRevolve);
    }
    if (!result) result = bs3SurfaceToModelSurface(s.sur(-1.0), periodic);
    if (!result) return nullptr;
    if (!result->nonRational && result->kind() != kSrfOffset) result->simplifyRepresentation(true, true, tol);
    addConverted(rotational && *rotational ? kAcisRowRevolve : kAcisRowSpline);
    if (type == "rbblnsur-spline" && !vda && s.blend_radius() != 0) {
        if (SpTgeomBSPLsrf* round = blendSurfaceToArcs(*result, std::fabs(s.blend_radius()))) {
            SpTrCOUNT::release(result);
            round->setAnalyticForm(nullptr, true);
            result = round;
        }
    }
    return result;
}

SpTbsplOFFSET* SpTacisLIST::convertOffsetSpline(const spline& s, double size, uint8_t* progenitorLeftHanded,
                                                uint8_t* periodic, uint8_t* rotational)
{
    const spline* progenitor = s.get_progenitor();
    if (!progenitor) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLsrf> base(
        convertSplineSurface(*progenitor, size, progenitorLeftHanded, periodic, rotational, nullptr));
    if (!base) return nullptr;
    return new SpTbsplOFFSET(*base, s.get_offset_distance());
}
