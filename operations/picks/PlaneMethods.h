// Point-pick arguments that hand their operation a plane or a normal: SpTplaneMETHOD (a plane from
// a planar curve, two curves, a curve and a point, or three points), SpTsrfNRMmethod (the normal
// of a surface or face at the pick) and SpTpickALL1DptsMETHOD (points on curves, edges, point
// entities and vertices).
#pragma once
#include "display/pick/SpTargMETHOD.h"

#include <cstdint>

// Message ids of the plane and normal arguments.
constexpr int32_t kMsgDefinePlane = 62784;
constexpr int32_t kMsgPlaneNormalIs = 62785;
constexpr int32_t kMsgCurvePlaneUsed = 62786;
constexpr int32_t kMsgIdenticalCurves = 62787;
constexpr int32_t kMsgSkewCurves = 62788;
constexpr int32_t kMsgPointOnTangentLine = 62789;
constexpr int32_t kMsgColinearPoints = 62790;
constexpr int32_t kMsgSurfaceNormalIs = 62791;
constexpr int32_t kMsgSurfaceDegenerate = 62616;
constexpr int32_t kMsgCurveDegenerate = 62628;

// The results of a plane or normal argument: the point, then the unit direction. False when the
// argument does not hold them.
bool planeArgumentResult(const SpToper& operation, int32_t argument, double* point, double* direction);

// Points on curves and edges, point entities and vertices; the finish callback may refuse.
class SpTpickALL1DptsMETHOD : public SpTpickSHOWptMETHOD {
public:
    SpTpickALL1DptsMETHOD(int32_t maximumCount, const char16_t* promptText, bool keepMarkers);
    // Vertex markers are pickable while the argument waits; they stay drawn after it when kept.
    void activate(SpToper* operation) override;
    bool finish(SpToper* operation) override;

    uint8_t keepMarkers;
};

// The plane and normal arguments' shared result: a point and a unit direction, logged and shown as
// an arrow when the argument finishes.
class SpTplaneRESULTmethod : public SpTpickSHOWptMETHOD {
public:
    SpTplaneRESULTmethod(int32_t maximumCount, const char16_t* promptText, bool oneSided, int32_t normalMessage);
    // Replaces the picks by the point and direction items.
    bool finish(SpToper* operation) override;
    // The argument is complete once a plane is found, whatever the count.
    bool isFilled(int32_t count) const override { return planeFound || count >= maximum; }

    int32_t arrowIndex = -1;
    double resultPoint[3] = {0, 0, 0};
    double resultDirection[3] = {0, 0, 1};
    uint8_t oneSidedArrow;

protected:
    // Records the plane; the operation's picks so far are dropped (the new pick is added after).
    void setPlane(SpToper* operation, const double* point, const double* direction);
    bool planeFound = false;

private:
    int32_t normalMessage;
};

// A plane from up to three picks on curves, edges, point entities and vertices.
class SpTplaneMETHOD : public SpTplaneRESULTmethod {
public:
    // A null prompt asks "to define the plane".
    SpTplaneMETHOD(bool oneSidedArrow, const char16_t* promptText);
    // Vertex markers are shown while the plane is picked and go when it is found.
    void activate(SpToper* operation) override;
    bool finish(SpToper* operation) override;
    bool acceptPoint(SpTpickENTpt* point, SpToper* operation) override;
    void undoLastPick(SpToper* operation) override;
};

// The normal of a surface or face at one pick.
class SpTsrfNRMmethod : public SpTplaneRESULTmethod {
public:
    SpTsrfNRMmethod(bool oneSidedArrow, const char16_t* promptText);
    bool acceptPoint(SpTpickENTpt* point, SpToper* operation) override;
};
