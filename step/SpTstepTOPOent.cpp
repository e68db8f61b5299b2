// Parameter readers and reference registration of the topology entities.
#include "step/SpTstepTOPOent.h"

#include "step/SpTstepREADctx.h"
#include "step/SpTstepREADsteps.h"

using namespace stepread;

namespace {

// Fills topology entities from their parameter lists, in the order the file gives them, and
// registers back references for oriented faces and solids. Each reader first opens the list and
// leaves the fields at their defaults if that fails, then reads a value and steps on before the
// following one. Vertex points and edge curves also give up their cached model object on
// destruction.
void releaseCache(SpTrCOUNT*& cache)
{
    SpTrCOUNT::release(cache);
    cache = nullptr;
}

} // namespace

SpTstepVERTEXpoint::~SpTstepVERTEXpoint()
{
    releaseCache(modelCache);
}

void SpTstepVERTEXpoint::readParameters(SpTstepLN& in)
{
    if (!openLabel(in, label)) return;
    in.readRef(vertexGeometry);
}

SpTstepEDGEcurve::~SpTstepEDGEcurve()
{
    releaseCache(modelCache);
}

void SpTstepEDGEcurve::readParameters(SpTstepLN& in)
{
    if (!openLabel(in, label)) return;
    in.readRef(edgeStart);
    next(in);
    in.readRef(edgeEnd);
    next(in);
    in.readRef(edgeGeometry);
    next(in);
    in.readLogical(sameSense);
}

void SpTstepORIENTEDedge::readParameters(SpTstepLN& in)
{
    if (!openLabel(in, label)) return;
    // The start and end of an oriented edge are derived and stand as asterisks in the file, so
    // both are passed over.
    pass(in, 2);
    in.readRef(edgeElement);
    next(in);
    in.readLogical(orientation);
}

void SpTstepEDGEloop::readParameters(SpTstepLN& in)
{
    if (!openLabel(in, label)) return;
    in.readRefList(edgeList);
}

void SpTstepVERTEXloop::readParameters(SpTstepLN& in)
{
    // The name is not kept.
    if (!openNamed(in)) return;
    in.readRef(loopVertex);
}

void SpTstepFACEbound::readParameters(SpTstepLN& in)
{
    if (!open(in, 1)) return;
    in.readRef(bound);
    next(in);
    in.readLogical(orientation);
}

void SpTstepFACEsurface::readParameters(SpTstepLN& in)
{
    if (!openLabel(in, label)) return;
    in.readRefList(bounds);
    next(in);
    in.readRef(faceGeometry);
    next(in);
    in.readLogical(sameSense);
}

void SpTstepORIENTEDclosedSHELL::readParameters(SpTstepLN& in)
{
    if (!openLabel(in, label)) return;
    // Steps over the derived face list to reach the shell reference.
    next(in);
    in.readRef(closedShellElement);
    next(in);
    in.readLogical(orientation);
}

void SpTstepORIENTEDface::resolve(SpTstepREADctx& ctx)
{
    // Lets the face be traced back to this entity, which carries its orientation.
    ctx.addBackReference(faceElement, this);
}

void SpTstepORIENTEDface::readParameters(SpTstepLN& in)
{
    if (!openLabel(in, label)) return;
    next(in);
    in.readRef(faceElement);
    next(in);
    in.readLogical(orientation);
}

void SpTstepMANIsolidBREP::resolve(SpTstepREADctx& ctx)
{
    ctx.addBackReference(outer, this);
}

void SpTstepMANIsolidBREP::readParameters(SpTstepLN& in)
{
    if (!openLabel(in, label)) return;
    in.readRef(outer);
}

// Replaces the base version and does not call it.
void SpTstepBREPwithVOIDS::resolve(SpTstepREADctx& ctx)
{
    for (int32_t i = 0; i < voids.count; ++i)
        ctx.addBackReference(voids[i], this);
}

void SpTstepBREPwithVOIDS::readParameters(SpTstepLN& in)
{
    if (!openLabel(in, label)) return;
    in.readRef(outer);
    next(in);
    in.readRefList(voids);
}
