// Attached forms re-derived for the surfaces they sit on: senses read from the net, refusals.
#include "geometry/SurfaceRecognition.h"

#include "OcctFixtures.h"

#include "foundation/SpTtolerances.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

namespace {

using Holder = SpTrefHOLDER<SpTgeomBSPLsrf>;
const double O[3] = {0, 0, 0}, Z[3] = {0, 0, 1}, X[3] = {1, 0, 0};

template <class T>
std::unique_ptr<T> rederived(SpTgeomBSPLsrf& s, int kinds = 0)
{
    SpTtolerances tol;
    tol.pushAccuracy(1e-6);
    return std::unique_ptr<T>(dynamic_cast<T*>(rederiveAnalyticForm(s, tol, kinds)));
}

SpTgeomBSPLsrf* cylinder()
{
    SpTboxREC box;
    const double lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 10};
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    return makeCylinderPatchFromBox(2, O, Z, X, &box, false);
}

} // namespace

TEST(RederiveForm, CylinderSensesFollowTheNet)
{
    Holder s(cylinder());
    auto f = rederived<SpTcirCYLINDER>(*s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->radius, 2);
    EXPECT_EQ(f->axis[2], 1);           // the rows turn positively about +z
    EXPECT_EQ(f->rulingsReversed, 0);   // and the rulings run up it
    s->reverseV();
    EXPECT_EQ(rederived<SpTcirCYLINDER>(*s)->rulingsReversed, 1);
    s->reverseU();
    auto turned = rederived<SpTcirCYLINDER>(*s);
    EXPECT_EQ(turned->axis[2], -1);
    EXPECT_EQ(turned->rulingsReversed, 0);
    EXPECT_EQ(rederived<SpTcirCYLINDER>(*s, kAnalySphere | kAnalyTorus), nullptr);
}

TEST(RederiveForm, SpheresToriAndRefusals)
{
    SpTtolerances tol;
    Holder sphere(makeFullSphereSurface(O, Z, X, 3, tol));
    auto f = rederived<SpTsphere>(*sphere);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->axis[2], 1);
    EXPECT_EQ(f->meridianReversed, 0); // the meridian runs from the south pole to the north pole
    sphere->reverseV();
    EXPECT_EQ(rederived<SpTsphere>(*sphere)->meridianReversed, 1);

    Holder torus(makeFullTorusSurface(O, Z, X, X, 5, 1));
    auto t = rederived<SpTtorus>(*torus);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->majorRadius, 5);
    EXPECT_EQ(t->minorRadius, 1);
    torus->reverseV(); // the tube now turns the other way about the spine
    EXPECT_NE(rederived<SpTtorus>(*torus)->tubeTurnsWithSpine, t->tubeTurnsWithSpine);

    // Every row starting on the axis leaves no row to read the sense from.
    for (int j = 0; j <= sphere->n(1); ++j) {
        for (int i = 0; i <= sphere->n(0); ++i) sphere->netPoint(i, j)[0] = sphere->netPoint(i, j)[1] = 0.0;
    }
    sphere->clearCaches();
    EXPECT_EQ(rederived<SpTsphere>(*sphere), nullptr);

    Holder bare(cylinder());
    bare->setAnalyticForm(nullptr, true);
    EXPECT_EQ(rederived<SpTanalySRF>(*bare), nullptr);
    bare->setAnalyticForm(new SpTextrudeSRF(Z, 0), true);
    EXPECT_EQ(rederived<SpTanalySRF>(*bare), nullptr);
}

namespace {

template <class T>
std::unique_ptr<T> recognised(SpTgeomBSPLsrf& s, int kinds = 0)
{
    SpTtolerances tol;
    tol.pushAccuracy(1e-6);
    SpTanalySRF* f = recogniseAnalytic(s, tol, kinds);
    T* typed = dynamic_cast<T*>(f);
    if (!typed) delete f;
    return std::unique_ptr<T>(typed);
}

// Scaled by 1.5 along x and 0.5 along y, its form dropped: circles about z become ellipses.
void squeeze(SpTgeomBSPLsrf& s)
{
    s.setAnalyticForm(nullptr, false);
    for (int j = 0; j <= s.n(1); ++j) {
        for (int i = 0; i <= s.n(0); ++i) {
            s.netPoint(i, j)[0] *= 1.5;
            s.netPoint(i, j)[1] *= 0.5;
        }
    }
    s.clearCaches();
}

} // namespace

TEST(RecogniseForm, BuiltPatchesAreRecognisedBackWithoutTheirForms)
{
    SpTtolerances tol;
    const double C[3] = {1, 2, 3};
    Holder cyl(cylinder());
    cyl->setAnalyticForm(nullptr, false);
    auto c = recognised<SpTcirCYLINDER>(*cyl);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->radius, 2, 1e-9);
    EXPECT_NEAR(std::fabs(c->axis[2]), 1, 1e-9);

    SpTboxREC box;
    const double lo[3] = {-1, -1, 1}, hi[3] = {1, 1, 4};
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    Holder cone(makeConePatchFromBox(1, 0.5, O, Z, X, &box, false));
    cone->setAnalyticForm(nullptr, false);
    auto k = recognised<SpTcirCONE>(*cone);
    ASSERT_TRUE(k);
    EXPECT_NEAR(k->halfAngle, 0.5, 1e-9);
    EXPECT_NEAR(k->axis[2], -1, 1e-9); // from the wide base down towards the apex

    Holder sphere(makeFullSphereSurface(C, Z, X, 3, tol));
    sphere->setAnalyticForm(nullptr, false);
    auto s = recognised<SpTsphere>(*sphere);
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->radius, 3, 3e-9);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(s->centre[i], C[i], 3e-9);
    EXPECT_EQ(recognised<SpTanalySRF>(*sphere, 82), nullptr);
    EXPECT_EQ(recognised<SpTanalySRF>(*sphere, 90), nullptr);

    Holder torus(makeFullTorusSurface(C, Z, X, X, 5, 1));
    torus->setAnalyticForm(nullptr, false);
    auto t = recognised<SpTtorus>(*torus, 90);
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->majorRadius, 5, 5e-9);
    EXPECT_NEAR(t->minorRadius, 1, 5e-9);

    // Tried before and found nothing: no sampling, no answer.
    cyl->setAnalyticForm(nullptr, true);
    EXPECT_EQ(recognised<SpTanalySRF>(*cyl), nullptr);
}

TEST(RecogniseForm, RevolutionsFromFormsAndFromRows)
{
    SpTtolerances tol;
    tol.pushAccuracy(1e-6);
    Holder sphere(makeFullSphereSurface(O, Z, X, 3, tol));
    std::unique_ptr<SpTrevolveSRF> cached(revolutionFromCachedForm(*sphere, tol));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->axis[2], 1);
    ASSERT_NE(cached->profile, nullptr);
    double p[3];
    cached->profile->getStartPoint(p); // the meridian from the south pole
    EXPECT_NEAR(p[2], -3, 1e-12);

    sphere->setAnalyticForm(nullptr, false);
    std::unique_ptr<SpTrevolveSRF> fresh(recogniseRevolution(*sphere, tol));
    ASSERT_TRUE(fresh);
    EXPECT_NEAR(std::fabs(fresh->axis[2]), 1, 1e-9);
    EXPECT_NEAR(std::hypot(fresh->axisPoint[0], fresh->axisPoint[1]), 0, 1e-9);

    Holder cyl(cylinder());
    EXPECT_TRUE(matchesSurfaceKind(*cyl->analyticForm, *cyl));
    EXPECT_FALSE(matchesSurfaceKind(SpTsphere(O, 1, Z, 0), *cyl));
    cyl->kindCode = kSrfRevolution;
    EXPECT_TRUE(matchesSurfaceKind(*cyl->analyticForm, *cyl));
    cyl->kindCode = kSrfUndetermined;
    EXPECT_TRUE(matchesSurfaceKind(SpTsphere(O, 1, Z, 0), *cyl));
}

TEST(RecogniseForm, EllipticCylinderFromEllipsesAndRulings)
{
    // A circular cylinder of radius 1 squeezed to semi-axes 3 along x and 1 along y.
    Holder cyl(cylinder());
    squeeze(*cyl);
    auto e = recognised<SpTellCYLINDER>(*cyl);
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->majorRadius, 3, 1e-9);
    EXPECT_NEAR(e->minorRadius, 1, 1e-9);
    EXPECT_NEAR(std::fabs(e->majorDirection[0]), 1, 1e-9);
    EXPECT_NEAR(std::fabs(e->axis[2]), 1, 1e-9);
    EXPECT_EQ(recognised<SpTanalySRF>(*cyl, 82), nullptr); // elliptic forms only when every kind is wanted
}

TEST(RecogniseForm, OpenCascadeNurbsAreRecognised)
{
    const std::string file = qvxtest::occtSurfaceFile();
    Holder sphere(qvxtest::readOcctSurface(file, "sphere", kSrfSphere));
    Holder torus(qvxtest::readOcctSurface(file, "torus", kSrfTorus));
    Holder cone(qvxtest::readOcctSurface(file, "cone", kSrfCone));
    ASSERT_TRUE(sphere && torus && cone);
    auto s = recognised<SpTsphere>(*sphere);
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->radius, 2, 2e-9);
    EXPECT_NEAR(std::hypot(s->centre[0], s->centre[1], s->centre[2]), 0, 2e-9);
    // DRAW turns u positively about +z; v climbs the sphere and runs round the tube from x to z.
    EXPECT_NEAR(s->axis[2], 1, 1e-9);
    EXPECT_EQ(s->meridianReversed, 0);
    auto t = recognised<SpTtorus>(*torus);
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->majorRadius, 5, 5e-9);
    EXPECT_NEAR(t->minorRadius, 1, 5e-9);
    EXPECT_NEAR(t->axis[2], 1, 1e-9);
    EXPECT_EQ(t->tubeTurnsWithSpine, 0);
    auto c = recognised<SpTcirCONE>(*cone);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->halfAngle, std::numbers::pi / 6, 1e-9); // DRAW's cone of 30 degrees
    double apex[3];
    ASSERT_TRUE(c->apex(apex));
    EXPECT_NEAR(std::hypot(apex[0], apex[1], apex[2]), 0, 1e-8);
    EXPECT_NEAR(c->axis[2], -1, 1e-9); // down from the wide end to the apex at the origin
    EXPECT_EQ(c->rulingsReversed, 1);
    EXPECT_EQ(c->turnsWithAxis, 0);
}

namespace {

enum Sense { kAsBuilt, kTurnReversed, kProfileReversed, kBothReversed };

SpTboxREC boxUpTo(double lowZ, double highZ)
{
    SpTboxREC box;
    const double lo[3] = {-1, -1, lowZ}, hi[3] = {1, 1, highZ};
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    return box;
}

SpTgeomBSPLsrf* coneOverBox(double lowZ, double highZ, double halfAngle)
{
    const SpTboxREC box = boxUpTo(lowZ, highZ);
    return makeConePatchFromBox(1, halfAngle, O, Z, X, &box, false);
}

// The sign of the axis along z and the form's orientation bytes (the cone's second byte is
// turnsWithAxis; the plane has none and gives its normal's and x direction's signs instead).
struct Senses {
    double axisZ;
    int first;
    int second;
};

Senses sensesOf(const SpTanalySRF& f)
{
    switch (f.type) {
    case kAnalyPlane: {
        const auto& p = static_cast<const SpTplane&>(f);
        return {p.normal[2], p.xDirection[0] > 0, 0};
    }
    case kAnalyCirCylinder: {
        const auto& c = static_cast<const SpTcirCYLINDER&>(f);
        return {c.axis[2], c.rulingsReversed, 0};
    }
    case kAnalyCirCone: {
        const auto& c = static_cast<const SpTcirCONE&>(f);
        return {c.axis[2], c.rulingsReversed, c.turnsWithAxis};
    }
    case kAnalySphere: {
        const auto& s = static_cast<const SpTsphere&>(f);
        return {s.axis[2], s.meridianReversed, 0};
    }
    case kAnalyTorus: {
        const auto& t = static_cast<const SpTtorus&>(f);
        return {t.axis[2], t.tubeTurnsWithSpine, 0};
    }
    default: return {0, -1, -1};
    }
}

void reverse(SpTgeomBSPLsrf& s, Sense sense)
{
    if (sense == kTurnReversed || sense == kBothReversed) s.reverseU();
    if (sense == kProfileReversed || sense == kBothReversed) s.reverseV();
}

} // namespace

// Expected senses worked out from the construction: u turns positively about +z from x, v runs
// up +z (the plane: u along x, v along y); the cone's axis points down to its apex.
TEST(RecogniseForm, BuiltFormsAndRecognitionAgreeOnEveryOrientation)
{
    SpTtolerances tol;
    const double P[3] = {1, 2, 3};
    struct Case {
        const char* name;
        std::function<SpTgeomBSPLsrf*()> build;
        int type;
        Senses expected[4]; // as built, u reversed, v reversed, both
    };
    const Case cases[] = {
        {"plane", [] { return makePlanePatch(O, 2, X, 3, std::array<double, 3>{0, 1, 0}.data()); }, kAnalyPlane,
         {{1, 1, 0}, {-1, 0, 0}, {-1, 1, 0}, {1, 0, 0}}},
        {"cylinder", [] { return cylinder(); }, kAnalyCirCylinder, {{1, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {-1, 0, 0}}},
        {"cylinder sector", [] {
             const SpTboxREC box = boxUpTo(0, 10);
             return makeCylinderSectorPatch(2, O, Z, X, 0.5, 2.0, &box, false);
         },
         kAnalyCirCylinder, {{1, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {-1, 0, 0}}},
        {"cone", [] { return coneOverBox(1, 4, 0.5); }, kAnalyCirCone,
         {{-1, 1, 0}, {-1, 1, 1}, {-1, 0, 0}, {-1, 0, 1}}},
        {"sphere", [&] { return makeFullSphereSurface(P, Z, X, 3, tol); }, kAnalySphere,
         {{1, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {-1, 0, 0}}},
        {"sphere band", [&] { return makeSphereSectorPatch(P, Z, X, 3, 0, 2, 0.3, 1.2, tol); }, kAnalySphere,
         {{1, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {-1, 0, 0}}},
        {"torus", [&] { return makeFullTorusSurface(P, Z, X, X, 5, 1); }, kAnalyTorus,
         {{1, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {-1, 0, 0}}},
        {"torus sector", [&] { return makeTorusSectorPatch(P, Z, X, Z, 5, 2, 1, 3); }, kAnalyTorus,
         {{1, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {-1, 0, 0}}},
    };
    auto same = [](const Senses& a, const Senses& b) {
        return std::fabs(a.axisZ - b.axisZ) < 1e-9 && a.first == b.first && a.second == b.second;
    };
    for (const Case& c : cases) {
        for (int sense = kAsBuilt; sense <= kBothReversed; ++sense) {
            SCOPED_TRACE(std::string(c.name) + " sense " + std::to_string(sense));
            Holder s(c.build());
            ASSERT_TRUE(s && s->analyticForm);
            const Senses& want = c.expected[sense];
            if (sense == kAsBuilt) {
                EXPECT_TRUE(same(sensesOf(*s->analyticForm), want)) << "built";
            }
            reverse(*s, static_cast<Sense>(sense));
            auto again = rederived<SpTanalySRF>(*s);
            ASSERT_TRUE(again);
            EXPECT_TRUE(same(sensesOf(*again), want)) << "re-derived";
            s->setAnalyticForm(nullptr, false);
            auto fresh = recognised<SpTanalySRF>(*s);
            ASSERT_TRUE(fresh);
            EXPECT_EQ(fresh->type, c.type);
            EXPECT_TRUE(same(sensesOf(*fresh), want)) << "recognised " << sensesOf(*fresh).axisZ << " "
                                                       << sensesOf(*fresh).first << sensesOf(*fresh).second;
        }
    }
}

namespace {

// Degree 2 across three rows, each a full circle about its own centre in z = 0 turned by
// the same parameter; `shape` may move a row's points afterwards (Cartesian, in place).
SpTgeomBSPLsrf* threeCircleRows(const double (*centres)[3], const double* radii,
                                const std::function<void(int row, double* point)>& shape)
{
    std::unique_ptr<SpTgeomBSPLsrf> s;
    for (int j = 0; j < 3; ++j) {
        double start[3] = {centres[j][0] + radii[j], centres[j][1], centres[j][2]};
        SpTrefHOLDER<SpTgeomBSPLcrv> arc(makeCircularArc(centres[j], start, Z, 2 * std::numbers::pi));
        if (!s) {
            s = std::make_unique<SpTgeomBSPLsrf>(arc->n(), 2, 2, 2, 0, nullptr, 1, 0, kSrfUndetermined);
            std::copy_n(arc->knots(), arc->knotVector.knotCount(), s->uKnots.knots);
            const double v[6] = {0, 0, 0, 1, 1, 1};
            std::copy_n(v, 6, s->vKnots.knots);
        }
        for (int i = 0; i <= arc->n(); ++i) {
            double p[3] = {0, 0, 0};
            arc->getControlPoint(i, p);
            const double w = arc->points[arc->dim * (i + 1) - 1];
            shape(j, p);
            double* net = s->netPoint(i, j);
            for (int k = 0; k < 3; ++k) net[k] = p[k] * w;
            net[3] = w;
        }
    }
    return s.release();
}

int analyticIsoCurves(SpTgeomBSPLsrf& s, int direction)
{
    SpTtolerances tol;
    tol.pushAccuracy(1e-6);
    int found = 0;
    for (int i = 0; i <= 4; ++i) {
        const double at = s.rangeStart(1 - direction) + (s.rangeEnd(1 - direction) - s.rangeStart(1 - direction)) * i / 4;
        SpTrefHOLDER<SpTgeomBSPLcrv> iso(s.isoCurve(at, direction));
        std::unique_ptr<SpTanalyCRV> f(recogniseAnalyticCurve(*iso, tol, true));
        found += f != nullptr;
    }
    return found;
}

} // namespace

TEST(RecogniseForm, SteepConesAndSamplingEdges)
{
    // The steepest cone kept is 84 degrees, however the rows would read the other way.
    const struct {
        double degrees;
        bool kept;
    } steep[] = {{60, true}, {83.99, true}, {84.01, false}, {85, false}};
    for (const auto& c : steep) {
        SCOPED_TRACE(c.degrees);
        const double angle = c.degrees * std::numbers::pi / 180;
        Holder s(coneOverBox(1, 4, angle));
        s->setAnalyticForm(nullptr, false);
        auto cone = recognised<SpTanalySRF>(*s);
        EXPECT_EQ(cone != nullptr, c.kept);
        if (cone) {
            EXPECT_NEAR(static_cast<SpTcirCONE&>(*cone).halfAngle, angle, 1e-9);
        }
    }

    // Squeezed by 1.5 along x and 0.5 along y, a cone of 82 degrees opens atan(1.5 tan 82)
    // = 84.65 degrees in its major plane: too steep, while one of 60 degrees is kept.
    for (const double degrees : {60.0, 82.0}) {
        SCOPED_TRACE(degrees);
        const double t = std::tan(degrees * std::numbers::pi / 180);
        Holder s(coneOverBox(1, 4, std::atan(t)));
        squeeze(*s);
        auto cone = recognised<SpTanalySRF>(*s);
        if (degrees > 80) {
            EXPECT_EQ(cone, nullptr);
            continue;
        }
        auto* elliptic = dynamic_cast<SpTellCONE*>(cone.get());
        ASSERT_NE(elliptic, nullptr);
        EXPECT_NEAR(elliptic->majorHalfAngle, std::atan(1.5 * t), 1e-9);
        EXPECT_NEAR(elliptic->minorHalfAngle, std::atan(0.5 * t), 1e-9);
    }

    // Elliptic sections between two point sections at the apex: no end section gives a major
    // direction. Straight rulings cannot join two point ends, and these fold back on themselves,
    // so the surface is refused (and must not reach the cone builder without an end ellipse).
    const double apexCentres[3][3] = {{0, 0, 0}, {0, 0, 2}, {0, 0, 0}};
    const double apexRadii[3] = {1, 1, 1};
    Holder pinched(threeCircleRows(apexCentres, apexRadii, [](int row, double* p) {
        if (row != 1) {
            p[0] = p[1] = 0;
            return;
        }
        p[0] *= 1.5;
        p[1] *= 0.5;
    }));
    EXPECT_EQ(analyticIsoCurves(*pinched, 0), 5);
    EXPECT_EQ(recognised<SpTanalySRF>(*pinched), nullptr);

    // Circles along u about centres on the x axis, but across them only the iso-curves at 0, pi
    // and 2 pi are straight: their control points c + r e(u) lie on the x axis there, while at
    // pi / 2 and 3 pi / 2 the points (c, +-r) = (0, 1), (2, 2), (5, 2) make parabolas.
    const double centres[3][3] = {{0, 0, 0}, {2, 0, 0}, {5, 0, 0}};
    const double radii[3] = {1, 2, 2};
    Holder mixed(threeCircleRows(centres, radii, [](int, double*) {}));
    EXPECT_EQ(analyticIsoCurves(*mixed, 0), 5);
    EXPECT_EQ(analyticIsoCurves(*mixed, 1), 3);
    EXPECT_EQ(recognised<SpTanalySRF>(*mixed), nullptr);
}

// DRAW's cylinder of radius 2 on the axis through (1, 2, 3) along +y over v in [-1, 5], and the
// surfaces it rules from the ellipse of semi-axes 3 and 1 about the z axis at z = 0 to the same
// ellipse at z = 4 (a cylinder) and to the one of semi-axes 1.5 and 0.5 there (a cone of apex
// (0, 0, 8)). Each turns positively about its axis and runs up it in v.
TEST(RecogniseForm, OpenCascadeCylindersAndEllipticFormsAreRecognised)
{
    const std::string file = qvxtest::occtSurfaceFile();
    Holder cylinder(qvxtest::readOcctSurface(file, "cylinder", kSrfCylinder));
    Holder ellCylinder(qvxtest::readOcctSurface(file, "ellcylinder", kSrfUndetermined));
    Holder ellCone(qvxtest::readOcctSurface(file, "ellcone", kSrfUndetermined));
    ASSERT_TRUE(cylinder && ellCylinder && ellCone);

    auto c = recognised<SpTcirCYLINDER>(*cylinder);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->radius, 2, 2e-9);
    EXPECT_NEAR(c->axis[1], 1, 1e-9);
    EXPECT_NEAR(c->axisPoint[0], 1, 1e-9);
    EXPECT_NEAR(c->axisPoint[2], 3, 1e-9);
    EXPECT_EQ(c->rulingsReversed, 0);

    auto e = recognised<SpTellCYLINDER>(*ellCylinder);
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->majorRadius, 3, 3e-9);
    EXPECT_NEAR(e->minorRadius, 1, 1e-9);
    EXPECT_NEAR(std::fabs(e->majorDirection[0]), 1, 1e-9);
    EXPECT_NEAR(e->axis[2], 1, 1e-9);
    EXPECT_NEAR(std::hypot(e->axisPoint[0], e->axisPoint[1]), 0, 1e-9);
    EXPECT_EQ(e->rulingsReversed, 0);

    auto k = recognised<SpTellCONE>(*ellCone);
    ASSERT_TRUE(k);
    EXPECT_NEAR(k->majorHalfAngle, std::atan(1.5 / 4), 1e-9);
    EXPECT_NEAR(k->minorHalfAngle, std::atan(0.5 / 4), 1e-9);
    EXPECT_NEAR(k->majorRadius, 3, 3e-9);
    EXPECT_NEAR(k->minorRadius, 1, 1e-9);
    EXPECT_NEAR(k->axis[2], 1, 1e-9);
    double apex[3];
    k->apex(apex);
    EXPECT_NEAR(std::hypot(apex[0], apex[1], apex[2] - 8), 0, 1e-8);
    EXPECT_EQ(k->rulingsReversed, 0);
    EXPECT_EQ(k->turnsWithAxis, 1);
}
