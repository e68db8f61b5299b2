// Filling holes: the fill plan of each end (which loops around the rim lose their rim uses), the
// one- and two-face changes, and the fills that apply every end's plan under a topology backup
// and keep the result or put the body back.
#include "repair/SpTholeFILLplan.h"

#include "geometry/SpTgeomBSPLcrv.h"

#include "foundation/SpTtolerances.h"
#include "algorithms/CurveClosestPoint.h"
#include "algorithms/FaceLoopClosing.h"
#include "algorithms/SurfaceIntersectionTracing.h"
#include "foundation/PointWalkers.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceRecognition.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/LoopSeams.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBACKUP.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "repair/SpTahole.h"

#include <algorithm>
#include <cfloat>
#include <unordered_set>

// ---- the plan record -------------------------------------------------------------------------

void SpTholeFILLplan::reset()
{
    faceCount = 0;
    loops.clear();
    chains.clear();
    curves.releaseAll();
    firstPcurve.reset();
    secondPcurve.reset();
    reversed = 0;
    bridges.clear();
    mergedPairs.clear();
    firstEndFace = secondEndFace = -1;
}

void SpTholeFILLplan::init(int n)
{
    reset();
    faceCount = n;
    loops.assign(static_cast<size_t>(n), nullptr);
    chains.resize(static_cast<size_t>(n), SpTbasicARRAY<SpTdbEDGEuse*>(6));
    for (int i = 0; i < n / 2; ++i) curves.append(nullptr);
}

// ---- planning --------------------------------------------------------------------------------

bool SpTaholeEND::buildFillPlan(SpTholeFILLplan& plan, SpTtolerances& tol, double bodySize)
{
    plan.reset();
    if (closed) return true;
    hole->setMarks();
    std::vector<SpTdbFACE*> faces;
    std::vector<SpTdbLOOP*> loops;
    SpTrimUSEset rimUses;
    bool ok = true;
    for (SpTpLiter<SpTdbEDGE> it(rimEdges); it.advance() && ok;) {
        SpTdbEDGEuse* first = nullptr;
        SpTdbEDGEuse* partner = nullptr;
        it.item()->getUses(first, partner);
        if (!first || !partner) {
            ok = false;
            break;
        }
        for (SpTdbEDGEuse* use : {first, partner}) {
            SpTdbFACE* face = use->getFace();
            if (!face || isHoleMarked(face)) continue;
            if (std::find(faces.begin(), faces.end(), face) == faces.end()) faces.push_back(face);
            if (std::find(loops.begin(), loops.end(), use->loop) == loops.end()) loops.push_back(use->loop);
            rimUses.insert(use);
        }
    }
    hole->clearMarks();
    const size_t n = faces.size();
    if (!ok || n == 0 || n != loops.size()) return false;
    if (n == 2) return planTwoFaceFill(loops, rimUses, plan, tol, bodySize);
    if (n >= 4 && n % 2 == 0) return planMultiFaceFill(loops, rimUses, plan, tol, bodySize);
    if (n != 1) return false;
    plan.init(1);
    plan.loops[0] = loops[0];
    // Loop order, so that the removal does not depend on the set's order.
    for (SpTpLiter<SpTdbEDGEuse> u(loops[0]->uses); u.advance();)
        if (rimUses.count(u.item())) plan.chains[0].append(u.item());
    return plan.chains[0].count == static_cast<int32_t>(rimUses.size());
}

bool collectRimChains(const std::vector<SpTdbLOOP*>& loops, const SpTrimUSEset& rimUses, SpTholeFILLplan& plan)
{
    size_t total = 0;
    for (size_t i = 0; i < loops.size(); ++i) {
        std::vector<SpTdbEDGEuse*> collected;
        for (SpTpLiter<SpTdbEDGEuse> u(loops[i]->uses); u.advance();)
            if (!u.item()->isVertexUse() && rimUses.count(u.item())) collected.push_back(u.item());
        if (collected.empty()) return false;
        plan.loops[i] = loops[i];
        total += collected.size();
        const auto isRim = [&](SpTdbEDGEuse* use) { return rimUses.count(use) > 0; };
        SpTdbEDGEuse* start = nullptr;
        for (SpTdbEDGEuse* use : collected) {
            SpTdbEDGEuse* before = use->prevEdgeUse();
            if (!before || !isRim(before)) {
                start = use;
                break;
            }
        }
        if (!start) return false;
        SpTbasicARRAY<SpTdbEDGEuse*>& chain = plan.chains[i];
        int32_t rims = 0;
        for (SpTdbEDGEuse* use = start; use && (use->isVertexUse() || isRim(use)); use = use->getNextInLoop()) {
            if (chain.count > static_cast<int32_t>(collected.size()) * 2 + 2) return false;
            chain.append(use);
            if (!use->isVertexUse()) ++rims;
            if (rims == static_cast<int32_t>(collected.size())) break;
        }
        if (chain.count != static_cast<int32_t>(collected.size())) return false;
    }
    return total == rimUses.size();
}

// ---- applying --------------------------------------------------------------------------------

bool SpTholeFILLplan::apply(SpTdbLOOP** merged, SpTtolerances& tol)
{
    if (faceCount == 0) return true;
    if (faceCount == 1) return applyOneFace(merged);
    if (faceCount == 2) return applyTwoFaces();
    return applyMultiFace(tol);
}

bool SpTholeFILLplan::applyOneFace(SpTdbLOOP** merged)
{
    SpTdbLOOP* loop = loops[0];
    loop->freeCurveBoxCache();
    for (int32_t i = 0; i < chains[0].count; ++i) chains[0].items[i]->unlinkFromLoop();
    if (loop->uses.isEmpty()) {
        SpTdbFACE* face = loop->face;
        // A face without its outer boundary is no face.
        if (!face || face->loops.head->value == loop) return false;
        face->removeLoop(loop);
        return true;
    }
    if (!firstSeamEdgeUse(loop)) return false;
    *merged = loop;
    return true;
}

// ---- the fills -------------------------------------------------------------------------------

namespace {

// Clears the selected byte of every hole listed on the face.
void unselectHolesOn(const SpTdbFACE* face)
{
    if (!face) return;
    int32_t type = 0;
    const SpTattriVALUE v = findAttributeWithType(face->attributes, "pHls", &type);
    if (!v.present() || type != kAttriPointerArray) return;
    for (int32_t i = 0; i < v.count; ++i) static_cast<SpTahole*>(v.pointers()[i])->selected = 0;
}

void unselectNeighbours(const std::vector<SpTholeFILLplan>& plans, int32_t used)
{
    for (int32_t k = 0; k < used; ++k)
        for (SpTdbLOOP* loop : plans[static_cast<size_t>(k)].loops) unselectHolesOn(loop ? loop->face : nullptr);
}

} // namespace

namespace {

// Closes the face again along the loop alone; false when that splits the face (the new faces
// leave their shells) or fails.
bool retrimOnce(SpTdbFACE& face, SpTdbLOOP* loop, SpTtolerances& tol, int32_t* code)
{
    SpTgenLIST<SpTdbLOOP*> only;
    only.appendToList(loop);
    SpTrefARRAY<SpTdbFACE> made(10);
    SpTdbBODY* body = face.getBody();
    *code = closeFaceLoops(face, only, made, 1, true, 0, tol, SpTdbBODY::largestExtent(body));
    for (int32_t i = 0; i < made.count; ++i)
        if (made.items[i]->shell) made.items[i]->shell->removeFace(made.items[i]);
    return *code < 0 && made.count == 0;
}

// The loop that kept uses once the rim left it, re-trimmed on its face; a cone whose apex row
// lies off the apex gets one more try on a copy with that row on the apex.
bool retrimMergedLoop(SpTdbFACE& face, SpTdbLOOP* loop, SpTtolerances& tol)
{
    int32_t code = 0;
    if (retrimOnce(face, loop, tol, &code)) return true;
    if (code < 0 || !face.surface) return false;
    SpTrefHOLDER<SpTanalySRF> form(recogniseAnalytic(*face.surface, tol, 0));
    if (!form || form->type != kAnalyCirCone) return false;
    SpTrefHOLDER<SpTgeomBSPLsrf> copy(new SpTgeomBSPLsrf(*face.surface));
    if (!static_cast<const SpTcirCONE&>(*form).collapseRowToBaseCentre(*copy)) return false;
    face.setSurface(copy.get());
    return retrimOnce(face, loop, tol, &code);
}

} // namespace

int fillHoleEnds(SpTaholeEND* const* ends, int32_t endCount, SpTdbBACKUPmaster& backup,
                 std::vector<SpTholeFILLplan>& plans, int32_t& used, SpTtolerances& tol, double bodySize)
{
    used = 0;
    for (int32_t i = 0; i < endCount; ++i) {
        SpTholeFILLplan& plan = plans[static_cast<size_t>(used)];
        if (!ends[i]->buildFillPlan(plan, tol, bodySize)) return i;
        if (plan.isEmpty()) continue;
        plan.endIndex = i;
        ++used;
    }
    int32_t faces = 0;
    for (int32_t k = 0; k < used; ++k) faces += plans[static_cast<size_t>(k)].faceCount;
    backup.setGrowSteps(faces);
    // Each face is recorded with the loops the plans change: a face with many holes is not
    // copied whole for every one of them.
    std::vector<std::pair<SpTdbFACE*, std::vector<SpTdbLOOP*>>> touched;
    for (int32_t k = 0; k < used; ++k)
        for (SpTdbLOOP* loop : plans[static_cast<size_t>(k)].loops) {
            auto at = std::find_if(touched.begin(), touched.end(), [&](const auto& t) { return t.first == loop->face; });
            if (at == touched.end()) at = touched.insert(touched.end(), {loop->face, {}});
            at->second.push_back(loop);
        }
    // Merging faces moves and strips every loop of the faces, and a loop across a seam is closed
    // again with its face: those faces are recorded whole.
    const bool merging = std::any_of(plans.begin(), plans.begin() + used, [](const SpTholeFILLplan& p) {
        return !p.mergedPairs.empty() || (p.faceCount == 1 && firstSeamEdgeUse(p.loops[0]));
    });
    for (const auto& [face, loops] : touched) {
        if (merging)
            backup.backupFace(face);
        else
            backup.backupFaceLoops(face, loops);
        if (face->shell) backup.backupShell(face->shell);
    }
    if (used == 0) return -1;
    // Loops that kept uses besides the rim (a rim across a closed face's seam): each is closed
    // again once every plan has changed the topology. Two of them, on the inner and the outer
    // wall of a tube, are each closed on their own face.
    std::vector<std::pair<SpTdbLOOP*, int32_t>> merged;
    for (int32_t k = 0; k < used; ++k) {
        SpTholeFILLplan& plan = plans[static_cast<size_t>(k)];
        // A failure names the end itself, not the plan's place among the non-empty ones.
        SpTdbLOOP* reported = nullptr;
        if (!plan.apply(&reported, tol)) return plan.endIndex;
        const bool listed = std::any_of(merged.begin(), merged.end(), [&](const auto& m) { return m.first == reported; });
        if (reported && !listed) merged.emplace_back(reported, plan.endIndex);
    }
    for (const auto& [loop, end] : merged) {
        loop->freeCurveBoxCache();
        loop->removeSeamAndVertexUses();
        loop->clearPcurves();
        SpTdbFACE* face = loop->face;
        if (!face) return end;
        if (loop->uses.isEmpty()) {
            face->removeLoop(loop);
            if (!face->addNaturalBoundaryLoop(tol, tol.linearAccuracy())) return end;
        } else if (!retrimMergedLoop(*face, loop, tol)) {
            return end;
        }
    }
    return -1;
}

SpTholeBACKUPcount holeBackupCount;

int fillHoleWithBackup(SpTahole& hole, SpTaholeEND* const* ends, int32_t endCount, SpTtolerances& tol,
                       double bodySize)
{
    SpTdbBACKUPmaster backup;
    ++holeBackupCount.made;
    std::vector<SpTholeFILLplan> plans(static_cast<size_t>(std::max(endCount, 1)));
    int32_t used = 0;
    const int r = fillHoleEnds(ends, endCount, backup, plans, used, tol, bodySize);
    if (r != -1) {
        backup.restoreAll();
        ++holeBackupCount.restored;
        return r;
    }
    unselectNeighbours(plans, used);
    // A face can be listed twice (an end face shared by two ends); each leaves its shell once,
    // held until every removal is done.
    std::vector<SpTrefHOLDER<SpTdbFACE>> leaving;
    std::unordered_set<const SpTdbFACE*> seen;
    SpTholeFACEiter it;
    it.start(&hole);
    while (SpTdbFACE* face = it.next())
        if (seen.insert(face).second) leaving.emplace_back(face);
    for (const SpTrefHOLDER<SpTdbFACE>& face : leaving)
        if (face->shell) face->shell->removeFace(face.get());
    return -1;
}

bool trialFillHole(SpTahole& hole, SpTaholeEND* const* ends, int32_t endCount, SpTtolerances& tol, double bodySize)
{
    SpTdbBACKUPmaster backup;
    ++holeBackupCount.made;
    std::vector<SpTholeFILLplan> plans(static_cast<size_t>(std::max(endCount, 1)));
    int32_t used = 0;
    const int r = fillHoleEnds(ends, endCount, backup, plans, used, tol, bodySize);
    if (r == -1) unselectNeighbours(plans, used);
    backup.restoreAll();
    ++holeBackupCount.restored;
    return r == -1;
}

// ---- the hole classes' fills ---------------------------------------------------------------------

int SpTsimpleHOLE::fill(SpTtolerances& tol, double bodySize)
{
    if (!selected) return 0;
    return fillHoleWithBackup(*this, ends.items, ends.count, tol, bodySize);
}

bool SpTsimpleHOLE::canFill(SpTtolerances& tol, double bodySize)
{
    return trialFillHole(*this, ends.items, ends.count, tol, bodySize);
}

// Only the outer rims open to the outside are filled: the steps' inner rims vanish with the rings.
int SpTstepHOLE::fill(SpTtolerances& tol, double bodySize)
{
    if (!selected) return 0;
    SpTaholeEND* open[2] = {nullptr, nullptr};
    return fillHoleWithBackup(*this, open, openEnds(open), tol, bodySize);
}

bool SpTstepHOLE::canFill(SpTtolerances& tol, double bodySize)
{
    SpTaholeEND* open[2] = {nullptr, nullptr};
    return trialFillHole(*this, open, openEnds(open), tol, bodySize);
}

int SpTgeneralHOLE::fill(SpTtolerances& tol, double bodySize)
{
    ends.releaseAll();
    if (!traceEnds(faces, ends)) return ends.count - 1;
    if (ends.count == 0) return -1;
    return fillHoleWithBackup(*this, ends.items, ends.count, tol, bodySize);
}

// ---- two faces ----

namespace {

SpTgeomBSPLcrv* fitPcurve(SpTtupleARRAY& uv, const std::vector<double>& params, const SpTgeomBSPLsrf& surface,
                          SpTtolerances& tol)
{
    if (!fitPcurveThroughPoints) return nullptr;
    const int32_t n = uv.tuples();
    std::vector<double> tangents(static_cast<size_t>(2 * n));
    polylineUnitTangents(uv.values.items, n, 2, tangents.data());
    const double tolerances[2] = {(surface.rangeEnd(0) - surface.rangeStart(0)) * tol.currentAccuracy(),
                                  (surface.rangeEnd(1) - surface.rangeStart(1)) * tol.currentAccuracy()};
    return fitPcurveThroughPoints(uv.values.items, tangents.data(), params.data(), n, tolerances, tol);
}

} // namespace

bool runsAlongExistingEdge(SpTdbEDGEuse* use, const SpTdbFACE* a, const SpTdbFACE* b, SpTtupleARRAY& points,
                           double distance, SpTtolerances& tol, double bodySize)
{
    SpTdbEDGEuse* before = use->prevEdgeUse();
    if (!before || !before->getPartner()) return false;
    const SpTdbFACE* here = before->getFace();
    const SpTdbFACE* there = before->getPartnerFace();
    if (!((here == a && there == b) || (here == b && there == a))) return false;
    SpTdbEDGE* edge = before->edge();
    if (!edge || !edge->curve) return false;
    double t = before->sense == 0 ? edge->curve->rangeEnd() : edge->curve->rangeStart();
    for (int32_t i = 1; i < points.tuples(); ++i) {
        double foot[3], bound = DBL_MAX;
        if (closestPointFrom(*edge->curve, points.tuple(i), &t, foot, &bound, tol, bodySize, false) != 1) return false;
        if (bound > distance) return false;
    }
    return true;
}

namespace {

// An opening's trace from A to B along the intersection of two surfaces: the points with their
// tangents, (u, v) on each surface and chord parameters, B included.
struct SpTopeningTRACE {
    SpTtupleARRAY points{3}, tangents{3}, uv0{2}, uv1{2};
    std::vector<double> params;
};

// uvA and uvB give the ends' (u, v) on both surfaces (four doubles each), or null to project
// them. False for a chord shorter than ten computational accuracies, a failed trace, or a trace
// that runs along the old edge before checkUse between faces a and b.
bool traceOpening(const SpTorientedSRF& first, const SpTorientedSRF& second, const double* A, const double* B,
                  const double* uvA, const double* uvB, SpTdbEDGEuse* checkUse, const SpTdbFACE* a,
                  const SpTdbFACE* b, SpTtolerances& tol, double bodySize, SpTopeningTRACE& out)
{
    double chord[3];
    for (int k = 0; k < 3; ++k) chord[k] = B[k] - A[k];
    double L = 0;
    if (normalizeVectorLength(chord, chord, &L, 3) != kVecOk || L < 10.0 * tol.computationalAccuracy) return false;
    // An end's (u, v) on both surfaces: given, or projected (near the trace's last for B).
    const auto endParams = [&](const double* point, const double* given, const double* near0, const double* near1,
                                double* uv) {
        if (given) {
            std::copy(given, given + 4, uv);
            return true;
        }
        double foot[3], normal[3], distance = 0;
        return first.projectPoint(point, uv, foot, normal, &distance, tol, bodySize, near0) &&
               second.projectPoint(point, uv + 2, foot, normal, &distance, tol, bodySize, near1);
    };
    double start[4], finish[4];
    if (!endParams(A, uvA, nullptr, nullptr, start)) return false;
    out.points.appendTuple(A);
    out.tangents.appendTuple(chord);
    out.uv0.appendTuple(start);
    out.uv1.appendTuple(start + 2);
    // The step parameter L / 50 keeps the longest step to a fiftieth of the opening.
    if (!traceSurfaceIntersection(first, second, out.points, out.tangents, out.uv0, out.uv1, B, false, tol, bodySize,
                                  false, L / 50.0))
        return false;
    // Following the faces' old common edge instead of crossing the opening.
    if (checkUse && out.points.tuples() > 1 &&
        runsAlongExistingEdge(checkUse, a, b, out.points, 0.1 * L, tol, bodySize))
        return false;
    if (!endParams(B, uvB, out.uv0.last(), out.uv1.last(), finish)) return false;
    out.points.appendTuple(B);
    out.tangents.appendTuple(chord);
    out.uv0.appendTuple(finish);
    out.uv1.appendTuple(finish + 2);
    const int32_t n = out.points.tuples();
    out.params.resize(static_cast<size_t>(n));
    chordLengthParameters(out.points.values.items, n, 3, 3 * sizeof(double), out.params.data());
    return true;
}

// The 3-D curve through the trace within the mean of the two surfaces' scaled tolerances.
SpTgeomBSPLcrv* curveThroughTrace(SpTopeningTRACE& trace, SpTgeomBSPLsrf& s0, SpTgeomBSPLsrf& s1,
                                  const SpTtolerances& tol)
{
    if (!interpolateCurveThroughPoints) return nullptr;
    const double tolerance = 0.5 * tol.currentAccuracy() *
                             (std::max(tol.computationalAccuracy, s0.largestExtent()) +
                              std::max(tol.computationalAccuracy, s1.largestExtent()));
    return interpolateCurveThroughPoints(trace.points.values.items, trace.tangents.values.items,
                                         trace.points.tuples(), tolerance, trace.params.data());
}

} // namespace

bool planTwoFaceFill(const std::vector<SpTdbLOOP*>& loops, const SpTrimUSEset& rimUses, SpTholeFILLplan& plan,
                     SpTtolerances& tol, double bodySize)
{
    plan.init(2);
    if (!collectRimChains(loops, rimUses, plan)) return false;
    SpTdbFACE* faces[2] = {loops[0]->face, loops[1]->face};
    if (!faces[0] || !faces[1] || !faces[0]->surface || !faces[1]->surface) return false;
    const SpTbasicARRAY<SpTdbEDGEuse*>& chain = plan.chains[0];
    SpTdbVERTEX* A = chain.items[0]->startVertex();
    SpTdbVERTEX* B = chain.items[chain.count - 1]->endVertex();
    if (!A || !B) return false;
    // The ends' (u, v) come from the faces' own p-curves there.
    double uvA[4], uvB[4];
    if (!A->uvOnFace(faces[0], uvA) || !A->uvOnFace(faces[1], uvA + 2) || !B->uvOnFace(faces[0], uvB) ||
        !B->uvOnFace(faces[1], uvB + 2))
        return false;
    const SpTorientedSRF first{faces[0]->surface, faces[0]->reversedSense};
    const SpTorientedSRF second{faces[1]->surface, faces[1]->reversedSense};
    SpTopeningTRACE trace;
    if (!traceOpening(first, second, A->position, B->position, uvA, uvB, chain.items[0], faces[0], faces[1], tol,
                      bodySize, trace))
        return false;
    SpTrefHOLDER<SpTgeomBSPLcrv> curve(curveThroughTrace(trace, *faces[0]->surface, *faces[1]->surface, tol));
    if (!curve) return false;
    SpTrefHOLDER<SpTgeomBSPLcrv> p0(fitPcurve(trace.uv0, trace.params, *faces[0]->surface, tol));
    SpTrefHOLDER<SpTgeomBSPLcrv> p1(fitPcurve(trace.uv1, trace.params, *faces[1]->surface, tol));
    if (!p0 || !p1) return false;
    plan.curves.storeAt(0, curve.get());
    plan.firstPcurve = p0;
    plan.secondPcurve = p1;
    plan.reversed = plan.chains[1].items[0]->startVertex() == A ? 0 : 1;
    if (plan.reversed) plan.secondPcurve->reverse();
    return true;
}

SpTgeomBSPLcrv* traceOpeningCurve(const SpTorientedSRF& first, const SpTorientedSRF& second, const double* A,
                                  const double* B, SpTdbEDGEuse* neighbour, SpTtolerances& tol, double bodySize)
{
    SpTopeningTRACE trace;
    SpTdbEDGEuse* checkUse = neighbour ? neighbour->nextEdgeUse() : nullptr;
    if (!traceOpening(first, second, A, B, nullptr, nullptr, checkUse, neighbour ? neighbour->getFace() : nullptr,
                      neighbour ? neighbour->getPartnerFace() : nullptr, tol, bodySize, trace))
        return nullptr;
    return curveThroughTrace(trace, *first.surface, *second.surface, tol);
}

bool SpTholeFILLplan::applyTwoFaces()
{
    SpTdbVERTEX* A = chains[0].items[0]->startVertex();
    SpTdbVERTEX* B = chains[0].items[chains[0].count - 1]->endVertex();
    SpTdbFACE* face0 = loops[0]->face;
    SpTdbNAMEregistry* registry = face0 ? face0->getNameRegistry() : nullptr;
    SpTrefHOLDER<SpTdbEDGE> edge(new SpTdbEDGE(A, B, curves.items[0], registry, nullptr));
    SpTdbEDGEuse* made = nullptr;
    for (int i = 0; i < 2; ++i) {
        SpTdbLOOP* loop = loops[static_cast<size_t>(i)];
        SpTbasicARRAY<SpTdbEDGEuse*>& chain = chains[static_cast<size_t>(i)];
        loop->freeCurveBoxCache();
        SpTdbEDGEuse* before = chain.items[0]->getPrevInLoop();
        if (!before || before == chain.items[chain.count - 1]) return false;
        for (int32_t k = 0; k < chain.count; ++k) chain.items[k]->unlinkFromLoop();
        const bool along = i == 0 || reversed == 0;
        auto* use = new SpTdbEDGEuse(edge.get(), before->ringNode, made, along, registry, nullptr);
        use->addPcurve(i == 0 ? firstPcurve.get() : secondPcurve.get());
        made = use;
    }
    return true;
}
