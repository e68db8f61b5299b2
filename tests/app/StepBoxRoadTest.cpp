// STEP files through the console into STL: the box of the written facets is the box Open
// CASCADE gives the file's faces, within 1 % of the largest extent; a sphere cap and a torus patch
// whose loops the file turns against them are still the cap and the patch.
#include "step/StepTextWriter.h"
#include "support/Corpus.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Box = std::array<double, 6>; // min x, y, z, max x, y, z

// The union of the optimal boxes of each file's faces by occt-draw (data/step-face-boxes.tcl),
// in millimetres; the two files in inches are read in inches, so their facets are scaled.
// bug28414's one torus loop runs clockwise about the face's normal: read as written it bounds the
// rest of the torus. ec_turbine-A's cone band runs down to a closed B-spline rim (an edge on one
// vertex whose curve the file calls open): cut to a point, the band meshed from its upper rim to
// the apex.
const struct {
    const char* file;
    Box faces;
    double unit;
} kPeerBoxes[] = {
    {"as1-oc-214-mat.stp", {-10, 0, -4, 190, 150, 80}, 1},
    {"bug24283_spheres.stp", {-1.1184781, -1, -2.2439655, 1, 2.6863172, 1}, 1},
    {"bug25169_box-openshell.stp", {-10, -10, -10, 10, 10, 10}, 1},
    {"bug28414_bug_toroidal_surface.stp", {-34.841229, -7.7715411, 113, -25.158771, 7.7715411, 116.75}, 1},
    {"bug31000_InSensitive.stp", {0, 0, 0, 1, 2, 3}, 1},
    {"ec_turbine-A.stp", {-32, 0, 0, 32, 105, 79.672978}, 1},
    {"linkrods.step", {3.1249999, 2.4999999, 0, 8.1452848, 4.0000001, 2.0000001}, 1},
    {"screw.step", {-27.819681, -10.826297, -34.56367, -7.9765462, 9.173703, 7.7314501}, 1},
    {"tr8_bv1_ct.stp", {0, 0, 0, 100, 100, 100}, 1},
    {"trj12_is1-oc-214.stp", {10, 0, 0, 60, 10, 10}, 1},
    {"trj2_io1-ec-214.stp", {-44, -44, 0, 44, 44, 33}, 1},
    {"trj3_s1-ct-203.stp", {-199, -74, -83.73, 262, 74, 73}, 1},
    {"trj4_d2-db-214.stp", {0, 0, 0, 40, 50, 50}, 1},
    {"trj5_k1-pe-214.stp", {0, -25.4, -6.355037, 126.99248, 22.859502, 6.3572328}, 25.4},
    {"trj6_as1-ec-214.stp", {-10, 0, -4, 190, 150, 80}, 1},
    {"trj6_k1-ug-214.stp", {0, -25.4, -6.3499978, 127, 22.86, 6.35}, 25.4},
    {"trj7_c2-ac-214.stp", {5.5767518, 7.5542684, 0, 23.977203, 24.41698, 0}, 1},
    {"xr1-tc-blt.stp", {-7.5, -7.5, 0, 7.5, 7.5, 37}, 1},
};

const char* const kStepHead = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
                              "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n";
const char* const kStepTail = "ENDSEC;\nEND-ISO-10303-21;\n";

// A cap of the sphere of radius 10 about the origin above the circle at 45 degrees: the circle
// edge, then the seam meridian up to the pole and back; turned runs the circle the wrong way.
std::string sphereCapFile(bool turned)
{
    const std::string s = "7.0710678118654755";
    return std::string(kStepHead) +
           "#1=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
           "#2=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n"
           "#3=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#1,#2))REPRESENTATION_CONTEXT('',''));\n"
           "#10=CARTESIAN_POINT('',(0.,0.,0.));\n#11=DIRECTION('',(0.,0.,1.));\n#12=DIRECTION('',(1.,0.,0.));\n"
           "#13=AXIS2_PLACEMENT_3D('',#10,#11,#12);\n#14=SPHERICAL_SURFACE('',#13,10.);\n"
           "#20=CARTESIAN_POINT('',(" + s + ",0.," + s + "));\n#21=VERTEX_POINT('',#20);\n"
           "#22=CARTESIAN_POINT('',(0.,0.,10.));\n#23=VERTEX_POINT('',#22);\n"
           "#24=CARTESIAN_POINT('',(0.,0.," + s + "));\n#25=AXIS2_PLACEMENT_3D('',#24,#11,#12);\n"
           "#26=CIRCLE('',#25," + s + ");\n#27=EDGE_CURVE('',#21,#21,#26,.T.);\n"
           "#28=DIRECTION('',(0.,-1.,0.));\n#29=AXIS2_PLACEMENT_3D('',#10,#28,#12);\n#30=CIRCLE('',#29,10.);\n"
           "#31=EDGE_CURVE('',#21,#23,#30,.T.);\n#32=ORIENTED_EDGE('',*,*,#27," + (turned ? ".F." : ".T.") + ");\n"
           "#33=ORIENTED_EDGE('',*,*,#31,.T.);\n#34=ORIENTED_EDGE('',*,*,#31,.F.);\n#35=EDGE_LOOP('',(#32,#33,#34));\n"
           "#36=FACE_BOUND('',#35,.T.);\n#37=ADVANCED_FACE('',(#36),#14,.T.);\n#38=OPEN_SHELL('',(#37));\n"
           "#39=SHELL_BASED_SURFACE_MODEL('',(#38));\n#40=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('',(#39),#3);\n" +
           kStepTail;
}

// The torus patch of the test records (rotation angles within +-30 degrees, tube angles within
// +-40 degrees on radii 10 and 3) alone in a surface model in millimetres.
std::string torusPatchFile(bool turned, bool sameSense)
{
    qvxtest::Writer w;
    const int face = qvxtest::torusPatchFace(w, turned, sameSense);
    const int length = w.add("(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.))");
    const int angle = w.add("(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.))");
    const int context = w.add("(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT(" +
                              qvxtest::refList({length, angle}) + ")REPRESENTATION_CONTEXT('',''))");
    const int shell = w.add("OPEN_SHELL(''," + qvxtest::refList({face}) + ")");
    const int model = w.add("SHELL_BASED_SURFACE_MODEL(''," + qvxtest::refList({shell}) + ")");
    w.add("MANIFOLD_SURFACE_SHAPE_REPRESENTATION(''," + qvxtest::refList({model}) + "," + qvxtest::ref(context) + ")");
    return kStepHead + w.text + kStepTail;
}

// The box of the corners of a text STL file, each coordinate times the unit; area (when given)
// gets the facets' area.
Box facetBox(const fs::path& stl, double unit, int& corners, double* area = nullptr)
{
    Box box{DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};
    std::ifstream in(stl);
    corners = 0;
    double facet[3][3];
    if (area) *area = 0;
    for (std::string word; in >> word;) {
        if (word != "vertex") continue;
        double* p = facet[corners % 3];
        in >> p[0] >> p[1] >> p[2];
        for (int k = 0; k < 3; ++k) {
            p[k] *= unit;
            box[k] = std::min(box[k], p[k]);
            box[k + 3] = std::max(box[k + 3], p[k]);
        }
        if (++corners % 3 != 0 || !area) continue;
        double a[3], b[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = facet[1][k] - facet[0][k];
            b[k] = facet[2][k] - facet[0][k];
        }
        *area += 0.5 * std::hypot(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
    }
    return box;
}

} // namespace

TEST(StepBoxRoad, FacesOfEveryFileMeshWithinTheBoxThePeerGivesThem)
{
    const fs::path dir = fs::temp_directory_path() / ("qvx-stepbox-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int tried = 0;
    for (const auto& k : kPeerBoxes) {
        const fs::path input = qvxtest::corpusFile(std::string("step/") + k.file);
        if (input.empty()) continue;
        SCOPED_TRACE(k.file);
        ++tried;
        int status = -1;
        const std::string output = qvxtest::runShell("cd '" + dir.string() + "' && '" + QVX_QUARVEX_EXE + "' -console -i '" +
                                             input.string() + "' -o faces.stl",
                                         &status);
        ASSERT_EQ(status, 0) << output;
        int corners = 0;
        const Box ours = facetBox(dir / "faces.stl", k.unit, corners);
        ASSERT_GT(corners, 0);
        double size = 0;
        for (int j = 0; j < 3; ++j) size = std::max(size, k.faces[j + 3] - k.faces[j]);
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(ours[j], k.faces[j], 0.01 * size) << "bound " << j;
    }
    fs::remove_all(dir);
    if (tried == 0) GTEST_SKIP() << "sample files absent";
}

// The cap lies within [-r, r]^2 x [r, 10], r = 10 sin 45 degrees, however its circle runs; the
// rest of the sphere would reach down to -10.
TEST(StepBoxRoad, ASphereCapWhoseLoopRunsAgainstItIsStillTheCap)
{
    const fs::path dir = fs::temp_directory_path() / ("qvx-stepcap-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const double r = 10 * std::sqrt(0.5);
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "as it runs");
        std::ofstream(dir / "cap.stp") << sphereCapFile(turned);
        int status = -1;
        const std::string output =
            qvxtest::runShell("cd '" + dir.string() + "' && '" + QVX_QUARVEX_EXE + "' -console -i cap.stp -o cap.stl", &status);
        ASSERT_EQ(status, 0) << output;
        int corners = 0;
        const Box box = facetBox(dir / "cap.stl", 1, corners);
        ASSERT_GT(corners, 0);
        const Box cap{-r, -r, r, r, r, 10};
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(box[j], cap[j], 0.05) << "bound " << j;
    }
    fs::remove_all(dir);
}

// The torus patch spans x from (10 + 3 cos 40) cos 30 to 13, y within +-13 sin 30 and z within
// +-3 sin 40 degrees; its area is 3 (pi / 3) (10 (80 degrees) + 3 (2 sin 40 degrees)). The rest of
// the torus would reach out to +-13 in x and y. Written clockwise about the face's normal (turned,
// or given against the surface), the loop is turned with a warning.
TEST(StepBoxRoad, ATorusPatchWhoseLoopRunsAgainstItIsStillThePatch)
{
    const fs::path dir = fs::temp_directory_path() / ("qvx-steptorus-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const Box patch{10.650495882351203, -6.5, -1.9283628290596178, 13, 6.5, 1.9283628290596178};
    const double patchArea = 55.98116944374469;
    for (const bool turned : {false, true}) {
        for (const bool sameSense : {true, false}) {
            SCOPED_TRACE(std::string(turned ? "turned" : "as it runs") + (sameSense ? "" : ", sense false"));
            std::ofstream(dir / "patch.stp") << torusPatchFile(turned, sameSense);
            int status = -1;
            const std::string output = qvxtest::runShell(
                "cd '" + dir.string() + "' && '" + QVX_QUARVEX_EXE + "' -console -i patch.stp -o patch.stl", &status);
            ASSERT_EQ(status, 0) << output;
            EXPECT_EQ(output.find("turned to bound the patch") != std::string::npos, turned == sameSense) << output;
            int corners = 0;
            double area = 0;
            const Box box = facetBox(dir / "patch.stl", 1, corners, &area);
            ASSERT_GT(corners, 0);
            for (int j = 0; j < 6; ++j) EXPECT_NEAR(box[j], patch[j], 0.05) << "bound " << j;
            EXPECT_NEAR(area, patchArea, 0.01 * patchArea);
        }
    }
    fs::remove_all(dir);
}
