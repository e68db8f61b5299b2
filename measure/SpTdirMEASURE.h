// The direction measures: from one point to another, a curve's tangent, a surface's normal and a
// surface's axis, each written in the active coordinate system with its angles to the coordinate
// planes and shown as an arrow.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

constexpr int32_t kCmdPointDirection = 33062;
constexpr int32_t kCmdNormalDirection = 33063;
constexpr int32_t kCmdAxisDirection = 33064;
constexpr int32_t kCmdTangentDirection = 33065;

constexpr int32_t kTitlePointDirection = 62881;
constexpr int32_t kTitleTangentDirection = 62887;
constexpr int32_t kTitleNormalDirection = 62888;
constexpr int32_t kTitleAxisDirection = 62891;

// Logs the angles between the unit direction and the planes yz, zx and xy of the active system.
void reportDirectionAngles(const double* direction);
// Logs the vector between the operation's two picked points and its angles; false (after the
// error line) when the points coincide or are not there.
bool reportPointDirection(const SpToper& operation, double* first, double* second);

class SpTptDIRmeasure : public SpToper {
public:
    SpTptDIRmeasure();
    bool execute() override;
};

class SpTedgeDIRmeasure : public SpToper {
public:
    SpTedgeDIRmeasure();
    bool execute() override;
};

class SpTfaceNORMALmeasure : public SpToper {
public:
    SpTfaceNORMALmeasure();
    bool execute() override;
};

class SpTfaceAXISmeasure : public SpToper {
public:
    SpTfaceAXISmeasure();
    bool execute() override;
};
