// B-spline curve and surface records: sizes from the record layout, exact round trips, the
// absent forms, old surface records, and damaged records refused before allocation.
#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceRecognition.h"
#include "modeldb/BsplineRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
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

namespace {

// The orientation bytes of a form, and the sign of its axis along z.
std::vector<int> orientationOf(const SpTanalySRF& f)
{
    const double *point = nullptr, *axis = nullptr;
    f.axisOf(&point, &axis);
    std::vector<int> out{f.type, axis && axis[2] > 0 ? 1 : -1};
    switch (f.type) {
    case kAnalySphere: out.push_back(static_cast<const SpTsphere&>(f).meridianReversed); break;
    case kAnalyTorus: out.push_back(static_cast<const SpTtorus&>(f).tubeTurnsWithSpine); break;
    case kAnalyCirCylinder: out.push_back(static_cast<const SpTcirCYLINDER&>(f).rulingsReversed); break;
    case kAnalyEllCylinder: out.push_back(static_cast<const SpTellCYLINDER&>(f).rulingsReversed); break;
    case kAnalyCirCone:
        out.push_back(static_cast<const SpTcirCONE&>(f).rulingsReversed);
        out.push_back(static_cast<const SpTcirCONE&>(f).turnsWithAxis);
        break;
    default: break;
    }
    return out;
}

} // namespace

// The record keeps no orientation bytes; a surface read back must still carry the form it was
// written with, and write the same bytes again.
TEST(BsplineRecords, AnalyticFormsComeBackWithTheirOrientation)
{
    const double O[3] = {0, 0, 0}, C[3] = {1, -2, 0.5}, Z[3] = {0, 0, 1}, X[3] = {1, 0, 0};
    SpTboxREC box;
    const double lo[3] = {-1, -1, 1}, hi[3] = {1, 1, 4};
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    SpTtolerances tol;
    tol.pushAccuracy(1e-6);
    const std::function<SpTgeomBSPLsrf*()> builders[] = {
        [&] { return makeFullSphereSurface(C, Z, X, 3, tol); },
        [&] { return makeFullTorusSurface(C, Z, X, X, 5, 1); },
        [&] { return makeCylinderPatchFromBox(2, C, Z, X, &box, false); },
        [&] { return makeConePatchFromBox(1, 0.5, O, Z, X, &box, false); },
        [&] { // squeezed into an elliptic cylinder of semi-axes 3 and 1
            SpTgeomBSPLsrf* s = makeCylinderPatchFromBox(2, O, Z, X, &box, false);
            for (int j = 0; j <= s->n(1); ++j)
                for (int i = 0; i <= s->n(0); ++i) {
                    s->netPoint(i, j)[0] *= 1.5;
                    s->netPoint(i, j)[1] *= 0.5;
                }
            s->clearCaches();
            s->setAnalyticForm(nullptr, false);
            return s;
        },
    };
    for (size_t b = 0; b < std::size(builders); ++b) {
        for (int sense = 0; sense < 4; ++sense) {
            SCOPED_TRACE("surface " + std::to_string(b) + " sense " + std::to_string(sense));
            SpTrefHOLDER<SpTgeomBSPLsrf> s(builders[b]());
            if (sense & 1) s->reverseU();
            if (sense & 2) s->reverseV();
            // What a writer attaches: the form recognised for this surface as it now lies.
            s->setAnalyticForm(recogniseAnalytic(*s, tol, 0), true);
            ASSERT_NE(s->analyticForm, nullptr);
            const std::vector<int> before = orientationOf(*s->analyticForm);
            const Bytes bytes = written([&](SpTdbWRITEstream& out) { writeBsplineSurface(out, s.get()); });
            SpTdbREADstream in(bytes.data(), bytes.size());
            SpTrefHOLDER<SpTgeomBSPLsrf> read(readBsplineSurface(at(in, 230)));
            ASSERT_TRUE(read && read->analyticForm);
            EXPECT_EQ(orientationOf(*read->analyticForm), before);
            EXPECT_EQ(written([&](SpTdbWRITEstream& out) { writeBsplineSurface(out, read.get()); }), bytes);
        }
    }
}
