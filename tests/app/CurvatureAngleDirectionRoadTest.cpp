// Curvature, length, angle and direction measures through the batch test drive on shapes Open
// CASCADE writes: principal radii of a torus and a sphere against DRAW's surface_radius at the
// same parameters; lengths of a circle edge, a spline and a composite curve against DRAW's length
// at 1e-12 (its lprops integrates a spline only to about 1e-5); angles between faces, edges and
// planes of a box, a chamfered block, a cylinder, a tube and a wedge whose face angle DRAW gives
// from its surfaces' normals; directions between cube corners, of a cylinder's axis and of a plate's faces;
// the corners and normals of facets of the corpus shape.stl against the file's own text.
#include "iges/OcctRead.h"
#include "support/ConsoleRoad.h"
#include "support/Corpus.h"
#include "support/PeerDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

class MeasureShapesRoad : public qvxtest::ConsoleRoad {
protected:
    MeasureShapesRoad() : ConsoleRoad("quarvex-shapes-") {}
    void SetUp() override
    {
        ConsoleRoad::SetUp();
        // Twelve decimals in the log.
        std::filesystem::create_directories(dir / "Quarvex_v23.0");
        std::ofstream(dir / "Quarvex_v23.0" / "settings.ini") << "[Settings]\nNDigitsOutput=12\n";
    }
    std::string peer(const std::string& script) { return qvxtest::drawOutput(dir, "cd {" + dir.string() + "}\n" + script); }
    std::string run(const std::string& input, const std::string& script)
    {
        std::ofstream(dir / "script.txt") << script;
        int status = -1;
        const std::string out = console("-i " + input, status, "script.txt");
        EXPECT_EQ(out.find("script line"), std::string::npos) << out;
        return out;
    }
};

// Every number that follows the text in the output, in order.
std::vector<double> numbersAfter(const std::string& out, const std::string& text)
{
    std::vector<double> found;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
        found.push_back(std::strtod(out.c_str() + at + text.size(), nullptr));
    return found;
}

// The facets' corners of an ASCII STL, in file order.
std::vector<std::vector<double>> stlFacets(const std::filesystem::path& file)
{
    std::vector<std::vector<double>> facets;
    std::ifstream in(file);
    for (std::string word; in >> word;) {
        if (word == "facet") facets.emplace_back();
        if (word != "vertex" || facets.empty()) continue;
        for (int k = 0; k < 3; ++k) {
            double v = 0;
            in >> v;
            facets.back().push_back(v);
        }
    }
    return facets;
}

} // namespace

TEST_F(MeasureShapesRoad, PrincipalRadiiMatchThePeer)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    // The point at (u, v) and both radii there, as DRAW evaluates the face's surface.
    const std::string text = peer(R"(ptorus torus 10 3
psphere sphere 4
foreach {shape u v} {torus 0.7 1.1 sphere 0.3 0.4} {
  testwritestep $shape.stp $shape
  explode $shape f
  mksurface s ${shape}_1
  svalue s $u $v x y z
  regexp {Min Radius of Curvature : (\S+)\s+Max Radius of Curvature : (\S+)} [surface_radius s $u $v] -> r1 r2
  puts "PEER_$shape [dval x] [dval y] [dval z] $r1 $r2"
})");
    for (const char* shape : {"torus", "sphere"}) {
        SCOPED_TRACE(shape);
        const std::vector<double> p = qvxtest::keyedNumbers(text, std::string("PEER_") + shape);
        ASSERT_EQ(p.size(), 5u) << text;
        char script[256];
        std::snprintf(script, sizeof script, "command 32936\npick #1 %.17g %.17g %.17g\n", p[0], p[1], p[2]);
        const std::string out = run(std::string(shape) + ".stp", script);
        std::vector<double> ours = numbersAfter(out, "with radius = ");
        ASSERT_EQ(ours.size(), 2u) << out;
        std::vector<double> theirs{std::fabs(p[3]), std::fabs(p[4])};
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(ours[i], theirs[i], 1e-9 * theirs[i]) << out;
    }
}

TEST_F(MeasureShapesRoad, ArcLengthsMatchThePeer)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    // A cylinder's top circle, a cubic spline, and the spline followed by a line of 6 as one
    // composite curve; DRAW's lengths of the same curves.
    const std::string text = peer(R"(pcylinder c 5 10
testwritestep cylinder.stp c
bsplinecurve bs 3 2 0 4 1 4 0 0 0 1 3 5 1 1 7 -2 4 1 10 4 2 1
mkedge spline bs
brepiges spline spline.igs
line l 10 4 2 0 0 1
trim tail l 0 6
mkedge e tail
wire chain spline e
brepiges chain chain.igs
circle top 0 0 10 5
foreach curve {top bs tail} {
  regexp {is (\S+)} [length $curve 1e-12] -> len
  puts "PEER_$curve $len"
})");
    const std::vector<double> circle = qvxtest::keyedNumbers(text, "PEER_top");
    const std::vector<double> spline = qvxtest::keyedNumbers(text, "PEER_bs");
    const std::vector<double> tail = qvxtest::keyedNumbers(text, "PEER_tail");
    ASSERT_TRUE(circle.size() == 1 && spline.size() == 1 && tail.size() == 1) << text;
    const struct Case {
        const char* name;
        const char* file;
        const char* script;
        double length;
    } cases[] = {
        {"a circle edge", "cylinder.stp", "command 32930\npick #1 0 5 10\ncomplete\n", circle[0]},
        {"a spline", "spline.igs", "command 32930\npick #1\ncomplete\n", spline[0]},
        {"a composite curve", "chain.igs", "command 32930\npick #1\ncomplete\n", spline[0] + tail[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = run(c.file, c.script);
        const std::vector<double> ours = numbersAfter(out, "Total length of 1 curves/edges is ");
        ASSERT_EQ(ours.size(), 1u) << out;
        EXPECT_NEAR(ours[0], c.length, 1e-9 * c.length) << out;
    }
}

TEST_F(MeasureShapesRoad, AnglesBetweenFacesEdgesAndPlanes)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    // The wedge's slanted face against its bottom: the acute angle of their surfaces' normals.
    const std::string text = peer(R"(box b 10 20 30
testwritestep box.stp b
pcylinder y 5 10
testwritestep cylinder.stp y
pcylinder inner 3 10
bcut tube y inner
testwritestep tube.stp tube
polyline p 2 0 0 10 0 0 10 20 0 0 20 0 0 2 0 2 0 0
mkplane f p
prism k f 0 0 30
testwritestep chamfer.stp k
wedge w 10 5 8 2
testwritestep wedge.stp w
explode w f
for {set i 1} {$i <= 5} {incr i} {
  mksurface s w_$i
  svalue s 0 0 x y z ux uy uz vx vy vz
  set n [list [expr [dval uy]*[dval vz]-[dval uz]*[dval vy]] [expr [dval uz]*[dval vx]-[dval ux]*[dval vz]] [expr [dval ux]*[dval vy]-[dval uy]*[dval vx]]]
  set len [expr sqrt([lindex $n 0]**2+[lindex $n 1]**2+[lindex $n 2]**2)]
  set n [list [expr [lindex $n 0]/$len] [expr [lindex $n 1]/$len] [expr [lindex $n 2]/$len]]
  if {abs([lindex $n 2]) < 0.5 && abs([lindex $n 0]) > 1e-6 && abs([lindex $n 1]) > 1e-6} { set slanted $n }
  if {abs(abs([lindex $n 1]) - 1) < 1e-12} { set bottom $n }
}
set c [expr abs([lindex $slanted 0]*[lindex $bottom 0]+[lindex $slanted 1]*[lindex $bottom 1]+[lindex $slanted 2]*[lindex $bottom 2])]
puts "PEER_wedge [expr acos($c)*180/acos(-1)]")");
    const std::vector<double> wedge = qvxtest::keyedNumbers(text, "PEER_wedge");
    ASSERT_EQ(wedge.size(), 1u) << text;
    // The plane of three bottom corners (one on the common edge) against the slanted face, and
    // against the plane of three of its corners.
    const std::string bottom = "pick #1 0 0 0\npick #1 0 0 8\npick #1 10 0 8\n";
    const struct Case {
        const char* name;
        const char* file;
        std::string script;
        const char* line;
        double angle;
    } cases[] = {
        {"two faces of a box", "box.stp", "command 32946\npick #1 5 10 0\npick #1 0 10 15\n",
         "The angle between the tangent planes at the picked points\nis ", 90},
        {"an L of edges", "box.stp", "command 32947\npick #1 5 0 0\npick #1 0 10 0\n",
         "The angle between the curve/edge tangents at the common endpoints\nof the picked curves/edges is ", 90},
        // The two edges beside the chamfer, picked on their halves nearer it: their extensions
        // meet at the corner it cut.
        {"a chamfer corner", "chamfer.stp", "command 32947\npick #1 4 0 0\npick #1 0 4 0\n",
         "The angle between the curve/edge tangents at the endpoints of the\npicked curves/edge is ", 90},
        {"skew edges", "box.stp", "command 32947\npick #1 5 0 0\npick #1 0 10 30\n",
         "The angle between the curve/edge tangents at the picked points\nis ", 90},
        // The seam lines of a tube's outer and inner walls, both made running up the axis.
        {"coaxial cylinders' generators", "tube.stp", "command 32947\npick #1 5 0 5\npick #1 3 0 5\n",
         "The angle between the curve/edge tangents at the picked points\nis ", 0},
        {"a circle picked twice", "cylinder.stp", "command 32947\npick #1 0 5 10\npick #1 0 -5 10\n",
         "of the picked curves/edges is ", 180},
        {"a plane and a wedge's face", "wedge.stp", "command 32953\n" + bottom + "pick #1 6 2.5 4\n",
         "surface/face at the picked points is ", wedge[0]},
        {"two planes of a wedge", "wedge.stp", "command 32954\n" + bottom + "pick #1 2 5 0\npick #1 2 5 8\npick #1 10 0 0\n",
         "The angle between the two planes is ", wedge[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = run(c.file, c.script);
        const std::vector<double> ours = numbersAfter(out, c.line);
        ASSERT_EQ(ours.size(), 1u) << out;
        EXPECT_NEAR(ours[0], c.angle, 1e-9 * std::max(c.angle, 1.0)) << out;
    }
}

TEST_F(MeasureShapesRoad, DirectionsAndTheirAnglesToTheCoordinatePlanes)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    peer("box c 10 10 10\ntestwritestep cube.stp c\npcylinder y 5 10\ntestwritestep cylinder.stp y\n" + qvxtest::drawPlate());
    const struct Case {
        const char* name;
        const char* file;
        const char* script;
        const char* line;
        std::vector<double> direction;
        std::vector<double> angles;
    } cases[] = {
        {"corner to corner", "cube.stp", "command 33062\npick #1 0 0 0\npick #1 10 10 0\n", "[Vertex] is (", {10, 10, 0},
         {45, 45, 0}},
        {"a cylinder's axis", "cylinder.stp", "command 33064\npick #1 0 5 5\n", "The axis direction of the surface is (",
         {0, 0, 1}, {0, 0, 90}},
        // The hole's wall is a reversed face: its normal points out of the material, at the axis.
        {"a hole's wall", "plate.stp", "command 33063\npick #1 13 15 5\n", "The normal direction at the picked point is (",
         {-1, 0, 0}, {90, 0, 0}},
        {"a plate's top", "plate.stp", "command 33063\npick #1 20 15 10\n", "The normal direction of the plane is  (",
         {0, 0, 1}, {0, 0, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = run(c.file, c.script);
        for (const auto& [text, expected] :
             {std::pair{std::string(c.line), c.direction}, std::pair{std::string("planes\nare ("), c.angles}}) {
            const size_t at = out.find(text);
            ASSERT_NE(at, std::string::npos) << text << "\n" << out;
            char* next = const_cast<char*>(out.c_str() + at + text.size());
            for (double v : expected) EXPECT_NEAR(std::strtod(next, &next), v, 1e-9) << text << "\n" << out;
        }
    }
}

TEST_F(MeasureShapesRoad, FacetCornersAndNormalsOfAnStlPolygon)
{
    const std::filesystem::path stl = qvxtest::corpusDir() / "stl" / "shape.stl";
    if (!std::filesystem::exists(stl)) GTEST_SKIP() << "no corpus";
    const std::vector<std::vector<double>> facets = stlFacets(stl);
    ASSERT_GT(facets.size(), 2u);
    for (size_t k : {size_t(1), facets.size() / 2, facets.size()}) {
        SCOPED_TRACE(k);
        const std::vector<double>& P = facets[k - 1];
        ASSERT_EQ(P.size(), 9u);
        const std::string facet = "pick #1/facet:" + std::to_string(k) + "\n";
        const std::string out = run("'" + stl.string() + "'", "command 33246\n" + facet + "command 33063\n" + facet);
        // The corners one to a line after the label, as the file gives them.
        const std::string label = "Facet " + std::to_string(k - 1) + " have vertices at:\n";
        const size_t at = out.find(label);
        ASSERT_NE(at, std::string::npos) << out;
        const char* next = out.c_str() + at + label.size();
        for (size_t i = 0; i < 9; ++i) {
            while (*next == '(' || *next == ')' || std::isalpha(static_cast<unsigned char>(*next)) || std::isspace(static_cast<unsigned char>(*next)))
                ++next;
            char* end = nullptr;
            EXPECT_NEAR(std::strtod(next, &end), P[i], 1e-9 * 300) << "coordinate " << i << "\n" << out;
            next = end;
        }
        // The normal the corners turn about, (P1 - P0) x (P2 - P0) made unit, as a plane's.
        const double a[3] = {P[3] - P[0], P[4] - P[1], P[5] - P[2]}, b[3] = {P[6] - P[0], P[7] - P[1], P[8] - P[2]};
        double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const std::string normalLine = "The normal direction of the plane is  (";
        const size_t normalAt = out.find(normalLine);
        ASSERT_NE(normalAt, std::string::npos) << out;
        char* value = const_cast<char*>(out.c_str() + normalAt + normalLine.size());
        for (double c : n) EXPECT_NEAR(std::strtod(value, &value), c / length, 1e-9) << out;
    }
}

TEST_F(MeasureShapesRoad, ThreePointCircleOnEdges)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    peer("pcylinder y 5 10\ntestwritestep cylinder.stp y\n");
    // Three points on the seam's straight edge are refused and the argument waits; three on the
    // top circle then give that circle back.
    const std::string out = run("cylinder.stp",
                                "command 33100\npick #1 5 0 2\npick #1 5 0 5\npick #1 5 0 8\n"
                                "pick #1 0 5 10\npick #1 -5 0 10\npick #1 0 -5 10\n");
    EXPECT_NE(out.find("[Error]:Colinear points do not define a circle.\n"), std::string::npos) << out;
    const std::string line = "The center of the 3 point circle is at (";
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    char* next = const_cast<char*>(out.c_str() + at + line.size());
    for (double c : {0.0, 0.0, 10.0}) EXPECT_NEAR(std::strtod(next, &next), c, 1e-9) << out;
    const std::vector<double> radius = numbersAfter(out, "radius = ");
    ASSERT_EQ(radius.size(), 1u) << out;
    EXPECT_NEAR(radius[0], 5, 1e-9) << out;
}

TEST_F(MeasureShapesRoad, OrdinateGapsCarryTheUnit)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    peer("vertex a 5 0 0\nvertex b 1 7 0\nvertex c 3 -2 4\ncompound a b c points\nbrepiges points points.igs\n");
    std::ofstream(dir / "Quarvex_v23.0" / "settings.ini") << "[Settings]\nNDigitsOutput=6\n";
    const struct Case {
        const char* command;
        const char* line;
    } cases[] = {
        // x = 5, 1, 3 from the lowest: gaps 2 and 2, two blanks after each, then the unit.
        {"33024", "The X axis ordinate distances between the points are \n2.000000  2.000000  mm\n"},
        {"33025", "The Y axis ordinate distances between the points are \n2.000000  7.000000  mm\n"},
        // Two at z = 0 keep their pick order: a zero gap first.
        {"33026", "The Z axis ordinate distances between the points are \n0.000000  4.000000  mm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string out = run("points.igs", std::string("command ") + c.command + "\npick #1\npick #2\npick #3\ncomplete\n");
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
}

TEST_F(MeasureShapesRoad, CurvatureCentreOfASplineMatchesThePeer)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    // DRAW's point and derivatives at u = 0.3: radius |C'|^3 / |C' x C''|, centre along
    // (C' x C'') x C' at that distance.
    const std::string text = peer(R"(bsplinecurve bs 3 2 0 4 1 4 0 0 0 1 3 5 1 1 7 -2 4 1 10 4 2 1
mkedge spline bs
brepiges spline spline.igs
cvalue bs 0.3 x y z ax ay az bx by bz
set a [list [dval ax] [dval ay] [dval az]]
set b [list [dval bx] [dval by] [dval bz]]
proc cross {p q} {
  return [list [expr [lindex $p 1]*[lindex $q 2]-[lindex $p 2]*[lindex $q 1]] [expr [lindex $p 2]*[lindex $q 0]-[lindex $p 0]*[lindex $q 2]] [expr [lindex $p 0]*[lindex $q 1]-[lindex $p 1]*[lindex $q 0]]]
}
proc norm {p} { return [expr sqrt([lindex $p 0]**2+[lindex $p 1]**2+[lindex $p 2]**2)] }
set ab [cross $a $b]
set r [expr [norm $a]**3/[norm $ab]]
set n [cross $ab $a]
set f [expr $r/[norm $n]]
puts "PEER [dval x] [dval y] [dval z] $r [expr [dval x]+$f*[lindex $n 0]] [expr [dval y]+$f*[lindex $n 1]] [expr [dval z]+$f*[lindex $n 2]]"
)");
    const std::vector<double> p = qvxtest::keyedNumbers(text, "PEER");
    ASSERT_EQ(p.size(), 7u) << text;
    char script[256];
    std::snprintf(script, sizeof script, "command 32935\npick #1 %.17g %.17g %.17g\n", p[0], p[1], p[2]);
    const std::string out = run("spline.igs", script);
    const std::vector<double> radius = numbersAfter(out, "Curve/Edge is not a circular arc. Radius of curvature is ");
    ASSERT_EQ(radius.size(), 1u) << out;
    EXPECT_NEAR(radius[0], p[3], 1e-9 * p[3]) << out;
    const std::string line = "Center of curvature is at (";
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    char* next = const_cast<char*>(out.c_str() + at + line.size());
    for (size_t k = 4; k < 7; ++k) EXPECT_NEAR(std::strtod(next, &next), p[k], 1e-9 * p[3]) << out;
}
