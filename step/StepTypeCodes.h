// Type codes chosen for keywords whose positions nothing else fixes; "stepschema" places each
// keyword at its code here, beside the names that sort next to it.
#pragma once
#include <cstdint>

enum SpTstepFREEcode : int32_t {
    stepCodeDimensionCurve = 111,
    stepCodeLeaderCurve = 158,
    stepCodeLeaderTerminator = 160,
    stepCodeParametricContext = 193,
    stepCodeProjectionCurve = 231,
};
