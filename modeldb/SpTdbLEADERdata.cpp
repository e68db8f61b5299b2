// Arrowheads, leaders, arc leaders and witness records: polylines, boxes, scaling, records.
#include "modeldb/SpTdbLEADERdata.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbDRAWINGbase.h"

#include <cmath>
#include <utility>

namespace {

// Turns stored leader, arc and witness points into polylines separated by pen-up marks, and gives
// these records their scaling, boxes and stream handling. Leaders and arcs first find unit
// directions pointing out of the line at its ends, let the arrowheads append their shapes, pull
// the line back where a head needs room, and last apply the placement to the points they added.
// Until then the points stay in the record's own coordinates. Each write and read pair must keep
// the same order, because reading takes the values in sequence.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
// The octagon's diagonal coordinate, as the circle shapes have always used it.
constexpr double kCos45 = 0.7071067811865;

// Unit vector from b towards a. Coinciding points give the zero vector instead of a division by
// zero, and an arrowhead built on that direction collapses onto its reference point.
void unitOf(const double* a, const double* b, double* out)
{
    double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; ++k) out[k] = len > 0.0 ? d[k] / len : 0.0;
}

// base + a A + b B
void combine(const double* base, double a, const double* A, double b, const double* B, double* out)
{
    for (int k = 0; k < 3; ++k) out[k] = base[k] + a * A[k] + b * B[k];
}

void appendCombined(SpTpolylineSET& set, const double* base, double a, const double* A, double b, const double* B)
{
    double p[3];
    combine(base, a, A, b, B, p);
    set.appendPoint(p);
}

// Draws an octagon parallel to the xy plane at the centre's z. The ninth table entry repeats the
// first, which closes the outline.
void appendCircle(SpTpolylineSET& set, const double* centre, double radius)
{
    static const double cosines[9] = {1, kCos45, 0, -kCos45, -1, -kCos45, 0, kCos45, 1};
    static const double sines[9] = {0, kCos45, 1, kCos45, 0, -kCos45, -1, -kCos45, 0};
    for (int i = 0; i < 9; ++i)
        set.appendPoint(centre[0] + radius * cosines[i], centre[1] + radius * sines[i], centre[2]);
    set.appendPenUp();
}

// The closed triangle with its tip at P, base length back along D and half-width h.
void appendTriangle(SpTpolylineSET& set, const double* P, const double* D, const double* N, double length, double h)
{
    double B[3];
    combine(P, -length, D, 0.0, N, B);
    appendCombined(set, B, 0, D, h, N);
    set.appendPoint(P);
    appendCombined(set, B, 0, D, -h, N);
    appendCombined(set, B, 0, D, h, N);
    set.appendPenUp();
}

void appendRectangle(SpTpolylineSET& set, const double* M, const double* D, const double* N, double halfLength,
                     double h)
{
    appendCombined(set, M, halfLength, D, h, N);
    appendCombined(set, M, halfLength, D, -h, N);
    appendCombined(set, M, -halfLength, D, -h, N);
    appendCombined(set, M, -halfLength, D, h, N);
    appendCombined(set, M, halfLength, D, h, N);
    set.appendPenUp();
}

bool placementIsIdentity(const SpTviewMATRIX& m)
{
    return isIdentityWithin(m, toleranceSettings.computationalAccuracy);
}

// The count is of single coordinates, not points, so this covers x, y and z alike.
void scalePoints(SpTbasicARRAY<double>& points, double factor)
{
    for (int32_t i = 0; i < points.count; ++i) points.items[i] *= factor;
}

void appendXYZ(SpTbasicARRAY<double>& points, double x, double y, double z)
{
    points.append(x);
    points.append(y);
    points.append(z);
}

// A point pulled back from the tip by the arrowhead's length along the unit direction.
void endPoint(const double* tip, bool arrow, const SpTdbARROWdata& head, const double* direction, double* out)
{
    // A head that does not pull back, or one that is switched off, leaves the line running right
    // up to the tip.
    const double back = arrow && head.pullsBack() ? head.length : 0.0;
    combine(tip, -back, direction, 0.0, direction, out);
}

// Turns the xy part of a direction by an angle about z.
void turnAboutZ(double* v, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    // The new x waits in a local because the next line still needs the old v[0].
    const double x = v[0] * c - v[1] * s;
    v[1] = v[0] * s + v[1] * c;
    v[0] = x;
}

} // namespace

// ---- arrowheads -----------------------------------------------------------------------------

bool SpTdbARROWdata::pullsBack() const
{
    // For these shapes the line stops short of the tip, so that it does not cross the inside of
    // the head. Every other kind lets the line reach the tip.
    return kind == kArrowCircle || kind == kArrowFilledCircle || kind == kArrowRectangle ||
           kind == kArrowFilledRectangle || kind == kArrowOpenTriangle;
}

// P is the tip and D the unit direction in which the head points, so bodies lie at negative
// multiples of D. For tip (10, 0), D = (1, 0), length 4 and width 2, the base centre is (6, 0) and
// the corners are (6, -1) and (6, 1).
void SpTdbARROWdata::appendShape(const double* P, const double* D, SpTpolylineSET& set) const
{
    // D turned a quarter clockwise in the xy plane; it has unit length only while D has no z part.
    const double N[3] = {D[1], -D[0], 0.0};
    const double L = length, h = width / 2;
    double c[3];
    switch (kind) {
    case kArrowWedge: {
        double B[3];
        combine(P, -L, D, 0, N, B);
        appendCombined(set, B, 0, D, h, N);
        set.appendPoint(P);
        appendCombined(set, B, 0, D, -h, N);
        set.appendPenUp();
        return;
    }
    case kArrowFilledTriangle: {
        // Three nested outlines stand in for a fill. With L = 10 their tips lie 0, 3 and 6 behind
        // P and their bases 10, 9 and 8 behind it.
        const double tips[3] = {0.0, 0.3, 0.6}, sizes[3] = {1.0, 0.6, 0.2};
        for (int i = 0; i < 3; ++i) {
            combine(P, -tips[i] * L, D, 0, N, c);
            appendTriangle(set, c, D, N, sizes[i] * L, sizes[i] * h);
        }
        return;
    }
    case kArrowNone:
        return;
    case kArrowCircle:
        // The centre sits one radius behind the tip, so the circle touches P. The size comes from
        // the width alone.
        combine(P, -h, D, 0, N, c);
        appendCircle(set, c, h);
        return;
    case kArrowFilledCircle:
        combine(P, -h, D, 0, N, c);
        for (double r : {h, 2 * h / 3, h / 3}) appendCircle(set, c, r);
        return;
    case kArrowRectangle:
        // Centred half a length back, the front edge passes through the tip and the rear edge lies
        // a full length behind it.
        combine(P, -L / 2, D, 0, N, c);
        appendRectangle(set, c, D, N, L / 2, h);
        return;
    case kArrowFilledRectangle:
        combine(P, -L / 2, D, 0, N, c);
        // Concentric outlines at full, two-thirds and one-third size; L = 6 and h = 1.5 give half
        // sizes 3 x 1.5, 2 x 1 and 1 x 0.5.
        for (const auto& [halfLength, halfWidth] : {std::pair{L / 2, h}, std::pair{L / 3, 2 * h / 3}, std::pair{L / 6, h / 3}})
            appendRectangle(set, c, D, N, halfLength, halfWidth);
        return;
    case kArrowSlash:
        // The stroke is centred on P and reaches half a length to either side, unlike the heads
        // that lie wholly behind the tip.
        appendCombined(set, P, -L / 2, D, h, N);
        appendCombined(set, P, L / 2, D, -h, N);
        set.appendPenUp();
        return;
    case kArrowIntegral: {
        // Factors along D and N for an S-shaped stroke through P; the two tables are
        // odd-symmetric, so both halves match.
        const double a[6] = {1, 0.6, 0.2, -0.2, -0.6, -1}, b[6] = {-1, -0.8, -0.4, 0.4, 0.8, 1};
        for (int i = 0; i < 6; ++i) appendCombined(set, P, L / 2 * a[i], D, h * b[i], N);
        set.appendPenUp();
        return;
    }
    case kArrowDimensionOrigin:
        // Centred on P itself, not one radius behind it.
        appendCircle(set, P, h);
        return;
    default:
        // The open triangle, and any kind value without a case of its own, is drawn as a single
        // closed triangle.
        appendTriangle(set, P, D, N, L, h);
        return;
    }
}

void SpTdbARROWdata::scale(double factor)
{
    length *= factor;
    width *= factor;
}

bool SpTdbARROWdata::writeNative(SpTdbWRITEstream& out) const
{
    out.writeValue(kind);
    out.writeValue(length);
    return out.writeValue(width);
}

bool SpTdbARROWdata::readNative(SpTdbREADstream& in)
{
    return in.readValue(kind) && in.readValue(length) && in.readValue(width);
}

// ---- point arrays ---------------------------------------------------------------------------

bool writePointArray(SpTdbWRITEstream& out, const SpTbasicARRAY<double>& points)
{
    writeArrayHeader(out, arrayHeaderOf(points));
    // The count is in doubles, three to a point, so two points take 48 bytes.
    if (points.count > 0) out.writeBytes(points.items, 8 * static_cast<size_t>(points.count));
    return !out.failed();
}

bool readPointArray(SpTdbREADstream& in, SpTbasicARRAY<double>& points)
{
    SpTarrayHEADER header;
    // A count that is not a multiple of three is refused, since the rest of the code reads whole
    // points: 6 passes as two points, 7 fails.
    if (!readArrayHeader(in, header, 8) || header.count % 3 != 0) return false;
    // The header must be applied before the bytes are read, because they go straight into the
    // array's storage.
    applyArrayHeader(points, header);
    return header.count == 0 || in.readBytes(points.items, 8 * static_cast<size_t>(header.count));
}

// ---- leaders --------------------------------------------------------------------------------

void SpTdbLEADERdata::appendPoint(double x, double y, double z)
{
    appendXYZ(points, x, y, z);
}

void SpTdbLEADERdata::appendPolylines(SpTpolylineSET& set) const
{
    const int32_t n = pointCount();
    if (n < 2) return;
    // Remembers where this leader starts in the shared set, so that the placement at the end
    // leaves earlier polylines alone.
    const int32_t first = set.pointCount();
    double d01[3], d10[3], dLast[3];
    // Each direction points from the neighbouring point to the tip. With just two points the last
    // point is also the second, and dLast equals d10.
    unitOf(point(0), point(1), d01);
    unitOf(point(1), point(0), d10);
    unitOf(point(n - 1), point(n - 2), dLast);
    if (arrowAtFirst) arrows[0].appendShape(point(0), d01, set);
    if (arrowAtSecond) arrows[1].appendShape(point(1), d10, set);
    if (arrowAtLast) arrows[2].appendShape(point(n - 1), dLast, set);
    double p[3];
    // The first segment is a polyline of its own because its second end may be pulled back. For
    // points (0, 0), (10, 0), (10, 5) and a circle of length 2 at the first, it runs from (2, 0)
    // to (10, 0).
    endPoint(point(0), arrowAtFirst, arrows[0], d01, p);
    set.appendPoint(p);
    endPoint(point(1), arrowAtSecond, arrows[1], d10, p);
    set.appendPoint(p);
    set.appendPenUp();
    if (n >= 3) {
        // The rest starts again at the unshortened second point, so the bend stays in place even
        // when a head sits there.
        for (int32_t i = 1; i < n - 1; ++i) set.appendPoint(point(i));
        endPoint(point(n - 1), arrowAtLast, arrows[2], dLast, p);
        set.appendPoint(p);
        set.appendPenUp();
    }
    if (!placementIsIdentity(placement)) set.transformFrom(first, placement);
}

void SpTdbLEADERdata::widenBox(SpTboxREC& box) const
{
    // The stored points alone decide the box; arrowheads add nothing to it.
    widenBoxByPoints(box, points.items, pointCount(), &placement);
}

void SpTdbLEADERdata::scale(double factor)
{
    const uint8_t flags[3] = {arrowAtFirst, arrowAtSecond, arrowAtLast};
    // A head that is switched off keeps its old size; it is neither drawn nor written.
    for (int i = 0; i < 3; ++i)
        if (flags[i]) arrows[i].scale(factor);
    scalePoints(points, factor);
    scaleTranslation(placement, factor);
}

bool SpTdbLEADERdata::writeNative(SpTdbWRITEstream& out) const
{
    const uint8_t flags[3] = {arrowAtFirst, arrowAtSecond, arrowAtLast};
    // The flags come first because they tell the reader which of the three heads follow.
    out.writeBytes(flags, 3);
    for (int i = 0; i < 3; ++i)
        if (flags[i]) arrows[i].writeNative(out);
    writePointArray(out, points);
    placement.writeNative(out);
    out.writeValue(lineFont);
    out.writeValue(secondExportValue);
    return !out.failed();
}

bool SpTdbLEADERdata::readNative(SpTdbREADstream& in)
{
    if (!in.readValue(arrowAtFirst) || !in.readValue(arrowAtSecond) || !in.readValue(arrowAtLast)) return false;
    const uint8_t flags[3] = {arrowAtFirst, arrowAtSecond, arrowAtLast};
    for (int i = 0; i < 3; ++i)
        if (flags[i] && !arrows[i].readNative(in)) return false;
    if (!readPointArray(in, points) || !placement.readNative(in)) return false;
    // Records before version 120 end at the placement, so the last two fields keep the values they
    // already have.
    if (in.version() < 120) return true;
    return in.readValue(lineFont) && in.readValue(secondExportValue);
}

// ---- arc leaders ----------------------------------------------------------------------------

namespace {

// The arc plane of a record: angles about the centre measured from P0.
struct SpTarcPLANE {
    // Borrowed from the record, not copied, so the plane must not outlive it.
    const double* centre;
    // Unit direction from the centre to P0, the zero of all angles.
    double u[3];
    // u turned a quarter counterclockwise in xy; with u it forms the axes that angle() projects
    // on.
    double w[3];
    bool ccw;

    double angle(const double* q) const
    {
        const double d[3] = {q[0] - centre[0], q[1] - centre[1], q[2] - centre[2]};
        double a = std::atan2(d[0] * w[0] + d[1] * w[1] + d[2] * w[2], d[0] * u[0] + d[1] * u[1] + d[2] * u[2]);
        // Moves atan2's negative half up by a full turn, so angles run from 0 to 2 pi.
        if (a < 0.0) a += 2 * kPi;
        return a;
    }
    double sweep(const double* a, const double* b) const
    {
        // The signed turn from a to b: never negative when counterclockwise, never positive
        // otherwise. From 350 to 10 degrees the raw difference is -340, which becomes 20
        // counterclockwise and stays -340 clockwise. Equal angles give 0, not a full circle.
        double s = angle(b) - angle(a);
        if (ccw && s < 0.0) s += 2 * kPi;
        if (!ccw && s > 0.0) s -= 2 * kPi;
        return s;
    }
    // From S to E with the chords of at most 8 degrees, then a pen-up mark.
    void appendArc(const double* S, const double* E, double radius, SpTpolylineSET& set) const
    {
        const double k = sweep(S, E);
        set.appendPoint(S);
        if (std::fabs(k) > 8 * kDegree) {
            // The division rounds down, and the sweep is then shared out evenly: 20 degrees gives
            // d = 2, hence one inner point at 10 degrees.
            const int d = static_cast<int>(std::fabs(k) / (8 * kDegree));
            const double start = angle(S);
            for (int j = 1; j < d; ++j) {
                // k keeps its sign, so the steps follow the direction of turn. The end points are
                // appended as given, and the radius shapes just the points between them.
                const double a = start + j * k / d;
                appendCombined(set, centre, radius * std::cos(a), u, radius * std::sin(a), w);
            }
        }
        set.appendPoint(E);
        set.appendPenUp();
    }
};

} // namespace

void SpTdbARCdata::appendPoint(double x, double y, double z)
{
    appendXYZ(points, x, y, z);
}

void SpTdbARCdata::appendPolylines(double radius, SpTpolylineSET& set) const
{
    const int32_t n = pointCount();
    if (n < 2) return;
    const int32_t first = set.pointCount();
    const double s = counterClockwise ? 1.0 : -1.0;
    // Tilts each head by 4 degrees towards the inside of the arc, so that its straight body
    // follows the curve more closely than along the plain tangent.
    const double turn = 4 * kDegree * s;
    const double* P0 = point(0);
    const double* P1 = point(1);
    const double v0[3] = {P0[0] - centre[0], P0[1] - centre[1], 0.0};
    const double v1[3] = {P1[0] - centre[0], P1[1] - centre[1], 0.0};
    const double zero[3] = {0, 0, 0};
    // Tangents pointing out of the arc at both ends. For a counterclockwise arc starting at (1, 0)
    // around the origin, a0 is (0, -1), against the direction of travel; a1 points onward past P1.
    const double a0[3] = {s * v0[1], -s * v0[0], 0.0};
    const double a1[3] = {-s * v1[1], s * v1[0], 0.0};
    double T0[3], T1[3];
    unitOf(a0, zero, T0);
    unitOf(a1, zero, T1);
    turnAboutZ(T0, turn);
    turnAboutZ(T1, -turn);
    if (arrowAtStart) arrows[0].appendShape(P0, T0, set);
    if (arrowAtEnd) arrows[1].appendShape(P1, T1, set);
    double S[3], E[3];
    endPoint(P0, arrowAtStart, arrows[0], T0, S);
    endPoint(P1, arrowAtEnd, arrows[1], T1, E);

    SpTarcPLANE plane{centre, {}, {}, counterClockwise != 0};
    unitOf(P0, centre, plane.u);
    plane.w[0] = -plane.u[1];
    plane.w[1] = plane.u[0];
    plane.w[2] = 0.0;
    // g is the sweep between the true ends and k the one between the pulled-back ends, both in the
    // arc's own direction.
    const double g = plane.sweep(P0, P1);
    const double k = plane.sweep(S, E);
    // On a short arc the pulled-back ends can pass each other, and their sweep then wraps almost a
    // full turn. With g = 10 degrees and an overlap of 5, k is 355, which exceeds 11, so no arc is
    // drawn between the heads.
    if (std::fabs(g) * 1.1 > std::fabs(k)) plane.appendArc(S, E, radius, set);
    // The extension carries the arc on from P1 itself, in the same direction of turn, to the third
    // point.
    if (extension && n >= 3) plane.appendArc(P1, point(2), radius, set);
    // The straight tail begins where the last arc ended and needs at least one further point to be
    // drawn.
    const int32_t tailFrom = extension ? 2 : 1;
    if (n > tailFrom + 1) {
        for (int32_t i = tailFrom; i < n; ++i) set.appendPoint(point(i));
        set.appendPenUp();
    }
    if (!placementIsIdentity(placement)) set.transformFrom(first, placement);
}

void SpTdbARCdata::midPoint(double* out) const
{
    // Without two points there is no sweep to halve, so the centre serves as the answer.
    if (pointCount() < 2) {
        for (int k = 0; k < 3; ++k) out[k] = centre[k];
        return;
    }
    SpTarcPLANE plane{centre, {}, {}, counterClockwise != 0};
    unitOf(point(0), centre, plane.u);
    plane.w[0] = -plane.u[1];
    plane.w[1] = plane.u[0];
    plane.w[2] = 0.0;
    // Turns the first point about the centre by half the sweep, which keeps its own distance as
    // the radius. From (2, 0) to (0, 2) around the origin this gives about (1.41, 1.41)
    // counterclockwise and (-1.41, -1.41) clockwise. The placement is not applied.
    const double half = plane.sweep(point(0), point(1)) / 2;
    const double d[3] = {point(0)[0] - centre[0], point(0)[1] - centre[1], point(0)[2] - centre[2]};
    const double perp[3] = {-d[1], d[0], 0.0};
    combine(centre, std::cos(half), d, std::sin(half), perp, out);
}

void SpTdbARCdata::widenBox(SpTboxREC& box) const
{
    widenBoxByPoints(box, points.items, pointCount(), &placement);
}

void SpTdbARCdata::scale(double factor)
{
    if (arrowAtStart) arrows[0].scale(factor);
    if (arrowAtEnd) arrows[1].scale(factor);
    scalePoints(points, factor);
    // The centre must scale with the points, or the angles and the distance between them would
    // change. The drawing radius is an argument of appendPolylines, so the caller has to scale it.
    for (double& c : centre) c *= factor;
    scaleTranslation(placement, factor);
}

bool SpTdbARCdata::writeNative(SpTdbWRITEstream& out) const
{
    const uint8_t flags[4] = {arrowAtStart, arrowAtEnd, counterClockwise, extension};
    // All four flags are stored, but only the first two decide whether head records follow.
    out.writeBytes(flags, 4);
    if (arrowAtStart) arrows[0].writeNative(out);
    if (arrowAtEnd) arrows[1].writeNative(out);
    writePointArray(out, points);
    out.writeBytes(centre, sizeof centre);
    placement.writeNative(out);
    out.writeValue(lineFont);
    out.writeValue(secondExportValue);
    return !out.failed();
}

bool SpTdbARCdata::readNative(SpTdbREADstream& in)
{
    if (!in.readValue(arrowAtStart) || !in.readValue(arrowAtEnd) || !in.readValue(counterClockwise) ||
        !in.readValue(extension))
        return false;
    if (arrowAtStart && !arrows[0].readNative(in)) return false;
    if (arrowAtEnd && !arrows[1].readNative(in)) return false;
    if (!readPointArray(in, points) || !in.readBytes(centre, sizeof centre) || !placement.readNative(in)) return false;
    if (in.version() < 120) return true;
    return in.readValue(lineFont) && in.readValue(secondExportValue);
}

// ---- witness records ------------------------------------------------------------------------

void SpTdbWITNESSdata::appendPoint(double x, double y, double z)
{
    appendXYZ(points, x, y, z);
}

void SpTdbWITNESSdata::appendPolylines(SpTpolylineSET& set) const
{
    int32_t appended = 0;
    // Points are taken in pairs, each pair a separate line. With five points and the first one
    // unused, the lines are 1-2 and 3-4.
    for (int32_t i = useFirstPoint ? 0 : 1; i < pointCount(); ++i) {
        double p[3] = {points.items[3 * i], points.items[3 * i + 1], points.items[3 * i + 2]};
        // Works on a copy, so the stored points stay in the record's own coordinates.
        placement.transformPoint(p);
        set.appendPoint(p);
        if (++appended % 2 == 0) set.appendPenUp();
    }
}

void SpTdbWITNESSdata::draw() const
{
    const int32_t first = useFirstPoint ? 0 : 1;
    const int32_t count = pointCount() - first;
    // Leaves before the matrix is pushed. An empty array with the first point unused gives -1
    // here.
    if (count <= 0) return;
    glPushMatrixHook();
    glMultMatrixHook(placement);
    // The stored points go out untransformed, since the matrix pushed above carries the placement.
    // The pop must follow even when no drawing hook is set.
    if (annotationHooks.drawArrays) annotationHooks.drawArrays(kGlLines, points.items, first, count);
    glPopMatrixHook();
}

void SpTdbWITNESSdata::widenBox(SpTboxREC& box) const
{
    // The first point counts towards the box even when useFirstPoint keeps it out of the drawing.
    widenBoxByPoints(box, points.items, pointCount(), &placement);
}

void SpTdbWITNESSdata::scale(double factor)
{
    scalePoints(points, factor);
    scaleTranslation(placement, factor);
}

bool SpTdbWITNESSdata::writeNative(SpTdbWRITEstream& out) const
{
    writePointArray(out, points);
    out.writeValue(useFirstPoint);
    placement.writeNative(out);
    out.writeValue(exportByte);
    return !out.failed();
}

bool SpTdbWITNESSdata::readNative(SpTdbREADstream& in)
{
    // The chain stops at the first failed read, leaving the later fields as they were. The order
    // mirrors writeNative, and no version check applies here.
    return readPointArray(in, points) && in.readValue(useFirstPoint) && placement.readNative(in) &&
           in.readValue(exportByte);
}
