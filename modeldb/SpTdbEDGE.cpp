// B-rep edges: construction and copy, the vertex links, the partner-ring questions, reversal and
// the native record.
#include "modeldb/SpTdbEDGE.h"

#include "foundation/SpTdbSTREAM.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/BsplineRecords.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/TopologyHooks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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

void SpTdbEDGE::updateHighlightIndex(const SpTdrawPATH* path)
{
    if (!firstUse) return;
    int32_t index = pickIndexOnPath(firstUse->getFace(), path);
    const SpTdbEDGEuse* partner = firstUse->partner;
    const int32_t partnerIndex = partner ? pickIndexOnPath(partner->getFace(), path) : -1;
    if (partnerIndex != -1) index = partnerIndex;
    colorIndex = int8_t(index);
}

SpTcolor* SpTdbEDGE::highlightColor() const
{
    return colorIndex < 0 ? nullptr : getCycleColor(colorIndex);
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

bool usesToSample(const SpTdbEDGE& edge, int which, std::vector<SpTdbEDGEuse*>& out)
{
    SpTdbEDGEuse* first = edge.firstUse;
    SpTdbEDGEuse* partner = first ? first->partner : nullptr;
    auto hasChain = [](const SpTdbEDGEuse* u) { return u && !u->pcurves.isEmpty(); };
    if (edge.isSeam()) {
        if (hasChain(first)) out.push_back(first);
        else if (hasChain(partner)) out.push_back(partner);
        return !out.empty();
    }
    if (which == 3) {
        if (hasChain(first)) out.push_back(first);
        if (hasChain(partner)) out.push_back(partner);
        return !out.empty();
    }
    SpTdbEDGEuse* named = which == 2 ? partner : first;
    if (!hasChain(named)) return false;
    out.push_back(named);
    return true;
}

double SpTdbEDGE::maxPcurveDeviation(int which, SpTtolerances& tol)
{
    std::vector<SpTdbEDGEuse*> sampled;
    if (!curve || !usesToSample(*this, which, sampled)) return -1.0;
    // Chains kept under "splPscs" are the ones that run on the B-spline surface.
    std::vector<std::unique_ptr<SpTsplitPcurveSWAP>> swaps;
    for (SpTdbEDGEuse* use : sampled) swaps.push_back(std::make_unique<SpTsplitPcurveSWAP>(use));
    const double t0 = curve->rangeStart(), h = (curve->rangeEnd() - t0) / 7.0;
    double largest = 0.0;
    for (int k = 1; k <= 6; ++k) {
        double p[3];
        curve->evalDerivs(t0 + k * h, 0, p, false, false);
        for (SpTdbEDGEuse* use : sampled) {
            double uv[2], onSurface[3], normal[3];
            int degenerate = 0;
            SpTgeomBSPLsrf* surface = use->evaluationSurface();
            if (!surface || findPcurveUvOfEdgePoint(t0 + k * h, use, uv, tol, nullptr, nullptr) != 1) continue;
            surface->evalPointNormal(uv[0], uv[1], onSurface, normal, &degenerate, nullptr);
            double d = 0.0;
            for (int i = 0; i < 3; ++i) d += (onSurface[i] - p[i]) * (onSurface[i] - p[i]);
            largest = std::max(largest, d);
        }
    }
    return std::sqrt(largest);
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
