// B-rep faces: construction, copy and destruction, loops, layers and questions, loop ordering and
// orientation, turning over and rescaling, natural boundaries, joining neighbours' shells, the
// native record and the two walkers.
#include "modeldb/SpTdbFACE.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/BsplineRecords.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/SpTlayer.h"
#include "modeldb/TopologyHooks.h"

#include <cmath>
#include <vector>

namespace {

// Layers and groups reach a face's own list and box through hooks (they are built below faces).
void installFaceHooks()
{
    // Each constructor runs this, directly or by delegating, so both hooks are in place once one
    // face exists. A hook that is already set is kept. The lambda hands out the address of the
    // face's own list, so what is done through the hook changes the face itself.
    if (!faceLayerHooks.layersOf)
        faceLayerHooks.layersOf = [](SpTdbENTITY* face) { return &static_cast<SpTdbFACE*>(face)->layers; };
    if (!groupFaceHooks.surfaceBox)
        groupFaceHooks.surfaceBox = [](SpTdbENTITY& face) { return static_cast<SpTdbFACE&>(face).getSurfaceBox(); };
}

} // namespace

SpTdbFACE::SpTdbFACE() : SpTdbENTITY(kTypeFace) { installFaceHooks(); }

SpTdbFACE::SpTdbFACE(SpTdbLOOP* outer, SpTgeomBSPLsrf* srf, SpTdbNAMEregistry* registry, const char16_t* wanted)
    : SpTdbENTITY(kTypeFace), surface(srf)
{
    installFaceHooks();
    // The face holds one counted reference to its surface, given back in the destructor or in
    // setSurface. The delegating copy constructor can pass a null surface here.
    SpTrCOUNT::addRef(surface);
    if (outer) addLoop(outer);
    if (registry) setName(registry, wanted);
}

SpTdbFACE::SpTdbFACE(SpTgeomBSPLsrf* srf, SpTdbNAMEregistry* registry, const char16_t* wanted)
    : SpTdbFACE(nullptr, srf, registry, wanted)
{
}

SpTdbFACE::SpTdbFACE(const SpTdbFACE& source, SpTdbNAMEregistry* registry)
    : SpTdbFACE(nullptr, source.surface ? cloneBsplSurface(*source.surface) : nullptr, registry, nullptr)
{
    // Each loop is copied in list order through addLoop, so the copies point back at the new face
    // and an outer loop at the head stays at the head.
    for (SpTpLiter<SpTdbLOOP> it(source.loops); it.advance();) addLoop(new SpTdbLOOP(*it.item(), registry));
    // The source's shells do not hold the copy: pointing at them would outlive them. The shell
    // that takes the copy sets its own.
    reversedSense = source.reversedSense;
    spareInt = source.spareInt;
    blanked = source.blanked;
    degenerate = source.degenerate;
    brokenMark = source.brokenMark;
    setColor(source.getColor());
}

SpTdbFACE::~SpTdbFACE()
{
    // The pointer is nulled straight after the release because the face is still reachable through
    // layers, groups and hooks during the steps below; getSurfaceBox then answers null instead of
    // reading a surface that may be gone.
    SpTrCOUNT::release(surface);
    surface = nullptr;
    // This needs the face's layer list, so the list is cleared only further down.
    detachDyingEntity(layers, this);
    // The groups of the face's own model: a face may die while another model is current.
    if (SpTdbMODEL* model = ownModel(); model && !model->beingDestroyed) dropFromGroups(model->getGroups(), this);
    if (displayList != 0 && displayHooks.deleteDisplayLists) displayHooks.deleteDisplayLists(displayList, 2);
    if (mesh && brepHooks.freeFaceMesh) brepHooks.freeFaceMesh(mesh);
    layers.clear();
    // Loops held elsewhere must not keep pointing at the face.
    for (SpTpLiter<SpTdbLOOP> it(loops); it.advance();)
        if (it.item()->face == this) it.item()->face = nullptr;
    loops.clear();
}

SpTdbMODEL* SpTdbFACE::ownModel() const
{
    const SpTdbNAMEregistry* registry = getNameRegistry();
    return registry ? registry->ownerModel : nullptr;
}

// ---- loops and surface -----------------------------------------------------------------------

void SpTdbFACE::addLoop(SpTdbLOOP* loop)
{
    if (!loop) return;
    loop->face = this;
    loops.append(loop);
}

void SpTdbFACE::prependLoop(SpTdbLOOP* loop)
{
    if (!loop) return;
    // The list is a ring: inserting before the head puts the node at its tail end, and moving the
    // head onto it makes it the first. Unlike addLoop, this does not set the loop's face pointer,
    // so the caller sets it, as addNaturalBoundaryLoop does.
    SpTlistNODE<SpTdbLOOP*>* node = loops.insertBefore(loops.head, loop);
    loops.head = node;
}

bool SpTdbFACE::removeLoop(SpTdbLOOP* loop) { return loop && loops.remove(loop); }

void SpTdbFACE::clearLoops() { loops.clear(); }

void SpTdbFACE::setSurface(SpTgeomBSPLsrf* newSurface)
{
    // The new surface is referenced before the old one is released. When both are the same object,
    // the opposite order could drop its last reference and destroy it.
    SpTrCOUNT::addRef(newSurface);
    SpTrCOUNT::release(surface);
    surface = newSurface;
}

// ---- questions -------------------------------------------------------------------------------

SpTdbBODY* SpTdbFACE::getBody() const { return shell ? shell->body : nullptr; }

SpTdbENTITY* SpTdbFACE::owningBody() const { return getBody(); }

SpTboxREC* SpTdbFACE::getSurfaceBox() const { return surface ? surface->getBoundingBox() : nullptr; }

double SpTdbFACE::getSurfaceExtent() const { return surface ? boxLargestExtent(surface->getBoundingBox()) : 0.0; }

bool SpTdbFACE::blankedOnPathOwn(const SpTdrawPATH* path) const
{
    // A face blanked as a whole is blanked on any path, so the attribute with the list of single
    // paths is looked up only when the flag is clear and a path is given.
    if (blanked) return true;
    if (!path) return false;
    const SpTattriVALUE paths = findAttribute(attributes, "blnkPth");
    return paths.present() && static_cast<SpTdrawPATHlst*>(paths.counted())->findNode(*path) != nullptr;
}

bool SpTdbFACE::hasPcurves() const
{
    for (SpTpLiter<SpTdbLOOP> it(loops); it.advance();)
        if (it.item()->hasPcurves()) return true;
    return false;
}

bool SpTdbFACE::allUsesHavePcurves() const
{
    for (SpTpLiter<SpTdbLOOP> it(loops); it.advance();)
        if (!it.item()->allUsesHavePcurves()) return false;
    return true;
}

// Holds when each edge use has its partner on this same face, as with a full torus, whose seams
// join the face to itself. The open side of a cylinder fails, since its end circles have no
// partner here. Vertex uses bound nothing and are skipped; a face without loops counts as closed.
bool SpTdbFACE::isClosedByItself() const
{
    for (SpTpLiter<SpTdbLOOP> l(loops); l.advance();) {
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
            const SpTdbEDGEuse* use = u.item();
            if (use->isVertexUse()) continue;
            if (!use->partner || use->partner->getFace() != this) return false;
        }
    }
    return true;
}

// Counts list entries, so a seam counts twice and vertex uses are included. A cylinder's side with
// two circles and a seam used both ways gives 4 here, but 3 from countEdges.
int32_t SpTdbFACE::countEdgeUses() const
{
    int32_t n = 0;
    for (SpTpLiter<SpTdbLOOP> it(loops); it.advance();) n += it.item()->uses.count();
    return n;
}

int32_t SpTdbFACE::countEdges() const
{
    // The walker marks each edge it gives through the edge's visited field, so an edge already
    // marked by another running walk would not be counted. Its destructor clears the marks when
    // this method returns.
    SpTdbBREPiter walk;
    walk.startOnFace(this);
    int32_t n = 0;
    while (walk.nextEdge()) ++n;
    return n;
}

void SpTdbFACE::collectLoopCurves(SpTbasicARRAY<SpTcrvCRVintsec*>& out) const
{
    out.growStep = std::max(loops.count(), 1);
    for (SpTpLiter<SpTdbLOOP> it(loops); it.advance();) out.append(it.item()->getPcurveBoxes());
}

// Lists each neighbouring shell once, in the order in which the loops and uses first meet it. The
// order matters to attachToNeighbourShells, which keeps the first shell and merges the others into
// it. This face's own shell appears only if a neighbour lies in it.
void SpTdbFACE::collectNeighbourShells(SpTgenLIST<SpTdbSHELL*>& out) const
{
    for (SpTpLiter<SpTdbLOOP> l(loops); l.advance();) {
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
            const SpTdbEDGEuse* use = u.item();
            if (use->isVertexUse() || !use->partner) continue;
            SpTdbFACE* other = use->partner->getFace();
            if (!other || other == this || !other->shell) continue;
            if (out.indexOf(other->shell) < 0) out.appendToList(other->shell);
        }
    }
}

double SpTdbFACE::parameterAreaTolerance() const
{
    if (!surface) return 0.0;
    const double du = surface->rangeEnd(0) - surface->rangeStart(0);
    const double dv = surface->rangeEnd(1) - surface->rangeStart(1);
    const double lu = surface->directionLength(0), lv = surface->directionLength(1);
    // A length of 5e-5 is turned into a parameter step in each direction, and the product of the
    // steps is the area. With unit ranges and lengths of 100 this is 5e-7 squared, or 2.5e-13. A
    // zero length gives no usable step, so HUGE_VAL leaves the choice to the other bound.
    const double byCloth = lu > 0.0 && lv > 0.0 ? (dv * 5e-5 / lv) * (du * 5e-5 / lu) : HUGE_VAL;
    // The second bound is a 0.0005 share of each range. With unit ranges it is 2.5e-7, which wins
    // on small surfaces: at lengths of 0.05 the first bound would be 1e-6.
    return std::min(byCloth, du * dv * 0.0005 * 0.0005);
}

// ---- layers ----------------------------------------------------------------------------------

void SpTdbFACE::addLayer(SpTlayer* layer)
{
    // Only the face's own list is written, and a layer already in it is not added twice.
    // inheritLayers goes through the layer's addEntity instead, so that the layer takes part.
    if (layer && layers.indexOf(layer) < 0) layers.appendToList(layer);
}

void SpTdbFACE::inheritLayers(const SpTdbTOPent* top)
{
    if (!top) return;
    for (SpTpLiter<SpTlayer> it(top->layers); it.advance();) it.item()->addEntity(this);
}

// ---- orientation -----------------------------------------------------------------------------

namespace {

double signedAreaOf(const SpTdbLOOP* loop, SpTtolerances& tol)
{
    // The area is computed to the accuracy on top of the tolerance stack, or to 1e-10 when nothing
    // has been pushed on it.
    return loop->signedArea(tol.accuracyStack.count > 0 ? tol.currentAccuracy() : 1e-10);
}

} // namespace

int SpTdbFACE::orientLoops(SpTtolerances& tol)
{
    const double t = parameterAreaTolerance();
    // A single loop must be the outer one, so it only has to turn the positive way round. An area
    // within the tolerance has no reliable sign: such a loop is left as it runs and the face is
    // marked degenerate.
    if (loops.count() == 1) {
        SpTdbLOOP* loop = loops.head->value;
        const double a = signedAreaOf(loop, tol);
        if (std::fabs(a) > t && a < 0.0) SpTdbLOOP::reverse(loop, tol);
        if (std::fabs(a) < t) degenerate = 1;
        return 1;
    }
    // List nodes are kept rather than loops, because the node of the outer loop becomes the new
    // head at the end. The areas are measured once, before anything is reversed, and the tests
    // below rely on these stored values.
    std::vector<std::pair<SpTlistNODE<SpTdbLOOP*>*, double>> areas;
    size_t candidate = 0;
    for (SpTpLiter<SpTdbLOOP> it(loops); it.advance();) {
        const double a = signedAreaOf(it.item(), tol);
        if (std::fabs(a) < t) SpTdbLOOP::markTinyArea(it.item());
        // Absolute values are compared, as the outer loop may still run the wrong way. On a tie
        // the earlier loop stays the candidate.
        if (!areas.empty() && std::fabs(a) > std::fabs(areas[candidate].second)) candidate = areas.size();
        areas.emplace_back(it.current, a);
    }
    if (areas.empty()) return 1;
    double others = 0.0;
    for (size_t i = 0; i < areas.size(); ++i)
        if (i != candidate) others += std::fabs(areas[i].second);
    const double outer = areas[candidate].second;
    // The outer loop must be larger than all the others together, since holes lying side by side
    // inside it cannot cover more than it does. Areas 0.2, -10 and 1 pass, because 10 exceeds 1.2;
    // two loops of 5 each give 8. No loop has been reversed or moved at this point.
    if (!(std::fabs(outer) > others)) return 8;
    for (size_t i = 0; i < areas.size(); ++i) {
        const bool wantPositive = i == candidate;
        // A hole within the area tolerance (a slit whose sides lie on one another) has a sign
        // of rounding noise: it keeps the direction its uses were given, as a single loop does.
        if (!wantPositive && std::fabs(areas[i].second) < t) continue;
        // The outer loop ends positive and the holes negative. With areas 0.2, -10 and 1 and a
        // small tolerance, all three loops are reversed, giving -0.2, 10 and -1.
        if (wantPositive ? areas[i].second <= 0.0 : areas[i].second > 0.0)
            SpTdbLOOP::reverse(areas[i].first->value, tol);
    }
    // Moving the head turns the ring so that the outer loop comes first; the loops keep their
    // cyclic order and no node is relinked.
    loops.head = areas[candidate].first;
    if (std::fabs(outer) < t) degenerate = 1;
    return 1;
}

void SpTdbFACE::reverseOrientation(SpTtolerances& tol)
{
    // A face marked as reversed is turned over by clearing the mark alone; its surface and loops
    // stay as they are. Otherwise the geometry itself is turned below, and the mark is left
    // unchanged.
    if (reversedSense == 1) {
        reversedSense = 0;
        return;
    }
    // Swapping u and v mirrors the parameter plane, which flips the sign of each loop's area. The
    // triangle (0,0), (2,0), (2,1) has area 1, and its mirror (0,0), (0,2), (1,2) has -1. That is
    // why the loops are reversed as well as having their p-curves swapped: the outer loop stays
    // positive and the holes negative.
    if (surface) surface->swapUV(false);
    // Last loop first; the order of the loops is not touched.
    std::vector<SpTdbLOOP*> order;
    for (SpTpLiter<SpTdbLOOP> it(loops); it.advance();) order.push_back(it.item());
    for (auto l = order.rbegin(); l != order.rend(); ++l) {
        SpTdbLOOP::reverse(*l, tol);
        for (SpTpLiter<SpTdbEDGEuse> u((*l)->uses); u.advance();)
            for (SpTpLiter<SpTgeomBSPLcrv> c(u.item()->pcurves); c.advance();) c.item()->swapXY();
        (*l)->freeCurveBoxCache();
    }
}

namespace {

// x' = x * s - start * s, with the offset weighted for rational curves.
void mapCoordinate(SpTgeomBSPLcrv& curve, int coordinate, double start, double scale)
{
    // The points lie stride values apart, with the weight last on a rational curve, and
    // knotVector.n is the index of the last point, so the loop includes it.
    const int stride = curve.dim;
    const bool rational = !curve.nonRational;
    for (int i = 0; i <= curve.knotVector.n; ++i) {
        double* p = curve.points + static_cast<size_t>(i) * stride;
        const double w = rational ? p[stride - 1] : 1.0;
        // Rational points store the coordinate already multiplied by its weight, so the offset
        // must carry the weight too. With weight 2, coordinate 3 is stored as 6; start 1 and scale
        // 10 give 60 - 20 = 40, which is 20 times the weight.
        p[coordinate] = p[coordinate] * scale - start * scale * w;
    }
}

} // namespace

void SpTdbFACE::reparameterise(double a, double b)
{
    if (!surface) return;
    // The old ranges are read before the surface is remapped, because the p-curves need the old
    // start and length to follow it. If u ran from 2 to 6 and a is 1, the scale is 0.25 and a
    // curve point at u = 3 moves to 0.25. An empty range would divide by zero, so it leaves
    // everything unchanged.
    const double us = surface->rangeStart(0), ue = surface->rangeEnd(0);
    const double vs = surface->rangeStart(1), ve = surface->rangeEnd(1);
    if (!(ue > us) || !(ve > vs)) return;
    surface->reparametrize(0.0, a, 0.0, b);
    const double su = a / (ue - us), sv = b / (ve - vs);
    for (SpTpLiter<SpTdbLOOP> l(loops); l.advance();) {
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
            for (SpTpLiter<SpTgeomBSPLcrv> c(u.item()->pcurves); c.advance();) {
                mapCoordinate(*c.item(), 0, us, su);
                mapCoordinate(*c.item(), 1, vs, sv);
                // The points were changed in place, so whatever the curve has cached from them is
                // out of date. The loop's curve boxes are dropped for the same reason once its
                // uses are done.
                c.item()->clearCaches(true);
            }
        l.item()->freeCurveBoxCache();
    }
}

namespace {

bool qualifiesForNaturalBoundary(SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    const int kind = surface.kind();
    if (kind != kSrfSphere && kind != kSrfTorus && kind != kSrfRevolution) return false;
    const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
    if (!status || !status->anySpecial) return false;
    // Sides 0 and 3 belong to different opposite pairs (0 with 2, 1 with 3), so this asks for a
    // torus closed in both directions. The other kinds have all four sides checked below, and one
    // ordinary or partly collapsed side is enough to refuse.
    if (kind == kSrfTorus) return status->sideStatus[0] == kSideClosed && status->sideStatus[3] == kSideClosed;
    for (int side = 0; side < 4; ++side) {
        const int32_t s = status->sideStatus[side];
        if (s == kSideOrdinary || s == kSidePartlyCollapsed) return false;
    }
    return true;
}

} // namespace

namespace {

bool runsOnSeamsOnly(const SpTdbLOOP& loop)
{
    bool any = false;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        if (it.item()->isVertexUse()) continue;
        const SpTdbEDGE* e = it.item()->edge();
        if (!e || !e->isSeam()) return false;
        any = true;
    }
    // A loop made up of vertex uses alone has shown no seam and gives false.
    return any;
}

// A loop with uses along both sides of a closed pair reaches across the whole period: it runs
// round the rectangle (its seam uses along the sides, cut pieces bulging in between) and bounds
// the face from outside, whichever way it turns; a hole lies within the rectangle.
bool spansPeriod(SpTdbLOOP& loop, SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
    if (!status) return false;
    bool along[4] = {false, false, false, false};
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        if (it.item()->isVertexUse() || it.item()->pcurves.isEmpty()) continue;
        // Only sides that are closed count, and both sides of one pair must be touched. A loop
        // along side 0 alone, or along sides 0 and 1, does not span the period.
        const int side = it.item()->findSurfaceBoundary(status->tolerance, tol);
        if (side >= 0 && side < 4 && status->sideStatus[side] == kSideClosed) along[side] = true;
    }
    return (along[0] && along[2]) || (along[1] && along[3]);
}

} // namespace

// Gives a face that has only holes its missing outer loop. Each present loop must be clearly
// negative, beyond ten times the area tolerance: with a tolerance of 1e-6, an area of -5e-6 is
// refused. A face without loops passes this test. The face must already belong to a body.
bool SpTdbFACE::addNaturalBoundaryLoop(SpTtolerances& tol, double matchTolerance)
{
    if (!surface || !qualifiesForNaturalBoundary(*surface, tol)) return false;
    const double t = parameterAreaTolerance();
    for (SpTpLiter<SpTdbLOOP> it(loops); it.advance();) {
        if (!(signedAreaOf(it.item(), tol) < -10.0 * t)) return false;
        // A loop of seam edges alone runs round the whole rectangle: it is the natural boundary,
        // only turned, and the face is all of the surface and no hole in it.
        if (runsOnSeamsOnly(*it.item())) return false;
        if (spansPeriod(*it.item(), *surface, tol)) return false;
    }
    SpTdbBODY* body = getBody();
    if (!body || !brepHooks.makeSurfaceBoundaryLoop) return false;
    SpTdbNAMEregistry* registry = body->ownerModel ? &body->ownerModel->names : getNameRegistry();
    SpTdbLOOP* loop = brepHooks.makeSurfaceBoundaryLoop(*surface, tol, matchTolerance, registry);
    if (!loop) return false;
    loop->face = this;
    // The outer loop goes in front of the holes, the same order that orientLoops leaves.
    prependLoop(loop);
    return true;
}

SpTdbFACE* makeFaceFromSurface(SpTgeomBSPLsrf* surface, SpTtolerances& tol, SpTdbNAMEregistry* registry,
                               const char16_t* name)
{
    if (!surface || !brepHooks.makeSurfaceBoundaryLoop) return nullptr;
    // The holder keeps the surface alive while it is remapped and the boundary is built. The new
    // face takes its own reference before the holder lets go on return.
    SpTrefHOLDER<SpTgeomBSPLsrf> hold(surface);
    double lu = 1.0, lv = 1.0;
    surface->balancedDirectionLengths(&lu, &lv);
    // The surface is remapped before the boundary loop is made, so the loop's p-curves are built
    // in the final parameters. The change is made on the caller's surface, not on a copy.
    surface->reparametrize(0.0, lu, 0.0, lv);
    SpTdbLOOP* loop = brepHooks.makeSurfaceBoundaryLoop(*surface, tol, surface->largestExtent(), registry);
    return new SpTdbFACE(loop, surface, registry, name);
}

// ---- joining neighbours ----------------------------------------------------------------------

SpTdbBODY* SpTdbFACE::attachToNeighbourShells(SpTdbMODEL* model, int* code, SpTgenLIST<SpTdbBODY*>& lostShells)
{
    SpTgenLIST<SpTdbSHELL*> shells;
    collectNeighbourShells(shells);
    if (shells.isEmpty()) {
        if (code) *code = 1;
        return new SpTdbBODY(this, model, nullptr);
    }
    SpTdbSHELL* first = shells.head->value;
    if (shells.count() == 1) {
        first->addFace(this, true);
        if (code) *code = 2;
        return first->body;
    }
    first->addFace(this, false);
    // These references keep the faces alive while the shells that held them are taken out of their
    // bodies or released. They are dropped only after the first shell has taken the faces.
    std::vector<SpTrefHOLDER<SpTdbFACE>> moved;
    for (SpTpLiter<SpTdbSHELL> it(shells); it.advance();) {
        if (it.item() == first) continue;
        for (SpTpLiter<SpTdbFACE> f(it.item()->faces); f.advance();) moved.emplace_back(f.item());
    }
    for (SpTpLiter<SpTdbSHELL> it(shells); it.advance();) {
        SpTdbSHELL* other = it.item();
        if (other == first) continue;
        if (SpTdbBODY* body = other->body) {
            body->removeShell(other);
            // A body that loses several shells is listed once, so the caller can deal with each
            // listed body a single time.
            if (lostShells.indexOf(body) < 0) lostShells.appendToList(body);
        } else {
            SpTrCOUNT::release(other);
        }
    }
    for (auto& face : moved) first->addFace(face.get(), false);
    moved.clear();
    // Whether the shell is closed can be judged only now, when all the moved faces are in it.
    if (first->isClosed()) {
        first->kind = 1;
        if (first->body) first->body->kind = 1;
    }
    if (code) *code = 3;
    return first->body;
}

// ---- native record ---------------------------------------------------------------------------

bool SpTdbFACE::writeNative(SpTdbWRITEstream& out)
{
    if (!SpTdbENTITY::writeNative(out)) return false;
    // The order and widths of these fields must match readNative exactly, as the record carries no
    // field names. References are written for loops and shells, while the surface is written in
    // full.
    out.writeValue<int32_t>(loops.count());
    for (SpTpLiter<SpTdbLOOP> it(loops); it.advance();) writeEntityRef(it.item(), out);
    writeEntityRef(shell, out);
    writeEntityRef(secondShell, out);
    out.writeValue<int32_t>(reversedSense);
    out.writeValue<int32_t>(spareInt);
    writeEntityRef(linkedEntity, out);
    writeBsplineSurface(out, surface);
    SpTdbMODEL* model = out.model() ? out.model() : ownModel();
    out.writeValue<int32_t>(layers.count());
    // Layers are stored by their position in the model's layer list, not by reference. Without a
    // model the position is -1, which layerAt turns into no layer on reading.
    for (SpTpLiter<SpTlayer> it(layers); it.advance();)
        out.writeValue<int32_t>(model ? layerPosition(model->getLayers(), it.item()) : -1);
    const uint8_t bytes[4] = {visited, blanked, degenerate, brokenMark};
    out.writeBytes(bytes, sizeof bytes);
    return !out.failed();
}

namespace {

SpTlayer* layerAt(SpTdbMODEL* model, int32_t position)
{
    if (!model || position < 0 || position >= model->getLayers().count()) return nullptr;
    return model->getLayers().nodeAt(position)->value;
}

} // namespace

bool SpTdbFACE::readNative(SpTdbREADstream& in)
{
    int32_t count = 0;
    if (!SpTdbENTITY::readNative(in) || !readRefCount(in, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        SpTdbENTITY* loop = nullptr;
        // The loop is listed without setting its face pointer; checkNativeLinks later compares the
        // pointer that the loop has with this face.
        if (!readRefOfType(in, loop, kTypeLoop) || !loop) return false;
        loops.append(static_cast<SpTdbLOOP*>(loop));
    }
    SpTdbENTITY* owner = nullptr;
    SpTdbENTITY* second = nullptr;
    if (!readRefOfType(in, owner, kTypeShell) || !readRefOfType(in, second, kTypeShell)) return false;
    shell = static_cast<SpTdbSHELL*>(owner);
    secondShell = static_cast<SpTdbSHELL*>(second);
    if (!in.readValue(reversedSense) || !in.readValue(spareInt) || !readEntityRef(in, linkedEntity)) return false;
    // In these older records the surface is a separate entity. Only the reference is kept here,
    // and takeOldSurface fetches the geometry from it once the entity can be relied on to have
    // been read.
    if (in.version() <= 90) {
        SpTdbENTITY* wrapper = nullptr;
        if (!readRefOfType(in, wrapper, kTypeNurbsSrf)) return false;
        oldSurfaceEntity = wrapper;
    } else {
        SpTgeomBSPLsrf* read = nullptr;
        if (!readBsplineSurface(in, read)) return false;
        setSurface(read);
    }
    // Older records have no layer list, and the four flag bytes follow the surface directly. The
    // count is checked against the room left in the stream, at four bytes per position, before the
    // loop trusts it.
    if (in.version() >= 160) {
        int32_t layerCount = 0;
        if (!in.readValue(layerCount) || layerCount < 0 || !in.hasRoomFor(layerCount, 4)) return false;
        for (int32_t i = 0; i < layerCount; ++i) {
            int32_t position = -1;
            if (!in.readValue(position)) return false;
            // Only the face's side: the layer records list their own members.
            if (SpTlayer* layer = layerAt(in.model(), position)) addLayer(layer);
        }
    }
    return in.readValue(visited) && in.readValue(blanked) && in.readValue(degenerate) && in.readValue(brokenMark);
}

void SpTdbFACE::takeOldSurface()
{
    if (!oldSurfaceEntity) return;
    setSurface(static_cast<SpTdbBSPLsrf*>(oldSurfaceEntity)->surface);
    oldSurfaceEntity = nullptr;
}

bool SpTdbFACE::checkNativeLinks(const SpTlistedPAIRS& listed) const
{
    for (SpTpLiter<SpTdbLOOP> it(loops); it.advance();)
        if (it.item()->face != this) return false;
    // Only the shell that holds the face may be named as its owner: another would dangle.
    return (!shell || listed.has(shell, this)) && (!secondShell || listed.has(secondShell, this));
}

// ---- the B-rep walker ------------------------------------------------------------------------

SpTdbBREPiter::~SpTdbBREPiter() { clearMarks(); }

void SpTdbBREPiter::clearMarks()
{
    // The marks sit on the shared edges and vertices, so they must be cleared through the walker's
    // own arrays. This also means that those entities must outlive the walker.
    for (int32_t i = 0; i < m_edges.count; ++i) m_edges.items[i]->visited = 0;
    for (int32_t i = 0; i < m_vertices.count; ++i) m_vertices.items[i]->visited = 0;
    m_edges.count = 0;
    m_vertices.count = 0;
}

void SpTdbBREPiter::startLoops(const SpTdbFACE* face)
{
    m_face = const_cast<SpTdbFACE*>(face);
    m_loops = face ? SpTpLiter<SpTdbLOOP>(face->loops) : SpTpLiter<SpTdbLOOP>();
    m_uses = SpTpLiter<SpTdbEDGEuse>();
}

void SpTdbBREPiter::startOnBody(const SpTdbBODY* body)
{
    m_body = body;
    m_shells = body ? SpTpLiter<SpTdbSHELL>(body->shells) : SpTpLiter<SpTdbSHELL>();
    m_faces = SpTpLiter<SpTdbFACE>();
    // The first face is taken at once, so that nextLoop and the calls built on it have loops to
    // start with. It is the current face, and nextFace goes on to the one after it.
    startLoops(nextFace());
}

void SpTdbBREPiter::startOnFace(const SpTdbFACE* face)
{
    m_body = nullptr;
    m_shells = SpTpLiter<SpTdbSHELL>();
    m_faces = SpTpLiter<SpTdbFACE>();
    startLoops(face);
}

SpTdbFACE* SpTdbBREPiter::nextFace()
{
    for (;;) {
        if (m_faces.advance()) return m_faces.item();
        if (!m_shells.advance()) return nullptr;
        m_faces = SpTpLiter<SpTdbFACE>(m_shells.item()->faces);
    }
}

SpTdbLOOP* SpTdbBREPiter::nextLoop()
{
    // nextFace, nextLoop and nextEdgeUse share this pattern: use up the present list, then ask the
    // level above for the next one. Empty shells, faces and loops are passed over, and null comes
    // only when the top level has run out.
    for (;;) {
        if (m_loops.advance()) return m_loops.item();
        SpTdbFACE* face = nextFace();
        if (!face) return nullptr;
        startLoops(face);
    }
}

SpTdbEDGEuse* SpTdbBREPiter::nextEdgeUse()
{
    for (;;) {
        if (m_uses.advance()) return m_uses.item();
        SpTdbLOOP* loop = nextLoop();
        if (!loop) return nullptr;
        m_uses = SpTpLiter<SpTdbEDGEuse>(loop->uses);
    }
}

SpTdbEDGE* SpTdbBREPiter::nextEdge()
{
    while (SpTdbEDGEuse* use = nextEdgeUse()) {
        SpTdbEDGE* e = use->edge();
        if (!e || e->visited) continue;
        e->visited = 1;
        m_edges.append(e);
        return e;
    }
    return nullptr;
}

SpTdbVERTEX* SpTdbBREPiter::nextVertex()
{
    while (SpTdbEDGEuse* use = nextEdgeUse()) {
        if (use->isVertexUse()) continue;
        // The call returns at the first unmarked vertex, and the next call starts from the
        // following use. In a closed chain the end vertex of one use comes up again as the start
        // of the next.
        for (SpTdbVERTEX* v : {use->startVertex(), use->endVertex()}) {
            if (!v || v->visited) continue;
            v->visited = 1;
            m_vertices.append(v);
            return v;
        }
    }
    return nullptr;
}

void SpTdbBREPiter::restart()
{
    if (m_body) {
        m_shells.restart();
        m_faces = SpTpLiter<SpTdbFACE>();
    } else {
        m_faces.restart();
    }
}

// ---- the loop curve walker -------------------------------------------------------------------

SpTloopCURVEwalk::SpTloopCURVEwalk(const SpTdbLOOP* loop)
    : m_uses(loop ? SpTpLiter<SpTdbEDGEuse>(loop->uses) : SpTpLiter<SpTdbEDGEuse>())
{
}

SpTgeomBSPLcrv* SpTloopCURVEwalk::nextEdgeUseCurve()
{
    for (;;) {
        // Before the first use has been entered there is no curve list to advance. Uses without
        // p-curves are passed over by the loop.
        if (m_started && m_curves.advance()) return m_curves.item();
        if (!m_uses.advance()) return nullptr;
        m_started = true;
        m_curves = SpTpLiter<SpTgeomBSPLcrv>(m_uses.item()->pcurves);
    }
}

SpTgeomBSPLcrv* SpTloopCURVEwalk::peekNextEdgeUseCurve(SpTdbEDGEuse** use) const
{
    if (use) *use = nullptr;
    const auto* next = m_curves.current ? m_curves.peekNext() : nullptr;
    // The curve list is a ring, so a next node equal to the first means that the current curve is
    // the last of its use, and the search moves on to the following use.
    if (next && !m_curves.atEnd && next != m_curves.first) {
        if (use) *use = m_uses.item();
        return next->value;
    }
    const auto* nextUse = m_started ? m_uses.peekNext() : m_uses.first;
    if (!nextUse || (m_started && m_uses.atEnd)) return nullptr;
    if (use) *use = nextUse->value;
    // Only the head curve of the following use is looked at. If that use has no p-curves the
    // result is null while the use is still reported, so a caller can tell this from the end of
    // the loop.
    return nextUse->value->pcurves.head ? nextUse->value->pcurves.head->value : nullptr;
}

void SpTloopCURVEwalk::replaceCurrent(SpTgeomBSPLcrv* curve)
{
    SpTgeomBSPLcrv** slot = currentSlot();
    if (!slot) return;
    // Referencing the new curve first allows the slot's own curve to be passed in again.
    SpTrCOUNT::addRef(curve);
    SpTrCOUNT::release(*slot);
    *slot = curve;
    if (SpTdbEDGEuse* use = currentUse(); use && use->loop) use->loop->freeCurveBoxCache();
}
