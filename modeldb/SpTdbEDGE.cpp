// B-rep edges: construction and copy, the vertex links, the partner-ring questions, reversal and
// the native record.
#include "modeldb/SpTdbEDGE.h"

#include "foundation/SpTdbSTREAM.h"
#include "geometry/NotBuilt.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/BsplineRecords.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/TopologyHooks.h"

SpTdbEDGE::SpTdbEDGE() : SpTdbENTITY(kTypeEdge) {}

SpTdbEDGE::SpTdbEDGE(SpTdbVERTEX* startVertex, SpTdbVERTEX* endVertex, SpTgeomBSPLcrv* edgeCurve,
                     SpTdbNAMEregistry* registry, const char16_t* wanted)
    : SpTdbENTITY(kTypeEdge), start(startVertex), end(endVertex), curve(edgeCurve)
{
    SpTrCOUNT::addRef(start);
    SpTrCOUNT::addRef(end);
    SpTrCOUNT::addRef(curve);
    if (start) start->addEdge(this);
    if (end && end != start) end->addEdge(this);
    if (registry) setName(registry, wanted);
}

SpTdbEDGE::SpTdbEDGE(const SpTdbEDGE& source, SpTdbNAMEregistry* registry)
    : SpTdbEDGE(source.start ? source.start->cloneShared(registry) : nullptr,
                source.end ? source.end->cloneShared(registry) : nullptr,
                source.curve ? new SpTgeomBSPLcrv(*source.curve) : nullptr, registry, nullptr)
{
}

SpTdbEDGE::~SpTdbEDGE()
{
    if (start) start->removeEdge(this);
    if (end && end != start) end->removeEdge(this);
    SpTrCOUNT::release(end);
    SpTrCOUNT::release(start);
    SpTrCOUNT::release(curve);
    if (displayList != 0 && displayHooks.deleteDisplayLists) displayHooks.deleteDisplayLists(displayList, 1);
    if (displayPoints && topologyHooks.freeEdgeDisplayPoints) topologyHooks.freeEdgeDisplayPoints(displayPoints);
}

SpTdbEDGE* SpTdbEDGE::cloneShared(SpTdbNAMEregistry* registry)
{
    if (SpTrCOUNT* counterpart = convertedCounterpart(attributes)) return static_cast<SpTdbEDGE*>(counterpart);
    auto* copy = new SpTdbEDGE(*this, registry);
    if (topologyHooks.markConverted) topologyHooks.markConverted(attributes, copy);
    return copy;
}

// ---- questions -----------------------------------------------------------------------------

SpTdbEDGEuse* SpTdbEDGE::getUses(SpTdbEDGEuse*& first, SpTdbEDGEuse*& partner) const
{
    first = firstUse;
    partner = firstUse ? firstUse->partner : nullptr;
    return partner;
}

SpTdbEDGEuse* SpTdbEDGE::otherUse(const SpTdbEDGEuse* use) const
{
    if (!firstUse || !use) return nullptr;
    if (use == firstUse) return firstUse->partner;
    if (use == firstUse->partner) return firstUse;
    return nullptr;
}

SpTdbEDGEuse* SpTdbEDGE::findUseOnFace(const SpTdbFACE* face) const
{
    if (!firstUse) return nullptr;
    if (firstUse->getFace() == face) return firstUse;
    SpTdbEDGEuse* partner = firstUse->partner;
    return partner && partner->getFace() == face ? partner : nullptr;
}

bool SpTdbEDGE::isFree() const { return firstUse && !firstUse->partner; }

bool SpTdbEDGE::isSeam() const
{
    return firstUse && firstUse->partner && firstUse->loop && firstUse->loop == firstUse->partner->loop;
}

bool SpTdbEDGE::isNonManifold() const
{
    return firstUse && firstUse->partner && firstUse->partner->partner != firstUse;
}

SpTdbENTITY* SpTdbEDGE::getTopEntity() const
{
    const SpTdbFACE* face = firstUse ? firstUse->getFace() : nullptr;
    return face ? face->getBody() : nullptr;
}

bool SpTdbEDGE::blankedOnPathOwn(const SpTdrawPATH* path) const
{
    const SpTdbFACE* face = firstUse ? firstUse->getFace() : nullptr;
    if (!face) return true;
    const SpTdbEDGEuse* partner = firstUse->partner;
    const SpTdbFACE* across = partner && partner->loop != firstUse->loop ? partner->getFace() : nullptr;
    if (across) return face->isBlankedOnPath(path) && across->isBlankedOnPath(path);
    return face->isBlankedOnPath(path);
}

SpTboxREC* SpTdbEDGE::getCurveBox() const { return curve ? curve->getBoundingBox() : nullptr; }

double SpTdbEDGE::maxPcurveDeviation(int, SpTtolerances&) { throwNotBuilt("SpTdbEDGE::maxPcurveDeviation"); }

double SpTdbEDGE::maxSurfaceDistance(int, SpTtolerances&) { throwNotBuilt("SpTdbEDGE::maxSurfaceDistance"); }

bool SpTdbEDGE::isSmoothAcrossFaces(double*, SpTtolerances&) { throwNotBuilt("SpTdbEDGE::isSmoothAcrossFaces"); }

int findFaceUvOfEdgePoint(double, SpTdbEDGEuse*, double*, double*, double*, SpTtolerances&)
{
    throwNotBuilt("findFaceUvOfEdgePoint");
}

int findPcurveUvOfEdgePoint(double, SpTdbEDGEuse*, double*, SpTtolerances&, double*, int*)
{
    throwNotBuilt("findPcurveUvOfEdgePoint");
}

// ---- changes -------------------------------------------------------------------------------

void SpTdbEDGE::setCurve(SpTgeomBSPLcrv* newCurve)
{
    SpTrCOUNT::addRef(newCurve);
    SpTrCOUNT::release(curve);
    curve = newCurve;
}

void SpTdbEDGE::rebindEnd(SpTdbVERTEX*& slot, SpTdbVERTEX*& other, SpTdbVERTEX* vertex, bool atStart)
{
    if (curve && vertex) {
        if (atStart)
            curve->setStartPoint(vertex->position);
        else
            curve->setEndPoint(vertex->position);
        curve->clearCaches(true);
    }
    if (slot && slot != other) slot->removeEdge(this);
    SpTrCOUNT::addRef(vertex);
    SpTrCOUNT::release(slot);
    slot = vertex;
    if (vertex && vertex != other) vertex->addEdge(this);
}

void SpTdbEDGE::setStartVertex(SpTdbVERTEX* vertex) { rebindEnd(start, end, vertex, true); }

void SpTdbEDGE::setEndVertex(SpTdbVERTEX* vertex) { rebindEnd(end, start, vertex, false); }

void SpTdbEDGE::reverse()
{
    std::swap(start, end);
    // Every use of the ring, not only the first two: a third use of a non-manifold edge would
    // otherwise run against the reversed curve.
    if (SpTdbEDGEuse* use = firstUse) {
        do {
            if (use->sense == 0 || use->sense == 1) use->sense = 1 - use->sense;
            use = use->partner;
        } while (use && use != firstUse);
    }
    if (curve) curve->reverse();
}

// ---- native record -------------------------------------------------------------------------

bool SpTdbEDGE::writeNative(SpTdbWRITEstream& out)
{
    if (!SpTdbENTITY::writeNative(out)) return false;
    writeEntityRef(start, out);
    writeEntityRef(end, out);
    writeEntityRef(firstUse, out);
    writeBsplineCurve(out, curve);
    return !out.failed();
}

bool SpTdbEDGE::readNative(SpTdbREADstream& in)
{
    if (!SpTdbENTITY::readNative(in)) return false;
    SpTdbENTITY* s = nullptr;
    SpTdbENTITY* e = nullptr;
    SpTdbENTITY* use = nullptr;
    if (!readRefOfType(in, s, kTypeVertex) || !readRefOfType(in, e, kTypeVertex) || !s || !e ||
        !readRefOfType(in, use, kTypeEdgeuse))
        return false;
    SpTrCOUNT::addRef(s);
    SpTrCOUNT::addRef(e);
    SpTrCOUNT::release(start);
    SpTrCOUNT::release(end);
    start = static_cast<SpTdbVERTEX*>(s);
    end = static_cast<SpTdbVERTEX*>(e);
    firstUse = static_cast<SpTdbEDGEuse*>(use);
    if (in.version() <= 90) {
        SpTdbENTITY* wrapper = nullptr;
        if (!readRefOfType(in, wrapper, kTypeNurbsCrv)) return false;
        // Its record may come later: the curve is taken once every record is read.
        oldCurveEntity = wrapper;
        return true;
    }
    SpTgeomBSPLcrv* read = nullptr;
    if (!readBsplineCurve(in, read)) return false;
    SpTrCOUNT::addRef(read);
    SpTrCOUNT::release(curve);
    curve = read;
    return true;
}

bool SpTdbEDGE::checkNativeLinks() const
{
    if (firstUse && (firstUse->getEdge() != this || firstUse->isVertexUse())) return false;
    return start->edges.indexOf(const_cast<SpTdbEDGE*>(this)) >= 0 &&
           end->edges.indexOf(const_cast<SpTdbEDGE*>(this)) >= 0;
}

void SpTdbEDGE::takeOldCurve()
{
    if (!oldCurveEntity) return;
    setCurve(static_cast<SpTdbBSPLcrv*>(oldCurveEntity)->curve);
    oldCurveEntity = nullptr;
}
