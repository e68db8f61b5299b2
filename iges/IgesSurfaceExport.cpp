// Surfaces written for faces and free surfaces: planes, cylinders, cones, spheres and tori with
// their point (116) and direction (123) entities, surfaces of revolution (120) of their profile's
// curve entity, offset (140) and B-spline (128) surfaces.
#include <algorithm>
#include <cmath>

#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/AnalyticPlacement.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceRecognition.h"
#include "iges/SpTigesBSPLSRF.h"
#include "iges/SpTigesCURVES.h"
#include "iges/SpTigesENTITIES.h"
#include "iges/SpTigesEXPORT.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesSURFACES.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbFACE.h"

namespace {

template <class Entity>
void keep(Entity*& field, Entity* made)
{
    SpTrCOUNT::addRef(made);
    field = made;
}

// A form-1 analytic surface with its location, axis and reference direction entities.
template <class Surface>
Surface* analyticEntity(int32_t type, SpTigesFILEctx& file, const double* location, const double* axis,
                        const double* reference)
{
    auto* surface = new Surface(type, &file);
    surface->formNumber = 1;
    surface->makePhysicallyDependent();
    SpTigesAent* made = SpTigesPOINT::fromPoint(location, file);
    keep(surface->location, made);
    made = SpTigesDIRECTION::fromVector(axis, file);
    keep(surface->axis, made);
    made = SpTigesDIRECTION::fromVector(reference, file);
    keep(surface->reference, made);
    return surface;
}

// The seam side of a rotational form: in the gap an open surface leaves about its axis.
void seamOf(const SpTgeomBSPLsrf& surface, int32_t rowIndex, const double* point, const double* axis, double* seam)
{
    chooseSeamDirection(static_cast<SpTsrfDIRECTION>(rowIndex), point, axis, surface, seam);
}

// The face's form, a torus that crosses its axis taken as the revolution it is.
SpTrefHOLDER<SpTanalySRF> faceForm(SpTdbFACE& face)
{
    SpTrefHOLDER<SpTanalySRF> form(recogniseAnalytic(*face.surface, toleranceSettings, 0));
    if (!form) return form;
    // A face too small to trust takes no form but a plane.
    if (face.degenerate && form->type != kAnalyPlane) return {};
    if (form->type == kAnalyTorus) {
        const auto& torus = static_cast<const SpTtorus&>(*form);
        if (torus.minorRadius > torus.majorRadius) form.reset(recogniseRevolution(*face.surface, toleranceSettings));
    }
    return form;
}

} // namespace

SpTigesPLANEsrf* SpTigesPLANEsrf::fromPlane(const SpTplane& plane, SpTigesFILEctx& file)
{
    return analyticEntity<SpTigesPLANEsrf>(190, file, plane.origin, plane.normal, plane.xDirection);
}

SpTigesSPHEREsrf* SpTigesSPHEREsrf::fromSphere(const SpTsphere& sphere, const SpTgeomBSPLsrf& surface, SpTigesFILEctx& file)
{
    if (!(sphere.radius > 0.0)) return nullptr;
    double seam[3];
    seamOf(surface, sphere.rowIndex, sphere.centre, sphere.axis, seam);
    auto* made = analyticEntity<SpTigesSPHEREsrf>(196, file, sphere.centre, sphere.axis, seam);
    made->radius = sphere.radius;
    return made;
}

SpTigesTORUSsrf* SpTigesTORUSsrf::fromTorus(const SpTtorus& torus, const SpTgeomBSPLsrf& surface, SpTigesFILEctx& file)
{
    // The entity holds the ring torus only; the others turn their tube's circle.
    if (!(torus.minorRadius > 0.0) || torus.minorRadius > torus.majorRadius) return nullptr;
    double seam[3];
    seamOf(surface, torus.rowIndex, torus.centre, torus.axis, seam);
    auto* made = analyticEntity<SpTigesTORUSsrf>(198, file, torus.centre, torus.axis, seam);
    made->majorRadius = torus.majorRadius;
    made->minorRadius = torus.minorRadius;
    return made;
}

SpTigesRIGHTcylSRF* SpTigesRIGHTcylSRF::fromCylinder(const SpTcirCYLINDER& cylinder, const SpTgeomBSPLsrf& surface,
                                                     SpTigesFILEctx& file)
{
    if (!(cylinder.radius > 0.0)) return nullptr;
    double seam[3];
    seamOf(surface, cylinder.rowIndex, cylinder.axisPoint, cylinder.axis, seam);
    auto* made = analyticEntity<SpTigesRIGHTcylSRF>(192, file, cylinder.axisPoint, cylinder.axis, seam);
    made->radius = cylinder.radius;
    return made;
}

SpTigesRIGHTconicSRF* SpTigesRIGHTconicSRF::fromCone(const SpTcirCONE& cone, const SpTgeomBSPLsrf& surface,
                                                     SpTigesFILEctx& file)
{
    // The entity's cone widens along its axis at a semi-angle strictly between 0 and 90 degrees.
    if (!(cone.baseRadius >= 0.0) || !(cone.halfAngle > 0.0 && cone.halfAngle < kTwoPi / 4)) return nullptr;
    double seam[3];
    cone.seamDirection(surface, seam);
    const double axis[3] = {-cone.axis[0], -cone.axis[1], -cone.axis[2]};
    auto* made = analyticEntity<SpTigesRIGHTconicSRF>(194, file, cone.baseCentre, axis, seam);
    made->radius = cone.baseRadius;
    made->semiAngle = cone.halfAngle;
    return made;
}

SpTigesPOINT* SpTigesPOINT::fromPoint(const double* p, SpTigesFILEctx& context)
{
    auto* point = new SpTigesPOINT(116, &context);
    std::copy(p, p + 3, point->point);
    point->makePhysicallyDependent();
    return point;
}

SpTigesDIRECTION* SpTigesDIRECTION::fromVector(const double* v, SpTigesFILEctx& context)
{
    auto* direction = new SpTigesDIRECTION(123, &context);
    std::copy(v, v + 3, direction->direction);
    direction->makePhysicallyDependent();
    return direction;
}

SpTigesSURFACEofREVOLUTION* SpTigesSURFACEofREVOLUTION::fromRevolution(const SpTrevolveSRF& revolution,
                                                                     const SpTgeomBSPLsrf& surface, SpTigesFILEctx& file,
                                                                     SpTrefHOLDER<SpTanalyCRV>* profileForm)
{
    if (!revolution.profile) return nullptr;
    const double sweep = revolution.sweepAngleOf(surface);
    if (!(sweep > 0.0)) return nullptr;
    // The curve entity keeps the curve it is given: a profile that runs the other way is written
    // from a reversed copy, never reversed and turned back under the entity.
    SpTrefHOLDER<SpTgeomBSPLcrv> profile(revolution.profile);
    if (revolution.rowIndex != 1) {
        profile.reset(new SpTgeomBSPLcrv(*revolution.profile));
        profile->reverse();
    }
    SpTanalyCRV* form = nullptr;
    SpTigesAcrv* generatrix = curveToIges(profile.get(), file, nullptr, form);
    const auto recognised = SpTrefHOLDER<SpTanalyCRV>::adopt(form);
    if (!generatrix) return nullptr;
    if (profileForm) *profileForm = recognised;
    auto* made = new SpTigesSURFACEofREVOLUTION(120, &file);
    const double* p = revolution.axisPoint;
    const double end[3] = {p[0] + revolution.axis[0], p[1] + revolution.axis[1], p[2] + revolution.axis[2]};
    SpTigesAcrv* axis = makeIgesLine(file, p, end);
    keep(made->axis, axis);
    keep(made->generatrix, generatrix);
    made->startAngle = 0.0;
    made->endAngle = sweep;
    return made;
}

SpTigesSURFACEofREVOLUTION* SpTigesSURFACEofREVOLUTION::fromModelSurface(SpTdbTOPbsplSRF& model,
                                                                       const SpTrevolveSRF& revolution,
                                                                       SpTigesFILEctx& file, SpTcolor* color)
{
    SpTigesSURFACEofREVOLUTION* surface = fromRevolution(revolution, *model.surface, file);
    if (!surface) return nullptr;
    surface->fillFromModel(model, nullptr, file, color, nullptr);
    if (model.blanked) surface->setBlanked();
    return surface;
}

SpTigesAsrf* analyticSurfaceToIges(const SpTgeomBSPLsrf& surface, const SpTanalySRF& form, SpTigesFILEctx& file,
                                   bool* reversed)
{
    *reversed = formNormalAgainstSurface(form);
    switch (form.type) {
    case kAnalyPlane: return SpTigesPLANEsrf::fromPlane(static_cast<const SpTplane&>(form), file);
    case kAnalySphere: return SpTigesSPHEREsrf::fromSphere(static_cast<const SpTsphere&>(form), surface, file);
    case kAnalyTorus: return SpTigesTORUSsrf::fromTorus(static_cast<const SpTtorus&>(form), surface, file);
    case kAnalyCirCylinder:
        return SpTigesRIGHTcylSRF::fromCylinder(static_cast<const SpTcirCYLINDER&>(form), surface, file);
    case kAnalyCirCone: return SpTigesRIGHTconicSRF::fromCone(static_cast<const SpTcirCONE&>(form), surface, file);
    case kAnalyRevolution:
        // Written with the profile running so that the entity's normal is the surface's.
        if (SpTigesSURFACEofREVOLUTION* made =
                SpTigesSURFACEofREVOLUTION::fromRevolution(static_cast<const SpTrevolveSRF&>(form), surface, file)) {
            made->makePhysicallyDependent();
            return made;
        }
        return nullptr;
    default: return nullptr;
    }
}

SpTigesAent* faceSurfaceToIges(SpTdbFACE& face, SpTigesFILEctx& file, bool* reversed)
{
    *reversed = false;
    if (face.surface->kind() == kSrfOffset)
        if (auto* offset = dynamic_cast<SpTbsplOFFSET*>(face.surface)) return new SpTigesOFFSETsurface(*offset, &file);
    if (!translatorOptions.writeAsSplines) {
        const SpTrefHOLDER<SpTanalySRF> form = faceForm(face);
        if (form)
            if (SpTigesAsrf* made = analyticSurfaceToIges(*face.surface, *form, file, reversed)) return made;
    }
    *reversed = false;
    return new SpTigesBSPLsrf(face.surface, &file);
}
