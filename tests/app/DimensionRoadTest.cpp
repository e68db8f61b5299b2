// A two-point distance dimension made through the batch test drive on a box that Open CASCADE
// writes: the distance between opposite corners, sqrt(10^2 + 20^2 + 30^2) = 37.4166, is logged,
// the dimension's text in the native file holds it at the default two digits, and reading that
// file and writing it again gives the same bytes.
#include "iges/OcctRead.h"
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
};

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
}
