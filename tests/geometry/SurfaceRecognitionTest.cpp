// Attached forms re-derived for the surfaces they sit on: senses read from the net, refusals.
#include "geometry/SurfaceRecognition.h"

#include "OcctFixtures.h"

#include "foundation/SpTtolerances.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/RevolutionPatches.h"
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
    cyl->setAnalyticForm(nullptr, false);
    for (int j = 0; j <= cyl->n(1); ++j) {
        for (int i = 0; i <= cyl->n(0); ++i) {
            double* q = cyl->netPoint(i, j);
            q[0] *= 1.5;
            q[1] *= 0.5;
        }
    }
    cyl->clearCaches();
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
    auto t = recognised<SpTtorus>(*torus);
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->majorRadius, 5, 5e-9);
    EXPECT_NEAR(t->minorRadius, 1, 5e-9);
    EXPECT_NEAR(std::fabs(t->axis[2]), 1, 1e-9);
    auto c = recognised<SpTcirCONE>(*cone);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->halfAngle, std::numbers::pi / 6, 1e-9); // DRAW's cone of 30 degrees
    double apex[3];
    ASSERT_TRUE(c->apex(apex));
    EXPECT_NEAR(std::hypot(apex[0], apex[1], apex[2]), 0, 1e-8);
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
            if (sense == kAsBuilt) EXPECT_TRUE(same(sensesOf(*s->analyticForm), want));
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
