// Kernel surfaces to model surfaces: the cone family's thresholds and the exchanged parameters of
// negative radii and cosines against values worked out by hand, patches lying on their loops
// (checked by the closest-point search), spline definitions copied net for net, and the summary
// rows of offsets, rotational splines and the VDA-FS output.
#include "../algorithms/CurveLoopFixtures.h"
#include "../algorithms/PatchCoverage.h"
#include "acis/AcisSurfaceImport.h"
#include "acis/SpTacisLIST.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

using namespace qvxtest;

namespace {

constexpr double kPi = std::numbers::pi;

// A kernel entity deleted with what it owns when the test ends.
struct Held {
    ENTITY* entity;
    ~Held() { api_del_entity(entity); }
};

using Surface = SpTrefHOLDER<SpTgeomBSPLsrf>;

CONE* cone(double ratio, double sine, double cosine)
{
    EllipseData base;
    base.major_axis = SPAvector(5, 0, 0);
    base.radius_ratio = ratio;
    return new CONE(base, sine, cosine);
}

// Counts of the rows that moved, as "row:total/converted" in row order.
std::string movedRows(const SpTacisLIST& holder)
{
    std::string out;
    for (const SpTsummaryROW& r : holder.rows)
        if (r.totalInFile || r.converted)
            out += std::to_string(r.typeCode) + ":" + std::to_string(r.totalInFile) + "/" + std::to_string(r.converted) + " ";
    return out;
}

// s(u, v) of one surface is t(v, u) of the other, over the first's parameter box.
void expectExchanged(SpTgeomBSPLsrf& s, SpTgeomBSPLsrf& t)
{
    EXPECT_EQ(s.degree(0), t.degree(1));
    EXPECT_EQ(s.degree(1), t.degree(0));
    for (int a = 0; a <= 4; ++a)
        for (int b = 0; b <= 4; ++b) {
            const double u = s.rangeStart(0) + a * (s.rangeEnd(0) - s.rangeStart(0)) / 4;
            const double v = s.rangeStart(1) + b * (s.rangeEnd(1) - s.rangeStart(1)) / 4;
            double p[3], q[3];
            s.evalDerivs(u, v, 0, p, nullptr, false);
            t.evalDerivs(v, u, 0, q, nullptr, false);
            EXPECT_NEAR(p[0], q[0], 1e-9);
            EXPECT_NEAR(p[1], q[1], 1e-9);
            EXPECT_NEAR(p[2], q[2], 1e-9);
        }
}

// A free entity read from one record of a SAT 7.0 file.
ENTITY* restoredRecord(const std::string& record)
{
    const std::string text = "700 0 1 0\n@4 test @11 ACIS 7.0 NT @24 Mon Jan 01 00:00:00 2024\n1 1e-06 1e-10\n" + record +
                             "\nEnd-of-ACIS-data\n";
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    ENTITY_LIST list;
    const outcome r = api_restore_entity_list(f, 1, list);
    std::fclose(f);
    EXPECT_TRUE(r.ok()) << r.error_message();
    return list.count() == 1 ? list[0] : nullptr;
}

// The plane z = 0 over [0, 10] x [0, 20] as a bilinear definition.
bs3_surface flatDefinition()
{
    const SPAposition net[4] = {{0, 0, 0}, {0, 20, 0}, {10, 0, 0}, {10, 20, 0}}; // v fastest
    const double k[] = {0, 0, 1, 1};
    return bs3_surface_from_ctrlpts(1, 0, 0, 0, 2, 1, 0, 0, 0, 2, net, nullptr, get_resabs(), 4, k, 4, k, 1e-10);
}

struct OutputType {
    explicit OutputType(int32_t t) : saved(translatorOptions.batchOutputType) { translatorOptions.batchOutputType = t; }
    ~OutputType() { translatorOptions.batchOutputType = saved; }
    int32_t saved;
};

} // namespace

// The base is circular within 1e-6 of ratio 1 and the cone a cylinder within 1e-7 of sine 0: the
// case lands in its own row, counted once as met and once as converted.
TEST(AcisAnalyticSurfaces, ConeFamilyThresholds)
{
    FaceLoops f;
    f.add(cylinderPatchBoundary(5, 0, kPi / 2, 0, 10));
    const SpTboxREC noPoints;
    const struct {
        double ratio, sine;
        const char* rows;
    } cases[] = {
        {1.0000005, 0, "8:1/1 "},  // circular cylinder
        {1.000002, 0, "9:1/1 "},   // elliptic cylinder
        {1, 5e-8, "8:1/1 "},       // a cylinder still
        {1, 2e-7, "10:1/1 "},      // circular cone
        {1.000002, 2e-7, "11:1/1 "}, // elliptic cone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ratio) + " " + std::to_string(c.sine));
        SpTacisLIST holder;
        Held g{cone(c.ratio, c.sine, std::sqrt(1 - c.sine * c.sine))};
        Surface s(holder.convertAnalyticSurface(static_cast<SURFACE*>(g.entity), f.loops, noPoints, false, 0));
        EXPECT_EQ(movedRows(holder), c.rows);
        EXPECT_EQ(holder.analyticSeen, 1);
        if (c.sine == 0 && std::string(c.rows) == "8:1/1 ") {
            ASSERT_TRUE(s);
            EXPECT_LT(farthestBoundarySample(*s, f.loops, 10), 1e-6);
        }
    }
    EXPECT_FALSE(isConvertibleAnalyticSurface(nullptr));
    Held sphere{new SPHERE(SPAposition(0, 0, 0), 1)}, flat{new SPLINE(spline(flatDefinition()))};
    EXPECT_TRUE(isConvertibleAnalyticSurface(static_cast<SURFACE*>(sphere.entity)));
    EXPECT_FALSE(isConvertibleAnalyticSurface(static_cast<SURFACE*>(flat.entity)));
}

// A negative sphere radius, cone cosine or torus minor radius gives the patch of the positive value
// with u and v exchanged (the torus on a reversed face, so that its orientation flag is the same).
TEST(AcisAnalyticSurfaces, NegativeSignsExchangeUAndV)
{
    const double R = 5, a = 10, b = 2;
    using Loops = std::vector<std::vector<SpTgeomBSPLcrv*>>;
    struct Case {
        const char* what;
        Loops (*boundary)();
        ENTITY* positive;
        ENTITY* negative;
        bool negativeFaceReversed;
    };
    // A cap, a quarter of the cylinder's side, and the quarter of the tube between its outer
    // equator and its top circle.
    auto capLoop = [] { return Loops{{zArc(5 * std::sin(0.3), 5 * std::cos(0.3), 0, 2 * kPi)}}; };
    auto cylinderLoop = [] { return Loops{cylinderPatchBoundary(5, 0, kPi / 2, 0, 10)}; };
    auto tubeLoop = [] { return Loops{{zArc(12, 0, 0, 2 * kPi)}, {zArc(10, 2, 2 * kPi, -2 * kPi)}}; };
    const Case cases[] = {
        {"sphere", +capLoop, new SPHERE(SPAposition(0, 0, 0), R), new SPHERE(SPAposition(0, 0, 0), -R), false},
        {"cylinder", +cylinderLoop, cone(1, 0, 1), cone(1, 0, -1), false},
        {"torus", +tubeLoop, new TORUS(SPAposition(0, 0, 0), SPAunit_vector(0, 0, 1), a, b),
         new TORUS(SPAposition(0, 0, 0), SPAunit_vector(0, 0, 1), a, -b), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Held p{c.positive}, n{c.negative};
        FaceLoops f;
        for (const auto& loop : c.boundary()) f.add(loop);
        SpTacisLIST holder;
        const SpTboxREC noPoints;
        Surface s(holder.convertAnalyticSurface(static_cast<SURFACE*>(p.entity), f.loops, noPoints, false, 0));
        Surface t(holder.convertAnalyticSurface(static_cast<SURFACE*>(n.entity), f.loops, noPoints, c.negativeFaceReversed, 0));
        ASSERT_TRUE(s && t);
        EXPECT_LT(farthestBoundarySample(*s, f.loops, 20), 1e-6);
        EXPECT_LT(farthestBoundarySample(*t, f.loops, 20), 1e-6);
        expectExchanged(*s, *t);
    }
}

// The definition's net (v fastest) lands u fastest in the model surface, weights multiplied in.
TEST(AcisSplineSurfaces, DefinitionCopiedNetForNet)
{
    std::vector<SPAposition> net;
    std::vector<double> weights;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            net.emplace_back(i, j, 10 * i + j);
            weights.push_back(1 + i + 0.5 * j);
        }
    const double ku[] = {0, 0, 1, 1}, kv[] = {0, 0, 0, 2, 2, 2};
    bs3_surface d = bs3_surface_from_ctrlpts(1, 1, 0, 0, 2, 2, 1, 2, 0, 3, net.data(), weights.data(), get_resabs(), 4,
                                             ku, 6, kv, 1e-10);
    ASSERT_NE(d, nullptr);
    uint8_t periodic[2] = {9, 9};
    Surface s(bs3SurfaceToModelSurface(d, periodic));
    ASSERT_TRUE(s);
    EXPECT_EQ(periodic[0], 0);
    EXPECT_EQ(periodic[1], 1);
    EXPECT_EQ(s->nonRational, 0);
    EXPECT_EQ(s->kind(), 0);
    EXPECT_EQ(std::vector<double>(s->uKnots.knots, s->uKnots.knots + 4), std::vector<double>(ku, ku + 4));
    EXPECT_EQ(std::vector<double>(s->vKnots.knots, s->vKnots.knots + 6), std::vector<double>(kv, kv + 6));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            const double w = 1 + i + 0.5 * j;
            const double* p = s->netPoint(i, j);
            EXPECT_EQ(p[0], i * w);
            EXPECT_EQ(p[1], j * w);
            EXPECT_EQ(p[2], (10 * i + j) * w);
            EXPECT_EQ(p[3], w);
        }
    bs3_surface_delete(d);
}

// Which rows a face's spline counts into, and what it becomes: offsets over their converted
// progenitor unless the output is VDA-FS, rotational splines under Revolve, subtypes kept as read
// through their stored approximation, and none without one.
TEST(AcisSplineSurfaces, SubtypesCountIntoTheirRows)
{
    const std::string flatNet = "nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 10 0 0 0 20 0 10 20 0 0 } I I I I #";
    Held rotsur{restoredRecord("spline-surface $-1 -1 $-1 forward { rotsur full " + flatNet)};
    Held offsur{restoredRecord("spline-surface $-1 -1 $-1 forward { offsur full " + flatNet)};
    Held blend{restoredRecord("spline-surface $-1 -1 $-1 forward { rbblnsur full nullbs 0 } I I I I #")};
    // An offset stores its progenitor, distance and senses before its approximation.
    const std::string progenitor = "{ exactsur full " + flatNet.substr(0, flatNet.find('}')) + "} I I I I 2 forward forward ";
    Held offsurOfSpline{restoredRecord("spline-surface $-1 -1 $-1 forward { offsur spline forward " + progenitor + "full " +
                                       flatNet)};
    ASSERT_TRUE(rotsur.entity && offsur.entity && blend.entity && offsurOfSpline.entity);
    const spline& rotational = static_cast<SPLINE*>(rotsur.entity)->equation();
    const spline exact(flatDefinition());
    const struct {
        const char* what;
        spline equation;
        int32_t outputType;
        int kind;           // of the result; -1: none
        const char* rows;   // moved rows, "row:total/converted"
        uint8_t rotational;
    } cases[] = {
        {"exact", exact, 9, 0, "7:1/1 ", 0},
        {"rotational", rotational, 9, 0, "12:1/1 ", 1},
        {"offset over a rotational progenitor", spline::offset(rotational, 2, flatDefinition()), 9, kSrfOffset,
         "12:1/1 ", 1},
        {"offset over an exact progenitor", spline::offset(exact, 2, flatDefinition()), 9, kSrfOffset, "7:1/1 ", 0},
        {"offset with a VDA-FS output", spline::offset(rotational, 2, flatDefinition()), kAcisVdaOutputType, 0, "7:1/1 ",
         0},
        {"offset read from a file (no progenitor)", static_cast<SPLINE*>(offsur.entity)->equation(), 9, 0, "7:1/1 ", 0},
        {"offset of a spline read from a file", static_cast<SPLINE*>(offsurOfSpline.entity)->equation(), 9, kSrfOffset,
         "7:1/1 ", 0},
        {"blend without an approximation", static_cast<SPLINE*>(blend.entity)->equation(), 9, -1, "7:1/0 ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OutputType output(c.outputType);
        Held face{new FACE(nullptr, nullptr, new SPLINE(c.equation), FORWARD)};
        SpTacisLIST holder;
        uint8_t leftHanded = 9, periodic[2] = {9, 9}, rot = 0, offsetLeft = 0;
        Surface s(holder.convertSplineFaceSurface(static_cast<FACE*>(face.entity), 100, &leftHanded, periodic, &rot,
                                                  &offsetLeft));
        EXPECT_EQ(s ? s->kind() : -1, c.kind);
        EXPECT_EQ(movedRows(holder), c.rows);
        EXPECT_EQ(rot, c.rotational);
        EXPECT_EQ(leftHanded, 0);
        EXPECT_EQ(holder.analyticSeen, 0);
        if (s) {
            double p[3];
            s->evalDerivs(s->rangeEnd(0), s->rangeEnd(1), 0, p, nullptr, false);
            const double z = c.kind == kSrfOffset ? 2 : 0;
            EXPECT_NEAR(p[0], 10, 1e-12);
            EXPECT_NEAR(p[1], 20, 1e-12);
            EXPECT_NEAR(std::fabs(p[2]), z, 1e-12);
        }
    }
    SpTacisLIST holder;
    Held planeFace{new FACE(nullptr, nullptr, new PLANE(SPAposition(0, 0, 0), SPAunit_vector(0, 0, 1)), FORWARD)};
    uint8_t flags[5] = {};
    EXPECT_EQ(holder.convertSplineFaceSurface(static_cast<FACE*>(planeFace.entity), 1, flags, flags + 1, flags + 3,
                                              flags + 4),
              nullptr);
    EXPECT_EQ(movedRows(holder), "");
}

// A rolling-ball blend stores its supports, cross-section and offsets (the radius) before its
// approximation: a cubic quarter-circle blend of radius 2 about the z axis, offsets -2, comes out
// with exactly round cross-sections, unless the output is VDA-FS or the radius was not read.
TEST(AcisSplineSurfaces, ABlendRecordsRadiusRebuildsItRound)
{
    const double k = 4.0 / 3.0 * std::tan(std::numbers::pi / 8) * 2;
    std::string net = "nubs 3 3 open open none none 2 2 0 3 1 3 0 3 1 3";
    const double across[4][2] = {{2, 0}, {2, k}, {k, 2}, {0, 2}};
    for (const double z : {0.0, 10.0 / 3, 20.0 / 3, 10.0})
        for (const auto& xy : across) {
            char point[96];
            std::snprintf(point, sizeof point, " %.17g %.17g %.17g", xy[0], xy[1], z);
            net += point;
        }
    const std::string supports = "left plane 0 0 0 1 0 0 0 0 1 forward_v I I I I null_curve nullbs 2 0 0 "
                                 "right plane 0 0 0 0 1 0 1 0 0 forward_v I I I I null_curve nullbs 0 2 0 null_curve ";
    Held read{restoredRecord("spline-surface $-1 -1 $-1 forward { rbblnsur " + supports +
                             "-2 -2 -1 I I I I 0 0 0 1 full " + net + " 0 0 0 0 0 0 0 } I I I I #")};
    Held unread{restoredRecord("spline-surface $-1 -1 $-1 forward { rbblnsur " + supports +
                               "two -2 -1 I I I I 0 0 0 1 full " + net + " 0 0 0 0 0 0 0 } I I I I #")};
    ASSERT_TRUE(read.entity && unread.entity);
    EXPECT_EQ(static_cast<SPLINE*>(read.entity)->equation().blend_radius(), -2);
    EXPECT_EQ(static_cast<SPLINE*>(unread.entity)->equation().blend_radius(), 0);
    const struct {
        const char* what;
        ENTITY* record;
        int32_t outputType;
        bool round;
    } cases[] = {
        {"radius read", read.entity, 9, true},
        {"radius read, VDA-FS output", read.entity, kAcisVdaOutputType, false},
        {"radius not read", unread.entity, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OutputType output(c.outputType);
        SpTacisLIST holder;
        Surface s(holder.convertSplineSurface(static_cast<SPLINE*>(c.record)->equation(), 10, nullptr, nullptr, nullptr,
                                              nullptr));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->degree(0), c.round ? 2 : 3);
        double worst = 0;
        for (int a = 0; a <= 10; ++a)
            for (int b = 0; b <= 10; ++b) {
                double p[3];
                s->evalDerivs(s->rangeStart(0) + a * (s->rangeEnd(0) - s->rangeStart(0)) / 10,
                              s->rangeStart(1) + b * (s->rangeEnd(1) - s->rangeStart(1)) / 10, 0, p, nullptr, false);
                worst = std::max(worst, std::fabs(std::hypot(p[0], p[1]) - 2));
            }
        if (c.round) EXPECT_LT(worst, 1e-12);
        else EXPECT_GT(worst, 1e-4);
    }
}
