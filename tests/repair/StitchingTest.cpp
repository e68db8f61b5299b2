// Stitching loose plane faces: the vertex classes, edge pairs, flags and logged lines of one pass
// on hand-made fixtures, the T-junction split, the surfaces that become a body or stay, the
// exploded box through the whole iteration, the loose faces of a rounded box that Open CASCADE
// writes closing into a solid of the box's volume, and pooled against inline matching.
#include "StitchFixtures.h"

#include "algorithms/AlgorithmSetup.h"
#include "algorithms/CurveClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbFACE.h"
#include "repair/SpTstitchREQUEST.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "foundation/TranslatorOptions.h"
#include "iges/SpTigesBREP.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "measure/FaceMassProperties.h"
#include "measure/MassIntegration.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbSHELL.h"
#include "step/StepConversionDriver.h"
#include "step/StepReadFile.h"
#include "support/PeerDraw.h"
#include "tests/geometry/SurfaceFixtures.h"
#include "tests/iges/IgesConversionFixture.h"
#include "tests/iges/IgesCubeFile.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using namespace qvxtest;

namespace {

struct StitchingTest : ::testing::Test {
    StitchingTest()
    {
        installAlgorithmHooks();
        connectTessellationHooks();
        connectBodyTessellationHooks();
    }
    SpTdbMODEL model;
    SpTtolerances tol;
};

// The sizes of the live classes, largest first.
std::vector<size_t> classSizes(const SpTstitchCONTEXT& c)
{
    std::vector<size_t> sizes;
    for (const auto& cls : c.classes)
        if (cls) sizes.push_back(cls->vertices.size());
    std::sort(sizes.rbegin(), sizes.rend());
    return sizes;
}

int32_t countBodies(const SpTdbMODEL& model)
{
    int32_t n = 0;
    for (int32_t i = 1; i < model.entities.count; ++i)
        if (model.entities.items[i] && model.entities.items[i]->type == kTypeBody) ++n;
    return n;
}

SpTdbBODY* onlyBody(const SpTdbMODEL& model)
{
    for (int32_t i = 1; i < model.entities.count; ++i)
        if (model.entities.items[i] && model.entities.items[i]->type == kTypeBody)
            return static_cast<SpTdbBODY*>(model.entities.items[i]);
    return nullptr;
}

struct StitchRun {
    int32_t iterations = 0, before = 0, after = 0;
    std::string log;
};

// The whole iteration over the bodies, as import post-processing runs it.
StitchRun stitchAll(const std::vector<SpTdbBODY*>& bodies, SpTtolerances& tol)
{
    StitchRun run;
    SpTstitchREQUESTptr request;
    initStitchRequest(request, asEntities(bodies), nullptr, 1, tol, nullptr);
    LogToString log;
    runStitching(request, run.iterations, run.before, run.after, tol);
    releaseStitchRequest(request);
    run.log = log.str();
    return run;
}

// A square page of side 1 on the side (0, 0, z)-(0, 1, z), running out along dir.
std::vector<Corner> page(double z, const Corner& dir)
{
    return {{0, 0, z}, {dir[0], dir[1], z + dir[2]}, {dir[0], 1 + dir[1], z + dir[2]}, {0, 1, z}};
}

} // namespace

TEST_F(StitchingTest, VertexMatchingTable)
{
    struct Case {
        const char* name;
        std::vector<std::vector<Corner>> quads;
        double v;
        std::vector<size_t> sizes; // classes after matching, largest first
        int32_t flags;
        // An inner loop of the first face, which must then be the unit square in z = 0 (x, y
        // are its parameters there).
        std::vector<std::array<double, 2>> hole;
    };
    const double p0[3] = {0, 0, 0}, p1[3] = {0.004, 0, 0}, p2[3] = {0.008, 0, 0};
    const Case cases[] = {
        {"two squares sharing a side merge the side's ends",
         {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}},
         0.01,
         {2, 2, 1, 1, 1, 1},
         0,
         {}},
        {"the ends of a short straight side of one loop never merge",
         {{{0, 0, 0}, {1, 0, 0}, {1, 1e-3, 0}, {0, 1e-3, 0}}},
         0.01,
         {1, 1, 1, 1},
         0,
         {}},
        // The hole's first corner lies 0.002 sqrt 2 from the outer corner (0, 0).
        {"vertices of two loops of one face never merge",
         {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
         0.01,
         {1, 1, 1, 1, 1, 1, 1, 1},
         0,
         {{0.002, 0.002}, {0.002, 0.5}, {0.5, 0.5}, {0.5, 0.002}}},
        // Each corner lies 0.004 from the next; the smallest feature is the 0.006 square, so a
        // class may span 0.8 * 0.006 + 0.2 * 0.005 = 0.0058 and the third corner is refused.
        {"a widening chain stops and sets flag 8",
         {{{p0[0], p0[1], p0[2]}, {0, -1, 0}, {-1, -1, 0}, {-1, 0, 0}},
          {{p1[0], p1[1], p1[2]}, {0.004, 0, 1}, {0.004, 1, 1}, {0.004, 1, 0}},
          {{p2[0], p2[1], p2[2]}, {1.008, 0, 0}, {1.008, 0, -1}, {0.008, 0, -1}},
          {{10, 10, 10}, {10.006, 10, 10}, {10.006, 10.006, 10}, {10, 10.006, 10}}},
         0.005,
         {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         kStitchClusterTooWide,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTdbMODEL m;
        const std::vector<SpTdbBODY*> bodies = looseFaces(m, c.quads);
        if (!c.hole.empty()) bodies[0]->getSingleFace()->addLoop(polygonLoop(&m.names, c.hole).loop);
        SpTstitchCONTEXT context(asEntities(bodies), nullptr, tol, nullptr);
        const size_t edges = 4 * c.quads.size() + c.hole.size();
        EXPECT_EQ(context.oneSidedCount, static_cast<int32_t>(edges));
        EXPECT_EQ(context.classes.size(), edges);
        context.setTolerances(c.v, 2 * c.v);
        context.matchVertices(tol);
        EXPECT_EQ(classSizes(context), c.sizes);
        EXPECT_EQ(context.flags, c.flags);
    }
}

TEST_F(StitchingTest, EdgeMatchingTable)
{
    struct Case {
        const char* name;
        std::vector<std::vector<Corner>> quads;
        double v, e;
        bool fixed; // the in-body pass with fixed tolerances, keyed by deviation
        int32_t pairs, ambiguous, rankGroups;
        const char* logged;
    };
    const Case cases[] = {
        {"two squares pair along their common side",
         {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}},
         0.01, 0.02, false, 1, 0, 0, ""},
        // Two flat pages meet smoothly; the upright third is left out and marked.
        {"three pages on one side: the smoothest pair wins",
         {page(0, {1, 0, 0}), page(0, {-1, 0, 0}), page(0, {0, 0, 1})},
         0.01, 0.02, false, 1, 1, 0, ""},
        // Sides at heights 0, 0.010, 0.018, 0.028: within 0.012 only neighbours are candidates,
        // the middle pair is the closest; 4 * 3 / 2 - 3 pairs were never candidates.
        {"a chain of candidates logs its rank deficiency",
         {page(0, {1, 0, 0}), page(0.010, {-1, 0, 0}), page(0.018, {0.6, 0, 0.8}), page(0.028, {-0.6, 0, 0.8})},
         0.03, 0.012, true, 1, 2, 1, "RankDeficiency = 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTdbMODEL m;
        const std::vector<SpTdbBODY*> bodies = looseFaces(m, c.quads);
        SpTstitchREQUESTptr request;
        initStitchRequest(request, asEntities(bodies), nullptr, 1, tol, nullptr);
        LogToString log;
        if (c.fixed)
            request->matchWithFixedTolerances(c.v, c.e);
        else
            request->runStitchPass(c.v, c.e, false);
        const SpTstitchCONTEXT& context = *request->context;
        int32_t pairs = 0;
        for (const auto& eq : context.edges)
            if (eq && eq->partner) ++pairs;
        EXPECT_EQ(pairs, c.pairs);
        EXPECT_EQ(context.ambiguousCount, c.ambiguous);
        EXPECT_EQ(context.rankDeficientGroups, c.rankGroups);
        EXPECT_EQ(log.str(), c.logged);
        EXPECT_EQ(request->countOneSidedEdges(), context.oneSidedCount - 2 * c.pairs - c.ambiguous);
    }
}

TEST_F(StitchingTest, TwoSquaresBecomeOneBodyWithASharedEdge)
{
    const std::vector<SpTdbBODY*> bodies =
        looseFaces(model, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}});
    SpTstitchREQUESTptr request;
    initStitchRequest(request, asEntities(bodies), nullptr, 0, tol, nullptr);
    ASSERT_TRUE(request->runStitchPass(0.01, 0.02, false));
    request->applyStitchResult(false);
    ASSERT_EQ(countBodies(model), 1);
    SpTdbBODY* body = onlyBody(model);
    int32_t free = 0;
    EXPECT_EQ(body->countFaces(), 2);
    EXPECT_EQ(body->countEdges(&free), 7);
    EXPECT_EQ(free, 6);
    EXPECT_EQ(body->countVertices(), 6);
}

TEST_F(StitchingTest, SplitPointLimitTable)
{
    struct Case {
        int points;
        uint8_t mode;
        bool tooMany, cut;
    };
    const Case cases[] = {{20, 1, false, true}, {21, 1, true, false}, {21, 0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + " points, mode " + std::to_string(c.mode));
        SpTdbMODEL m;
        const std::vector<SpTdbBODY*> bodies = looseFaces(m, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}});
        SpTstitchCONTEXT context(asEntities(bodies), nullptr, tol, nullptr);
        context.mode = c.mode;
        context.setTolerances(1e-4, 2e-4);
        SpTgeomBSPLcrv* curve = context.edges[0]->curve();
        const double a = curve->rangeStart(), b = curve->rangeEnd();
        std::vector<SpTsplitPOINT> points;
        for (int i = 1; i <= c.points; ++i) points.push_back({context.edges[0]->startClass, a + (b - a) * i / (c.points + 1)});
        std::vector<std::pair<int32_t, std::vector<SpTsplitPOINT>>> lists{{0, points}};
        const std::vector<int32_t> pieces = context.splitAndRematch(lists, tol);
        EXPECT_EQ((context.flags & kStitchTooManySplits) != 0, c.tooMany);
        EXPECT_EQ(!context.edges[0], c.cut);
        EXPECT_EQ(pieces.size(), c.cut ? static_cast<size_t>(c.points + 1) : 0u);
    }
}

TEST_F(StitchingTest, TJunctionIsSplitAndStitched)
{
    // A 2 x 1 rectangle under two unit squares: its top side meets the squares' two bottoms.
    const std::vector<SpTdbBODY*> bodies = looseFaces(model, {{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}},
                                                              {{0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
                                                              {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}}});
    const StitchRun run = stitchAll(bodies, tol);
    EXPECT_EQ(run.before, 12);
    EXPECT_EQ(run.after, 7) << run.log;
    ASSERT_EQ(countBodies(model), 1);
    int32_t free = 0;
    SpTdbBODY* body = onlyBody(model);
    EXPECT_EQ(body->countFaces(), 3);
    EXPECT_EQ(body->countEdges(&free), 10);
    EXPECT_EQ(free, 7);
}

TEST_F(StitchingTest, ExplodedBoxBecomesASolid)
{
    // Faces of the 10 x 20 x 30 box moved apart by up to 1 % of its shortest side: every corner
    // merges to the mean of its three copies, gap / 3 out along each axis. (The first pass runs at
    // a tenth of the default vertex tolerance, 0.1486 here, which the copies 0.1 sqrt 2 apart meet.)
    for (double gap : {0.0, 0.001, 0.01, 0.1}) {
        SCOPED_TRACE(gap);
        SpTdbMODEL m;
        const std::vector<SpTdbBODY*> bodies = looseFaces(m, explodedBox(10, 20, 30, gap));
        const StitchRun run = stitchAll(bodies, tol);
        EXPECT_EQ(run.before, 24);
        EXPECT_EQ(run.after, 0) << run.log;
        EXPECT_EQ(run.iterations, 1);
        EXPECT_NE(run.log.find("24 one-sided edges.\n"), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("1 iterations done in no-split phase. 0 one-sided edge remains.\n"), std::string::npos);
        EXPECT_NE(run.log.find("1 iterations done in total.\n"), std::string::npos);
        ASSERT_EQ(countBodies(m), 1);
        SpTdbBODY* body = onlyBody(m);
        expectClosedBox(body);
        SpTboxREC box;
        body->edgeBox(box);
        const double out = 2 * gap / 3;
        EXPECT_NEAR(box.maxCorner[0] - box.minCorner[0], 10 + out, 1e-9);
        EXPECT_NEAR(box.maxCorner[1] - box.minCorner[1], 20 + out, 1e-9);
        EXPECT_NEAR(box.maxCorner[2] - box.minCorner[2], 30 + out, 1e-9);
    }
}

namespace {

// The bodies of the STEP files f1.stp ... fN.stp in the folder, read and prepared; the lists the
// reads made are kept in made.
std::vector<SpTdbBODY*> readFaceFiles(SpTdbMODEL& model, const std::filesystem::path& dir, int count,
                                      std::vector<std::unique_ptr<SpTrefLIST<SpTdbTOPent>>>& made, SpTtolerances& tol)
{
    installIgesGeometryHooks();
    connectStepConversion();
    connectMeasureHooks();
    std::vector<SpTdbBODY*> bodies;
    LogToString quiet;
    for (int i = 1; i <= count; ++i) {
        const std::u16string wide = (dir / ("f" + std::to_string(i) + ".stp")).u16string();
        SpTrefLIST<SpTdbTOPent>* list = nullptr;
        bool ownFile = false, third = false;
        if (!readStepFile(&model, wide.c_str(), nullptr, list, ownFile, third, nullptr) || !list) continue;
        made.emplace_back(list);
        for (SpTpLiter<SpTdbTOPent> it(*list); it.advance();)
            if (it.item()->type == kTypeBody) {
                auto* body = static_cast<SpTdbBODY*>(it.item());
                if (body->prepareOnce(false, 0, tol)) bodies.push_back(body);
            }
    }
    return bodies;
}

// Every use's p-curves, carried over or made anew, run on its edge: surface points at five
// places along them lie within the distance of the edge's curve.
void expectPcurvesOnTheirEdges(SpTdbBODY* body, double within, SpTtolerances& tol)
{
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();)
            for (SpTpLiter<SpTdbLOOP> l(f.item()->loops); l.advance();)
                for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
                    SpTdbEDGEuse* use = u.item();
                    if (use->isVertexUse()) continue;
                    ASSERT_FALSE(use->pcurves.isEmpty());
                    const double t0 = use->pcurveStartParam(), t1 = use->pcurveEndParam();
                    for (int k = 0; k <= 4; ++k) {
                        double uv[3], P[3], t = 0, foot[3], distance = -1;
                        int piece = 0;
                        use->evalPcurves(t0 + (t1 - t0) * k / 4, uv, 0, &piece);
                        f.item()->surface->evalDerivs(uv[0], uv[1], 0, P, nullptr, false);
                        ASSERT_EQ(closestPoint(*use->edge()->curve, P, &t, foot, &distance, tol, 30.0), 1);
                        EXPECT_LT(distance, within) << "at " << k << " of a use on face " << f.item();
                    }
                }
}

double bodyVolume(SpTdbBODY* body, SpTtolerances& tol)
{
    double volume = 0.0;
    SpTtolBRACKET fine(tol);
    fine.pushAccuracy(1e-9);
    integrateBody(*body, nullptr, 1, &volume, nullptr, 30.0, tol);
    return volume / 3;
}

} // namespace

TEST_F(StitchingTest, LooseFacesOfARoundedBoxCloseIntoItsSolid)
{
    // The 10 x 20 x 30 box with its four edges along z rounded to radius 2, each of its ten faces
    // written by Open CASCADE as a file of its own: the stitched solid holds V = 6000 - 4 (4 - pi) 30,
    // and every use's new p-curve (searched from its loop's start on the quarter cylinders) runs
    // on its edge.
    if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw absent";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quarvex-stitch-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string peer = drawOutput(dir, "cd {" + dir.string() + R"(}
box b 10 20 30
set edges {}
foreach e [explode b e] {
  set bb [bounding $e]
  if {abs([lindex $bb 3] - [lindex $bb 0]) < 1e-3 && abs([lindex $bb 4] - [lindex $bb 1]) < 1e-3} { lappend edges 2 $e }
}
eval blend r b $edges
set i 0
foreach f [explode r f] { incr i; newmodel; stepwrite a $f f$i.stp }
puts "FACES $i")");
    const std::vector<double> faces = keyedNumbers(peer, "FACES");
    ASSERT_EQ(faces.size(), 1u) << peer;
    ASSERT_EQ(faces[0], 10.0) << peer;
    std::vector<std::unique_ptr<SpTrefLIST<SpTdbTOPent>>> made;
    const std::vector<SpTdbBODY*> bodies = readFaceFiles(model, dir, 10, made, tol);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(bodies.size(), 10u);
    const StitchRun run = stitchAll(bodies, tol);
    EXPECT_EQ(run.after, 0) << run.log;
    ASSERT_EQ(countBodies(model), 1) << run.log;
    SpTdbBODY* body = onlyBody(model);
    int32_t free = -1;
    EXPECT_EQ(body->kind, 1);
    EXPECT_EQ(body->countFaces(), 10);
    EXPECT_EQ(body->countEdges(&free), 24);
    EXPECT_EQ(free, 0);
    expectPcurvesOnTheirEdges(body, 1e-5, tol);
    EXPECT_NEAR(bodyVolume(body, tol), 6000 - 120 * (4 - M_PI), 1e-6 * 6000);
}

TEST_F(StitchingTest, LooseFacesOfTheScrewCloseIntoItsSolid)
{
    // Each face of the corpus screw written by Open CASCADE as a file of its own: the files hold
    // the same curve for an edge both its faces had, so the stitched uses keep the p-curves they
    // came with, and the solid holds the peer's volume of the whole screw.
    if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw absent";
    const std::filesystem::path screw = corpusFile("step/screw.step");
    const CorpusPeerFigures figures = corpusPeerFigures("screw.step");
    if (screw.empty() || !figures.found) GTEST_SKIP() << "corpus absent";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quarvex-stitch-screw-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string peer = drawOutput(dir, "cd {" + dir.string() + "}\nstepread {" + screw.string() + R"(} s *
set i 0
foreach f [explode s_1 f] { incr i; newmodel; stepwrite a $f f$i.stp }
puts "FACES $i")");
    const std::vector<double> faces = keyedNumbers(peer, "FACES");
    ASSERT_EQ(faces.size(), 1u) << peer;
    ASSERT_EQ(faces[0], double(figures.faces)) << peer;
    std::vector<std::unique_ptr<SpTrefLIST<SpTdbTOPent>>> made;
    const std::vector<SpTdbBODY*> bodies = readFaceFiles(model, dir, figures.faces, made, tol);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(int(bodies.size()), figures.faces);
    const StitchRun run = stitchAll(bodies, tol);
    EXPECT_EQ(run.after, 0) << run.log;
    ASSERT_EQ(countBodies(model), 1) << run.log;
    SpTdbBODY* body = onlyBody(model);
    int32_t free = -1;
    EXPECT_EQ(body->kind, 1);
    body->countEdges(&free);
    EXPECT_EQ(free, 0);
    // The file's own p-curves (kept on every use) lie up to 5e-4 off their edges.
    expectPcurvesOnTheirEdges(body, 1e-3, tol);
    // The table gives the volume to two decimals.
    EXPECT_NEAR(bodyVolume(body, tol), figures.volume, 0.005);
}

TEST_F(StitchingTest, SurfacesBecomeABodyOrStaySurfaces)
{
    const double o1[3] = {0, 0, 0}, o2[3] = {1, 0, 0}, far[3] = {5, 5, 5}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    auto* a = new SpTdbTOPbsplSRF(makePlanePatch(o1, 1.0, x, 1.0, y), &model, nullptr);
    auto* b = new SpTdbTOPbsplSRF(makePlanePatch(o2, 1.0, x, 1.0, y), &model, nullptr);
    auto* alone = new SpTdbTOPbsplSRF(makePlanePatch(far, 1.0, x, 1.0, y), &model, nullptr);
    SpTcolor* red = findOrAddColor(1, 0, 0, 1e-6, 1);
    SpTcolor* blue = findOrAddColor(0, 0, 1, 1e-6, 1);
    a->setColor(red);
    b->setColor(blue);
    SpTbasicARRAY<SpTdbTOPent*> list(4);
    list.append(a);
    list.append(b);
    list.append(alone);
    int32_t before = 0, remaining = 0;
    LogToString log;
    ASSERT_TRUE(stitchEntities(list, nullptr, tol, before, remaining));
    EXPECT_EQ(before, 12);
    EXPECT_EQ(remaining, 10);
    ASSERT_EQ(countBodies(model), 1);
    int32_t surfaces = 0;
    for (int32_t i = 1; i < model.entities.count; ++i)
        if (model.entities.items[i] && model.entities.items[i]->type == kTypeSurface) {
            ++surfaces;
            EXPECT_EQ(model.entities.items[i], alone);
        }
    EXPECT_EQ(surfaces, 1);
    SpTdbBODY* body = onlyBody(model);
    std::vector<SpTcolor*> colors;
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();) colors.push_back(f.item()->getColor());
    std::sort(colors.begin(), colors.end());
    std::vector<SpTcolor*> expected{red, blue};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(colors, expected);
}

TEST_F(StitchingTest, PooledAndInlineMatchingAgree)
{
    // 34 x 34 loose unit squares: 4,624 one-sided edges, above the pool's threshold. A work item
    // the system refuses runs on the calling thread: nothing of it may be missing.
    auto run = [this](bool threads, int refuseAt, std::vector<std::pair<int32_t, int32_t>>& partners,
                      std::string& logged) {
        SpTdbMODEL m;
        std::vector<std::vector<Corner>> quads;
        for (int i = 0; i < 34; ++i)
            for (int j = 0; j < 34; ++j)
                quads.push_back({{double(i), double(j), 0}, {i + 1.0, double(j), 0}, {i + 1.0, j + 1.0, 0}, {double(i), j + 1.0, 0}});
        const std::vector<SpTdbBODY*> bodies = looseFaces(m, quads);
        SpTstitchCONTEXT context(asEntities(bodies), nullptr, tol, nullptr);
        EXPECT_EQ(context.pool->isCreated() && context.pool->isEnabled(), context.oneSidedCount > 4000);
        context.pool = std::make_unique<SpTworkPOOL>(threads);
        if (refuseAt > 0) context.pool->failWorkCreationAt(refuseAt);
        context.setTolerances(0.01, 0.02);
        LogToString log;
        context.matchVertices(tol);
        context.matchEdges(tol);
        for (size_t k = 0; k < context.edges.size(); ++k)
            if (context.edges[k] && context.edges[k]->partner)
                partners.emplace_back(static_cast<int32_t>(k), context.edges[k]->sense);
        logged = log.str();
        EXPECT_EQ(context.flags, 0);
    };
    std::vector<std::pair<int32_t, int32_t>> pooled, inline_, refused;
    std::string pooledLog, inlineLog, refusedLog;
    run(true, 0, pooled, pooledLog);
    run(false, 0, inline_, inlineLog);
    run(true, 7, refused, refusedLog);
    // Inner sides: 2 * 34 * 33.
    EXPECT_EQ(pooled.size(), 2244u);
    EXPECT_EQ(pooled, inline_);
    EXPECT_EQ(refused, inline_);
    EXPECT_EQ(pooledLog, inlineLog);
    EXPECT_EQ(refusedLog, inlineLog);
}

TEST_F(StitchingTest, ConvertedBodyIsStitchedWithinItself)
{
    // One body holding the six faces of a box, each with edges and vertices of its own, as a
    // converter whose sender's vertices do not meet leaves it; at fixed tolerances and at the
    // defaults (not above 0).
    for (double v : {0.0, 0.02}) {
        SCOPED_TRACE(v);
        SpTdbMODEL m;
        const std::vector<SpTdbBODY*> loose = looseFaces(m, explodedBox(10, 20, 30, 0.005));
        SpTdbBODY* body = loose[0];
        for (size_t i = 1; i < loose.size(); ++i) {
            SpTdbFACE* face = loose[i]->getSingleFace();
            SpTrefHOLDER<SpTdbFACE> keep(face);
            loose[i]->shells.head->value->removeFace(face);
            body->shells.head->value->addFace(face, false);
            m.removeEntity(loose[i]);
        }
        stitchConvertedBody(body, v, 2 * v);
        EXPECT_EQ(countBodies(m), 1);
        expectClosedBox(body);
    }
}

TEST_F(StitchingTest, CylinderSeamSidesPairAsTheSeam)
{
    // A cylinder of radius 1 and height 2, closed around in u, bounded by one loop of four edges
    // of its own: the bottom circle, the side u = 1 up, the top circle back and the side u = 0
    // down. The two sides run along the same line on one face, which only the seam rule may pair.
    SpTgeomBSPLsrf* surface = makeCylinder(1.0, 2.0);
    double corner[4][3];
    const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) surface->evalDerivs(uv[k][0], uv[k][1], 0, corner[k], nullptr, false);
    SpTdbVERTEX* v[4];
    for (int k = 0; k < 4; ++k) v[k] = vertexAt(&model.names, corner[k][0], corner[k][1], corner[k][2]);
    SpTgeomBSPLcrv* top = surface->isoCurve(1.0, 0);
    top->reverse();
    SpTgeomBSPLcrv* curves[4] = {surface->isoCurve(0.0, 0), makeLineBspline(corner[1], corner[2], 1, 3, false), top,
                                 makeLineBspline(corner[3], corner[0], 1, 3, false)};
    auto* loop = new SpTdbLOOP(&model.names, nullptr);
    for (int k = 0; k < 4; ++k) {
        auto* edge = new SpTdbEDGE(v[k], v[(k + 1) % 4], curves[k], &model.names, nullptr);
        auto* use = new SpTdbEDGEuse(edge, loop, nullptr, true, &model.names, nullptr, false);
        use->addPcurve(uvLine(uv[k][0], uv[k][1], uv[(k + 1) % 4][0], uv[(k + 1) % 4][1]));
    }
    auto* body = new SpTdbBODY(new SpTdbFACE(loop, surface, &model.names, nullptr), &model, nullptr);
    // The seam rule holds while the vertex tolerance is at most 50 times the tolerance the
    // surface's boundary status recorded.
    const SpTsrfBDRYstat* status = boundaryStatus(*surface, tol);
    ASSERT_TRUE(status);
    const double recorded = status->tolerance;
    ASSERT_GT(recorded, 0.0);
    for (const double times : {10.0, 60.0}) {
        SCOPED_TRACE(times);
        SpTstitchCONTEXT context({body}, nullptr, tol, nullptr);
        ASSERT_EQ(context.oneSidedCount, 4);
        context.setTolerances(times * recorded, 2 * times * recorded);
        context.matchVertices(tol);
        context.matchEdges(tol);
        int32_t pairs = 0;
        for (const auto& eq : context.edges)
            if (eq && eq->partner && eq->sense >= 0) {
                ++pairs;
                EXPECT_EQ(eq->seam, 1);
                EXPECT_EQ(eq->partner->seam, 1);
                // One side runs up and the other down: opposite senses between the same classes.
                EXPECT_EQ(eq->sense, 1);
            }
        EXPECT_EQ(pairs, times <= 50 ? 1 : 0);
        EXPECT_EQ(context.countOneSided(), times <= 50 ? 2 : 4);
        EXPECT_EQ(context.ambiguousCount, 0);
    }
}

TEST_F(StitchingTest, RejectedPassesStopAtEightPerPhase)
{
    // Nine pages fanned round one common side: nine edges between the same two classes refuse
    // every pass at every tolerance, so each phase gives up after its eighth counted pass.
    std::vector<std::vector<Corner>> quads;
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 9; ++k) {
        const double a = 2 * pi * k / 9;
        quads.push_back(page(0, {std::cos(a), 0, std::sin(a)}));
    }
    const std::vector<SpTdbBODY*> bodies = looseFaces(model, quads);
    const StitchRun run = stitchAll(bodies, tol);
    EXPECT_EQ(run.before, 36);
    EXPECT_EQ(run.after, 36);
    EXPECT_EQ(run.iterations, 16);
    size_t passes = 0;
    for (size_t at = run.log.find("Iteration "); at != std::string::npos; at = run.log.find("Iteration ", at + 1))
        ++passes;
    EXPECT_EQ(passes, 16u) << run.log;
    EXPECT_NE(run.log.find("8 iterations done in no-split phase. 36 one-sided edge remains.\n"), std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("16 iterations done in total.\n"), std::string::npos);
    // Nothing was applied: every page is still a body of its own.
    EXPECT_EQ(countBodies(model), 9);
}

namespace {
int igesStitchCalls = 0;
void countedStitch(SpTdbBODY* body, double v, double e)
{
    ++igesStitchCalls;
    stitchConvertedBody(body, v, e);
}
} // namespace

TEST_F(StitchingTest, IgesSolidsOfLooseVertexSendersComeInClosed)
{
    // The senders whose solid's loops are rebuilt from their edge curves, each face with corners
    // of its own: the conversion stitches the body once, into the cube's 12 edges and 8 corners.
    // Another sender's cube shares its vertices as written and is never stitched.
    struct Case {
        const char* name;
        qvxtest::CubeOptions options;
        int calls;
    };
    const Case cases[] = {
        {"CATIA V5 with its vertices at the origin", {.verticesAtOrigin = true, .preprocessor = "CATIA Version 5 R19"}, 1},
        {"Schott", {.nativeSystem = "Schott Systeme"}, 1},
        {"a sender that keeps its vertices", {}, 0},
    };
    const SpTigesSTITCHfn saved = igesStitchBody;
    igesStitchBody = countedStitch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        igesStitchCalls = 0;
        const auto converted = qvxtest::convertIgesText(qvxtest::cubeFile(c.options));
        translatorOptions.sendingSystemCode = 0;
        EXPECT_EQ(igesStitchCalls, c.calls);
        const auto bodies = converted.tops(kTypeBody);
        ASSERT_EQ(bodies.size(), 1u) << converted.log;
        expectClosedBox(static_cast<SpTdbBODY*>(bodies[0]));
    }
    igesStitchBody = saved;
}
