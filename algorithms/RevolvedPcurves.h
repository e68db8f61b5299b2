// P-curves of a face in the parameters of its surface of revolution: profile parameter t and
// turning angle in [0, 2 pi], found by projecting each edge curve and sampling it at least every
// 4 degrees; the B-spline p-curves are kept under "splPscs" for measurements on the B-spline.
#pragma once
#include <cstdint>
#include <vector>

class SpTanalyCRV;
class SpTdbEDGEuse;
class SpTdbFACE;
class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTrevolveSRF;
class SpTtolerances;

// What the projection of one face needs; coordinate 0 is the profile parameter, 1 the angle.
struct SpTrevolvePROJframe {
    int32_t angleIndex = 1;
    double profileRange[2] = {0.0, 1.0};
    double angleRange[2] = {0.0, 6.283185307179586};
    double profileLength = -1.0; // the circle profile's radius, else -1
    double angleLength = 0.0;    // the farthest profile control point from the axis
    int32_t sideKinds[4] = {2, 0, 2, 0};
    double directionLengths[2] = {0.0, 0.0};
    double mid[2] = {0.0, 0.0}; // the middles of the u and v ranges
    uint8_t mirrorU = 0;
    uint8_t mirrorV = 0;
    uint8_t swap = 0;
    // The use being projected.
    SpTdbEDGEuse* use = nullptr;
    bool sameDirection = true;
    double minStep = 0.0;
    // The bounds inside which an angle is kept as found (its tolerance inside [0, 2 pi]).
    double angleInner[2] = {0.0, 6.283185307179586};
    bool profileClosed = false;
};

class SpTprjSPTREVOLVEsrf {
public:
    SpTprjSPTREVOLVEsrf(SpTrevolveSRF& revolution, SpTrevolvePROJframe& frame, const SpTanalyCRV* profile,
                        SpTgeomBSPLsrf& surface);
    virtual ~SpTprjSPTREVOLVEsrf() = default;
    // Whole 4-degree steps between two points' angles.
    virtual int angularStepCount(const double* p, const double* q) const;
    // (t, angle) of the edge curve point at parameter x into tp: true for a regular point, false
    // for a point on the axis, which takes the profile and angle ends the old p-curve points to.
    bool projectPoint(const double* point, double x, double* tp, double* foot, double* distance, SpTtolerances& tol,
                      double bodySize);

    SpTrevolveSRF& revolution;
    SpTrevolvePROJframe& frame;
    const SpTanalyCRV* profile; // not owned; null for a general profile
    SpTgeomBSPLsrf& surface;
    // Line profile: its start and unit direction; circle profile: the unit start direction.
    double vector[3] = {0.0, 0.0, 0.0};
    double lineDirection[3] = {0.0, 0.0, 0.0};
    double lineLength = 0.0;
};

// The (t, angle) ends the end choice takes for an old p-curve point.
void revolvedEndsFor(const SpTrevolvePROJframe& frame, const double* uv, double* profileEnd, double* angleEnd);
// The point of the use's old p-curve chain at the edge parameter x (mirrored for a reversed use).
bool savedPcurvePointAt(const SpTrevolvePROJframe& frame, double x, double* uv);
// Pole points take the angle of the next regular point, else of the previous one, else 0.
void fillPoleAngles(std::vector<double>& points, const std::vector<bool>& isPole);
// A new 2-D curve in (t, angle) along the edge curve; null when the curve gives no polyline.
SpTgeomBSPLcrv* projectCurveOntoRevolution(SpTprjSPTREVOLVEsrf& projector, SpTgeomBSPLcrv& curve,
                                           SpTrevolvePROJframe& frame, SpTtolerances& tol, double bodySize);
// Replaces the p-curves of every use of the face; a row index of 0 becomes 1 with the profile
// reversed. The old chains stay under "splPscs" until a backup is restored or they are released.
void buildRevolvedPcurves(SpTdbFACE& face, SpTrevolveSRF& revolution, SpTtolerances& tol, const SpTanalyCRV* profile);
