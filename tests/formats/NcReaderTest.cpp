// NC programs read as curves, checked against positions worked out by hand: rapid and feed runs,
// incremental words, arcs clockwise for G2 and counterclockwise for G3 in the selected plane,
// helices, drilling cycles, units, comments and a G word without its number.
#include "formats/nc/SpTncLN.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbMODEL.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Program {
    explicit Program(const char* text, SpTlengthUNITS units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters))
        : reader(&model)
    {
        model.units = units;
        ok = reader.parseNcBlocks(text);
    }
    SpTgeomBSPLcrv& curve(size_t i) const { return *static_cast<SpTdbTOPbsplCRV*>(reader.curves.at(i))->curve; }
    int32_t block(size_t i) const { return findIntAttribute(reader.curves.at(i)->attributes, "NcEnt", -99); }
    bool colored(size_t i, int32_t predefined) const
    {
        return reader.curves.at(i)->getColor() == colorTable.predefinedColor(predefined);
    }
    qvxtest::LogToString log;
    SpTdbMODEL model;
    SpTncLN reader;
    bool ok = false;
};

std::vector<double> at(SpTgeomBSPLcrv& c, double fraction)
{
    std::vector<double> p(3);
    c.evalDerivs(c.rangeStart() + fraction * (c.rangeEnd() - c.rangeStart()), 0, p.data(), false, false);
    return p;
}

void expectPoints(SpTgeomBSPLcrv& c, const std::vector<std::vector<double>>& points)
{
    ASSERT_EQ(c.n() + 1, static_cast<int>(points.size()));
    for (size_t k = 0; k < points.size(); ++k) {
        double p[3];
        c.getControlPoint(static_cast<int>(k), p);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], points[k][i], 1e-12) << "point " << k;
    }
}

// Every sample at the radius from the centre, in the plane through the centre across the axis.
void expectOnCircle(SpTgeomBSPLcrv& c, const double* centre, int axis, double radius)
{
    for (int s = 0; s <= 16; ++s) {
        const std::vector<double> p = at(c, s / 16.0);
        double r2 = 0;
        for (int i = 0; i < 3; ++i)
            if (i != axis) r2 += (p[i] - centre[i]) * (p[i] - centre[i]);
        EXPECT_NEAR(std::sqrt(r2), radius, 1e-9);
    }
}

} // namespace

TEST(NcReader, RapidAndFeedRuns)
{
    Program p("G0 X10 Y10\nG1 X20\nX30\n");
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.reader.curves.size(), 2u);
    expectPoints(p.curve(0), {{0, 0, 0}, {10, 10, 0}});
    EXPECT_TRUE(p.colored(0, 3));
    EXPECT_EQ(static_cast<SpTdbTOPbsplCRV*>(p.reader.curves[0])->lineFont, 2);
    EXPECT_EQ(p.block(0), -1);
    expectPoints(p.curve(1), {{10, 10, 0}, {20, 10, 0}, {30, 10, 0}});
    EXPECT_TRUE(p.colored(1, 2));
    EXPECT_EQ(p.block(1), 2);

    Program twice("G91 G1 X5\nX5\n");
    expectPoints(twice.curve(0), {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
    Program offsets("G91 G1 Y5\nG1 X5\n");
    expectPoints(offsets.curve(0), {{0, 0, 0}, {0, 5, 0}, {5, 5, 0}});
    // A comment line, a skipped block and a comment mid-block that ends it.
    Program comments("(part)\n/G1 X9\nN7 G1 X5 (then) Y7\n");
    ASSERT_EQ(comments.reader.curves.size(), 1u);
    expectPoints(comments.curve(0), {{0, 0, 0}, {5, 0, 0}});
}

// Lines are read up to 2,048 characters: the rest of a longer line is the next block, with the
// warning for the cut line (at most 20 of them, then "Too many warnings.").
TEST(NcReader, LongLinesAreCutIntoBlocks)
{
    Program p(("G1 X10" + std::string(3000, ' ') + "Y20\nX30\n").c_str());
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.reader.curves.size(), 1u);
    expectPoints(p.curve(0), {{0, 0, 0}, {10, 0, 0}, {10, 20, 0}, {30, 20, 0}});
    EXPECT_NE(p.log.str().find("[Warning]:Line too long or line without <CR> @ line 1"), std::string::npos)
        << p.log.str();

    Program junk(std::string(100000, 'Q').c_str());
    EXPECT_TRUE(junk.ok);
    EXPECT_TRUE(junk.reader.curves.empty());
    const std::string log = junk.log.str();
    EXPECT_NE(log.find("Too many warnings."), std::string::npos);
    EXPECT_EQ(log.find("@ line 21 "), std::string::npos) << "the 21st cut is not logged";
}

TEST(NcReader, ArcsTurnByTheirCodeInTheirPlane)
{
    const double centre[3] = {5, 0, 0};
    const struct {
        const char* program;
        int axis;
        double mid[3];
    } cases[] = {
        {"G2 X10 Y0 I5 J0", 2, {5, 5, 0}},   // clockwise seen from +z
        {"G3 X10 Y0 I5 J0", 2, {5, -5, 0}},  // counterclockwise
        {"G2 X10 Y0 I5", 1, {5, 0, -5}},     // no J and no plane code: about y
        {"G18 G2 X10 I5 K0", 1, {5, 0, -5}}, // clockwise seen from +y
        {"G17 G2 X10 I5", 2, {5, 5, 0}},     // the plane code wins over the missing J
        {"G19 G3 Y10 J5 K0", 0, {0, 5, -5}}, // counterclockwise seen from +x, centre (0, 5, 0)
    };
    for (const auto& c : cases) {
        Program p(c.program);
        ASSERT_EQ(p.reader.curves.size(), 1u) << c.program;
        const std::vector<double> mid = at(p.curve(0), 0.5);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(mid[i], c.mid[i], 1e-9) << c.program;
        const double yzCentre[3] = {0, 5, 0};
        expectOnCircle(p.curve(0), c.axis == 0 ? yzCentre : centre, c.axis, 5.0);
        EXPECT_TRUE(p.colored(0, 2));
        EXPECT_EQ(p.block(0), 1);
    }
    Program full("G2 X0 Y0 I5 J0");
    ASSERT_EQ(full.reader.curves.size(), 1u);
    EXPECT_TRUE(full.curve(0).isClosed());
    expectOnCircle(full.curve(0), centre, 2, 5.0);

    // A helix rises in proportion along its turn and keeps its radius across the axis.
    Program helix("G17 G3 X10 Y0 Z6 I5 J0");
    SpTgeomBSPLcrv& h = helix.curve(0);
    expectOnCircle(h, centre, 2, 5.0);
    EXPECT_NEAR(at(h, 0.0)[2], 0.0, 1e-12);
    EXPECT_NEAR(at(h, 1.0)[2], 6.0, 1e-12);
    EXPECT_NEAR(at(h, 0.5)[2], 3.0, 1e-9);
    // No centre words: a straight move.
    Program straight("G2 X3 Y4");
    expectPoints(straight.curve(0), {{0, 0, 0}, {3, 4, 0}});
}

TEST(NcReader, DrillingUnitsAndFailures)
{
    Program drill("G0 Z2\nG81 X4 Y5 Z-5\nX8\nG80 X9\n");
    ASSERT_EQ(drill.reader.curves.size(), 4u);
    expectPoints(drill.curve(0), {{0, 0, 0}, {0, 0, 2}});
    expectPoints(drill.curve(1), {{0, 0, 2}, {4, 5, 2}, {4, 5, -5}, {4, 5, 2}});
    EXPECT_TRUE(drill.colored(1, 4));
    EXPECT_EQ(drill.block(1), 2);
    expectPoints(drill.curve(2), {{4, 5, 2}, {8, 5, 2}, {8, 5, -5}, {8, 5, 2}});
    // After the cycle the Z word still holds the depth.
    expectPoints(drill.curve(3), {{8, 5, 2}, {9, 5, -5}});

    Program inches("G21 G1 X25.4 Y50.8", SpTlengthUNITS(SpTlengthUNITS::Inches));
    expectPoints(inches.curve(0), {{0, 0, 0}, {1, 2, 0}});
    Program none("G20 G1 X3", SpTlengthUNITS());
    expectPoints(none.curve(0), {{0, 0, 0}, {3, 0, 0}});
    EXPECT_EQ(none.model.units.base, SpTlengthUNITS::Inches);

    const auto dir = std::filesystem::temp_directory_path() / ("qvx_nc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream(dir / "bad.nc") << "G1 X5\nG X10\nG1 Y3\n";
    }
    SpTdbMODEL model;
    qvxtest::LogToString log;
    SpTgenLIST<SpTdbTOPent*> results;
    const std::string path = (dir / "bad.nc").string();
    EXPECT_FALSE(readNcFile(&model, std::u16string(path.begin(), path.end()).c_str(), results));
    EXPECT_TRUE(results.isEmpty());
    int32_t left = 0;
    for (int32_t i = 1; i < model.entities.count; ++i) left += model.entities.items[i] != nullptr;
    EXPECT_EQ(left, 0);
    EXPECT_NE(log.str().find("Parsing done."), std::string::npos);
    EXPECT_FALSE(readNcFile(&model, u"/nonexistent/x.nc", results));
    EXPECT_NE(log.str().find("Fail to open file /nonexistent/x.nc for input"), std::string::npos);
    std::filesystem::remove_all(dir);
}
