// The three-point circle measure: the circle through three picked points, refused for points on
// one line, logged with its centre and radius and drawn as the shortest arc through all three.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

constexpr int32_t kCmdThreePointCircle = 33100;
constexpr int32_t kTitleThreePointCircle = 62938;

// The circle of three points and the arc drawn through them: the x axis runs from the centre to
// the first point, y = normal x x; the arc runs from `startAngle` to `endAngle` (raised above the
// start) and ends at point `endIndex`.
struct SpTthreePOINTarc {
    double centre[3] = {0, 0, 0};
    double normal[3] = {0, 0, 1};
    double xAxis[3] = {1, 0, 0};
    double yAxis[3] = {0, 1, 0};
    double radius = -1.0;
    double startAngle = 0.0;
    double endAngle = 0.0;
    int32_t endIndex = 0;
};

// False for points on one line or coinciding.
bool threePointArc(const double* P0, const double* P1, const double* P2, SpTthreePOINTarc& arc);

// Finish callback of the three-point argument: keeps the circle in the operation, or refuses
// collinear points (with the error line), dropping them so that three new ones can be picked.
bool checkThreePointCircle(SpToper* operation);

class SpT3pntCTRmeasure : public SpToper {
public:
    SpT3pntCTRmeasure();
    bool execute() override;

    // Position in the cosmetic list of the radius arrow (-1: none yet).
    int32_t arrowIndex = -1;
    // Which picked point ends the drawn arc; the radius arrow points at it.
    int32_t endIndex = 0;
    double centre[3] = {0, 0, 0};
    double normal[3] = {0, 0, 1};
    // -1 while no circle is known.
    double radius = -1.0;

    // The three picked locations in pick order; false when the argument does not hold three.
    bool pickedPoints(double (*points)[3]) const;

protected:
    explicit SpT3pntCTRmeasure(int32_t title);
    // The centre point, the arc and the radius arrow; false when the picks give no circle.
    bool showThreePointCircle();
};
