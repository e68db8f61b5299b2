// The angle measures: at the middle of three points, between the tangent planes of two surfaces,
// between two curves' tangents, between a plane and a surface, and between two planes; with the
// two-curve case analysis the angular dimension shares.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

class SpTpickENTpt;

constexpr int32_t kCmdThreePointAngle = 32945;
constexpr int32_t kCmdSurfacesAngle = 32946;
constexpr int32_t kCmdCurvesAngle = 32947;
constexpr int32_t kCmdPlaneSurfaceAngle = 32953;
constexpr int32_t kCmdPlanesAngle = 32954;

constexpr int32_t kTitleThreePointAngle = 61300;
constexpr int32_t kTitleSurfacesAngle = 61301;
constexpr int32_t kTitleCurvesAngle = 61302;
constexpr int32_t kTitlePlaneSurfaceAngle = 61303;
constexpr int32_t kTitlePlanesAngle = 61304;

// Modes of the curve-angle result.
enum : int { kAngleAtEnds = 1, kAngleAtPicks = -1, kAngleFailed = 0 };

// Where and how two curves' tangents were taken: the vertex point, the unit tangents, the arrows'
// start points and whether the curves share the vertex as an endpoint.
struct SpTcurveANGLEresult {
    double vertex[3] = {0, 0, 0};
    double t1[3] = {1, 0, 0};
    double t2[3] = {1, 0, 0};
    double start1[3] = {0, 0, 0};
    double start2[3] = {0, 0, 0};
    bool common = false;
    int mode = kAngleFailed;
};

SpTcurveANGLEresult findCurveAngleTangents(const SpTpickENTpt& A, const SpTpickENTpt& B);
void reportCurveTangentAngle(const SpTcurveANGLEresult& result);
void addAngleArrows(int mode, const double* vertex, const double* t1, const double* t2, bool common,
                    const double* start1, const double* start2);
// The opening angle in degrees between the half-planes that run from the planes' common line
// towards their origins; the acute angle of the normals when an origin lies on that line, 0 for
// parallel planes.
double angleBetweenPlanes(const double* O1, const double* N1, const double* O2, const double* N2);

class SpTthreePNTangleMEAS : public SpToper {
public:
    SpTthreePNTangleMEAS();
    bool execute() override;
};

class SpTsrfANGLEmeas : public SpToper {
public:
    SpTsrfANGLEmeas();
    bool execute() override;
};

class SpTcrvANGLEmeas : public SpToper {
public:
    SpTcrvANGLEmeas();
    bool execute() override;
};

class SpTplsrfANGLEmeas : public SpToper {
public:
    SpTplsrfANGLEmeas();
    bool execute() override;
};

class SpTplANGLEmeas : public SpToper {
public:
    SpTplANGLEmeas();
    bool execute() override;
};
