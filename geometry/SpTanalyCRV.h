// Analytic curve forms found in B-spline curves (point, line, circle, ellipse), the recogniser
// that builds them, their transformation, angles of points and the sweep of the arc a curve
// describes. A form never points back at its curve; the curve with its form describes an arc.
#pragma once
#include "foundation/SpTrCOUNT.h"

#include <cstdint>

class SpTgeomBSPLcrv;
class SpTtolerances;
class SpTviewMATRIX;

// Type codes.
enum : int32_t {
    kAnalyPointCurve = 2,
    kAnalyLine = 4,
    kAnalyCircle = 8,
    kAnalyEllipse = 16,
};

// Circles and ellipses larger than this are refused by the recogniser.
inline constexpr double kAnalyticRadiusLimit = 50000.0;

class SpTanalyCRV : public SpTrCOUNT {
public:
    ~SpTanalyCRV() override = default;
    virtual void transform(const SpTviewMATRIX& matrix) {}

    int32_t type = 0;

protected:
    explicit SpTanalyCRV(int32_t typeCode) : type(typeCode) {}
};

class SpTpointCRV : public SpTanalyCRV {
public:
    // The centre of the curve's bounding box.
    explicit SpTpointCRV(SpTgeomBSPLcrv& curve);
    void transform(const SpTviewMATRIX& matrix) override;

    double point[3] = {0, 0, 0};
};

class SpTline : public SpTanalyCRV {
public:
    SpTline(const double* midpoint, const double* direction);
    // From the first and last control points; direction zero when they coincide.
    explicit SpTline(const SpTgeomBSPLcrv& curve);
    void transform(const SpTviewMATRIX& matrix) override;
    // (P - midpoint) . direction.
    double parameterOf(const double* P) const;

    double midpoint[3] = {0, 0, 0};
    double direction[3] = {1, 0, 0};
};

class SpTcircle : public SpTanalyCRV {
public:
    SpTcircle(const double* centre, const double* normal, double radius);
    // Centre and radius from matchCircle over the whole curve (radius 0 when it finds none);
    // normal from the turning of the control polygon about the centre.
    SpTcircle(SpTgeomBSPLcrv& curve, SpTtolerances& tol);
    void transform(const SpTviewMATRIX& matrix) override;
    // Angle of P from the unit reference direction x, in (-pi, pi].
    double angleOfPoint(const double* x, const double* P) const;
    // True when the curve is a degenerate arc (nothing to write); otherwise sweep in [0, 2 pi).
    bool measureArcSweep(const SpTgeomBSPLcrv& curve, double* sweep) const;

    double centre[3] = {0, 0, 0};
    double normal[3] = {0, 0, 1};
    double radius = 0;
};

class SpTellipse : public SpTanalyCRV {
public:
    SpTellipse(const double* centre, const double* majorDirection, const double* normal, double majorRadius,
               double minorRadius);
    void transform(const SpTviewMATRIX& matrix) override;
    // normal x majorDirection.
    void minorDirection(double* out) const;
    // The parametric (eccentric) angle of P.
    double angleOfPoint(const double* P) const;
    // True when the curve is a degenerate arc; otherwise start and end angles (end >= start).
    bool measureArcSweep(const SpTgeomBSPLcrv& curve, double* start, double* end) const;
    // -1 when they differ; else bit 0 normals opposite, bit 1 major directions opposite.
    int compareWith(const SpTellipse& other, double tol, double angTol, bool checkCentres) const;

    double centre[3] = {0, 0, 0};
    double majorDirection[3] = {1, 0, 0};
    double normal[3] = {0, 0, 1};
    double majorRadius = 0;
    double minorRadius = 0;
};

// A new form (count 0) or null when the curve is none of the four; restrictDegree refuses
// circles and ellipses of degrees other than 2 and 3. May build the curve's breakpoint list.
SpTanalyCRV* recogniseAnalyticCurve(SpTgeomBSPLcrv& curve, SpTtolerances& tol, bool restrictDegree);

// The curve's i-th distinct breakpoint (the list is built when empty); i in 0 .. spans.
double breakpointAt(SpTgeomBSPLcrv& curve, int i);
