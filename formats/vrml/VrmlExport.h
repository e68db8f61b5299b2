// The model, or a list of its top-level entities, written as a VRML 2.0 (or 1.0) file: the two
// drivers, the per-class writers registered for the entities' writeVrml, bodies meshed face by
// face on a task pool, and assemblies flattened or written once per definition with DEF/USE.
#pragma once
#include "foundation/SpTgenLIST.h"

#include <cstdint>

class SpTcolor;
class SpTdbEDGE;
class SpTdbFACE;
class SpTdbMODEL;
class SpTdbTOPent;
class SpTdrawPATH;
class SpTtolerances;
class SpTviewMATRIX;
class SpTvrmlLN;

// The choices of one export; vrmlExportSettings() reads them from the translator options.
struct SpTvrmlSETTINGS {
    int32_t version = 2;
    bool assembly = false;
    bool edges = false;
    bool meters = false;
    bool splineData = false;
    // Off: the faces of a body are meshed and written on the calling thread, in walk order.
    bool useThreads = true;
};
SpTvrmlSETTINGS vrmlExportSettings();

// True when the file was written whole; false (logged, an existing file left as it was) when it
// could not be opened or a write failed.
bool writeVrmlModel(SpTdbMODEL* model, const char16_t* path, const SpTvrmlSETTINGS& settings);
bool writeVrmlEntities(SpTdbMODEL* model, const SpTgenLIST<SpTdbTOPent*>& entities, const char16_t* path,
                       const SpTvrmlSETTINGS& settings);

// An instance and its definition with DEF/USE under Transform nodes.
void writeVrmlAssembly(SpTdbTOPent* instance, SpTvrmlLN& writer);

// Registers the per-class writers behind SpTdbTOPent::writeVrml.
void installVrmlExport();
