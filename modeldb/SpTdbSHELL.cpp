// B-rep shells: faces in, faces out, the closure test, integration over the faces, the native
// record, and the loop of a surface from its boundary curves.
#include "modeldb/SpTdbSHELL.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTworkPOOL.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/TopologyHooks.h"

#include <algorithm>
#include <vector>

SpTdbSHELL::SpTdbSHELL() : SpTdbENTITY(kTypeShell) {}

SpTdbSHELL::SpTdbSHELL(SpTdbNAMEregistry* registry, const char16_t* wanted, int32_t shellKind)
    : SpTdbENTITY(kTypeShell), kind(shellKind)
{
    if (registry) setName(registry, wanted);
}

SpTdbSHELL::SpTdbSHELL(const SpTdbSHELL& source, SpTdbNAMEregistry* registry) : SpTdbSHELL(registry, nullptr, source.kind)
{
    for (SpTpLiter<SpTdbFACE> it(source.faces); it.advance();) {
        auto* copy = new SpTdbFACE(*it.item(), registry);
        addFace(copy, false);
        copy->reversedSense = it.item()->reversedSense;
        if (it.item()->secondShell == &source) copy->secondShell = this;
    }
}

namespace {

void letGo(SpTdbFACE* face, const SpTdbSHELL* shell)
{
    if (!face || face->count == 1) return;
    if (face->shell == shell) face->shell = nullptr;
    if (face->secondShell == shell) face->secondShell = nullptr;
}

} // namespace

SpTdbSHELL::~SpTdbSHELL()
{
    for (SpTpLiter<SpTdbFACE> it(faces); it.advance();) letGo(it.item(), this);
    faces.clear();
}

SpTlistNODE<SpTdbFACE*>* SpTdbSHELL::addFace(SpTdbFACE* face, bool closureTest)
{
    face->shell = this;
    SpTlistNODE<SpTdbFACE*>* node = faces.append(face);
    if (!closureTest || !isClosed()) return node;
    kind = 1;
    if (body && body->kind == 2) {
        bool otherOpen = false;
        for (SpTpLiter<SpTdbSHELL> it(body->shells); it.advance();) otherOpen |= it.item()->kind == 2;
        if (body->shells.count() > 1 && otherOpen) return node;
        body->kind = 1;
    }
    return node;
}

bool SpTdbSHELL::removeFace(SpTdbFACE* face)
{
    for (SpTpLiter<SpTdbFACE> it(faces); it.advance();) {
        if (it.item() != face) continue;
        letGo(face, this);
        faces.remove(it.current);
        return true;
    }
    return false;
}

bool SpTdbSHELL::isClosed() const
{
    for (SpTpLiter<SpTdbFACE> f(faces); f.advance();) {
        for (SpTpLiter<SpTdbLOOP> l(f.item()->loops); l.advance();) {
            for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
                const SpTdbEDGEuse* use = u.item();
                if (use->isVertexUse()) continue;
                const SpTdbFACE* across = use->partner ? use->partner->getFace() : nullptr;
                if (!across || across->shell != this) return false;
            }
        }
    }
    return true;
}

bool SpTdbSHELL::touches(const SpTdbSHELL* other) const
{
    if (!other) return false;
    SpTdbBREPiter walk;
    for (SpTpLiter<SpTdbFACE> f(other->faces); f.advance();) {
        walk.startOnFace(f.item());
        while (SpTdbEDGEuse* use = walk.nextEdgeUse()) {
            if (use->isVertexUse() || !use->partner) continue;
            const SpTdbFACE* across = use->partner->getFace();
            if (across && across->shell == this) return true;
        }
    }
    return false;
}

SpTdbFACE* SpTdbSHELL::getSingleFace() const
{
    if (!faces.head) return nullptr;
    return faces.head->value == faces.head->previous->value ? faces.head->value : nullptr;
}

// ---- integration -----------------------------------------------------------------------------

int integrationSumCount(int quantity) { return quantity <= 1 ? 1 : (quantity == 2 ? 4 : quantity); }

void SpTdbSHELL::integrate(const SpTviewMATRIX* matrix, int quantity, double accuracy, double* sums,
                           SpTworkPOOL* pool, SpTtolerances& tol)
{
    // On a pool the faces go to the face scheduler, which keeps faces sharing an edge apart: their
    // meshes share the edges' points.
    if (pool && body && brepHooks.integrateShellFaces) {
        brepHooks.integrateShellFaces(*this, matrix, quantity, accuracy, sums, *pool, tol);
        return;
    }
    for (SpTpLiter<SpTdbFACE> it(faces); it.advance();) {
        SpTdbFACE* face = it.item();
        double local[7] = {0, 0, 0, 0, 0, 0, 0};
        SpTtolerances own(tol);
        if (!face->brokenMark && !face->degenerate && brepHooks.integrateFace)
            brepHooks.integrateFace(*face, matrix, quantity, accuracy, local, own);
        for (int i = 0; i < integrationSumCount(quantity); ++i) sums[i] += local[i];
        progressMeter.advance(300);
    }
}

// ---- native record ---------------------------------------------------------------------------

bool SpTdbSHELL::writeNative(SpTdbWRITEstream& out)
{
    if (!SpTdbENTITY::writeNative(out)) return false;
    out.writeValue<int32_t>(kind);
    out.writeValue<int32_t>(faces.count());
    for (SpTpLiter<SpTdbFACE> it(faces); it.advance();) writeEntityRef(it.item(), out);
    writeEntityRef(body, out);
    return !out.failed();
}

bool SpTdbSHELL::readNative(SpTdbREADstream& in)
{
    int32_t count = 0;
    if (!SpTdbENTITY::readNative(in) || !in.readValue(kind) || !readRefCount(in, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        SpTdbENTITY* face = nullptr;
        if (!readRefOfType(in, face, kTypeFace) || !face) return false;
        faces.append(static_cast<SpTdbFACE*>(face));
    }
    SpTdbENTITY* owner = nullptr;
    if (!readRefOfType(in, owner, kTypeBody)) return false;
    body = static_cast<SpTdbBODY*>(owner);
    return true;
}

bool SpTdbSHELL::checkNativeLinks() const
{
    // Every listed face names this shell, once: a face's shell pointers are cleared only by the
    // shells that hold it.
    std::vector<const SpTdbFACE*> seen;
    for (SpTpLiter<SpTdbFACE> it(faces); it.advance();) {
        if (it.item()->shell != this && it.item()->secondShell != this) return false;
        seen.push_back(it.item());
    }
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) return false;
    return !body || body->shells.indexOf(const_cast<SpTdbSHELL*>(this)) >= 0;
}

// ---- loop builders ---------------------------------------------------------------------------

SpTdbLOOP* buildLoopFromCurves(SpTgeomBSPLsrf* surface, const SpTbasicARRAY<SpTgeomBSPLcrv*>& curves,
                               SpTbasicARRAY<SpTwstr>* edgeNames, const char16_t* loopName,
                               SpTdbNAMEregistry* registry, double* largestGap, const SpTbasicARRAY<SpTgeomBSPLcrv*>* pcurves,
                               SpTtolerances& tol, double sampling)
{
    if (!surface || !brepHooks.makeLoopFromCurves) return nullptr;
    SpTbasicARRAY<SpTwstr> noNames;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, surface->largestExtent()));
    const SpTsrfBDRYstat* status = boundaryStatus(*surface, tol);
    bool anyClosed = false;
    for (int side = 0; status && side < 4; ++side) anyClosed |= status->sideStatus[side] == kSideClosed;
    double gap = 0.0;
    // Joints stay distinct where no side closes: only a closed surface has seams to share.
    return brepHooks.makeLoopFromCurves(curves, edgeNames ? *edgeNames : noNames, loopName, registry,
                                        largestGap ? largestGap : &gap, tol, sampling, pcurves, !anyClosed);
}
