// Closing open face loops: a cylinder loop across its seam, a sphere loop ending on a pole, a face
// whose only edge lies on a pole, a face whose closed loops bound two bands, the odd end count that
// fails both attempts, the walk budget, grouping loops into faces with a fixed tie-break, and the
// re-closing after p-curves were projected (a refused split leaves the face as it was).
#include "../geometry/SurfaceFixtures.h"
#include "../modeldb/TopologyFixtures.h"
#include "TopologyTest.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/FaceLoopClosing.h"
#include "algorithms/PcurveEndMatching.h"
#include "algorithms/SpTloopCLOSER.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace qvxtest;

namespace {

class FaceLoopClosingTest : public TopologyTest {
protected:
    SpTdbVERTEX* vertexOn(SpTgeomBSPLsrf* s, double u, double v)
    {
        double p[3];
        s->evalDerivs(u, v, 0, p, nullptr, false);
        return vertexAt(names, p[0], p[1], p[2]);
    }

    // A loop of one use of the circle at height v, running with u (forward) or against it, with its
    // p-curve unless left out.
    SpTdbLOOP* rim(SpTgeomBSPLsrf* cylinder, double v, bool forward, bool withPcurve = true)
    {
        auto* loop = new SpTdbLOOP(names, nullptr);
        SpTdbVERTEX* vertex = vertexOn(cylinder, 0.0, v);
        auto* edge = new SpTdbEDGE(vertex, vertex, cylinder->isoCurve(v, 0), names, nullptr);
        auto* use = new SpTdbEDGEuse(edge, loop, nullptr, forward, names, nullptr, false);
        if (withPcurve) use->addPcurve(forward ? uvLine(0, v, 1, v) : uvLine(1, v, 0, v));
        return loop;
    }

    // From the seam's u = 0 side in and back to it: two ends on that side only.
    SpTdbLOOP* seamNotch(SpTgeomBSPLsrf* cylinder)
    {
        auto* loop = new SpTdbLOOP(names, nullptr);
        SpTdbVERTEX* v[3] = {vertexOn(cylinder, 0.0, 0.4), vertexOn(cylinder, 0.3, 0.5), vertexOn(cylinder, 0.0, 0.6)};
        const double uv[3][2] = {{0.0, 0.4}, {0.3, 0.5}, {0.0, 0.6}};
        for (int i = 0; i < 2; ++i) {
            auto* use = new SpTdbEDGEuse(new SpTdbEDGE(v[i], v[i + 1], nullptr, names, nullptr), loop, nullptr, true,
                                         names, nullptr, false);
            use->addPcurve(uvLine(uv[i][0], uv[i][1], uv[i + 1][0], uv[i + 1][1]));
        }
        return loop;
    }

    // Face on the surface with the loops, the first one its first loop.
    SpTdbFACE* faceWith(SpTgeomBSPLsrf* surface, const std::vector<SpTdbLOOP*>& loops)
    {
        SpTdbFACE* face = keep(new SpTdbFACE(loops[0], surface, names, nullptr));
        for (size_t i = 1; i < loops.size(); ++i) face->addLoop(loops[i]);
        return face;
    }

    static void listOf(SpTgenLIST<SpTdbLOOP*>& list, const SpTdbFACE& face)
    {
        for (SpTpLiter<SpTdbLOOP> it(face.loops); it.advance();) list.appendToList(it.item());
    }

    static std::vector<SpTdbEDGEuse*> order(const SpTdbLOOP& loop)
    {
        std::vector<SpTdbEDGEuse*> out;
        for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) out.push_back(it.item());
        return out;
    }

    // The v range a loop's p-curves cover.
    static std::pair<double, double> vRange(const SpTdbLOOP& loop)
    {
        double lo = 1e300, hi = -1e300;
        for (SpTdbEDGEuse* use : order(loop)) {
            double a[3], b[3];
            use->getPcurveStart(a);
            use->getPcurveEnd(b);
            lo = std::fmin(lo, std::fmin(a[1], b[1]));
            hi = std::fmax(hi, std::fmax(a[1], b[1]));
        }
        return {lo, hi};
    }

    int32_t close(SpTdbFACE* face, SpTrefARRAY<SpTdbFACE>& newFaces, bool skipPreparation = true)
    {
        SpTgenLIST<SpTdbLOOP*> list;
        listOf(list, *face);
        return closeFaceLoops(*face, list, newFaces, 1, skipPreparation, 0, tol, 1.0);
    }
};

TEST_F(FaceLoopClosingTest, ACylinderBandAcrossTheSeamClosesWithTwoUsesOfOneNewSeamEdge)
{
    SpTgeomBSPLsrf* cylinder = makeCylinder(1.0, 1.0);
    SpTdbFACE* face = faceWith(cylinder, {rim(cylinder, 0.2, true), rim(cylinder, 0.8, false)});
    SpTrefARRAY<SpTdbFACE> newFaces;
    ASSERT_EQ(close(face, newFaces, false), kLoopsClosed);
    EXPECT_EQ(newFaces.count, 0);
    ASSERT_EQ(face->loops.count(), 1);
    SpTdbLOOP* loop = face->loops.head->value;
    const std::vector<SpTdbEDGEuse*> uses = order(*loop);
    ASSERT_EQ(uses.size(), 4u);
    std::vector<SpTdbEDGEuse*> seams;
    for (SpTdbEDGEuse* use : uses)
        if (use->edge()->isSeam()) seams.push_back(use);
    ASSERT_EQ(seams.size(), 2u);
    EXPECT_EQ(seams[0]->partner, seams[1]);
    EXPECT_EQ(seams[0]->edge(), seams[1]->edge());
    // The seam line of the unit cylinder is x = 1, y = 0 from z = 0.2 to 0.8.
    SpTgeomBSPLcrv* line = seams[0]->edge()->curve;
    for (double f : {0.0, 0.5, 1.0}) {
        double p[3];
        line->evalDerivs(line->rangeStart() + f * (line->rangeEnd() - line->rangeStart()), 0, p, false, false);
        EXPECT_NEAR(p[0], 1.0, 1e-9);
        EXPECT_NEAR(p[1], 0.0, 1e-9);
        EXPECT_NEAR(std::fabs(p[2] - 0.5), 0.3 * std::fabs(1.0 - 2.0 * f), 1e-9);
    }
    // The band [0, 1] x [0.2, 0.8] counter-clockwise.
    EXPECT_NEAR(loop->signedArea(1e-10), 0.6, 1e-9);
    EXPECT_TRUE(matchLoopPcurveEnds(loop, tol));
}

TEST_F(FaceLoopClosingTest, ASphereLoopEndingOnAPoleGetsAPoleUseBetweenItsEnds)
{
    SpTgeomBSPLsrf* sphere = makeUnitSphere();
    auto* loop = new SpTdbLOOP(names, nullptr);
    SpTdbVERTEX* a = vertexOn(sphere, 0.5, 0.5);
    SpTdbVERTEX* pole = vertexAt(names, 0, 0, 1);
    SpTdbVERTEX* b = vertexOn(sphere, 0.2, 0.5);
    const double corners[4][4] = {{0.5, 0.5, 0.5, 1.0}, {0.2, 1.0, 0.2, 0.5}, {0.2, 0.5, 0.5, 0.5}};
    SpTdbVERTEX* ends[3][2] = {{a, pole}, {pole, b}, {b, a}};
    for (int i = 0; i < 3; ++i) {
        auto* edge = new SpTdbEDGE(ends[i][0], ends[i][1], nullptr, names, nullptr);
        auto* use = new SpTdbEDGEuse(edge, loop, nullptr, true, names, nullptr, false);
        use->addPcurve(uvLine(corners[i][0], corners[i][1], corners[i][2], corners[i][3]));
    }
    SpTdbFACE* face = faceWith(sphere, {loop});
    SpTrefARRAY<SpTdbFACE> newFaces;
    ASSERT_EQ(close(face, newFaces), kLoopsClosed);
    ASSERT_EQ(face->loops.count(), 1);
    SpTdbLOOP* closed = face->loops.head->value;
    const std::vector<SpTdbEDGEuse*> uses = order(*closed);
    ASSERT_EQ(uses.size(), 4u);
    int poleUses = 0;
    for (size_t i = 0; i < uses.size(); ++i) {
        if (!uses[i]->isVertexUse()) continue;
        ++poleUses;
        EXPECT_EQ(uses[i]->vertex(), pole);
        double s[3], e[3];
        uses[i]->getPcurveStart(s);
        uses[i]->getPcurveEnd(e);
        EXPECT_NEAR(s[0], 0.5, 1e-12);
        EXPECT_NEAR(e[0], 0.2, 1e-12);
        EXPECT_NEAR(s[1], 1.0, 1e-12);
        EXPECT_NEAR(e[1], 1.0, 1e-12);
    }
    EXPECT_EQ(poleUses, 1);
    // [0.2, 0.5] x [0.5, 1] counter-clockwise.
    EXPECT_NEAR(closed->signedArea(1e-10), 0.15, 1e-9);
    EXPECT_TRUE(matchLoopPcurveEnds(closed, tol));
}

TEST_F(FaceLoopClosingTest, AFaceWhoseOnlyEdgeLiesOnAPoleIsRemoved)
{
    SpTgeomBSPLsrf* sphere = makeUnitSphere();
    auto* loop = new SpTdbLOOP(names, nullptr);
    SpTdbVERTEX* pole = vertexAt(names, 0, 0, 1);
    auto* edge = new SpTdbEDGE(pole, pole, nullptr, names, nullptr);
    auto* use = new SpTdbEDGEuse(edge, loop, nullptr, true, names, nullptr, false);
    use->addPcurve(uvLine(0, 1, 1, 1));
    SpTdbFACE* face = faceWith(sphere, {loop});
    SpTgenLIST<SpTdbLOOP*> list;
    listOf(list, *face);
    SpTrefARRAY<SpTdbFACE> newFaces;
    EXPECT_EQ(closeFaceLoops(*face, list, newFaces, 1, false, 1, tol, 2.0), kFaceRemoved);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(newFaces.count, 0);
}

TEST_F(FaceLoopClosingTest, LoopsBoundingTwoBandsSplitTheFaceAndTheNewFaceTakesItsLooks)
{
    SpTgeomBSPLsrf* cylinder = makeCylinder(1.0, 1.0);
    SpTdbFACE* face = faceWith(cylinder, {rim(cylinder, 0.1, true), rim(cylinder, 0.3, false),
                                          rim(cylinder, 0.6, true), rim(cylinder, 0.8, false)});
    face->setColor(colorTable.predefinedColor(3));
    face->setSourceId(kSourceXt, 77, 5);
    face->blanked = 1;
    SpTrefHOLDER<SpTlayer> layer(new SpTlayer(nullptr, 2));
    layer.get()->addEntity(face);
    SpTrefARRAY<SpTdbFACE> newFaces;
    ASSERT_EQ(close(face, newFaces), kLoopsClosed);
    ASSERT_EQ(newFaces.count, 1);
    SpTdbFACE* extra = newFaces.items[0];
    EXPECT_EQ(findAttribute(extra->attributes, "prntFce").p, face);
    EXPECT_EQ(extra->getColor(), colorTable.predefinedColor(3));
    int32_t id = 0, node = 0;
    EXPECT_EQ(extra->getSourceId(id, node), kSourceXt);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(node, 5);
    EXPECT_EQ(extra->blanked, 1);
    EXPECT_TRUE(layer.get()->hasMember(extra));
    EXPECT_EQ(extra->shell, nullptr);
    EXPECT_NE(extra->surface, face->surface);
    ASSERT_EQ(face->loops.count(), 1);
    ASSERT_EQ(extra->loops.count(), 1);
    // One band on each face, both counter-clockwise with area 0.2; the equal areas keep their
    // order, so the band closed last stays on the face in every run.
    const auto kept = vRange(*face->loops.head->value);
    const auto moved = vRange(*extra->loops.head->value);
    EXPECT_NEAR(kept.first, 0.6, 1e-12);
    EXPECT_NEAR(kept.second, 0.8, 1e-12);
    EXPECT_NEAR(moved.first, 0.1, 1e-12);
    EXPECT_NEAR(moved.second, 0.3, 1e-12);
    for (SpTdbFACE* f : {face, extra}) {
        SpTdbLOOP* loop = f->loops.head->value;
        EXPECT_EQ(loop->face, f);
        EXPECT_NEAR(loop->signedArea(1e-10), 0.2, 1e-9);
        EXPECT_TRUE(matchLoopPcurveEnds(loop, tol));
    }
}

TEST_F(FaceLoopClosingTest, TheCloserFailsOnAnOddEndCountAndOnAWalkBeyondItsBudget)
{
    SpTgeomBSPLsrf* cylinder = keep(makeCylinder(1.0, 1.0));
    struct Case {
        const char* name;
        bool odd;
        int32_t limit; // 0: as the closer sets it
        bool closes;
    } cases[] = {{"band", false, 0, true}, {"band, 3 steps", false, 3, false}, {"odd ends", true, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SpTdbLOOP*> loops = {rim(cylinder, 0.2, true), rim(cylinder, 0.8, false)};
        if (c.odd) loops.push_back(seamNotch(cylinder));
        SpTdbFACE* face = faceWith(cylinder, loops);
        SpTgenLIST<SpTdbLOOP*> list;
        listOf(list, *face);
        const SpTsrfBDRYstat* status = boundaryStatus(*cylinder, tol);
        const double directions[2] = {1e-4 * cylinder->directionLength(0), 1e-4 * cylinder->directionLength(1)};
        SpTloopCLOSER closer(face->countEdgeUses(), status->sideStatus, cylinder, &model, 1e-4, directions, &tol);
        if (c.limit) closer.walkStepLimit = c.limit;
        ASSERT_TRUE(closer.collectEdgeUses(list));
        closer.sortEndsBySide();
        int seamDirection = -1, collapsed = -1;
        ASSERT_EQ(closer.classifySides(&seamDirection, &collapsed), 1);
        EXPECT_EQ(seamDirection, 1);
        EXPECT_EQ(closer.closeByClass(1, 0, seamDirection, collapsed), c.closes);
        EXPECT_EQ(closer.retryCloseAlternate(list, seamDirection, collapsed, 1), c.closes);
        closer.releaseNewTopology();
    }
    // Through the face closing: both attempts fail and the class asks for a retry after a split;
    // the face keeps its loops.
    SpTdbFACE* face = faceWith(cylinder, {rim(cylinder, 0.2, true), rim(cylinder, 0.8, false), seamNotch(cylinder)});
    SpTrefARRAY<SpTdbFACE> newFaces;
    EXPECT_EQ(close(face, newFaces), 1);
    EXPECT_EQ(face->loops.count(), 3);
}

TEST_F(FaceLoopClosingTest, LoopsGroupIntoFacesLargestFirstWithHolesAndAFixedTieBreak)
{
    // The plane z = 0 over [0, 4] x [0, 1].
    SpTgeomBSPLsrf* plane = keep(makeSurface(1, 1, {0, 0, 4, 4}, {0, 0, 1, 1}, {0, 0, 0, 4, 0, 0, 0, 1, 0, 4, 1, 0}));
    auto square = [&](double u0, double v0, double s, bool ccw) {
        std::vector<std::array<double, 2>> c = {{u0, v0}, {u0 + s, v0}, {u0 + s, v0 + s}, {u0, v0 + s}};
        if (!ccw) std::reverse(c.begin(), c.end());
        return keep(polygonLoop(names, c).loop);
    };
    SpTdbLOOP* outer = square(0, 0, 1, false);
    SpTdbLOOP* hole = square(0.2, 0.2, 0.2, true);
    SpTdbLOOP* tiny = square(0.6, 0.6, 1e-4, false);
    SpTdbLOOP* second = square(2, 0, 1, true);
    SpTdbFACE* face = keep(new SpTdbFACE(plane, names, nullptr));
    SpTbasicARRAY<SpTdbLOOP*> loops(4);
    for (SpTdbLOOP* loop : {outer, hole, tiny, second}) {
        loop->face = face;
        loops.append(loop);
    }
    std::vector<std::vector<SpTdbLOOP*>> groups;
    groupLoopsIntoFaces(loops, *face, groups, tol);
    ASSERT_EQ(groups.size(), 2u);
    // outer and second have equal areas: the one earlier in the array leads.
    EXPECT_EQ(groups[0], (std::vector<SpTdbLOOP*>{outer, hole, tiny}));
    EXPECT_EQ(groups[1], (std::vector<SpTdbLOOP*>{second}));
    EXPECT_NEAR(outer->signedArea(1e-10), 1.0, 1e-12);
    EXPECT_NEAR(hole->signedArea(1e-10), -0.04, 1e-12);
    EXPECT_NEAR(tiny->signedArea(1e-10), -1e-8, 1e-14);
    EXPECT_EQ(tiny->tinyArea, 1);
    EXPECT_EQ(hole->tinyArea, 0);
    EXPECT_NEAR(second->signedArea(1e-10), 1.0, 1e-12);
    const double inside[2] = {0.3, 0.7}, inHole[2] = {0.3, 0.3};
    EXPECT_TRUE(containsUvPoint(outer, inside, tol));
    EXPECT_FALSE(containsUvPoint(second, inside, tol));
    EXPECT_TRUE(containsLoop(outer, hole, tol));
    EXPECT_TRUE(containsUvPoint(outer, inHole, tol));
    for (SpTdbLOOP* loop : {outer, hole, tiny, second}) loop->face = nullptr;
}

TEST_F(FaceLoopClosingTest, RecloseAnswersTrueOnlyForAClosingWithoutSplitAndRestoresARefusedSplit)
{
    // The rims come without p-curves: the re-closing projects them, finds the loops open across
    // the seam and closes them.
    struct Case {
        const char* name;
        std::vector<double> heights; // rims alternately forward and backward
        bool answer;
        int loopsAfter;
    } cases[] = {{"one band", {0.2, 0.8}, true, 1},
                 {"odd ends, closing fails", {0.2, 0.5, 0.8}, false, 3},
                 {"two bands, split refused", {0.1, 0.3, 0.6, 0.8}, false, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTgeomBSPLsrf* cylinder = makeCylinder(1.0, 1.0);
        std::vector<SpTdbLOOP*> loops;
        for (size_t i = 0; i < c.heights.size(); ++i) loops.push_back(rim(cylinder, c.heights[i], i % 2 == 0, false));
        SpTdbFACE* face = faceWith(cylinder, loops);
        EXPECT_EQ(recloseLoops(*face, tol), c.answer);
        ASSERT_EQ(face->loops.count(), c.loopsAfter);
        if (c.loopsAfter != static_cast<int>(loops.size())) continue;
        // Failed or refused: the face has its own loops back, each with its one projected use along its rim.
        int i = 0;
        for (SpTpLiter<SpTdbLOOP> it(face->loops); it.advance(); ++i) {
            EXPECT_EQ(it.item(), loops[i]);
            const std::vector<SpTdbEDGEuse*> uses = order(*it.item());
            ASSERT_EQ(uses.size(), 1u);
            EXPECT_EQ(uses[0]->loop, it.item());
            EXPECT_EQ(uses[0]->sense, i % 2 == 0 ? 0 : 1);
            const auto range = vRange(*it.item());
            EXPECT_NEAR(range.first, c.heights[i], 1e-6);
            EXPECT_NEAR(range.second, c.heights[i], 1e-6);
        }
    }
}

TEST_F(FaceLoopClosingTest, ThePolylineTestPointLiesAboutASixthInOrOnFourNewSamples)
{
    // Along the x axis, the curve x = 10 t on [0, 1]; (samples' x, params) -> test index and x.
    SpTrefHOLDER<SpTgeomBSPLcrv> line(makeLineBspline(std::array<double, 3>{0, 0, 0}.data(),
                                                      std::array<double, 3>{10, 0, 0}.data(), 1, 3, false));
    const struct {
        const char* name;
        std::vector<double> xs;
        int index;
        double x;
        size_t count;
    } cases[] = {
        // L = 10 from every third sample, d = 1.5: the walk stops at sample 2, so sample 3.
        {"even", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, 3.0, 11},
        // A long last leg: four samples at fifths between x = 1 and 10, the second of them.
        {"long end", {0, 1, 10}, 3, 4.6, 7},
        // A long first leg: between x = 0 and 9.
        {"long start", {0, 9, 10}, 2, 3.6, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> points, params;
        for (double x : c.xs) {
            points.insert(points.end(), {x, 0.0, 0.0});
            params.push_back(x / 10.0);
        }
        const int index = pickPolylineTestPoint(*line.get(), points, params);
        EXPECT_EQ(index, c.index);
        ASSERT_EQ(params.size(), c.count);
        EXPECT_NEAR(points[3 * index], c.x, 1e-12);
        EXPECT_NEAR(params[index], c.x / 10.0, 1e-12);
    }
}

TEST_F(FaceLoopClosingTest, AnEdgeOnTheSeamProjectsAmbiguouslyAndOneBesideItDoesNot)
{
    SpTgeomBSPLsrf* cylinder = makeCylinder(1.0, 1.0);
    SpTdbFACE* face = keep(new SpTdbFACE(cylinder, names, nullptr));
    const struct {
        double x, y;
        bool ambiguous;
    } cases[] = {{1.0, 0.0, true}, {0.0, 1.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        auto* loop = new SpTdbLOOP(names, nullptr);
        face->addLoop(loop);
        SpTdbVERTEX* a = vertexAt(names, c.x, c.y, 0.1);
        SpTdbVERTEX* b = vertexAt(names, c.x, c.y, 0.9);
        auto* use = new SpTdbEDGEuse(lineEdge(names, a, b), loop, nullptr, true, names, nullptr, false);
        SpTtolBRACKET bracket(tol);
        bracket.pushScale(1.0);
        bracket.pushParameterScale(1.0);
        EXPECT_EQ(projectsAmbiguously(*use, tol, 2.0), c.ambiguous);
    }
}

TEST_F(FaceLoopClosingTest, ATorusBandClosesAcrossItsSeamLikeACylinders)
{
    // Tube of radius 0.5 around the circle of radius 2: closed in u and in v.
    const double h = std::sqrt(0.5);
    SpTgeomBSPLsrf* torus = makeRevolution(
        2, circleKnots(), {2.5, 0, 2.5, 0.5, 2, 0.5, 1.5, 0.5, 1.5, 0, 1.5, -0.5, 2, -0.5, 2.5, -0.5, 2.5, 0},
        {1, h, 1, h, 1, h, 1, h, 1}, 0);
    SpTdbFACE* face = faceWith(torus, {rim(torus, 0.2, true), rim(torus, 0.8, false)});
    int seamDirection = -1, collapsed = -1;
    SpTloopCLOSER probe(2, boundaryStatus(*torus, tol)->sideStatus, torus, &model, 1e-4, std::array<double, 2>{1e-4, 1e-4}.data(), &tol);
    EXPECT_EQ(probe.classifySides(&seamDirection, &collapsed), 5);
    SpTrefARRAY<SpTdbFACE> newFaces;
    ASSERT_EQ(close(face, newFaces), kLoopsClosed);
    ASSERT_EQ(face->loops.count(), 1);
    SpTdbLOOP* loop = face->loops.head->value;
    EXPECT_EQ(order(*loop).size(), 4u);
    EXPECT_NEAR(loop->signedArea(1e-10), 0.6, 1e-9);
    EXPECT_TRUE(matchLoopPcurveEnds(loop, tol));
}

TEST_F(FaceLoopClosingTest, ABlendFaceLoopIsProjectedAgainFromAnUnambiguousUse)
{
    // A band on a cylinder marked as a Parasolid blend: both seam uses carry p-curves on the u = 0
    // side; projected again use by use from the bottom circle, the up seam comes onto u = 1 and the
    // loop closes without the closer. (The end matching alone would take the other side for the up
    // seam as well: the closing here goes through the blend's projection all the same.)
    SpTgeomBSPLsrf* cylinder = makeCylinder(1.0, 1.0);
    SpTattriLIST marks;
    addAttribute(marks, "xtbe", kAttriInt32, SpTattriVALUE::ofInt32(1));
    cylinder->attributes = marks.head;
    marks.head = nullptr;
    auto* loop = new SpTdbLOOP(names, nullptr);
    SpTdbVERTEX* b = vertexOn(cylinder, 0.0, 0.2);
    SpTdbVERTEX* t = vertexOn(cylinder, 0.0, 0.8);
    auto* bottom = new SpTdbEDGEuse(new SpTdbEDGE(b, b, cylinder->isoCurve(0.2, 0), names, nullptr), loop, nullptr,
                                    true, names, nullptr, false);
    bottom->addPcurve(uvLine(0, 0.2, 1, 0.2));
    SpTdbEDGE* seam = lineEdge(names, b, t);
    auto* up = new SpTdbEDGEuse(seam, loop, nullptr, true, names, nullptr, false);
    up->addPcurve(uvLine(0, 0.2, 0, 0.8));
    auto* top = new SpTdbEDGEuse(new SpTdbEDGE(t, t, cylinder->isoCurve(0.8, 0), names, nullptr), loop, nullptr,
                                 false, names, nullptr, false);
    top->addPcurve(uvLine(1, 0.8, 0, 0.8));
    auto* down = new SpTdbEDGEuse(seam, loop, up, false, names, nullptr, false);
    down->addPcurve(uvLine(0, 0.8, 0, 0.2));
    SpTdbFACE* face = faceWith(cylinder, {loop});
    SpTgenLIST<SpTdbLOOP*> list;
    listOf(list, *face);
    SpTrefARRAY<SpTdbFACE> newFaces;
    ASSERT_EQ(closeFaceLoops(*face, list, newFaces, kSourceXt, true, 0, tol, 2.0), kLoopsClosed);
    ASSERT_EQ(face->loops.count(), 1);
    EXPECT_EQ(face->loops.head->value, loop);
    double s[3], e[3];
    up->getPcurveStart(s);
    up->getPcurveEnd(e);
    EXPECT_NEAR(s[0], 1.0, 1e-6);
    EXPECT_NEAR(e[0], 1.0, 1e-6);
    EXPECT_NEAR(e[1], 0.8, 1e-6);
    EXPECT_TRUE(matchLoopPcurveEnds(loop, tol));
    EXPECT_NEAR(loop->signedArea(1e-10), 0.6, 1e-6);
}

TEST_F(FaceLoopClosingTest, RimsCrossingTheSeamMidEdgeAreSplitThereProjectedAndClosed)
{
    // Circles at heights 0.2 and 0.8 that start half a turn from the seam, without p-curves: the
    // preparation cuts them at the seam line x = 1, y = 0 and projects the pieces.
    SpTgeomBSPLsrf* cylinder = makeCylinder(1.0, 1.0);
    auto halfTurnCircle = [](double z) {
        const double h = std::sqrt(0.5);
        const double cx[9] = {-1, -1, 0, 1, 1, 1, 0, -1, -1}, cy[9] = {0, -1, -1, -1, 0, 1, 1, 1, 0};
        const double cw[9] = {1, h, 1, h, 1, h, 1, h, 1};
        auto* c = new SpTgeomBSPLcrv(8, 2, 0, 0);
        std::copy(circleKnots().begin(), circleKnots().end(), c->knots());
        for (int i = 0; i < 9; ++i) {
            const double p[4] = {cx[i] * cw[i], cy[i] * cw[i], z * cw[i], cw[i]};
            std::copy(p, p + 4, c->points + 4 * i);
        }
        return c;
    };
    std::vector<SpTdbLOOP*> loops;
    for (double z : {0.2, 0.8}) {
        auto* loop = new SpTdbLOOP(names, nullptr);
        SpTdbVERTEX* v = vertexAt(names, -1, 0, z);
        new SpTdbEDGEuse(new SpTdbEDGE(v, v, halfTurnCircle(z), names, nullptr), loop, nullptr, z < 0.5, names,
                         nullptr, false);
        loops.push_back(loop);
    }
    SpTdbFACE* face = faceWith(cylinder, loops);
    SpTrefARRAY<SpTdbFACE> newFaces;
    ASSERT_EQ(close(face, newFaces, false), kLoopsClosed);
    ASSERT_EQ(face->loops.count(), 1);
    SpTdbLOOP* loop = face->loops.head->value;
    int seamUses = 0;
    for (SpTdbEDGEuse* use : order(*loop)) seamUses += use->edge()->isSeam() ? 1 : 0;
    EXPECT_EQ(order(*loop).size(), 6u);
    EXPECT_EQ(seamUses, 2);
    EXPECT_TRUE(matchLoopPcurveEnds(loop, tol));
    EXPECT_NEAR(loop->signedArea(1e-10), 0.6, 1e-6);
}

TEST_F(FaceLoopClosingTest, AVertexUseInAnOpenLoopTakesItsOwnRecordAndStaysInTheClosedLoop)
{
    SpTgeomBSPLsrf* cylinder = makeCylinder(1.0, 1.0);
    SpTdbLOOP* bottom = rim(cylinder, 0.2, true);
    SpTdbEDGEuse* rimUse = bottom->uses.head->value;
    auto* point = new SpTdbEDGEuse(rimUse->endVertex(), bottom, uvLine(1, 0.2, 1, 0.2), names, nullptr);
    SpTdbFACE* face = faceWith(cylinder, {bottom, rim(cylinder, 0.8, false)});
    SpTrefARRAY<SpTdbFACE> newFaces;
    ASSERT_EQ(close(face, newFaces), kLoopsClosed);
    ASSERT_EQ(face->loops.count(), 1);
    SpTdbLOOP* loop = face->loops.head->value;
    const std::vector<SpTdbEDGEuse*> uses = order(*loop);
    EXPECT_EQ(uses.size(), 5u);
    EXPECT_NE(std::find(uses.begin(), uses.end(), point), uses.end());
    EXPECT_TRUE(matchLoopPcurveEnds(loop, tol));
    EXPECT_NEAR(loop->signedArea(1e-10), 0.6, 1e-9);
}

} // namespace
