// The generation records of dimensions: the inputs a dimension operation built a dimension
// from, kept with the dimension so that it can be rebuilt; their scaling and native records.
#pragma once
#include "foundation/SpTbasicARRAY.h"

#include <cstdint>
#include <initializer_list>

class SpTdbREADstream;
class SpTdbTOPent;
class SpTdbWRITEstream;

enum SpTdimGENkind : int32_t {
    kGenPoint = 0,
    kGenTwoPoints = 1,
    kGenParallel = 2,
    kGenPlaneDistance = 3,
    kGenTangent = 4,
    kGenRadius = 5,
    kGenAngle = 6,
    kGenOrdinate = 7,
    kGenChamfer = 8,
};

class SpTdimGENinfo {
public:
    virtual ~SpTdimGENinfo() = default;

    // Kind, the three placement vectors, then the kind's fields.
    virtual bool save(SpTdbWRITEstream& out) const;
    // The label point and every length-valued field times the factor.
    virtual void scale(double factor);
    // Rebuilds the dimension's graphics from the record through the regeneration hook; false
    // when nothing was rebuilt (no hook, a kind without a generator, or a failed build).
    virtual bool regenerate(SpTdbTOPent& dimension);

    int32_t kind = kGenPoint;
    double labelPoint[3] = {0, 0, 0};
    double viewDirection[3] = {0, 0, 1};
    double screenUp[3] = {0, 1, 0};

protected:
    explicit SpTdimGENinfo(int32_t recordKind) : kind(recordKind) {}
    friend SpTdimGENinfo* readDimGenInfo(SpTdbREADstream& in, bool& ok);
    virtual bool readFields(SpTdbREADstream& in) = 0;
    virtual void writeFields(SpTdbWRITEstream& out) const = 0;
};

// Kinds 0 to 4 and 8: points (scaled) and directions (kept), stored in that order.
class SpTpointsGENinfo : public SpTdimGENinfo {
public:
    explicit SpTpointsGENinfo(int32_t recordKind);

    void scale(double factor) override;
    int32_t pointCount() const { return points; }
    int32_t directionCount() const { return directions; }

    // Points first, then directions, 3 doubles each.
    double values[12] = {};
    const double* point(int32_t i) const { return values + 3 * i; }
    const double* direction(int32_t i) const { return values + 3 * (points + i); }

protected:
    // The kind's points and directions in order, then the click record.
    SpTpointsGENinfo(int32_t recordKind, std::initializer_list<const double*> fields, const double* label,
                     const double* view, const double* up);

    bool readFields(SpTdbREADstream& in) override;
    void writeFields(SpTdbWRITEstream& out) const override;

private:
    int32_t points = 0;
    int32_t directions = 0;
};

// Kind 0: the located point.
class SpTptDIMgenINFO : public SpTpointsGENinfo {
public:
    SpTptDIMgenINFO() : SpTpointsGENinfo(kGenPoint) {}
    SpTptDIMgenINFO(const double* point, const double* label, const double* view, const double* up)
        : SpTpointsGENinfo(kGenPoint, {point}, label, view, up) {}
};

// Linear dimensions: the two measured points first.
class SpTlnDIMgenINFO : public SpTpointsGENinfo {
protected:
    using SpTpointsGENinfo::SpTpointsGENinfo;
};

class SpT2ptGENinfo : public SpTlnDIMgenINFO {
public:
    SpT2ptGENinfo() : SpTlnDIMgenINFO(kGenTwoPoints) {}
    SpT2ptGENinfo(const double* P1, const double* P2, const double* label, const double* view, const double* up)
        : SpTlnDIMgenINFO(kGenTwoPoints, {P1, P2}, label, view, up) {}
};

// A distance measured along the normal direction.
class SpTsrfPARALgenINFO : public SpTlnDIMgenINFO {
public:
    SpTsrfPARALgenINFO() : SpTlnDIMgenINFO(kGenParallel) {}
    SpTsrfPARALgenINFO(const double* P1, const double* P2, const double* normal, const double* label,
                       const double* view, const double* up)
        : SpTlnDIMgenINFO(kGenParallel, {P1, P2, normal}, label, view, up) {}
};

// A distance measured along the second direction, a plane's normal.
class SpTcrvsrfPARALgenINFO : public SpTlnDIMgenINFO {
public:
    SpTcrvsrfPARALgenINFO() : SpTlnDIMgenINFO(kGenPlaneDistance) {}
    SpTcrvsrfPARALgenINFO(const double* P1, const double* P2, const double* first, const double* second,
                          const double* label, const double* view, const double* up)
        : SpTlnDIMgenINFO(kGenPlaneDistance, {P1, P2, first, second}, label, view, up) {}
};

// The distance between two parallel lines of the line direction.
class SpTcrvTANGgenINFO : public SpTlnDIMgenINFO {
public:
    SpTcrvTANGgenINFO() : SpTlnDIMgenINFO(kGenTangent) {}
    SpTcrvTANGgenINFO(const double* P1, const double* P2, const double* line, const double* label,
                      const double* view, const double* up)
        : SpTlnDIMgenINFO(kGenTangent, {P1, P2, line}, label, view, up) {}
};

// Round, fillet and chamfer dimensions: two points and the normal of the dimension plane.
class SpTchamferGENinfo : public SpTpointsGENinfo {
public:
    SpTchamferGENinfo() : SpTpointsGENinfo(kGenChamfer) {}
    SpTchamferGENinfo(const double* P1, const double* P2, const double* normal, const double* label,
                      const double* view, const double* up)
        : SpTpointsGENinfo(kGenChamfer, {P1, P2, normal}, label, view, up) {}
};

// Kind 5: circle flag, centre, axis, point on the curve.
class SpTradGENinfo : public SpTdimGENinfo {
public:
    SpTradGENinfo() : SpTdimGENinfo(kGenRadius) {}
    void scale(double factor) override;

    uint8_t circleFlag = 1;
    double centre[3] = {0, 0, 0};
    double axis[3] = {0, 0, 1};
    double curvePoint[3] = {0, 0, 0};

protected:
    bool readFields(SpTdbREADstream& in) override;
    void writeFields(SpTdbWRITEstream& out) const override;
};

// Kind 6: vertex, two arm directions, flag, two points.
class SpTangGENinfo : public SpTdimGENinfo {
public:
    SpTangGENinfo() : SpTdimGENinfo(kGenAngle) {}
    void scale(double factor) override;

    double vertex[3] = {0, 0, 0};
    double arms[6] = {1, 0, 0, 0, 1, 0};
    uint8_t flag = 0;
    double points[6] = {};

protected:
    bool readFields(SpTdbREADstream& in) override;
    void writeFields(SpTdbWRITEstream& out) const override;
};

// Kind 7: axis letter, points (x, y, z, ordinate value) and one label offset per point.
class SpTordGENinfo : public SpTdimGENinfo {
public:
    SpTordGENinfo() : SpTdimGENinfo(kGenOrdinate) {}
    void scale(double factor) override;

    uint8_t axisLetter = 'X';
    SpTbasicARRAY<double> points{4};
    SpTbasicARRAY<double> offsets{1};

protected:
    bool readFields(SpTdbREADstream& in) override;
    void writeFields(SpTdbWRITEstream& out) const override;
};

// Filled by the measuring code: rebuilds the dimension from the record.
using SpTdimREGENERATEhook = bool (*)(SpTdimGENinfo& record, SpTdbTOPent& dimension);
extern SpTdimREGENERATEhook dimRegenerateHook;

// A new record of the kind (null outside 0 to 8).
SpTdimGENinfo* makeDimGenInfo(int32_t kind);
// A new record, or null with ok false for a damaged one (unknown kinds included: the rest of the
// dimension could not be found after one).
SpTdimGENinfo* readDimGenInfo(SpTdbREADstream& in, bool& ok);
