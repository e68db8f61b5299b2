// B-spline curve and surface records: sizes from the record layout, exact round trips, the
// absent forms, old surface records, and damaged records refused before allocation.
#include "foundation/SpTdbSTREAM.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/BsplineRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

template <class Write>
Bytes written(Write write)
{
    SpTdbWRITEstream out(nullptr);
    write(out);
    return Bytes(out.buffer().begin(), out.buffer().end());
}

SpTdbREADstream& at(SpTdbREADstream& in, int32_t version)
{
    in.setContext(nullptr, version, nullptr);
    return in;
}

TEST(BsplineRecords, AbsentCurveAndSurfaceAreOneInt)
{
    const Bytes curve = written([](SpTdbWRITEstream& out) { writeBsplineCurve(out, nullptr); });
    const Bytes surface = written([](SpTdbWRITEstream& out) { writeBsplineSurface(out, nullptr); });
    EXPECT_EQ(curve, (Bytes{255, 0, 0, 0}));
    EXPECT_EQ(surface, curve);
    SpTdbREADstream in(curve.data(), curve.size());
    SpTgeomBSPLcrv* read = reinterpret_cast<SpTgeomBSPLcrv*>(1);
    EXPECT_TRUE(readBsplineCurve(at(in, 230), read));
    EXPECT_EQ(read, nullptr);
}

// 4 + 1 + 1 + 4 + 12 + 4 knots x 8 + 2 points x 2 x 8 = 86 bytes.
TEST(BsplineRecords, PlanarLineOfDegreeOneTakes86BytesAndComesBackExactly)
{
    const double a[3] = {1.5, -2.0, 0.0}, b[3] = {4.0, 7.25, 0.0};
    SpTrefHOLDER<SpTgeomBSPLcrv> line(makeLineBspline(a, b, 1, 2, false));
    const Bytes bytes = written([&](SpTdbWRITEstream& out) { writeBsplineCurve(out, line.get()); });
    ASSERT_EQ(bytes.size(), 86u);
    SpTdbREADstream in(bytes.data(), bytes.size());
    SpTrefHOLDER<SpTgeomBSPLcrv> read(readBsplineCurve(at(in, 230)));
    ASSERT_TRUE(read);
    EXPECT_EQ(in.offset(), 86u);
    EXPECT_EQ(read->is2D, 1);
    EXPECT_EQ(read->nonRational, 1);
    EXPECT_EQ(read->n(), 1);
    double end[3];
    read->getEndPoint(end);
    EXPECT_EQ(end[0], 4.0);
    EXPECT_EQ(end[1], 7.25);
    EXPECT_EQ(written([&](SpTdbWRITEstream& out) { writeBsplineCurve(out, read.get()); }), bytes);
}

// Up to version 90, 255 is an ordinary form code and the record follows.
TEST(BsplineRecords, Form255IsACurveInVersion90)
{
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    SpTrefHOLDER<SpTgeomBSPLcrv> line(makeLineBspline(a, b, 1, 3, false));
    line->form = 255;
    const Bytes bytes = written([&](SpTdbWRITEstream& out) { writeBsplineCurve(out, line.get()); });
    SpTdbREADstream old(bytes.data(), bytes.size());
    SpTrefHOLDER<SpTgeomBSPLcrv> read(readBsplineCurve(at(old, 90)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->form, 255);
    SpTdbREADstream current(bytes.data(), bytes.size());
    EXPECT_EQ(readBsplineCurve(at(current, 91)), nullptr);
}

TEST(BsplineRecords, SurfaceWithoutAnalyticFormEndsWithTheFlagAndOne)
{
    const double o[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    SpTrefHOLDER<SpTgeomBSPLsrf> patch(makePlanePatch(o, 2.0, U, 3.0, V));
    patch->setAnalyticForm(nullptr, true);
    const Bytes bytes = written([&](SpTdbWRITEstream& out) { writeBsplineSurface(out, patch.get()); });
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(Bytes(bytes.end() - 5, bytes.end()), (Bytes{1, 1, 0, 0, 0}));
    SpTdbREADstream in(bytes.data(), bytes.size());
    SpTrefHOLDER<SpTgeomBSPLsrf> read(readBsplineSurface(at(in, 230)));
    ASSERT_TRUE(read);
    EXPECT_EQ(in.offset(), bytes.size());
    EXPECT_EQ(read->analyticTried, 1);
    EXPECT_EQ(written([&](SpTdbWRITEstream& out) { writeBsplineSurface(out, read.get()); }), bytes);
}

TEST(BsplineRecords, OffsetSurfaceStaysAnOffset)
{
    const double o[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    SpTrefHOLDER<SpTgeomBSPLsrf> patch(makePlanePatch(o, 2.0, U, 3.0, V));
    SpTrefHOLDER<SpTgeomBSPLsrf> offset(new SpTbsplOFFSET(*patch, 0.75));
    const Bytes bytes = written([&](SpTdbWRITEstream& out) { writeBsplineSurface(out, offset.get()); });
    SpTdbREADstream in(bytes.data(), bytes.size());
    SpTrefHOLDER<SpTgeomBSPLsrf> read(readBsplineSurface(at(in, 230)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind(), kSrfOffset);
    EXPECT_EQ(static_cast<SpTbsplOFFSET*>(read.get())->offsetDistance, 0.75);
}

// Offsets into the 2-D line record: form 0, flags 4 and 5, doubles per point 6, n 10, degree 14,
// first knot 22.
TEST(BsplineRecords, DamagedCurveRecordsAreRefused)
{
    const double a[3] = {0, 0, 0}, b[3] = {1, 1, 0};
    SpTrefHOLDER<SpTgeomBSPLcrv> line(makeLineBspline(a, b, 1, 2, false));
    const Bytes good = written([&](SpTdbWRITEstream& out) { writeBsplineCurve(out, line.get()); });
    struct Damage {
        size_t offset;
        int32_t value;
        int width;
    };
    const Damage cases[] = {
        {4, 2, 1},             // a flag that is neither 0 nor 1
        {6, 3, 4},             // doubles per point that do not match the flags
        {10, 0x3fffffff, 4},   // more control points than the data holds
        {14, 200, 4},          // a degree beyond what evaluation supports
        {10, -5, 4},           // a negative count
    };
    for (const Damage& d : cases) {
        Bytes broken = good;
        std::memcpy(&broken[d.offset], &d.value, static_cast<size_t>(d.width));
        SpTdbREADstream in(broken.data(), broken.size());
        SpTgeomBSPLcrv* read = nullptr;
        EXPECT_FALSE(readBsplineCurve(at(in, 230), read)) << d.offset;
        EXPECT_EQ(read, nullptr);
    }
    Bytes decreasing = good;
    const double big = 5.0;
    std::memcpy(&decreasing[22], &big, 8);
    SpTdbREADstream in(decreasing.data(), decreasing.size());
    EXPECT_EQ(readBsplineCurve(at(in, 230)), nullptr);
    for (size_t n = 0; n < good.size(); ++n) {
        SpTdbREADstream cut(good.data(), n);
        EXPECT_EQ(readBsplineCurve(at(cut, 230)), nullptr) << n;
    }
}

} // namespace
