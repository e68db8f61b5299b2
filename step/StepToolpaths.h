// Machining tool paths of integrated CNC files: work plans, work steps, milling operations and
// tool paths linked in sequence order, and the tool paths' basic curves as model curves.
#pragma once
#include <cstdint>

#include "foundation/SpTbasicARRAY.h"

class SpTdbMODEL;
class SpTdbTOPent;
class SpTstepAent;
class SpTstepREADctx;

// Linking steps for ACTION_PROPERTY_REPRESENTATION, MACHINING_OPERATION_RELATIONSHIP,
// MACHINING_PROCESS_SEQUENCE_RELATIONSHIP and MACHINING_TOOLPATH_SEQUENCE_RELATIONSHIP.
void linkToolpathCurves(SpTstepAent* propertyRepresentation, const SpTstepREADctx& ctx);
void linkWorkstepOperation(SpTstepAent* relationship, const SpTstepREADctx& ctx);
void linkWorkplanStep(SpTstepAent* relationship, const SpTstepREADctx& ctx);
void linkOperationToolpath(SpTstepAent* relationship, const SpTstepREADctx& ctx);

// The curves of the work plan's tool paths, appended in plan order; returns the number of tool
// paths that gave curves.
int32_t convertWorkplan(SpTstepAent* workplan, SpTdbMODEL* model, SpTstepREADctx& ctx,
                        SpTbasicARRAY<SpTdbTOPent*>& out);
