// Surface entities: evaluation of ruled, revolution, tabulated and offset surfaces against their
// closed forms and finite differences, the surface readers' rules on hand-made records, the
// B-spline surface read from sample files against a plain de Boor evaluation, and the entities
// built for writing.
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "iges/SpTigesBSPLSRF.h"
#include "iges/SpTigesENTITIES.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesSURFACES.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"
#include "IgesFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <filesystem>
#include <memory>
#include <sstream>

namespace {

using qvxtest::IgesDe;
using qvxtest::IgesFile;
using V3 = std::array<double, 3>;

// C(t) = c0 + c1 t + c2 t^2 over [a, b]; typed 110 it stands for a line.
class PolyCurve : public SpTigesAcrv {
public:
    // The caller picks the type number because the surfaces under test may treat a 110 differently
    // from other curves; the evaluation is the same polynomial for each.
    PolyCurve(int32_t type, V3 c0, V3 c1, V3 c2, double a, double b)
        : SpTigesAcrv(type, nullptr), c{c0, c1, c2}, a(a), b(b)
    {
    }
    bool isSimpleCurve() const override { return true; }
    bool keepsParamAsBspline() const override { return true; }
    double paramLength() const override { return b - a; }
    double startParam() const override { return a; }
    double endParam() const override { return b; }
    // Both end points come from evalPoint, so they cannot disagree with the curve at a and b.
    void startPoint(double* out) const override { evalPoint(a, false, out); }
    void endPoint(double* out) const override { evalPoint(b, false, out); }
    // The caller's buffer needs three doubles, or six when the derivative is asked for, which
    // follows the point.
    void evalPoint(double t, bool derivative, double* out) const override
    {
        for (int i = 0; i < 3; ++i) {
            out[i] = c[0][i] + c[1][i] * t + c[2][i] * t * t;
            if (derivative) out[3 + i] = c[1][i] + 2 * c[2][i] * t;
        }
    }
    void addToBox(SpTboxREC* box) const override;

    std::array<V3, 3> c;
    double a, b;
};

// Only the two ends are added. That gives the exact box as long as no coordinate turns back inside
// [a, b], as with the parabola from (1, 1, 1) to (3, 9, 1); a new test curve with an extreme in
// between would get a box that is too small.
void PolyCurve::addToBox(SpTboxREC* box) const
{
    double p[6];
    for (double t : {a, b}) {
        evalPoint(t, false, p);
        extendBoxByPoint(box, p);
    }
}

SpTigesAcrv* line(V3 p, V3 q)
{
    // With c1 = q - p and no square term, C(0) is p and C(1) is q.
    return new PolyCurve(110, p, {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, {0, 0, 0}, 0.0, 1.0);
}

// (t, t^2, 1) over [1, 3].
SpTigesAcrv* parabola()
{
    return new PolyCurve(126, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 1.0, 3.0);
}

// Adds the reference that belongs to the raw entity field the result is stored in. An object that
// a holder also owns needs this second count, or the two owners would share one. T is named at the
// call where the field has a base type of the object.
template <class T>
T* held(T* e)
{
    SpTrCOUNT::addRef(e);
    return e;
}

// Evaluates through evalInModel, so an entity's transformation is included, and a refused
// parameter fails the test. Derivatives are only meaningful with order 1; order 0 would hand back
// the zeros the buffer starts with.
V3 eval(SpTigesAsrf& s, double u, double v, int order = 0, double* derivs = nullptr)
{
    // Nine values: the point, then Su at 3 to 5 and Sv at 6 to 8.
    double out[9] = {};
    const double uv[2] = {u, v};
    EXPECT_TRUE(s.evalInModel(uv, order, out)) << u << ", " << v;
    if (derivs) std::copy(out + 3, out + 9, derivs);
    return {out[0], out[1], out[2]};
}

void expectNear(const V3& a, const V3& b, double tol, const char* what)
{
    // A tolerance of 0 asks for exact equality, as used for the axis of the revolution.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " [" << i << "]";
}

// The derivatives the surface gives against central differences of its points.
void expectDerivativesMatchDifferences(SpTigesAsrf& s, double u, double v)
{
    // For coordinates near 1 the step costs about 1e-10 in rounding and far less in truncation,
    // well inside the 1e-5 allowed. The parameters must lie at least h inside the range, or a
    // surface that refuses outside points fails in eval.
    constexpr double h = 1e-6;
    double d[6];
    eval(s, u, v, 1, d);
    const V3 pu = eval(s, u + h, v), mu = eval(s, u - h, v), pv = eval(s, u, v + h), mv = eval(s, u, v - h);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(d[i], (pu[i] - mu[i]) / (2 * h), 1e-5) << "Su at " << u << ", " << v;
        EXPECT_NEAR(d[3 + i], (pv[i] - mv[i]) / (2 * h), 1e-5) << "Sv at " << u << ", " << v;
    }
}

V3 parabolaAt(double t)
{
    // Repeats the formula of parabola() by hand, so that expected values do not pass through the
    // curve class; the two must be changed together.
    return {t, t * t, 1.0};
}

} // namespace

TEST(IgesSurfaceEvaluation, RuledSurfaceJoinsItsRailsOverTheUnitSquare)
{
    SpTrefHOLDER<SpTigesRULEDsurface> s(new SpTigesRULEDsurface(118, nullptr));
    s->rails[0] = held(line({0, 0, 0}, {2, 0, 0}));
    s->rails[1] = held(parabola());
    // Closed form: the line at u and the parabola at t = 1 + 2u, joined linearly in v.
    for (double u : {0.0, 0.25, 0.8, 1.0})
        for (double v : {0.0, 0.5, 1.0}) {
            // Each rail is run over its own range as u goes from 0 to 1. At u = 0.25, v = 0.5 the
            // line gives (0.5, 0, 0) and the parabola at t = 1.5 gives (1.5, 2.25, 1), so the
            // point is (1, 1.125, 0.5).
            const V3 c = parabolaAt(1 + 2 * u);
            expectNear(eval(*s, u, v), {(1 - v) * 2 * u + v * c[0], v * c[1], v * c[2]}, 1e-12, "forward");
        }
    // Su has to contain the factor 2 from t = 1 + 2u, which a check of points alone would not
    // show.
    expectDerivativesMatchDifferences(*s, 0.3, 0.6);

    // Reversed: the second rail runs from its end, so S(0, 1) is its end point.
    s->reversed = true;
    expectNear(eval(*s, 0, 1), parabolaAt(3), 1e-12, "S(0, 1)");
    expectNear(eval(*s, 1, 1), parabolaAt(1), 1e-12, "S(1, 1)");
    // Now t = 3 - 2u, so the second rail's part of Su changes sign.
    expectDerivativesMatchDifferences(*s, 0.3, 0.6);

    // Outside the square by more than the accuracy nothing is given.
    double out[9];
    // The accepted overshoot lies between 5e-11 and 2e-10. The calls go to evalPoint directly
    // because eval would count a refusal as a failure.
    const double beyond[2] = {1 + 2e-10, 0.5}, within[2] = {1 + 5e-11, 0.5}, below[2] = {0.5, -1e-9};
    EXPECT_FALSE(s->evalPoint(beyond, 0, out));
    EXPECT_TRUE(s->evalPoint(within, 0, out));
    EXPECT_FALSE(s->evalPoint(below, 0, out));
}

TEST(IgesSurfaceEvaluation, RuledSurfaceToAPointIsACone)
{
    SpTrefHOLDER<SpTigesRULEDsurface> s(new SpTigesRULEDsurface(118, nullptr));
    // A point can stand as the second rail: its place does not depend on u, so the whole edge v =
    // 1 falls on it.
    auto* apex = new SpTigesPOINT(116, nullptr);
    apex->point[2] = 5;
    s->rails[0] = held(parabola());
    s->rails[1] = held<SpTigesAent>(apex);
    expectNear(eval(*s, 0.5, 1), {0, 0, 5}, 1e-12, "apex");
    // u = 0.5 is t = 2 on the parabola, the point (2, 4, 1), weighted 0.6 against 0.4 for the
    // apex; z is 0.6 + 2 = 2.6.
    expectNear(eval(*s, 0.5, 0.4), {0.6 * 2, 0.6 * 4, 0.6 + 0.4 * 5}, 1e-12, "between");
    expectDerivativesMatchDifferences(*s, 0.5, 0.4);
    // The size is the largest extent of the box: 3 in x, 4 in z and 9 in y, from the apex at 0 to
    // the rail's end at 9.
    EXPECT_DOUBLE_EQ(s->interpolationSize(), 9.0);  // y from 1 to 9 (the box of rail and apex)
}

TEST(IgesSurfaceEvaluation, RevolutionTurnsTheGeneratrixAboutTheAxis)
{
    SpTrefHOLDER<SpTigesSURFACEofREVOLUTION> s(new SpTigesSURFACEofREVOLUTION(120, nullptr));
    s->axis = held(line({0, 0, -1}, {0, 0, 3}));
    // (1 + t^2, 0, t): S(u, v) = ((1 + u^2) cos v, (1 + u^2) sin v, u).
    s->generatrix = held<SpTigesAcrv>(new PolyCurve(126, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0.0, 1.0));
    s->startAngle = 0;
    s->endAngle = 3;
    for (double u : {0.0, 0.5, 1.0})
        for (double v : {0.0, 1.0, 2.5}) {
            const double r = 1 + u * u;
            expectNear(eval(*s, u, v), {r * std::cos(v), r * std::sin(v), u}, 1e-12, "point");
        }
    expectDerivativesMatchDifferences(*s, 0.5, 1.0);
    double d[6];
    eval(*s, 0.5, 1.0, 1, d);
    // At u = 0.5 the radius is 1 + 0.25 = 1.25, and turning by one radian moves a point at a speed
    // equal to its radius.
    EXPECT_NEAR(std::hypot(d[3], d[4], d[5]), 1.25, 1e-12);  // |Sv| is the distance from the axis
    EXPECT_DOUBLE_EQ(s->paramLength(1), 3.0);

    double A[3], dir[3];
    // The point is the start of the axis line and the direction has unit length, although the line
    // is 4 long.
    EXPECT_TRUE(s->axisPointAndDirection(A, dir));
    expectNear({A[0], A[1], A[2]}, {0, 0, -1}, 0, "axis point");
    expectNear({dir[0], dir[1], dir[2]}, {0, 0, 1}, 0, "axis direction");
    // The box of the generatrix reaches 2 from the axis: twice that is the size.
    EXPECT_NEAR(s->interpolationSize(), 2 * std::hypot(2.0, 0.0), 1e-12);
}

TEST(IgesSurfaceEvaluation, RevolutionAboutASlantedAxis)
{
    SpTrefHOLDER<SpTigesSURFACEofREVOLUTION> s(new SpTigesSURFACEofREVOLUTION(120, nullptr));
    // About the x axis through (0, 1, 1): the point (2, 1, 2) turns in the plane x = 2.
    s->axis = held(line({0, 1, 1}, {4, 1, 1}));
    s->generatrix = held(line({2, 1, 2}, {2, 1, 3}));
    s->endAngle = 2 * 3.141592653589793;
    // Measured from the axis the point is (0, 0, 1). A right-handed quarter turn about x takes
    // that to (0, -1, 0), giving (2, 0, 1); the opposite sense would give y = 2.
    expectNear(eval(*s, 0, 3.141592653589793 / 2), {2, 0, 1}, 1e-12, "quarter turn");
    // At u = 1 the generatrix is at (2, 1, 3), 2 above the axis, and half a turn puts it 2 below,
    // at z = -1.
    expectNear(eval(*s, 1, 3.141592653589793), {2, 1, -1}, 1e-12, "half turn");
    expectDerivativesMatchDifferences(*s, 0.4, 0.7);
}

TEST(IgesSurfaceEvaluation, TabulatedCylinderRunsOverItsDirectrixRangeAsUFromZeroToOne)
{
    SpTrefHOLDER<SpTigesTABULATEDcylinder> s(new SpTigesTABULATEDcylinder(122, nullptr));
    s->directrix = held(parabola());
    // The stored point is where the generator from the directrix's start ends, not a direction;
    // the sweep vector is the difference of the two, here (4, 4, 4).
    s->end[0] = 5;
    s->end[1] = 5;
    s->end[2] = 5;
    const V3 g = {5 - 1, 5 - 1, 5 - 1};  // L - C(1)
    for (double u : {0.0, 0.5, 1.0})
        for (double v : {0.0, 0.25, 1.0}) {
            // Unlike the revolution, u is scaled: u = 0.5 is t = 2, so with v = 0.25 the point is
            // (2, 4, 1) + (1, 1, 1) = (3, 5, 2).
            const V3 c = parabolaAt(1 + 2 * u);
            expectNear(eval(*s, u, v), {c[0] + v * g[0], c[1] + v * g[1], c[2] + v * g[2]}, 1e-12, "point");
        }
    // v is clamped to [0, 1]: below it the directrix itself.
    expectNear(eval(*s, 0.5, -0.3), parabolaAt(2), 1e-12, "v below 0");
    // v = 1.7 counts as 1, so the whole vector (4, 4, 4) is added to (2, 4, 1). A ruled surface
    // refuses such a parameter instead.
    expectNear(eval(*s, 0.5, 1.7), {2 + 4, 4 + 4, 1 + 4}, 1e-12, "v above 1");
    expectDerivativesMatchDifferences(*s, 0.4, 0.5);
    // The length in u is 1 although the directrix's own range, 1 to 3, is 2 long.
    EXPECT_DOUBLE_EQ(s->paramLength(0), 1.0);
    // The 8 is the largest extent of the directrix box, y from 1 to 9, and the root of 48 is the
    // length of (4, 4, 4).
    EXPECT_NEAR(s->interpolationSize(), 8 + std::sqrt(48.0), 1e-12);
}

namespace {

// The plane (3 u, 2 v, 0) over [0, 1]^2 as a bilinear B-spline surface.
SpTgeomBSPLsrf* planeSurface()
{
    // The first two numbers are the highest control point indices in u and v, so this net has two
    // by two points. The caller takes over the new object.
    auto* s = new SpTgeomBSPLsrf(1, 1, 1, 1, 1, nullptr, 0, 0, 0);
    const double knots[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    // The v knots lie directly behind the u knots in one block, so a single copy of 4 + 4 values
    // fills both.
    std::copy(knots, knots + 8, s->uKnots.knots);
    const double net[12] = {0, 0, 0, 3, 0, 0, 0, 2, 0, 3, 2, 0};
    // The points run in u first: (0, 0, 0), (3, 0, 0), then (0, 2, 0), (3, 2, 0). With this order
    // Su x Sv points along +z, which the offset tests rely on.
    std::copy(net, net + 12, s->net);
    return s;
}

} // namespace

TEST(IgesSurfaceEvaluation, OffsetMovesAlongTheUnitNormalOfTheBaseParameterisation)
{
    SpTrefHOLDER<SpTigesOFFSETsurface> offset(new SpTigesOFFSETsurface(140, nullptr));
    offset->base = held<SpTigesAsrf>(new SpTigesBSPLsrf(planeSurface(), nullptr));
    offset->distance = 2;
    double d[6];
    expectNear(eval(*offset, 0.5, 0.25, 1, d), {1.5, 0.5, 2}, 1e-12, "offset point");
    // The derivatives asked of the offset are those of its base; for a plane they are also the
    // true ones.
    expectNear({d[0], d[1], d[2]}, {3, 0, 0}, 1e-12, "base Su");
    expectNear({d[3], d[4], d[5]}, {0, 2, 0}, 1e-12, "base Sv");

    // Reversed parameterisation: Su x Sv points down.
    SpTrefHOLDER<SpTigesOFFSETsurface> flipped(new SpTigesOFFSETsurface(140, nullptr));
    SpTgeomBSPLsrf* reversed = planeSurface();
    // Reversing u turns Su into (-3, 0, 0), so the cross product with (0, 2, 0) points along -z
    // and a distance of +2 lands at z = -2.
    reversed->reverseU();
    flipped->base = held<SpTigesAsrf>(new SpTigesBSPLsrf(reversed, nullptr));
    flipped->distance = 2;
    EXPECT_NEAR(eval(*flipped, 0.5, 0.5)[2], -2.0, 1e-12);

    // An offset of an offset adds the distances.
    SpTrefHOLDER<SpTigesOFFSETsurface> outer(new SpTigesOFFSETsurface(140, nullptr));
    // The inner offset now has two owners, its holder and the outer entity's base field, hence the
    // extra reference.
    outer->base = held<SpTigesAsrf>(offset.get());
    outer->distance = 3;
    EXPECT_NEAR(eval(*outer, 0.1, 0.9)[2], 5.0, 1e-12);
    // The chain ends on a B-spline surface, even though that one is flat, and so does not count as
    // analytic.
    EXPECT_FALSE(isAnalyticSurfaceEntity(outer.get()));
    EXPECT_TRUE(outer->keepsParamAsBspline());
}

// ---- readers ------------------------------------------------------------------------------------

namespace {

// The context owns the entities, so pointers from entity() are good only while the result lives.
// Tests therefore keep it in a named variable when they go on using an entity.
struct ReadResult {
    std::unique_ptr<SpTigesFILEctx> context;
    std::string log;
    SpTigesAent* entity(int de) const { return context->entityForDE(de); }
};

// A point (DE 1), a direction (DE 3) and a line (DE 5) ahead of the given entities (from DE 7).
ReadResult readWith(const std::vector<std::tuple<int, std::string, int>>& entities)
{
    IgesFile f;
    f.entity(116, "116,1.,2.,3.;");
    f.entity(123, "123,0.,0.,1.;");
    f.entity(110, "110,0.,0.,0.,1.,0.,0.;");
    for (const auto& [type, params, form] : entities) {
        IgesDe de;
        de.form = form;
        f.entity(type, params, de);
    }
    // The capture has to stand before the context is made, since the messages come out while its
    // constructor reads.
    qvxtest::LogToString log;
    ReadResult r;
    // The stream ends with this function; what the tests look at must have been read by then.
    std::istringstream in(f.text());
    r.context = std::make_unique<SpTigesFILEctx>(in, u"test.igs", 512);
    r.log = log.str();
    return r;
}

ReadResult readOne(int type, const std::string& params, int form = 0)
{
    return readWith({{type, params, form}});
}

} // namespace

TEST(IgesSurfaceReaders, AnalyticSurfacesCheckTheirPointersRadiiAndAngles)
{
    struct Case {
        int type, form;
        std::string params;
        bool valid;
        std::string message;
    };
    // Pointers 1, 3 and 5 are the point, the direction and the line. A pointer to the wrong kind
    // invalidates the surface without an error line, while a zero pointer is reported. A cone may
    // have radius 0 but not a negative one, and its angle must lie strictly between 0 and 90. For
    // 198 a negative first radius is only reported, but a zero second one makes the entity
    // invalid.
    const Case cases[] = {
        {190, 0, "190,1,3;", true, ""},
        {190, 1, "190,1,3,3;", true, ""},
        {190, 0, "190,5,3;", false, ""},  // a line for the point
        {190, 0, "190,1,1;", false, ""},  // a point for the normal
        {192, 0, "192,1,3,2.5;", true, ""},
        {192, 0, "192,1,3,0.;", false, "Zero or negative radius in analytical surface."},
        {194, 0, "194,1,3,0.,45.;", true, ""},
        {194, 0, "194,1,3,0.,90.;", false, "Invalid semi angle in cone"},
        {194, 0, "194,1,3,0.,0.;", false, "Invalid semi angle in cone"},
        {194, 0, "194,1,3,-1.,30.;", false, "Zero or negative radius"},
        {196, 0, "196,1,0.;", true, ""},
        {196, 1, "196,1,2.,3,3;", true, ""},
        {198, 0, "198,1,3,-1.,0.5;", true, "Zero or negative radius"},
        {198, 0, "198,1,3,4.,0.;", false, "Zero or negative radius"},
        {190, 0, "190,0,3;", false, "Invalid pointer"},
    };
    for (const Case& c : cases) {
        const ReadResult r = readOne(c.type, c.params, c.form);
        SpTigesAent* e = r.entity(7);
        // An invalid record still leaves its entity in the table; only the valid flag tells the
        // two apart.
        ASSERT_NE(e, nullptr) << c.params;
        EXPECT_EQ(e->valid, c.valid) << c.params;
        if (c.message.empty()) EXPECT_EQ(r.log.find("[Error]"), std::string::npos) << c.params << "\n" << r.log;
        else EXPECT_NE(r.log.find(c.message), std::string::npos) << c.params << "\n" << r.log;
    }
    const ReadResult cone = readOne(194, "194,1,3,0.,45.;");
    // The file gives 45 degrees and the entity stores radians, a quarter of pi.
    EXPECT_EQ(static_cast<SpTigesRIGHTconicSRF*>(cone.entity(7))->semiAngle, 0.7853981633974483);
    const ReadResult sphere = readOne(196, "196,1,2.,3,3;", 1);
    auto* s = static_cast<SpTigesSPHEREsrf*>(sphere.entity(7));
    EXPECT_EQ(s->axis, sphere.entity(3));
    EXPECT_EQ(s->reference, sphere.entity(3));
    const ReadResult plane = readOne(190, "190,1,3,1;", 1);
    EXPECT_EQ(static_cast<SpTigesPLANEsrf*>(plane.entity(7))->reference, nullptr);  // a point is no direction
}

TEST(IgesSurfaceReaders, PlaneFormsAndBoundingCurve)
{
    for (int form : {-2, -1, 0, 1, 2}) {
        const ReadResult r = readOne(108, "108,0.,0.,1.,0.,5,0.,0.,0.,1.;", form);
        // Forms -1, 0 and 1 are supported, and the ones on either side must be turned down.
        EXPECT_EQ(r.entity(7)->isSupportedType() && !r.entity(7)->isUnsupported(), form >= -1 && form <= 1) << form;
    }
    const ReadResult bounded = readOne(108, "108,0.,0.,1.,0.,5,0.,0.,0.,1.;", 1);
    EXPECT_EQ(static_cast<SpTigesPLANE*>(bounded.entity(7))->boundary, bounded.entity(5));
    // Pointer 1 is a point, which cannot bound a plane. The boundary is dropped but the plane
    // stays valid, and the fields behind the pointer are still read into their places.
    const ReadResult pointed = readOne(108, "108,0.,0.,1.,2.,1,7.,8.,9.,1.5;", 1);
    auto* p = static_cast<SpTigesPLANE*>(pointed.entity(7));
    EXPECT_TRUE(p->valid);
    EXPECT_EQ(p->boundary, nullptr);
    EXPECT_EQ(p->d, 2.0);
    EXPECT_EQ(p->symbolLocation[2], 9.0);
    EXPECT_EQ(p->symbolSize, 1.5);
}

TEST(IgesSurfaceReaders, SplineSurfaceCountsAreBoundByTheirRecord)
{
    // One segment each way gives two breakpoints each way: 0 and 1 in u, 0 and 2 in v.
    std::string full = "114,3,1,1,1,0.,1.,0.,2.";
    // The record holds 2 x 2 patches of 48 coefficients, 192 in all. Each value equals its index,
    // so a last one of 191 shows that none was lost or shifted.
    for (int i = 0; i < 192; ++i) full += "," + std::to_string(i) + ".";
    const ReadResult r = readOne(114, full + ";");
    auto* s = static_cast<SpTigesPARAMsplineSRF*>(r.entity(7));
    EXPECT_TRUE(s->valid);
    EXPECT_EQ(s->tu.size(), 2u);
    EXPECT_EQ(s->tv, (std::vector<double>{0.0, 2.0}));
    // This must stop the test on failure, because back() of an empty vector is undefined.
    ASSERT_EQ(s->coefficients.size(), 192u);
    EXPECT_EQ(s->coefficients.back(), 191.0);

    const ReadResult zero = readOne(114, "114,3,1,0,1,0.,1.;");
    EXPECT_FALSE(zero.entity(7)->valid);
    EXPECT_NE(zero.log.find("Zero or negative number of segments in parametric spline entity"), std::string::npos);
    // Short of its coefficients, or counts far beyond the record: skipped without allocating them.
    EXPECT_FALSE(readOne(114, "114,3,1,1,1,0.,1.,0.,2.,1.,2.,3.;").entity(7)->valid);
    EXPECT_FALSE(readOne(114, "114,3,1,2000000000,2000000000,0.,1.;").entity(7)->valid);
}

TEST(IgesSurfaceReaders, CurveBasedSurfacesKeepOnlyCurvesAndPoints)
{
    EXPECT_FALSE(readOne(118, "118,1,1,0,0;").entity(7)->valid);  // two point rails
    // A point and a line make a valid pair of rails, and the 1 behind them sets the reversed flag.
    const ReadResult mixed = readOne(118, "118,1,5,1,0;");
    auto* ruled = static_cast<SpTigesRULEDsurface*>(mixed.entity(7));
    EXPECT_TRUE(ruled->valid);
    EXPECT_TRUE(ruled->reversed);
    EXPECT_FALSE(readOne(118, "118,3,5,0,0;").entity(7)->valid);  // a direction is no rail

    // The line serves as axis but the point cannot be a generatrix. The field is left null and the
    // entity invalid, yet both angles are still read.
    const ReadResult revolution = readOne(120, "120,5,1,0.5,3.;");
    auto* rev = static_cast<SpTigesSURFACEofREVOLUTION*>(revolution.entity(7));
    EXPECT_FALSE(rev->valid);
    EXPECT_EQ(rev->generatrix, nullptr);
    EXPECT_EQ(rev->startAngle, 0.5);
    EXPECT_EQ(rev->endAngle, 3.0);

    EXPECT_FALSE(readOne(122, "122,1,1.,2.,3.;").entity(7)->valid);
    const ReadResult tab = readOne(122, "122,5,1.,2.,3.;");
    EXPECT_TRUE(tab.entity(7)->valid);
    EXPECT_EQ(static_cast<SpTigesTABULATEDcylinder*>(tab.entity(7))->end[2], 3.0);

    // DE 5 is a line, so the offset ends up with no base surface and says so.
    const ReadResult offCurve = readOne(140, "140,0.,0.,1.,2.,5;");
    EXPECT_FALSE(offCurve.entity(7)->valid);
    EXPECT_NE(offCurve.log.find("Missing base surface for offset surface"), std::string::npos);
}

TEST(IgesSurfaceReaders, OffsetChainsThatComeBackAreInvalid)
{
    // 7 offsets itself; 9 and 11 offset each other; 13 leads into that ring.
    const ReadResult r = readWith({{140, "140,0.,0.,1.,2.,7;", 0},
                                   {140, "140,0.,0.,1.,2.,11;", 0},
                                   {140, "140,0.,0.,1.,2.,9;", 0},
                                   {140, "140,0.,0.,1.,2.,9;", 0},
                                   {192, "192,1,3,2.;", 0},
                                   {140, "140,0.,0.,1.,2.,15;", 0},
                                   {140, "140,0.,0.,1.,1.,17;", 0}});
    for (int de : {7, 9, 11, 13}) {
        auto* offset = static_cast<SpTigesOFFSETsurface*>(r.entity(de));
        // Reading alone does not find a ring; it is validateReferences further down that clears
        // the flag, so the order of these checks matters.
        EXPECT_TRUE(offset->valid) << de;
        EXPECT_FALSE(isAnalyticSurfaceEntity(offset)) << de;
        double out[9];
        const double uv[2] = {0.5, 0.5};
        // Evaluation has to give up by itself on a ring, because it may run before the references
        // are validated; following the bases without end would exhaust the stack.
        EXPECT_FALSE(offset->evalPoint(uv, 1, out)) << de;
        // A new capture for each entity ties the message to this one and not to an earlier pass.
        qvxtest::LogToString log;
        offset->validateReferences();
        EXPECT_FALSE(offset->valid) << de;
        EXPECT_NE(log.str().find("Offset surface leads back to itself"), std::string::npos) << de;
    }
    // Offsets of a cylinder, directly and through another offset, are analytic.
    EXPECT_TRUE(isAnalyticSurfaceEntity(r.entity(17)));
    EXPECT_TRUE(isAnalyticSurfaceEntity(r.entity(19)));
    r.entity(19)->validateReferences();
    EXPECT_TRUE(r.entity(19)->valid);
}

// ---- B-spline surface ---------------------------------------------------------------------------

namespace {

// The bilinear plane (3 u, 2 v, 0) as a 128 record with the given flags, weights and ranges.
std::string planeRecord(const std::string& head, const std::string& knots, const std::string& weights,
                        const std::string& ranges)
{
    // The control points are those of planeSurface(). The head holds the two highest indices, the
    // two degrees and five flags, of which the third marks a polynomial surface; the ranges give u
    // first, then v.
    return "128," + head + "," + knots + "," + weights + ",0.,0.,0.,3.,0.,0.,0.,2.,0.,3.,2.,0.," + ranges + ";";
}

const std::string kKnots = "0.,0.,1.,1.,0.,0.,1.,1.";

SpTigesBSPLsrf* bspl(const ReadResult& r)
{
    // The cast is unchecked, so this is only for results whose DE 7 is a 128.
    return static_cast<SpTigesBSPLsrf*>(r.entity(7));
}

} // namespace

TEST(IgesBsplineSurface, RecordsAreCheckedAndBoundByWhatTheyHold)
{
    const ReadResult plain = readOne(128, planeRecord("1,1,1,1,0,0,1,0,0", kKnots, "0.,0.,0.,0.", "0.,1.,0.,1."));
    ASSERT_TRUE(bspl(plain)->valid) << plain.log;
    EXPECT_TRUE(bspl(plain)->surface->nonRational);  // polynomial: the zero weights became 1
    expectNear(eval(*bspl(plain), 0.5, 0.25), {1.5, 0.5, 0}, 1e-12, "plane");

    // With the polynomial flag at 0 the weights count, but four equal ones cancel out, so the
    // surface is still stored as non-rational.
    const ReadResult twos = readOne(128, planeRecord("1,1,1,1,0,0,0,0,0", kKnots, "2.,2.,2.,2.", "0.,1.,0.,1."));
    ASSERT_TRUE(bspl(twos)->valid);
    EXPECT_TRUE(bspl(twos)->surface->nonRational);
    expectNear(eval(*bspl(twos), 0.5, 0.25), {1.5, 0.5, 0}, 1e-12, "equal weights");

    // The same flag with one weight of 0 is refused, unlike the four zeros above, which the
    // polynomial flag made irrelevant.
    const ReadResult zeroWeight = readOne(128, planeRecord("1,1,1,1,0,0,0,0,0", kKnots, "1.,0.,1.,1.", "0.,1.,0.,1."));
    EXPECT_FALSE(bspl(zeroWeight)->valid);
    EXPECT_NE(zeroWeight.log.find("Negative or near zero weights in NURBS"), std::string::npos);

    // Equal start and end: the whole range, with a warning.
    const ReadResult equal = readOne(128, planeRecord("1,1,1,1,0,0,1,0,0", kKnots, "1.,1.,1.,1.", "0.5,0.5,0.,1."));
    EXPECT_TRUE(bspl(equal)->valid);
    EXPECT_EQ(bspl(equal)->surface->rangeStart(0), 0.0);
    EXPECT_EQ(bspl(equal)->surface->rangeEnd(0), 1.0);
    // A narrower range cuts the surface, keeping its parameters; one outside the knots is pulled in.
    const ReadResult cut = readOne(128, planeRecord("1,1,1,1,0,0,1,0,0", kKnots, "1.,1.,1.,1.", "0.25,0.75,-1.,0.5"));
    ASSERT_TRUE(bspl(cut)->valid) << cut.log;
    // u is cut to 0.25 to 0.75. In v the start of -1 is pulled in to the first knot, 0, with a
    // warning, and the end is cut to 0.5.
    EXPECT_NEAR(bspl(cut)->surface->rangeStart(0), 0.25, 1e-12);
    EXPECT_NEAR(bspl(cut)->surface->rangeEnd(1), 0.5, 1e-12);
    // The cut surface gives the same point at (0.5, 0.25) as the whole one, so the parameters were
    // not scaled to the new range.
    expectNear(eval(*bspl(cut), 0.5, 0.25), {1.5, 0.5, 0}, 1e-12, "cut plane");
    EXPECT_NE(cut.log.find("Curve/surface parameter outside domain."), std::string::npos);

    const ReadResult decreasing = readOne(128, planeRecord("1,1,1,1,0,0,1,0,0", "0.,0.,1.,0.5,0.,0.,1.,1.",
                                                           "1.,1.,1.,1.", "0.,1.,0.,1."));
    EXPECT_FALSE(bspl(decreasing)->valid);
    EXPECT_NE(decreasing.log.find("Invalid knot sequence"), std::string::npos);

    // Skipped: a degree above the control count, counts past 32 bits or beyond the record, and a
    // record that ends after its flags.
    for (const std::string& bad : {planeRecord("1,1,2,1,0,0,1,0,0", kKnots, "1.,1.,1.,1.", "0.,1.,0.,1."),
                                   std::string("128,2147483647,2147483647,1,1,0,0,1,0,0,0.,0.;"),
                                   std::string("128,20000,20000,1,1,0,0,1,0,0,0.,0.,1.,1.;"),
                                   std::string("128,1,1,1,1,0,0,1,0,0;")}) {
        // The first record asks for degree 2 with only two control points, one short of the three
        // needed. In the second, adding 1 to the count already leaves 32 bits, so sizes have to be
        // checked before any product of them is used.
        const ReadResult r = readOne(128, bad);
        EXPECT_FALSE(bspl(r)->valid) << bad;
        EXPECT_EQ(bspl(r)->surface, nullptr) << bad;
    }
}

namespace {

// The parameters of one entity's record, read apart from the reader: the first 64 columns of its
// P lines, split at commas and the semicolon.
std::vector<double> recordNumbers(const std::string& text, int de)
{
    std::string record;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        while (!l.empty() && l.back() == '\r') l.pop_back();
        // Index 72 is column 73, the section letter, and the eight columns before it name the DE
        // that the line belongs to; stoi passes over their leading blanks.
        if (l.size() >= 80 && l[72] == 'P' && std::stoi(l.substr(64, 8)) == de) record += l.substr(0, 64);
    }
    // Everything behind the semicolon is padding or comment. The cut comes after joining the lines
    // because a record may end on any of them.
    record = record.substr(0, record.find(';'));
    std::vector<double> out;
    std::stringstream fields(record);
    for (std::string f; std::getline(fields, f, ',');) {
        // stod does not know the exponent letter D, and would read 1.5D3 as 1.5.
        for (char& ch : f)
            if (ch == 'D' || ch == 'd') ch = 'E';
        // stod throws on an empty field, so this works only for records with every parameter
        // written out.
        out.push_back(std::stod(f));
    }
    return out;
}

// Cox-de Boor basis value N(i, p) at t, with the last span closed at the range end.
double basis(const std::vector<double>& k, int i, int p, double t, double end)
{
    if (p == 0) {
        // Spans are half open, so at the very end of the range no span would contain t and every
        // basis value would be 0. Here the last span of non-zero width takes it: with knots 0, 0,
        // 1, 1 and t = 1 that is i = 1.
        if (t == end) return k[size_t(i)] < t && k[size_t(i) + 1] == t ? 1.0 : 0.0;
        return k[size_t(i)] <= t && t < k[size_t(i) + 1] ? 1.0 : 0.0;
    }
    double v = 0;
    // Repeated knots make these widths 0, and such a term is left out instead of divided by 0.
    // With knots 0, 0, 1, 1, N(0, 1) at 0.25 has d1 = 0 and only the second term, 0.75.
    const double d1 = k[size_t(i + p)] - k[size_t(i)], d2 = k[size_t(i + p + 1)] - k[size_t(i + 1)];
    if (d1 > 0) v += (t - k[size_t(i)]) / d1 * basis(k, i, p - 1, t, end);
    if (d2 > 0) v += (k[size_t(i + p + 1)] - t) / d2 * basis(k, i + 1, p - 1, t, end);
    return v;
}

// Holds the numbers of a 128 record as they stand and evaluates them without the library's surface
// code, so a mistake in the reader or the evaluator shows up as a difference.
struct PlainSurface {
    int k1, k2, m1, m2;
    std::vector<double> u, v, w, xyz;
    double range[4];

    explicit PlainSurface(const std::vector<double>& n)
    {
        k1 = int(n[1]), k2 = int(n[2]), m1 = int(n[3]), m2 = int(n[4]);
        // Index 0 is the type number, 1 to 4 the counts and degrees, 5 to 9 the flags, so the
        // knots start at 10.
        size_t at = 10;
        // Each call moves the position on, so the calls below must keep the order of the record: u
        // knots, v knots, weights, points and at last the range.
        auto take = [&](size_t count) {
            std::vector<double> out(n.begin() + long(at), n.begin() + long(at + count));
            at += count;
            return out;
        };
        const size_t points = size_t(k1 + 1) * size_t(k2 + 1);
        // The highest index plus the degree plus 2 gives the knot count; the plane above has 1 + 1
        // + 2 = 4 each way.
        u = take(size_t(k1 + m1 + 2));
        v = take(size_t(k2 + m2 + 2));
        w = take(points);
        xyz = take(3 * points);
        // A record marked polynomial may carry weights that mean nothing, such as zeros, which
        // would make the sum below 0 / 0.
        if (n[7] != 0) std::fill(w.begin(), w.end(), 1.0);
        for (double& r : range) r = n[at++];
    }

    V3 at(double s, double t) const
    {
        double num[3] = {}, den = 0;
        for (int j = 0; j <= k2; ++j) {
            // The knot at index k2 + 1 ends the usable range in v, and the one at k1 + 1 does so
            // in u; basis() needs it to close the last span.
            const double bv = basis(v, j, m2, t, v[size_t(k2 + 1)]);
            if (bv == 0) continue;
            for (int i = 0; i <= k1; ++i) {
                // The index i + j (k1 + 1) runs through u first, for weights and points alike.
                const double b = basis(u, i, m1, s, u[size_t(k1 + 1)]) * bv * w[size_t(i + j * (k1 + 1))];
                for (int c = 0; c < 3; ++c) num[c] += b * xyz[size_t(3 * (i + j * (k1 + 1)) + c)];
                den += b;
            }
        }
        // Weighted points divided by the sum of weights. Outside the knot range no basis value is
        // left and the divisor is 0, so s and t must stay inside.
        return {num[0] / den, num[1] / den, num[2] / den};
    }
};

} // namespace

TEST(IgesBsplineSurface, SampleSurfacesEvaluateAsAPlainDeBoorSumOfTheirNumbers)
{
    for (const char* name : {"iges/bug24012_face.igs", "iges/OCC26138_Torus.igs", "iges/PRO20359-L1.igs",
                             "iges/OCC8842_cylinder_Ideas.igs"}) {
        const auto path = qvxtest::corpusFile(name);
        // A skip leaves the whole test, so one absent sample also ends the run for the names
        // behind it.
        if (path.empty()) GTEST_SKIP() << "sample file absent: " << name;
        std::ifstream file(path, std::ios::binary);
        // The text is kept because it is read twice: by the library's reader and, for each
        // surface, by recordNumbers.
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        std::istringstream in(text);
        qvxtest::LogToString quiet;
        SpTigesFILEctx context(in, u"sample.igs", 512);
        int checked = 0;
        for (SpTigesAent* e : context.entities) {
            // Slots of the entity table can be null and must be passed over.
            if (!e || e->typeNumber != 128) continue;
            auto* s = static_cast<SpTigesBSPLsrf*>(e);
            ASSERT_TRUE(s->valid) << name << " DE " << e->deNumber;
            const PlainSurface plain(recordNumbers(text, e->deNumber));
            double size = 0;
            for (double x : plain.xyz) size = std::max(size, std::abs(x));
            // The fractions 0 and 1 hit both ends of the range, where the choice of the knot span
            // is most delicate.
            for (double fu : {0.0, 0.3, 0.77, 1.0})
                for (double fv : {0.0, 0.5, 0.91, 1.0}) {
                    const double su = plain.range[0] + fu * (plain.range[1] - plain.range[0]);
                    const double sv = plain.range[2] + fv * (plain.range[3] - plain.range[2]);
                    // The tolerance grows with the largest coordinate, because rounding does too,
                    // but does not fall below 1e-9 for small parts.
                    expectNear(eval(*s, su, sv), plain.at(su, sv), 1e-9 * std::max(1.0, size), name);
                }
            ++checked;
        }
        // Without this a file in which no 128 was found would pass with nothing compared.
        EXPECT_GT(checked, 0) << name;
    }
}

TEST(IgesBsplineSurface, EntitiesBuiltForWriting)
{
    SpTrefHOLDER<SpTdbTOPbsplSRF> model(new SpTdbTOPbsplSRF(planeSurface(), nullptr, nullptr));
    model->surface->kindCode = kSrfPlane;
    model->blanked = 1;
    SpTrefHOLDER<SpTigesBSPLsrf> fromModel(new SpTigesBSPLsrf(*model, nullptr));
    EXPECT_EQ(fromModel->surface, model->surface);  // shared, not copied
    // Form 1 comes from the kind code set to plane above; the base written for the offset further
    // down has form 0.
    EXPECT_EQ(fromModel->formNumber, 1);
    EXPECT_EQ(fromModel->blankStatus(), 1);
    // Built from a model's top entity the surface stands on its own, so the switch is 0. The tube
    // and the offset below are built from bare geometry and get 1.
    EXPECT_EQ(fromModel->subordinateSwitch(), 0);
    EXPECT_FALSE(fromModel->closedU || fromModel->closedV);

    // A square tube: degree 1 round a closed square of five points in u, two rows in v.
    auto* tube = new SpTgeomBSPLsrf(4, 1, 1, 1, 1, nullptr, 0, 0, 0);
    const double knots[11] = {0, 0, 1, 2, 3, 4, 4, 0, 0, 1, 1};
    std::copy(knots, knots + 11, tube->uKnots.knots);
    // The fifth point repeats the first, which closes the tube in u. The two rows in v differ by 1
    // in z, so v stays open.
    const double square[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 5; ++i) {
            const double p[3] = {square[i][0], square[i][1], double(j)};
            tube->setControlPoint(i, j, p);
        }
    SpTrefHOLDER<SpTigesBSPLsrf> bare(new SpTigesBSPLsrf(tube, nullptr));
    EXPECT_TRUE(bare->closedU);
    EXPECT_FALSE(bare->closedV);
    EXPECT_EQ(bare->subordinateSwitch(), 1);

    // An offset surface: a plain copy of the base as a dependent 128, the distance and the normal.
    SpTrefHOLDER<SpTgeomBSPLsrf> base(planeSurface());
    SpTrefHOLDER<SpTbsplOFFSET> offset(new SpTbsplOFFSET(*base, 2.0));
    SpTrefHOLDER<SpTigesOFFSETsurface> written(new SpTigesOFFSETsurface(*offset, nullptr));
    EXPECT_EQ(written->distance, 2.0);
    // The indicator is the base's normal, +z for the plane.
    expectNear({written->indicator[0], written->indicator[1], written->indicator[2]}, {0, 0, 1}, 1e-12, "normal");
    ASSERT_NE(written->base, nullptr);
    EXPECT_EQ(written->base->typeNumber, 128);
    EXPECT_EQ(written->base->subordinateSwitch(), 1);
    EXPECT_EQ(written->subordinateSwitch(), 1);
    auto* writtenBase = static_cast<SpTigesBSPLsrf*>(written->base);
    EXPECT_NE(writtenBase->surface->kind(), kSrfOffset);
    EXPECT_EQ(writtenBase->formNumber, 0);
    // The written entity is evaluated like one that was read: the base gives (1.5, 1, 0) and the
    // distance adds 2 in z.
    expectNear(eval(*written, 0.5, 0.5), {1.5, 1, 2}, 1e-12, "written offset");

    SpTrefHOLDER<SpTdbTOPbsplSRF> offsetModel(new SpTdbTOPbsplSRF(new SpTbsplOFFSET(*base, -1.0), nullptr, nullptr));
    offsetModel->blanked = 1;
    SpTrefHOLDER<SpTigesOFFSETsurface> top(new SpTigesOFFSETsurface(*offsetModel, nullptr));
    // An offset made from a model entity is independent again and takes over the blanked state, in
    // contrast to the one made from geometry above.
    EXPECT_EQ(top->subordinateSwitch(), 0);
    EXPECT_EQ(top->blankStatus(), 1);
    // The distance of -1 keeps its sign, so the point lies below the plane.
    expectNear(eval(*top, 0, 0), {0, 0, -1}, 1e-12, "top offset");
}

namespace {

// The file stream closes on return, so the constructor must have read all that is needed from it.
std::unique_ptr<SpTigesFILEctx> readSample(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    qvxtest::LogToString quiet;
    return std::make_unique<SpTigesFILEctx>(file, u"sample.igs", 512);
}

} // namespace

TEST(IgesSurfaceEvaluation, SampleRevolutionsKeepTheirGeneratrixDistanceFromTheAxis)
{
    QVX_REQUIRE_CORPUS(path, "iges/OCC8842_cone_CATIA.igs");
    const auto context = readSample(path);
    int checked = 0;
    for (SpTigesAent* e : context->entities) {
        if (!e || e->typeNumber != 120) continue;
        auto* s = static_cast<SpTigesSURFACEofREVOLUTION*>(e);
        ASSERT_TRUE(s->valid);
        EXPECT_TRUE(isAnalyticSurfaceEntity(s));
        double A[3], d[3];
        ASSERT_TRUE(s->axisPointAndDirection(A, d));
        SpTigesAcrv* g = s->generatrix;
        for (double fu : {0.0, 0.4, 1.0}) {
            // u is taken from the generatrix's own range, since the surface does not scale it.
            const double u = g->startParam() + fu * (g->endParam() - g->startParam());
            double C[6];
            g->evalInModel(u, false, C);
            // Turning about the axis leaves two things of a point unchanged, its position along
            // the axis and its distance from it. Both are taken from the generatrix here and
            // compared with the surface at other angles below.
            const double axial = (C[0] - A[0]) * d[0] + (C[1] - A[1]) * d[1] + (C[2] - A[2]) * d[2];
            const double radius2 = distanceSquaredToLine(A, d, C);
            expectNear(eval(*s, u, s->startAngle), {C[0], C[1], C[2]}, 1e-9, "start angle");
            for (double fv : {0.3, 1.0}) {
                const double v = s->startAngle + fv * (s->endAngle - s->startAngle);
                const V3 p = eval(*s, u, v);
                EXPECT_NEAR((p[0] - A[0]) * d[0] + (p[1] - A[1]) * d[1] + (p[2] - A[2]) * d[2], axial, 1e-9);
                // Squared distances grow with the square of the size, hence a tolerance relative
                // to radius2.
                EXPECT_NEAR(distanceSquaredToLine(A, d, p.data()), radius2, 1e-7 * std::max(1.0, radius2));
            }
        }
        // The middle of both ranges keeps the difference steps inside the surface.
        expectDerivativesMatchDifferences(*s, g->startParam() + 0.5 * (g->endParam() - g->startParam()),
                                          0.5 * (s->startAngle + s->endAngle));
        ++checked;
    }
    // The exact count also fails if the reader loses one of the revolutions.
    EXPECT_EQ(checked, 2);
}

TEST(IgesSurfaceReaders, SamplePlaneSurfacesKeepTheirPointAndNormal)
{
    QVX_REQUIRE_CORPUS(path, "iges/bug22869_Spring.igs");
    const auto context = readSample(path);
    int planes = 0;
    for (SpTigesAent* e : context->entities) {
        if (!e || e->typeNumber != 190) continue;
        auto* s = static_cast<SpTigesPLANEsrf*>(e);
        EXPECT_TRUE(s->valid);
        double p[3], n[3];
        EXPECT_TRUE(s->locationOf(p));
        // The normal is taken from the entity behind the axis pointer and must resolve to a
        // direction; its length or sense is not compared here.
        EXPECT_TRUE(SpTigesANALYTICsrf::directionOf(s->axis, n));
        EXPECT_TRUE(isAnalyticSurfaceEntity(s));
        ++planes;
    }
    EXPECT_EQ(planes, 4);
}

TEST(IgesSurfaceEvaluation, TransformationsApplyToPointsAndTurnDerivativesAlongAnOffsetChain)
{
    // The inner offset lies 1 above the plane (3 u, 2 v, 0) and is turned a quarter about x and
    // raised by 10: (3 u, -1, 2 v + 10), Su (3, 0, 0), Sv (0, 0, 2). The outer offset moves 2
    // along unit(Su x Sv) = (0, -1, 0) of that.
    SpTrefHOLDER<SpTigesOFFSETsurface> inner(new SpTigesOFFSETsurface(140, nullptr));
    inner->base = held<SpTigesAsrf>(new SpTigesBSPLsrf(planeSurface(), nullptr));
    inner->distance = 1;
    SpTrefHOLDER<SpTigesTRANSFORMATIONmatrix> turn(new SpTigesTRANSFORMATIONmatrix(124, nullptr));
    // The second argument 0 selects the x axis here: a quarter turn takes (y, z) to (-z, y), so
    // the height 1 becomes y = -1.
    turn->matrix = SpTviewMATRIX(3.141592653589793 / 2, 0);
    // The fourth row holds the shift, and index 2 in it is z.
    turn->matrix.m[3][2] = 10;
    inner->setTransformation(turn.get());
    double d[6];
    expectNear(eval(*inner, 0.5, 0.25, 1, d), {1.5, -1, 10.5}, 1e-12, "inner");
    expectNear({d[0], d[1], d[2]}, {3, 0, 0}, 1e-12, "inner Su");
    // Derivatives are turned but not shifted; adding the 10 would give (0, 0, 12).
    expectNear({d[3], d[4], d[5]}, {0, 0, 2}, 1e-12, "inner Sv");

    SpTrefHOLDER<SpTigesOFFSETsurface> outer(new SpTigesOFFSETsurface(140, nullptr));
    outer->base = held<SpTigesAsrf>(inner.get());
    outer->distance = 2;
    // The outer offset takes its normal from the turned derivatives, (3, 0, 0) x (0, 0, 2) = (0,
    // -6, 0), so y goes from -1 to -3. With the unturned ones it would move in z instead.
    expectNear(eval(*outer, 0.5, 0.25), {1.5, -3, 10.5}, 1e-12, "outer");
    expectDerivativesMatchDifferences(*outer, 0.5, 0.25);
}
