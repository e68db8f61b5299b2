// The angles a face boundary covers about a rotational surface's axis: every boundary point is
// taken into the surface frame and turned into an angle (for the torus also a tube angle), the
// angles collected per loop and for all loops as range lists, with the largest gap between edges,
// the winding of each loop and whether the boundary passes near the axis.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTrangeLIST.h"

#include <vector>

class SpTdbLOOP;
class SpTgeomBSPLcrv;

class SpTangleINVSobj {
public:
    // frame: 12 doubles, z the axis, angle 0 along x. loops may be null (curves are then added
    // one by one into loop slot 0). placement (may be null) maps boundary points first.
    SpTangleINVSobj(const double* frame, const SpTbasicARRAY<SpTdbLOOP*>* loops, double refRadius,
                    const SpTviewMATRIX* placement, double yScale);
    virtual ~SpTangleINVSobj() = default;
    SpTangleINVSobj(const SpTangleINVSobj&) = delete;
    SpTangleINVSobj& operator=(const SpTangleINVSobj&) = delete;

    // Every edge curve of every loop, the gaps between consecutive edges, then finish.
    void scanLoops();
    // reversed: the use runs against the curve.
    virtual void addCurve(SpTgeomBSPLcrv& curve, int loopIndex, bool reversed);
    // Drops empty ranges and sorts every list.
    virtual void finish();
    // Takes the point into the frame in place and sets lastAngle (the torus also lastTubeAngle);
    // 1, or 8 when the point cannot be located (nothing set).
    virtual int locatePoint(double* p);
    // Angle the gap between two consecutive edge curves spans seen from the axis.
    double edgeGapAngle(const SpTgeomBSPLcrv& previous, const SpTgeomBSPLcrv& next, bool twoEdgeLoop);

    double largestEdgeGap = 0.0;
    const SpTbasicARRAY<SpTdbLOOP*>* loops;
    SpTviewMATRIX toLocal;
    std::vector<SpTrangeLIST> loopRanges;
    std::vector<double> loopWinding;
    SpTrangeLIST allRanges{10};
    double refRadius;
    double yScale;
    double lastAngle = 0.0;
    bool nearAxis = false;

protected:
    int loopCount() const { return static_cast<int>(loopRanges.size()); }
    // Near-axis mark and on-axis test of a located point (radius in x and y/yScale units).
    bool onAxis(const double* p, bool alwaysMarkTiny);
    static void addAngleRange(double lo, double hi, SpTrangeLIST& one, SpTrangeLIST& all);
    // The walk of addCurve: start point and polyline located in turn; the axis tests only when
    // testAxis is set.
    void collectAngles(SpTgeomBSPLcrv& curve, int loopIndex, bool reversed, bool testAxis);
    // Called after each point of the walk is located (first: the curve's start point).
    virtual void takeTubeAngle(bool) {}
};

// The profile plane variant: points are carried along the extrusion direction into the plane
// through the frame's origin normal to its z axis before their angle is taken.
class SpTextrudeANGLEinv : public SpTangleINVSobj {
public:
    SpTextrudeANGLEinv(const double* frame, const SpTbasicARRAY<SpTdbLOOP*>* loops, double refRadius,
                       const SpTviewMATRIX* placement, double yScale, const double* direction);
    int locatePoint(double* p) override;

    double direction[3];
    const double* frame;
};

class SpTtorusANGLEinvs : public SpTangleINVSobj {
public:
    SpTtorusANGLEinvs(const double* frame, const SpTbasicARRAY<SpTdbLOOP*>* loops, double majorRadius,
                      double minorRadius, const SpTviewMATRIX* placement);
    void addCurve(SpTgeomBSPLcrv& curve, int loopIndex, bool reversed) override;
    void finish() override;
    int locatePoint(double* p) override;

    std::vector<SpTrangeLIST> loopTubeRanges;
    SpTrangeLIST allTubeRanges{10};
    double majorRadius;
    double lastTubeAngle = 0.0;
    bool spindle;

protected:
    void takeTubeAngle(bool first) override;

private:
    // The running tube angle of the curve being added and its range.
    double tube = 0.0;
    double tubeRange[2] = {0.0, 0.0};
};

// A step [t[-1], t[0]] of an ascending parameter walk along the curve, whose end point torus has
// just located: when its tube angle jumps across 0 by a large step from the running tube angle,
// the step is walked again in fifths (recursively, at most maxDepth levels deep) and the points
// are taken into the running angles and ranges (true). Nothing is taken in otherwise (false).
// At the depth bound the sub-point is taken in as it is: a curve through the tube's centre
// circle jumps there however fine the step.
bool refineTubeAngleJump(SpTtorusANGLEinvs& torus, SpTgeomBSPLcrv& curve, const double* t, double* rotation,
                         double* tube, double* rotationRange, double* tubeRange, int maxDepth = 8);
