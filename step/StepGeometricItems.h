// Loose representation items of a STEP file into top-level model entities: points, curves,
// surfaces, composite curves, curve-bounded surfaces, free faces knitted into bodies, stray
// solids and edges; and the pass over faces and solids nothing refers to.
#pragma once
#include <cstdint>

#include "foundation/SpTbasicARRAY.h"

class SpTdbMODEL;
class SpTdbTOPent;
class SpTgeomBSPLcrv;
class SpTstepAent;
class SpTstepREADctx;
struct StepNAMEclash;

// Converts shape representations inside sets through this hook (the driver fills it).
using StepItemCONVERTER = void (*)(void* driver, SpTstepAent* item, SpTbasicARRAY<SpTdbTOPent*>& out, int32_t number,
                                   bool nested);
struct StepITEMcontext {
    SpTdbMODEL* model = nullptr;
    SpTstepREADctx* ctx = nullptr;
    const StepNAMEclash* clash = nullptr;
    StepItemCONVERTER dispatch = nullptr;
    void* driver = nullptr;
};

// One item into entities appended to out; nested items add nothing to the summary counters.
void convertGeometricItem(const StepITEMcontext& c, SpTstepAent* item, int32_t number,
                          SpTbasicARRAY<SpTdbTOPent*>& out, bool nested);
// Faces and solids no instance refers to: solids first, then the bodies the faces knit into.
void convertOrphanInstances(const StepITEMcontext& c, SpTbasicARRAY<SpTdbTOPent*>& out);
// A free face into the shell of the faces it shares edges with, or a body of its own: 1 new body
// (appended), 2 joined one shell, 3 merged several (bodies left without shells leave out).
int faceToBody(const StepITEMcontext& c, SpTstepAent* face, int32_t number, SpTbasicARRAY<SpTdbTOPent*>& out);
// The curves of a COMPOSITE_CURVE's segments, each with one reference for the caller.
void compositeSegmentCurves(SpTstepAent* composite, SpTstepREADctx& ctx, SpTbasicARRAY<SpTgeomBSPLcrv*>& curves);
