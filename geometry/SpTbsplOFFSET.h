// The exact offset surface: a B-spline base surface moved along its unit normal by a signed
// distance, evaluated on demand from the base's derivatives through the surface's virtual
// operations; with the helpers its iso-curves use.
#pragma once
#include "geometry/SpTgeomBSPLsrf.h"

class SpTanalySRF;

class SpTbsplOFFSET : public SpTgeomBSPLsrf {
public:
    // A plain copy of the surface with distance d; an offset source adds its own distance.
    SpTbsplOFFSET(const SpTgeomBSPLsrf& surface, double d);
    // The sized surface constructor (block adopted when given), then the distance.
    SpTbsplOFFSET(int nU, int nV, int pU, int pV, uint8_t nonRational, double* block, uint8_t uClosed,
                  uint8_t vClosed, int kind, double d);

    int kind() const override { return kSrfOffset; }
    int evalPointNormal(double u, double v, double* point, double* normal, int* degenerate,
                        const uint8_t* bias) override;
    void evalDerivsAt(const double* uv, int order, double* out, const uint8_t* bias, bool derivativesOnly) override;
    // Point and derivatives of the offset up to order 2. Where no normal can be formed even after
    // the parameters were moved off the degenerate point, evalStatus becomes 8 and the base's
    // derivatives are written instead of dividing by a zero normal.
    void evalDerivs(double u, double v, int order, double* out, const uint8_t* bias, bool derivativesOnly) override;
    SpTgeomBSPLcrv* isoCurveSegment(double value, int direction, double a, double b) override;
    SpTgeomBSPLcrv* isoCurve(double value, int direction) override;
    int evalFrame(double u, double v, double* frame) override;
    int principalCurvatures(double u, double v, double* k1, double* dir1, double* k2, double* dir2) override;
    int evalPointNormalRobust(double u, double v, double* point, double* normal, int* degenerate) override;
    void cornerPoint(int uEnd, int vEnd, double* out) const override;
    bool isClosedInDirection(int direction, double tolerance) const override;
    void transform(const SpTviewMATRIX& matrix) override;

    // New plain B-spline approximating this offset within twice max(0.001, accuracy) of its
    // size, refined under time and size limits; null when no control net offset could be built.
    // verified (when given) is false when a check ran out of time before it saw every patch.
    SpTgeomBSPLsrf* approximateAsBspline(SpTtolerances& tol, double meshTolerance, bool* verified = nullptr);

    double offsetDistance = 0.0;
    // 1, or 8 when the last evalDerivs found no normal (see there).
    int32_t evalStatus = 1;

private:
    // The base surface's point, unit normal and degeneracy code, without the offset.
    int basePointNormal(double u, double v, double* point, double* normal, int* degenerate, const uint8_t* bias);
};

// sqrt(u range length x v range length).
double meanParamSpan(const SpTgeomBSPLsrf& surface);
// True with the unit axis when the form's iso-curves in the direction are circles about an axis
// (sphere, torus, circular cylinder and cone, surface of revolution with that row index).
bool rotationAxisForIso(const SpTanalySRF& form, int direction, double* axis);
// Each homogeneous point (x, y, z, w) becomes (1 - l) w C + l (x, y, z) + h w A, w kept; a 2-D
// curve is made 3-D first. Scales a circular arc about an axis through C and moves it along A.
void scaleAboutCentre(SpTgeomBSPLcrv& curve, double l, const double* C, double h, const double* A);
