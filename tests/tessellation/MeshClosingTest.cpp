// The closing of a closed shell's export mesh: a unit cube's six faces, each fanned from its
// centre, with points on the edge its front and bottom faces share that one of them skips, and
// the faults the closing must leave open and report (a face missing, a face turned over).
#include "tessellation/MeshClosing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using Point = std::array<double, 3>;

// The cube's faces, corners counter-clockwise seen from outside. Front's first side and bottom's
// last side are the same edge, (0,0,0)-(1,0,0), run either way.
const Point kFaces[6][4] = {
    {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, // front, y = 0
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, // bottom, z = 0
    {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, // top
    {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, // back
    {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, // left
    {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, // right
};

// A face fanned from its centre over its corners, with points at the given places along
// (0,0,0)-(1,0,0) put on that side; turned over when asked.
std::unique_ptr<SpTtessVERTEXarray> faceMesh(int face, const std::vector<double>& onEdge, bool turned = false)
{
    std::vector<Point> ring;
    for (int k = 0; k < 4; ++k) {
        const Point& a = kFaces[face][k];
        const Point& b = kFaces[face][(k + 1) % 4];
        ring.push_back(a);
        const bool sharedSide = a[1] == 0 && a[2] == 0 && b[1] == 0 && b[2] == 0;
        if (!sharedSide) continue;
        std::vector<double> xs = onEdge;
        if (a[0] > b[0]) std::reverse(xs.begin(), xs.end());
        for (double x : xs) ring.push_back({x, 0, 0});
    }
    Point centre{0, 0, 0};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i) centre[size_t(i)] += kFaces[face][k][size_t(i)] / 4;
    auto array = std::make_unique<SpTtessVERTEXarray>(30);
    auto put = [&](const Point& p) {
        SpTtessVERTEX* r = array->append();
        std::copy(p.begin(), p.end(), r->point);
    };
    for (size_t k = 0; k < ring.size(); ++k) {
        put(centre);
        put(turned ? ring[(k + 1) % ring.size()] : ring[k]);
        put(turned ? ring[k] : ring[(k + 1) % ring.size()]);
    }
    return array;
}

struct Figures {
    double volume = 0.0;
    double smallestArea = 1e300;
};

Figures figuresOf(const std::vector<SpTtessVERTEXarray*>& arrays)
{
    Figures f;
    for (SpTtessVERTEXarray* a : arrays)
        for (int32_t r = 0; r + 2 < a->usedCount(); r += 3) {
            const double *p = a->at(r)->point, *q = a->at(r + 1)->point, *s = a->at(r + 2)->point;
            f.volume += (p[0] * (q[1] * s[2] - q[2] * s[1]) - p[1] * (q[0] * s[2] - q[2] * s[0]) +
                         p[2] * (q[0] * s[1] - q[1] * s[0])) / 6.0;
            const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v[3] = {s[0] - p[0], s[1] - p[1], s[2] - p[2]};
            const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            f.smallestArea = std::min(f.smallestArea, 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
        }
    return f;
}

TEST(MeshClosing, SkippedEdgePointsAreTakenByTheSkippingFace)
{
    const struct Case {
        const char* what;
        std::vector<double> front, bottom; // points each puts on their shared edge
        int64_t openBefore;
    } cases[] = {
        {"nothing skipped", {}, {}, 0},
        // The three sides of a crack: A-B, B-C against C-A.
        {"one point skipped", {0.5}, {}, 3},
        {"three points skipped", {0.25, 0.5, 0.75}, {}, 5},
        {"skipped by the other face", {}, {0.4}, 3},
        // Each face has a point the other lacks: both take the other's.
        {"a point on either border", {0.3}, {0.7}, 4},
        {"points on either border interleaved", {0.2, 0.6}, {0.4, 0.8}, 6},
        // One place cut by each face at a point of its own a hair apart: the two are one corner
        // (fans through each other's point would leave slivers a millionth wide).
        {"a point of either face a hair apart", {0.5}, {0.5 + 2e-6}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<SpTtessVERTEXarray>> owned;
        std::vector<SpTtessVERTEXarray*> arrays;
        for (int face = 0; face < 6; ++face) {
            owned.push_back(faceMesh(face, face == 0 ? c.front : face == 1 ? c.bottom : std::vector<double>{}));
            arrays.push_back(owned.back().get());
        }
        EXPECT_EQ(findOpenSides(arrays).count, c.openBefore);
        // The closing tells what it met: nothing on the mesh whose faces meet as made.
        int64_t found = 0;
        const SpTopenSIDES left = closeOpenSides(arrays, &found);
        EXPECT_EQ(found, c.openBefore);
        EXPECT_EQ(left.count, 0);
        EXPECT_EQ(findOpenSides(arrays).count, 0);
        const Figures f = figuresOf(arrays);
        EXPECT_NEAR(f.volume, 1.0, 1e-12);
        EXPECT_GT(f.smallestArea, 1e-3);
    }
}

TEST(MeshClosing, HolesAndTurnedFacesStayOpenAndAreNamed)
{
    const struct Case {
        const char* what;
        int missing; // a face left out (-1: none)
        int turned;  // a face turned over (-1: none)
        int64_t open;
        std::vector<int32_t> arrays; // the numbers of the arrays along what stays open
    } cases[] = {
        // The top's four neighbours border the square hole it leaves: not a crack to close.
        {"face missing", 2, -1, 4, {0, 2, 3, 4}},
        // Every side of the turned face runs the same way as its neighbour's: 4 pairs, 8 sides.
        {"face turned over", -1, 2, 8, {0, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<SpTtessVERTEXarray>> owned;
        std::vector<SpTtessVERTEXarray*> arrays;
        for (int face = 0; face < 6; ++face) {
            if (face == c.missing) continue;
            owned.push_back(faceMesh(face, {}, face == c.turned));
            arrays.push_back(owned.back().get());
        }
        const Figures before = figuresOf(arrays);
        const SpTopenSIDES left = closeOpenSides(arrays);
        EXPECT_EQ(left.count, c.open);
        EXPECT_EQ(left.arrays, c.arrays);
        // Nothing was split into the hole or across the turned face.
        EXPECT_NEAR(figuresOf(arrays).volume, before.volume, 1e-12);
    }
}

} // namespace

// The volume a shell's chords leave under its faces, estimated from the corners' normals alone,
// against the exact one: a sphere of radius R meshed as a subdivided octahedron whose corners lie
// on it (normals outwards) encloses less than 4/3 pi R^3 by what the estimate must tell; the same
// mesh turned inside out (a void's, normals inwards) tells the same with the sign turned. A cube's
// flat faces leave nothing.
TEST(MeshClosing, SagOfTheChordsIsTheVolumeTheMeshMisses)
{
    const double R = 7.5;
    for (const int level : {4, 8, 16}) {
        SCOPED_TRACE("octahedron's sides cut into " + std::to_string(level));
        const Point corners[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        const int octants[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
        auto outwards = std::make_unique<SpTtessVERTEXarray>(3000);
        auto inwards = std::make_unique<SpTtessVERTEXarray>(3000);
        // A point of the octant's triangle (i, j of level) pushed out to the sphere.
        const auto onSphere = [&](const int* o, int i, int j, SpTtessVERTEX& r) {
            double p[3], length = 0;
            for (int k = 0; k < 3; ++k) {
                p[k] = (corners[o[0]][size_t(k)] * (level - i - j) + corners[o[1]][size_t(k)] * i +
                        corners[o[2]][size_t(k)] * j) / level;
                length += p[k] * p[k];
            }
            for (int k = 0; k < 3; ++k) {
                r.normal[k] = p[k] / std::sqrt(length);
                r.point[k] = R * r.normal[k];
            }
        };
        const auto triangle = [&](const int* o, const int (&ij)[3][2]) {
            SpTtessVERTEX t[3];
            for (int c = 0; c < 3; ++c) onSphere(o, ij[c][0], ij[c][1], t[c]);
            for (int c = 0; c < 3; ++c) *outwards->append() = t[c];
            for (int c : {0, 2, 1}) {
                SpTtessVERTEX turned = t[c];
                for (double& n : turned.normal) n = -n;
                *inwards->append() = turned;
            }
        };
        for (const auto& o : octants)
            for (int i = 0; i < level; ++i)
                for (int j = 0; i + j < level; ++j) {
                    triangle(o, {{i, j}, {i + 1, j}, {i, j + 1}});
                    if (i + j + 1 < level) triangle(o, {{i + 1, j}, {i + 1, j + 1}, {i, j + 1}});
                }
        const double exact = 4.0 / 3.0 * 3.14159265358979323846 * R * R * R;
        const double missed = exact - shellVolume({outwards.get()}).volume;
        const SpTshellSAG out = shellSag({outwards.get()}), in = shellSag({inwards.get()});
        EXPECT_NEAR(out.volume, missed, 0.1 * missed);
        EXPECT_NEAR(in.volume, -missed, 0.1 * missed);
        EXPECT_NEAR(out.curvedArea, in.curvedArea, 1e-9 * out.curvedArea);
        EXPECT_GT(out.curvedArea, 0.0);
    }
    std::vector<std::unique_ptr<SpTtessVERTEXarray>> cube;
    std::vector<SpTtessVERTEXarray*> arrays;
    for (int f = 0; f < 6; ++f) {
        cube.push_back(faceMesh(f, {}));
        for (int r = 0; r < cube.back()->usedCount(); ++r) cube.back()->at(r)->normal[f % 3] = 1;
        arrays.push_back(cube.back().get());
    }
    const SpTshellSAG flat = shellSag(arrays);
    EXPECT_EQ(flat.volume, 0.0);
    EXPECT_EQ(flat.curvedArea, 0.0);
}
