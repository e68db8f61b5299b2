// The facet-information measure: the corners of a picked polygon facet, as placed, in the active
// coordinate system.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

class SpTdrawPATH;
class SpTentARGitem;

constexpr int32_t kCmdFacetInformation = 33246;
constexpr int32_t kTitleFacetInformation = 63048;

// Logs the label of a facet pick and its corners through the path; false (nothing logged) when
// the item is not a facet its polygon has.
bool reportFacetCorners(const SpTentARGitem* item, const SpTdrawPATH* path);

class SpTfacetMEASURE : public SpToper {
public:
    SpTfacetMEASURE();
    bool execute() override;
};
