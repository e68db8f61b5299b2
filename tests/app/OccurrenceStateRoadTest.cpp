// Per-occurrence state through the real program: one occurrence hidden in the window leaves the
// view without that occurrence, and a console copy of a model file keeps every occurrence's
// hidden and colour state.
#include "foundation/SpTdbSTREAM.h"
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "support/ConsoleRoad.h"
#include "support/Corpus.h"

#include "WindowRoad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class OccurrenceWindowRoad : public qvxtest::WindowRoad {};

class OccurrenceStateRoad : public qvxtest::ConsoleRoad {
protected:
    OccurrenceStateRoad() : ConsoleRoad("quarvex-occurrence-") {}
    void TearDown() override
    {
        newModel();
        ConsoleRoad::TearDown();
    }
};

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Body2 of the trj6 assembly is placed several times; hiding its first occurrence in the window
// takes some pixels away and leaves the rest of the picture, which matches its small reference;
// showing all draws the first picture again.
TEST_F(OccurrenceWindowRoad, HidingOneOccurrenceTakesOnlyItOffTheView)
{
    QVX_REQUIRE_CORPUS(step, "step/trj6_as1-ec-214.stp");
    fs::copy_file(step, dir / "in.stp");
    ASSERT_EQ(run("size 160 120\nopen in.stp\nsnapshot shown.ppm\ncommand 32815\npick Body2\ncomplete\n"
                  "snapshot hidden.ppm\ncommand 32867\nsnapshot again.ppm\nquit\n"),
              0)
        << errors;
    const qvxtest::Picture shown = picture("shown.ppm"), hidden = picture("hidden.ppm");
    const size_t gone = qvxtest::differingPixels(shown, hidden);
    EXPECT_GT(gone, 0u) << "the occurrence is off the view";
    // One part among many: most of the model stays as it was drawn.
    EXPECT_LT(gone * 10, size_t(shown.width) * size_t(shown.height));

    const fs::path referencePath = fs::path(QVX_TEST_SOURCE_DIR) / "data" / "window-hidden-occurrence.ppm";
    if (std::getenv("QVX_UPDATE_REFERENCES"))
        fs::copy_file(dir / "hidden.ppm", referencePath, fs::copy_options::overwrite_existing);
    qvxtest::Picture reference;
    ASSERT_TRUE(qvxtest::readPpm(referencePath, reference));
    EXPECT_TRUE(qvxtest::matchesReference(hidden, reference));
    // Show All but Drawings brings the occurrence back: the first picture again.
    EXPECT_EQ(qvxtest::differingPixels(shown, picture("again.ppm")), 0u);
}

// The fixture writer's assembly: Hub hidden on [Root, Left], red on [Root, Right] and predefined
// colour 5 on [Root, Left], in that order. The copy read back holds that state as stored, and a
// copy of the copy is the same file, byte for byte. (The copy is longer than the fixture: the
// program's name table lists every type's ring, the fixture only the names it uses.)
TEST_F(OccurrenceStateRoad, AConsoleCopyKeepsEveryOccurrencesState)
{
    const fs::path seed = fs::path(QVX_TEST_SOURCE_DIR) / ".." / "modeldb" / "native-seeds" / "v230-assembly-state.qvx";
    ASSERT_TRUE(fs::exists(seed)) << seed;
    fs::copy_file(seed, dir / "state.qvx");
    int status = -1;
    std::string out = console("-i state.qvx -o copy.qvx", status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("[Warning]"), std::string::npos) << out;
    out = console("-i copy.qvx -o again.qvx", status);
    ASSERT_EQ(status, 0) << out;
    const std::string copy = fileText(dir / "copy.qvx");
    EXPECT_EQ(fileText(dir / "again.qvx"), copy);

    newModel();
    SpTdbREADstream in(reinterpret_cast<const uint8_t*>(copy.data()), copy.size());
    ASSERT_TRUE(docData.readNativeFile(in, u"copy.qvx"));
    const SpTdbENTITY* hub = docData.currentModel->names.findEntityByName(u"Hub0");
    ASSERT_NE(hub, nullptr);
    const std::vector<std::u16string> left = {u"Root0", u"Left0"}, right = {u"Root0", u"Right0"};
    EXPECT_EQ(qvxtest::storedPaths(hub, "blnkPth"), (std::vector<qvxtest::StoredPath>{{left, nullptr}}));
    const std::vector<qvxtest::StoredPath> colored = qvxtest::storedPaths(hub, "clrPth");
    ASSERT_EQ(colored.size(), 2u);
    EXPECT_EQ(colored[0].instances, right);
    ASSERT_NE(colored[0].color, nullptr);
    EXPECT_EQ((std::vector<float>{colored[0].color->red, colored[0].color->green, colored[0].color->blue}),
              (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(colored[1], (qvxtest::StoredPath{left, colorTable.predefinedColor(5)}));
}
