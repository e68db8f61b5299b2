// Loops from ordered curves: a closed circle, straight triangles listed forwards, backwards and
// with a backward curve, a cylinder's boundary whose seam comes twice, distinct joints, point
// curves and the largest gap. Expected vertices, senses and names follow from the fixtures' own
// coordinates.
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/LoopFromCurves.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/BsplineBuilders.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbVERTEX.h"

#include "../geometry/CurveFixtures.h"
#include "../geometry/SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using P3 = std::array<double, 3>;

SpTgeomBSPLcrv* line3(const P3& a, const P3& b) { return makeLineBspline(a.data(), b.data(), 1, 3, false); }
SpTgeomBSPLcrv* line2(const P3& a, const P3& b) { return makeLineBspline(a.data(), b.data(), 1, 2, false); }

// The curves and p-curves of one call, held for the test.
struct Input {
    SpTrefARRAY<SpTgeomBSPLcrv> curves, pcurves;
    SpTeffARRAY<SpTwstr> names;
    void add(SpTgeomBSPLcrv* c, const char* name, SpTgeomBSPLcrv* pc = nullptr)
    {
        curves.append(c);
        if (pc) pcurves.append(pc);
        names.append(SpTwstr(name));
    }
};

struct Result {
    SpTrefHOLDER<SpTdbLOOP> loop;
    std::vector<SpTdbEDGEuse*> uses;
    std::set<SpTdbEDGE*> edges;
    std::set<SpTdbVERTEX*> vertices;
    double gap = -1.0;
};

Result build(Input& in, SpTdbMODEL& model, bool distinct, bool withPcurves = false)
{
    Result r;
    r.loop.reset(makeLoopFromCurves(in.curves, in.names, u"L", &model.names, &r.gap, toleranceSettings, 0.0,
                                    withPcurves ? &in.pcurves : nullptr, distinct));
    if (!r.loop) return r;
    for (SpTpLiter<SpTdbEDGEuse> it = SpTdbLOOP::beginEdgeUses(r.loop.get()); it.advance();) {
        SpTdbEDGEuse* u = it.item();
        r.uses.push_back(u);
        r.edges.insert(u->edge());
        r.vertices.insert(u->edge()->start);
        r.vertices.insert(u->edge()->end);
    }
    return r;
}

std::u16string nameOf(const SpTdbENTITY* e) { return e->getName(); }

void expectAt(const SpTdbVERTEX* v, const P3& p, double tol)
{
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(v->position[c], p[c], tol);
}

const P3 A = {0, 0, 0}, B = {10, 0, 0}, C = {0, 8, 0};

} // namespace

TEST(LoopFromCurves, SingleClosedCircle)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    SpTrefHOLDER<SpTgeomBSPLsrf> cylinder(qvxtest::makeCylinder(2.0, 1.0));
    Input in;
    SpTgeomBSPLcrv* circle = cylinder->isoCurve(0.0, 0);
    const P3 off = {2.0, 3e-6, 0.0}; // the end 3e-6 away from the start (2, 0, 0)
    circle->setEndPoint(off.data());
    in.add(circle, "rim");
    Result r = build(in, model, false);
    ASSERT_TRUE(r.loop);
    ASSERT_EQ(r.uses.size(), 1u);
    EXPECT_NEAR(r.gap, 3e-6, 1e-15);
    SpTdbEDGE* e = r.uses[0]->edge();
    EXPECT_EQ(e->start, e->end);
    EXPECT_EQ(e->curve, circle);
    EXPECT_EQ(r.uses[0]->sense, 0);
    EXPECT_EQ(nameOf(e), u"rim");
    expectAt(e->start, {2.0, 1.5e-6, 0.0}, 1e-15);
    double s[3], t[3];
    circle->getStartPoint(s);
    circle->getEndPoint(t);
    EXPECT_EQ(distanceSquared(s, t, 3), 0.0) << "both ends moved onto the vertex";
}

// A triangle A -> B -> C -> A whose joints open by the given gaps (B and C moved on the incoming
// side), listed as given or reversed; names and p-curves travel with their curves.
TEST(LoopFromCurves, TrianglesForwardsBackwardsAndGaps)
{
    installAlgorithmHooks();
    struct Case {
        bool listedBackwards;
        double gapB, gapC;
    };
    const Case cases[] = {{false, 0.0, 0.0}, {true, 0.0, 0.0}, {false, 2e-5, 5e-5}, {true, 4e-5, 1e-5}};
    for (const Case& k : cases) {
        SpTdbMODEL model;
        Input in;
        const P3 b1 = {B[0], B[1] + k.gapB, 0}, c1 = {C[0] + k.gapC, C[1], 0};
        SpTgeomBSPLcrv* ab = line3(A, b1);
        SpTgeomBSPLcrv* bc = line3(B, c1);
        SpTgeomBSPLcrv* ca = line3(C, A);
        SpTgeomBSPLcrv *pab = line2(A, B), *pbc = line2(B, C), *pca = line2(C, A);
        if (k.listedBackwards) {
            in.add(ca, "ca", pca);
            in.add(bc, "bc", pbc);
            in.add(ab, "ab", pab);
        } else {
            in.add(ab, "ab", pab);
            in.add(bc, "bc", pbc);
            in.add(ca, "ca", pca);
        }
        Result r = build(in, model, true, true);
        ASSERT_EQ(r.uses.size(), 3u);
        EXPECT_NEAR(r.gap, std::fmax(k.gapB, k.gapC), 1e-12);
        SpTgeomBSPLcrv* const order[3] = {ab, bc, ca};
        SpTgeomBSPLcrv* const porder[3] = {pab, pbc, pca};
        const char16_t* const names[3] = {u"ab", u"bc", u"ca"};
        // The loop starts at the first listed curve; backwards lists are re-ordered to ab, bc, ca.
        for (int i = 0; i < 3; ++i) {
            SpTdbEDGEuse* u = r.uses[i];
            EXPECT_EQ(u->edge()->curve, order[i]);
            EXPECT_EQ(u->sense, 0);
            EXPECT_EQ(nameOf(u->edge()), names[i]);
            ASSERT_EQ(u->countPcurves(), 1);
            EXPECT_EQ(u->pcurves.head->value, porder[i]);
            EXPECT_EQ(u->endVertex(), r.uses[(i + 1) % 3]->startVertex());
        }
        expectAt(r.uses[1]->startVertex(), {B[0], B[1] + 0.5 * k.gapB, 0}, 1e-12);
        expectAt(r.uses[2]->startVertex(), {C[0] + 0.5 * k.gapC, C[1], 0}, 1e-12);
        double p[3];
        pbc->getStartPoint(p);
        EXPECT_EQ(p[0], B[0]) << "forward p-curves are left as they are";
    }
}

TEST(LoopFromCurves, BackwardCurveGetsReversedUseAndPcurve)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    Input in;
    SpTgeomBSPLcrv* cb = line3(C, B);
    SpTgeomBSPLcrv* pcb = line2(C, B);
    in.add(line3(A, B), "ab", line2(A, B));
    in.add(cb, "cb", pcb);
    in.add(line3(C, A), "ca", line2(C, A));
    Result r = build(in, model, false, true);
    ASSERT_EQ(r.uses.size(), 3u);
    SpTdbEDGEuse* u = r.uses[1];
    EXPECT_EQ(u->sense, 1);
    EXPECT_EQ(u->edge()->curve, cb);
    expectAt(u->edge()->start, C, 0.0);
    expectAt(u->edge()->end, B, 0.0);
    expectAt(u->startVertex(), B, 0.0);
    double p[3];
    pcb->getStartPoint(p);
    EXPECT_EQ(p[0], B[0]);
    EXPECT_EQ(p[1], B[1]);
    EXPECT_EQ(r.uses[0]->sense, 0);
    EXPECT_EQ(r.uses[2]->sense, 0);
    EXPECT_EQ(r.vertices.size(), 3u);
}

// The boundary of a cylinder's parameter rectangle: bottom rim, seam up, top rim backwards, seam
// down. Merged joints make the seam one edge with two partner uses; distinct joints do not.
TEST(LoopFromCurves, SeamOfClosedSurfaceReusedUnlessJointsKeptDistinct)
{
    installAlgorithmHooks();
    SpTrefHOLDER<SpTgeomBSPLsrf> cylinder(qvxtest::makeCylinder(2.0, 3.0));
    for (bool distinct : {false, true}) {
        SpTdbMODEL model;
        Input in;
        SpTgeomBSPLcrv* top = cylinder->isoCurve(1.0, 0);
        top->reverse();
        SpTgeomBSPLcrv* up = cylinder->isoCurve(0.0, 1);
        SpTgeomBSPLcrv* down = cylinder->isoCurve(1.0, 1);
        down->reverse();
        SpTgeomBSPLcrv* pdown = line2({1, 1, 0}, {1, 0, 0});
        in.add(cylinder->isoCurve(0.0, 0), "bottom", line2({0, 0, 0}, {1, 0, 0}));
        in.add(up, "up", line2({0, 0, 0}, {0, 1, 0}));
        in.add(top, "top", line2({1, 1, 0}, {0, 1, 0}));
        in.add(down, "down", pdown);
        Result r = build(in, model, distinct, true);
        ASSERT_EQ(r.uses.size(), 4u);
        EXPECT_NEAR(r.gap, 0.0, 1e-12);
        if (distinct) {
            EXPECT_EQ(r.edges.size(), 4u);
            EXPECT_EQ(r.vertices.size(), 4u) << "two vertices at each rim's seam point";
            EXPECT_EQ(r.uses[3]->partner, nullptr);
            continue;
        }
        EXPECT_EQ(r.edges.size(), 3u);
        EXPECT_EQ(r.vertices.size(), 2u);
        SpTdbEDGEuse* second = r.uses[3];
        EXPECT_EQ(second->edge(), r.uses[1]->edge());
        EXPECT_EQ(second->edge()->curve, up);
        EXPECT_EQ(second->partner, r.uses[1]);
        EXPECT_EQ(r.uses[1]->partner, second);
        EXPECT_EQ(second->sense, 1);
        EXPECT_TRUE(second->edge()->isSeam());
        // The down p-curve already ran along the use; it now spans the edge curve's range.
        double p[3];
        ASSERT_EQ(second->countPcurves(), 1);
        pdown->getStartPoint(p);
        EXPECT_EQ(p[1], 1.0);
        EXPECT_EQ(pdown->rangeStart(), up->rangeStart());
        EXPECT_EQ(pdown->rangeEnd(), up->rangeEnd());
    }
}

TEST(LoopFromCurves, PointCurvesAndEmptyInput)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    Input empty;
    double gap = -7.0;
    EXPECT_EQ(makeLoopFromCurves(empty.curves, empty.names, nullptr, &model.names, &gap, toleranceSettings, 0.0,
                                 nullptr, false),
              nullptr);
    Input points;
    SpTgeomBSPLcrv* dot = qvxtest::makeCurve(1, {0, 0, 1, 1}, {1, 2, 3, 1, 2, 3}, false, false, kFormPoint);
    points.add(dot, "dot");
    EXPECT_EQ(makeLoopFromCurves(points.curves, points.names, nullptr, &model.names, &gap, toleranceSettings, 0.0,
                                 nullptr, false),
              nullptr);
    EXPECT_EQ(gap, -7.0);

    // A point curve at B between the first and second lines: no edge, and the next curve takes its name.
    Input in;
    in.add(line3(A, B), "ab");
    in.add(qvxtest::makeCurve(1, {0, 0, 1, 1}, {B[0], B[1], B[2], B[0], B[1], B[2]}, false, false, kFormPoint), "pt");
    in.add(line3(B, C), "bc");
    in.add(line3(C, A), "ca");
    Result r = build(in, model, false);
    ASSERT_EQ(r.uses.size(), 3u);
    EXPECT_EQ(nameOf(r.uses[1]->edge()), u"pt");
    EXPECT_EQ(nameOf(r.uses[2]->edge()), u"bc");
}

// A bare segment at B shorter than the working tolerance (about 8e-4 here) but longer than a
// tenth of it: its far end would merge into its own start, so it gets a vertex of its own.
TEST(LoopFromCurves, ShortSegmentKeepsTwoVertices)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    Input in;
    const P3 b2 = {B[0], B[1] + 2e-4, 0};
    in.add(line3(A, B), "ab");
    in.add(line3(B, b2), "short");
    in.add(line3(b2, C), "bc");
    in.add(line3(C, A), "ca");
    Result r = build(in, model, false);
    ASSERT_EQ(r.uses.size(), 4u);
    EXPECT_EQ(r.vertices.size(), 4u);
    SpTdbEDGE* e = r.uses[1]->edge();
    EXPECT_NE(e->start, e->end);
    expectAt(e->start, B, 0.0);
    expectAt(e->end, b2, 0.0);
}
