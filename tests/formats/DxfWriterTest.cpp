// DXF files read by ezdxf (python3-ezdxf): the entity count, each SPLINE's degree, knots, control
// points and weights, colours and the drawing units; the colour index against its table by hand.
#include "formats/dxf/SpTdxfLN.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "platform/os/SafeFileWrite.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(DxfColors, IndexTableAndNearestEntries)
{
    const auto& t = dxfColorTable();
    const int expected[][4] = {{10, 255, 0, 0},   {11, 255, 128, 128}, {12, 166, 0, 0},  {13, 166, 83, 83},
                               {14, 128, 0, 0},   {15, 128, 64, 64},   {16, 76, 0, 0},   {17, 76, 38, 38},
                               {18, 38, 0, 0},    {19, 38, 19, 19},    {20, 255, 64, 0}, {21, 255, 159, 128},
                               {22, 166, 41, 0},  {7, 255, 255, 255},  {250, 84, 84, 84}, {255, 255, 255, 255}};
    for (const auto& e : expected)
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(t[e[0]][i] * 255.0f, float(e[i + 1])) << e[0];
    const struct {
        float rgb[3];
        const char* text;
    } nearest[] = {{{1, 0, 0}, "     1"},           {{0.5f, 0.5f, 0.5f}, "   251"}, {{1.0f, 0.6235f, 0.6235f}, "    21"},
                   {{1, 1, 1}, "     7"},           {{0, 0, 0}, "     0"}};
    for (const auto& c : nearest) {
        std::string text;
        EXPECT_EQ(dxfColorNumber(c.rgb, text), 6);
        EXPECT_EQ(text, c.text);
    }
}

TEST(DxfWriter, EzdxfReadsLinesAndSplines)
{
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0) GTEST_SKIP() << "python3-ezdxf is not installed";
    const fs::path dir = fs::temp_directory_path() / ("qvx_dxf_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    qvxtest::LogToString log;
    {
        qvxos::SafeFileWriter file((dir / "c.dxf").string());
        SpTdxfLN dxf;
        SpTboxREC box;
        box.minCorner[0] = box.minCorner[1] = box.minCorner[2] = -10;
        box.maxCorner[0] = box.maxCorner[1] = box.maxCorner[2] = 10;
        ASSERT_TRUE(dxf.writeHeader(file, u"c.dxf", box, 4));
        const double a[3] = {0, 0, 0}, b[3] = {1, 2, 3};
        dxf.writeLine(a, b, "     1");
        // A whole circle of radius 2 on [0, 2 pi]: rational, closed and planar.
        const double C[3] = {0, 0, 0}, P0[3] = {2, 0, 0}, n[3] = {0, 0, 1};
        SpTrefHOLDER<SpTgeomBSPLcrv> circle(makeCircularArc(C, P0, n, 2 * std::numbers::pi));
        dxf.writeSpline(*circle, n, "     5");
        // A polynomial cubic with 7 control points.
        double pts[21];
        for (int i = 0; i < 7; ++i) {
            pts[3 * i] = i;
            pts[3 * i + 1] = i * i;
            pts[3 * i + 2] = 0;
        }
        SpTrefHOLDER<SpTgeomBSPLcrv> cubic(new SpTgeomBSPLcrv(6, 3, 1, 0));
        const double knots[11] = {2, 2, 2, 2, 3, 4, 5, 6, 6, 6, 6};
        std::copy(knots, knots + 11, cubic->knots());
        std::copy(pts, pts + 21, cubic->points);
        dxf.writeSpline(*cubic, nullptr, "   251");
        dxf.writeEnd();
        ASSERT_TRUE(file.commit());
    }
    const std::string script = R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
print('errors', len(auditor.errors))
print('fixes', len(auditor.fixes))
print('version', doc.dxfversion, 'lunits', doc.header.get('$LUNITS'))
print('units', doc.units)
for e in doc.modelspace():
    print(e.dxftype(), e.dxf.color)
    if e.dxftype() == 'SPLINE':
        print(' degree', e.dxf.degree, 'closed', int(e.closed), 'rational', int(bool(e.dxf.flags & 4)))
        print(' knots', ' '.join('%.12g' % k for k in e.knots))
        print(' points', ' '.join('%.12g,%.12g,%.12g' % tuple(p) for p in e.control_points))
        print(' weights', ' '.join('%.12g' % w for w in e.weights))
        print(' counts', len(e.knots) == len(e.control_points) + e.dxf.degree + 1, len(e.weights) == len(e.control_points))
        print(' off circle %.1e' % max(abs(p.magnitude - 2.0) for p in e.construction_tool().approximate(64)))
)";
    std::ofstream(dir / "check.py") << script;
    const std::string command = "/usr/bin/python3 " + (dir / "check.py").string() + " " + (dir / "c.dxf").string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    fs::remove_all(dir);
    EXPECT_NE(out.find("errors 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("units 4\n"), std::string::npos) << out;
    // A version that has SPLINE and $INSUNITS; $LUNITS is the decimal display format.
    EXPECT_NE(out.find("fixes 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("version AC1015 lunits 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("LINE 1\n"), std::string::npos) << out;
    // The circle as ezdxf evaluates it: every point at radius 2.
    EXPECT_NE(out.find("SPLINE 5\n degree 2 closed 1 rational 1\n knots 0 0 0 "), std::string::npos) << out;
    const size_t circle = out.find("SPLINE 5");
    ASSERT_NE(circle, std::string::npos);
    const std::string rest = out.substr(circle);
    EXPECT_NE(rest.find(" counts True True\n"), std::string::npos) << out;
    const size_t off = rest.find(" off circle ");
    ASSERT_NE(off, std::string::npos) << out;
    EXPECT_LT(std::stod(rest.substr(off + 12)), 1e-9) << out;
    // The cubic: 11 knots from 0 to 1, its control points as given, weights 1.
    EXPECT_NE(out.find("SPLINE 251\n degree 3 closed 0 rational 1\n knots 0 0 0 0 0.25 0.5 0.75 1 1 1 1\n points "
                       "0,0,0 1,1,0 2,4,0 3,9,0 4,16,0 5,25,0 6,36,0\n weights 1 1 1 1 1 1 1\n"),
              std::string::npos)
        << out;
}
