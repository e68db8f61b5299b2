// Closing a face's open loops: preparation, the loop closer's attempts, the new loops built from
// its loop results, the split of the face by loop groups, and the re-closing after p-curves were
// recomputed.
#include "algorithms/FaceLoopClosing.h"

#include "algorithms/FacePointLocation.h"
#include "algorithms/SpTloopCLOSER.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "geometry/SurfaceSides.h"
#include "algorithms/PcurveEndMatching.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBACKUP.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTlayer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <vector>

namespace {

// Failure bits of a p-curve computation; 0x40000000 only says the edge collapsed.
constexpr int kPcurveFailure = 0x3fffe;

std::vector<SpTdbLOOP*> loopsOf(const SpTgenLIST<SpTdbLOOP*>& list)
{
    std::vector<SpTdbLOOP*> out;
    for (SpTpLiter<SpTdbLOOP> it(list); it.advance();) out.push_back(it.item());
    return out;
}

void setLoopList(SpTgenLIST<SpTdbLOOP*>& list, const std::vector<SpTdbLOOP*>& loops)
{
    list.clear();
    for (SpTdbLOOP* loop : loops) list.appendToList(loop);
}

SpTdbEDGEuse* edgeUseAt(const SpTdbLOOP& loop, int position)
{
    SpTdbLOOP::RingNode* node = loop.uses.nodeAt(position);
    return node ? node->value : nullptr;
}

// Collapses the use's edge; true when the face went with it. The loops that went are added to
// dropped; references the collapse hands over are released once the loop list no longer names them.
bool collapseEdgeOf(SpTdbEDGEuse* use, SpTdbFACE& face, std::vector<SpTdbLOOP*>& dropped,
                    std::vector<SpTrCOUNT*>& handed)
{
    SpTdbEDGE* edge = use->edge();
    if (!edge) return false;
    SpTdbFACE* faces[2];
    SpTdbLOOP* loops[2];
    edge->collapse(faces, loops);
    bool faceGone = false;
    for (int i = 0; i < 2; ++i) {
        if (loops[i]) {
            dropped.push_back(loops[i]);
            handed.push_back(loops[i]);
        }
        if (faces[i]) {
            faceGone = faceGone || faces[i] == &face;
            handed.push_back(faces[i]);
        }
    }
    return faceGone;
}

// Every control point of every piece within the same-knot tolerance of the side's parameter.
bool chainOnSide(const SpTdbEDGEuse* use, int side, double fixed)
{
    if (use->pcurves.isEmpty()) return false;
    const int c = side % 2 == 0 ? 1 : 0;
    for (SpTpLiter<SpTgeomBSPLcrv> it(use->pcurves); it.advance();) {
        SpTgeomBSPLcrv* piece = it.item();
        if (!piece) continue;
        for (int i = 0; i <= piece->knotVector.n; ++i) {
            double p[3] = {0.0, 0.0, 0.0};
            piece->getControlPoint(i, p);
            if (!(std::fabs(p[c] - fixed) < toleranceSettings.sameKnotTolerance)) return false;
        }
    }
    return true;
}

// Collapses the edges whose p-curves lie on a pole side; true when the face was removed (the list
// is then empty).
bool collapsePoleEdges(SpTdbFACE& face, SpTgenLIST<SpTdbLOOP*>& loops, SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
    std::vector<int> poles;
    for (int side = 0; side < 4; ++side)
        if (status->sideStatus[side] == kSideCollapsed) poles.push_back(side);
    if (poles.empty()) return false;
    std::vector<SpTdbLOOP*> dropped;
    std::vector<SpTrCOUNT*> handed;
    bool faceGone = false;
    for (SpTdbLOOP* loop : loopsOf(loops)) {
        if (faceGone || std::find(dropped.begin(), dropped.end(), loop) != dropped.end()) continue;
        std::vector<SpTdbEDGEuse*> onPole;
        for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();)
            for (int side : poles)
                if (!it.item()->isVertexUse() && chainOnSide(it.item(), side, surface.sideParameter(side))) {
                    onPole.push_back(it.item());
                    break;
                }
        // A collapse may free a later use of the list: keep them while collapsing.
        std::vector<SpTrefHOLDER<SpTdbEDGEuse>> keep(onPole.begin(), onPole.end());
        for (SpTdbEDGEuse* use : onPole)
            if (use->edge() && collapseEdgeOf(use, face, dropped, handed)) faceGone = true;
    }
    std::vector<SpTdbLOOP*> kept;
    if (!faceGone)
        for (SpTdbLOOP* loop : loopsOf(loops))
            if (std::find(dropped.begin(), dropped.end(), loop) == dropped.end()) kept.push_back(loop);
    setLoopList(loops, kept);
    for (SpTrCOUNT* object : handed) SpTrCOUNT::release(object);
    return faceGone;
}

// Splits the loops' edges where the seam iso-curves cross them; true at an edge that overlaps a
// seam (nothing split in that loop).
bool splitLoopsAtSeamCurves(SpTgenLIST<SpTdbLOOP*>& loops, SpTgeomBSPLsrf& surface, SpTdbMODEL* model,
                            int32_t seamSwitch, SpTtolerances& tol)
{
    const int code = closedDirections(surface, tol);
    if (code < 0) return false;
    SpTgeomBSPLcrv* seams[2] = {nullptr, nullptr};
    startBoundaryCurves(surface, code, &seams[0], &seams[1]);
    SpTrefHOLDER<SpTgeomBSPLcrv> holdA(seams[0]), holdB(seams[1]);
    if (!seams[0]) return false;
    for (SpTdbLOOP* loop : loopsOf(loops))
        if (loop->splitAtCurves(code == 2 ? 2 : 1, seams[0], seams[1], model, seamSwitch != 0, tol)) return true;
    return false;
}

void splitLoopsAtPoles(SpTgenLIST<SpTdbLOOP*>& loops, SpTgeomBSPLsrf& surface, SpTdbMODEL* model,
                       SpTtolerances& tol, double bodySize)
{
    const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
    for (int side = 0; side < 4; ++side) {
        if (!status->isCollapsed(side)) continue;
        double pole[3], radius = 0.0;
        sidePoleEstimate(surface, side, pole, &radius);
        for (SpTdbLOOP* loop : loopsOf(loops)) loop->splitAtPoint(pole, model, radius, tol, bodySize);
    }
}

// Computes the missing p-curves; uses whose edges shrink to points go, and the existing p-curves
// next to a new or collapsed one are computed again so that they meet it. False when a
// computation fails or a collapse takes a whole loop.
bool ensureLoopPcurves(SpTgenLIST<SpTdbLOOP*>& loops, int32_t* useCount, bool* missing, SpTtolerances& tol)
{
    *useCount = 0;
    *missing = false;
    for (SpTdbLOOP* loop : loopsOf(loops)) {
        const double size = loop->largestExtent();
        // Vertex uses take records too.
        const int n = loop->uses.count();
        *useCount += n;
        std::vector<int32_t> marks(static_cast<size_t>(n), 0);
        int i = 0;
        for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance(); ++i) {
            SpTdbEDGEuse* use = it.item();
            if (!use->pcurves.isEmpty() || use->isVertexUse()) continue;
            *missing = true;
            const int result = use->computePcurve(size, tol);
            if (result & kEdgeCollapsed) marks[i] = -2000;
            else if (result & kPcurveFailure) return false;
            else marks[i] = INT32_MIN;
            marks[(i + 1) % n] += 1;
            marks[(i + n - 1) % n] += 1;
        }
        for (size_t k = 0; k < marks.size();) {
            if (marks[k] < -2000 || marks[k] > -1) {
                ++k;
                continue;
            }
            std::vector<SpTdbLOOP*> dropped;
            std::vector<SpTrCOUNT*> handed;
            SpTdbFACE* face = loop->face;
            SpTrefHOLDER<SpTdbLOOP> keep(loop);
            if (face) collapseEdgeOf(edgeUseAt(*loop, static_cast<int>(k)), *face, dropped, handed);
            const bool loopGone = std::find(dropped.begin(), dropped.end(), loop) != dropped.end();
            for (SpTrCOUNT* object : handed) SpTrCOUNT::release(object);
            if (loopGone || !face) return false;
            marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(k));
        }
        i = 0;
        for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance(); ++i) {
            if (static_cast<size_t>(i) >= marks.size() || marks[i] <= 0) continue;
            it.item()->clearPcurves();
            if (!it.item()->isVertexUse() && (it.item()->computePcurve(size, tol) & kPcurveFailure)) return false;
        }
    }
    return true;
}

// ---- Parasolid blend surfaces ------------------------------------------------------------------

double legLength(const std::vector<double>& p, int i, int j)
{
    const double dx = p[3 * j] - p[3 * i], dy = p[3 * j + 1] - p[3 * i + 1], dz = p[3 * j + 2] - p[3 * i + 2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

int pickPolylineTestPoint(SpTgeomBSPLcrv& curve, std::vector<double>& points, std::vector<double>& params)
{
    const int n = static_cast<int>(params.size());
    if (n < 2) return 0;
    // The length estimated from every b-th point.
    const int b = n / 4 + 1;
    double length = 0.0;
    int last = 0;
    for (int i = b; i < n; i += b) {
        length += legLength(points, last, i);
        last = i;
    }
    length += legLength(points, last, n - 1);
    const double d = 0.15 * length;
    double forward = 0.0;
    int k = 0;
    while (forward < d && k + 1 < n) {
        forward += legLength(points, k, k + 1);
        ++k;
    }
    int f = k + 1 == n ? n - 1 : k + 1;
    if (legLength(points, f, n - 1) >= d) return f;
    double backward = 0.0;
    int g = n - 1;
    while (backward < d && g > 0) {
        backward += legLength(points, g - 1, g);
        --g;
    }
    if (g == 0) g = 1;
    if (f < g) return f;
    // Too short for a sample a sixth of the way in: four new samples between f and f + 1.
    f = forward > backward ? f - 1 : g - 1;
    const double t0 = params[f], t1 = params[f + 1];
    for (int i = 4; i >= 1; --i) {
        const double t = t0 + i * (t1 - t0) / 5.0;
        double p[3];
        curve.evalDerivs(t, 0, p, false, false);
        params.insert(params.begin() + f + 1, t);
        points.insert(points.begin() + 3 * (f + 1), p, p + 3);
    }
    return f + 2;
}

bool projectsAmbiguously(SpTdbEDGEuse& use, SpTtolerances& tol, double bodySize)
{
    SpTdbEDGE* edge = use.edge();
    SpTgeomBSPLsrf* surface = use.getSurface();
    if (!edge || !edge->curve || !surface) return false;
    std::vector<double> points, params;
    {
        // The polyline runs with the use; the curve is turned back before anything else.
        SpTgeomBSPLcrv& curve = *edge->curve;
        if (use.sense == 1) curve.reverse();
        int count = 0;
        double* p = nullptr;
        double* t = nullptr;
        curve.tessellate(1.0f, 0.0, &count, &p, &t, 2);
        if (count > 0 && p && t) {
            points.assign(p, p + 3 * count);
            params.assign(t, t + count);
        }
        delete[] p;
        delete[] t;
        int index = params.empty() ? -1 : pickPolylineTestPoint(curve, points, params);
        if (use.sense == 1) curve.reverse();
        if (index < 0) return false;
        points.erase(points.begin(), points.begin() + 3 * index);
    }
    std::vector<SpTsurfaceFOOT> feet;
    if (allClosestPoints(*surface, points.data(), tol, bodySize, nullptr, feet) != 1 || feet.size() < 2) return false;
    const double D = tol.currentScale() * tol.currentAccuracy() * 10.0;
    const double E = tol.currentAccuracy() * tol.currentParameterScale() * 5.0;
    int count = 1;
    for (size_t i = 1; i < feet.size(); ++i) {
        if (feet[i].distance - feet[0].distance > D && feet[i].distance > 5e-5) break;
        if (std::fabs(feet[i].u - feet[0].u) >= E || std::fabs(feet[i].v - feet[0].v) >= E) ++count;
    }
    return count > 1;
}

namespace {

// A surface the Parasolid reader made from a blend edge ("xtbe").
bool isBlendSurface(const SpTgeomBSPLsrf& surface)
{
    if (!surface.attributes) return false;
    SpTattriLIST view;
    view.head = surface.attributes;
    const bool marked = findAttribute(view, "xtbe").present();
    view.head = nullptr;
    return marked;
}

// Re-projects each loop from an edge use whose projection is unambiguous, each use from the end of
// the one before; true when every loop closes so. A loop that does not gets all its p-curves
// computed afresh, and *failed tells whether one of those failed.
bool reprojectBlendSurfaceLoops(const SpTgenLIST<SpTdbLOOP*>& loops, bool* failed, SpTtolerances& tol,
                                double bodySize)
{
    *failed = false;
    for (SpTdbLOOP* loop : loopsOf(loops)) {
        const double size = loop->largestExtent();
        SpTtolBRACKET bracket(tol);
        bracket.pushScale(size);
        SpTdbEDGEuse* chosen = nullptr;
        bool anyAmbiguous = false;
        for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();) {
            if (it.item()->isVertexUse()) continue;
            if (projectsAmbiguously(*it.item(), tol, bodySize)) anyAmbiguous = true;
            else if (!chosen) chosen = it.item();
        }
        if (!chosen || !anyAmbiguous) return false;
        loop->removeVertexUses();
        bool chained = true;
        for (SpTdbLOOP::RingNode* node = chosen->ringNode->next; node->value != chosen; node = node->next) {
            double start[3] = {0.0, 0.0, 0.0};
            node->previous->value->getPcurveEnd(start);
            node->value->clearPcurves();
            if (node->value->projectPcurve(size, start, tol) != 1) {
                chained = false;
                break;
            }
        }
        if (chained && matchLoopPcurveEnds(loop, tol)) continue;
        for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();) it.item()->clearPcurves();
        for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();)
            if (!*failed && (it.item()->computePcurve(size, tol) & kPcurveFailure)) *failed = true;
        return false;
    }
    return true;
}

// Moves the p-curve ends at each closing record onto its side; at a pole use the edge curves' ends
// move onto its vertex.
void snapClosingEndsToSides(const SpTgeomBSPLsrf& surface, SpTclseLOOP& result, SpTdbLOOP& loop)
{
    std::vector<SpTdbEDGEuse*> uses;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) uses.push_back(it.item());
    const size_t n = uses.size();
    size_t i = 0;
    for (SpTpLiter<SpTclseEU> it(result.records); it.advance() && i < n; ++i) {
        const SpTclseEU* record = it.item();
        if (record->side < 0) continue;
        SpTdbEDGEuse* use = uses[i];
        SpTdbEDGEuse* previous = uses[(i + n - 1) % n];
        SpTdbEDGEuse* next = uses[(i + 1) % n];
        const bool vertexRecord = record->sideRunDirection < 0;
        if (vertexRecord && (!use->isVertexUse() || previous->endVertex() != use->vertex() ||
                             next->startVertex() != use->vertex()))
            continue;
        const int c = record->side % 2 == 0 ? 1 : 0;
        const double x = surface.sideParameter(record->side);
        double p[3] = {0.0, 0.0, 0.0};
        previous->getPcurveEnd(p);
        p[c] = x;
        previous->setPcurveEnd(p);
        next->getPcurveStart(p);
        p[c] = x;
        next->setPcurveStart(p);
        if (!vertexRecord) continue;
        const double* at = use->vertex()->position;
        if (SpTdbEDGE* e = previous->edge(); e && e->curve)
            previous->sense == 1 ? e->curve->setStartPoint(at) : e->curve->setEndPoint(at);
        if (SpTdbEDGE* e = next->edge(); e && e->curve)
            next->sense == 1 ? e->curve->setEndPoint(at) : e->curve->setStartPoint(at);
    }
}

// The attempts of the closer: the class's walks, the alternate orientation when they fail, and on a
// torus-like surface a second closing of a single loop that went around three sides. A face that
// keeps holes of its own besides that loop lies outside them: the walk round the sides is its
// outline, and the alternate would make the loop's pieces the face and each hole a face of its own.
bool runCloser(SpTloopCLOSER& closer, const SpTgenLIST<SpTdbLOOP*>& loops, bool faceKeepsHoles, int* configuration)
{
    int seamDirection = -1, collapsedSide = -1;
    const int cls = closer.classifySides(&seamDirection, &collapsedSide);
    *configuration = cls;
    bool ok = closer.closeByClass(cls, 0, seamDirection, collapsedSide);
    if (!ok) return closer.retryCloseAlternate(loops, seamDirection, collapsedSide, cls);
    if (cls == 5 && closer.sideStepCount >= 3 && loops.count() == 1 && !faceKeepsHoles) {
        ok = closer.retryCloseAlternate(loops, seamDirection, collapsedSide, cls);
        if (!ok) ok = closer.retryClose(loops, seamDirection, collapsedSide, cls);
    }
    return ok;
}

// The loops of the closer's results, last result first, their uses turned where walked backwards.
std::vector<SpTdbLOOP*> buildResultLoops(SpTloopCLOSER& closer, SpTdbMODEL* model, SpTtolerances& tol)
{
    std::vector<SpTdbLOOP*> made;
    for (int r = closer.loopResults.used - 1; r >= 0; --r) {
        SpTclseLOOP& result = closer.loopResults.at(r);
        auto* loop = new SpTdbLOOP(model ? &model->names : nullptr, nullptr);
        SpTrCOUNT::addRef(loop);
        for (SpTpLiter<SpTclseEU> it(result.records); it.advance();) {
            SpTclseEU* record = it.item();
            if (record->kind == 1) record->edgeUse->reverse(tol);
            loop->appendEdgeUse(record->edgeUse);
        }
        if (result.boundaryLoop) loop->allSeams = 1;
        snapClosingEndsToSides(*closer.surface, result, *loop);
        made.push_back(loop);
    }
    return made;
}

// A listed loop none of whose uses went into the closer's results (a hole that closes on its own
// beside a boundary split at the poles) stays on the face as it is.
void forgetUntakenLoops(SpTgenLIST<SpTdbLOOP*>& loops)
{
    std::vector<SpTdbLOOP*> taken;
    for (SpTdbLOOP* loop : loopsOf(loops)) {
        bool whole = !loop->uses.isEmpty();
        for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance() && whole;) whole = it.item()->loop == loop;
        if (!whole) taken.push_back(loop);
    }
    setLoopList(loops, taken);
}

// The closer's own references on the uses it made go; uses no loop took are freed with them.
void releaseMadeUses(SpTloopCLOSER& closer)
{
    for (int i = closer.madeSideRuns.used - 1; i >= 0; --i) {
        SpTdbEDGEuse* use = closer.madeSideRuns.at(i).edgeUse;
        if (use && use->partner && !use->partner->loop) use->setPartner(nullptr);
    }
    closer.releaseNewTopology();
}

void copyFaceLooks(const SpTdbFACE& from, SpTdbFACE& to)
{
    if (findAttribute(from.attributes, "color").present() && from.getColor() != colorTable.predefinedColor(0))
        to.setColor(from.getColor());
    int32_t id = -1, node = -1;
    const int32_t format = from.getSourceId(id, node);
    if (format != kSourceNone) to.setSourceId(format, id, node);
    to.blanked = from.blanked;
    addEntityToLayers(from.layers, &to);
}

// The loops go to faces by group: the first group stays on the face, each further group makes a
// face on a copy of the surface.
int32_t shareLoopsOut(SpTdbFACE& face, const std::vector<SpTdbLOOP*>& made, const SpTgenLIST<SpTdbLOOP*>& listed,
                      SpTrefARRAY<SpTdbFACE>& newFaces, SpTtolerances& tol)
{
    SpTrefARRAY<SpTdbLOOP> all;
    for (SpTdbLOOP* loop : made) all.append(loop);
    for (SpTdbLOOP* loop : loopsOf(listed)) face.removeLoop(loop);
    for (SpTpLiter<SpTdbLOOP> it(face.loops); it.advance();) all.append(it.item());
    face.clearLoops();
    for (int i = 0; i < all.count; ++i) all.items[i]->face = &face;
    std::vector<std::vector<SpTdbLOOP*>> groups;
    groupLoopsIntoFaces(all, face, groups, tol);
    if (groups.empty()) return kLoopsFailed;
    for (SpTdbLOOP* loop : groups[0]) face.addLoop(loop);
    SpTdbMODEL* model = face.ownModel();
    for (size_t g = 1; g < groups.size(); ++g) {
        auto* extra = new SpTdbFACE(cloneBsplSurface(*face.surface), model ? &model->names : nullptr, nullptr);
        newFaces.append(extra);
        addAttribute(extra->attributes, "prntFce", kAttriPointer, SpTattriVALUE::ofPointer(&face));
        for (SpTdbLOOP* loop : groups[g]) extra->addLoop(loop);
        copyFaceLooks(face, *extra);
    }
    return kLoopsClosed;
}

// ---- whole surfaces closed both ways -------------------------------------------------------------

// A use of a loop laid on the rectangle: the side it goes on, where it starts along that side and
// how far its fixed parameter moves to get there.
struct SideRun {
    SpTdbEDGEuse* use;
    int side;
    double from, shift;
};

// Counter-clockwise travel along the sides: +u on side 0, +v on side 1, -u on side 2, -v on side 3.
bool runsBefore(const SideRun& a, const SideRun& b)
{
    if (a.side != b.side) return a.side < b.side;
    return a.side < 2 ? a.from < b.from : a.from > b.from;
}

// Where the use's chain lands on the side: its start and end (u, v) once shifted.
void shiftedEnds(const SideRun& run, double* start, double* end)
{
    const int fixed = run.side % 2 == 0 ? 1 : 0;
    run.use->getPcurveStart(start);
    run.use->getPcurveEnd(end);
    start[fixed] += run.shift;
    end[fixed] += run.shift;
}

// The sides the uses of the loop run along, counter-clockwise, in chain order; empty when a use is
// a vertex use or runs along no side, or when the runs do not chain around the rectangle.
std::vector<SideRun> sideRunsAround(SpTdbLOOP& loop, SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
    std::vector<SideRun> runs;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        const int side = use->isVertexUse() ? -1 : use->findSurfaceBoundary(status->tolerance, tol);
        if (side < 0) return {};
        double a[3] = {0.0, 0.0, 0.0}, b[3] = {0.0, 0.0, 0.0};
        use->getPcurveStart(a);
        use->getPcurveEnd(b);
        // Sides 0 and 2 run along u, 1 and 3 along v.
        const int along = side % 2 == 0 ? 0 : 1;
        const double travel = b[along] - a[along];
        if (!(std::fabs(travel) > 0.0)) return {};
        const int target = along == 0 ? (travel > 0.0 ? 0 : 2) : (travel > 0.0 ? 1 : 3);
        runs.push_back({use, target, a[along], surface.sideParameter(target) - a[1 - along]});
    }
    std::stable_sort(runs.begin(), runs.end(), runsBefore);
    // The chain must close: each run starts where the one before it ends.
    const double gap = 1e-4 * surface.maxParamSpan();
    for (size_t i = 0; i < runs.size(); ++i) {
        double start[3], end[3], nextStart[3], nextEnd[3];
        shiftedEnds(runs[i], start, end);
        shiftedEnds(runs[(i + 1) % runs.size()], nextStart, nextEnd);
        if (std::hypot(end[0] - nextStart[0], end[1] - nextStart[1]) > gap) return {};
    }
    return runs;
}

// A loop whose every use runs along a side of a surface closed in both directions (a whole torus
// bounded by its two seams, each used once either way) bounds the whole parameter rectangle, in
// whatever order the file lists the uses: each use goes onto the side it runs along
// counter-clockwise, and the uses are chained bottom, right, top, left. False, with nothing
// changed, for any other loop (and when the laid loop does not close after all).
bool layOnClosedSides(SpTdbLOOP& loop, SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    if (closedDirections(surface, tol) != 2 || loop.uses.isEmpty()) return false;
    const std::vector<SideRun> runs = sideRunsAround(loop, surface, tol);
    if (runs.empty()) return false;
    std::vector<SpTrefHOLDER<SpTdbEDGEuse>> keep;
    for (const SideRun& run : runs) {
        keep.emplace_back(run.use);
        double offset[2] = {0.0, 0.0};
        offset[run.side % 2 == 0 ? 1 : 0] = run.shift;
        const double unit[2] = {1.0, 1.0};
        for (SpTpLiter<SpTgeomBSPLcrv> p(run.use->pcurves); p.advance();)
            if (p.item()) p.item()->mapXY(unit, offset);
    }
    loop.uses.clear();
    loop.freeCurveBoxCache();
    for (const SideRun& run : runs) loop.appendEdgeUse(run.use);
    return matchLoopPcurveEnds(&loop, tol);
}

// Lays every listed loop that runs only along the sides of a surface closed both ways onto them;
// true when each one was.
bool layLoopsOnClosedSides(const SpTgenLIST<SpTdbLOOP*>& loops, SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    if (loops.isEmpty()) return false;
    for (SpTdbLOOP* loop : loopsOf(loops))
        if (!layOnClosedSides(*loop, surface, tol)) return false;
    return true;
}

// The face has loops besides the listed ones, each turning clockwise (holes).
bool keepsHoles(SpTdbFACE& face, const SpTgenLIST<SpTdbLOOP*>& listed)
{
    const double a = face.parameterAreaTolerance();
    bool any = false;
    for (SpTpLiter<SpTdbLOOP> it(face.loops); it.advance();) {
        if (listed.indexOf(it.item()) >= 0) continue;
        if (!(it.item()->signedArea(a) < -a)) return false;
        any = true;
    }
    return any;
}

int32_t closeWithCloser(SpTdbFACE& face, SpTgenLIST<SpTdbLOOP*>& loops, SpTrefARRAY<SpTdbFACE>& newFaces,
                        int32_t useCount, SpTtolerances& tol)
{
    SpTgeomBSPLsrf& surface = *face.surface;
    const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
    const double directions[2] = {tol.samePointTolerance * tol.currentDirectionLength(0),
                                  tol.samePointTolerance * tol.currentDirectionLength(1)};
    SpTdbMODEL* model = face.ownModel();
    SpTloopCLOSER closer(useCount, status->sideStatus, &surface, model, tol.samePointDistance(), directions, &tol);
    if (!closer.collectEdgeUses(loops)) return kLoopsFailed;
    closer.sortEndsBySide();
    if (closer.foundNoGap()) return face.orientLoops(tol) == 1 ? kLoopsClosed : kLoopsFailed;
    int configuration = 0;
    if (!runCloser(closer, loops, keepsHoles(face, loops), &configuration)) {
        closer.releaseNewTopology();
        const bool retry = configuration == 1 || configuration == 2 || configuration == 4 || configuration == 5;
        return retry ? configuration : kLoopsFailed;
    }
    std::vector<SpTdbLOOP*> made = buildResultLoops(closer, model, tol);
    releaseMadeUses(closer);
    forgetUntakenLoops(loops);
    int32_t result = kLoopsClosed;
    if (face.loops.count() == loops.count() && made.size() == 1) {
        face.addLoop(made[0]);
        for (SpTdbLOOP* loop : loopsOf(loops)) face.removeLoop(loop);
        result = face.orientLoops(tol) == 1 ? kLoopsClosed : kLoopsFailed;
    } else {
        result = shareLoopsOut(face, made, loops, newFaces, tol);
    }
    for (SpTdbLOOP* loop : made) SpTrCOUNT::release(loop);
    loops.clear();
    return result;
}

} // namespace

int32_t closeFaceLoops(SpTdbFACE& face, SpTgenLIST<SpTdbLOOP*>& loops, SpTrefARRAY<SpTdbFACE>& newFaces,
                       int32_t sourceFormat, bool skipPreparation, int32_t seamSwitch, SpTtolerances& tol,
                       double bodySize)
{
    if (!face.surface) return kLoopsFailed;
    SpTrefHOLDER<SpTdbFACE> keepFace(&face);
    SpTgeomBSPLsrf& surface = *face.surface;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(surface.largestExtent());
    bracket.pushParameterScale(surface.maxParamSpan());
    bracket.pushDirectionLengths(surface.directionLength(0), surface.directionLength(1));
    SpTdbMODEL* model = face.ownModel();
    if (!skipPreparation) {
        if (collapsePoleEdges(face, loops, surface, tol)) return kFaceRemoved;
        if (splitLoopsAtSeamCurves(loops, surface, model, seamSwitch, tol)) return kSeamOverlap;
        splitLoopsAtPoles(loops, surface, model, tol, bodySize);
    }
    int32_t useCount = 0;
    bool missing = false;
    if (!ensureLoopPcurves(loops, &useCount, &missing, tol)) return kLoopsFailed;
    if (missing && collapsePoleEdges(face, loops, surface, tol)) return kFaceRemoved;
    if (!missing && sourceFormat == kSourceXt && isBlendSurface(surface)) {
        bool failed = false;
        if (reprojectBlendSurfaceLoops(loops, &failed, tol, bodySize)) return kLoopsClosed;
        if (failed) return kLoopsFailed;
    }
    if (layLoopsOnClosedSides(loops, surface, tol)) return face.orientLoops(tol) == 1 ? kLoopsClosed : kLoopsFailed;
    return closeWithCloser(face, loops, newFaces, useCount, tol);
}

void groupLoopsIntoFaces(const SpTbasicARRAY<SpTdbLOOP*>& loops, const SpTdbFACE& face,
                         std::vector<std::vector<SpTdbLOOP*>>& groups, SpTtolerances& tol)
{
    SpTtolBRACKET bracket(tol);
    if (face.surface) bracket.pushParameterScale(face.surface->maxParamSpan());
    const double a = face.parameterAreaTolerance();
    struct Area {
        SpTdbLOOP* loop;
        double area;
    };
    std::vector<Area> areas;
    for (int i = loops.count - 1; i >= 0; --i) areas.push_back({loops.items[i], loops.items[i]->signedArea(a)});
    // A stable sort: equal areas keep the order they were taken in.
    std::stable_sort(areas.begin(), areas.end(),
                     [](const Area& x, const Area& y) { return std::fabs(x.area) < std::fabs(y.area); });
    for (auto it = areas.rbegin(); it != areas.rend(); ++it) {
        std::vector<SpTdbLOOP*>* home = nullptr;
        for (auto g = groups.rbegin(); g != groups.rend() && !home; ++g)
            if (containsLoop(g->front(), it->loop, tol)) home = &*g;
        if (home) {
            if (it->area > 0.0) SpTdbLOOP::reverse(it->loop, tol);
            if (10.0 * a > std::fabs(it->area)) SpTdbLOOP::markTinyArea(it->loop);
            home->push_back(it->loop);
            continue;
        }
        if (it->area < 0.0) SpTdbLOOP::reverse(it->loop, tol);
        groups.push_back({it->loop});
    }
}

bool containsUvPoint(SpTdbLOOP* loop, const double* uv, SpTtolerances& tol)
{
    if (!loop) return false;
    SpTtolBRACKET bracket(tol);
    if (SpTgeomBSPLsrf* surface = loop->getSurface()) bracket.pushParameterScale(surface->maxParamSpan());
    SpTcrvCRVintsec* boxes = loop->getPcurveBoxes();
    if (!boxes) return false;
    int status = 0, curve = -1;
    double param = 0.0;
    const double p[3] = {uv[0], uv[1], 0.0};
    return locateInLoop(*boxes, p, &status, &curve, &param, tol) == 1;
}

bool containsLoop(SpTdbLOOP* outer, SpTdbLOOP* loop, SpTtolerances& tol)
{
    if (!outer) return false;
    std::set<const SpTdbVERTEX*> shared;
    for (SpTpLiter<SpTdbEDGEuse> it(outer->uses); it.advance();) {
        shared.insert(it.item()->startVertex());
        shared.insert(it.item()->endVertex());
    }
    SpTdbEDGEuse* chosen = nullptr;
    SpTdbEDGEuse* firstEdgeUse = nullptr;
    for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance() && !chosen;) {
        SpTdbEDGEuse* use = it.item();
        if (use->isVertexUse() || use->pcurves.isEmpty()) continue;
        if (!firstEdgeUse) firstEdgeUse = use;
        if (!shared.count(use->startVertex()) && !shared.count(use->endVertex())) chosen = use;
    }
    if (!chosen) chosen = firstEdgeUse;
    if (!chosen) return true;
    double uv[3] = {0.0, 0.0, 0.0};
    int index = 0;
    chosen->evalPcurves(0.5 * (chosen->pcurveStartParam() + chosen->pcurveEndParam()), uv, 0, &index);
    return containsUvPoint(outer, uv, tol);
}

namespace {

// Deep copies of the p-curves of the face's uses and of their edges' curves, put back after a
// backup's restore: the closing moves and turns those curves in place.
class CurveCopies {
public:
    explicit CurveCopies(const SpTdbFACE& face)
    {
        for (SpTpLiter<SpTdbLOOP> l(face.loops); l.advance();)
            for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
                SpTdbEDGEuse* use = u.item();
                std::vector<SpTrefHOLDER<SpTgeomBSPLcrv>> pieces;
                for (SpTpLiter<SpTgeomBSPLcrv> p(use->pcurves); p.advance();)
                    pieces.emplace_back(p.item() ? new SpTgeomBSPLcrv(*p.item()) : nullptr);
                m_uses.push_back({SpTrefHOLDER<SpTdbEDGEuse>(use), std::move(pieces)});
                if (SpTdbEDGE* e = use->edge(); e && e->curve)
                    m_edges.push_back({SpTrefHOLDER<SpTdbEDGE>(e), SpTrefHOLDER<SpTgeomBSPLcrv>(new SpTgeomBSPLcrv(*e->curve))});
            }
    }
    void putBack()
    {
        for (auto& [use, pieces] : m_uses) {
            use.get()->clearPcurves();
            for (auto& piece : pieces) use.get()->addPcurve(piece.get());
        }
        for (auto& [edge, curve] : m_edges) edge.get()->setCurve(curve.get());
    }

private:
    std::vector<std::pair<SpTrefHOLDER<SpTdbEDGEuse>, std::vector<SpTrefHOLDER<SpTgeomBSPLcrv>>>> m_uses;
    std::vector<std::pair<SpTrefHOLDER<SpTdbEDGE>, SpTrefHOLDER<SpTgeomBSPLcrv>>> m_edges;
};

} // namespace

bool recloseLoops(SpTdbFACE& face, SpTtolerances& tol)
{
    if (!face.surface) return false;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(face.surface->largestExtent());
    bracket.pushParameterScale(face.surface->maxParamSpan());
    std::vector<SpTdbLOOP*> projected, listed;
    auto once = [](std::vector<SpTdbLOOP*>& v, SpTdbLOOP* loop) {
        if (std::find(v.begin(), v.end(), loop) == v.end()) v.push_back(loop);
    };
    for (SpTpLiter<SpTdbLOOP> l(face.loops); l.advance();) {
        SpTdbLOOP* loop = l.item();
        SpTtolBRACKET loopSize(tol);
        loopSize.pushScale(loop->largestExtent());
        for (SpTpLiter<SpTdbEDGEuse> u(loop->uses); u.advance();) {
            SpTdbEDGEuse* use = u.item();
            if (!use->pcurves.isEmpty() || use->isVertexUse()) continue;
            once(projected, loop);
            if (use->computePcurve(loop->largestExtent(), tol) & kPcurveFailure) once(listed, loop);
        }
    }
    for (SpTdbLOOP* loop : projected)
        if (std::find(listed.begin(), listed.end(), loop) == listed.end() && !matchLoopPcurveEnds(loop, tol))
            listed.push_back(loop);
    if (listed.empty()) return true;
    // The face is kept as it was in case the closing splits it, which is refused here.
    SpTdbBACKUPmaster backup;
    backup.backupFace(&face);
    CurveCopies curves(face);
    SpTgenLIST<SpTdbLOOP*> list;
    for (SpTdbLOOP* loop : listed) list.appendToList(loop);
    SpTrefARRAY<SpTdbFACE> newFaces;
    const int32_t result = closeFaceLoops(face, list, newFaces, 1, true, 0, tol, SpTdbBODY::largestExtent(face.getBody()));
    if (newFaces.count == 0) return result == kLoopsClosed;
    backup.restoreAll();
    curves.putBack();
    return false;
}
