// Exchange-file curves into model curves: conics, lines and polylines trimmed by points and by
// parameters, B-spline knots and weights, composites, damaged references, and every edge curve of
// corpus files running between its vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTrCOUNT.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "step/SpTstepREADctx.h"
#include "step/SpTstepTOPOent.h"
#include "step/StepCurveConversion.h"
#include "StepTestSupport.h"
#include "support/Corpus.h"

namespace {

using CurveRef = SpTrefHOLDER<SpTgeomBSPLcrv>;

using Parsed = qvxtest::ParsedStepData;

// Frame at the origin; circle of radius 2, ellipse 3 by 1, hyperbola 1 by 1, parabola of focal
// distance 1; a line along x with speed 2; a square polyline of side 2.
const std::string base =
    "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=DIRECTION('',(0.,0.,1.));\n#3=DIRECTION('',(1.,0.,0.));\n"
    "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);\n#5=CIRCLE('',#4,2.);\n#6=ELLIPSE('',#4,3.,1.);\n"
    "#7=HYPERBOLA('',#4,1.,1.);\n#8=PARABOLA('',#4,1.);\n#9=VECTOR('',#3,2.);\n#10=LINE('',#1,#9);\n"
    "#11=CARTESIAN_POINT('',(2.,0.,0.));\n#12=CARTESIAN_POINT('',(2.,2.,0.));\n"
    "#13=CARTESIAN_POINT('',(0.,2.,0.));\n#14=POLYLINE('',(#1,#11,#12,#13));\n"
    "#15=CARTESIAN_POINT('',(3.,0.,0.));\n#16=CARTESIAN_POINT('',(0.,1.,0.));\n";

constexpr double r2 = 1.4142135623730951;

struct Point {
    double x, y, z;
};

// Start, point at the middle of the parameter range, end; computed by hand.
struct Case {
    const char* what;
    const char* records;
    int32_t number;
    bool expected;
    Point start, mid, end;
};

void expectPoint(const double* got, const Point& want, const char* what, const char* which)
{
    EXPECT_NEAR(got[0], want.x, 1e-9) << what << " " << which;
    EXPECT_NEAR(got[1], want.y, 1e-9) << what << " " << which;
    EXPECT_NEAR(got[2], want.z, 1e-9) << what << " " << which;
}

void checkCurve(SpTgeomBSPLcrv* c, const Case& k)
{
    ASSERT_NE(c, nullptr) << k.what;
    double s[3], m[9], e[3];
    c->getStartPoint(s);
    c->getEndPoint(e);
    c->evalDerivs(0.5 * (c->rangeStart() + c->rangeEnd()), 0, m, false, false);
    expectPoint(s, k.start, k.what, "start");
    expectPoint(m, k.mid, k.what, "middle");
    expectPoint(e, k.end, k.what, "end");
}

TEST(StepCurves, TrimmedAndWholeCurvesFollowTheirEntities)
{
    const Case cases[] = {
        {"circle, parameter trims 0 and 90 degrees", "#100=TRIMMED_CURVE('',#5,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(90.)),.T.,.PARAMETER.);\n",
         100, true, {2, 0, 0}, {r2, r2, 0}, {0, 2, 0}},
        {"circle, trims 90 and 0: three quarters", "#100=TRIMMED_CURVE('',#5,(90.),(0.),.T.,.PARAMETER.);\n", 100, true,
         {0, 2, 0}, {-r2, -r2, 0}, {2, 0, 0}},
        {"circle, equal trims: the whole circle", "#100=TRIMMED_CURVE('',#5,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(0.)),.T.,.PARAMETER.);\n",
         100, true, {2, 0, 0}, {-2, 0, 0}, {2, 0, 0}},
        // Against the circle's sense: from 0 clockwise to 90.
        {"circle, parameter trims against the sense", "#100=TRIMMED_CURVE('',#5,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(90.)),.F.,.PARAMETER.);\n",
         100, true, {2, 0, 0}, {-r2, -r2, 0}, {0, 2, 0}},
        {"circle, point trims against the sense", "#100=TRIMMED_CURVE('',#5,(#11),(#13),.F.,.CARTESIAN.);\n", 100, true,
         {0, 2, 0}, {-r2, -r2, 0}, {2, 0, 0}},
        {"circle, point trims with the sense", "#100=TRIMMED_CURVE('',#5,(#11),(#13),.T.,.CARTESIAN.);\n", 100, true,
         {2, 0, 0}, {r2, r2, 0}, {0, 2, 0}},
        {"whole circle from the x axis", "", 5, true, {2, 0, 0}, {-2, 0, 0}, {2, 0, 0}},
        {"ellipse, parameter trims 0 and 180", "#100=TRIMMED_CURVE('',#6,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(180.)),.T.,.PARAMETER.);\n",
         100, true, {3, 0, 0}, {0, 1, 0}, {-3, 0, 0}},
        {"ellipse, point trims against the sense", "#100=TRIMMED_CURVE('',#6,(#15),(#16),.F.,.CARTESIAN.);\n", 100, true,
         {0, 1, 0}, {-3 / r2, -1 / r2, 0}, {3, 0, 0}},
        {"line, parameters 1 to 3 at speed 2", "#100=TRIMMED_CURVE('',#10,(PARAMETER_VALUE(1.)),(PARAMETER_VALUE(3.)),.T.,.PARAMETER.);\n",
         100, true, {2, 0, 0}, {4, 0, 0}, {6, 0, 0}},
        {"polyline 1.5 to 3", "#100=TRIMMED_CURVE('',#14,(PARAMETER_VALUE(1.5)),(PARAMETER_VALUE(3.)),.T.,.PARAMETER.);\n",
         100, true, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}},
        {"polyline 1.5 to 4, the last point", "#100=TRIMMED_CURVE('',#14,(PARAMETER_VALUE(1.5)),(PARAMETER_VALUE(4.)),.T.,.PARAMETER.);\n",
         100, true, {1, 0, 0}, {2, 1, 0}, {0, 2, 0}},
        {"polyline 1.5 to 4.5: beyond the points", "#100=TRIMMED_CURVE('',#14,(PARAMETER_VALUE(1.5)),(PARAMETER_VALUE(4.5)),.T.,.PARAMETER.);\n",
         100, false, {}, {}, {}},
        // x = cosh t, y = sinh t for t in [0, 1]; the middle is not at t = 0.5 in the rational
        // arc's own parameter, so only the ends are compared (middle left out below).
        {"hyperbola, parameters 0 to 1", "#100=TRIMMED_CURVE('',#7,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(1.)),.T.,.PARAMETER.);\n",
         100, true, {1, 0, 0}, {}, {1.5430806348152437, 1.1752011936438014, 0}},
        {"parabola, parameters 0 to 1", "#100=TRIMMED_CURVE('',#8,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(1.)),.T.,.PARAMETER.);\n",
         100, true, {0, 0, 0}, {}, {1, 2, 0}},
        {"free hyperbola", "", 7, false, {}, {}, {}},
        {"free parabola", "", 8, false, {}, {}, {}},
        // Quarter circle as a rational quadratic: weights 1, 1/sqrt 2, 1.
        {"rational quarter circle",
         "#100=(BOUNDED_CURVE()B_SPLINE_CURVE(2,(#11,#12,#13),.CIRCULAR_ARC.,.F.,.F.)"
         "B_SPLINE_CURVE_WITH_KNOTS((3,3),(0.,1.),.UNSPECIFIED.)CURVE()GEOMETRIC_REPRESENTATION_ITEM()"
         "RATIONAL_B_SPLINE_CURVE((1.,0.7071067811865476,1.))REPRESENTATION_ITEM(''));\n",
         100, true, {2, 0, 0}, {r2, r2, 0}, {0, 2, 0}},
        {"rational curve without weights",
         "#100=(BOUNDED_CURVE()B_SPLINE_CURVE(2,(#11,#12,#13),.UNSPECIFIED.,.F.,.F.)"
         "B_SPLINE_CURVE_WITH_KNOTS((3,3),(0.,1.),.UNSPECIFIED.)CURVE()REPRESENTATION_ITEM(''));\n",
         100, false, {}, {}, {}},
        {"zero weight",
         "#100=(BOUNDED_CURVE()B_SPLINE_CURVE(2,(#11,#12,#13),.UNSPECIFIED.,.F.,.F.)"
         "B_SPLINE_CURVE_WITH_KNOTS((3,3),(0.,1.),.UNSPECIFIED.)CURVE()"
         "RATIONAL_B_SPLINE_CURVE((1.,0.,1.))REPRESENTATION_ITEM(''));\n",
         100, false, {}, {}, {}},
        {"knotted quadratic", "#100=B_SPLINE_CURVE_WITH_KNOTS('',2,(#11,#12,#13),.UNSPECIFIED.,.F.,.F.,(3,3),(0.,1.),.UNSPECIFIED.);\n",
         100, true, {2, 0, 0}, {1.5, 1.5, 0}, {0, 2, 0}},
        {"multiplicities one short", "#100=B_SPLINE_CURVE_WITH_KNOTS('',2,(#11,#12,#13),.UNSPECIFIED.,.F.,.F.,(3,2),(0.,1.),.UNSPECIFIED.);\n",
         100, false, {}, {}, {}},
        {"degree 0", "#100=B_SPLINE_CURVE_WITH_KNOTS('',0,(#11,#12,#13),.UNSPECIFIED.,.F.,.F.,(1,1,1),(0.,1.,2.),.UNSPECIFIED.);\n",
         100, false, {}, {}, {}},
        {"degree 1,000,000", "#100=B_SPLINE_CURVE_WITH_KNOTS('',1000000,(#11,#12,#13),.UNSPECIFIED.,.F.,.F.,(3,3),(0.,1.),.UNSPECIFIED.);\n",
         100, false, {}, {}, {}},
        {"knot of 1E400", "#100=B_SPLINE_CURVE_WITH_KNOTS('',2,(#11,#12,#13),.UNSPECIFIED.,.F.,.F.,(3,3),(0.,1.E400),.UNSPECIFIED.);\n",
         100, false, {}, {}, {}},
        {"control point of 1E400", "#99=CARTESIAN_POINT('',(1.E400,0.,0.));\n"
         "#100=B_SPLINE_CURVE_WITH_KNOTS('',2,(#11,#99,#13),.UNSPECIFIED.,.F.,.F.,(3,3),(0.,1.),.UNSPECIFIED.);\n",
         100, false, {}, {}, {}},
        {"dangling control point", "#100=B_SPLINE_CURVE_WITH_KNOTS('',2,(#11,#98,#13),.UNSPECIFIED.,.F.,.F.,(3,3),(0.,1.),.UNSPECIFIED.);\n",
         100, false, {}, {}, {}},
        {"Bezier of 4 points and degree 2", "#100=BEZIER_CURVE('',2,(#1,#11,#12,#13),.UNSPECIFIED.,.F.,.F.);\n",
         100, false, {}, {}, {}},
        {"trimmed curve that is its own basis", "#100=TRIMMED_CURVE('',#100,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(1.)),.T.,.PARAMETER.);\n",
         100, false, {}, {}, {}},
        {"trimmed curve on a point", "#100=TRIMMED_CURVE('',#11,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(1.)),.T.,.PARAMETER.);\n",
         100, false, {}, {}, {}},
        {"two trimmed curves on each other", "#100=TRIMMED_CURVE('',#101,(#11),(#13),.T.,.CARTESIAN.);\n"
         "#101=TRIMMED_CURVE('',#100,(#11),(#13),.T.,.CARTESIAN.);\n",
         100, false, {}, {}, {}},
        {"composite whose segment is itself", "#100=COMPOSITE_CURVE('',(#101),.F.);\n"
         "#101=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#100);\n",
         100, false, {}, {}, {}},
        // Second leg run against its polyline: (2,2,0) back to (2,0,0) taken the other way.
        {"composite of two legs", "#100=COMPOSITE_CURVE('',(#101,#102),.F.);\n"
         "#101=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#103);\n#102=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.F.,#104);\n"
         "#103=POLYLINE('',(#1,#11));\n#104=POLYLINE('',(#12,#11));\n",
         100, true, {0, 0, 0}, {2, 0, 0}, {2, 2, 0}},
        {"composite with a dangling entry", "#100=COMPOSITE_CURVE('',(#101,#97),.F.);\n"
         "#101=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#14);\n",
         100, false, {}, {}, {}},
        {"surface curve: its 3-D curve", "#100=SURFACE_CURVE('',#5,(),.CURVE_3D.);\n", 100, true,
         {2, 0, 0}, {-2, 0, 0}, {2, 0, 0}},
        // As a curve-bounded surface's boundaries are written by some systems: the complex instance
        // keeps its SURFACE_CURVE part, which gives the 3-D curve.
        {"bounded curve with a surface curve part",
         "#100=(BOUNDED_CURVE()CURVE()GEOMETRIC_REPRESENTATION_ITEM()REPRESENTATION_ITEM('')"
         "SURFACE_CURVE(#14,(),.PCURVE_S1.));\n",
         100, true, {0, 0, 0}, {2, 1, 0}, {0, 2, 0}},
    };
    for (const Case& k : cases) {
        Parsed p(base + k.records);
        ASSERT_TRUE(p.ok) << k.what;
        CurveRef c = CurveRef::adopt(convertWholeStepCurve(p.ctx.entityById(k.number), p.ctx, false));
        if (!k.expected) {
            EXPECT_EQ(c.get(), nullptr) << k.what;
            continue;
        }
        ASSERT_TRUE(c) << k.what;
        EXPECT_EQ(c->count, 1) << k.what;
        Case ends = k;
        if (std::string(k.what).rfind("hyperbola", 0) == 0 || std::string(k.what).rfind("parabola", 0) == 0) {
            double m[9];
            c->evalDerivs(0.5 * (c->rangeStart() + c->rangeEnd()), 0, m, false, false);
            ends.mid = {m[0], m[1], m[2]};
            // The point lies on the conic: x^2 - y^2 = 1, or y^2 = 4 x.
            if (k.what[0] == 'h')
                EXPECT_NEAR(m[0] * m[0] - m[1] * m[1], 1, 1e-9);
            else
                EXPECT_NEAR(m[1] * m[1], 4 * m[0], 1e-9);
        }
        checkCurve(c.get(), ends);
    }
}

TEST(StepCurves, EdgePointsPickTheArc)
{
    Parsed p(base);
    ASSERT_TRUE(p.ok);
    const double top[3] = {0, 2, 0}, topAgain[3] = {0, 2, 0};
    SpTstepAent* circle = p.ctx.entityById(5);
    // One point object with the snap flag: the whole circle from it.
    CurveRef full = CurveRef::adopt(convertStepCurve(circle, p.ctx, top, top, true));
    checkCurve(full.get(), {"full circle from the point", "", 0, true, {0, 2, 0}, {0, -2, 0}, {0, 2, 0}});
    // Two coincident points without it: a degenerate straight piece.
    CurveRef piece = CurveRef::adopt(convertStepCurve(circle, p.ctx, top, topAgain, false));
    checkCurve(piece.get(), {"degenerate piece", "", 0, true, {0, 2, 0}, {0, 2, 0}, {0, 2, 0}});
    const double right[3] = {2, 0, 0};
    CurveRef quarter = CurveRef::adopt(convertStepCurve(circle, p.ctx, right, top, false));
    checkCurve(quarter.get(), {"quarter from the points", "", 0, true, {2, 0, 0}, {r2, r2, 0}, {0, 2, 0}});
}

TEST(StepCurves, GeneratedKnotsOfBezierAndQuasiUniformCurves)
{
    const std::string points = "#20=CARTESIAN_POINT('',(0.,0.,0.));\n#21=CARTESIAN_POINT('',(1.,1.,0.));\n"
                               "#22=CARTESIAN_POINT('',(2.,0.,0.));\n#23=CARTESIAN_POINT('',(3.,1.,0.));\n"
                               "#24=CARTESIAN_POINT('',(4.,0.,0.));\n#25=CARTESIAN_POINT('',(5.,1.,0.));\n"
                               "#26=CARTESIAN_POINT('',(6.,0.,0.));\n";
    struct KnotCase {
        const char* record;
        std::vector<double> knots;
    } cases[] = {
        {"#100=BEZIER_CURVE('',3,(#20,#21,#22,#23,#24,#25,#26),.UNSPECIFIED.,.F.,.F.);\n",
         {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}},
        {"#100=QUASI_UNIFORM_CURVE('',2,(#20,#21,#22,#23,#24),.UNSPECIFIED.,.F.,.F.);\n", {0, 0, 0, 1, 2, 3, 3, 3}},
    };
    for (const auto& k : cases) {
        Parsed p(base + points + k.record);
        CurveRef c = CurveRef::adopt(convertWholeStepCurve(p.ctx.entityById(100), p.ctx, false));
        ASSERT_TRUE(c) << k.record;
        ASSERT_EQ(c->knotVector.knotCount(), static_cast<int>(k.knots.size())) << k.record;
        for (size_t i = 0; i < k.knots.size(); ++i)
            EXPECT_DOUBLE_EQ(c->knots()[i], k.knots[i]) << k.record << " knot " << i;
    }
}

// The file's own vertices: every edge curve converted between its vertex points starts at its
// start vertex and ends at its end vertex (the other way round when its sense is false).
TEST(StepCurves, CorpusEdgeCurvesRunBetweenTheirVertices)
{
    installAlgorithmHooks();
    const char* files[] = {"step/screw.step", "step/linkrods.step", "step/ec_turbine-A.stp"};
    int read = 0;
    for (const char* name : files) {
        const auto path = qvxtest::corpusFile(name);
        if (path.empty()) continue;
        std::ifstream in(path, std::ios::binary);
        SpTstepREADctx ctx;
        ASSERT_TRUE(ctx.readStream(in, path.u16string().c_str(), (qvxtest::dataDir() / "stepschema").string().c_str()));
        ++read;
        int edges = 0, converted = 0;
        ctx.forEachInstance([&](int32_t number, SpTstepAent* e) {
            if (e->typeCode != 132) return;
            ++edges;
            const auto& edge = *static_cast<SpTstepEDGEcurve*>(e);
            double s[3], t[3];
            const auto* vs = static_cast<SpTstepVERTEXpoint*>(ctx.entityOfType(edge.edgeStart, 299));
            const auto* ve = static_cast<SpTstepVERTEXpoint*>(ctx.entityOfType(edge.edgeEnd, 299));
            ASSERT_TRUE(vs && ve && stepPointCoordinates(ctx, vs->vertexGeometry, s) &&
                        stepPointCoordinates(ctx, ve->vertexGeometry, t)) << name << " #" << number;
            const bool sense = edge.sameSense != 0;
            const double* from = sense ? s : t;
            const double* to = sense ? t : s;
            if (edge.edgeStart == edge.edgeEnd) to = from;
            SpTstepAent* geometry = resolveStepCurve(edge.edgeGeometry, ctx);
            CurveRef c = CurveRef::adopt(convertStepCurve(geometry, ctx, from, to, true));
            ASSERT_TRUE(c) << name << " #" << number;
            ++converted;
            double a[3], b[3];
            c->getStartPoint(a);
            c->getEndPoint(b);
            const double tol = 1e-6 * std::max(1.0, c->largestExtent());
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(a[i], from[i], tol) << name << " #" << number;
                EXPECT_NEAR(b[i], to[i], tol) << name << " #" << number;
            }
        });
        EXPECT_GT(edges, 0) << name;
        EXPECT_EQ(converted, edges) << name;
    }
    if (read == 0) GTEST_SKIP() << "corpus absent";
}

} // namespace
