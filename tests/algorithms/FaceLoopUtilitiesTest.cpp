// Face loop utilities: edges shared between loops, doubled edges removed down to an empty loop,
// whole spheres and tori bounded by seams, and surfaces cut down to their trims.
#include "../geometry/SurfaceFixtures.h"
#include "../modeldb/TopologyFixtures.h"
#include "TopologyTest.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/FaceLoopUtilities.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTworkPOOL.h"
#include "modeldb/SpTdbFACE.h"

#include <gtest/gtest.h>

using namespace qvxtest;

namespace {

// Builds small faces by hand, a surface plus loops of edge uses with straight p-curves, and checks
// what the loop utilities report or change. A test makes a face, hangs a loop on it, then adds
// uses in the order the loop runs; the second use of an edge is made from its first, which is how
// seams, spikes and shared edges arise. Vertex positions often do not match the p-curves, so
// expected results follow from parameter space. The last test runs the surface cut as pool tasks
// instead of calling it directly.
class FaceLoopUtilitiesTest : public TopologyTest {
protected:
    SpTdbVERTEX* vertex(double x, double y) { return vertexAt(names, x, y); }
    // A use of a new edge with a straight p-curve; given a first use, the other use of its edge.
    SpTdbEDGEuse* use(SpTdbLOOP* loop, SpTdbVERTEX* a, SpTdbVERTEX* b, std::array<double, 4> uv,
                      SpTdbEDGEuse* first = nullptr)
    {
        // With a first use given, a and b go unused, since the edge already has its vertices. The
        // caller must still give the second p-curve in the direction that use runs, with the ends
        // of the first swapped.
        SpTdbEDGE* e = first ? first->edge() : new SpTdbEDGE(a, b, nullptr, names, nullptr);
        auto* u = new SpTdbEDGEuse(e, loop, first, first == nullptr, names, nullptr, false);
        u->addPcurve(uvLine(uv[0], uv[1], uv[2], uv[3]));
        return u;
    }
    SpTdbFACE* face(SpTgeomBSPLsrf* surface) { return keep(new SpTdbFACE(surface, names, nullptr)); }
    SpTdbLOOP* loopOn(SpTdbFACE* f)
    {
        auto* loop = new SpTdbLOOP(names, nullptr);
        f->addLoop(loop);
        return loop;
    }
    static SpTgeomBSPLsrf* plane10()
    {
        const double o[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
        return makePlanePatch(o, 10.0, U, 10.0, V);
    }
    static int32_t countLoops(const SpTdbFACE& f) { return SpTgenLIST<SpTdbLOOP*>::count(f.loops.head); }
};

TEST_F(FaceLoopUtilitiesTest, LoopsMayNotShareAnEdgeButOneLoopMayUseAnEdgeTwice)
{
    SpTdbFACE* f = face(makeCylinder(1.0, 1.0));
    SpTdbLOOP* outer = loopOn(f);
    SpTdbVERTEX* b = vertex(1, 0);
    SpTdbVERTEX* t = vertex(1, 1);
    // The cylinder wall unrolled is the unit square in (u, v): bottom rim, seam up at u = 1, top
    // rim back, seam down at u = 0.
    use(outer, b, b, {0, 0, 1, 0});
    SpTdbEDGEuse* up = use(outer, b, t, {1, 0, 1, 1});
    SpTdbEDGEuse* rim = use(outer, t, t, {1, 1, 0, 1});
    use(outer, t, b, {0, 1, 0, 0}, up);
    // The seam edge is used twice, but by one loop, so nothing is shared between loops and the
    // answer is -1.
    EXPECT_EQ(loopsShareNoEdge(*f), -1);
    SpTdbLOOP* inner = loopOn(f);
    EXPECT_EQ(loopsShareNoEdge(*f), -1);
    use(inner, t, t, {0, 1, 1, 1}, rim);
    // The top rim's edge now has one use in each loop, which gives 0 instead of -1.
    EXPECT_EQ(loopsShareNoEdge(*f), 0);
}

// A loop on the surface that goes out along one edge and straight back, the edge's p-curve given.
struct AntennaCase {
    bool cylinder;
    // Start u, v, then end u, v of the outward use; the return use swaps the two points.
    std::array<double, 4> spike;
    bool removed;
};

TEST_F(FaceLoopUtilitiesTest, AnEdgeRunOutAndBackGoesUnlessItIsASeam)
{
    const AntennaCase cases[] = {
        {false, {0.5, 0.5, 0.9, 0.9}, true}, // closed in no direction: any pair goes
        {true, {0.5, 0.5, 0.5, 0.9}, true},  // inside a cylinder
        {true, {0.2, 0.0, 0.6, 0.0}, true},  // along the rim (v = 0), across which it is open
        {true, {0.0, 0.2, 0.0, 0.6}, false}, // along u = 0: the cylinder's seam stays
    };
    for (const AntennaCase& c : cases) {
        SCOPED_TRACE(c.spike[0] + 10 * c.spike[1]);
        SpTdbFACE* f = face(c.cylinder ? makeCylinder(1.0, 1.0) : plane10());
        // Only the pair: the loop ends empty and leaves the face.
        SpTdbLOOP* loop = loopOn(f);
        SpTdbVERTEX* a = vertex(0, 0);
        SpTdbVERTEX* b = vertex(1, 0);
        SpTdbEDGEuse* out = use(loop, a, b, c.spike);
        use(loop, b, a, {c.spike[2], c.spike[3], c.spike[0], c.spike[1]}, out);
        removeLoopAntennas(*f, tol);
        EXPECT_EQ(countLoops(*f), c.removed ? 0 : 1);
    }
    // A square with a spike keeps the square.
    SpTdbFACE* f = face(plane10());
    SpTdbLOOP* loop = loopOn(f);
    SpTdbVERTEX* v[5] = {vertex(0, 0), vertex(1, 0), vertex(1, 1), vertex(0, 1), vertex(2, 2)};
    use(loop, v[0], v[1], {0, 0, 1, 0});
    use(loop, v[1], v[2], {1, 0, 1, 1});
    SpTdbEDGEuse* out = use(loop, v[2], v[4], {1, 1, 2, 2});
    use(loop, v[4], v[2], {2, 2, 1, 1}, out);
    use(loop, v[2], v[3], {1, 1, 0, 1});
    use(loop, v[3], v[0], {0, 1, 0, 0});
    removeLoopAntennas(*f, tol);
    // Stops here if the loop was taken off the face, because the checks below still use its
    // pointer.
    ASSERT_EQ(countLoops(*f), 1);
    // Six uses less the two of the spike. The area is +1 because the unit square runs
    // counter-clockwise.
    EXPECT_EQ(loop->countEdgeUses(), 4);
    EXPECT_NEAR(loop->signedArea(1e-9), 1.0, 1e-9);
}

TEST_F(FaceLoopUtilitiesTest, OneLoopOfSeamsOnASphereIsTheWholeSphere)
{
    const struct {
        bool sphere;
        bool secondLoop;
        bool whole;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SpTdbFACE* f = face(c.sphere ? makeUnitSphere() : makeCylinder(1.0, 1.0));
        SpTdbLOOP* loop = loopOn(f);
        SpTdbVERTEX* s = vertex(0, -1);
        SpTdbVERTEX* n = vertex(0, 1);
        // Up at u = 1 and down at u = 0 is one seam seen from both ends of the u range. The
        // cylinder gets the same loop yet must answer false.
        SpTdbEDGEuse* up = use(loop, s, n, {1, 0, 1, 1});
        use(loop, n, s, {0, 1, 0, 0}, up);
        // One use of a new edge whose p-curve is a single point: a second loop is enough to make
        // the sphere no longer whole.
        if (c.secondLoop) use(loopOn(f), s, s, {0.5, 0.2, 0.5, 0.2});
        EXPECT_EQ(isWholeSphereOrTorus(*f, tol), c.whole);
    }
    // Null input counts as all seams, so a true answer alone does not prove that there is a loop.
    EXPECT_TRUE(isAllSeams(nullptr));
}

TEST_F(FaceLoopUtilitiesTest, TheSurfaceShrinksToTheTrimPlusAMarginOnTheClearSides)
{
    // A 10 x 10 plane (u, v its x, y) trimmed to [4.5, 5.5]^2: the margin is
    // max(0.005 x 10, 0.05 x 1) = 0.05.
    const struct {
        // A non-zero flag lets that side be cut. The cases show index 0 to be low v and 1 and 3
        // the two u sides, which leaves 2 for high v.
        std::array<uint8_t, 4> flags;
        // Cutting u alone from 10 to 1.1 leaves 11% of the area and still expects false; true is
        // expected only where both directions shrink below half.
        bool halved;
        double u0, u1, v0, v1;
    } cases[] = {
        {{0, 0, 0, 0}, false, 0, 10, 0, 10},
        {{1, 1, 1, 1}, true, 4.45, 5.55, 4.45, 5.55},
        {{0, 1, 0, 1}, false, 4.45, 5.55, 0, 10},
        {{1, 0, 0, 0}, false, 0, 10, 4.45, 10},
    };
    for (const auto& c : cases) {
        SpTdbFACE* f = face(plane10());
        SpTgeomBSPLsrf* before = f->surface;
        SpTdbLOOP* loop = loopOn(f);
        SpTdbVERTEX* v[4] = {vertex(0, 0), vertex(1, 0), vertex(1, 1), vertex(0, 1)};
        use(loop, v[0], v[1], {4.5, 4.5, 5.5, 4.5});
        use(loop, v[1], v[2], {5.5, 4.5, 5.5, 5.5});
        use(loop, v[2], v[3], {5.5, 5.5, 4.5, 5.5});
        use(loop, v[3], v[0], {4.5, 5.5, 4.5, 4.5});
        EXPECT_EQ(shrinkSurfaceToTrim(*f, c.flags.data(), tol), c.halved);
        SpTgeomBSPLsrf& s = *f->surface;
        // With no side free to move, the face must keep the very same surface object, not an equal
        // copy.
        if (c.flags == std::array<uint8_t, 4>{0, 0, 0, 0}) EXPECT_EQ(&s, before);
        double lo[3], hi[3], normal[3];
        int degenerate = 0;
        // On this plane the point at a corner of the parameter range has x = u and y = v, so the
        // two corners give the extent left after the cut.
        s.evalPointNormal(s.rangeStart(0), s.rangeStart(1), lo, normal, &degenerate, nullptr);
        s.evalPointNormal(s.rangeEnd(0), s.rangeEnd(1), hi, normal, &degenerate, nullptr);
        EXPECT_NEAR(lo[0], c.u0, 1e-9);
        EXPECT_NEAR(hi[0], c.u1, 1e-9);
        EXPECT_NEAR(lo[1], c.v0, 1e-9);
        EXPECT_NEAR(hi[1], c.v1, 1e-9);
    }
}

TEST_F(FaceLoopUtilitiesTest, TheFitTaskCutsEachSurfaceToItsTrimOnThePoolAndCountsTheHalvedOnes)
{
    // Trims [4.5, 5.5]^2 (cut to 4.45-5.55: more than half gone) and [0.5, 9.5]^2 (margin
    // 0.05 x 9 = 0.45: cut to 0.05-9.95, not halved).
    const double trims[2][2] = {{4.5, 5.5}, {0.5, 9.5}};
    const double expect[2][2] = {{4.45, 5.55}, {0.05, 9.95}};
    SpTworkPOOL pool(true);
    int32_t halved = 0;
    // Both tasks share this one record and its counter, so it has to outlive waitAll.
    SpTfitFACEargs args{&tol, &pool, &halved};
    SpTdbFACE* faces[2];
    for (int i = 0; i < 2; ++i) {
        faces[i] = face(plane10());
        SpTdbLOOP* loop = loopOn(faces[i]);
        const double a = trims[i][0], b = trims[i][1];
        SpTdbVERTEX* v[4] = {vertex(a, a), vertex(b, a), vertex(b, b), vertex(a, b)};
        use(loop, v[0], v[1], {a, a, b, a});
        use(loop, v[1], v[2], {b, a, b, b});
        use(loop, v[2], v[3], {b, b, a, b});
        use(loop, v[3], v[0], {a, b, a, a});
        // The task receives only the face, so its arguments must be attached before it is
        // submitted.
        attachFitFaceArguments(*faces[i], &args);
        pool.submit(fitFaceSurfaceTask, faces[i]);
    }
    pool.waitAll();
    // Read only after waitAll, when both tasks are done. The first face shrinks from 10 to 1.1
    // each way and counts; the second keeps 9.9.
    EXPECT_EQ(halved, 1);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The attached arguments must be gone from the face once its task has run.
        EXPECT_TRUE(faces[i]->attributes.empty());
        EXPECT_EQ(faces[i]->brokenMark, 0);
        SpTgeomBSPLsrf& s = *faces[i]->surface;
        double lo[3], hi[3], normal[3];
        int degenerate = 0;
        s.evalPointNormal(s.rangeStart(0), s.rangeStart(1), lo, normal, &degenerate, nullptr);
        s.evalPointNormal(s.rangeEnd(0), s.rangeEnd(1), hi, normal, &degenerate, nullptr);
        // Low x and high y together check one lower and one upper bound; the trims are the same in
        // u and v.
        EXPECT_NEAR(lo[0], expect[i][0], 1e-9);
        EXPECT_NEAR(hi[1], expect[i][1], 1e-9);
    }
}

} // namespace
