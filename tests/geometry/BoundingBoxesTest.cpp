// Box operations, tight and loose curve boxes, surface boxes and sizes, balanced direction
// lengths and parameter tolerances, angular intervals.
#include "geometry/BoundingBoxes.h"

#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include "CurveFixtures.h"
#include "SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

using Crv = SpTrefHOLDER<SpTgeomBSPLcrv>;
using Srf = SpTrefHOLDER<SpTgeomBSPLsrf>;

namespace {

// Builds the box by extending an empty 3D box with two points, so the box's own min and max logic
// orders the corners and a caller may pass them in either order.
SpTboxREC box3(double x0, double y0, double z0, double x1, double y1, double z1)
{
    SpTboxREC b(3);
    const double a[3] = {x0, y0, z0}, c[3] = {x1, y1, z1};
    extendBoxByPoint(&b, a);
    extendBoxByPoint(&b, c);
    return b;
}

// Compares x and y alone, which lets the same check serve planar and spatial boxes; a wrong z
// range passes unnoticed here. The default tolerance suits coordinates of about unit size.
void expectBox(const SpTboxREC* b, double x0, double y0, double x1, double y1, double tol = 1e-14)
{
    EXPECT_NEAR(b->minCorner[0], x0, tol);
    EXPECT_NEAR(b->minCorner[1], y0, tol);
    EXPECT_NEAR(b->maxCorner[0], x1, tol);
    EXPECT_NEAR(b->maxCorner[1], y1, tol);
}

} // namespace

TEST(Boxes, CopiesPointAtTheirOwnCorner)
{
    SpTboxREC a = box3(0, 0, 0, 1, 2, 3);
    SpTboxREC b(a);
    // maxRef has to point into the same object's maxCorner. A plain memberwise copy would carry
    // over the source's address, and extending the copy would then write into the source.
    EXPECT_EQ(b.maxRef, b.maxCorner);
    // Starts with another dimension, so the assignment has to replace existing state as well as
    // set the pointer anew.
    SpTboxREC c(2);
    c = a;
    EXPECT_EQ(c.maxRef, c.maxCorner);
    const double far[3] = {5, 5, 5};
    extendBoxByPoint(&b, far);
    EXPECT_EQ(a.maxCorner[0], 1.0); // the source is untouched
}

TEST(Boxes, CornersSizesAndComparison)
{
    const SpTboxREC A = box3(0, 0, 0, 1, 2, 3), B = box3(0, 0.5, 0, 1, 2, 4);
    uint8_t flags[6];
    boxSidesCoincide(&A, &B, flags);
    // Three minimum sides come first, then three maximum sides. A and B differ in minimum y (0
    // against 0.5) and maximum z (3 against 4), hence zeros at indices 1 and 5.
    const uint8_t want[6] = {1, 0, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(flags[i], want[i]) << i;
    // Selector 1 takes the maximum and 0 the minimum of that axis, so {1, 0, 1} gives the corner
    // (1, 0, 3).
    const int32_t sel[3] = {1, 0, 1};
    double p[3];
    boxCornerBySelectors(&A, sel, p);
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(p[1], 0.0);
    EXPECT_EQ(p[2], 3.0);
    boxSize(&A, p);
    EXPECT_EQ(p[2], 3.0);
    // The measure is the product of the extents, here 1 * 2 * 3.
    EXPECT_EQ(boxMeasure(&A), 6.0);
    EXPECT_EQ(boxSmallestExtent(&A), 1.0);
    EXPECT_EQ(boxMaxAbsCoordinate(&A), 3.0);
    boxCentre(&A, p);
    EXPECT_EQ(p[1], 1.0);
    // A spatial box has corners 0 to 7, so 8 is refused; a planar one has 0 to 3, so 4 is refused
    // below.
    EXPECT_TRUE(boxCorner(&A, 7, p));
    EXPECT_EQ(p[2], 3.0);
    EXPECT_FALSE(boxCorner(&A, 8, p));
    SpTboxREC flat(2);
    EXPECT_FALSE(boxCorner(&flat, 4, p));
    int corners = 0;
    // Unlike boxCorner, the iterator does not shorten its run for a planar box: it steps through
    // eight corners even here.
    SpTboxCornerITER it;
    initBoxCornerIter(&it, &flat);
    while (nextBoxCorner(&it)) ++corners;
    EXPECT_EQ(corners, 8);
    // A box that holds no point yet must give zeros, not numbers worked out from its starting
    // corner values.
    SpTboxREC empty(3);
    EXPECT_EQ(boxMeasure(&empty), 0.0);
    EXPECT_EQ(boxMaxAbsCoordinate(&empty), 0.0);
    boxCentre(&empty, p);
    EXPECT_EQ(p[0], 0.0);
}

TEST(Boxes, InflatePadAndTransform)
{
    SpTboxREC b = box3(0, 5, 0, 10, 5, 1);
    // The factor applies to the whole extent and is shared by both sides: 0.1 of the x extent 10
    // is 1, so each side moves out by 0.5.
    inflateBox(&b, 0.1);
    EXPECT_EQ(b.minCorner[0], -0.5);
    EXPECT_EQ(b.maxCorner[0], 10.5);
    padDegenerateBoxDimensions(&b);
    EXPECT_EQ(b.minCorner[1], -1e-8);
    EXPECT_EQ(b.maxCorner[1], 1e-8);

    SpTboxREC flat(2);
    const double q[3] = {1, 0, 0}, r[3] = {2, 1, 0};
    extendBoxByPoint(&flat, q);
    extendBoxByPoint(&flat, r);
    SpTboxREC turned(flat);
    // A quarter turn about axis 2 (z) maps (x, y) to (-y, x), so the box from (1, 0) to (2, 1)
    // becomes (-1, 1) to (0, 2). It stays in its plane and therefore stays planar.
    transformBox(&turned, SpTviewMATRIX(M_PI / 2, 2));
    EXPECT_EQ(turned.dimension, 2);
    expectBox(&turned, -1, 1, 0, 2);
    // A turn about axis 0 (x) lifts the box out of the xy plane, so the result has to become
    // three-dimensional.
    transformBox(&flat, SpTviewMATRIX(M_PI / 2, 0));
    EXPECT_EQ(flat.dimension, 3);
}

// A turned, scaled and moved box is exactly the box of its eight corners moved one by one.
TEST(Boxes, TransformedBoxIsTheBoxOfItsMovedCorners)
{
    const double axis[3] = {1, 2, -0.5}, at[3] = {0.3, -7, 2};
    SpTviewMATRIX turn(at, axis, 0.7);
    turn.m[0][0] *= 1.5;
    // 1e6 / 3 has no exact double, so the large shift forces rounding in the sums; a transform
    // that adds its terms in another order could then differ in the last bits.
    turn.m[3][1] += 1e6 / 3;
    const SpTboxREC boxes[] = {box3(-1.25, 0.1, 3, 2, 1e-3, 40.75), box3(1e5, -3, -1e-7, 1e5 + 1e-9, 8, 1e-7)};
    for (const SpTboxREC& box : boxes) {
        SpTboxREC byCorners(3);
        for (int k = 0; k < 8; ++k) {
            double p[3];
            // Bit i of k picks the maximum on axis i: k = 5 (binary 101) gives maximum x, minimum
            // y, maximum z.
            for (int i = 0; i < 3; ++i) p[i] = (k >> i) & 1 ? box.maxCorner[i] : box.minCorner[i];
            turn.transformPoint(p);
            extendBoxByPoint(&byCorners, p);
        }
        SpTboxREC moved(box);
        transformBox(&moved, turn);
        for (int i = 0; i < 3; ++i) {
            // The comparison is exact on purpose. Whatever way transformBox takes, it must round
            // just as moving the corners one by one does.
            EXPECT_EQ(moved.minCorner[i], byCorners.minCorner[i]) << i;
            EXPECT_EQ(moved.maxCorner[i], byCorners.maxCorner[i]) << i;
        }
    }
}

TEST(Boxes, LineIntervals)
{
    const SpTboxREC b = box3(0, 0, 0, 1, 1, 1);
    double iv[2];
    // The interval is in line parameters: starting at x = -1 with direction (1, 0, 0), the line
    // enters at x = 0 for t = 1 and leaves at x = 1 for t = 2.
    const double o[3] = {-1, 0.5, 0.5}, d[3] = {1, 0, 0};
    boxLineInterval(&b, iv, o, d);
    EXPECT_EQ(iv[0], 1.0);
    EXPECT_EQ(iv[1], 2.0);
    // Parallel to x at y = 2, the line never meets the box; DBL_MAX as the start marks the empty
    // interval.
    const double miss[3] = {-1, 2, 0.5};
    boxLineInterval(&b, iv, miss, d);
    EXPECT_EQ(iv[0], DBL_MAX);
    const double face[3] = {-1, 1, 0.5}; // on a face, parallel to it: inside
    boxLineInterval(&b, iv, face, d);
    EXPECT_EQ(iv[1], 2.0);
    const double diag[3] = {1, 1, 1};
    const double origin[3] = {0, 0, 0};
    boxExtentAlongLine(&b, iv, origin, diag);
    EXPECT_NEAR(iv[0], 0.0, 1e-15);
    // The result counts multiples of the direction vector, not distance: the far corner (1, 1, 1)
    // is at 1, although it lies sqrt(3) away.
    EXPECT_NEAR(iv[1], 1.0, 1e-15);
}

TEST(Boxes, TightAndLooseCurveBoxes)
{
    // Points are unweighted xyz triples, and each box is listed as min x, min y, max x, max y. In
    // the first case the two parabolas rise only halfway to their middle control points, so y = 2
    // and -2 shrink to 1 and -1. In the second, the inner knot gives a first Bezier piece with y
    // values 0, 2, 1, whose peak at t = 2/3 is 4/3.
    struct Case {
        int degree;
        std::vector<double> knots, points, weights;
        double loose[4], tight[4];
    } cases[] = {
        {2, {0, 0, 0, 1, 1, 2, 2, 2}, {0, 0, 0, 1, 2, 0, 2, 0, 0, 3, -2, 0, 4, 0, 0}, {},
         {0, -2, 4, 2}, {0, -1, 4, 1}},
        {2, {0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 2, 0, 0, 3, -2, 0}, {}, {0, -2, 3, 2}, {0, -2, 3, 4.0 / 3}},
        // Two rational quarter circles from (1, 0) over (0, 1) to (-1, 0).
        {2, {0, 0, 0, 1, 1, 2, 2, 2}, {1, 0, 0, 1, 1, 0, 0, 1, 0, -1, 1, 0, -1, 0, 0},
         {1, std::sqrt(0.5), 1, std::sqrt(0.5), 1}, {-1, 0, 1, 1}, {-1, 0, 1, 1}},
        // A knot run longer than p + 1 (files hold such curves) has no Bezier pieces: the tight
        // box falls back on the control points.
        {2, {0, 0, 0, 1, 1, 1, 1, 2, 2, 2}, {0, 0, 0, 1, 2, 0, 2, 0, 0, 3, -2, 0, 4, 0, 0, 5, 1, 0, 6, 0, 0}, {},
         {0, -2, 6, 2}, {0, -2, 6, 2}},
    };
    for (const Case& k : cases) {
        // Stored points are planar and homogeneous: z is dropped, x and y are multiplied by the
        // weight, and the weight itself follows only for rational curves.
        std::vector<double> stored;
        for (size_t i = 0; i < k.points.size() / 3; ++i) {
            const double w = k.weights.empty() ? 1.0 : k.weights[i];
            stored.push_back(k.points[3 * i] * w);
            stored.push_back(k.points[3 * i + 1] * w);
            if (!k.weights.empty()) stored.push_back(w);
        }
        Crv c(qvxtest::makeCurve(k.degree, k.knots, stored, !k.weights.empty(), true));
        // Made three-dimensional on purpose, so the check below shows that computeCurveBox takes
        // over the dimension of the planar curve.
        SpTboxREC loose(3);
        computeCurveBox(&loose, *c, false);
        EXPECT_EQ(loose.dimension, 2);
        expectBox(&loose, k.loose[0], k.loose[1], k.loose[2], k.loose[3]);
        const SpTboxREC* tight = c->getBoundingBox(true);
        expectBox(tight, k.tight[0], k.tight[1], k.tight[2], k.tight[3]);
        EXPECT_EQ(c->boxTight, 1);
        // The extent comes from the tight box just requested. The second case tells them apart:
        // its tight height is 4/3 + 2 = 10/3, its loose height 4.
        EXPECT_NEAR(c->largestExtent(), std::fmax(k.tight[2] - k.tight[0], k.tight[3] - k.tight[1]), 1e-14);
    }
}

TEST(Boxes, BoxBySamplingHoldsTheCurve)
{
    Crv c(qvxtest::makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 2, 0, 0}, false, false));
    SpTboxREC b(3);
    extendBoxByTessellation(*c, &b);
    // Samples lie on the curve, so the box may fall a little short of the apex (1, 1) but can pass
    // it only by rounding. The end point is sampled too, which makes the maximum x exact.
    EXPECT_NEAR(b.maxCorner[1], 1.0, 1e-3); // the apex of the parabola
    EXPECT_LE(b.maxCorner[1], 1.0 + 1e-15);
    EXPECT_EQ(b.maxCorner[0], 2.0);
}

TEST(Boxes, SurfaceBoxesAndSizes)
{
    Srf s(qvxtest::makeCylinder(1, 2));
    const SpTboxREC* b = s->getBoundingBox();
    // A second request must return the same box object rather than a new one.
    EXPECT_EQ(s->getBoundingBox(), b);
    expectBox(b, -1, -1, 1, 1);
    EXPECT_EQ(s->largestExtent(), 2.0);
    EXPECT_EQ(s->smallestExtent(), 2.0);
    EXPECT_EQ(s->maxAbsCoordinate(), 2.0);
    // Lengths are measured on the control net: four sides of 2 give 8, where the true
    // circumference would be about 6.28.
    EXPECT_NEAR(s->directionLength(0), 8.0, 1e-14); // the square around the circle
    EXPECT_EQ(s->directionLength(1), 2.0);
    SpTboxREC view(3);
    surfaceControlBoxInView(&view, *s, SpTviewMATRIX::makeTranslation(0, 0, 5));
    EXPECT_EQ(view.minCorner[2], 5.0);
}

TEST(Boxes, BalancedLengthsAndParameterTolerances)
{
    // Net lengths 1000 along u and 2 along v.
    Srf s(qvxtest::makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1000, 0, 0, 0, 2, 0, 1000, 2, 0}));
    double lu, lv;
    EXPECT_EQ(s->balancedDirectionLengths(&lu, &lv), 1);
    // The net ratio is 500 to 1, yet the pair comes back as 100 to 1, so the longer direction is
    // held down for very stretched surfaces.
    EXPECT_EQ(lu, 100.0);
    EXPECT_EQ(lv, 1.0);
    // These settings are shared beyond this test, so the push needs its pop below. An ASSERT in
    // between could return early and leave the accuracy changed for later tests.
    toleranceSettings.pushAccuracy(1e-6);
    double t[2];
    s->parameterTolerances(t, toleranceSettings);
    EXPECT_NEAR(t[0], 1e-6, 1e-20);
    // Tolerances run against the balanced lengths: v is 100 times shorter than u, so its parameter
    // tolerance is 100 times wider.
    EXPECT_NEAR(t[1], 1e-4, 1e-18);

    // A net without length along v: the failure code, no NaN.
    Srf line(qvxtest::makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0}));
    // Both rows of the net coincide, so v has no length. Code 8 comes with both lengths set to 1,
    // which keeps the tolerances below finite.
    EXPECT_EQ(line->balancedDirectionLengths(&lu, &lv), 8);
    EXPECT_EQ(lu, 1.0);
    EXPECT_EQ(lv, 1.0);
    line->parameterTolerances(t, toleranceSettings);
    toleranceSettings.popAccuracy();
    EXPECT_TRUE(std::isfinite(t[0]) && std::isfinite(t[1]));
}

TEST(Boxes, AngularIntervals)
{
    const double r[2] = {-1, 1};
    // The second part starts inverted, that is empty, so the checks on it can pass only if the
    // split fills it.
    double first[2], second[2] = {DBL_MAX, -DBL_MAX};
    splitAngleRange(r, first, second);
    // The range from -1 to 1 crosses 0, so it falls into [0, 1] and a part that begins at 2 pi -
    // 1.
    EXPECT_EQ(first[0], 0.0);
    EXPECT_EQ(first[1], 1.0);
    EXPECT_NEAR(second[0], 2 * M_PI - 1, 1e-15);
    // A range wholly below 0 (a boundary at 270 degrees seen as -90) is that range a turn on.
    const double below[2] = {-M_PI / 2, -M_PI / 2};
    splitAngleRange(below, first, second);
    // A start greater than the end marks an empty part; the whole range is then in the second one.
    EXPECT_GT(first[0], first[1]);
    EXPECT_NEAR(second[0], 1.5 * M_PI, 1e-15);
    EXPECT_NEAR(second[1], 1.5 * M_PI, 1e-15);
    const double above[2] = {7, 8};
    splitAngleRange(above, first, second);
    EXPECT_GT(first[0], first[1]);
    EXPECT_NEAR(second[0], 7 - 2 * M_PI, 1e-15);
    EXPECT_NEAR(second[1], 8 - 2 * M_PI, 1e-15);
    double c[2];
    const double q[2] = {1, 2};
    complementAngleRange(q, c);
    // The complement starts where the range ends and runs on to its start one turn later, so its
    // end may exceed 2 pi.
    EXPECT_EQ(c[0], 2.0);
    EXPECT_NEAR(c[1], 1 + 2 * M_PI, 1e-15);
    const double w[2] = {6, 7};
    // Angles are tried a turn on as well: 0.5 + 2 pi is about 6.78 and lies in [6, 7], while 1.5 +
    // 2 pi is about 7.78 and does not.
    EXPECT_TRUE(angleInRange(w, 0.5));
    EXPECT_FALSE(angleInRange(w, 1.5));
    const double inverted[2] = {2, 1};
    // An inverted range counts as empty; it is not read as one that wraps through 0.
    EXPECT_FALSE(angleInRange(inverted, 1.5));
    const double range[2] = {0, 10};
    EXPECT_EQ(parameterDistance(range, 1, 9, false), 8.0);
    // In a periodic range the way leads across the seam: 9 to 10 and 0 to 1 make 2.
    EXPECT_EQ(parameterDistance(range, 9, 1, true), 2.0);
}
