// Hiding through the batch test drive on the trj6 assembly: one occurrence of a part picked
// inside the assembly is hidden and the VRML written leaves out exactly that occurrence's faces,
// while the STEP written keeps every occurrence. The face sets are counted by view3dscene's
// tovrmlx3d reading our VRML, the faces of the solid occurrences by Open CASCADE reading our
// STEP, against the faces of every solid occurrence Open CASCADE finds in the input.
#include "iges/OcctRead.h"
#include "support/ConsoleRoad.h"
#include "support/Corpus.h"
#include "support/PeerDraw.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The face sets tovrmlx3d finds in the file; -1 when it cannot read it.
int peerFaceSets(const fs::path& file)
{
    int status = -1;
    const std::string xml = qvxtest::runShell("tovrmlx3d '" + file.string() + "' --encoding xml 2>/dev/null", &status);
    if (status != 0) return -1;
    int count = 0;
    for (size_t at = xml.find("<IndexedFaceSet"); at != std::string::npos; at = xml.find("<IndexedFaceSet", at + 1))
        ++count;
    return count;
}

} // namespace

class HideRoad : public qvxtest::ConsoleRoad {
protected:
    HideRoad() : ConsoleRoad("quarvex-hide-") {}
};

TEST_F(HideRoad, OneOccurrenceLeavesTheVrml)
{
    QVX_REQUIRE_CORPUS(step, "step/trj6_as1-ec-214.stp");
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    if (std::system("command -v tovrmlx3d >/dev/null 2>&1") != 0) GTEST_SKIP() << "tovrmlx3d absent";
    fs::copy_file(step, dir / "in.stp");
    // The faces of each solid occurrence, as "OCC n".
    const auto solidFaces = [&](const fs::path& file) {
        return qvxtest::keyedNumbers(
            qvxtest::drawOutput(dir, qvxtest::drawRead(file) +
                                         "foreach so [explode s so] { puts \"OCC [llength [explode $so f]]\" }"),
            "OCC");
    };
    const std::vector<double> occurrences = solidFaces(dir / "in.stp");
    ASSERT_FALSE(occurrences.empty());
    int total = 0;
    for (double n : occurrences) total += int(n);

    // Body2, a part of seven faces placed several times; its first occurrence is picked.
    const struct Case {
        const char* script;
        int hiddenFaces;
    } cases[] = {{"# nothing hidden\n", 0}, {"command 32815\npick Body2\ncomplete\n", 7}};
    for (const Case& c : cases) {
        std::ofstream(dir / "script.txt") << c.script;
        int status = -1;
        const std::string out = console("-i in.stp -o out.wrl", status, "script.txt");
        ASSERT_EQ(status, 0) << out;
        ASSERT_EQ((console("-i in.stp -o out.stp", status, "script.txt"), status), 0);
        if (c.hiddenFaces > 0) {
            EXPECT_NE(out.find("[Info]:Body2 [Body]\n"), std::string::npos) << out;
            EXPECT_GE(std::count(occurrences.begin(), occurrences.end(), double(c.hiddenFaces)), 2);
        }
        EXPECT_EQ(peerFaceSets(dir / "out.wrl"), total - c.hiddenFaces) << c.script;
        // Hiding is a view state the STEP file has no place for: it keeps every occurrence.
        EXPECT_EQ(solidFaces(dir / "out.stp"), occurrences) << c.script;
    }
}
