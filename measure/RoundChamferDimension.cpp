// The Round/Fillet/Chamfer dimension operation: recognition, the two leg dimensions with their
// records, the radius at the pick and the corner figure.
#include "measure/RoundChamferDimension.h"

#include "display/DisplaySettings.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/Conics.h"
#include "geometry/CurveShape.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "measure/DimensionFrame.h"
#include "measure/DimensionPlacement.h"
#include "measure/MeasureFrame.h"
#include "measure/RadiusDimension.h"
#include "measure/RoundRecognition.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdimGENinfo.h"
#include "modeldb/SpTdocDATA.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Turns one picked face into dimensions. The operation takes the newest pick, recognises a corner
// from the face's own surface and edges, then moves that corner by the pick's path transform
// before anything is drawn. The legs, the radius and the corner figure are then added one after
// another, and a leg or radius that cannot be built is left out while the rest still appear.
constexpr int32_t kPromptRoundChamfer = 63001;
constexpr int32_t kMsgNoRoundChamfer = 63002;

// A face without a surface or without a boundary status counts as not planar, so the chamfer
// search is skipped for it.
bool isPlanarFace(SpTdbFACE& face)
{
    SpTsrfBDRYstat* status = face.surface ? boundaryStatus(*face.surface, toleranceSettings) : nullptr;
    return status && status->planar;
}

// The round search runs first and does not test curvature, so a flat strip may already succeed
// there with a span direction; its radius is then dropped later because the iso-curve is straight.
// The chamfer search overwrites whatever a failed round attempt left in the corner.
bool recognise(SpTdbFACE& face, const SpTpickENTpt& pick, SpTroundCORNER& corner)
{
    if (recogniseRound(face, pick.path(), pick.parameters, corner)) return true;
    return isPlanarFace(face) && recogniseChamfer(face, pick.path(), pick.parameters, corner);
}

// The leg plane's normal from the corner and the contact points; false for collinear points.
bool legPlaneNormal(const SpTroundCORNER& c, double* n)
{
    double e0[3], e1[3];
    for (int i = 0; i < 3; ++i) {
        e0[i] = c.C[i] - c.Q1[i];
        e1[i] = c.C[i] - c.Q0[i];
    }
    // With unit legs the cross product's length is the sine of the angle at C, so the last check
    // depends on the angle and not on leg length. For C (0,0,0), Q1 (2,0,0), Q0 (0,3,0) the normal
    // is (0,0,1).
    if (normalizeVector(e0, e0, 3) != kVecOk || normalizeVector(e1, e1, 3) != kVecOk) return false;
    crossProduct(n, e0, e1);
    return normalizeVector(n, n, 3) == kVecOk;
}

// A box no dimension lies outside of: the legs do not refit the view.
SpTboxREC everywhere()
{
    SpTboxREC box(3);
    for (int i = 0; i < 3; ++i) {
        box.minCorner[i] = -DBL_MAX;
        box.maxCorner[i] = DBL_MAX;
    }
    return box;
}

// The label sits on the contact point Q itself, and the value is the distance from Q to C.
void addLeg(const double* Q, const double* C, const double* n, const double* V, const double* U)
{
    SpTclickREC click;
    assign3(click.label, Q);
    assign3(click.view, V);
    assign3(click.up, U);
    SpTdbLINEARdimension* leg = buildLegDimension(Q, C, n, click, getActiveLcs(), -1, docData.currentModel);
    if (!leg) return;
    const double d[3] = {Q[0] - C[0], Q[1] - C[1], Q[2] - C[2]};
    const double length = vectorLength(d, 3);
    finishNewDimension(leg, &length, new SpTchamferGENinfo(Q, C, n, Q, V, U), everywhere());
}

void addCornerFigure(const SpTroundCORNER& c)
{
    SpTrefHOLDER<SpTcosmeticLEAD> lead(new SpTcosmeticLEAD(2));
    std::copy(c.Q0, c.Q0 + 3, lead->segment(0));
    std::copy(c.C, c.C + 3, lead->segment(0) + 3);
    std::copy(c.C, c.C + 3, lead->segment(1));
    std::copy(c.Q1, c.Q1 + 3, lead->segment(1) + 3);
    lead->count = 2;
    appendCosmetic(lead.get());
}

// Only the points are moved; the leg plane's normal is computed afterwards from the moved points.
void toWorld(const SpTviewMATRIX* T, SpTroundCORNER& c)
{
    if (!T) return;
    for (double* p : {c.C, c.Q0, c.Q1}) T->transformPoint(p);
}

// Centre, radius, axis and circle flag of the iso-curve at t; false when it has none.
bool isoCurveCentre(SpTgeomBSPLcrv& iso, double t, double* O, double* r, double* axis, bool* circle)
{
    SpTtolerances& tol = toleranceSettings;
    double w[3];
    int kind = 0;
    if (!curveLocalPlane(iso, t, w, &kind, tol.angleTolerance)) return false;
    if (kind == kPolygonSpanStraight || kind == kPolygonStraight) return false;
    const bool planar = kind == kPolygonSpanPlanar || kind == kPolygonPlanar;
    // A true circle is tried first, because its centre and radius hold for the whole curve;
    // otherwise the curvature at t alone decides.
    if (planar && matchCircle(iso, t, O, r, tol, 4)) {
        assign3(axis, w);
        *circle = true;
        return true;
    }
    double K[3], G[3];
    if (evalCurvatureVector(iso, t, K, G) != 1) return false;
    const double k2 = dotProduct(K, K, 3);
    // Written as a negated comparison so that a NaN is rejected along with a vanishing curvature.
    if (!(k2 > tol.computationalAccuracy * tol.computationalAccuracy)) return false;
    // K has length 1/r, so K / |K|² reaches from the curve point to the centre: K = (0,0,0.5)
    // gives k2 = 0.25, an offset of (0,0,2) and radius 2.
    for (int i = 0; i < 3; ++i) O[i] = G[i] + K[i] / k2;
    *r = 1.0 / std::sqrt(k2);
    if (planar) {
        assign3(axis, w);
    } else {
        crossProduct(axis, K, w);
        if (normalizeVector(axis, axis, 3) != kVecOk) return false;
    }
    *circle = false;
    return true;
}

} // namespace

SpTdbDIMENSION* addRoundRadiusDim(SpTdbFACE& face, const SpTpickENTpt& pick, int32_t k, const SpTviewMATRIX* T,
                                  const double* V, const double* U)
{
    if (!face.surface || (k != 0 && k != 1)) return nullptr;
    // The other parameter is held fixed: k = 0 runs along u at the pick's v, k = 1 along v at the
    // pick's u.
    SpTrefHOLDER<SpTgeomBSPLcrv> iso(face.surface->isoCurve(pick.parameters[1 - k], k));
    if (!iso) return nullptr;
    double O[3], r = 0.0, axis[3];
    bool circle = false;
    if (!isoCurveCentre(*iso, pick.parameters[k], O, &r, axis, &circle)) return nullptr;
    // The radius is not rescaled, so T must preserve lengths. The pick point is used as it stands
    // and must already be in the space T maps to.
    if (T) {
        T->transformPoint(O);
        T->transformNormal(axis);
    }
    SpTdimTEXTinfo text;
    initDimTextInfo(text, -1);
    double out[3];
    for (int i = 0; i < 3; ++i) out[i] = pick.point[i] - O[i];
    if (normalizeVector(out, out, 3) != kVecOk) return nullptr;
    SpTclickREC click;
    // The label lies outside the curve on the line from the centre through the pick: with arrow
    // length 2 and radius 5 it is 10 beyond the pick, 15 from the centre.
    for (int i = 0; i < 3; ++i) click.label[i] = pick.point[i] + 5.0 * text.arrowLength * out[i];
    assign3(click.view, V);
    assign3(click.up, U);
    return createRadiusDim(r, circle, O, axis, pick.point, click);
}

SpTchamferDIM::SpTchamferDIM() : SpToper(kTitleRoundChamferDim, 1)
{
    addMeasurePointPicks(*this, 1, kPromptRoundChamfer, {kTypeFace});
}

// Returns false on each path, also after dimensions were added, so the result does not tell
// whether any were made.
bool SpTchamferDIM::execute()
{
    const SpTargLIST* inputs = results(0);
    const SpTpickENTpt* pick = inputs && inputs->count > 0 ? measurePickPoint(*this, 0, inputs->count - 1) : nullptr;
    auto* face = pick ? dynamic_cast<SpTdbFACE*>(pick->entity()) : nullptr;
    if (!face) return false;
    // Added before recognition, so the picked point is marked even when the error is reported.
    SpTrefHOLDER<SpTcosmeticPOINT> marker(new SpTcosmeticPOINT(pick->point));
    appendCosmetic(marker.get());
    displaySettings.flags |= kRedrawRequest;
    SpTroundCORNER corner;
    if (!recognise(*face, *pick, corner)) {
        logMeasureError(kMsgNoRoundChamfer);
        return false;
    }
    SpTrefHOLDER<SpTviewMATRIX> T(pick->pathTransform());
    toWorld(T.get(), corner);
    double V[3], U[3], n[3];
    currentViewAxes(V, U);
    if (!legPlaneNormal(corner, n)) return false;
    addLeg(corner.Q0, corner.C, n, V, U);
    addLeg(corner.Q1, corner.C, n, V, U);
    // A corner from the chamfer search has direction -1 and gets no radius.
    if (corner.direction >= 0) addRoundRadiusDim(*face, *pick, corner.direction, T.get(), V, U);
    addCornerFigure(corner);
    return false;
}

void registerRoundChamferDimensionCommand()
{
    registerDimensionOperation<SpTchamferDIM>(kCmdRoundChamferDim, kTitleRoundChamferDim);
}
