// Plane cuts into segments: triangles and boxes against the plane by hand, a cylinder's section
// against its circle, the corpus mesh and an assembly against the peer's section lengths.
#include "SectionFixture.h"

#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbFACE.h"
#include "operations/section/SectionSegments.h"
#include "tessellation/SolidBodies.h"
#include "tessellation/SpTfaceGRID.h"

#include <algorithm>
#include <cmath>
#include <set>

using namespace qvxtest;

namespace {

// The chained length of every set, in world coordinates.
double chainedLength(const std::vector<SpTclipSEGset>& sets)
{
    double sum = 0.0;
    for (const SpTclipSEGset& set : sets) {
        std::vector<SpTsectionPOLYLINE> lines;
        chainSectionSegments(set.segments, lines);
        for (const SpTsectionPOLYLINE& line : lines)
            for (size_t k = 1; k < line.size(); ++k) {
                double a[3] = {line[k - 1]->x, line[k - 1]->y, line[k - 1]->z};
                double b[3] = {line[k]->x, line[k]->y, line[k]->z};
                if (set.transform) {
                    set.transform->transformPoint(a);
                    set.transform->transformPoint(b);
                }
                sum += std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
            }
    }
    return sum;
}

} // namespace

TEST(SectionSegments, TrianglesGiveTheirCrossingsOnlyWhenThereAreTwo)
{
    const double plane[4] = {0, 0, 1, -1}; // z = 1
    struct Case {
        const char* what;
        double z[3];
        bool cut;
        double x0, x1; // the ends' x, in order
    };
    // Corners at x = 0, 2, 0 (y 0, 0, 2), with the heights given.
    const Case cases[] = {
        {"crossing two sides", {0, 2, 2}, true, 1, 0},
        {"one corner on the plane", {1, 3, 3}, false, 0, 0},
        {"a corner on it and the opposite side crossing", {1, 0, 2}, true, 0, 1},
        {"a side in the plane", {1, 1, 5}, true, 0, 2},
        {"lying in the plane", {1, 1, 1}, false, 0, 0},
        {"all above", {2, 3, 4}, false, 0, 0},
    };
    for (const Case& c : cases) {
        const double P0[3] = {0, 0, c.z[0]}, P1[3] = {2, 0, c.z[1]}, P2[3] = {0, 2, c.z[2]};
        const double uv0[2] = {0, 0}, uv1[2] = {1, 0}, uv2[2] = {0, 1};
        const double* P[3] = {P0, P1, P2};
        const double* uv[3] = {uv0, uv1, uv2};
        SpTsectionSEGMENT s;
        ASSERT_EQ(cutTriangle(plane, P, uv, s), c.cut) << c.what;
        if (!c.cut) continue;
        EXPECT_FLOAT_EQ(s.ends[0].z, 1.0f) << c.what;
        EXPECT_FLOAT_EQ(s.ends[1].z, 1.0f) << c.what;
        EXPECT_FLOAT_EQ(s.ends[0].x, float(c.x0)) << c.what;
        EXPECT_FLOAT_EQ(s.ends[1].x, float(c.x1)) << c.what;
        // Parameters follow the same weights as the points: u = x / 2 here.
        EXPECT_FLOAT_EQ(s.ends[0].u, float(c.x0 / 2)) << c.what;
    }
}

TEST(SectionSegments, BoxesStraddleWhenTheirCornersAreNotAllOnOneSide)
{
    SpTboxREC box;
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    const struct {
        double plane[4];
        bool straddles;
    } cases[] = {{{0, 0, 1, -1.5}, true}, {{0, 0, 1, -3}, true}, {{0, 0, 1, -3.5}, false},
                 {{1, 1, 1, 0}, true},    {{1, 1, 1, 1}, false}};
    for (const auto& c : cases) EXPECT_EQ(planeStraddlesBox(c.plane, &box), c.straddles) << c.plane[3];
    EXPECT_FALSE(planeStraddlesBox(cases[0].plane, nullptr));
    const SpTboxREC empty;
    EXPECT_FALSE(planeStraddlesBox(cases[0].plane, &empty));
}

TEST(SectionSegments, APlaneThroughAnInstanceIsCarriedIntoItsCoordinates)
{
    // An occurrence moved by (0, 0, 5): the world plane z = 7 is z = 2 in its own coordinates.
    SpTviewMATRIX shift = SpTviewMATRIX::makeTranslation(0, 0, 5);
    const double world[4] = {0, 0, 1, -7};
    double local[4];
    transformPlane(world, &shift, local);
    const double p[3] = {3, -4, 2};
    EXPECT_NEAR(local[0] * p[0] + local[1] * p[1] + local[2] * p[2] + local[3], 0.0, 1e-12);
    double q[3] = {3, -4, 2};
    shift.transformPoint(q);
    EXPECT_NEAR(world[0] * q[0] + world[1] * q[1] + world[2] * q[2] + world[3], 0.0, 1e-12);
}

TEST_F(SectionTest, ACylinderCutAcrossItsAxisGivesOneClosedChainOnTheCircle)
{
    if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    ReadModel read = readStepModel(peerStep("pcylinder s 5 20\n", "cylinder.stp"), tol);
    ASSERT_TRUE(read.ok);
    const double plane[4] = {0, 0, 1, -10};
    std::vector<SpTclipSEGset> sets = computeSectionSegments(*read.model, plane, tol);
    // Only the side face: the two flat ends' boxes miss the plane.
    ASSERT_EQ(sets.size(), 1u);
    for (const SpTsectionSEGMENT& s : sets[0].segments)
        for (const SpTsectionEND& e : s.ends) {
            EXPECT_NEAR(e.z, 10.0, 1e-5);
            EXPECT_LE(std::hypot(e.x, e.y), 5.0 + 1e-5);
            EXPECT_GE(std::hypot(e.x, e.y), 5.0 * 0.99);
        }
    std::vector<SpTsectionPOLYLINE> lines;
    chainSectionSegments(sets[0].segments, lines);
    ASSERT_EQ(lines.size(), 1u);
    const SpTsectionEND &first = *lines[0].front(), &last = *lines[0].back();
    EXPECT_LT(std::hypot(first.x - last.x, first.y - last.y), 1e-5);
    // The chords of the circle: a little short of its length, never longer.
    const double length = chainedLength(sets);
    EXPECT_LE(length, 10 * M_PI * (1 + 1e-6));
    EXPECT_GT(length, 10 * M_PI * 0.999);
    // The cut's own mesh is gone again.
    EXPECT_EQ(faceGridOf(static_cast<SpTdbFACE*>(sets[0].source)), nullptr);
}

TEST_F(SectionTest, MeshesAndAssembliesAreCutOnceAsThePeerCutsThem)
{
    if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    struct Case {
        const char* file;
        double point[3];
        double normal[3];
        double tolerance; // relative: chords of a mesh against the peer's exact curves
    };
    const Case cases[] = {
        {"stl/shape.stl", {0, 0, -110}, {0, 0, 1}, 1e-4},
        {"stl/shape.stl", {60, 0, 0}, {0.6, 0, 0.8}, 1e-4},
        {"step/trj6_as1-ec-214.stp", {0, 0, 23.1}, {0, 0, 1}, 2e-3},
        {"step/trj6_as1-ec-214.stp", {90, 75, 40}, {0.48, 0.6, 0.64}, 2e-3},
    };
    for (const Case& c : cases) {
        QVX_REQUIRE_CORPUS(file, c.file);
        ReadModel read = std::string(c.file).ends_with(".stl") ? readStlModel(file) : readStepModel(file, tol);
        ASSERT_TRUE(read.ok) << c.file;
        const double plane[4] = {c.normal[0], c.normal[1], c.normal[2],
                                 -(c.normal[0] * c.point[0] + c.normal[1] * c.point[1] + c.normal[2] * c.point[2])};
        std::vector<SpTclipSEGset> sets = computeSectionSegments(*read.model, plane, tol);
        // Every face occurrence once: no two sets of one face on one path.
        std::set<std::pair<SpTdbENTITY*, std::vector<SpTdbTOPent*>>> seen;
        for (const SpTclipSEGset& s : sets) {
            std::vector<SpTdbTOPent*> path(s.path->instances.items, s.path->instances.items + s.path->length());
            EXPECT_TRUE(seen.insert({s.source, path}).second) << c.file;
        }
        const double peer = peerSectionLength(file, c.point, c.normal);
        ASSERT_GT(peer, 0.0) << c.file;
        EXPECT_NEAR(chainedLength(sets), peer, c.tolerance * peer) << c.file;
    }
}

// The crossed faces are cut on the pool's threads: each face's set in the body's face order, the
// lengths those of the outline worked by hand, the same sets on every run.
TEST_F(SectionTest, AHoledBlocksFacesAreCutOnThePoolInFaceOrder)
{
    SpTdbMODEL model;
    // The block [0, 4] x [0, 4] x [0, 3] with a hole of radius 1 along z through (2, 2).
    SpTdbBODY* body = blockWithHole(model, 4, 3, 1, tol);
    const std::vector<SpTdbFACE*> faces = facesOf(body);
    struct Case {
        const char* what;
        double plane[4];
        size_t sets;
        double length;
        double tolerance; // relative: the hole's chords fall short of its circle; ends are floats
    };
    const Case cases[] = {
        {"across the hole", {0, 0, 1, -1.5}, 5, 16 + 2 * M_PI, 1e-3},
        // Top and bottom twice 1 + 1 beside the hole, two sides of 3, the hole's wall twice 3.
        {"along the hole's axis", {1, 0, 0, -2}, 5, 16, 1e-6},
    };
    for (const Case& c : cases) {
        std::vector<SpTclipSEGset> first;
        for (int run = 0; run < 3; ++run) {
            std::vector<SpTclipSEGset> sets;
            cutBodyFaces(*body, c.plane, nullptr, sets, tol);
            ASSERT_EQ(sets.size(), c.sets) << c.what;
            EXPECT_NEAR(chainedLength(sets), c.length, c.tolerance * c.length) << c.what;
            for (size_t k = 1; k < sets.size(); ++k) {
                const auto at = [&](const SpTclipSEGset& s) { return std::find(faces.begin(), faces.end(), s.source); };
                EXPECT_LT(at(sets[k - 1]), at(sets[k])) << c.what;
            }
            if (run == 0) {
                first = std::move(sets);
                continue;
            }
            for (size_t k = 0; k < sets.size(); ++k) {
                EXPECT_EQ(sets[k].source, first[k].source) << c.what;
                EXPECT_EQ(sets[k].segments.size(), first[k].segments.size()) << c.what;
            }
        }
    }
}
