// The VDA-FS export: bodies get polynomial surfaces, edge curves and parameter-space curves on
// the side (the model itself is left as it is), then sets, groups and END are written.
#include "formats/vda/VdaExport.h"

#include "algorithms/PcurveProjection.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"
#include "formats/vda/PolynomialApproximation.h"
#include "formats/vda/SpTwriteVDA.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/LoopSeams.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTlayer.h"
#include "platform/os/SafeFileWrite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t msgFailOpenOutput = 62483;
constexpr int32_t msgWritingFile = 62512;
constexpr int32_t msgDoneWriting = 62513;
constexpr int32_t msgFailWrite = 62514;

SpTgeomBSPLsrf* surfaceOf(SpTvdaPOLYNOMIALS& polys, const SpTdbFACE* face)
{
    const auto found = polys.faceSurfaces.find(face);
    return found != polys.faceSurfaces.end() && found->second ? found->second.get() : face->surface;
}

// The edge's curve for the export: its replacement, its own polynomial curve, or null when the
// approximation of a rational curve failed.
SpTgeomBSPLcrv* exportCurveOf(SpTvdaPOLYNOMIALS& polys, const SpTdbEDGE* edge)
{
    const auto found = polys.edgeCurves.find(edge);
    return found != polys.edgeCurves.end() ? found->second.get() : edge->curve;
}

// A polynomial curve on a flat bilinear parallelogram maps into its parameters exactly: the
// affine map of the control points (O + u Su + v Sv solved in the least-squares sense).
SpTgeomBSPLcrv* parallelogramPcurve(const SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface)
{
    if (!curve.nonRational || surface.degree(0) != 1 || surface.degree(1) != 1 || surface.n(0) != 1 ||
        surface.n(1) != 1 || !surface.nonRational)
        return nullptr;
    double P00[3], P10[3], P01[3], P11[3];
    surface.getControlPoint(0, 0, P00);
    surface.getControlPoint(1, 0, P10);
    surface.getControlPoint(0, 1, P01);
    surface.getControlPoint(1, 1, P11);
    const double u0 = surface.rangeStart(0), u1 = surface.rangeEnd(0), v0 = surface.rangeStart(1),
                 v1 = surface.rangeEnd(1);
    double Su[3], Sv[3], twist = 0.0, size = 0.0;
    for (int i = 0; i < 3; ++i) {
        Su[i] = (P10[i] - P00[i]) / (u1 - u0);
        Sv[i] = (P01[i] - P00[i]) / (v1 - v0);
        twist = std::max(twist, std::fabs(P11[i] - P10[i] - P01[i] + P00[i]));
        size = std::max({size, std::fabs(P10[i] - P00[i]), std::fabs(P01[i] - P00[i])});
    }
    const double a = Su[0] * Su[0] + Su[1] * Su[1] + Su[2] * Su[2], b = Su[0] * Sv[0] + Su[1] * Sv[1] + Su[2] * Sv[2],
                 c = Sv[0] * Sv[0] + Sv[1] * Sv[1] + Sv[2] * Sv[2], det = a * c - b * b;
    if (!(twist <= 1e-12 * size) || !(std::fabs(det) > 1e-24 * a * c)) return nullptr;
    auto* pcurve = new SpTgeomBSPLcrv(curve.n(), curve.degree(), 1, 1);
    std::copy(curve.knots(), curve.knots() + curve.n() + curve.degree() + 2, pcurve->knots());
    for (int k = 0; k <= curve.n(); ++k) {
        double P[3];
        curve.getControlPoint(k, P);
        const double d[3] = {P[0] - P00[0], P[1] - P00[1], P[2] - P00[2]};
        const double du = d[0] * Su[0] + d[1] * Su[1] + d[2] * Su[2], dv = d[0] * Sv[0] + d[1] * Sv[1] + d[2] * Sv[2];
        double* q = pcurve->controlPoint(k);
        q[0] = u0 + (c * du - b * dv) / det;
        q[1] = v0 + (a * dv - b * du) / det;
    }
    return pcurve;
}

// The use's parameter-space curve on the surface, running along the use over the edge curve's
// parameter range; null when the projection gives nothing.
SpTgeomBSPLcrv* projectUse(SpTdbEDGEuse* use, SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double loopSize,
                           double bodySize, double tolerance, SpTtolerances& tol)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> copy(new SpTgeomBSPLcrv(curve));
    if (use->sense == 1) copy->reverse();
    if (SpTgeomBSPLcrv* flat = parallelogramPcurve(*copy, surface)) {
        if (curve.rangeEnd() > curve.rangeStart()) flat->reparametrize(curve.rangeStart(), curve.rangeEnd(), tol);
        return flat;
    }
    SpTrefARRAY<SpTgeomBSPLcrv> pieces;
    double error = -1.0;
    try {
        computePcurveOnSurface(*copy, surface, loopSize, bodySize, pieces, tol, &error, false);
    } catch (...) {
        return nullptr;
    }
    if (pieces.count == 0 || !pieces.items[0]) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLcrv> pcurve(new SpTgeomBSPLcrv(*pieces.items[0]));
    if (!pcurve->nonRational) {
        pcurve.reset(approximateCurvePolynomial(*pcurve, tolerance, tol, bodySize));
        if (!pcurve) return nullptr;
    }
    if (curve.rangeEnd() > curve.rangeStart()) pcurve->reparametrize(curve.rangeStart(), curve.rangeEnd(), tol);
    SpTgeomBSPLcrv* out = pcurve.detach();
    --out->count;
    return out;
}

// The loop's p-curves meet: the uses carry them as "nrCrv" marks while their ends are joined.
void closeLoopPcurveGaps(SpTvdaPOLYNOMIALS& polys, SpTdbLOOP* loop, SpTgeomBSPLsrf& surface)
{
    std::vector<SpTdbEDGEuse*> marked;
    for (SpTpLiter<SpTdbEDGEuse> it = SpTdbLOOP::beginEdgeUses(loop); it.advance();) {
        const auto found = polys.usePcurves.find(it.item());
        if (found == polys.usePcurves.end() || !found->second) continue;
        addAttribute(it.item()->attributes, "nrCrv", kAttriCounted, SpTattriVALUE::ofCounted(found->second.get()));
        marked.push_back(it.item());
    }
    struct Unmark {
        std::vector<SpTdbEDGEuse*>& uses;
        ~Unmark()
        {
            for (SpTdbEDGEuse* use : uses) removeAttribute(use->attributes, "nrCrv");
        }
    } unmark{marked};
    joinNonRationalPcurveEnds(loop, surface);
}

void collectSet(SpTdbMODEL& model, std::vector<SpTdbENTITY*>& out)
{
    for (int32_t i = 0; i < model.entities.count; ++i) {
        SpTdbTOPent* e = model.entities.items[i];
        if (!e || !e->layers.isEmpty()) continue;
        if (e->type == kTypeBody) {
            // A body whose one face sits on a layer goes with that layer.
            const std::vector<SpTdbFACE*> faces = bodyFaces(static_cast<SpTdbBODY*>(e));
            if (faces.size() == 1 && !faces[0]->layers.isEmpty()) continue;
        }
        out.push_back(e);
    }
}

std::string wholeSetName(SpTdbMODEL& model)
{
    char name[16] = "WHOLE998";
    for (int j = 0; j < 999; ++j) {
        std::snprintf(name, sizeof name, "WHOLE%d", j);
        const std::u16string wide(name, name + std::char_traits<char>::length(name));
        if (!model.names.findEntityByName(wide.c_str())) break;
    }
    return name;
}

} // namespace

std::string vdaHeaderFileName(const char16_t* path)
{
    std::string text = path ? utf16ToUtf8(path) : std::string();
    const size_t slash = text.find_last_of("/\\");
    if (slash != std::string::npos) text.erase(0, slash + 1);
    const size_t dot = text.find_last_of('.');
    if (dot == std::string::npos) return text.substr(0, 1023);
    return text.substr(0, std::min<size_t>(dot, 1023)) + ".vda";
}

void prepareBodyPolynomials(SpTvdaPOLYNOMIALS& out, SpTdbBODY* body, double tolerance, SpTtolerances& tol)
{
    if (!body || !out.preparedBodies.insert(body).second) return;
    const double b = SpTdbBODY::largestExtent(body);
    for (SpTdbFACE* face : bodyFaces(body)) {
        if (face->brokenMark) continue;
        progressMeter.advance(0.5);
        SpTgeomBSPLsrf* surface = face->surface;
        if (!surface || (surface->nonRational && surface->kind() != kSrfOffset)) continue;
        SpTrefHOLDER<SpTgeomBSPLsrf> polynomial(approximateSurfacePolynomial(*surface, tolerance, tol, b));
        if (!polynomial) out.invalidFaces.insert(face);
        out.faceSurfaces[face] = polynomial;
    }
    SpTdbBREPiter edges;
    edges.startOnBody(body);
    while (SpTdbEDGE* edge = edges.nextEdge()) {
        if (!edge->curve || edge->curve->nonRational) continue;
        progressMeter.advance(0.2);
        out.edgeCurves[edge] = SpTrefHOLDER<SpTgeomBSPLcrv>(approximateCurvePolynomial(*edge->curve, tolerance, tol, b));
    }
    SpTdbBREPiter loops;
    loops.startOnBody(body);
    while (SpTdbLOOP* loop = loops.nextLoop()) {
        SpTdbFACE* face = loops.currentFace();
        if (!face || face->brokenMark) continue;
        const double c = loop->largestExtent();
        for (SpTpLiter<SpTdbEDGEuse> it = SpTdbLOOP::beginEdgeUses(loop); it.advance();) {
            SpTdbEDGEuse* use = it.item();
            if (!use || use->isVertexUse() || !use->edge()) continue;
            progressMeter.advance(0.2);
            SpTgeomBSPLcrv* curve = exportCurveOf(out, use->edge());
            SpTgeomBSPLsrf* surface = surfaceOf(out, face);
            // A failed edge approximation leaves the face without a boundary curve it could write.
            SpTrefHOLDER<SpTgeomBSPLcrv> pcurve(curve && surface && surface->nonRational
                                                    ? projectUse(use, *curve, *surface, c, b, tolerance, tol)
                                                    : nullptr);
            if (!pcurve) out.invalidFaces.insert(face);
            else out.usePcurves[use] = pcurve;
        }
    }
    SpTdbBREPiter closing;
    closing.startOnBody(body);
    while (SpTdbLOOP* loop = closing.nextLoop()) {
        SpTdbFACE* face = closing.currentFace();
        if (!face || face->brokenMark || out.invalidFaces.count(face)) continue;
        if (SpTgeomBSPLsrf* surface = surfaceOf(out, face)) closeLoopPcurveGaps(out, loop, *surface);
    }
}

void prepareEntityPolynomials(SpTvdaPOLYNOMIALS& out, SpTdbENTITY* entity, SpTtolerances& tol)
{
    if (!entity) return;
    if (entity->type == kTypeAssembly) {
        if (SpTrefLIST<SpTdbTOPent>* members = static_cast<SpTdbINSTANCE*>(entity)->definitionMembers())
            for (SpTpLiter<SpTdbTOPent> it(*members); it.advance();) prepareEntityPolynomials(out, it.item(), tol);
        return;
    }
    if (entity->type != kTypeBody) return;
    auto* body = static_cast<SpTdbBODY*>(entity);
    const double e = std::max(tol.computationalAccuracy, SpTdbBODY::largestExtent(body));
    const double tolerance = 5.0 * tol.currentAccuracy() * e;
    prepareBodyPolynomials(out, body, tolerance, tol);
}

bool writeVdaFile(SpTdbMODEL* model, const char16_t* path)
{
    qvxos::SafeFileWriter file(filePathBytes(path ? path : u""));
    if (!model || !path || !file.open()) {
        msgLog.appendErrorTag().appendText(formatMessage(msgFailOpenOutput, path ? path : u""));
        msgLog.endLine();
        return false;
    }
    msgLog.appendInfoTag().appendText(formatMessage(msgWritingFile, path));
    msgLog.endLine();
    SpTtolerances& tol = toleranceSettings;
    SpTvdaPOLYNOMIALS polynomials;
    for (int32_t i = 0; i < model->entities.count; ++i) prepareEntityPolynomials(polynomials, model->entities.items[i], tol);

    SpTwriteVDA writer(&file.stream(), model->units);
    writer.polynomials = &polynomials;
    writer.tolerances = &tol;
    double surfaceSize = 0.0;
    writer.modelSize = model->getLargestExtents(surfaceSize);
    writer.surfaceSize = surfaceSize > 0.0 ? surfaceSize : writer.modelSize;
    writer.writeHeader(vdaHeaderFileName(path).c_str());
    std::vector<SpTdbENTITY*> whole;
    collectSet(*model, whole);
    writer.writeSet(whole, wholeSetName(*model).c_str());
    if (model->hasLayers())
        for (SpTpLiter<SpTlayer> it(model->getLayers()); it.advance();) {
            SpTlayer* layer = it.item();
            std::vector<SpTdbENTITY*> members;
            for (int32_t i = 0; i < layer->members.count; ++i)
                members.push_back(layer->members.items[i]);
            writer.writeSet(members, utf16ToUtf8(layer->getName() ? layer->getName() : u"").c_str());
        }
    if (model->hasGroups())
        for (SpTpLiter<SpTdbTOPent> it(model->getGroups()); it.advance();)
            if (it.item() && it.item()->type == kTypeGroup) writer.writeGroup(*static_cast<SpTdbGROUP*>(it.item()));
    writer.writeEnd();
    if (!file.stream() || !file.commit()) {
        msgLog.appendErrorTag().appendStringId(msgFailWrite);
        msgLog.endLine();
        return false;
    }
    msgLog.appendInfoTag().appendStringId(msgDoneWriting);
    msgLog.endLine();
    return true;
}
