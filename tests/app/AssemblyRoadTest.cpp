// The Assembly menu and Delete through the batch test drive on a STEP assembly of 18 placed parts
// (5 distinct): Open CASCADE reads the written file and counts its placed solids, and the box of
// each must be one of the boxes it gives the placed solids of the original file.
#include "support/ConsoleRoad.h"
#include "support/Corpus.h"
#include "support/PeerDraw.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Box = std::array<double, 6>;

class AssemblyRoad : public qvxtest::ConsoleRoad {
protected:
    AssemblyRoad() : ConsoleRoad("quarvex-assembly-") {}
};

// The boxes of every placed solid of the STEP file, as Open CASCADE reads it.
std::vector<Box> peerSolidBoxes(const fs::path& folder, const fs::path& file)
{
    const std::string text = qvxtest::drawOutput(
        folder, qvxtest::drawRead(file) + "foreach so [explode s so] { puts \"BOX [bounding -optimal $so]\" }\n");
    const std::vector<double> v = qvxtest::keyedNumbers(text, "BOX");
    std::vector<Box> boxes;
    for (size_t i = 0; i + 5 < v.size(); i += 6) boxes.push_back({v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5]});
    return boxes;
}

bool sameBox(const Box& a, const Box& b)
{
    for (int k = 0; k < 6; ++k)
        if (std::abs(a[k] - b[k]) > 1e-4) return false;
    return true;
}

// Each written box matched to an original one, each original used `times` times at most.
bool everyBoxPlaced(const std::vector<Box>& written, const std::vector<Box>& original, int times)
{
    std::vector<int> used(original.size(), 0);
    for (const Box& w : written) {
        size_t i = 0;
        while (i < original.size() && (used[i] >= times || !sameBox(w, original[i]))) ++i;
        if (i == original.size()) return false;
        ++used[i];
    }
    return true;
}

} // namespace

TEST_F(AssemblyRoad, FlattenAndDuplicateKeepEveryPlacedPartWhereItWas)
{
    QVX_REQUIRE_CORPUS(step, "step/trj6_as1-ec-214.stp");
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw absent";
    fs::copy_file(step, dir / "as1.stp");
    const std::vector<Box> original = peerSolidBoxes(dir, dir / "as1.stp");
    ASSERT_EQ(original.size(), 18u);
    const struct Case {
        const char* what;
        const char* script;
        size_t solids;
        int timesEach;
    } cases[] = {
        // Flattened, then the assembly deleted: one body per placed part, where it was placed.
        {"flatten", "command 32848\npick #1\ncommand 32812\npick #1\ncomplete\n", 18, 1},
        // The source stays beside its duplicate: every placed part twice.
        {"duplicate", "command 32849\npick #1\n", 36, 2},
        // The source stays beside its flattened copies.
        {"flatten kept", "command 32848\npick #1\n", 36, 2},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / "script.txt") << c.script;
        int status = -1;
        const std::string out = console("-i as1.stp -o written.stp", status, "script.txt");
        ASSERT_EQ(status, 0) << c.what << "\n" << out;
        const std::vector<Box> written = peerSolidBoxes(dir, dir / "written.stp");
        EXPECT_EQ(written.size(), c.solids) << c.what;
        EXPECT_TRUE(everyBoxPlaced(written, original, c.timesEach)) << c.what;
    }
}

TEST_F(AssemblyRoad, ExtractPartsAddsEachDistinctPartOnce)
{
    QVX_REQUIRE_CORPUS(step, "step/trj6_as1-ec-214.stp");
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw absent";
    fs::copy_file(step, dir / "as1.stp");
    std::ofstream(dir / "script.txt") << "command 32850\npick #1\n";
    int status = -1;
    const std::string out = console("-i as1.stp -o written.stp", status, "script.txt");
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[Info]:5 parts are copied in local coordinates."), std::string::npos) << out;
    // The 18 placements of the source and one copy of each of its 5 parts.
    EXPECT_EQ(peerSolidBoxes(dir, dir / "written.stp").size(), 23u);
}
