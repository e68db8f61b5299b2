// Trimmed and bounded IGES surfaces: their records, and their conversion into one-face open
// bodies. Each boundary becomes a loop from its model-space curve or from its parameter-space
// curve, as the preference, the options and the sender say, and the other is tried when the
// first does not close well or leaves the surface's parameter domain.
#include "iges/SpTigesTRIMMED.h"

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/FaceLoopUtilities.h"
#include "algorithms/LoopFromCurves.h"
#include "algorithms/NaturalBoundary.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/Conics.h"
#include "geometry/CurveClamping.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "iges/IgesSurfaceConversion.h"
#include "iges/PcurvesOnBsplineSurfaces.h"
#include "iges/SpTigesCONVERT.h"
#include "iges/SpTigesCURVES.h"
#include "iges/SpTigesENTITIES.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesGLOBAL.h"
#include "iges/SpTigesSTRUCTURE.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using CurveHOLD = SpTrefHOLDER<SpTgeomBSPLcrv>;
using LoopHOLD = SpTrefHOLDER<SpTdbLOOP>;

// A full turn less a ten-thousandth of pi: a revolution this wide is whole.
constexpr double kWholeSweep = 2.0 * std::numbers::pi - std::numbers::pi / 10000.0;
constexpr double kCompositeKinkAngle = 0.17453292519943295;
// A loop's p-curves may leave the parameter domain by this fraction of its span.
constexpr double kDomainMargin = 0.01;

bool isCurveEntity(const SpTigesAent* e) { return e && e->isCurve(); }
bool isSurfaceEntity(const SpTigesAent* e) { return e && e->isSurface(); }
SpTigesAcrv* asCurve(SpTigesAent* e) { return isCurveEntity(e) ? static_cast<SpTigesAcrv*>(e) : nullptr; }

double surfaceSize(SpTgeomBSPLsrf* surface) { return std::max(1e-10, surface ? surface->largestExtent() : 1.0); }

// The size pushed for a step; its three tolerances.
struct SizeStep {
    explicit SizeStep(double size) : bracket(toleranceSettings) { bracket.pushScale(size); }
    double pieceTolerance() const { return toleranceSettings.currentAccuracy() * toleranceSettings.currentScale(); }
    double acceptance() const { return 10.0 * pieceTolerance(); }
    double pointTolerance() const { return toleranceSettings.samePointTolerance * toleranceSettings.currentScale(); }
    SpTtolBRACKET bracket;
};

// Every B-spline piece of a curve entity (composites give theirs), each with a reference.
void curvePieces(SpTigesAent* e, bool modelUse, bool closedHint, SpTrefARRAY<SpTgeomBSPLcrv>& out)
{
    SpTigesAcrv* c = asCurve(e);
    if (!c) return;
    SpTrefLIST<SpTgeomBSPLcrv> pieces;
    CurveHOLD single(c->toModelBspline(false, modelUse, &pieces, closedHint));
    if (single) out.append(single.get());
    forEachItem(pieces, [&](SpTgeomBSPLcrv* p) { if (p) out.append(p); });
}

SpTbasicARRAY<SpTwstr> memberNames(SpTigesAent* e)
{
    SpTbasicARRAY<SpTwstr> names(4);
    if (SpTigesAcrv* c = asCurve(e)) {
        std::vector<std::u16string> list;
        c->collectMemberNames(list);
        for (const auto& n : list) names.append(SpTwstr(n.c_str()));
    }
    return names;
}

SpTwstr entityWideName(const SpTigesAent& e, SpTdbMODEL* model)
{
    bool taken = false;
    return wideEntityName(e.entityName(), model, taken);
}

// True when one of the curves leaves the surface's parameter domain by more than the margin on a
// side (sampled along each curve).
template <class ForEachCurve>
bool curvesLeaveDomain(ForEachCurve forEachCurve, SpTgeomBSPLsrf& surface)
{
    constexpr int kSamples = 8;
    bool any = false;
    double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
    forEachCurve([&](SpTgeomBSPLcrv& pc) {
        any = true;
        for (int s = 0; s <= kSamples; ++s) {
            double p[4];
            pc.evalDerivs(pc.rangeStart() + (pc.rangeEnd() - pc.rangeStart()) * s / kSamples, 0, p, false, false);
            for (int d = 0; d < 2; ++d) low[d] = std::min(low[d], p[d]), high[d] = std::max(high[d], p[d]);
        }
    });
    if (!any) return false;
    for (int d = 0; d < 2; ++d) {
        const double a = surface.rangeStart(d), b = surface.rangeEnd(d), margin = kDomainMargin * (b - a);
        if (low[d] < a - margin || high[d] > b + margin) return true;
    }
    return false;
}

// True when some p-curve of the loop leaves the surface's parameter domain.
bool leavesDomain(SpTdbLOOP& loop, SpTgeomBSPLsrf& surface)
{
    return curvesLeaveDomain(
        [&](auto visit) {
            for (SpTpLiter<SpTdbEDGEuse> u(loop.uses); u.advance();)
                for (SpTpLiter<SpTgeomBSPLcrv> c(u.item()->pcurves); c.advance();) visit(*c.item());
        },
        surface);
}

// Whether the edge curve passes within the limit of the point, searched from the point at the same
// share of its range or of the range run backwards (the nearer): the images of p-curves are made on
// their parameters, so nearly every sample is settled there without a search of the whole curve.
bool nearEdgeCurve(SpTgeomBSPLcrv& curve, const double* point, double share, double limit, double mesh)
{
    const double a = curve.rangeStart(), b = curve.rangeEnd();
    double start = a, nearest = DBL_MAX;
    for (const double t : {a + (b - a) * share, b - (b - a) * share}) {
        double at[4];
        curve.evalDerivs(t, 0, at, false, false);
        const double dx = at[0] - point[0], dy = at[1] - point[1], dz = at[2] - point[2];
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (d2 <= limit * limit) return true;
        if (d2 < nearest) nearest = d2, start = t;
    }
    // The search falls back on the whole curve when the walk from the start ends beyond the limit.
    double foot[3], bound = limit;
    return closestPointFrom(curve, point, &start, foot, &bound, toleranceSettings, mesh, false) != 1 || bound <= limit;
}

// Whether every p-curve of the loop lies on its edge: sampled along each piece, the surface point
// lies within the limit of the edge curve.
bool pcurvesLieOnEdges(SpTdbLOOP& loop, SpTgeomBSPLsrf& surface, double limit)
{
    constexpr int kSamples = 8;
    const double mesh = surface.largestExtent();
    for (SpTpLiter<SpTdbEDGEuse> u(loop.uses); u.advance();) {
        SpTdbEDGE* edge = u.item()->edge();
        if (!edge || !edge->curve) continue;
        for (SpTpLiter<SpTgeomBSPLcrv> c(u.item()->pcurves); c.advance();) {
            SpTgeomBSPLcrv& pc = *c.item();
            for (int s = 0; s <= kSamples; ++s) {
                double uv[4], point[12];
                const double share = double(s) / kSamples;
                pc.evalDerivs(pc.rangeStart() + (pc.rangeEnd() - pc.rangeStart()) * share, 0, uv, false, false);
                surface.evalDerivs(uv[0], uv[1], 0, point, nullptr, false);
                if (!nearEdgeCurve(*edge->curve, point, share, limit, mesh)) return false;
            }
        }
    }
    return true;
}

// A loop built by f, dropped when it leaves the surface's domain.
template <class F>
LoopHOLD tryLoop(F&& f, SpTgeomBSPLsrf& surface, double* error)
{
    LoopHOLD loop(f(error));
    if (loop && leavesDomain(*loop, surface)) loop.reset();
    return loop;
}

SpTdbLOOP* handOut(LoopHOLD& held)
{
    SpTdbLOOP* loop = held.detach();
    if (loop) --loop->count;
    return loop;
}

bool readRequiredSurface(SpTigesLN& reader, SpTrefHOLDER<SpTigesAent>& field)
{
    SpTigesAent* e = reader.readPointer(false);
    field.reset(isSurfaceEntity(e) ? e : nullptr);
    return bool(field);
}

} // namespace

// ---- loops from model-space curves ----

namespace {

// The IGES arc or ellipse a composite's piece came from (its mark taken off), or null.
SpTigesAcrv* takeSourceCurve(SpTgeomBSPLcrv& piece)
{
    SpTattriLIST list;
    list.head = piece.attributes;
    auto* source = static_cast<SpTigesAcrv*>(findAttribute(list, kSourceCurveAttr).p);
    removeAttribute(list, kSourceCurveAttr);
    piece.attributes = list.head;
    list.head = nullptr;
    return source;
}

// The distance of the piece's mid-parameter point from the surface; false when no closest point.
bool midpointDistance(SpTgeomBSPLcrv& piece, SpTgeomBSPLsrf& surface, double* distance)
{
    double mid[4], uv[2], foot[3];
    *distance = 1e300;
    piece.evalDerivs(0.5 * (piece.rangeStart() + piece.rangeEnd()), 0, mid, false, false);
    return closestPoint(surface, mid, uv, foot, distance, toleranceSettings, surfaceSize(&surface), nullptr, nullptr,
                        nullptr, nullptr, true) == 1;
}

// The other arc of the source's circle or ellipse between the same ends, placed and turned as
// the source is; null when the ends coincide.
CurveHOLD complementaryArc(SpTigesAcrv& source)
{
    const double same = toleranceSettings.computationalAccuracy;
    CurveHOLD arc;
    if (source.typeNumber == 100) {
        const auto& a = static_cast<const SpTigesCIRCULARarc&>(source);
        if (std::fabs(a.start[0] - a.end[0]) <= same && std::fabs(a.start[1] - a.end[1]) <= same) return arc;
        const double C[3] = {a.centre[0], a.centre[1], a.zt}, P0[3] = {a.start[0], a.start[1], a.zt},
                     P1[3] = {a.end[0], a.end[1], a.zt}, clockwise[3] = {0.0, 0.0, -1.0};
        arc.reset(makeArcFromCentreStartEnd(C, P0, P1, false, toleranceSettings, clockwise));
    } else {
        const auto& e = static_cast<const SpTigesCONICarc&>(source);
        if (std::fabs(e.start[0] - e.end[0]) <= same && std::fabs(e.start[1] - e.end[1]) <= same) return arc;
        const double* k = e.coefficients;
        const double C[3] = {0.0, 0.0, e.zt}, u[3] = {1.0, 0.0, 0.0}, v[3] = {0.0, 1.0, 0.0};
        const double P0[3] = {e.end[0], e.end[1], e.zt}, P1[3] = {e.start[0], e.start[1], e.zt};
        arc.reset(makeEllipticArcBetweenPoints(C, u, v, std::sqrt(std::fabs(k[5] / k[0])), std::sqrt(std::fabs(k[5] / k[2])),
                                               P0, P1, false, toleranceSettings, -1.0));
        if (arc) arc->reverse();
    }
    if (!arc) return arc;
    if (source.transformation) arc->transform(source.transformation->foldedMatrix(), true);
    if (findAttribute(source.attributes, kReverseAttr).present()) arc->reverse();
    return arc;
}

} // namespace

CurveHOLD fitCompositeTrimCurve(SpTgeomBSPLcrv& piece, SpTigesAcrv* source, SpTgeomBSPLsrf& surface, double acceptance,
                                double* distance)
{
    CurveHOLD kept(&piece);
    if (!midpointDistance(piece, surface, distance)) {
        *distance = 0.0;
        return kept;
    }
    if (*distance < acceptance || !source) return kept;
    CurveHOLD other = complementaryArc(*source);
    double otherDistance = 0.0;
    if (!other || !midpointDistance(*other, surface, &otherDistance) || otherDistance >= *distance - 0.2 * acceptance)
        return kept;
    *distance = otherDistance;
    return other;
}

SpTdbLOOP* loopFromBoundaryCurve(SpTigesAent* curve, SpTgeomBSPLsrf* surface, const char16_t* loopName,
                                 SpTdbMODEL* model, double* error)
{
    *error = 0.0;
    if (!asCurve(curve)) return nullptr;
    SizeStep step(surface ? surfaceSize(surface) : toleranceSettings.currentScale());
    const double pieceTol = step.pieceTolerance();
    const double pair[2] = {pieceTol, pieceTol};
    SpTrefARRAY<SpTgeomBSPLcrv> raw, pieces;
    const bool composite = curve->typeNumber == 102;
    {
        // The composite's own arcs and ellipses mark their pieces with their source.
        struct Marking {
            explicit Marking(bool on) { if (on) igesCompositePieceCounter = -1; }
            ~Marking() { igesCompositePieceCounter = 10; }
        } marking(composite);
        curvePieces(curve, true, true, raw);
    }
    const double compositeLimits[2] = {kCompositeKinkAngle, kCompositeKinkAngle};
    double distance = 0.0;
    for (int32_t i = 0; i < raw.count; ++i) {
        SpTgeomBSPLcrv& piece = *raw[i];
        SpTigesAcrv* source = takeSourceCurve(piece);
        if (piece.form == -1) continue;  // a point
        if (piece.degree() == 1 && piece.n() > 1) {
            fitPolylinePieces(piece, true, pair, 0.0, toleranceSettings, pieces);
            continue;
        }
        SpTrefARRAY<SpTgeomBSPLcrv> split;
        splitAtKinks(piece, split, composite ? compositeLimits : nullptr);
        for (int32_t k = 0; k < split.count; ++k) {
            if (!surface) {
                pieces.append(split[k]);
                continue;
            }
            double d = 0.0;
            CurveHOLD fitted = fitCompositeTrimCurve(*split[k], split.count == 1 ? source : nullptr, *surface,
                                                     step.acceptance(), &d);
            distance = std::max(distance, d);
            pieces.append(fitted.get());
        }
    }
    if (pieces.count == 0) return nullptr;
    SpTbasicARRAY<SpTwstr> names = composite ? memberNames(curve) : SpTbasicARRAY<SpTwstr>(1);
    bool closedSomewhere = false;
    if (surface)
        if (const SpTsrfBDRYstat* status = boundaryStatus(*surface, toleranceSettings))
            for (int s = 0; s < 4; ++s) closedSomewhere = closedSomewhere || status->sideStatus[s] == kSideClosed;
    double gap = 0.0;
    SpTdbLOOP* loop = makeLoopFromCurves(pieces, names, loopName, &model->names, &gap, toleranceSettings, 0.0, nullptr,
                                         surface && !closedSomewhere);
    *error = std::max(gap, distance);
    return loop;
}

SpTdbBODY* oneFaceOpenBody(SpTigesAent& entity, SpTdbFACE& face, SpTdbMODEL* model, bool topLevel,
                           const SpTigesSOURCErecorder* recorder)
{
    addAttribute(face.attributes, kIgesSourceAttr, kAttriInt32, SpTattriVALUE::ofInt32(entity.deNumber));
    auto* shell = new SpTdbSHELL(&model->names, nullptr, 2);
    shell->addFace(&face, false);
    bool taken = false;
    const SpTwstr name = wideEntityName(entity.entityName(), model, taken);
    auto* body = new SpTdbBODY(model, name.isEmpty() ? nullptr : name.buffer);
    recordRenamed(recorder, name, taken, body);
    body->addShell(shell);
    body->kind = 2;
    if (entity.transformation) body->transform(entity.transformation->foldedMatrix());
    recordConversion(entity, body, model, topLevel);
    return body;
}

// ---- 141 ----

bool SpTigesBOUNDARY::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    reader.readInt(boundaryType);
    reader.readInt(preference);
    if (!readRequiredSurface(reader, surface)) return false;
    int32_t n = 0;
    reader.readInt(n);
    if (n <= 0) {
        reader.reportPositionWarning(msgIgesZeroBoundaryCurves);
        return false;
    }
    members.clear();
    bool ok = true;
    for (int32_t i = 0; i < n; ++i) {
        if (!reader.moreInRecord()) throw SpTigesSKIPthrow{};
        SpTigesONEbnd member;
        SpTigesAent* c = reader.readPointer(false);
        if (isCurveEntity(c)) member.curve.reset(c);
        else ok = false;
        reader.readInt(member.sense);
        --member.sense;
        int32_t k = 0;
        reader.readInt(k);
        for (int32_t j = 0; j < k; ++j) {
            if (!reader.moreInRecord()) throw SpTigesSKIPthrow{};
            member.pcurves.emplace_back(reader.readPointer(false));
        }
        members.push_back(std::move(member));
    }
    return ok;
}

void SpTigesBOUNDARY::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writeInt(boundaryType);
    writer.writeInt(preference);
    writer.writePointer(surface.get());
    writer.writeInt(int32_t(members.size()));
    for (const SpTigesONEbnd& m : members) {
        writer.writePointer(m.curve.get());
        writer.writeInt(m.sense + 1);
        writer.writeInt(int32_t(m.pcurves.size()));
        for (const auto& p : m.pcurves) writer.writePointer(p.get());
    }
}

void SpTigesBOUNDARY::dropCountedLinks()
{
    SpTigesAgeom::dropCountedLinks();
    surface.reset();
    members.clear();
}

// ---- 142 ----

bool SpTigesCURVEonPARAMETRICsurface::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    reader.readInt(creation);
    if (!readRequiredSurface(reader, surfaceEntity)) throw SpTigesSKIPthrow{};
    SpTigesAent* b = reader.readPointer(true);
    SpTigesAent* c = reader.readPointer(true);
    // A curve on a surface is no curve of another one: that would let a boundary name itself.
    auto usable = [](SpTigesAent* e) { return isCurveEntity(e) && e->typeNumber != 142 ? e : nullptr; };
    pcurve.reset(usable(b));
    modelCurve.reset(usable(c));
    if (!pcurve && !modelCurve) {
        reader.reportPositionError(msgIgesInvalidEntity);
        throw SpTigesSKIPthrow{};
    }
    reader.readInt(preference);
    return true;
}

void SpTigesCURVEonPARAMETRICsurface::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writeInt(creation);
    writer.writePointer(surfaceEntity.get());
    writer.writePointer(pcurve.get());
    writer.writePointer(modelCurve.get());
    writer.writeInt(preference);
}

void SpTigesCURVEonPARAMETRICsurface::validateReferences()
{
    if (!valid) return;
    bool usable = false;
    for (SpTigesAent* c : {pcurve.get(), modelCurve.get()}) {
        if (!c) continue;
        c->validateReferences();
        usable = usable || c->valid;
    }
    if (!usable) invalidate();
}

void SpTigesCURVEonPARAMETRICsurface::dropCountedLinks()
{
    SpTigesAcrv::dropCountedLinks();
    surfaceEntity.reset();
    pcurve.reset();
    modelCurve.reset();
}

SpTgeomBSPLcrv* SpTigesCURVEonPARAMETRICsurface::toBsplineCurve(bool byLength, bool modelUse,
                                                                SpTrefLIST<SpTgeomBSPLcrv>* pieces, bool closedHint)
{
    SpTigesAcrv* c = asCurve(modelCurve.get());
    return c ? c->toModelBspline(byLength, modelUse, pieces, closedHint) : nullptr;
}

namespace {

// Pieces of a boundary that are a point in the parameters themselves (a writer's zero-length
// joint) make no edge: a loop of the others closes where theirs would not. A piece along a pole
// of the surface is a point in space only, and stays.
void dropDegeneratePieces(SpTgeomBSPLsrf& surface, SpTrefARRAY<SpTgeomBSPLcrv>& pieces)
{
    const double tiny = 1e-7 * surface.maxParamSpan();
    for (int32_t i = pieces.count - 1; i >= 0 && pieces.count > 1; --i)
        if (SpTgeomBSPLcrv* piece = pieces[i]; piece->largestExtent() <= tiny) {
            pieces.removeAt(i);
            SpTrCOUNT::release(piece);
        }
}

} // namespace

// Our own files pair each model-space piece with the parameter-space piece written beside it.
SpTdbLOOP* SpTigesCURVEonPARAMETRICsurface::ownFileLoop(SpTdbMODEL* model, SpTgeomBSPLsrf& surface, double* error)
{
    SpTrefARRAY<SpTgeomBSPLcrv> modelPieces, paramPieces;
    curvePieces(modelCurve.get(), true, false, modelPieces);
    curvePieces(pcurve.get(), false, false, paramPieces);
    if (modelPieces.count != paramPieces.count) {
        SizeStep step(surfaceSize(&surface));
        const double same = toleranceSettings.samePointTolerance * toleranceSettings.currentScale();
        for (int32_t i = paramPieces.count - 1; i >= 0 && paramPieces.count > modelPieces.count; --i)
            if (SpTgeomBSPLcrv* piece = paramPieces[i]; isPcurveDegenerateOnSurface(*piece, surface, same)) {
                paramPieces.removeAt(i);
                SpTrCOUNT::release(piece);
            }
    }
    if (modelPieces.count != paramPieces.count || modelPieces.count == 0) return nullptr;
    SpTbasicARRAY<SpTgeomBSPLcrv*> curves(modelPieces.count);
    for (int32_t i = 0; i < modelPieces.count; ++i) {
        modelPieces[i]->reparametrize(paramPieces[i]->rangeStart(), paramPieces[i]->rangeEnd(), toleranceSettings);
        curves.append(modelPieces[i]);
    }
    SpTbasicARRAY<SpTwstr> names = memberNames(modelCurve.get());
    const SpTwstr loopName = entityWideName(*this, model);
    LoopHOLD loop(buildLoopFromCurves(&surface, curves, &names, loopName.isEmpty() ? nullptr : loopName.buffer,
                                      &model->names, error, &paramPieces, toleranceSettings, 0.0));
    // A pairing that does not hold leaves the boundary to the roads below, which check again.
    if (loop) {
        SizeStep step(surfaceSize(&surface));
        if (!pcurvesLieOnEdges(*loop, surface, step.pointTolerance())) loop.reset();
    }
    return handOut(loop);
}

// The check of a loop built from p-curves: they lie on its edges within the point tolerance,
// else the loop is not taken and the boundary is built from its model-space curve, with a warning
// unless the caller names the face itself (missed given).
bool SpTigesCURVEonPARAMETRICsurface::onItsEdges(SpTdbLOOP& loop, SpTgeomBSPLsrf& surface, bool* missed)
{
    SizeStep step(surfaceSize(&surface));
    if (pcurvesLieOnEdges(loop, surface, step.pointTolerance())) return true;
    if (missed) *missed = true;
    else if (fileContext) fileContext->reportEntityWarning(msgIgesPcurvesOffEdges, this);
    return false;
}

// The parameter-space curve's model-space images on the surface entity, joined into a loop
// without p-curves.
SpTdbLOOP* SpTigesCURVEonPARAMETRICsurface::evaluatedLoop(SpTdbMODEL* model, SpTgeomBSPLsrf& surface, double* error)
{
    SpTigesAcrv* p = asCurve(pcurve.get());
    auto* s = static_cast<SpTigesAsrf*>(surfaceEntity.get());
    if (!p || !s) return nullptr;
    SpTrefLIST<SpTgeomBSPLcrv> images;
    if (!paramCurveToModelCurves(*p, *s, &surface, images, false)) return nullptr;
    SpTrefARRAY<SpTgeomBSPLcrv> curves;
    forEachItem(images, [&](SpTgeomBSPLcrv* c) { if (c) curves.append(c); });
    if (curves.count == 0) return nullptr;
    SizeStep step(surfaceSize(&surface));
    SpTbasicARRAY<SpTwstr> names(1);
    const SpTwstr loopName = entityWideName(*this, model);
    return makeLoopFromCurves(curves, names, loopName.isEmpty() ? nullptr : loopName.buffer, &model->names, error,
                              toleranceSettings, 0.0, nullptr, false);
}

namespace {

// The model-space curve of one p-curve given as parts: the parts' images joined, or none.
CurveHOLD joinedImage(SpTgeomBSPLsrf& surface, SpTrefARRAY<SpTgeomBSPLcrv>& parts)
{
    const int32_t count = parts.count;
    SpTrefLIST<SpTgeomBSPLcrv> images;
    if (!mapPcurvesToModelCurves(surface, parts, images, toleranceSettings, filePcurveShare()) ||
        parts.count != count || images.count() != count)
        return {};
    if (count == 1) return CurveHOLD(images.head->value);
    return CurveHOLD(joinCurves ? joinCurves(count, images, 0) : nullptr);
}

// P-curves that run past a closed surface's range (a loop given across the seam) are cut at the
// seams and moved into the range; each gives one model-space curve, and the loop is built from
// those without p-curves, which the body's preparation computes. Null when no p-curve runs past
// the range or the loop cannot be made.
SpTdbLOOP* loopAcrossSeams(SpTgeomBSPLsrf& surface, SpTrefARRAY<SpTgeomBSPLcrv>& pieces, SpTbasicARRAY<SpTwstr>& names,
                           const char16_t* loopName, SpTdbMODEL* model, double* error)
{
    std::vector<SpTrefARRAY<SpTgeomBSPLcrv>> parts(size_t(pieces.count));
    bool wrapped = false;
    for (int32_t i = 0; i < pieces.count; ++i) {
        if (wrapPcurveIntoRange(surface, *pieces[i], parts[size_t(i)], toleranceSettings)) wrapped = true;
        else parts[size_t(i)].append(pieces[i]);
    }
    if (!wrapped) return nullptr;
    SpTrefARRAY<SpTgeomBSPLcrv> curves;
    for (auto& p : parts) {
        CurveHOLD image = joinedImage(surface, p);
        if (!image) return nullptr;
        curves.append(image.get());
    }
    SizeStep step(surfaceSize(&surface));
    if (names.count != curves.count) names.count = 0;
    return makeLoopFromCurves(curves, names, loopName, &model->names, error, toleranceSettings, 0.0, nullptr, false);
}

} // namespace

// Surfaces whose B-spline form keeps the entity's parameters take the p-curve pieces as they are,
// with their images computed on the B-spline surface; others are evaluated on the entity. missed:
// set when the p-curves leave the surface's domain or their edges and the model-space curve is
// taken instead.
SpTdbLOOP* SpTigesCURVEonPARAMETRICsurface::parameterSpaceLoop(SpTdbMODEL* model, SpTgeomBSPLsrf& surface, double* error,
                                                               bool* missed)
{
    auto* s = static_cast<SpTigesAsrf*>(surfaceEntity.get());
    if (s && s->keepsParamAsBspline()) {
        SpTrefARRAY<SpTgeomBSPLcrv> pieces;
        curvePieces(pcurve.get(), false, false, pieces);
        {
            SpTbasicARRAY<SpTwstr> names = memberNames(modelCurve.get());
            const SpTwstr loopName = entityWideName(*this, model);
            if (SpTdbLOOP* loop = loopAcrossSeams(surface, pieces, names, loopName.isEmpty() ? nullptr : loopName.buffer,
                                                  model, error))
                return loop;
        }
        // The face's trims work on piecewise quadratic p-curves: the file's pieces, of whatever
        // degree, are turned into those first, once they are known to lie in the domain (turning
        // them clamps their ends into it).
        const bool outside = curvesLeaveDomain(
            [&](auto visit) {
                for (int32_t i = 0; i < pieces.count; ++i) visit(*pieces[i]);
            },
            surface);
        if (outside && missed && modelCurve) *missed = true;
        SpTrefARRAY<SpTgeomBSPLcrv> quadratic;
        SpTigesAcrv* p = asCurve(pcurve.get());
        SpTrefLIST<SpTgeomBSPLcrv> images;
        if (!outside && p && p->toSurfacePcurves(surface, quadratic)) dropDegeneratePieces(surface, quadratic);
        if (!outside && quadratic.count > 0 &&
            mapPcurvesToModelCurves(surface, quadratic, images, toleranceSettings, filePcurveShare())) {
            SpTbasicARRAY<SpTgeomBSPLcrv*> curves(quadratic.count);
            forEachItem(images, [&](SpTgeomBSPLcrv* c) { curves.append(c); });
            if (curves.count == quadratic.count) {
                SpTbasicARRAY<SpTwstr> names = memberNames(modelCurve.get());
                const SpTwstr loopName = entityWideName(*this, model);
                LoopHOLD loop(buildLoopFromCurves(&surface, curves, names.count == curves.count ? &names : nullptr,
                                                  loopName.isEmpty() ? nullptr : loopName.buffer, &model->names, error,
                                                  &quadratic, toleranceSettings, 0.0));
                if (!loop || !modelCurve || onItsEdges(*loop, surface, missed)) return handOut(loop);
                loop.reset();
            }
        }
    }
    if (SpTdbLOOP* loop = exactlyMappedLoop(model, surface, error)) return loop;
    if (modelCurve) {
        const SpTwstr loopName = entityWideName(*this, model);
        return loopFromBoundaryCurve(modelCurve.get(), &surface, loopName.isEmpty() ? nullptr : loopName.buffer, model, error);
    }
    return evaluatedLoop(model, surface, error);
}

namespace {

// A mapped piece that runs along a side where the surface closes on itself: a loop over the whole
// turn, which the model-space road builds with its seam edges shared.
bool anyAlongClosedSide(const SpTrefLIST<SpTgeomBSPLcrv>& pieces, const SpTgeomBSPLsrf& surface)
{
    bool along = false;
    forEachItem(pieces, [&](SpTgeomBSPLcrv* c) {
        for (int d = 0; d < 2 && c && !along; ++d) {
            const double lo = surface.rangeStart(d), hi = surface.rangeEnd(d), near = 1e-6 * (hi - lo);
            if (!surface.isClosedInDirection(d, toleranceSettings.samePointTolerance)) continue;
            bool onLo = true, onHi = true;
            for (int k = 0; k <= 4; ++k) {
                double p[4];
                c->evalDerivs(c->rangeStart() + 0.25 * k * (c->rangeEnd() - c->rangeStart()), 0, p, false, false);
                onLo = onLo && std::fabs(p[d] - lo) <= near;
                onHi = onHi && std::fabs(p[d] - hi) <= near;
            }
            along = onLo || onHi;
        }
    });
    return along;
}

} // namespace

// Surfaces of revolution and tabulated cylinders do not keep the entity's parameters, but the
// exact mappings carry the p-curves into the B-spline surface's: without them the p-curves of
// these faces would never be used, whatever the file or the options prefer.
SpTdbLOOP* SpTigesCURVEonPARAMETRICsurface::exactlyMappedLoop(SpTdbMODEL* model, SpTgeomBSPLsrf& surface, double* error)
{
    SpTigesAent* s = surfaceEntity.get();
    SpTigesAcrv* p = asCurve(pcurve.get());
    if (!s || !p) return nullptr;
    SpTrefLIST<SpTgeomBSPLcrv> mapped;
    bool ok = false;
    if (s->typeNumber == 120) {
        auto* revolution = static_cast<SpTigesSURFACEofREVOLUTION*>(s);
        ok = revolution->hasMappableGeneratrix() && revolution->mapParamCurveToBspline(*p, surface, mapped);
    } else if (s->typeNumber == 122) {
        auto* tabulated = static_cast<SpTigesTABULATEDcylinder*>(s);
        ok = tabulated->hasConicDirectrix() && tabulated->mapParamCurveToBspline(*p, surface, mapped);
    }
    if (!ok || mapped.count() == 0 || anyAlongClosedSide(mapped, surface)) return nullptr;
    SpTrefARRAY<SpTgeomBSPLcrv> pieces(mapped.count());
    forEachItem(mapped, [&](SpTgeomBSPLcrv* c) { pieces.append(c); });
    SpTrefLIST<SpTgeomBSPLcrv> images;
    if (!mapPcurvesToModelCurves(surface, pieces, images, toleranceSettings, filePcurveShare()) ||
        images.count() != pieces.count)
        return nullptr;
    SpTbasicARRAY<SpTgeomBSPLcrv*> curves(pieces.count);
    forEachItem(images, [&](SpTgeomBSPLcrv* c) { curves.append(c); });
    SpTbasicARRAY<SpTwstr> names = memberNames(modelCurve.get());
    const SpTwstr loopName = entityWideName(*this, model);
    return buildLoopFromCurves(&surface, curves, names.count == curves.count ? &names : nullptr,
                               loopName.isEmpty() ? nullptr : loopName.buffer, &model->names, error, &pieces,
                               toleranceSettings, 0.0);
}

SpTdbLOOP* SpTigesCURVEonPARAMETRICsurface::buildLoopByPreference(SpTdbMODEL* model, SpTgeomBSPLsrf& surface, double* error,
                                                                  bool* missed)
{
    *error = 0.0;
    if (modelCurve && (!pcurve || preference != 1)) {
        const SpTwstr loopName = entityWideName(*this, model);
        return loopFromBoundaryCurve(modelCurve.get(), &surface, loopName.isEmpty() ? nullptr : loopName.buffer, model, error);
    }
    return parameterSpaceLoop(model, surface, error, missed);
}

// -use_psc: the p-curves, unless their loop leaves the surface's domain, strays from its edges or
// does not lie on the surface while the model-space curve does better; then the model-space curve
// trims the face, which is named in a warning.
SpTdbLOOP* SpTigesCURVEonPARAMETRICsurface::parameterSpaceAskedLoop(SpTdbMODEL* model, SpTgeomBSPLsrf& surface,
                                                                   const SpTigesAent& face)
{
    double error = 0.0;
    bool missed = false;
    LoopHOLD chosen(buildLoopByPreference(model, surface, &error, &missed));
    if (chosen && !missed && leavesDomain(*chosen, surface)) {
        chosen.reset();
        missed = true;
    }
    if (!modelCurve) return handOut(chosen);
    if (chosen && !missed) {
        SizeStep step(surfaceSize(&surface));
        if (error < step.acceptance()) return handOut(chosen);
    }
    // Missed with a loop in hand: the p-curve road took the model-space curve already.
    if (!chosen || !missed) {
        preference = 2;
        double other = 0.0;
        LoopHOLD second(buildLoopByPreference(model, surface, &other));
        if (chosen && (!second || other >= error)) return handOut(chosen);
        chosen = std::move(second);
    }
    if (chosen && fileContext) fileContext->reportEntityWarning(msgIgesPcurvesMissSurface, &face);
    return handOut(chosen);
}

SpTdbLOOP* SpTigesCURVEonPARAMETRICsurface::buildLoop(SpTdbMODEL* model, SpTgeomBSPLsrf& surface, const SpTigesAent& face)
{
    if (!valid) return nullptr;
    if (!pcurve && !modelCurve) {
        if (fileContext) fileContext->reportEntityError(msgIgesInvalidEntity, this);
        return nullptr;
    }
    double error = 0.0;
    const bool ownFile = fileContext && fileContext->ownFile;
    if (ownFile && pcurve && modelCurve && !(surfaceEntity && surfaceEntity->typeNumber == 120))
        if (SpTdbLOOP* loop = ownFileLoop(model, surface, &error)) return loop;
    // The preference changes for this call only.
    struct Restore {
        int32_t& field;
        int32_t saved;
        ~Restore() { field = saved; }
    } restore{preference, preference};
    const int32_t option = translatorOptions.trimCurvePreference;
    if (option == 2 && pcurve) {
        preference = 1;
        return parameterSpaceAskedLoop(model, surface, face);
    }
    if (option == 1 || option == 2) {
        preference = option == 1 ? 2 : 1;
        LoopHOLD chosen(buildLoopByPreference(model, surface, &error));
        // The asked-for curve gives way only when it does not lie on the surface and the other
        // one does better: a boundary off its surface would trim a face of another shape.
        {
            SizeStep step(surfaceSize(&surface));
            if ((chosen && error < step.acceptance()) || !modelCurve || !pcurve) return handOut(chosen);
        }
        preference = preference == 1 ? 2 : 1;
        double other = 0.0;
        LoopHOLD second = tryLoop([&](double* e) { return buildLoopByPreference(model, surface, e); }, surface, &other);
        if (chosen && (!second || other >= error)) return handOut(chosen);
        return handOut(second);
    }
    const auto* m = asCurve(modelCurve.get());
    if (preference == 0 || preference == 3) preference = 1;
    if (preference == 2 && (!m || m->isPolyline() || !m->valid)) preference = 1;
    if (translatorOptions.sendingSystemCode == senderBcat) preference = 2;
    double e1 = 0.0, e2 = 0.0;
    LoopHOLD first = tryLoop([&](double* e) { return buildLoopByPreference(model, surface, e); }, surface, &e1);
    {
        SizeStep step(surfaceSize(&surface));
        if (first && e1 < step.acceptance()) return handOut(first);
    }
    preference = preference == 1 ? 2 : 1;
    LoopHOLD second = tryLoop([&](double* e) { return buildLoopByPreference(model, surface, e); }, surface, &e2);
    if (first && (!second || e2 >= e1)) return handOut(first);
    return handOut(second);
}

// ---- 144 ----

bool SpTigesTRIMMEDparametricSURFACE::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    bool ok = readRequiredSurface(reader, baseSurface);
    int32_t n1 = 0;
    reader.readInt(n1);
    outerGiven = n1 != 0;
    reader.readInt(innerCount);
    if (innerCount < 0) throw SpTigesSKIPthrow{};
    SpTigesAent* o = reader.readPointer(!outerGiven);
    if (outerGiven && (!o || o->typeNumber != 142)) ok = false;
    // An outer pointer given without the flag serves only when it is a boundary curve.
    outer.reset(o && o->typeNumber == 142 ? o : nullptr);
    inner.clear();
    for (int32_t i = 0; i < innerCount; ++i) {
        if (!reader.moreInRecord()) throw SpTigesSKIPthrow{};
        SpTigesAent* e = reader.readPointer(false);
        if (e && e->typeNumber == 142) inner.emplace_back(e);
        else ok = false;
    }
    return ok;
}

void SpTigesTRIMMEDparametricSURFACE::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(baseSurface.get());
    writer.writeInt(outer ? 1 : 0);
    writer.writeInt(int32_t(inner.size()));
    writer.writePointer(outer.get());
    for (const auto& i : inner) writer.writePointer(i.get());
}

void SpTigesTRIMMEDparametricSURFACE::validateReferences()
{
    if (!valid) return;
    if (!baseSurface) {
        invalidate();
        return;
    }
    // A base surface chain that leads back here (a trimmed surface on itself) is refused as an
    // offset curve's is; following it recursed without end.
    if (walking) {
        reportWarning(msgIgesInvalidPointer);
        invalidate();
        return;
    }
    walking = true;
    baseSurface->validateReferences();
    walking = false;
    if (!baseSurface->valid) {
        invalidate();
        return;
    }
    if (outer) outer->validateReferences();
    for (const auto& i : inner)
        if (i) i->validateReferences();
}

void SpTigesTRIMMEDparametricSURFACE::dropCountedLinks()
{
    SpTigesAsrf::dropCountedLinks();
    baseSurface.reset();
    outer.reset();
    inner.clear();
}

bool SpTigesTRIMMEDparametricSURFACE::usesModelSpaceOnly() const
{
    // -use_psc takes the p-curves wherever there are any.
    const bool parameterSpaceAsked = translatorOptions.trimCurvePreference == 2;
    auto modelDriven = [&](const SpTigesAent* e) {
        const auto* c = static_cast<const SpTigesCURVEonPARAMETRICsurface*>(e);
        return c && c->modelCurve && (!c->pcurve || (c->preference == 2 && !parameterSpaceAsked));
    };
    if (outer && !modelDriven(outer.get())) return false;
    return std::all_of(inner.begin(), inner.end(), [&](const auto& i) { return modelDriven(i.get()); });
}

// Planes and whole revolutions: the loops first, then the surface patch that covers them.
SpTdbFACE* SpTigesTRIMMEDparametricSURFACE::faceOverModelLoops(SpTdbMODEL* model)
{
    auto* base = static_cast<SpTigesAsrf*>(baseSurface.get());
    SizeStep step(baseSurface->typeNumber == 120 ? std::max(1e-10, base->interpolationSize()) : 1.0);
    SpTrefARRAY<SpTdbLOOP> loops(int32_t(inner.size()) + 1);
    std::vector<SpTigesAent*> boundaries;
    if (outer) boundaries.push_back(outer.get());
    for (const auto& i : inner) boundaries.push_back(i.get());
    for (SpTigesAent* b : boundaries) {
        auto* c = static_cast<SpTigesCURVEonPARAMETRICsurface*>(b);
        if (!c || !c->modelCurve) return nullptr;
        const SpTwstr name = entityWideName(*c, model);
        double error = 0.0;
        SpTdbLOOP* loop = loopFromBoundaryCurve(c->modelCurve.get(), nullptr, name.isEmpty() ? nullptr : name.buffer, model, &error);
        if (!loop) return nullptr;
        loops.append(loop);
    }
    if (loops.count == 0) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLsrf> patch(base->modelBsplinePatch(loops));
    if (!patch) return nullptr;
    auto* face = new SpTdbFACE(loops[0], patch.get(), &model->names, nullptr);
    for (int32_t i = 1; i < loops.count; ++i) face->addLoop(loops[i]);
    return face;
}

// Other surfaces: the surface first, then a loop per boundary on it; without an outer boundary
// the surface's natural boundary.
SpTdbFACE* SpTigesTRIMMEDparametricSURFACE::faceOnSurface(SpTdbMODEL* model)
{
    auto* base = static_cast<SpTigesAsrf*>(baseSurface.get());
    SpTrefHOLDER<SpTgeomBSPLsrf> surface(base->modelBsplineSurface());
    if (!surface) return nullptr;
    SpTrefHOLDER<SpTdbFACE> face(new SpTdbFACE(surface.get(), &model->names, nullptr));
    auto boundaryLoop = [&](SpTigesAent* b) -> LoopHOLD {
        SizeStep step(surfaceSize(surface.get()));
        SpTtolBRACKET parameter(toleranceSettings);
        parameter.pushParameterScale(surface->maxParamSpan());
        return LoopHOLD(static_cast<SpTigesCURVEonPARAMETRICsurface*>(b)->buildLoop(model, *surface, *this));
    };
    if (outer) {
        LoopHOLD loop = boundaryLoop(outer.get());
        if (!loop) return nullptr;
        face->addLoop(loop.get());
    } else {
        LoopHOLD natural(makeSurfaceBoundaryLoop(*surface, toleranceSettings, 0.0, &model->names));
        if (!natural) return nullptr;
        face->addLoop(natural.get());
    }
    for (const auto& i : inner)
        if (LoopHOLD loop = boundaryLoop(i.get())) face->addLoop(loop.get());
    SpTdbFACE* result = face.detach();
    --result->count;
    return result;
}

SpTdbTOPent* SpTigesTRIMMEDparametricSURFACE::toModelEntity(SpTdbMODEL* model, bool topLevel,
                                                           const SpTigesSOURCErecorder* recorder)
{
    if (!conversionVerdict(*this) || !baseSurface) return nullptr;
    const int32_t baseType = baseSurface->typeNumber;
    bool roadA = baseType == 108 || baseType == 190;
    if (baseType == 120) {
        const auto* r = static_cast<const SpTigesSURFACEofREVOLUTION*>(baseSurface.get());
        roadA = r->endAngle - r->startAngle > kWholeSweep && outer && usesModelSpaceOnly();
    }
    SpTrefHOLDER<SpTdbFACE> face(roadA ? faceOverModelLoops(model) : faceOnSurface(model));
    if (!face) return nullptr;
    // UGS NX sends whole spheres and tori bounded by their seams alone; those faces are left out.
    if (translatorOptions.sendingSystemCode == senderUgsNx && !face->brokenMark &&
        isWholeSphereOrTorus(*face, toleranceSettings))
        return nullptr;
    return oneFaceOpenBody(*this, *face, model, topLevel, recorder);
}

// ---- 143 ----

bool SpTigesBOUNDEDsurface::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    reader.readInt(representation);
    if (!readRequiredSurface(reader, surface)) return false;
    int32_t n = 0;
    reader.readInt(n);
    if (n <= 0) {
        reader.reportPositionWarning(msgIgesNoBoundaries);
        return false;
    }
    boundaries.clear();
    for (int32_t i = 0; i < n; ++i) {
        if (!reader.moreInRecord()) throw SpTigesSKIPthrow{};
        boundaries.emplace_back(reader.readPointer(false));
    }
    return true;
}

void SpTigesBOUNDEDsurface::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writeInt(representation);
    writer.writePointer(surface.get());
    writer.writeInt(int32_t(boundaries.size()));
    for (const auto& b : boundaries) writer.writePointer(b.get());
}

void SpTigesBOUNDEDsurface::dropCountedLinks()
{
    SpTigesAsrf::dropCountedLinks();
    surface.reset();
    boundaries.clear();
}

namespace {

// A boundary as a curve on the surface, made for one conversion and never entered in the file's
// table: the model-space curve when every member has one (several make a composite; reversed
// members marked so), the parameter-space curve when every member has at least one.
SpTrefHOLDER<SpTigesCURVEonPARAMETRICsurface> boundaryCurve(SpTigesBOUNDARY& b, std::vector<SpTrefHOLDER<SpTigesAent>>& made)
{
    SpTrefHOLDER<SpTigesCURVEonPARAMETRICsurface> c(new SpTigesCURVEonPARAMETRICsurface(b, nullptr, 142));
    c->surfaceEntity = b.surface;
    const int32_t pref = b.preference;
    c->preference = pref == 1 ? 2 : pref == 2 ? 1 : pref == 3 ? 3 : 0;
    auto composite = [&](const std::vector<SpTigesAent*>& items) -> SpTigesAent* {
        if (items.size() == 1) return items[0];
        auto* comp = new SpTigesCOMPOSITEcurve(102, nullptr);
        for (SpTigesAent* i : items) {
            SpTrCOUNT::addRef(i);
            comp->members.push_back(i);
        }
        made.emplace_back(comp);
        return comp;
    };
    const bool allModel = std::all_of(b.members.begin(), b.members.end(), [](const SpTigesONEbnd& m) { return bool(m.curve); });
    if (allModel && !b.members.empty()) {
        std::vector<SpTigesAent*> curves;
        for (SpTigesONEbnd& m : b.members) {
            if (m.sense == 1) addAttribute(m.curve->attributes, kReverseAttr, kAttriInt32, SpTattriVALUE::ofInt32(1));
            curves.push_back(m.curve.get());
        }
        c->modelCurve.reset(composite(curves));
    }
    const bool allParam = std::all_of(b.members.begin(), b.members.end(), [](const SpTigesONEbnd& m) {
        return !m.pcurves.empty() && std::all_of(m.pcurves.begin(), m.pcurves.end(), [](const auto& p) { return isCurveEntity(p.get()); });
    });
    if (allParam && !b.members.empty()) {
        std::vector<SpTigesAent*> items;
        for (SpTigesONEbnd& m : b.members) {
            std::vector<SpTigesAent*> own;
            for (const auto& p : m.pcurves) own.push_back(p.get());
            items.push_back(composite(own));
        }
        c->pcurve.reset(composite(items));
    }
    c->valid = c->modelCurve || c->pcurve;
    return c;
}

void clearReversedMarks(SpTigesBOUNDARY& b)
{
    for (SpTigesONEbnd& m : b.members)
        if (m.curve) removeAttribute(m.curve->attributes, kReverseAttr);
}

} // namespace

SpTdbTOPent* SpTigesBOUNDEDsurface::toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder)
{
    if (!isSupportedType() || !valid || isUnsupported()) return nullptr;
    if (isBlanked() && !translatorOptions.keepBlanked) return nullptr;
    if (!surface || boundaries.empty()) return nullptr;
    for (const auto& b : boundaries)
        if (!b || b->typeNumber != 141 || !b->valid) return nullptr;
    // The trimmed surface and its boundary curves stand outside the file's table, so the
    // conversion driver's walk over the table never meets them.
    std::vector<SpTrefHOLDER<SpTigesAent>> made;
    SpTrefHOLDER<SpTigesTRIMMEDparametricSURFACE> trimmed(new SpTigesTRIMMEDparametricSURFACE(*this, nullptr, 144));
    trimmed->fileContext = fileContext;
    trimmed->baseSurface = surface;
    trimmed->outerGiven = true;
    trimmed->innerCount = int32_t(boundaries.size()) - 1;
    for (size_t i = 0; i < boundaries.size(); ++i) {
        auto c = boundaryCurve(*static_cast<SpTigesBOUNDARY*>(boundaries[i].get()), made);
        c->fileContext = fileContext;
        if (i == 0) trimmed->outer.reset(c.get());
        else trimmed->inner.emplace_back(c.get());
    }
    SpTdbTOPent* result = trimmed->toModelEntity(model, topLevel, recorder);
    for (const auto& b : boundaries) clearReversedMarks(*static_cast<SpTigesBOUNDARY*>(b.get()));
    trimmed->dropCountedLinks();
    for (auto& m : made) m->dropCountedLinks();
    if (result) {
        removeAttribute(attributes, kConvertedAttr);
        void* item = result;
        addAttribute(attributes, kConvertedAttr, kAttriPointerArray, SpTattriVALUE::ofArray(&item, 1));
    }
    return result;
}
