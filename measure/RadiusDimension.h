// Radius dimensions: a leader from the curve point along the radius line to the label, which
// reads R (circle) or Rc (curvature centre) and the radius; made for a curve or edge at a pick,
// for the two iso-curves through a surface point, and for the circle through three points.
#pragma once
#include "display/pick/SpToper.h"
#include "measure/DimensionFrame.h"
#include "measure/SpT3pntCTRmeasure.h"

#include <cstdint>

class SpTdbLCS;
class SpTdbMODEL;
class SpTdbRADIUSdimension;

constexpr int32_t kCmdCurveRadiusDim = 32971;
constexpr int32_t kCmdIsoRadiusDim = 32974;
constexpr int32_t kCmdThreePointRadiusDim = 33098;
constexpr int32_t kTitleCurveRadiusDim = 61323;
constexpr int32_t kTitleIsoRadiusDim = 61324;
constexpr int32_t kTitleThreePointRadiusDim = 62935;

struct SpTradDIMlayout {
    SpTdimTEXTinfo text;
    // X, where the click ray meets the plane through the curve point: the placement's origin.
    double label[3] = {0, 0, 0};
    double xAxis[3] = {1, 0, 0};
    double yAxis[3] = {0, 1, 0};
    double curvePoint[3] = {0, 0, 0};
    double centre[3] = {0, 0, 0};
};

// The label point and the frame in the plane through P with normal N, facing the viewer; false
// (with the error when reporting) for a click ray along that plane or a plane seen edge-on with the
// label far from P.
bool layoutRadiusDim(SpTradDIMlayout& layout, const double* P, const double* N, const SpTclickREC& click,
                     const double* Z, bool report);
// Placement, centre, leader and text; false (with the error when reporting) when the radius line
// meets the lines through the label too close to the curve point.
bool buildRadiusDim(SpTdbRADIUSdimension& dimension, const SpTradDIMlayout& layout, double radius, bool report);
// A new dimension registered in the owner, or none when it cannot be placed.
SpTdbRADIUSdimension* generateRadiusDim(double radius, bool circle, const double* Z, const double* N,
                                        const double* P, const SpTclickREC& click, SpTdbLCS* lcs, double textSize,
                                        bool report, SpTdbMODEL* owner);
// Built with the active coordinate system and "TextSize", reporting, then finished with its
// radius and record.
SpTdbDIMENSION* createRadiusDim(double radius, bool circle, const double* Z, const double* N, const double* P,
                                const SpTclickREC& click);

class SpTcrvCTRdim : public SpToper {
public:
    SpTcrvCTRdim();
    ~SpTcrvCTRdim() override;
    bool execute() override;

    SpTkeptCOSMETIC arrow;
    uint8_t circle = 0;
    double centre[3] = {0, 0, 0};
    double normal[3] = {0, 0, 1};
    // -1 until a centre is known.
    double radius = -1.0;
};

class SpTsrfISOCTRdim : public SpToper {
public:
    SpTsrfISOCTRdim();
    ~SpTsrfISOCTRdim() override;
    // The second iso-curve's dimension when both have centres (whether it was made); otherwise the
    // one iso-curve's, and false.
    bool execute() override;

    // Takes away the kept arrow.
    void dropArrow();
    // The dimension of iso-curve `iso` (0 or 1) placed by the click of the argument.
    bool createIsoRadiusDim(int32_t argument, int32_t iso);
    bool bothHaveCentres() const { return radius[0] >= 0 && radius[1] >= 0; }

    SpTkeptCOSMETIC arrow;
    uint8_t circle[2] = {0, 0};
    double centre[6] = {};
    double normal[6] = {0, 0, 1, 0, 0, 1};
    double radius[2] = {-1.0, -1.0};
};

class SpT3ptCTRdim : public SpT3pntCTRmeasure {
public:
    SpT3ptCTRdim();
    ~SpT3ptCTRdim() override;
    bool execute() override;

    SpTkeptCOSMETIC arrow;

private:
    static void showCircle(SpToper* operation);
};

// The Dimension menu's radius commands.
void registerRadiusDimensionCommands();
