// Analytic surface forms carried by B-spline surfaces: plane, circular and elliptic cylinder and
// cone, sphere, torus, surfaces of revolution and extrusion; their transformation, comparison,
// the sphere and torus points by angle, and the native record stored after every surface.
#pragma once
#include "foundation/SpTrCOUNT.h"

#include <cstdint>

class SpTdbREADstream;
class SpTdbWRITEstream;
class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
struct SpTboxREC;
class SpTtolerances;
class SpTviewMATRIX;
class SpTanalyFIELDS;

// Type bits, one per class, and the group masks.
enum : int32_t {
    kAnalyPlane = 2,
    kAnalySphere = 4,
    kAnalyTorus = 8,
    kAnalyCirCylinder = 16,
    kAnalyEllCylinder = 32,
    kAnalyCirCone = 64,
    kAnalyEllCone = 128,
    kAnalyRevolution = 256,
    kAnalyExtrusion = 512,
    kAnalyRotationalMask = 0x15c,
    kAnalyCylinderConeMask = 0xf0,
    kAnalyConeMask = 0xc0,
};

// A B-spline surface without a form stores this in place of the record.
inline constexpr int32_t kNoAnalyticForm = 1;

class SpTanalySRF : public SpTrCOUNT {
public:
    ~SpTanalySRF() override = default;

    // A new form of the same class with every field copied, count 0, no profile.
    virtual SpTanalySRF* clone() const = 0;
    // Applies a similarity in place: points moved, directions turned, radii scaled.
    virtual void transform(const SpTviewMATRIX& matrix);
    // Only bit 0 of flags is read (opposite orientation accepted), by the plane and the
    // circular cylinder.
    virtual bool isSameSurface(const SpTanalySRF& other, SpTtolerances& tol, int flags) const = 0;
    // Sphere and torus: angles (u about the axis from x, v latitude or tube angle).
    virtual void pointAtAngles(const double* angles, const double* x, double* point,
                               double* normal) const
    {
    }
    // The native record: int32 type, int32 formFlag, then the class's fields.
    virtual void writeNative(SpTdbWRITEstream& stream) const;
    // A new form (count 0), or null: for a code that names no form (no warning), and for a short
    // record, a direction index outside {0, 1} or a value that is not finite (with a warning).
    static SpTanalySRF* readNative(SpTdbREADstream& stream);

    // Pointers to the axis point and axis of a rotational form; false for plane and extrusion.
    bool axisOf(const double** point, const double** direction) const;
    // -1 for the plane.
    int getRowIndex() const;
    void flipRowIndex();

    int32_t type = 0;
    int32_t formFlag = 1;

protected:
    explicit SpTanalySRF(int32_t typeBit) : type(typeBit) {}
    SpTanalySRF(const SpTanalySRF& other) = default;
    SpTanalySRF& operator=(const SpTanalySRF&) = delete;
    // The stored fields after type and formFlag, in record order, for writing and reading.
    virtual void visitFields(SpTanalyFIELDS& io) = 0;
    // Null for a plane.
    virtual int32_t* rowIndexField() { return nullptr; }
    // The form's radii (scaled by transform).
    virtual void scaleRadii(double s) {}
};

// A direction of a surface's parameters, naming its control rows (0 u, 1 v).
enum SpTsrfDIRECTION : int32_t { kSrfDirectionU = 0, kSrfDirectionV = 1 };

class SpTplane : public SpTanalySRF {
public:
    // From a frame (origin, x, y, z): normal the z axis, xDirection the x axis, orthoFlag 1.
    explicit SpTplane(const double* frame);
    SpTplane(const double* origin, const double* normal, const double* xDirection,
             uint8_t orthoFlag, int32_t formFlag);
    // The plane of a planar surface: its attached plane when it has one, else its corners.
    explicit SpTplane(const SpTgeomBSPLsrf& surface);
    SpTplane(const SpTplane& other) = default;

    SpTanalySRF* clone() const override { return new SpTplane(*this); }
    void transform(const SpTviewMATRIX& matrix) override;
    bool isSameSurface(const SpTanalySRF& other, SpTtolerances& tol, int flags) const override;
    // The patch of the plane (axes xDirection and normal x xDirection) covering the box of a
    // face's boundary, a flat box padded first, 5 % wider each way; null for an empty box. The
    // caller owns it.
    SpTgeomBSPLsrf* makePatch(const SpTboxREC& boundaryBox) const;

    double origin[3] = {0, 0, 0};
    double normal[3] = {0, 0, 1};
    uint8_t orthoFlag = 1;
    double xDirection[3] = {1, 0, 0};

protected:
    void visitFields(SpTanalyFIELDS& io) override;
};

class SpTsphere : public SpTanalySRF {
public:
    SpTsphere(const double* centre, double radius, const double* axis, int32_t rowIndex);
    SpTsphere(const SpTsphere& other) = default;

    SpTanalySRF* clone() const override { return new SpTsphere(*this); }
    void transform(const SpTviewMATRIX& matrix) override;
    bool isSameSurface(const SpTanalySRF& other, SpTtolerances& tol, int flags) const override;
    void pointAtAngles(const double* angles, const double* x, double* point,
                       double* normal) const override;

    double centre[3] = {0, 0, 0};
    double radius = 0;
    double axis[3] = {0, 0, 1};
    int32_t rowIndex = 0;
    uint8_t meridianReversed = 0;

protected:
    void visitFields(SpTanalyFIELDS& io) override;
    int32_t* rowIndexField() override { return &rowIndex; }
    void scaleRadii(double s) override { radius *= s; }
};

class SpTtorus : public SpTanalySRF {
public:
    SpTtorus(const double* centre, const double* axis, double majorRadius, double minorRadius,
             int32_t rowIndex);
    SpTtorus(const SpTtorus& other) = default;

    SpTanalySRF* clone() const override { return new SpTtorus(*this); }
    void transform(const SpTviewMATRIX& matrix) override;
    bool isSameSurface(const SpTanalySRF& other, SpTtolerances& tol, int flags) const override;
    void pointAtAngles(const double* angles, const double* x, double* point,
                       double* normal) const override;

    double centre[3] = {0, 0, 0};
    double axis[3] = {0, 0, 1};
    double majorRadius = 0; // signed
    double minorRadius = 0;
    int32_t rowIndex = 0;
    uint8_t tubeTurnsWithSpine = 0;

protected:
    void visitFields(SpTanalyFIELDS& io) override;
    int32_t* rowIndexField() override { return &rowIndex; }
    void scaleRadii(double s) override
    {
        majorRadius *= s;
        minorRadius *= s;
    }
};

class SpTcirCYLINDER : public SpTanalySRF {
public:
    SpTcirCYLINDER(const double* axisPoint, const double* axis, double radius, int32_t rowIndex);
    SpTcirCYLINDER(const SpTcirCYLINDER& other) = default;

    SpTanalySRF* clone() const override { return new SpTcirCYLINDER(*this); }
    void transform(const SpTviewMATRIX& matrix) override;
    bool isSameSurface(const SpTanalySRF& other, SpTtolerances& tol, int flags) const override;

    double axisPoint[3] = {0, 0, 0};
    double axis[3] = {0, 0, 1};
    double radius = 0;
    int32_t rowIndex = 0;
    uint8_t rulingsReversed = 0;

protected:
    void visitFields(SpTanalyFIELDS& io) override;
    int32_t* rowIndexField() override { return &rowIndex; }
    void scaleRadii(double s) override { radius *= s; }
};

class SpTellCYLINDER : public SpTanalySRF {
public:
    SpTellCYLINDER(const double* axisPoint, const double* majorDirection, double majorRadius,
                   double minorRadius, const double* axis, int32_t rowIndex);
    SpTellCYLINDER(const SpTellCYLINDER& other) = default;

    SpTanalySRF* clone() const override { return new SpTellCYLINDER(*this); }
    void transform(const SpTviewMATRIX& matrix) override;
    bool isSameSurface(const SpTanalySRF& other, SpTtolerances& tol, int flags) const override;
    // The major direction, or its opposite, whichever points into the gap the surface leaves;
    // true when the stored one does.
    bool seamMajorDirection(const SpTgeomBSPLsrf& surface, double* out) const;

    double axisPoint[3] = {0, 0, 0};
    double majorDirection[3] = {1, 0, 0};
    double majorRadius = 0;
    double minorRadius = 0;
    double axis[3] = {0, 0, 1};
    int32_t rowIndex = 0;
    uint8_t rulingsReversed = 0;

protected:
    void visitFields(SpTanalyFIELDS& io) override;
    int32_t* rowIndexField() override { return &rowIndex; }
    void scaleRadii(double s) override
    {
        majorRadius *= s;
        minorRadius *= s;
    }
};

class SpTcirCONE : public SpTanalySRF {
public:
    SpTcirCONE(const double* baseCentre, double baseRadius, double halfAngle, const double* axis,
               int32_t rowIndex);
    SpTcirCONE(const SpTcirCONE& other) = default;

    SpTanalySRF* clone() const override { return new SpTcirCONE(*this); }
    void transform(const SpTviewMATRIX& matrix) override;
    bool isSameSurface(const SpTanalySRF& other, SpTtolerances& tol, int flags) const override;

    // baseCentre + (baseRadius / tan halfAngle) axis. False, leaving out unchanged, when that
    // distance is not finite (a zero half-angle: the cone is a cylinder and has no apex).
    bool apex(double* out) const;
    // Keeps the base circle at least 1e-4 from the apex.
    void keepBaseOffApex();
    // The frame's reference direction for a writer: in the middle of the gap the surface leaves.
    void seamDirection(const SpTgeomBSPLsrf& surface, double* out) const;
    // Moves the row on the apex side (a surface linear along its rulings) onto the apex. False,
    // with the surface unchanged, when the rows' weights differ, the net is not two rows, the
    // cone has no apex or that row lies farther from it than the other.
    bool collapseRowToBaseCentre(SpTgeomBSPLsrf& surface) const;

    double baseCentre[3] = {0, 0, 0};
    double baseRadius = 0;
    double halfAngle = 0;
    double axis[3] = {0, 0, 1}; // from the base towards the apex
    int32_t rowIndex = 0;
    uint8_t rulingsReversed = 0;
    uint8_t turnsWithAxis = 1;

protected:
    void visitFields(SpTanalyFIELDS& io) override;
    int32_t* rowIndexField() override { return &rowIndex; }
    void scaleRadii(double s) override { baseRadius *= s; }
};

class SpTellCONE : public SpTanalySRF {
public:
    SpTellCONE(const double* baseCentre, const double* majorDirection, double majorRadius,
               double minorRadius, double majorHalfAngle, double minorHalfAngle, const double* axis,
               int32_t rowIndex);
    SpTellCONE(const SpTellCONE& other) = default;

    SpTanalySRF* clone() const override { return new SpTellCONE(*this); }
    void transform(const SpTviewMATRIX& matrix) override;
    bool isSameSurface(const SpTanalySRF& other, SpTtolerances& tol, int flags) const override;
    // The major direction, or its opposite, whichever points into the gap the surface leaves;
    // true when the stored one does.
    bool seamMajorDirection(const SpTgeomBSPLsrf& surface, double* out) const;

    // The mean of the two apex estimates; false (out unchanged) when either is not finite.
    bool apex(double* out) const;
    void keepBaseOffApex();

    double baseCentre[3] = {0, 0, 0};
    double majorDirection[3] = {1, 0, 0};
    double majorRadius = 0;
    double minorRadius = 0;
    double majorHalfAngle = 0;
    double minorHalfAngle = 0;
    double axis[3] = {0, 0, 1};
    int32_t rowIndex = 0;
    uint8_t rulingsReversed = 0;
    uint8_t turnsWithAxis = 1;

protected:
    void visitFields(SpTanalyFIELDS& io) override;
    int32_t* rowIndexField() override { return &rowIndex; }
    void scaleRadii(double s) override
    {
        majorRadius *= s;
        minorRadius *= s;
    }
};

// The profile is a working copy for writers and patch builders: not cloned, not stored.
class SpTrevolveSRF : public SpTanalySRF {
public:
    SpTrevolveSRF(const double* axisPoint, const double* axis, int32_t rowIndex);
    SpTrevolveSRF(const SpTrevolveSRF& other);
    ~SpTrevolveSRF() override;

    SpTanalySRF* clone() const override { return new SpTrevolveSRF(*this); }
    void transform(const SpTviewMATRIX& matrix) override;
    bool isSameSurface(const SpTanalySRF&, SpTtolerances&, int) const override { return false; }
    // Takes a reference to the profile (null allowed), releasing the previous one.
    void setProfile(SpTgeomBSPLcrv* curve);
    // True when the control polygon's run does not go against the direction.
    static bool CrvInAxisDirP(const SpTgeomBSPLcrv& curve, const double* direction);
    // Sum of r(i) x r(i + 1) over the radial vectors of one control row about the axis: along
    // the axis for a row turning positively, twice the swept area long.
    static void GetRevCirCtlptCrvNormal(const SpTgeomBSPLsrf& surface, SpTsrfDIRECTION d, int row,
                                        const double* axisPoint, const double* axisDirection, double* out);
    double sweepAngleOf(const SpTgeomBSPLsrf& surface) const;
    // True when a control row of the surface lies farther than 50000 from the axis.
    bool exceedsRadiusLimit(const SpTgeomBSPLsrf& surface) const;

    double axisPoint[3] = {0, 0, 0};
    double axis[3] = {0, 0, 1};
    int32_t rowIndex = 0;
    SpTgeomBSPLcrv* profile = nullptr; // one reference held

protected:
    void visitFields(SpTanalyFIELDS& io) override;
    int32_t* rowIndexField() override { return &rowIndex; }
};

class SpTextrudeSRF : public SpTanalySRF {
public:
    SpTextrudeSRF(const double* direction, int32_t rowIndex);
    SpTextrudeSRF(const SpTextrudeSRF& other);
    ~SpTextrudeSRF() override;

    SpTanalySRF* clone() const override { return new SpTextrudeSRF(*this); }
    void transform(const SpTviewMATRIX& matrix) override;
    bool isSameSurface(const SpTanalySRF&, SpTtolerances&, int) const override { return false; }
    void setProfile(SpTgeomBSPLcrv* curve);

    double direction[3] = {0, 0, 1};
    int32_t rowIndex = 0;
    SpTgeomBSPLcrv* profile = nullptr; // one reference held

protected:
    void visitFields(SpTanalyFIELDS& io) override;
    int32_t* rowIndexField() override { return &rowIndex; }
};

// The factor a similarity applies to lengths, |R (1, 1, 1)| / sqrt 3; exactly 1 when within 1e-9
// of it, so that a rotation leaves radii bit-identical.
double similarityRadiusScale(const SpTviewMATRIX& matrix);

// Frame of 12 doubles (origin, x, y, z): z normalised, y = unit(z x x), x = y x z.
void orthonormalizeFrame(double* frame);
