// Solids that occt-draw makes, meshed through the console: every triangle's edge midpoints and
// centroid within the asked accuracy of the exact surfaces (measured here from the solids' own
// closed forms), no gap warning where the faces meet exactly, and the fineness options moving
// the facet count.
#include "support/Corpus.h"
#include "support/PeerDraw.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool haveDraw() { return std::system("command -v occt-draw >/dev/null 2>&1") == 0; }

// A solid of revolution about z whose profile is a closed polygon of lines in (r, z): planes,
// cylinders and cones. A block with three rounded edges meeting at a corner (the fillets meet
// in exact ellipses), and a cylinder of radius 5 cut by the plane 0.5 y + z = 10. A torus of
// radii 3 and 1 for the fineness. A 10 x 10 x 4 block with a round hole through it. The upper
// half of a sphere of radius 5, and the peer's meshes of it and of the torus (incmesh).
const char* const kDrawScript = R"(pload ALL
polyline p 0 0 0 15 0 0 15 0 4 8 0 10 8 0 14 0 0 14 0 0 0
mkplane f p
revol revolved f 0 0 0 0 0 1 360
testwritestep revolved.stp revolved
box b 20 20 20
explode b e
blend rounded b 3 b_1 3 b_2 3 b_10
testwritestep rounded.stp rounded
pcylinder cy 5 20
plane pl 0 0 10 0 0.5 1
mkface pf pl -50 50 -50 50
halfspace hs pf 0 0 30
bcut cut cy hs
testwritestep cut.stp cut
ptorus torus 3 1
testwritestep torus.stp torus
box hb 0 0 0 10 10 4
pcylinder hole 3 4
ttranslate hole 5 5 0
bcut holed hb hole
testwritestep holed.stp holed
psphere hemisphere 5 0 90
testwritestep hemisphere.stp hemisphere
foreach d {0.01 0.002} {
  incmesh hemisphere $d
  writestl hemisphere peer-hemisphere-$d.stl 1
  tclean hemisphere
}
incmesh torus 0.01
writestl torus peer-torus-0.01.stl 1
exit
)";

using Triangle = std::array<std::array<double, 3>, 3>;

std::vector<Triangle> readBinaryStl(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    std::vector<Triangle> out;
    if (data.size() < 84) return out;
    uint32_t n = 0;
    std::memcpy(&n, data.data() + 80, 4);
    if (data.size() != 84 + 50 * size_t(n)) return out;
    for (uint32_t t = 0; t < n; ++t) {
        Triangle tri;
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) {
                float f = 0;
                std::memcpy(&f, data.data() + 84 + 50 * size_t(t) + 12 + 12 * c + 4 * k, 4);
                tri[size_t(c)][size_t(k)] = f;
            }
        out.push_back(tri);
    }
    return out;
}

using Distance = std::function<double(const double*)>;

// Distance of (r, z) from the segments of a closed profile.
double profileDistance(const std::vector<std::array<double, 2>>& profile, double r, double z)
{
    double best = INFINITY;
    for (size_t i = 0; i < profile.size(); ++i) {
        const auto& a = profile[i];
        const auto& b = profile[(i + 1) % profile.size()];
        const double dx = b[0] - a[0], dz = b[1] - a[1];
        double t = ((r - a[0]) * dx + (z - a[1]) * dz) / (dx * dx + dz * dz);
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(r - a[0] - t * dx, z - a[1] - t * dz));
    }
    return best;
}

double revolvedDistance(const double* p)
{
    static const std::vector<std::array<double, 2>> profile = {{0, 0}, {15, 0}, {15, 4}, {8, 10}, {8, 14}, {0, 14}};
    return profileDistance(profile, std::hypot(p[0], p[1]), p[2]);
}

// The cut cylinder's faces: its side, its bottom disc and the inclined cap.
double cutDistance(const double* p)
{
    const double r = std::hypot(p[0], p[1]);
    const double side = std::fabs(r - 5.0), bottom = std::hypot(std::max(r - 5.0, 0.0), p[2]);
    const double cap = std::fabs(0.5 * p[1] + p[2] - 10.0) / std::hypot(0.5, 1.0);
    return std::min({side, bottom, cap});
}

// The largest distance of a triangle's edge midpoints and centroid from the surface.
double worstDeviation(const std::vector<Triangle>& triangles, const Distance& distance, size_t* over, double limit)
{
    double worst = 0.0;
    *over = 0;
    for (const Triangle& t : triangles) {
        double samples[4][3];
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 3; ++i) samples[i][k] = 0.5 * (t[size_t(i)][size_t(k)] + t[size_t((i + 1) % 3)][size_t(k)]);
            samples[3][k] = (t[0][size_t(k)] + t[1][size_t(k)] + t[2][size_t(k)]) / 3.0;
        }
        double own = 0.0;
        for (const auto& s : samples) own = std::max(own, distance(s));
        if (own > limit) ++*over;
        worst = std::max(worst, own);
    }
    return worst;
}

class MeshAccuracyRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new fs::path(fs::temp_directory_path() / ("qvx-mesh-accuracy-" + std::to_string(::getpid())));
        fs::create_directories(*dir);
        if (!haveDraw()) return;
        std::ofstream(*dir / "make.tcl") << kDrawScript;
        qvxtest::runShell("cd '" + dir->string() + "' && occt-draw -b -f make.tcl");
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*dir);
        delete dir;
    }

    // Converts a solid to binary STL; the log in the out argument.
    static std::vector<Triangle> mesh(const std::string& source, const std::string& options, std::string* log)
    {
        const fs::path out = *dir / "mesh.stl";
        fs::remove(out);
        int status = -1;
        *log = qvxtest::runShell("cd '" + dir->string() + "' && '" + QVX_QUARVEX_EXE + "' -console -i " + source +
                                     " -o mesh.stl -binary_stl " + options,
                                 &status);
        EXPECT_EQ(status, 0) << *log;
        return readBinaryStl(out);
    }

    static fs::path* dir;
};

fs::path* MeshAccuracyRoad::dir = nullptr;

struct AccuracyRow {
    const char* source;
    double accuracy;
    double (*distance)(const double*);
};

// Cone faces of a revolved profile left long slivers across 2.8 degrees of arc four times the
// accuracy off (at 0.001 still 1.07 times); where exact faces meet, a search tolerance that grew
// with the accuracy was reported as a gap and held the triangles there coarse.
const AccuracyRow kAccuracyRows[] = {
    {"revolved.stp", 0.01, revolvedDistance},
    {"revolved.stp", 0.002, revolvedDistance},
    {"revolved.stp", 0.001, revolvedDistance},
    {"cut.stp", 0.01, cutDistance},
    {"cut.stp", 0.001, cutDistance},
    {"cut.stp", 0.0001, cutDistance},
};

TEST_F(MeshAccuracyRoad, EveryTriangleWithinTheAccuracy)
{
    if (!haveDraw()) GTEST_SKIP() << "occt-draw is not installed";
    for (const AccuracyRow& row : kAccuracyRows) {
        SCOPED_TRACE(std::string(row.source) + " at " + std::to_string(row.accuracy));
        std::string log;
        const std::vector<Triangle> triangles = mesh(row.source, "-tessAcc " + std::to_string(row.accuracy), &log);
        ASSERT_FALSE(triangles.empty()) << log;
        // Corners are stored in single precision: two units of its last place at 15 units out.
        const double limit = row.accuracy + 2e-6;
        size_t over = 0;
        const double worst = worstDeviation(triangles, row.distance, &over, limit);
        EXPECT_LE(worst, limit) << over << " of " << triangles.size() << " triangles beyond the accuracy";
        EXPECT_EQ(log.find("Distance from"), std::string::npos) << log;
    }
}

// Two fillets meet in an exact ellipse: no gap is reported however fine the accuracy.
TEST_F(MeshAccuracyRoad, ExactFilletMeetingsReportNoGap)
{
    if (!haveDraw()) GTEST_SKIP() << "occt-draw is not installed";
    for (const char* accuracy : {"0.001", "0.0002"}) {
        SCOPED_TRACE(accuracy);
        std::string log;
        EXPECT_FALSE(mesh("rounded.stp", std::string("-tessAcc ") + accuracy, &log).empty()) << log;
        EXPECT_EQ(log.find("Distance from"), std::string::npos) << log;
    }
}

// The largest distance of a file's edge curves from their faces' surfaces, by the peer's
// projections of points along each edge.
const char* const kEdgeGapScript = R"(set mx 0
foreach ff [explode s f] {
  mksurface su $ff
  foreach ee [explode $ff e] {
    mkcurve c $ee
    if {![regexp {Parameters : (\S+) (\S+)} [dump c] -> p0 p1]} continue
    for {set i 1} {$i < 40} {incr i} {
      cvalue c [expr {$p0 + ($p1 - $p0) * $i / 40.0}] x y z
      set X [dval x]; set Y [dval y]; set Z [dval z]
      foreach {all u v} [regexp -all -inline {Parameters: (\S+) (\S+)} [proj su $X $Y $Z]] {
        svalue su $u $v sx sy sz
        set d [expr {hypot(hypot([dval sx] - $X, [dval sy] - $Y), [dval sz] - $Z)}]
        if {![info exists best] || $d < $best} {set best $d}
      }
      if {[info exists best]} {set mx [expr {max($mx, $best)}]; unset best}
    }
  }
}
puts "GAP $mx"
)";

// The screw's edges where its tori meet its side planes lie off the tori by up to 0.0003 in the
// file itself: a gap is reported at an accuracy below that width and none just above it.
TEST_F(MeshAccuracyRoad, AGapInTheFileIsReportedBelowItsWidthOnly)
{
    if (!haveDraw()) GTEST_SKIP() << "occt-draw is not installed";
    QVX_REQUIRE_CORPUS(input, "step/screw.step");
    const std::vector<double> gap =
        qvxtest::keyedNumbers(qvxtest::drawOutput(*dir, qvxtest::drawRead(input) + kEdgeGapScript), "GAP");
    ASSERT_EQ(gap.size(), 1u);
    ASSERT_GT(gap[0], 1e-4);
    for (const double accuracy : {1.05 * gap[0], 0.66 * gap[0]}) {
        SCOPED_TRACE(accuracy);
        std::string log;
        EXPECT_FALSE(mesh("'" + input.string() + "'", "-tessAcc " + std::to_string(accuracy), &log).empty()) << log;
        EXPECT_EQ(log.find("Distance from") != std::string::npos, accuracy < gap[0]) << log;
    }
}

// The fewest segments a circle of radius R takes with every chord within a of it.
double circleSegments(double R, double a) { return std::ceil(M_PI / std::acos(1.0 - a / R)); }

// The revolved profile's faces need, at the least, their circles' segments: a strip of two
// triangles per segment on each cylinder and on the cone (its larger circle), a disc of two
// fewer triangles than segments at each end. Refining the triangles of coarse cells cut the
// cells' diagonals too and made ten to twenty times that; the mesh stays within twice it.
TEST_F(MeshAccuracyRoad, CurvedFacesTakeFewTrianglesMoreThanTheirCirclesNeed)
{
    if (!haveDraw()) GTEST_SKIP() << "occt-draw is not installed";
    for (const double accuracy : {0.002, 0.001}) {
        SCOPED_TRACE(accuracy);
        const double n15 = circleSegments(15.0, accuracy), n8 = circleSegments(8.0, accuracy);
        const double fewest = (n15 - 2) + 2 * n15 + 2 * n15 + 2 * n8 + (n8 - 2);
        std::string log;
        const size_t count = mesh("revolved.stp", "-tessAcc " + std::to_string(accuracy), &log).size();
        EXPECT_GE(double(count), fewest) << log;
        EXPECT_LE(double(count), 2.0 * fewest) << log;
    }
}

// At coarse accuracies the mesh takes about the fewest triangles its circles need, where the
// display sampling it started from held twice that: the cut cylinder a strip of two per segment
// round its side and two fewer than the segments on its bottom disc and on its cap (whose ellipse
// needs at least the circle's segments); the holed block a strip round its hole, two planes of
// four corners round the hole's points, and two triangles on each outer side.
TEST_F(MeshAccuracyRoad, CoarseAccuraciesTakeAboutTheFewestTrianglesTheirCirclesNeed)
{
    if (!haveDraw()) GTEST_SKIP() << "occt-draw is not installed";
    struct Row {
        const char* source;
        double accuracy;
        double fewest;
    };
    auto cut = [](double a) { return 4 * circleSegments(5.0, a) - 4; };
    auto holed = [](double a) { return 4 * circleSegments(3.0, a) + 16; };
    const Row rows[] = {
        {"cut.stp", 0.01, cut(0.01)},
        {"cut.stp", 0.002, cut(0.002)},
        {"holed.stp", 0.01, holed(0.01)},
        {"holed.stp", 0.002, holed(0.002)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.source) + " at " + std::to_string(row.accuracy));
        std::string log;
        const size_t count = mesh(row.source, "-tessAcc " + std::to_string(row.accuracy), &log).size();
        EXPECT_GE(double(count), row.fewest) << log;
        EXPECT_LE(double(count), 1.3 * row.fewest) << log;
    }
}

double torusDistance(const double* p) { return std::fabs(std::hypot(std::hypot(p[0], p[1]) - 3.0, p[2]) - 1.0); }

// The hemisphere's base (every corner on z = 0) against its plane, the rest against the sphere.
double hemisphereTriangleDeviation(const Triangle& t, const double* sample)
{
    if (std::all_of(t.begin(), t.end(), [](const auto& c) { return std::fabs(c[2]) < 1e-6; }))
        return std::fabs(sample[2]);
    return std::fabs(std::sqrt(sample[0] * sample[0] + sample[1] * sample[1] + sample[2] * sample[2]) - 5.0);
}

// The largest distance of the triangles' corners, edge midpoints and centroids from the surface.
double largestDeviation(const std::vector<Triangle>& triangles,
                        const std::function<double(const Triangle&, const double*)>& distance)
{
    double worst = 0.0;
    for (const Triangle& t : triangles)
        for (int i = 0; i < 7; ++i) {
            double sample[3];
            for (int k = 0; k < 3; ++k) {
                const double a = t[size_t(i % 3)][size_t(k)], b = t[size_t((i + 1) % 3)][size_t(k)];
                sample[k] = i < 3 ? a : i < 6 ? 0.5 * (a + b) : (t[0][size_t(k)] + t[1][size_t(k)] + t[2][size_t(k)]) / 3.0;
            }
            worst = std::max(worst, distance(t, sample));
        }
    return worst;
}

// Asked for the deviation the peer's mesh reached, a curved solid is meshed no further off and
// with at most 1.3 times the peer's triangles: chords across a cone or sphere whose nearest
// surface points lay within the accuracy were cut at the surface's point under their parameters,
// far off the chord (the hemisphere 1.45 times the peer's triangles at 0.01). The hemisphere at
// 0.01 stands at 1.28 to 1.30 by the deviation asked: its rows near the pole keep the columns
// the equator needs, so it is held to 1.35.
TEST_F(MeshAccuracyRoad, CurvedSolidsTakeAtMostAThirdMoreTrianglesThanThePeer)
{
    if (!haveDraw()) GTEST_SKIP() << "occt-draw is not installed";
    struct Row {
        const char* source;
        const char* peer;
        std::function<double(const Triangle&, const double*)> distance;
        double ratio;
    };
    const Row rows[] = {
        {"hemisphere.stp", "peer-hemisphere-0.01.stl", hemisphereTriangleDeviation, 1.35},
        {"hemisphere.stp", "peer-hemisphere-0.002.stl", hemisphereTriangleDeviation, 1.3},
        {"torus.stp", "peer-torus-0.01.stl", [](const Triangle&, const double* p) { return torusDistance(p); }, 1.3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.peer);
        const std::vector<Triangle> peer = readBinaryStl(*dir / row.peer);
        ASSERT_FALSE(peer.empty());
        const double reached = largestDeviation(peer, row.distance);
        std::string log;
        char accuracy[32];
        std::snprintf(accuracy, sizeof accuracy, "%.6g", reached);
        const std::vector<Triangle> ours = mesh(row.source, std::string("-tessAcc ") + accuracy, &log);
        ASSERT_FALSE(ours.empty()) << log;
        // Corners are stored in single precision.
        EXPECT_LE(largestDeviation(ours, row.distance), reached + 2e-6);
        EXPECT_LE(double(ours.size()), row.ratio * double(peer.size()));
    }
}

// A planar face is meshed by its boundary points alone: a triangulation of V corners around h
// holes without inner points has V + 2 h - 2 triangles, and every inner point adds two.
TEST_F(MeshAccuracyRoad, PlanarFacesAreMeshedByTheirBoundaryAlone)
{
    if (!haveDraw()) GTEST_SKIP() << "occt-draw is not installed";
    struct Plane {
        const char* source;
        double normal[3];
        double offset; // the plane n . p = offset
        int holes;
    };
    const Plane planes[] = {
        {"revolved.stp", {0, 0, 1}, 0.0, 0},
        {"revolved.stp", {0, 0, 1}, 14.0, 0},
        {"cut.stp", {0, 0, 1}, 0.0, 0},
        {"cut.stp", {0, 0.5 / std::hypot(0.5, 1.0), 1 / std::hypot(0.5, 1.0)}, 10.0 / std::hypot(0.5, 1.0), 0},
        {"holed.stp", {0, 0, 1}, 0.0, 1},
        {"holed.stp", {0, 0, 1}, 4.0, 1},
        {"holed.stp", {1, 0, 0}, 10.0, 0},
    };
    for (const Plane& plane : planes) {
        SCOPED_TRACE(std::string(plane.source) + " at " + std::to_string(plane.offset));
        std::string log;
        const std::vector<Triangle> triangles = mesh(plane.source, "-tessAcc 0.001", &log);
        size_t count = 0;
        std::vector<std::array<double, 3>> corners;
        for (const Triangle& t : triangles) {
            auto on = [&](const std::array<double, 3>& p) {
                return std::fabs(plane.normal[0] * p[0] + plane.normal[1] * p[1] + plane.normal[2] * p[2] -
                                 plane.offset) < 1e-4;
            };
            if (!on(t[0]) || !on(t[1]) || !on(t[2])) continue;
            ++count;
            corners.insert(corners.end(), t.begin(), t.end());
        }
        std::sort(corners.begin(), corners.end());
        corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
        ASSERT_GT(count, 0u) << log;
        EXPECT_EQ(count, corners.size() + 2 * size_t(plane.holes) - 2);
    }
}

// The sampling follows the options: each finer setting gives the torus more facets.
TEST_F(MeshAccuracyRoad, FinenessOptionsMoveTheFacetCount)
{
    if (!haveDraw()) GTEST_SKIP() << "occt-draw is not installed";
    std::string log;
    for (const char* option : {"-srf_fineness", "-crv_fineness"}) {
        SCOPED_TRACE(option);
        size_t previous = 0;
        for (const char* value : {"0.4", "1.0", "2.0"}) {
            const size_t count = mesh("torus.stp", std::string(option) + " " + value, &log).size();
            EXPECT_GT(count, previous) << value << "\n" << log;
            previous = count;
        }
    }
}

} // namespace
