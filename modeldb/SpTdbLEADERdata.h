// The line pieces annotations embed: arrowheads, leaders (polylines with up to three
// arrowheads), arc leaders of angular dimensions and witness-line segment sets; each turns
// into polylines through its own placement, scales, and has a fixed native record.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTviewMATRIX.h"

#include <cstdint>

class SpTboxREC;
class SpTdbREADstream;
class SpTdbWRITEstream;
class SpTpolylineSET;

// Arrowhead forms as the IGES leader entity numbers them.
enum SpTarrowKIND : int32_t {
    kArrowWedge = 1,
    kArrowTriangle = 2,
    kArrowFilledTriangle = 3,
    kArrowNone = 4,
    kArrowCircle = 5,
    kArrowFilledCircle = 6,
    kArrowRectangle = 7,
    kArrowFilledRectangle = 8,
    kArrowSlash = 9,
    kArrowIntegral = 10,
    kArrowOpenTriangle = 11,
    kArrowDimensionOrigin = 12,
};

struct SpTdbARROWdata {
    int32_t kind = kArrowWedge;
    double length = 0.0;
    double width = 0.0;

    // Kinds whose line stops the arrowhead's length before the tip.
    bool pullsBack() const;
    // The shape at tip P pointing along unit D, each piece ended by a pen-up mark.
    void appendShape(const double* tip, const double* direction, SpTpolylineSET& set) const;
    void scale(double factor);
    bool writeNative(SpTdbWRITEstream& out) const;
    bool readNative(SpTdbREADstream& in);
};

// A polyline P0 .. Pn-1 with arrowheads at P0, P1 and the last point.
class SpTdbLEADERdata {
public:
    SpTdbLEADERdata() = default;

    int32_t pointCount() const { return points.count / 3; }
    const double* point(int32_t i) const { return points.items + 3 * i; }
    void appendPoint(double x, double y, double z);
    void appendPolylines(SpTpolylineSET& set) const;
    void widenBox(SpTboxREC& box) const;
    void scale(double factor);
    bool writeNative(SpTdbWRITEstream& out) const;
    bool readNative(SpTdbREADstream& in);

    uint8_t arrowAtFirst = 0;
    uint8_t arrowAtSecond = 0;
    uint8_t arrowAtLast = 0;
    SpTdbARROWdata arrows[3];
    SpTbasicARRAY<double> points{9};
    int32_t coordsPerPoint = 3;
    SpTviewMATRIX placement;
    int32_t lineFont = 1;
    int32_t secondExportValue = 2;
};

// A circular arc about a centre from P0 to P1 with arrowheads at both ends, an optional
// extension arc on to P2, and a tail through any further points.
class SpTdbARCdata {
public:
    SpTdbARCdata() = default;

    int32_t pointCount() const { return points.count / 3; }
    const double* point(int32_t i) const { return points.items + 3 * i; }
    void appendPoint(double x, double y, double z);
    void appendPolylines(double radius, SpTpolylineSET& set) const;
    // The point halfway along the arc from P0 to P1.
    void midPoint(double* out) const;
    void widenBox(SpTboxREC& box) const;
    void scale(double factor);
    bool writeNative(SpTdbWRITEstream& out) const;
    bool readNative(SpTdbREADstream& in);

    uint8_t arrowAtStart = 0;
    uint8_t arrowAtEnd = 0;
    uint8_t counterClockwise = 0;
    uint8_t extension = 0;
    SpTdbARROWdata arrows[2];
    SpTbasicARRAY<double> points{6};
    int32_t coordsPerPoint = 3;
    double centre[3] = {0, 0, 0};
    SpTviewMATRIX placement;
    int32_t lineFont = 1;
    int32_t secondExportValue = 2;
};

// Separate segments: the drawn points pair up; with useFirstPoint 0 the first point is not drawn.
class SpTdbWITNESSdata {
public:
    SpTdbWITNESSdata() = default;

    int32_t pointCount() const { return points.count / 3; }
    void appendPoint(double x, double y, double z);
    void appendPolylines(SpTpolylineSET& set) const;
    // GL_LINES through the placement.
    void draw() const;
    void widenBox(SpTboxREC& box) const;
    void scale(double factor);
    bool writeNative(SpTdbWRITEstream& out) const;
    bool readNative(SpTdbREADstream& in);

    SpTbasicARRAY<double> points{9};
    int32_t coordsPerPoint = 3;
    int32_t useFirstPoint = 0;
    SpTviewMATRIX placement;
    uint8_t exportByte = 0;
};

// Point arrays of the records: header and count doubles; counts must be whole points.
bool writePointArray(SpTdbWRITEstream& out, const SpTbasicARRAY<double>& points);
bool readPointArray(SpTdbREADstream& in, SpTbasicARRAY<double>& points);
// The fewest bytes of each record, for checking stored counts.
constexpr uint64_t kMinLeaderBytes = 3 + 13 + 128;
constexpr uint64_t kMinArcBytes = 4 + 13 + 24 + 128;
constexpr uint64_t kMinWitnessBytes = 13 + 4 + 128 + 1;
