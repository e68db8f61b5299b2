// The generation records of dimensions: the inputs a dimension operation built a dimension
// from, kept with the dimension so that it can be rebuilt; their scaling and native records.
#pragma once
#include "foundation/SpTbasicARRAY.h"

#include <cstdint>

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
    // Rebuilds the dimension from the record; false while no measuring code can.
    virtual bool regenerate(SpTdbTOPent& /*dimension*/) { return false; }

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

protected:
    bool readFields(SpTdbREADstream& in) override;
    void writeFields(SpTdbWRITEstream& out) const override;

private:
    int32_t points = 0;
    int32_t directions = 0;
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

// A new record of the kind (null outside 0 to 8).
SpTdimGENinfo* makeDimGenInfo(int32_t kind);
// A new record, or null with ok false for a damaged one (unknown kinds included: the rest of the
// dimension could not be found after one).
SpTdimGENinfo* readDimGenInfo(SpTdbREADstream& in, bool& ok);
