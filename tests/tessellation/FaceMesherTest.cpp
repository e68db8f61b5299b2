// The face mesher over flat faces: triangles collected through its callbacks cover the trimmed
// region exactly once (their uv area against the hand area), a plate with a square hole comes out
// exact, a circular hole within the curve sampling's chord error; pick names decode only within
// the face's loops and rings.
#include "tessellation/FaceMesher.h"

#include "MeshCollector.h"
#include "PlateFaces.h"
#include "foundation/SpTtolerances.h"
#include "tessellation/EdgeDisplayPoints.h"
#include "tessellation/SpTfaceGRID.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTmeshINFO.h"
#include "tessellation/TessellationDrawing.h"
#include "tessellation/BodyTessellation.h"


#include <gtest/gtest.h>

#include <array>
#include <map>

using namespace qvxtest;

struct FaceMesherTest : ::testing::Test {
    FaceMesherTest()
    {
        installAlgorithmHooks();
        connectTessellationHooks();
    }
    MeshCollector mesh(SpTdbFACE* face)
    {
        prepareTessellation(face, context, tol);
        buildGridRowStrips(face, 0, false);
        MeshCollector collected;
        SpTfaceMESHER mesher;
        mesher.initFaceMesher(face, MeshCollector::boundary, MeshCollector::inside, &collected, tol);
        mesher.meshBoundaryCells(false, tol);
        return collected;
    }
    SpTdbMODEL model;
    SpTtolerances tol;
    SpTtessCONTEXT context{40, nullptr};
};

TEST_F(FaceMesherTest, TrimmedRegionsAreCoveredOnce)
{
    struct Case {
        const char* name;
        bool wavy;
        double squareHole[4]; // none when x0 == x1
        double circle[3];     // none when r == 0
        double uvArea;
    };
    const double pi = M_PI;
    const Case cases[] = {
        {"plain flat plate", false, {0, 0, 0, 0}, {0, 0, 0}, 60},
        {"plain wavy plate", true, {0, 0, 0, 0}, {0, 0, 0}, 60},
        {"flat square hole", false, {2.5, 1.5, 4.25, 3.75}, {0, 0, 0}, 60 - 1.75 * 2.25},
        {"wavy square hole", true, {2.5, 1.5, 4.25, 3.75}, {0, 0, 0}, 60 - 1.75 * 2.25},
        {"hole on grid lines", true, {2, 1, 4, 3}, {0, 0, 0}, 56},
        {"wavy circular hole", true, {0, 0, 0, 0}, {3.3, 5.2, 2.1}, 60 - pi * 2.1 * 2.1},
        {"flat circular hole", false, {0, 0, 0, 0}, {3.3, 5.2, 2.1}, 60 - pi * 2.1 * 2.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTrefHOLDER<SpTdbFACE> face(plateFace(model, 6, 10, c.wavy));
        if (c.squareHole[0] != c.squareHole[2])
            addSquareHole(model, face.get(), c.squareHole[0], c.squareHole[1], c.squareHole[2], c.squareHole[3]);
        if (c.circle[2] > 0) addCircleHole(model, face.get(), c.circle[0], c.circle[1], c.circle[2]);
        MeshCollector m = mesh(face.get());
        ASSERT_FALSE(m.triangles.empty());
        // Straight holes are exact; a circle loses the segments between its samples.
        double tolerance = c.circle[2] > 0 ? 0.01 * c.uvArea : 1e-9;
        EXPECT_NEAR(m.uvArea(), c.uvArea, tolerance);
        if (!c.wavy) EXPECT_NEAR(m.area(), c.uvArea, tolerance);
    }
}

// A hole whose corner touches a grid line from one side, without crossing it: the cell on the
// other side lies wholly inside, while the hole's cell runs its polygon through the touching
// corner. The mesh must join up there: every side of a triangle that lies inside the face is
// the side of a second triangle (sides counted by their 3-D ends; the hole's and the plate's
// border, worked out by hand, have one).
TEST_F(FaceMesherTest, AHoleTouchingAGridLineLeavesNoCrack)
{
    SpTrefHOLDER<SpTdbFACE> face(plateFace(model, 6, 10, true));
    // A diamond about (2.4, 5.5), its left corner on the grid line u = 2, clockwise as a hole.
    const double cu = 2.4, cv = 5.5, hu = 0.4, hv = 0.7;
    face->addLoop(polygonLoop(&model.names, {{cu - hu, cv}, {cu, cv + hv}, {cu + hu, cv}, {cu, cv - hv}}).loop);
    MeshCollector m = mesh(face.get());
    ASSERT_FALSE(m.triangles.empty());
    const auto onBorder = [&](const double* uv) {
        const bool plate = uv[0] == 0 || uv[0] == 6 || uv[1] == 0 || uv[1] == 10;
        return plate || std::fabs(std::fabs(uv[0] - cu) / hu + std::fabs(uv[1] - cv) / hv - 1) < 1e-9;
    };
    std::map<std::array<double, 6>, int> uses;
    std::map<std::array<double, 6>, bool> border;
    for (size_t t = 0; t < m.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            const int n = (k + 1) % 3;
            std::array<double, 3> a, b;
            for (int x = 0; x < 3; ++x) a[size_t(x)] = m.triangles[t][size_t(3 * k + x)], b[size_t(x)] = m.triangles[t][size_t(3 * n + x)];
            if (b < a) std::swap(a, b);
            const std::array<double, 6> key{a[0], a[1], a[2], b[0], b[1], b[2]};
            ++uses[key];
            const double ua[2] = {m.uvTriangles[t][size_t(2 * k)], m.uvTriangles[t][size_t(2 * k + 1)]};
            const double ub[2] = {m.uvTriangles[t][size_t(2 * n)], m.uvTriangles[t][size_t(2 * n + 1)]};
            const double middle[2] = {0.5 * (ua[0] + ub[0]), 0.5 * (ua[1] + ub[1])};
            border[key] = onBorder(middle);
        }
    for (const auto& [side, count] : uses)
        EXPECT_EQ(count, border[side] ? 1 : 2) << "side (" << side[0] << ", " << side[1] << ", " << side[2] << ") - ("
                                                << side[3] << ", " << side[4] << ", " << side[5] << ")";
    EXPECT_NEAR(m.uvArea(), 60 - 2 * hu * hv, 1e-9);
}

// Whole closed surfaces as one face bounded by their natural boundary (seams and poles): area
// and enclosed volume against the exact values, closer at the finest surface sampling.
TEST_F(FaceMesherTest, SphereAndTorusFacesMeetTheirAreaAndVolume)
{
    const double C[3] = {0.5, -0.25, 1.0}, a[3] = {0, 0, 1}, r[3] = {1, 0, 0}, d[3] = {1, 0, 0};
    const double R = 2.0, rho = 0.75, pi = M_PI;
    struct Case {
        const char* name;
        SpTgeomBSPLsrf* surface;
        double area, volume;
    };
    std::vector<Case> cases = {
        {"sphere", makeFullSphereSurface(C, a, r, R, tol), 4 * pi * R * R, 4.0 / 3.0 * pi * R * R * R},
        {"torus", makeFullTorusSurface(C, a, r, d, R, rho), 4 * pi * pi * R * rho, 2 * pi * pi * R * rho * rho},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.surface, nullptr);
        SpTrefHOLDER<SpTdbFACE> face(makeFaceFromSurface(c.surface, tol, &model.names, nullptr));
        ASSERT_NE(face.get(), nullptr);
        SpTgeomBSPLsrf* s = face->surface;
        const double domain = (s->rangeEnd(0) - s->rangeStart(0)) * (s->rangeEnd(1) - s->rangeStart(1));
        double previousError = 1.0;
        for (float fineness : {0.65f, 1.0f}) {
            SCOPED_TRACE(fineness);
            static float setting;
            setting = fineness;
            surfaceFinenessSetting = [] { return setting; };
            MeshCollector m = mesh(face.get());
            surfaceFinenessSetting = [] { return 0.65f; };
            // The triangles cover the parameter rectangle once: no gap, no overlap.
            EXPECT_NEAR(m.uvArea(), domain, 1e-9 * domain);
            double error = std::max(std::fabs(m.area() - c.area) / c.area,
                                    std::fabs(std::fabs(m.volume()) - c.volume) / c.volume);
            EXPECT_LT(error, fineness == 1.0f ? 0.01 : 0.05);
            EXPECT_LE(error, previousError);
            previousError = error;
            clearMesh(face.get());
        }
    }
}

namespace {

std::vector<std::vector<uint32_t>> loadedNames;
void recordNames(const uint32_t* names, int count) { loadedNames.emplace_back(names, names + count); }

} // namespace

// Picking: every boundary polygon drawn under a (loop, position) pair rebuilds to the same
// polygon; names beyond the face's loops, rings or rows decode to nothing, also positions past
// 10000 that a single encoded name would have run into the next loop with.
TEST_F(FaceMesherTest, PickNamesDecodeWithinTheFaceAndRebuildTheirPolygon)
{
    SpTrefHOLDER<SpTdbFACE> face(plateFace(model, 6, 10, true));
    addCircleHole(model, face.get(), 3.3, 5.2, 2.1);
    prepareTessellation(face.get(), context, tol);
    buildGridRowStrips(face.get(), 0, false);
    SpTfaceMESHER mesher;
    mesher.initFaceMesherDefault(face.get(), tol);
    loadedNames.clear();
    tessDrawHooks.loadNames = recordNames;
    mesher.meshBoundaryCells(true, tol);
    tessDrawHooks.loadNames = nullptr;
    ASSERT_EQ(mesher.loopCount(), 2);
    int cells = 0, rows = 0;
    for (const auto& names : loadedNames) {
        ASSERT_EQ(names.size(), 2u);
        SpTfacePICK pick = mesher.decodePick(names.data(), 2);
        if (pick.kind == SpTfacePICK::gridRow) {
            ++rows;
            continue;
        }
        ASSERT_EQ(pick.kind, SpTfacePICK::cell);
        ++cells;
    }
    EXPECT_GT(cells, 10);
    EXPECT_GT(rows, 0);

    // A fresh mesher (marks cleared, the shared points relinked into its rings) rebuilds a picked
    // cell into the kernel.
    SpTfaceMESHER again;
    again.initFaceMesherDefault(face.get(), tol);
    const std::vector<uint32_t>& hole = *std::find_if(loadedNames.begin(), loadedNames.end(),
                                                      [](const auto& n) { return n[0] == 2; });
    ASSERT_TRUE(again.rebuildPicked(hole.data(), 2, tol));
    EXPECT_GT(again.kernel.outputCount(), 0);

    const int32_t holeRing = again.ringLength(1);
    const std::vector<std::array<uint32_t, 2>> refused = {
        {3, 1}, {0xffffffffu, 1}, {2, uint32_t(holeRing) + 1}, {1, 10001}, {0, 0}, {0, 1000}};
    for (const auto& names : refused) {
        SCOPED_TRACE(testing::Message() << names[0] << ", " << names[1]);
        EXPECT_EQ(again.decodePick(names.data(), 2).kind, SpTfacePICK::none);
        EXPECT_FALSE(again.rebuildPicked(names.data(), 2, tol));
    }
    const uint32_t whole[2] = {1, 0};
    EXPECT_EQ(again.decodePick(whole, 2).kind, SpTfacePICK::wholeLoop);
    EXPECT_EQ(again.decodePick(whole, 1).kind, SpTfacePICK::none);
}

// Fan triangles (P0, P(k-1), Pk) are numbered from 1 across the kernel's output polygons.
TEST_F(FaceMesherTest, PickedTriangleNumbersFollowTheFans)
{
    SpTrefHOLDER<SpTdbFACE> face(plateFace(model, 4, 4));
    SpTfaceMESHER mesher;
    mesher.initFaceMesherDefault(face.get(), tol);
    mesher.kernel.reset();
    const double ell[6][2] = {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}};
    for (const auto& p : ell) mesher.kernel.addVertex(p[0], p[1], nullptr);
    mesher.kernel.finishPolygon();
    std::vector<std::array<SpTuvVERTEX*, 3>> fans;
    mesher.kernel.rewindOutput();
    while (mesher.kernel.nextUvPolygon()) {
        std::vector<SpTuvVERTEX*> polygon;
        while (SpTuvVERTEX* v = mesher.kernel.nextUvPolygonVertex()) polygon.push_back(v);
        for (size_t k = 2; k < polygon.size(); ++k) fans.push_back({polygon[0], polygon[k - 1], polygon[k]});
    }
    ASSERT_EQ(fans.size(), 4u); // six corners, four triangles whatever the split
    for (size_t n = 0; n < fans.size(); ++n) {
        SpTuvVERTEX *a = nullptr, *b = nullptr, *c = nullptr;
        ASSERT_TRUE(mesher.pickBoundaryTriangles(int32_t(n) + 1, &a, &b, &c));
        EXPECT_EQ((std::array<SpTuvVERTEX*, 3>{a, b, c}), fans[n]);
    }
    SpTuvVERTEX *a = nullptr, *b = nullptr, *c = nullptr;
    EXPECT_FALSE(mesher.pickBoundaryTriangles(5, &a, &b, &c));
}
