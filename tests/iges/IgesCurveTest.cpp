// IGES curves: the services of each curve type against hand-computed values, their B-spline forms
// against the analytic curves they stand for, damaged records, and the corpus's B-spline curves
// against a plain de Boor evaluation of the file's own numbers.
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "iges/SpTigesCONVERT.h"
#include "iges/SpTigesCURVES.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesLN.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"
#include "IgesConversionFixture.h"
#include "IgesFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>

namespace {

using qvxtest::IgesDe;
using qvxtest::IgesFile;
constexpr double kPi = std::numbers::pi;

using Converted = qvxtest::IgesConverted;

// Passing no units hands a default-constructed SpTlengthUNITS on to the conversion; the tests here
// all rely on that default.
Converted convert(const std::string& text, SpTlengthUNITS units = SpTlengthUNITS{})
{
    return qvxtest::convertIgesText(text, units);
}

// Asks for zero derivatives, so three doubles are enough room. Returning an array lets the tests
// compare a whole point with a single EXPECT_EQ.
std::array<double, 3> at(SpTgeomBSPLcrv& c, double t)
{
    double p[3];
    c.evalDerivs(t, 0, p, false, false);
    return {p[0], p[1], p[2]};
}

// Saves two globals before each test and puts them back after it. ArcRangesAndClosure overwrites
// igesRealResolution, and without the restore its last value, 1e-14, would carry over into later
// tests in the same process.
class IgesCurves : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = translatorOptions;
        savedResolution = igesRealResolution;
    }
    void TearDown() override
    {
        translatorOptions = saved;
        igesRealResolution = savedResolution;
    }
    TranslatorOptions saved;
    double savedResolution = 0;
};

// ---- services ------------------------------------------------------------------------------

TEST_F(IgesCurves, ArcRangesAndClosure)
{
    // Each row gives an arc, the resolution in force, and the expected start angle a, end angle b
    // and closure. Angles count up from 0: in the third row the start lies straight below the
    // centre and is expected at 3 pi / 2, not -pi / 2. Its end coincides with the start, so b is a
    // full turn further on.
    struct Case {
        double centre[2], start[2], end[2];
        double resolution;
        double a, b;
        bool closed;
    } cases[] = {
        {{0, 0}, {1, 0}, {0, 1}, 1e-12, 0, kPi / 2, false},
        {{0, 0}, {0, 2}, {-2, 0}, 1e-12, kPi / 2, kPi, false},
        {{1, 1}, {1, 0}, {1, 0}, 1e-12, 3 * kPi / 2, 3 * kPi / 2 + 2 * kPi, true},
        // Ends 1e-7 apart at 1e6: the same point for 12 significant digits, not for 14. The
        // end angle lies within 1e-5 of the start either way, so the arc turns once.
        {{1e6 - 1, 0}, {1e6, 0}, {1e6, 1e-7}, 1e-12, 0, 1e-7 + 2 * kPi, true},
        {{1e6 - 1, 0}, {1e6, 0}, {1e6, 1e-7}, 1e-14, 0, 1e-7 + 2 * kPi, false},
    };
    for (const Case& k : cases) {
        // Must be set before the arc is queried, because the closure test depends on it. At
        // coordinates near 1e6, a resolution of 1e-12 tolerates a gap of about 1e-6, so ends 1e-7
        // apart meet; 1e-14 tolerates about 1e-8, so they do not.
        igesRealResolution = k.resolution;
        SpTigesCIRCULARarc arc(100, nullptr);
        for (int i = 0; i < 2; ++i) {
            arc.centre[i] = k.centre[i];
            arc.start[i] = k.start[i];
            arc.end[i] = k.end[i];
        }
        EXPECT_NEAR(arc.startParam(), k.a, 1e-12);
        EXPECT_NEAR(arc.endParam(), k.b, 1e-9);
        EXPECT_EQ(arc.isClosed(), k.closed) << k.resolution;
    }
}

TEST_F(IgesCurves, ConicClassesAndEvaluation)
{
    // The coefficients are those of A x^2 + B x y + C y^2 + D x + E y + F = 0, in that order. The
    // expected class is 1 for an ellipse, 2 for a parabola, 3 for a hyperbola, 4 for the point and
    // the all-zero equation, and 5 for crossing lines. The row then holds the parameter range a to
    // b, and the point expected at parameter t.
    struct Case {
        double coefficients[6];
        double start[2], end[2];
        int32_t kind;
        double a, b, t;
        double point[2];
    } cases[] = {
        // x^2 / 4 + y^2 = 1: a = 2, b = 1.
        {{1, 0, 4, 0, 0, -4}, {2, 0}, {0, 1}, 1, 0, kPi / 2, kPi / 4, {std::sqrt(2.0), std::sqrt(0.5)}},
        // A = 1, E = -1: y = x^2 with x as parameter.
        {{1, 0, 0, 0, -1, 0}, {-1, 1}, {2, 4}, 2, -1, 2, 1.5, {1.5, 2.25}},
        // The same run backwards: the parameter is -x.
        {{1, 0, 0, 0, -1, 0}, {2, 4}, {-1, 1}, 2, -2, 1, 0.5, {-0.5, 0.25}},
        // x^2 - y^2 = 1 opening along x: (1 / cos w, tan w).
        {{1, 0, -1, 0, 0, -1}, {1, 0}, {std::sqrt(2.0), 1}, 3, 0, kPi / 4, kPi / 6, {2 / std::sqrt(3.0), 1 / std::sqrt(3.0)}},
        // Two crossing lines and a point.
        {{1, 0, -1, 0, 0, 0}, {0, 0}, {1, 1}, 5, 0, 1, 0, {0, 0}},
        {{1, 0, 1, 0, 0, 0}, {0, 0}, {0, 0}, 4, 0, 1, 0, {0, 0}},
        {{0, 0, 0, 0, 0, 0}, {0, 0}, {1, 0}, 4, 0, 1, 0, {0, 0}},
    };
    for (const Case& k : cases) {
        SpTigesCONICarc conic(104, nullptr);
        std::copy(k.coefficients, k.coefficients + 6, conic.coefficients);
        conic.zt = 3;
        for (int i = 0; i < 2; ++i) {
            conic.start[i] = k.start[i];
            conic.end[i] = k.end[i];
        }
        // A wrong class would make the range and the point below meaningless, so this one stops
        // the test.
        ASSERT_EQ(conic.conicClass(), k.kind);
        EXPECT_NEAR(conic.startParam(), k.a, 1e-12) << k.kind;
        EXPECT_NEAR(conic.endParam(), k.b, 1e-12) << k.kind;
        // Classes 4 and 5 have no curve to evaluate; for them the test checks just the fallback
        // range 0 to 1.
        if (k.kind > 3) continue;
        // Six doubles: the true flag asks for the first derivative as well, which follows the
        // position. For the ellipse at pi / 4 the position is (2 cos t, sin t) = (1.414, 0.707).
        double p[6];
        conic.evalPoint(k.t, true, p);
        EXPECT_NEAR(p[0], k.point[0], 1e-12) << k.kind;
        EXPECT_NEAR(p[1], k.point[1], 1e-12) << k.kind;
        // The plane height is passed through from zt without arithmetic, so it is compared
        // exactly.
        EXPECT_EQ(p[2], 3.0);
    }
}

// The B-spline of each conic class lies on the conic: the implicit equation vanishes along it.
TEST_F(IgesCurves, ConicBsplinesLieOnTheirConics)
{
    // Each row has a conic, its ends, and the form and rationality expected of its B-spline. A
    // parabola is a polynomial curve; an ellipse and a hyperbola need weights.
    struct Case {
        double coefficients[6];
        double start[2], end[2];
        int32_t form;
        bool rational;
    } cases[] = {
        {{1, 0, 4, 0, 0, -4}, {2, 0}, {0, 1}, kFormCircularArc, true},
        {{1, 0, 0, 0, -1, 0}, {-1, 1}, {2, 4}, kFormParabolicArc, false},
        {{1, 0, -1, 0, 0, -1}, {1, 0}, {std::sqrt(2.0), 1}, kFormHyperbolicArc, true},
    };
    for (const Case& k : cases) {
        SpTigesCONICarc conic(104, nullptr);
        std::copy(k.coefficients, k.coefficients + 6, conic.coefficients);
        for (int i = 0; i < 2; ++i) {
            conic.start[i] = k.start[i];
            conic.end[i] = k.end[i];
        }
        SpTrefHOLDER<SpTgeomBSPLcrv> c(conic.toModelBspline(false, true, nullptr, false));
        ASSERT_TRUE(c);
        // The flag is inverted: 1 means the curve has no weights, so a rational row expects 0.
        EXPECT_EQ(c->nonRational, k.rational ? 0 : 1) << conic.conicClass();
        // The form is compared for the parabola and the hyperbola; kFormCircularArc in the
        // ellipse's row serves to leave that row out.
        if (k.form != kFormCircularArc) {
            EXPECT_EQ(c->form, k.form);
        }
        const double* q = k.coefficients;
        // Samples are fractions of the B-spline's own range, so the check holds whatever parameter
        // the B-spline uses. What matters is that each point satisfies the equation, not where
        // along the conic it falls.
        for (double f : {0.0, 0.2, 0.5, 0.7, 1.0}) {
            const double t = c->rangeStart() + f * (c->rangeEnd() - c->rangeStart());
            const auto p = at(*c, t);
            const double x = p[0], y = p[1];
            EXPECT_NEAR(q[0] * x * x + q[1] * x * y + q[2] * y * y + q[3] * x + q[4] * y + q[5], 0.0, 1e-9)
                << conic.conicClass() << " at " << f;
        }
        // One coordinate at each end is enough to catch a reversed curve, since the two ends
        // differ in both x and y in each row. The parabola would start at x = 2 instead of -1 and
        // end at y = 1 instead of 4.
        const auto s = at(*c, c->rangeStart()), e = at(*c, c->rangeEnd());
        EXPECT_NEAR(s[0], k.start[0], 1e-12);
        EXPECT_NEAR(e[1], k.end[1], 1e-12);
    }
}

TEST_F(IgesCurves, CopiousDataPolylines)
{
    // With ip 1 the data are x, y pairs sharing the height zt. The parameter counts tuples from 0,
    // so five tuples end at 4.
    SpTigesCOPIOUSdata five(106, nullptr);
    five.ip = 1;
    five.tupleSize = 2;
    five.zt = 7;
    five.n = 5;
    five.data = {0, 0, 1, 0, 1, 0, 2, 1, 3, 1};
    EXPECT_EQ(five.endParam(), 4.0);
    // Whole parameters fall on tuples and fractions run linearly between neighbours. At 2.5 the
    // curve is halfway from tuple 2, (1, 0), to tuple 3, (2, 1), which is (1.5, 0.5). The repeated
    // tuple still takes up a unit of parameter here.
    const struct {
        double t, x, y;
    } points[] = {{0, 0, 0}, {2.5, 1.5, 0.5}, {4, 3, 1}, {3.25, 2.25, 1}};
    for (const auto& k : points) {
        double p[6];
        five.evalPoint(k.t, true, p);
        EXPECT_NEAR(p[0], k.x, 1e-15) << k.t;
        EXPECT_NEAR(p[1], k.y, 1e-15) << k.t;
        EXPECT_EQ(p[2], 7.0);
    }
    // Two coincident tuples make one polyline point; the parameter counts kept points.
    SpTrefHOLDER<SpTgeomBSPLcrv> c(five.toModelBspline(false, true, nullptr, false));
    ASSERT_TRUE(c);
    // n() is the index of the last control point, not the count: 3 means four points.
    EXPECT_EQ(c->n(), 3);
    EXPECT_EQ(c->rangeEnd(), 3.0);

    // One tuple is a point; none is nothing at all.
    SpTigesCOPIOUSdata one(106, nullptr);
    one.ip = 2;
    one.tupleSize = 3;
    one.n = 1;
    one.data = {4, 5, 6};
    // Filled with 9 so that the comparison proves all six values are written, including the zero
    // derivative of a single point.
    double p[6] = {9, 9, 9, 9, 9, 9};
    one.evalPoint(0.5, true, p);
    EXPECT_EQ((std::vector<double>(p, p + 6)), (std::vector<double>{4, 5, 6, 0, 0, 0}));
    SpTrefHOLDER<SpTgeomBSPLcrv> point(one.toModelBspline(false, true, nullptr, false));
    ASSERT_TRUE(point);
    EXPECT_EQ(at(*point, point->rangeStart()), (std::array<double, 3>{4, 5, 6}));
    SpTigesCOPIOUSdata none(106, nullptr);
    none.ip = 2;
    none.tupleSize = 3;
    // With no tuples the services must leave the caller's output as it was, so the array starts
    // with values that would show a write.
    double untouched[3] = {1, 2, 3};
    none.startPoint(untouched);
    none.evalPoint(0, false, untouched);
    EXPECT_EQ(untouched[0], 1.0);
    EXPECT_EQ(none.toModelBspline(false, true, nullptr, false), nullptr);
    EXPECT_EQ(none.paramLength(), 0.0);
}

TEST_F(IgesCurves, CopiousDataFormsInAFile)
{
    // Forms 1 and 2 are expected to give separate points, forms 11, 12 and 63 to give curves. The
    // last two records, with counts of 0 and -1, give neither; the negative one is reported in the
    // log.
    IgesFile f;
    f.entity(106, "106,1,3,5.,0.,0.,1.,0.,1.,1.;", IgesDe{.form = 1});
    f.entity(106, "106,2,2,0.,0.,1.,2.,2.,2.;", IgesDe{.form = 2});
    f.entity(106, "106,1,3,0.,0.,0.,4.,0.,4.,3.;", IgesDe{.form = 11});
    f.entity(106, "106,2,5,0.,0.,0.,1.,0.,0.,1.,0.,0.,1.,1.,0.,2.,1.,1.;", IgesDe{.form = 12});
    f.entity(106, "106,1,4,0.,0.,0.,1.,0.,1.,1.,0.,0.;", IgesDe{.form = 63});
    f.entity(106, "106,2,1,9.,9.,9.;", IgesDe{.form = 12});
    f.entity(106, "106,2,0;", IgesDe{.form = 12});
    f.entity(106, "106,2,-1;", IgesDe{.form = 12});
    Converted c = convert(f.text());
    std::vector<std::array<double, 3>> points;
    for (SpTdbTOPent* e : c.tops(kTypePoint)) {
        const double* p = static_cast<SpTdbTOPpt*>(e)->point;
        points.push_back({p[0], p[1], p[2]});
    }
    // Points come out in file order. The first three take their height 5 from the number after the
    // count in the form 1 record; the last two carry their own z.
    EXPECT_EQ(points, (std::vector<std::array<double, 3>>{{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 0, 1}, {2, 2, 2}}));
    // DE 1 is the first entity. An entity takes two directory lines, so DE numbers run 1, 3, 5 and
    // so on.
    EXPECT_EQ(convertedEntities(*c.entity<SpTigesAent>(1)).size(), 3u);
    // Forms 11, 12 (five tuples, two alike), 63, and the single-tuple point curve.
    ASSERT_EQ(c.tops(kTypeCurve).size(), 4u);
    EXPECT_EQ(c.curve(0)->n(), 2);
    EXPECT_EQ(at(*c.curve(0), 2.0), (std::array<double, 3>{4, 3, 0}));
    EXPECT_EQ(c.curve(1)->n(), 3);
    EXPECT_EQ(c.curve(1)->rangeEnd(), 3.0);
    EXPECT_EQ(at(*c.curve(1), 3.0), (std::array<double, 3>{2, 1, 1}));
    // The form 63 record is a triangle of four pairs whose last repeats its first. Those two are
    // not neighbours, so both are kept and the last index is 3.
    EXPECT_EQ(c.curve(2)->n(), 3);
    EXPECT_EQ(at(*c.curve(3), 0.0), (std::array<double, 3>{9, 9, 9}));
    EXPECT_NE(c.log.find("Negative number of tupples in copious data"), std::string::npos) << c.log;
}

// A parametric spline of two segments becomes a cubic with seven control points through the same
// points at and between its break points.
TEST_F(IgesCurves, ParametricSplineBecomesACubic)
{
    // A segment has twelve coefficients, four each for x, y and z, constant term first, in powers
    // of the distance from the segment's first break point. Segment 1 ends at u = 2 with x = 1 + 4
    // - 4 + 4 = 5, y = 2 + 2 = 4 and z = 3, which are the constants of segment 2.
    SpTigesPARAMsplineCRV s(112, nullptr);
    s.n = 2;
    s.breakPoints = {0.0, 2.0, 3.0};
    s.coefficients = {1, 2, -1, 0.5, 0, 1, 0, 0.25, 3, 0, 0, 0,   // segment 1
                      5, 1, 2, -1, 4, 4, 0, 1, 3, 0, 0, 0.5};  // segment 2: meets segment 1 at a corner
    SpTrefHOLDER<SpTgeomBSPLcrv> c(s.toModelBspline(false, true, nullptr, false));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->degree(), 3);
    // Two cubic segments sharing their joining point need 2 * 3 + 1 = 7 control points, so the
    // last index is 6. The corner at t = 2, where the x slope drops from 4 to 1, rules out fewer.
    EXPECT_EQ(c->n(), 6);
    const auto poly = [&](double t) {
        // The break point 2.0 itself is taken from segment 2 at u = 0; segment 1 gives the same
        // point there.
        const int i = t < 2.0 ? 0 : 1;
        const double u = t - s.breakPoints[size_t(i)];
        const double* q = s.coefficients.data() + 12 * i;
        std::array<double, 3> p{};
        for (int k = 0; k < 3; ++k) p[size_t(k)] = q[4 * k] + q[4 * k + 1] * u + q[4 * k + 2] * u * u + q[4 * k + 3] * u * u * u;
        return p;
    };
    for (double t : {0.0, 0.3, 1.0, 1.9, 2.0, 2.4, 2.75, 3.0}) {
        const auto want = poly(t), got = at(*c, t);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 1e-12) << t;
        // The entity's own evaluator is held to the same reference, so an error in the conversion
        // can be told from one in the evaluation.
        double e[6];
        s.evalPoint(t, false, e);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(e[k], want[size_t(k)], 1e-12) << t;
    }
}

// ---- records --------------------------------------------------------------------------------

TEST_F(IgesCurves, BsplineRecordRules)
{
    // After the type, a record holds the last control-point index K, the degree M, four flags, K +
    // M + 2 knots, K + 1 weights, the points, the two end parameters and a normal. The third flag
    // marks a polynomial curve.
    IgesFile f;
    // Polynomial flag: weights of 0 in the file become 1 without a warning.
    const int poly = f.entity(126, "126,1,1,0,0,1,0,0.,0.,1.,1.,0.,0.,0.,0.,0.,1.,1.,0.,0.,1.,0.,0.,1.;");
    // Rational with all weights 2: the same shape, non-rational and 2-D.
    const int twos = f.entity(126, "126,2,2,1,0,0,0,0.,0.,0.,1.,1.,1.,2.,2.,2.,0.,0.,0.,1.,1.,0.,2.,0.,0.,0.,1.,0.,0.,1.;");
    // Equal start and end parameters: the whole range.
    const int range = f.entity(126, "126,1,1,0,0,1,0,0.,0.,1.,1.,1.,1.,0.,0.,1.,1.,1.,1.,.5,.5,0.,0.,1.;");
    // A range inside the knots cuts the curve there.
    const int cut = f.entity(126, "126,1,1,0,0,1,0,0.,0.,1.,1.,1.,1.,0.,0.,0.,4.,2.,0.,.25,.75,0.,0.,1.;");
    // A weight near zero invalidates.
    const int zero = f.entity(126, "126,1,1,0,0,0,0,0.,0.,1.,1.,1.,0.,0.,0.,0.,1.,1.,1.,0.,1.,0.,0.,1.;");
    Converted c = convert(f.text());
    auto* p = c.entity<SpTigesBSPLcrv>(poly);
    ASSERT_TRUE(p->valid);
    EXPECT_EQ(p->curve->nonRational, 1);
    auto* t = c.entity<SpTigesBSPLcrv>(twos);
    ASSERT_TRUE(t->valid);
    // Equal weights cancel in the quotient of the weighted sums, so the curve counts as
    // polynomial. Its points all have z = 0, which makes it 2-D.
    EXPECT_EQ(t->curve->nonRational, 1);
    EXPECT_EQ(t->curve->is2D, 1);
    // (1 - u)^2 (0, 0) + 2 u (1 - u) (1, 1) + u^2 (2, 0) at u = 0.5.
    EXPECT_EQ(at(*t->curve, 0.5), (std::array<double, 3>{1, 0.5, 0}));
    // Both end parameters are 0.5. The entity stays valid, falls back to the full knot range 0 to
    // 1, and the log names it.
    auto* r = c.entity<SpTigesBSPLcrv>(range);
    ASSERT_TRUE(r->valid);
    EXPECT_EQ(r->startParam(), 0.0);
    EXPECT_EQ(r->endParam(), 1.0);
    EXPECT_NE(c.log.find("Start parameter >= end parameter  (Entity type= 126, DE# = " + std::to_string(range)),
              std::string::npos)
        << c.log;
    // Cutting keeps the original parameter values instead of restarting at 0. The line from (0, 0)
    // to (4, 2) is therefore at (1, 0.5) for parameter 0.25, now the start of the curve.
    auto* k = c.entity<SpTigesBSPLcrv>(cut);
    ASSERT_TRUE(k->valid);
    EXPECT_EQ(k->startParam(), 0.25);
    EXPECT_EQ(k->endParam(), 0.75);
    EXPECT_EQ(at(*k->curve, 0.25), (std::array<double, 3>{1, 0.5, 0}));
    EXPECT_FALSE(c.entity<SpTigesAent>(zero)->valid);
    EXPECT_NE(c.log.find("Negative or near zero weights in NURBS"), std::string::npos);
    // The invalid ones are never converted.
    EXPECT_EQ(c.tops(kTypeCurve).size(), 4u);
}

// Counts beyond what their records hold, in products that pass int32, and a degree above the
// last control-point index: the entity is skipped, and nothing is allocated for the count.
TEST_F(IgesCurves, CountsBeyondTheirRecordsSkipTheEntity)
{
    // Two counts are chosen to pass the int32 limit of 2147483647 just when multiplied out:
    // 357913942 tuples of six numbers and 178956971 segments of twelve coefficients both come to
    // 2147483652. A check made in 32 bits would wrap to a negative size and let them through.
    const char* records[] = {
        "126,2000000000,3,0,0,1,0,0.,0.,0.,0.,1.,1.;",
        "126,1,3,0,0,1,0,0.,0.,0.,0.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,1.,1.,0.,1.;",
        "126,1,1,0,0,1,0;",
        "106,3,357913942,1.,2.,3.,4.,5.,6.;",
        "112,3,2,3,178956971,0.,1.,2.;",
        "112,3,2,3,1,0.,1.,1.,2.;",
        "102,2000000000,1;",
    };
    IgesFile f;
    std::vector<int> des;
    // stoi stops at the first comma, so the entity type is read from the record's own first
    // number.
    for (const char* r : records) des.push_back(f.entity(std::stoi(r), r));
    // A sound line after the damaged records shows that they do not stop the rest of the file from
    // being read.
    const int good = f.entity(110, "110,0.,0.,0.,1.,0.,0.;");
    Converted c = convert(f.text());
    for (size_t i = 0; i < des.size(); ++i) EXPECT_FALSE(c.entity<SpTigesAent>(des[i])->valid) << records[i];
    EXPECT_TRUE(c.entity<SpTigesAent>(good)->valid);
    EXPECT_EQ(c.tops(kTypeCurve).size(), 1u);
}

// A cubic offset in its plane is refined until it follows the exact offset point within the
// accuracy times the curve's size; a time cap of none stops after the first pass.
TEST_F(IgesCurves, OffsetOfACubicFollowsTheExactOffset)
{
    // The control points of a planar arch from (0, 0) to (4, 0).
    const double P[4][2] = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
    SpTrefHOLDER<SpTgeomBSPLcrv> cubic(new SpTgeomBSPLcrv(3, 3, 1, 0));
    // Four equal knots at each end make the B-spline a single Bezier segment, which is why the
    // Bernstein form below describes it exactly.
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    std::copy(knots, knots + 8, cubic->knots());
    for (int i = 0; i < 4; ++i) {
        const double p[3] = {P[i][0], P[i][1], 0};
        cubic->setControlPoint(i, p);
    }
    const double normal[3] = {0, 0, 1}, d = 0.5;
    SpTrefHOLDER<SpTgeomBSPLcrv> offset(offsetInPlane(*cubic, normal, d, toleranceSettings));
    ASSERT_TRUE(offset);
    // Bernstein form of the curve and its derivative, and the point d along (0, 0, 1) x tangent.
    const auto exact = [&](double t) {
        const double b[4] = {(1 - t) * (1 - t) * (1 - t), 3 * t * (1 - t) * (1 - t), 3 * t * t * (1 - t), t * t * t};
        // The degree 2 basis with the factor 3 of the derivative already multiplied in; it is
        // applied to the differences of neighbouring control points.
        const double db[3] = {3 * (1 - t) * (1 - t), 6 * t * (1 - t), 3 * t * t};
        double x = 0, y = 0, dx = 0, dy = 0;
        for (int i = 0; i < 4; ++i) {
            x += b[i] * P[i][0];
            y += b[i] * P[i][1];
        }
        for (int i = 0; i < 3; ++i) {
            dx += db[i] * (P[i + 1][0] - P[i][0]);
            dy += db[i] * (P[i + 1][1] - P[i][1]);
        }
        // The cross product of (0, 0, 1) with (dx, dy, 0) is (-dy, dx, 0), so a positive d moves
        // to the left of the direction of travel. At t = 0 the tangent runs along (1, 2), and the
        // offset point is 0.5 * (-2, 1) / sqrt(5), about (-0.447, 0.224). The length l must not be
        // 0, which holds for these points.
        const double l = std::hypot(dx, dy);
        return std::array<double, 2>{x - d * dy / l, y + d * dx / l};
    };
    // The factor 4 is the cubic's size, its extent in x.
    const double bound = SpTtolerances::kDefaultAccuracy * 4;
    for (int i = 0; i <= 50; ++i) {
        const double t = i / 50.0;
        const auto want = exact(t);
        const auto got = at(*offset, t);
        EXPECT_LT(std::hypot(got[0] - want[0], got[1] - want[1]), bound) << t;
    }
    SpTrefHOLDER<SpTgeomBSPLcrv> capped(offsetInPlane(*cubic, normal, d, toleranceSettings, 0.0));
    // A time cap of 0 still has to produce a curve: more control points than the original cubic's
    // four, but no more than the fully refined offset has.
    ASSERT_TRUE(capped);
    EXPECT_GT(capped->n(), 3);
    EXPECT_LE(capped->n(), offset->n());
}

TEST_F(IgesCurves, AnalyticFormsOfArcsAndLines)
{
    // The end equals the start, so this is a full circle. From centre (1, 1) to (4, 5) is a step
    // of (3, 4), hence the radius 5.
    SpTigesCIRCULARarc arc(100, nullptr);
    arc.zt = 2;
    const double centre[3] = {1, 1, 2}, start[3] = {4, 5, 2};
    std::copy(centre, centre + 3, arc.centre);
    std::copy(start, start + 3, arc.start);
    std::copy(start, start + 3, arc.end);
    SpTrefHOLDER<SpTanalyCRV> circle(arc.analyticForm(nullptr, toleranceSettings, true));
    ASSERT_TRUE(circle);
    EXPECT_EQ(static_cast<SpTcircle*>(circle.get())->radius, 5.0);
    SpTigesLINE line(110, nullptr);
    const double p2[3] = {3, 4, 0};
    std::copy(p2, p2 + 3, line.p2);
    SpTrefHOLDER<SpTanalyCRV> straight(line.analyticForm(nullptr, toleranceSettings, true));
    ASSERT_TRUE(straight);
    // The direction is expected as a unit vector: (3, 4) divided by its length 5.
    EXPECT_NEAR(static_cast<SpTline*>(straight.get())->direction[0], 0.6, 1e-15);
    EXPECT_NEAR(static_cast<SpTline*>(straight.get())->direction[1], 0.8, 1e-15);
}

TEST_F(IgesCurves, OffsetCurves)
{
    // The base line and arc are marked dependent by their status, so the top-level curves counted
    // below are offsets alone. The third offset repeats the first but with flag 2 in place of 1,
    // and yields no curve.
    IgesFile f;
    const int line = f.entity(110, "110,0.,0.,0.,10.,0.,0.;", IgesDe{.status = "00010000"});
    const int arc = f.entity(100, "100,0.,0.,0.,5.,0.,0.,5.;", IgesDe{.status = "00010000"});
    f.entity(130, "130," + std::to_string(line) + ",1,0,0,0,2.,0.,0.,0.,0.,0.,1.,0.,1.;");
    f.entity(130, "130," + std::to_string(arc) + ",1,0,0,0,1.5,0.,0.,0.,0.,0.,1.,0.,1.5707963267949;");
    f.entity(130, "130," + std::to_string(line) + ",2,0,0,0,2.,0.,0.,0.,0.,0.,1.,0.,1.;");
    Converted c = convert(f.text());
    ASSERT_EQ(c.tops(kTypeCurve).size(), 2u);
    // N x (P2 - P1) = (0, 0, 1) x (10, 0, 0) points along +y.
    EXPECT_EQ(at(*c.curve(0), 0.0), (std::array<double, 3>{0, 2, 0}));
    EXPECT_EQ(at(*c.curve(0), 1.0), (std::array<double, 3>{10, 2, 0}));
    // A counter-clockwise arc is offset towards its centre: radius 3.5.
    SpTgeomBSPLcrv& a = *c.curve(1);
    // Each sample must lie at the reduced radius 5 - 1.5 = 3.5 from the origin, the arc's centre,
    // whatever parameter range the offset uses.
    for (double f : {0.0, 0.3, 0.6, 1.0}) {
        const auto p = at(a, a.rangeStart() + f * (a.rangeEnd() - a.rangeStart()));
        EXPECT_NEAR(std::hypot(p[0], p[1]), 3.5, 1e-12) << f;
    }
}

// ---- composites -----------------------------------------------------------------------------

TEST_F(IgesCurves, CompositeServicesAndJoins)
{
    // The line runs from (0, 0) to (1, 0), where a quarter arc about (1, 1) takes over and ends at
    // (2, 1). The second composite has members whose stored directions disagree.
    IgesFile f;
    const int line = f.entity(110, "110,0.,0.,0.,1.,0.,0.;", IgesDe{.status = "00010000"});
    const int arc = f.entity(100, "100,0.,1.,1.,1.,0.,2.,1.;", IgesDe{.status = "00010000"});
    const int both = f.entity(102, "102,2," + std::to_string(line) + "," + std::to_string(arc) + ";");
    // The second line is stored end to start.
    const int l2 = f.entity(110, "110,0.,0.,0.,1.,0.,0.;", IgesDe{.status = "00010000"});
    const int l3 = f.entity(110, "110,1.,1.,0.,1.,0.,0.;", IgesDe{.status = "00010000"});
    const int lines = f.entity(102, "102,2," + std::to_string(l2) + "," + std::to_string(l3) + ";",
                               IgesDe{.status = "00010000"});
    Converted c = convert(f.text());
    auto* k = c.entity<SpTigesCOMPOSITEcurve>(both);
    // Member ranges are laid end to end: 1 for the line plus pi / 2 for the arc. Parameter 1 + pi
    // / 4 is thus halfway round the arc, at angle 7 pi / 4 about (1, 1).
    EXPECT_NEAR(k->paramLength(), 1 + kPi / 2, 1e-12);
    double p[6];
    k->evalPoint(1 + kPi / 4, false, p);
    EXPECT_NEAR(p[0], 1 + std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(p[1], 1 - std::sqrt(0.5), 1e-12);
    EXPECT_TRUE(k->isSimpleCurve());
    EXPECT_FALSE(k->isClosed());
    // The join has to turn the second line round, or the curve would jump from (1, 0) to (1, 1).
    // Turned, it ends at (1, 1, 0), and the two unit ranges add up to 2.
    SpTrefHOLDER<SpTgeomBSPLcrv> joined(c.entity<SpTigesCOMPOSITEcurve>(lines)->toModelBspline(false, true, nullptr, false));
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->rangeStart(), 0.0);
    EXPECT_EQ(joined->rangeEnd(), 2.0);
    EXPECT_EQ(at(*joined, joined->rangeStart()), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(at(*joined, joined->rangeEnd()), (std::array<double, 3>{1, 1, 0}));
    // The composite of two lines is marked dependent, so just the first composite appears at top
    // level.
    ASSERT_EQ(c.tops(kTypeCompCrv).size(), 1u);
    EXPECT_EQ(static_cast<SpTdbCOMPOSITE*>(c.tops(kTypeCompCrv)[0])->segments.count, 2);
}

// Members that do not meet keep their composite with a warning; a composite whose only member
// pointer is 0 stays valid but makes nothing.
TEST_F(IgesCurves, BrokenAndEmptyComposites)
{
    IgesFile f;
    const int a = f.entity(110, "110,0.,0.,0.,1.,0.,0.;", IgesDe{.status = "00010000"});
    const int b = f.entity(110, "110,5.,5.,0.,6.,5.,0.;", IgesDe{.status = "00010000"});
    const int broken = f.entity(102, "102,2," + std::to_string(a) + "," + std::to_string(b) + ";");
    const int empty = f.entity(102, "102,1,0;");
    Converted c = convert(f.text());
    ASSERT_EQ(c.tops(kTypeCompCrv).size(), 1u);
    // The first line ends at (1, 0, 0) and the second starts at (5, 5, 0), yet both stay as
    // segments.
    EXPECT_EQ(static_cast<SpTdbCOMPOSITE*>(c.tops(kTypeCompCrv)[0])->segments.count, 2);
    EXPECT_NE(c.log.find("[Warning]:Illegal Composite Curve " + std::to_string(broken) + " is not C0"), std::string::npos)
        << c.log;
    EXPECT_TRUE(c.entity<SpTigesAent>(empty)->valid);
    EXPECT_TRUE(convertedEntities(*c.entity<SpTigesAent>(empty)).empty());
}

// A top-level composite of one quarter arc stays a quarter; with ends that meet it is whole.
TEST_F(IgesCurves, LoneArcCompositeKeepsItsEnds)
{
    IgesFile f;
    const int quarter = f.entity(100, "100,0.,0.,0.,1.,0.,0.,1.;", IgesDe{.status = "00010000"});
    f.entity(102, "102,1," + std::to_string(quarter) + ";");
    const int whole = f.entity(100, "100,0.,0.,0.,1.,0.,1.,0.;", IgesDe{.status = "00010000"});
    f.entity(102, "102,1," + std::to_string(whole) + ";");
    Converted c = convert(f.text());
    const auto composites = c.tops(kTypeCompCrv);
    ASSERT_EQ(composites.size(), 2u);
    // An arc segment's range is its sweep in radians, so its length tells a quarter from a whole
    // turn. The second arc starts and ends at (1, 0), which reads as 2 pi.
    const struct {
        double sweep;
    } want[] = {{kPi / 2}, {2 * kPi}};
    for (size_t i = 0; i < 2; ++i) {
        auto* k = static_cast<SpTdbCOMPOSITE*>(composites[i]);
        ASSERT_EQ(k->segments.count, 1);
        SpTgeomBSPLcrv& s = *k->segments.items[0]->curve;
        EXPECT_NEAR(s.rangeEnd() - s.rangeStart(), want[i].sweep, 1e-12) << i;
    }
}

TEST_F(IgesCurves, CompositeRingsAreRefused)
{
    IgesFile f;
    // The first entity, so its DE number is 1; the composites below write that number out.
    const int line = f.entity(110, "110,0.,0.,0.,1.,0.,0.;", IgesDe{.status = "00010000"});
    // DE 3 lists itself; DE 5 and DE 7 list each other.
    f.entity(102, "102,2,1,3;");
    f.entity(102, "102,2,1,7;");
    f.entity(102, "102,1,5;");
    (void)line;
    Converted c = convert(f.text());
    for (int de : {3, 5, 7}) {
        auto* k = c.entity<SpTigesCOMPOSITEcurve>(de);
        EXPECT_FALSE(k->valid) << de;
        // The results do not matter here. The calls show that walking the members of a refused
        // composite comes to an end instead of following the ring for ever.
        k->paramLength();
        std::vector<std::u16string> names;
        k->collectMemberNames(names);
    }
    EXPECT_NE(c.log.find("Invalid pointer (Entity type= 102"), std::string::npos) << c.log;
    EXPECT_TRUE(c.tops(kTypeCompCrv).empty());
}

// ---- corpus ---------------------------------------------------------------------------------

// The numbers of each B-spline record, parsed here apart from the reader.
std::map<int, std::vector<double>> bsplineRecords(const std::string& text)
{
    // Keyed by DE number. A number may continue on the next line, so the lines of a record are
    // joined before they are split at the commas.
    std::map<int, std::string> records;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline leaves the carriage return of a CR LF file on the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Column 73 holds the section letter, and P marks parameter data. Shorter lines cannot
        // carry that layout and are passed over.
        if (line.size() < 80 || line[72] != 'P') continue;
        // Columns 1 to 64 hold data and the next eight the DE number of the entity they belong to;
        // stoi skips the blanks in front of it.
        records[std::stoi(line.substr(64, 8))] += line.substr(0, 64);
    }
    std::map<int, std::vector<double>> out;
    for (auto& [de, body] : records) {
        std::vector<double> values;
        std::string token;
        for (char ch : body) {
            if (ch == ',' || ch == ';') {
                // Fortran writers put D before a double's exponent, which stod does not read as
                // one: 1.5D2 would come out as 1.5 instead of 150.
                for (char& d : token)
                    if (d == 'D' || d == 'd') d = 'E';
                // An empty field stands for a default value, taken here as 0.
                values.push_back(token.find_first_not_of(' ') == std::string::npos ? 0.0 : std::stod(token));
                token.clear();
                // Text after the semicolon is a remark, not data.
                if (ch == ';') break;
            } else {
                token += ch;
            }
        }
        if (!values.empty() && values[0] == 126) out[de] = values;
    }
    return out;
}

// Plain de Boor: degree p, knots U, homogeneous points (x w, y w, z w, w).
std::array<double, 3> deBoor(int p, const std::vector<double>& U, std::vector<std::array<double, 4>> P, double t)
{
    const int n = int(P.size()) - 1;
    // Finds the knot span holding t. Starting at p and stopping at n keeps k within the spans that
    // have p + 1 control points, so a t at the end knot uses the last of them.
    int k = p;
    while (k < n && t >= U[size_t(k + 1)]) ++k;
    // The span's p + 1 points, the ones that influence the curve at t; they are overwritten in
    // place.
    std::vector<std::array<double, 4>> d(P.begin() + (k - p), P.begin() + (k + 1));
    // j runs downwards so that d[j - 1] still holds the previous round's value when d[j] is
    // computed from it.
    for (int r = 1; r <= p; ++r)
        for (int j = p; j >= r; --j) {
            // Turns the local index j into the index of the knot and control point it stands for.
            const int i = j + k - p;
            const double den = U[size_t(i + p - r + 1)] - U[size_t(i)];
            // Repeated knots can give an interval of zero length; the blend factor is then 0
            // instead of a division by zero.
            const double a = den > 0 ? (t - U[size_t(i)]) / den : 0.0;
            for (int c = 0; c < 4; ++c) d[size_t(j)][size_t(c)] = (1 - a) * d[size_t(j - 1)][size_t(c)] + a * d[size_t(j)][size_t(c)];
        }
    const auto& q = d[size_t(p)];
    // Dividing by the blended weight turns the homogeneous point back into a plain one.
    return {q[0] / q[3], q[1] / q[3], q[2] / q[3]};
}

TEST_F(IgesCurves, CorpusBsplineCurvesMatchDeBoor)
{
    QVX_REQUIRE_CORPUS(path, "iges/bearing.iges");
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // The reference parser and the reader under test get the same text but share no parsing code,
    // so a misread number shows up as a difference.
    const auto records = bsplineRecords(text.str());
    std::istringstream in(text.str());
    qvxtest::LogToString log;
    SpTigesFILEctx context(in, u"bearing.iges", 4096);
    int compared = 0;
    for (const auto& [de, v] : records) {
        // The cast relies on bsplineRecords having kept type 126 records alone.
        auto* e = static_cast<SpTigesBSPLcrv*>(context.entityForDE(de));
        ASSERT_NE(e, nullptr) << de;
        ASSERT_TRUE(e->valid) << de;
        const int K = int(v[1]), M = int(v[2]);
        const bool polynomial = v[5] != 0;
        // Index 0 is the type, 1 and 2 are K and M, and 3 to 6 the flags, so the knots start at 7.
        // With K = 3 and M = 3 they fill 7 to 14, the weights 15 to 18, the points 19 to 30, and
        // the end parameters are at 31 and 32.
        size_t at0 = 7;
        std::vector<double> U(v.begin() + long(at0), v.begin() + long(at0 + size_t(K + M + 2)));
        at0 += size_t(K + M + 2);
        std::vector<std::array<double, 4>> P(size_t(K + 1));
        for (int i = 0; i <= K; ++i) {
            // A polynomial record's stored weights are ignored and taken as 1.
            const double w = polynomial ? 1.0 : v[at0 + size_t(i)];
            const double* xyz = &v[at0 + size_t(K + 1) + size_t(3 * i)];
            // Coordinates are multiplied by the weight here because deBoor blends homogeneous
            // points and divides at the end.
            P[size_t(i)] = {xyz[0] * w, xyz[1] * w, xyz[2] * w, w};
        }
        // One weight and three coordinates per control point lie between the knots and the end
        // parameters, hence 4 * (K + 1).
        const double v0 = v[at0 + size_t(4 * (K + 1))], v1 = v[at0 + size_t(4 * (K + 1)) + 1];
        SpTrefHOLDER<SpTgeomBSPLcrv> c(e->toModelBspline(false, true, nullptr, false));
        ASSERT_TRUE(c) << de;
        for (double f : {0.0, 0.13, 0.5, 0.77, 1.0}) {
            const double t = v0 + f * (v1 - v0);
            // U[K + 1] ends the curve's domain. The reference parameter is held a hair below it, 1
            // - 1e-15 for an end knot of 1, which is far too little to matter at the tolerance of
            // 1e-9.
            const auto want = deBoor(M, U, P, std::min(t, U[size_t(K + 1)] - 1e-15 * std::fabs(U[size_t(K + 1)])));
            double got[3];
            c->evalDerivs(t, 0, got, false, false);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[size_t(k)], 1e-9) << "DE " << de << " at " << f;
        }
        ++compared;
    }
    // Without this count the test would pass even if the parser found no records and the loop
    // never ran.
    EXPECT_EQ(compared, 1040);
}

} // namespace
