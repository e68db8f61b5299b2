// The conversion of a read STEP file into model entities: the driver's passes, the dispatcher
// by entity type, shape representations with their units, related representations, external
// shape files and mapped items, and the product structure of parts, components and assemblies.
#pragma once
#include <cstdint>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTgenLIST.h"
#include "step/StepReadFile.h"

class SpTdbMODEL;
class SpTdbTOPent;
class SpTstepAent;
class SpTstepREADctx;

// Converts the linked instances into a new list of top entities (the caller frees the list) and
// logs the read's totals.
SpTrefLIST<SpTdbTOPent>* convertStepInstances(SpTdbMODEL* model, SpTstepREADctx& ctx,
                                              const SpTstepSOURCErecorder* recorder);
// Installs the driver as the reader's conversion.
void connectStepConversion();

// Frames (origin, x, y, z) of placements and transformation operators; false when none builds.
bool axis2PlacementFrame(const SpTstepAent* placement, double* frame, const SpTstepREADctx& ctx);
bool transformOperatorFrame(const SpTstepAent* operatorEntity, double* frame, const SpTstepREADctx& ctx);

// The related representation to convert alone when related geometry is off; null for all.
const SpTstepAent* preferredRelatedRepresentation(const SpTstepREADctx& ctx,
                                                  const SpTbasicARRAY<SpTstepAent*>& relationships);
// The id of the PRODUCT the representation shapes, searched through related representations
// depth first; null when none.
const char* productIdOfRepresentation(const SpTstepAent* representation, const SpTstepREADctx& ctx);
