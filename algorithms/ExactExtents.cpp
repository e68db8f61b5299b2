// The exact-extent drivers: box pass, candidate collection and refinement over one entity or a
// whole model, and the farthest point along a direction.
#include "algorithms/ExactExtents.h"

#include "algorithms/CandidateRefinement.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"

#include <algorithm>
#include <cfloat>

// Finds exact boxes and the farthest point along a direction by filling one search record with
// candidates and refining it. The three drivers share a sequence: push the model scale onto the
// tolerances, initialise the record, collect candidates, call evaluateExtremeCandidates, then read
// the result from the record. Collection runs through the function pointers held here, which must
// be filled first; otherwise nothing is collected and the record goes to evaluation as
// initialised. Where the vertex pass applies, its winners are registered before the sampled
// candidates of the same entity or model.
SpTextremeCOLLECTORS extremeCollectors;

namespace {

// A working copy of the caller's path with room for the assembly's nesting below it.
SpTdrawPATH workingPath(SpTdbENTITY* entity, const SpTdrawPATH* path)
{
    SpTdrawPATH work(path);
    const int32_t depth = entity->type == kTypeAssembly ? static_cast<SpTdbTOPent*>(entity)->nestingDepth() : 0;
    // The grow step covers the caller's path plus the nesting below it, so a path of length 2 over
    // an assembly nested 3 deep gives 5. The floor of 1 covers a null path on an entity that is no
    // assembly.
    work.setGrowStep(std::max(1, (path ? path->length() : 0) + depth));
    return work;
}

// Takes the bounding edges first and then the face itself, and leaves the face in search.face for
// the later steps.
void faceCandidates(SpTextremeSEARCH& search, SpTdbFACE* face, SpTdrawPATH* path, SpTtolerances& tol)
{
    SpTdbBREPiter it;
    it.startOnFace(face);
    while (SpTdbEDGE* edge = it.nextEdge()) extremeCollectors.edgeCandidates(search, edge, path, tol);
    extremeCollectors.faceCandidates(search, face, path, tol);
    search.face = face;
}

// One unset pointer is enough to skip collection, because the walks call these without testing
// them again.
bool collectorsReady()
{
    return extremeCollectors.vertexExtremes && extremeCollectors.candidates && extremeCollectors.faceCandidates &&
           extremeCollectors.edgeCandidates;
}

bool isShown(const SpTdbTOPent* e) { return e && !e->isBlankedOnPath(nullptr); }

} // namespace

bool takesExtremeBoxPass(int32_t type)
{
    return type == kTypeBody || type == kTypeAssembly || type == kTypePolygon || type == kTypeFace;
}

bool collectsExtremeCandidates(int32_t type)
{
    switch (type) {
    case kTypeCurve:
    case kTypeSurface:
    case kTypeBody:
    case kTypeAssembly:
    case kTypeCompCrv:
    case kTypePolygon:
    case kTypeFace:
    case kTypeEdge:
        return true;
    default:
        return false;
    }
}

void recordBoxPointCandidates(SpTextremeSEARCH& search, const SpTvertexEXTREMES& found, const SpTtolerances& tol)
{
    // Just pointers into found are handed over, so found has to stay alive and unchanged during
    // both registrations.
    const SpTdrawPATH* paths[kExtremeRows];
    for (int row = 0; row < kExtremeRows; ++row) paths[row] = &found.paths[row];
    registerPointExtremes(search, found.values, found.points, paths, tol);
    registerPolygonVertexExtremes(search, found.values, found.polygonVertices, paths, tol);
}

void collectEntityExtremes(SpTdbENTITY* entity, SpTextremeSEARCH& search, SpTdrawPATH* path, SpTtolerances& tol)
{
    if (!entity || !collectorsReady()) return;
    SpTdrawPATH work = workingPath(entity, path);
    if (takesExtremeBoxPass(entity->type)) {
        SpTvertexEXTREMES found;
        extremeCollectors.vertexExtremes(search, entity, &work, nullptr, found);
        recordBoxPointCandidates(search, found, tol);
    }
    // The slot is set from the caller's path, not from the working copy, and after the vertex
    // pass, whose winners bring their own paths.
    if (path) setCurrentPathSlot(search, path);
    // Faces and edges also satisfy collectsExtremeCandidates, so their branches must come before
    // the general one to reach their own collectors.
    if (entity->type == kTypeFace) {
        faceCandidates(search, static_cast<SpTdbFACE*>(entity), &work, tol);
    } else if (entity->type == kTypeEdge) {
        extremeCollectors.edgeCandidates(search, static_cast<SpTdbEDGE*>(entity), &work, tol);
        search.edge = static_cast<SpTdbEDGE*>(entity);
    } else if (collectsExtremeCandidates(entity->type)) {
        extremeCollectors.candidates(search, entity, &work, nullptr, tol);
    }
}

void collectModelExtremes(SpTdbMODEL& model, SpTextremeSEARCH& search, SpTextremeFILTER skip, SpTtolerances& tol)
{
    if (!collectorsReady()) return;
    // One record serves the whole first loop, so the entities compete with each other and the
    // winners are registered once, after the last of them.
    SpTvertexEXTREMES found;
    for (int32_t i = 0; i < model.entities.count; ++i) {
        SpTdbTOPent* e = model.entities.items[i];
        if (!isShown(e) || !takesExtremeBoxPass(e->type)) continue;
        SpTdrawPATH work = workingPath(e, nullptr);
        extremeCollectors.vertexExtremes(search, e, &work, skip, found);
    }
    recordBoxPointCandidates(search, found, tol);
    for (int32_t i = 0; i < model.entities.count; ++i) {
        SpTdbTOPent* e = model.entities.items[i];
        if (!isShown(e)) continue;
        SpTdrawPATH work = workingPath(e, nullptr);
        // Top-level entities have no path above them, so the slot is cleared before each one is
        // sampled.
        setCurrentPathSlot(search, nullptr);
        extremeCollectors.candidates(search, e, &work, skip, tol);
    }
}

SpTboxREC& exactBoxOfEntity(SpTdbENTITY* entity, SpTboxREC& box, SpTdrawPATH* path, SpTdbLCS* lcs,
                            SpTtolerances& tol)
{
    SpTtolBRACKET bracket(tol);
    // The computational accuracy is the lower bound of the scale, which matters when the model
    // size is zero or tiny.
    bracket.pushScale(std::max(tol.computationalAccuracy, docData.modelSize));
    SpTextremeSEARCH search;
    initExtremeSearch(search, lcs);
    collectEntityExtremes(entity, search, path, tol);
    evaluateExtremeCandidates(search, tol);
    box = search.extremes;
    return box;
}

SpTboxREC& exactBoxOfModel(SpTdbMODEL& model, SpTboxREC& box, SpTdbLCS* lcs, SpTtolerances& tol)
{
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, docData.modelSize));
    SpTextremeSEARCH search;
    initExtremeSearch(search, lcs);
    collectModelExtremes(model, search, nullptr, tol);
    evaluateExtremeCandidates(search, tol);
    box = search.extremes;
    return box;
}

bool farthestPointAlong(SpTdbENTITY* entity, const double* direction, SpTdrawPATH* path, double* point,
                        SpTdbENTITY** carrier, double* params, SpTdrawPATH* occurrence, SpTtolerances& tol)
{
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, docData.modelSize));
    SpTextremeSEARCH search;
    initExtremeSearch(search, nullptr);
    // The direction must be in place after the record is initialised and before collection starts.
    search.reference = direction;
    collectEntityExtremes(entity, search, path, tol);
    evaluateExtremeCandidates(search, tol);
    const SpTextremeCAND& winner = search.best[3];
    // The answer is read from row 3 and its value from the first maximum; a value still at
    // -DBL_MAX means that no candidate raised it.
    if (!winner.entity || search.extremes.maxCorner[0] == -DBL_MAX) return false;
    if (!evalExtremeCandidatePoint(winner, search, point)) return false;
    // The optional outputs are written after the point has been evaluated, so a false return
    // leaves them untouched. A winner whose slot has no path also leaves occurrence as it was.
    if (occurrence)
        if (const SpTdrawPATH* p = search.pathOfSlot(winner.path)) copyDrawPath(p, *occurrence);
    if (carrier) *carrier = winner.entity;
    if (params) {
        params[0] = winner.p1;
        params[1] = winner.p2;
    }
    return true;
}
