// The distance dimensions: two points in 3D and along an axis of the active coordinate system, the
// length of a straight curve or edge, and the six parallel distances between curves, surfaces and
// a defined plane, each placed by a label click.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

constexpr int32_t kCmdPointDistanceDim = 32956;
constexpr int32_t kCmdSurfacesParallelDim = 32958;
constexpr int32_t kCmdCurvesParallelDim = 32959;
constexpr int32_t kCmdSurfaceCurveParallelDim = 32960;
constexpr int32_t kCmdPlaneSurfaceParallelDim = 32961;
constexpr int32_t kCmdPlaneCurveParallelDim = 32962;
constexpr int32_t kCmdPlanePointParallelDim = 32963;
constexpr int32_t kCmdStraightLengthDim = 32991;
constexpr int32_t kCmdOrdinateDimX = 33211;
constexpr int32_t kCmdOrdinateDimY = 33212;
constexpr int32_t kCmdOrdinateDimZ = 33215;

class SpTptDISTdim : public SpToper {
public:
    SpTptDISTdim();
    bool execute() override;
};

class SpT2pntORDINATEdim : public SpToper {
public:
    explicit SpT2pntORDINATEdim(char16_t axisLetter);
    bool execute() override;
    // P1 and P2 located and marked.
    void pickedPoints(double* P1, double* P2);

    const char16_t axis;
};

class SpTcrvLENGTHdim : public SpToper {
public:
    SpTcrvLENGTHdim();
    bool execute() override;
};

class SpTcrvPARALdistDIM : public SpToper {
public:
    SpTcrvPARALdistDIM();
    bool execute() override;
};

class SpTcrvsrfPARALdistDIM : public SpToper {
public:
    SpTcrvsrfPARALdistDIM();
    bool execute() override;
};

class SpTsrfPARALdistDIM : public SpToper {
public:
    SpTsrfPARALdistDIM();
    bool execute() override;
};

class SpTsrfplPARALdistDIM : public SpToper {
public:
    SpTsrfplPARALdistDIM();
    bool execute() override;
};

class SpTcrvplPARALdistDIM : public SpToper {
public:
    SpTcrvplPARALdistDIM();
    bool execute() override;
};

class SpTpntplPARALdistDIM : public SpToper {
public:
    SpTpntplPARALdistDIM();
    bool execute() override;
};

// The curve filter of the straight-length dimension: straight curves and edges only.
bool checkStraightCurve(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation);

// Registers the Dimension menu's distance commands and connects the regeneration of dimensions.
void registerDimensionCommands();
