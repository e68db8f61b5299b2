// A two-point distance dimension made through the batch test drive on a box that Open CASCADE
// writes: the distance between opposite corners, sqrt(10^2 + 20^2 + 30^2) = 37.4166, is logged,
// the dimension's text in the native file holds it at the default two digits, its generation
// record holds the picked corners, and reading that file and writing it again gives the same
// bytes. The ordinate, straight-length and parallel-distance dimensions of shapes DRAW writes
// carry the distances DRAW's distmini finds between the same elements.
#include "foundation/SpTdbSTREAM.h"
#include "iges/OcctRead.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "support/ConsoleRoad.h"
#include "support/PeerDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<char> bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text as the native file stores it: UTF-16, low byte first.
std::vector<char> utf16(const std::string& text)
{
    std::vector<char> units;
    for (char c : text) {
        units.push_back(c);
        units.push_back('\0');
    }
    return units;
}

bool holds(const std::vector<char>& bytes, const std::vector<char>& part)
{
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

class DimensionRoad : public qvxtest::ConsoleRoad {
protected:
    DimensionRoad() : ConsoleRoad("quarvex-dimension-") {}
    void TearDown() override
    {
        newModel();
        ConsoleRoad::TearDown();
    }
};

// The last dimension of the native file, read into a fresh current model (null when it has none).
const SpTdbDIMENSION* lastDimension(const std::vector<char>& bytes)
{
    newModel();
    SpTdbREADstream in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!docData.readNativeFile(in, u"dim.qvx")) return nullptr;
    const SpTdbDIMENSION* last = nullptr;
    const SpTdbMODEL& model = *docData.currentModel;
    for (int32_t i = 0; i < model.entities.count; ++i)
        if (const SpTdbTOPent* e = model.entities.items[i]; e && e->type == kTypeDimension)
            last = static_cast<const SpTdbDIMENSION*>(e);
    return last;
}

} // namespace

TEST_F(DimensionRoad, TwoPointDistanceStaysInTheNativeFile)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    qvxtest::drawOutput(dir, "cd {" + dir.string() + "}\nbox b 10 20 30\nstepwrite a b box.step");
    ASSERT_TRUE(fs::exists(dir / "box.step"));
    std::ofstream(dir / "dim.txt") << "command 32956\npick #1 0 0 0\npick #1 10 20 30\nclick 400 300\n";
    int status = -1;
    const std::string log = console("-i box.step -o dim.qvx", status, "dim.txt");
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find("37.4166"), std::string::npos) << log;
    const std::vector<char> written = bytesOf(dir / "dim.qvx");
    EXPECT_TRUE(holds(written, utf16("37.42"))) << "the dimension's text";
    EXPECT_FALSE(holds(written, utf16("37.417"))) << "two digits by default";

    const std::string again = console("-i dim.qvx -o again.qvx", status);
    ASSERT_EQ(status, 0) << again;
    EXPECT_TRUE(bytesOf(dir / "again.qvx") == written) << again;

    // The record keeps the picked corners; the value is the distance between them.
    const SpTdbDIMENSION* dimension = lastDimension(written);
    ASSERT_NE(dimension, nullptr);
    ASSERT_NE(dimension->generation, nullptr);
    ASSERT_EQ(dimension->generation->kind, kGenTwoPoints);
    const auto& record = static_cast<const SpTpointsGENinfo&>(*dimension->generation);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(record.point(0)[k], 0.0);
        EXPECT_EQ(record.point(1)[k], 10.0 * (k + 1));
    }
    EXPECT_NEAR(findAttribute(dimension->attributes, "lndim").d, 37.416573867739413, 1e-12);
}

TEST_F(DimensionRoad, DistancesMatchThePeersDistmini)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    // DRAW's nearest distances between the elements each dimension measures: the x, y and z faces
    // of a 6 x 7 x 8 box placed at (3, 4, 5) (the ordinates of its opposite corners) and the ends of
    // its edge along y, then the six of the parallel-distance shapes.
    const std::string peer = qvxtest::drawOutput(dir, "cd {" + dir.string() + R"(}
box p 3 4 5 6 7 8
XNewDoc P
XAddShape P p 0
WriteStep P placed.stp
explode p f
distmini d p_1 p_2
puts "PEER [dval d_val]"
distmini d p_3 p_4
puts "PEER [dval d_val]"
distmini d p_5 p_6
puts "PEER [dval d_val]"
vertex e0 3 4 5
vertex e1 3 11 5
distmini d e0 e1
puts "PEER [dval d_val]"
)" + qvxtest::drawParallelDistanceShapes());
    const std::vector<double> nearest = qvxtest::keyedNumbers(peer, "PEER");
    ASSERT_EQ(nearest.size(), 10u) << peer;
    const std::string corners = "pick #1 3 4 5\npick #1 9 11 13\n";
    const std::string threePoints = "pick #1 0 0 0\npick #1 10 0 0\npick #1 0 20 0\n";
    const struct Case {
        const char* name;
        const char* file;
        std::string script;
        int32_t kind;
        size_t peer;
    } cases[] = {
        {"X ordinate", "placed.stp", "command 33211\n" + corners, kGenParallel, 0},
        {"Y ordinate", "placed.stp", "command 33212\n" + corners, kGenParallel, 1},
        {"Z ordinate", "placed.stp", "command 33215\n" + corners, kGenParallel, 2},
        {"straight edge length", "placed.stp", "command 32991\npick #1 3 7 5\n", kGenTwoPoints, 3},
        {"two box faces", "box.stp", "command 32958\npick #1 5 0 15\npick #1 5 20 15\n", kGenParallel, 4},
        {"a cylinder face and a straight edge", "two.stp", "command 32960\npick #1 5 0 5\npick #2 12 0 5\n",
         kGenPlaneDistance, 5},
        // The top circle's pick moves to where its tangent runs along the bottom one's.
        {"two coaxial circles in parallel planes", "cone.stp", "command 32959\npick #1 0 3 0\npick #1 2.4 3.2 5\n",
         kGenTangent, 6},
        {"a plane and a point", "box.stp", "command 32963\n" + threePoints + "pick #1 10 20 30\n", kGenParallel, 7},
        {"a plane and a face", "box.stp", "command 32961\n" + threePoints + "pick #1 5 10 30\n", kGenParallel, 8},
        {"a plane and an edge", "box.stp", "command 32962\n" + threePoints + "pick #1 5 0 30\n", kGenPlaneDistance,
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "script.txt") << c.script << "click 500 300\n";
        int status = -1;
        const std::string out = console(std::string("-i ") + c.file + " -o dim.qvx", status, "script.txt");
        ASSERT_EQ(status, 0) << out;
        const SpTdbDIMENSION* dimension = lastDimension(bytesOf(dir / "dim.qvx"));
        ASSERT_NE(dimension, nullptr) << out;
        ASSERT_NE(dimension->generation, nullptr);
        EXPECT_EQ(dimension->generation->kind, c.kind);
        // Within 1e-9 of the model's size (at most 30).
        EXPECT_NEAR(findAttribute(dimension->attributes, "lndim").d, nearest[c.peer], 30e-9) << out;
    }
}
