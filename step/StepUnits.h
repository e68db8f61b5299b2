// The length and plane-angle units of a STEP representation context, read into factors that turn
// the file's lengths into the model's units and its angles into radians.
#pragma once
#include "foundation/SpTlengthUNITS.h"

#include <cstdint>

class SpTdbMODEL;
class SpTstepREADctx;

class SpTstepUNITSinfo {
public:
    uint8_t lengthFound = 0, angleFound = 0;
    // The size of the file's unit in its SI unit.
    double lengthFactor = 1.0;
    SpTlengthUNITS lengthSI{SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Unspecified};
    double angleFactor = 0.017453292519943295;
    SpTlengthUNITS angleSI{SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Unspecified};
};

// Resets the record to no units found: factor 1 and unspecified length, degrees for angles.
void initContextUnits(SpTstepUNITSinfo& units);
// The units of the context instance; null when it is not a complex instance with a
// GLOBAL_UNIT_ASSIGNED_CONTEXT part. The caller owns the record.
SpTstepUNITSinfo* unitsOfContext(const SpTstepREADctx& ctx, int32_t context);
// Radians per file angle unit; -1 when no plane-angle unit was recognised.
double angleFactorOfUnits(const SpTstepUNITSinfo& units);
// File lengths into model units; -1 when no length unit was recognised. A model without units
// takes the file's.
double lengthFactorToModel(const SpTstepUNITSinfo& units, SpTdbMODEL& model);
// The length factor of a representation's context into the model (1 when the context has no
// usable units); a positive angle factor of the context becomes the reading context's.
double representationUnitFactor(SpTstepREADctx& ctx, int32_t context, SpTdbMODEL& model);
