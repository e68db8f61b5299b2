// The body preparation over closed bodies whose edge uses lost their p-curves: every face gets
// closed loops again and meshes to the body's exact area and volume, alike with the pool on and
// off; p-curves that were there stay; a surface two faces share is neither rescaled nor cut; a
// body of one degenerate face is refused; a face that cannot close is broken, and said so only
// in a batch run; a cylinder band closes after its seam moved.
#include "algorithms/BodyPreparation.h"

#include "Fineness.h"
#include "MeshCollector.h"
#include "SolidBodies.h"
#include "../geometry/SurfaceFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/PcurveEndMatching.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/TopologyFixtures.h"
#include "support/LogCapture.h"
#include "tessellation/BodyTessellation.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qvxtest;

namespace {

void stripEdgeUsePcurves(SpTdbBODY* body)
{
    for (SpTdbFACE* f : facesOf(body))
        for (SpTpLiter<SpTdbLOOP> l(f->loops); l.advance();)
            for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
                if (!u.item()->isVertexUse()) u.item()->clearPcurves();
}

// Area and enclosed volume of the body's face meshes.
std::pair<double, double> meshMeasure(SpTdbBODY* body, SpTtolerances& tol)
{
    SpTtessCONTEXT context(40, nullptr);
    tessellateBodyFaces(body, context, tol, SpTdbBODY::largestExtent(body));
    double area = 0.0, volume = 0.0;
    for (SpTdbFACE* f : facesOf(body)) {
        MeshCollector m = meshFace(f, tol);
        area += m.area();
        volume += m.volume();
    }
    clearBodyTessellation(body);
    return {area, std::fabs(volume)};
}

// Every control point of every p-curve in walk order.
std::vector<double> pcurvePoints(SpTdbBODY* body)
{
    std::vector<double> out;
    for (SpTdbFACE* f : facesOf(body))
        for (SpTpLiter<SpTdbLOOP> l(f->loops); l.advance();)
            for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
                for (SpTpLiter<SpTgeomBSPLcrv> p(u.item()->pcurves); p.advance();)
                    for (int i = 0; i <= p.item()->n(); ++i) {
                        double q[3] = {0, 0, 0};
                        p.item()->getControlPoint(i, q);
                        out.insert(out.end(), q, q + 2);
                    }
    return out;
}

void expectPrepared(SpTdbBODY* body, SpTtolerances& tol)
{
    for (SpTdbFACE* f : facesOf(body)) {
        EXPECT_EQ(f->brokenMark, 0);
        for (SpTpLiter<SpTdbLOOP> l(f->loops); l.advance();) {
            EXPECT_TRUE(l.item()->allUsesHavePcurves());
            EXPECT_TRUE(matchLoopPcurveEnds(l.item(), tol));
        }
    }
}

} // namespace

struct BodyPreparationTest : ::testing::Test {
    BodyPreparationTest()
    {
        installAlgorithmHooks();
        connectTessellationHooks();
        connectBodyTessellationHooks();
    }
    ~BodyPreparationTest() override { translatorOptions.batchMode = 1; }
    SpTdbMODEL model;
    SpTtolerances tol;
};

TEST_F(BodyPreparationTest, StrippedBodiesCloseAgainAndMeetTheirAreaAndVolume)
{
    const double pi = M_PI, R = 2.0, rho = 0.75, h = 3.0;
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    struct Case {
        const char* name;
        std::function<SpTdbBODY*()> make;
        double area, volume;
    };
    const Case cases[] = {
        {"box", [&] { return boxBody(model, 2, 3, 4).body; }, 2 * (6 + 12 + 8), 24},
        {"sphere", [&] { return oneFaceBody(model, makeFullSphereSurface(O, z, x, R, tol), tol); }, 4 * pi * R * R,
         4.0 / 3.0 * pi * R * R * R},
        {"torus", [&] { return oneFaceBody(model, makeFullTorusSurface(O, z, x, x, R, rho), tol); },
         4 * pi * pi * R * rho, 2 * pi * pi * R * rho * rho},
        {"cylinder", [&] { return closedCylinder(model, R, h, tol); }, 2 * pi * R * h + 2 * pi * R * R, pi * R * R * h},
        {"block with a hole", [&] { return blockWithHole(model, 4, h, rho, tol); },
         2 * 16 + 4 * 4 * h - 2 * pi * rho * rho + 2 * pi * rho * h, 16 * h - pi * rho * rho * h},
    };
    Fineness setting(1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> runs[2];
        for (bool threads : {false, true}) {
            SpTrefHOLDER<SpTdbBODY> body(c.make());
            stripEdgeUsePcurves(body.get());
            ASSERT_EQ(preparePcurvesAndLoopsWith(*body.get(), false, 1, tol, threads), 1);
            expectPrepared(body.get(), tol);
            auto [area, volume] = meshMeasure(body.get(), tol);
            EXPECT_NEAR(area, c.area, 0.01 * c.area);
            EXPECT_NEAR(volume, c.volume, 0.01 * c.volume);
            runs[threads] = pcurvePoints(body.get());
        }
        EXPECT_EQ(runs[0], runs[1]);
    }
}

TEST_F(BodyPreparationTest, PcurvesThatCameWithTheBodyAreKept)
{
    Polyhedron box = boxBody(model, 1, 2, 3);
    SpTrefHOLDER<SpTdbBODY> held(box.body);
    std::vector<SpTgeomBSPLcrv*> before;
    for (SpTdbFACE* f : box.faces)
        for (SpTpLiter<SpTdbEDGEuse> u(f->loops.head->value->uses); u.advance();)
            before.push_back(u.item()->pcurves.head->value);
    ASSERT_EQ(preparePcurvesAndLoops(*box.body, false, 1, tol), 1);
    std::vector<SpTgeomBSPLcrv*> after;
    for (SpTdbFACE* f : box.faces)
        for (SpTpLiter<SpTdbEDGEuse> u(f->loops.head->value->uses); u.advance();)
            after.push_back(u.item()->pcurves.head->value);
    EXPECT_EQ(after, before);
}

TEST_F(BodyPreparationTest, ASharedSurfaceIsNeitherRescaledNorCut)
{
    // Two squares on one 10 x 4 plate of degree 2 along u over [0, 1] x [0, 1], so that a
    // rescaling would map it onto [0, 10] x [0, 4]: the left one keeps its p-curves, the right one
    // gets new ones, which must come out on the same parameters.
    SpTrefHOLDER<SpTgeomBSPLsrf> flat(integerNetPlane(10, 4, false));
    SpTgeomBSPLsrf* plate = flat.get()->elevateDegree(0, 2);
    plate->reparametrize(0.0, 1.0, 0.0, 1.0);
    PolygonLoop left = polygonLoop(&model.names, {{1, 1}, {3, 1}, {3, 3}, {1, 3}});
    PolygonLoop right = polygonLoop(&model.names, {{6, 1}, {8, 1}, {8, 3}, {6, 3}});
    for (SpTdbEDGEuse* use : left.uses) {
        const double* s = use->startVertex()->position;
        const double* e = use->endVertex()->position;
        use->clearPcurves();
        use->addPcurve(uvLine(s[0] / 10, s[1] / 4, e[0] / 10, e[1] / 4));
    }
    for (SpTdbEDGEuse* use : right.uses) use->clearPcurves();
    auto* a = new SpTdbFACE(left.loop, plate, &model.names, nullptr);
    auto* b = new SpTdbFACE(right.loop, plate, &model.names, nullptr);
    SpTrefHOLDER<SpTdbBODY> body(new SpTdbBODY(a, &model, nullptr));
    body.get()->shells.head->value->addFace(b, false);
    ASSERT_EQ(preparePcurvesAndLoops(*body.get(), false, 1, tol), 1);
    EXPECT_EQ(a->surface, plate);
    EXPECT_EQ(b->surface, plate);
    EXPECT_EQ(plate->rangeEnd(0), 1.0);
    EXPECT_EQ(plate->rangeEnd(1), 1.0);
    for (SpTdbEDGEuse* use : right.uses) {
        ASSERT_FALSE(use->pcurves.isEmpty());
        double uv[3];
        use->pcurves.head->value->getControlPoint(0, uv);
        const double* p = use->startVertex()->position;
        EXPECT_NEAR(uv[0], p[0] / 10, 1e-6);
        EXPECT_NEAR(uv[1], p[1] / 4, 1e-6);
    }
    expectPrepared(body.get(), tol);
}

TEST_F(BodyPreparationTest, ABodyLeftWithoutFacesIsRefused)
{
    SpTgeomBSPLsrf* plate = integerNetPlane(2, 2, false);
    SpTdbVERTEX* v = vertexAt(&model.names, 1, 1);
    const double p[3] = {1, 1, 0};
    auto* edge = new SpTdbEDGE(v, v, makePointBspline(p, 3, 1, true), &model.names, nullptr);
    auto* loop = new SpTdbLOOP(&model.names, nullptr);
    new SpTdbEDGEuse(edge, loop, nullptr, false, &model.names, nullptr, false);
    SpTrefHOLDER<SpTdbBODY> body(new SpTdbBODY(new SpTdbFACE(loop, plate, &model.names, nullptr), &model, nullptr));
    EXPECT_EQ(preparePcurvesAndLoops(*body.get(), false, 1, tol), 8);
    EXPECT_TRUE(body.get()->shells.isEmpty());
}

TEST_F(BodyPreparationTest, AFaceWhoseLoopCannotCloseIsBrokenAndLoggedInBatchRunsOnly)
{
    for (uint8_t batch : {1, 0}) {
        SCOPED_TRACE(int(batch));
        translatorOptions.batchMode = batch;
        LogToString log;
        // A band between two rims and a notch from the seam in and back to it whose edges have lost
        // their curves: nothing can give the notch p-curves.
        SpTgeomBSPLsrf* cylinder = makeCylinder(1.0, 1.0);
        auto rim = [&](double v, bool forward) {
            auto* loop = new SpTdbLOOP(&model.names, nullptr);
            double p[3];
            cylinder->evalDerivs(0.0, v, 0, p, nullptr, false);
            SpTdbVERTEX* vertex = vertexAt(&model.names, p[0], p[1], p[2]);
            new SpTdbEDGEuse(new SpTdbEDGE(vertex, vertex, cylinder->isoCurve(v, 0), &model.names, nullptr), loop,
                             nullptr, forward, &model.names, nullptr, false);
            return loop;
        };
        auto* notch = new SpTdbLOOP(&model.names, nullptr);
        const double uv[4][2] = {{0.0, 0.4}, {0.3, 0.4}, {0.3, 0.6}, {0.0, 0.6}};
        SpTdbVERTEX* corners[4];
        for (int i = 0; i < 4; ++i) {
            double p[3];
            cylinder->evalDerivs(uv[i][0], uv[i][1], 0, p, nullptr, false);
            corners[i] = vertexAt(&model.names, p[0], p[1], p[2]);
        }
        for (int i = 0; i < 3; ++i)
            new SpTdbEDGEuse(new SpTdbEDGE(i == 2 ? corners[3] : corners[i], i == 2 ? corners[2] : corners[i + 1], nullptr,
                                           &model.names, nullptr),
                             notch, nullptr, i != 2, &model.names, nullptr, false);
        auto* face = new SpTdbFACE(rim(0.2, true), cylinder, &model.names, nullptr);
        face->addLoop(rim(0.8, false));
        face->addLoop(notch);
        SpTrefHOLDER<SpTdbBODY> body(new SpTdbBODY(face, &model, nullptr));
        ASSERT_EQ(preparePcurvesAndLoops(*body.get(), false, 1, tol), 1);
        EXPECT_EQ(face->brokenMark, 1);
        EXPECT_EQ(face->surface, cylinder);
        EXPECT_FALSE(face->hasPcurves());
        EXPECT_EQ(log.str().find("Fail to close loop:") != std::string::npos, batch == 1) << log.str();
    }
}

TEST_F(BodyPreparationTest, AConeApexEdgeCollapsesAndItsLoopCloses)
{
    // Base circle, seam up, a point edge at the apex, seam down; no p-curves.
    const double r = 1.0, h = 2.0;
    SpTgeomBSPLsrf* cone = makeCone(r, h);
    double base[3], apex[3];
    cone->evalDerivs(0.0, 0.0, 0, base, nullptr, false);
    cone->evalDerivs(0.0, 1.0, 0, apex, nullptr, false);
    SpTdbVERTEX* B = vertexAt(&model.names, base[0], base[1], base[2]);
    SpTdbVERTEX* A = vertexAt(&model.names, apex[0], apex[1], apex[2]);
    auto* circle = new SpTdbEDGE(B, B, cone->isoCurve(0.0, 0), &model.names, nullptr);
    auto* seam = new SpTdbEDGE(B, A, cone->isoCurve(0.0, 1), &model.names, nullptr);
    auto* point = new SpTdbEDGE(A, A, makePointBspline(apex, 3, 1, true), &model.names, nullptr);
    auto* loop = new SpTdbLOOP(&model.names, nullptr);
    new SpTdbEDGEuse(circle, loop, nullptr, true, &model.names, nullptr, false);
    auto* up = new SpTdbEDGEuse(seam, loop, nullptr, true, &model.names, nullptr, false);
    new SpTdbEDGEuse(point, loop, nullptr, true, &model.names, nullptr, false);
    new SpTdbEDGEuse(seam, loop, up, false, &model.names, nullptr, false);
    auto* face = new SpTdbFACE(loop, cone, &model.names, nullptr);
    SpTrefHOLDER<SpTdbBODY> body(new SpTdbBODY(face, &model, nullptr));
    ASSERT_EQ(preparePcurvesAndLoops(*body.get(), false, 1, tol), 1);
    expectPrepared(body.get(), tol);
    for (SpTpLiter<SpTdbEDGEuse> u(face->loops.head->value->uses); u.advance();)
        EXPECT_NE(u.item()->edge(), point);
    Fineness setting(1.0f);
    const double lateral = M_PI * r * std::sqrt(r * r + h * h);
    EXPECT_NEAR(meshMeasure(body.get(), tol).first, lateral, 0.01 * lateral);
}

TEST_F(BodyPreparationTest, ACylinderBandClosesWithItsSeamMoved)
{
    const double R = 1.5, h = 2.0;
    SpTrefHOLDER<SpTdbBODY> body(closedCylinder(model, R, h, tol));
    SpTdbFACE* band = facesOf(body.get())[0];
    for (SpTpLiter<SpTdbEDGEuse> u(band->loops.head->value->uses); u.advance();) u.item()->clearPcurves();
    SpTgeomBSPLsrf* before = band->surface;
    SpTrefHOLDER<SpTgeomBSPLsrf> keep(before);
    const int closedAcross = band->surface->uClosed ? 0 : 1;
    const double a = before->rangeStart(closedAcross), b = before->rangeEnd(closedAcross);
    SpTrefARRAY<SpTdbFACE> made;
    EXPECT_LT(moveSeamAndRepairFace(*band, made, 1, 0, tol, SpTdbBODY::largestExtent(body.get())), 0);
    EXPECT_EQ(made.count, 0);
    ASSERT_NE(band->surface, before);
    // The seam sits at 0.4 of the range, or on a knot near it.
    const double start = band->surface->rangeStart(closedAcross);
    EXPECT_GT(start, a + 0.3 * (b - a));
    EXPECT_LT(start, a + 0.5 * (b - a));
    // The discs' uses of the circles split at the new seam get their p-curves with the body's
    // preparation, which keeps the band's.
    ASSERT_EQ(preparePcurvesAndLoops(*body.get(), false, 1, tol), 1);
    expectPrepared(body.get(), tol);
    Fineness setting(1.0f);
    const double area = 2 * M_PI * R * (R + h);
    EXPECT_NEAR(meshMeasure(body.get(), tol).first, area, 0.01 * area);
}
