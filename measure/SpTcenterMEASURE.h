// The curvature-centre measures: the circle or curvature centre of a curve at a pick, the
// principal curvature centres of a surface and the centres of its two iso-curves, each logged
// in the active system and shown as points with arrows.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

constexpr int32_t kCmdCurveCenter = 32935;
constexpr int32_t kCmdPrincipalCenters = 32936;
constexpr int32_t kCmdIsoCurveCenters = 32973;

constexpr int32_t kTitleCurveCenter = 61288;
constexpr int32_t kTitleIsoCurveCenters = 61289;
constexpr int32_t kTitlePrincipalCenters = 61290;

// The circle or curvature centre at the operation's last curve pick, logged after the radius
// line; false (with the reason logged) when the curve is straight or degenerate there.
bool reportCurveCenter(const SpToper& operation, double* centre, double* radius, double* normal, uint8_t* circle);

class SpTcrvedgeCTRpntMEAS : public SpToper {
public:
    SpTcrvedgeCTRpntMEAS();
    bool execute() override;
};

class SpTsrffaceCTRpntMEAS : public SpToper {
public:
    SpTsrffaceCTRpntMEAS();
    bool execute() override;
};

class SpTsrffaceISOCTRpntMEAS : public SpToper {
public:
    SpTsrffaceISOCTRpntMEAS();
    bool execute() override;
};
