// The common tail of every read: the work estimate, the stray-entity pass and the preparation of
// the new top-level entities, the model sizes, the source-id table and the stitch after import.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTgenLIST.h"
#include "foundation/SpTstr.h"

#include <cstdint>

class SpTdbENTITY;
class SpTdbMODEL;
class SpTdbNAMEregistry;
class SpTdrawPATH;
class SpTdbTOPent;
class SpTtolerances;

// Top-level entities a reader reports; the list holds no references.
using SpTresultLIST = SpTgenLIST<SpTdbTOPent*>;

struct SpTsourceID {
    SpTwstr sourceId;
    SpTwstr entityName;
};
// Pairs recorded while a reader converts, applied once after the read.
class SpTsourceIDtable : public SpTbasicARRAY<SpTsourceID> {
public:
    SpTsourceIDtable() : SpTbasicARRAY<SpTsourceID>(50) {}
};

// The body and assembly preparation of the model database and the stitcher of model repair.
// Until they are filled, bodies are taken as they come and nothing is stitched; tests put their
// own in.
struct SpTimportSERVICES {
    // Each adds to lostFaces the faces of the bodies it could not prepare.
    bool (*prepareBody)(SpTdbTOPent* body, bool writtenByUs, int32_t fileType, SpTtolerances& tol,
                        int32_t& lostFaces) = nullptr;
    void (*prepareInstance)(SpTdbTOPent* instance, bool writtenByUs, int32_t fileType, SpTtolerances& tol,
                            int32_t& lostFaces) = nullptr;
    // Stitches the entities (members of an occurrence when a path is given); answers the one-sided
    // edge counts before and after.
    bool (*stitch)(SpTbasicARRAY<SpTdbTOPent*>& entities, const SpTdrawPATH* path, SpTtolerances& tol,
                   int32_t& before, int32_t& remaining) = nullptr;
    // The part definition of an instance, which the stitch report names; without it the instance
    // names its occurrence.
    const SpTdbENTITY* (*partDefinition)(const SpTdbTOPent* instance) = nullptr;
};
extern SpTimportSERVICES importServices;
// Fills the preparation services with the model database's: every imported body gets its
// parameter-space curves and loops (a body that cannot have them is dropped), and so do the bodies
// of the definitions an imported instance reaches.
void connectImportPreparation();
// Gives every body of the model, and of its assemblies, its parameter-space curves and loops
// when it has not had them, so that the mesh writers can mesh its faces.
void prepareBodiesForMeshing(SpTdbMODEL* model, SpTtolerances& tol);

// Above these a coordinate marks a stray entity: bodies and surfaces, and everything else.
constexpr double kStrayBodyCoordinate = 1e8;
constexpr double kStrayEntityCoordinate = 1e9;

double estimateImportWork(const SpTresultLIST& results);
// Strays of this read are dropped; bodies are prepared (failures dropped); the survivors go to
// newTopLevel; the model sizes are recomputed and the sender fields reset. The number of faces
// that went with bodies the preparation could not use.
int32_t addImportedEntities(SpTdbMODEL* model, SpTresultLIST* results, SpTresultLIST& newTopLevel, bool writtenByUs,
                            int32_t fileType, SpTtolerances& tol);
// A null or empty source id is ignored.
void recordSourceId(SpTsourceIDtable& table, const char16_t* sourceId, const char16_t* entityName);
void applySourceIds(const SpTsourceIDtable& table, SpTdbNAMEregistry& registry);
// Stitches the top-level bodies and surfaces that are not hidden, then every visible top-level
// assembly instance.
void stitchImportedModel(SpTdbMODEL* model, SpTtolerances& tol);
// Stitches the members of every part definition reachable from the instance, each definition once.
void stitchInstance(SpTdbTOPent* instance, SpTtolerances& tol);

// Recomputes both model sizes of the document record from the model's boxes.
void updateModelSizes(SpTdbMODEL* model);
