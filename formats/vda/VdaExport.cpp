// The VDA-FS export: bodies get polynomial surfaces, edge curves and parameter-space curves on
// the side (the model itself is left as it is), then sets, groups and END are written.
#include "formats/vda/VdaExport.h"

#include "algorithms/PcurveEndMatching.h"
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
#include "geometry/SeamRelocation.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTknotVEC.h"
#include "geometry/SpTsrfBDRYstat.h"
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
#include <unordered_set>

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

// The tolerance for approximating a curve: the body's, but no more than the same share of the
// curve's own size, so that a small feature keeps its shape as well as the body does (a circle
// of radius 5 on a part 200 long came back 0.5 % short in area within the body's tolerance).
double curveTolerance(double bodyTolerance, SpTgeomBSPLcrv& curve, SpTtolerances& tol)
{
    const double share = 5.0 * tol.currentAccuracy() * std::max(tol.computationalAccuracy, curve.largestExtent());
    return std::min(bodyTolerance, share);
}

// A bound on how fast the polynomial surface moves per unit of either parameter: the longest leg
// of its control net in a direction times the degree over the knots the leg spans, which bounds
// the partial derivative there.
double largestParameterSpeed(const SpTgeomBSPLsrf& surface)
{
    double speed = 0.0;
    for (int d = 0; d < 2; ++d) {
        const SpTknotVEC& kv = surface.knotVec(d);
        const int p = kv.degree;
        for (int i = 0; i < kv.n; ++i) {
            const double span = kv.knots[i + p + 1] - kv.knots[i + 1];
            if (!(span > 0.0)) continue;
            for (int j = 0; j <= surface.n(1 - d); ++j) {
                const double* a = d == 0 ? surface.netPoint(i, j) : surface.netPoint(j, i);
                const double* b = d == 0 ? surface.netPoint(i + 1, j) : surface.netPoint(j, i + 1);
                speed = std::max(speed, p * std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]) / span);
            }
        }
    }
    return speed;
}

// The use's parameter-space curve on the surface, running along the use over the edge curve's
// parameter range; null when the projection gives nothing.
SpTgeomBSPLcrv* projectUse(SpTdbEDGEuse* use, SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double loopSize,
                           double bodySize, double tolerance, SpTtolerances& tol, int* pieceCount)
{
    *pieceCount = 1;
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
    *pieceCount = pieces.count;
    SpTrefHOLDER<SpTgeomBSPLcrv> pcurve(new SpTgeomBSPLcrv(*pieces.items[0]));
    if (!pcurve->nonRational) {
        // The tolerance is a length on the part; in the surface's parameters it shrinks by the
        // surface's fastest speed, so no step within it moves further than the tolerance on the
        // part (a p-curve fitted to the length itself strayed 0.4 mm from its edge on a surface
        // 130 mm across and 6 wide in u; one fitted to the ratio of span to size strayed
        // 0.18 mm where the surface runs faster than that average).
        const double perLength = 1.0 / std::max(largestParameterSpeed(surface), tol.computationalAccuracy);
        const double along = curveTolerance(tolerance, curve, tol) * perLength;
        pcurve.reset(approximateCurvePolynomial(*pcurve, along, tol, bodySize));
        if (!pcurve) return nullptr;
    }
    if (curve.rangeEnd() > curve.rangeStart()) pcurve->reparametrize(curve.rangeStart(), curve.rangeEnd(), tol);
    SpTgeomBSPLcrv* out = pcurve.detach();
    --out->count;
    return out;
}

// Both uses of a seam edge in one loop (the boundary of a whole sphere or torus) go on the two
// sides of the period, each on the side the face's own p-curve of it takes: each projection alone
// finds the same side for both, and a whole sphere came back as a sliver along its seam.
void keepSeamUsesApart(SpTvdaPOLYNOMIALS& polys, SpTdbLOOP* loop, SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    const int code = closedDirections(surface, tol);
    const bool closed[2] = {code == 1 || code == 2, code == 0 || code == 2};
    for (SpTpLiter<SpTdbEDGEuse> it = SpTdbLOOP::beginEdgeUses(loop); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        SpTdbEDGEuse* partner = use->getPartner();
        if (!use->edge() || !use->edge()->isSeam() || !partner || partner->loop != loop || use->pcurves.isEmpty())
            continue;
        const auto mine = polys.usePcurves.find(use), theirs = polys.usePcurves.find(partner);
        if (mine == polys.usePcurves.end() || !mine->second || !mine->second->nonRational ||
            theirs == polys.usePcurves.end() || !theirs->second)
            continue;
        double own[3] = {0, 0, 0}, exported[3] = {0, 0, 0}, other[3] = {0, 0, 0};
        use->getPcurveStart(own);
        mine->second->getStartPoint(exported);
        theirs->second->getEndPoint(other);
        for (int d = 0; d < 2; ++d) {
            const double period = surface.rangeEnd(d) - surface.rangeStart(d);
            const double near = 1e-6 * period;
            // Only a use on its partner's side moves, and only by the one period that brings it
            // to its own p-curve's side.
            if (!closed[d] || !(period > 0.0) || std::fabs(exported[d] - other[d]) > near) continue;
            const double shift = own[d] - exported[d];
            if (std::fabs(std::fabs(shift) - period) > near) continue;
            SpTgeomBSPLcrv& curve = *mine->second;
            for (int k = 0; k <= curve.n(); ++k) curve.controlPoint(k)[d] += shift;
        }
    }
}

// The loop's p-curves meet: the uses carry them as "nrCrv" marks while their ends are joined.
void closeLoopPcurveGaps(SpTvdaPOLYNOMIALS& polys, SpTdbLOOP* loop, SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    std::vector<SpTgeomBSPLcrv*> ring;
    for (SpTpLiter<SpTdbEDGEuse> it = SpTdbLOOP::beginEdgeUses(loop); it.advance();) {
        const auto found = polys.usePcurves.find(it.item());
        if (found != polys.usePcurves.end() && found->second) ring.push_back(found->second.get());
    }
    chooseSeamSidesOfCurves(ring, surface, tol);
    keepSeamUsesApart(polys, loop, surface, tol);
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

// Projects every use of the face's loops onto its export surface; a use whose projection the
// seam cuts in pieces sets crossing (only the first piece is kept).
void projectFaceUses(SpTvdaPOLYNOMIALS& out, SpTdbFACE* face, double bodySize, double tolerance, SpTtolerances& tol,
                     bool* crossing, bool countProgress)
{
    *crossing = false;
    SpTgeomBSPLsrf* surface = surfaceOf(out, face);
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();) {
        SpTdbLOOP* loop = l.item();
        const double c = loop->largestExtent();
        for (SpTpLiter<SpTdbEDGEuse> it = SpTdbLOOP::beginEdgeUses(loop); it.advance();) {
            SpTdbEDGEuse* use = it.item();
            if (!use || use->isVertexUse() || !use->edge()) continue;
            if (countProgress) progressMeter.advance(0.2);
            SpTgeomBSPLcrv* curve = exportCurveOf(out, use->edge());
            int pieces = 1;
            // A failed edge approximation leaves the face without a boundary curve it could write.
            SpTrefHOLDER<SpTgeomBSPLcrv> pcurve(curve && surface && surface->nonRational
                                                    ? projectUse(use, *curve, *surface, c, bodySize, tolerance, tol, &pieces)
                                                    : nullptr);
            if (pieces > 1) *crossing = true;
            if (!pcurve) out.invalidFaces.insert(face);
            out.usePcurves[use] = pcurve;
        }
    }
}

// The face's p-curves, loop by loop in ring order.
std::vector<std::vector<SpTgeomBSPLcrv*>> facePcurveRings(SpTvdaPOLYNOMIALS& out, SpTdbFACE* face)
{
    std::vector<std::vector<SpTgeomBSPLcrv*>> rings;
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();) {
        rings.emplace_back();
        for (SpTpLiter<SpTdbEDGEuse> it = SpTdbLOOP::beginEdgeUses(l.item()); it.advance();) {
            const auto found = out.usePcurves.find(it.item());
            if (found != out.usePcurves.end() && found->second) rings.back().push_back(found->second.get());
        }
    }
    return rings;
}

// False when, their seam sides chosen, two p-curves that follow each other in a loop are more
// than half a period apart across a closed direction: the loop runs on across the seam.
bool ringsMeet(SpTvdaPOLYNOMIALS& out, SpTdbFACE* face, SpTtolerances& tol)
{
    SpTgeomBSPLsrf* surface = surfaceOf(out, face);
    if (!surface || closedDirections(*surface, tol) < 0) return true;
    const double period[2] = {surface->rangeEnd(0) - surface->rangeStart(0), surface->rangeEnd(1) - surface->rangeStart(1)};
    for (auto& ring : facePcurveRings(out, face)) {
        chooseSeamSidesOfCurves(ring, *surface, tol);
        for (size_t i = 0; i < ring.size(); ++i) {
            double end[3], start[3];
            ring[i]->getEndPoint(end);
            ring[(i + 1) % ring.size()]->getStartPoint(start);
            for (int d = 0; d < 2; ++d)
                if (std::fabs(end[d] - start[d]) > 0.5 * period[d]) return false;
        }
    }
    return true;
}

// Coordinate d of the p-curve of a use of the face whose edge the face uses both ways (a seam
// edge), when that p-curve keeps coordinate d; NaN when there is none.
double seamEdgeParameter(SpTvdaPOLYNOMIALS& out, SpTdbFACE* face, int d)
{
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> it = SpTdbLOOP::beginEdgeUses(l.item()); it.advance();) {
            const SpTdbEDGE* edge = it.item()->edge();
            const auto found = out.usePcurves.find(it.item());
            if (!edge || !edge->isSeam() || found == out.usePcurves.end() || !found->second) continue;
            const SpTgeomBSPLcrv& pc = *found->second;
            double first[3], p[3];
            pc.getControlPoint(0, first);
            bool constant = true;
            for (int i = 1; i <= pc.n() && constant; ++i) {
                pc.getControlPoint(i, p);
                constant = std::fabs(p[d] - first[d]) <= 1e-6 * (std::fabs(first[d]) + 1.0);
            }
            if (constant) return first[d];
        }
    return std::nan("");
}

// Where, in coordinate d, the seam of the export surface goes for the face: on a seam edge of the
// face's own, else in the middle of the widest stretch of the period its p-curves leave free; NaN
// when the seam is to stay (a face round the whole period, or a seam already there).
double seamTarget(SpTvdaPOLYNOMIALS& out, SpTdbFACE* face, const SpTgeomBSPLsrf& surface, int d)
{
    constexpr int kSamples = 64;
    const double none = std::nan("");
    const double lo = surface.rangeStart(d), period = surface.rangeEnd(d) - lo;
    const auto wrap = [&](double x) { return lo + std::fmod(std::fmod(x - lo, period) + period, period); };
    const double seamEdge = seamEdgeParameter(out, face, d);
    if (!std::isnan(seamEdge)) {
        const double x = wrap(seamEdge);
        return x < lo + 1e-6 * period || x > lo + period * (1.0 - 1e-6) ? none : x;
    }
    std::vector<double> taken;
    for (const auto& ring : facePcurveRings(out, face))
        for (SpTgeomBSPLcrv* pc : ring)
            for (int i = 0; i <= kSamples; ++i) {
                double p[4];
                pc->evalDerivs(pc->rangeStart() + (pc->rangeEnd() - pc->rangeStart()) * i / kSamples, 0, p, false, false);
                taken.push_back(wrap(p[d]));
            }
    if (taken.empty()) return none;
    std::sort(taken.begin(), taken.end());
    double widest = taken.front() + period - taken.back(), from = taken.back();
    for (size_t i = 1; i < taken.size(); ++i)
        if (taken[i] - taken[i - 1] > widest) widest = taken[i] - taken[i - 1], from = taken[i - 1];
    if (widest < 0.02 * period) return none;
    const double x = wrap(from + 0.5 * widest);
    return x > lo && x < lo + period ? x : none;
}

// The export surface with its seams where seamTarget puts them: moved on the face's own surface,
// made polynomial again when that is rational; null when no seam moves.
SpTgeomBSPLsrf* surfaceWithSeamInGap(SpTvdaPOLYNOMIALS& out, SpTdbFACE* face, double bodySize, double tolerance,
                                     SpTtolerances& tol)
{
    SpTgeomBSPLsrf* exported = surfaceOf(out, face);
    if (!exported || !exported->nonRational || !face->surface) return nullptr;
    const int code = closedDirections(*face->surface, tol);
    if (code < 0) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLsrf> current(face->surface);
    bool moved = false;
    // which 0 moves the seam across v (sides 0 and 2), 1 the one across u.
    for (int which = 0; which < 2; ++which) {
        if (!(which == 0 ? code == 0 || code == 2 : code == 1 || code == 2)) continue;
        const double x = seamTarget(out, face, *exported, which == 0 ? 1 : 0);
        if (std::isnan(x)) continue;
        if (SpTgeomBSPLsrf* next = withSeamAt(*current, which, x, tol)) {
            current = SpTrefHOLDER<SpTgeomBSPLsrf>(next);
            moved = true;
        }
    }
    if (!moved) return nullptr;
    if (!current->nonRational || current->kind() == kSrfOffset)
        return approximateSurfacePolynomial(*current, tolerance, tol, bodySize);
    SpTgeomBSPLsrf* result = current.detach();
    --result->count;
    return result;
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

// The entities the instances among the model's own place: members of their definitions, at any
// depth.
void collectPlaced(SpTdbENTITY* entity, std::unordered_set<const SpTdbENTITY*>& placed)
{
    if (!entity || entity->type != kTypeAssembly) return;
    if (SpTrefLIST<SpTdbTOPent>* members = static_cast<SpTdbINSTANCE*>(entity)->definitionMembers())
        for (SpTpLiter<SpTdbTOPent> it(*members); it.advance();)
            if (it.item() && placed.insert(it.item()).second) collectPlaced(it.item(), placed);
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
        const double curveTol = curveTolerance(tolerance, *edge->curve, tol);
        out.edgeCurves[edge] = SpTrefHOLDER<SpTgeomBSPLcrv>(approximateCurvePolynomial(*edge->curve, curveTol, tol, b));
    }
    for (SpTdbFACE* face : bodyFaces(body)) {
        if (face->brokenMark) continue;
        bool crossing = false;
        projectFaceUses(out, face, b, tolerance, tol, &crossing, true);
        // A face across its surface's seam has p-curves in two periods: the seam goes where the
        // face leaves a gap, and the uses are projected again.
        if (!crossing && ringsMeet(out, face, tol)) continue;
        if (SpTgeomBSPLsrf* moved = surfaceWithSeamInGap(out, face, b, tolerance, tol)) {
            out.faceSurfaces[face] = SpTrefHOLDER<SpTgeomBSPLsrf>(moved);
            out.invalidFaces.erase(face);
            projectFaceUses(out, face, b, tolerance, tol, &crossing, false);
        }
    }
    SpTdbBREPiter closing;
    closing.startOnBody(body);
    while (SpTdbLOOP* loop = closing.nextLoop()) {
        SpTdbFACE* face = closing.currentFace();
        if (!face || face->brokenMark || out.invalidFaces.count(face)) continue;
        if (SpTgeomBSPLsrf* surface = surfaceOf(out, face)) closeLoopPcurveGaps(out, loop, *surface, tol);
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
    // A layer's member that an instance places is written where the instance puts it, in the set
    // that holds the instance: written in the layer's set as well, it came out a second time at
    // its definition's own placement (every part of an assembly whose parts are on a layer).
    std::unordered_set<const SpTdbENTITY*> placed;
    for (int32_t i = 0; i < model->entities.count; ++i) collectPlaced(model->entities.items[i], placed);
    if (model->hasLayers())
        for (SpTpLiter<SpTlayer> it(model->getLayers()); it.advance();) {
            SpTlayer* layer = it.item();
            std::vector<SpTdbENTITY*> members;
            for (int32_t i = 0; i < layer->members.count; ++i)
                if (!placed.count(layer->members.items[i])) members.push_back(layer->members.items[i]);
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
