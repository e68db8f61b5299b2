// The bounding box record: emptiness, extension, copies that point into themselves, and the
// box-extending point walker.
#include "geometry/SpTboxREC.h"

#include "foundation/SpTviewMATRIX.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

// An empty box is stored inverted, with minima at DBL_MAX and maxima at -DBL_MAX. The first point
// taken in then wins both comparisons on each axis, so extending needs no separate case for the
// first point.
TEST(SpTboxREC, FreshBoxIsEmpty)
{
    SpTboxREC box;
    EXPECT_TRUE(box.isEmpty());
    EXPECT_EQ(box.dimension, 3);
    EXPECT_EQ(box.maxRef, box.maxCorner);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(box.minCorner[i], DBL_MAX);
        EXPECT_EQ(box.maxCorner[i], -DBL_MAX);
    }
    const double origin[3] = {0, 0, 0};
    // The tolerance of 1.0 does not let the origin in, because emptiness wins over any closeness
    // to the stored corners.
    EXPECT_TRUE(isPointOutsideBox(&box, origin, 1.0)); // an empty box holds nothing
    EXPECT_EQ(boxLargestExtent(&box), 0.0);
    // A 2-D box starts with z at 0 on both corners instead of inverted, so its unused axis reads
    // as flat.
    SpTboxREC flat(2);
    EXPECT_EQ(flat.minCorner[2], 0.0);
    EXPECT_EQ(flat.maxCorner[2], 0.0);
}

TEST(SpTboxREC, ExtendingAnEmptyBoxGivesThePoint)
{
    SpTboxREC box;
    const double p[3] = {1, -2, 3};
    extendBoxByPoint(&box, p);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(box.minCorner[i], p[i]);
        EXPECT_EQ(box.maxCorner[i], p[i]);
    }
    SpTboxREC flat(2);
    extendBoxByPoint(&flat, p);
    EXPECT_EQ(flat.minCorner[2], 0.0); // z ignored in 2-D
    EXPECT_EQ(flat.maxCorner[2], 0.0);
    const double q[3] = {4, 0, -9};
    extendBoxByPoint(&flat, q);
    // x runs from 1 to 4 and y from -2 to 0, so the largest extent is 3. Had z been counted, 3
    // down to -9 would have given 12.
    EXPECT_EQ(boxLargestExtent(&flat), 3.0);
}

TEST(SpTboxREC, ExtendingByABoxTakesMinimaOfMinimaAndMaximaOfMaxima)
{
    auto boxOf = [](std::initializer_list<double> a, std::initializer_list<double> b, int dimension) {
        SpTboxREC box(dimension);
        extendBoxByPoint(&box, a.begin());
        extendBoxByPoint(&box, b.begin());
        return box;
    };
    SpTboxREC box = boxOf({0, 0, 0}, {2, 1, 1}, 3);
    // The argument is a temporary that lives until the end of this full expression, so its address
    // is good for this one call.
    extendBoxByBox(&box, &static_cast<const SpTboxREC&>(boxOf({1, -3, 0.5}, {5, 0, 0.75}, 3)));
    const double low[3] = {0, -3, 0}, high[3] = {5, 1, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(box.minCorner[i], low[i]);
        EXPECT_EQ(box.maxCorner[i], high[i]);
    }

    SpTboxREC untouched = box;
    SpTboxREC empty;
    // The inverted corners of an empty box lose each minimum and maximum, so adding one must leave
    // the target as it was.
    extendBoxByBox(&box, &empty);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(box.maxCorner[i], untouched.maxCorner[i]);

    SpTboxREC fresh;
    extendBoxByBox(&fresh, &untouched);
    EXPECT_EQ(fresh.minCorner[1], -3.0);
    EXPECT_EQ(fresh.maxCorner[0], 5.0);

    SpTboxREC flat(2); // a 2-D box keeps z at 0
    extendBoxByBox(&flat, &untouched);
    EXPECT_EQ(flat.minCorner[2], 0.0);
    EXPECT_EQ(flat.maxCorner[2], 0.0);
    EXPECT_EQ(flat.maxCorner[1], 1.0);
}

TEST(SpTboxREC, PointOnAFaceIsInside)
{
    SpTboxREC box;
    const double a[3] = {0, 0, 0}, b[3] = {10, 10, 10};
    extendBoxByPoint(&box, a);
    extendBoxByPoint(&box, b);
    const double onFace[3] = {10, 5, 5}, justOut[3] = {10.5, 5, 5};
    EXPECT_FALSE(isPointOutsideBox(&box, onFace, 0.0));
    EXPECT_TRUE(isPointOutsideBox(&box, justOut, 0.0));
    // 10.5 lies exactly 0.5 beyond the face at 10, so this pins the tolerance as inclusive.
    EXPECT_FALSE(isPointOutsideBox(&box, justOut, 0.5));
}

TEST(SpTboxREC, CopiesPointIntoThemselves)
{
    SpTboxREC box;
    const double p[3] = {1, 2, 3};
    extendBoxByPoint(&box, p);
    // maxRef is compared as an address: a plain memberwise copy would leave it aimed at the
    // source's maxCorner, and extending the copy could then change the source.
    SpTboxREC copy(box);
    EXPECT_EQ(copy.maxRef, copy.maxCorner);
    const double q[3] = {5, 5, 5};
    extendBoxByPoint(&copy, q);
    EXPECT_EQ(box.maxCorner[0], 1.0); // the source is untouched
    EXPECT_EQ(copy.maxCorner[0], 5.0);
    SpTboxREC assigned;
    assigned = copy;
    EXPECT_EQ(assigned.maxRef, assigned.maxCorner);
    EXPECT_EQ(assigned.maxCorner[2], 5.0);
    std::vector<SpTboxREC> boxes(3, box); // copies made by a container
    // Growing the vector may move its elements to new storage, and each moved box must again refer
    // to its own corner.
    boxes.push_back(copy);
    for (const auto& b : boxes) EXPECT_EQ(b.maxRef, b.maxCorner);
}

TEST(SpTcomputePTSbbox, BoxOfHomogeneousPointsInView)
{
    // (1, 2, 3) and (-1, 0, 5) stored with weights 2 and 1.
    const double pts[8] = {2, 4, 6, 2, -1, 0, 5, 1};
    SpTboxREC box;
    SpTcomputePTSbbox walk(pts, 4, false, 2, SpTdoubleSTRIDE{4}, &box);
    walk.forEachPoint();
    EXPECT_EQ(box.minCorner[0], -1.0);
    EXPECT_EQ(box.maxCorner[0], 1.0);
    EXPECT_EQ(box.maxCorner[2], 5.0);
    SpTviewMATRIX shift = SpTviewMATRIX::makeTranslation(10, 0, 0);
    SpTboxREC moved;
    // The step of 32 is in bytes, the same as four doubles above. The shift turns the x range -1
    // to 1 into 9 to 11.
    SpTcomputePTSbbox inView(pts, 4, false, 2, int64_t(32), &moved, &shift);
    inView.forEachPoint();
    EXPECT_EQ(moved.minCorner[0], 9.0);
    EXPECT_EQ(moved.maxCorner[0], 11.0);
}
