// An assembly through the console into XT: the STEP assembly written as an XT assembly file, read
// back and written as STEP, holds for Open CASCADE the solids, volume and solid boxes of the
// original.
#include "support/ConsoleRoad.h"
#include "support/Corpus.h"
#include "support/PeerDraw.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class XtAssemblyRoad : public qvxtest::ConsoleRoad {
protected:
    XtAssemblyRoad() : ConsoleRoad("qvx-xtasmroad-") {}
};

using Box = std::array<double, 6>;

// DRAW's solids of a STEP file: their exact boxes, and the volume of the whole.
std::vector<Box> solidBoxes(const fs::path& folder, const fs::path& step, double& volume)
{
    const std::string text = qvxtest::drawOutput(
        folder, "stepread {" + step.string() + "} s *\nputs \"VOLUME [lindex [vprops s_1] 2]\"\n"
                "foreach so [explode s_1 So] { puts \"BOX [bounding $so -optimal]\" }");
    const std::vector<double> v = qvxtest::keyedNumbers(text, "VOLUME");
    volume = v.empty() ? 0 : v[0];
    const std::vector<double> numbers = qvxtest::keyedNumbers(text, "BOX");
    std::vector<Box> boxes;
    for (size_t i = 0; i + 6 <= numbers.size(); i += 6)
        boxes.push_back({numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3], numbers[i + 4], numbers[i + 5]});
    return boxes;
}

} // namespace

TEST_F(XtAssemblyRoad, StepAssemblyThroughXtKeepsOcctSolidsVolumeAndBoxes)
{
    const std::string name = "trj6_as1-ec-214.stp";
    const fs::path source = qvxtest::corpusDir() / "step" / name;
    if (!fs::exists(source)) GTEST_SKIP() << "no corpus file";
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw missing";
    fs::copy_file(source, dir / name);
    int status = -1;
    std::string out = console("-i " + name + " -o asm.x_t", status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("0 top-level Parasolid bodies and 1 Parasolid assemblies are written out"), std::string::npos) << out;
    out = console("-i asm.x_t -o back.stp", status);
    ASSERT_EQ(status, 0) << out;

    double before = 0, after = 0;
    const std::vector<Box> original = solidBoxes(dir, dir / name, before);
    const std::vector<Box> back = solidBoxes(dir, dir / "back.stp", after);
    const double tableVolume = qvxtest::corpusTableVolume(name);
    ASSERT_GT(tableVolume, 0);
    EXPECT_NEAR(after, tableVolume, 1e-4 * tableVolume);
    ASSERT_FALSE(original.empty());
    ASSERT_EQ(back.size(), original.size());
    // Every solid's box matches one of the original's within a thousandth of the model size.
    double size = 0;
    for (const Box& b : original)
        for (int k = 0; k < 3; ++k) size = std::max(size, b[k + 3] - b[k]);
    std::vector<bool> taken(original.size(), false);
    for (const Box& b : back) {
        bool found = false;
        for (size_t i = 0; i < original.size() && !found; ++i) {
            if (taken[i]) continue;
            bool near = true;
            for (int k = 0; k < 6; ++k) near = near && std::fabs(b[k] - original[i][k]) <= 1e-3 * size;
            if (near) taken[i] = found = true;
        }
        EXPECT_TRUE(found) << b[0] << " " << b[1] << " " << b[2] << " " << b[3] << " " << b[4] << " " << b[5];
    }
}
