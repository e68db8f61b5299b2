// Per-occurrence state through the real program: one occurrence hidden in the window leaves the
// view without that occurrence.
#include "support/Corpus.h"

#include "WindowRoad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class OccurrenceWindowRoad : public qvxtest::WindowRoad {};

} // namespace

// Body2 of the trj6 assembly is placed several times; hiding its first occurrence in the window
// takes some pixels away and leaves the rest of the picture, which matches its small reference.
TEST_F(OccurrenceWindowRoad, HidingOneOccurrenceTakesOnlyItOffTheView)
{
    QVX_REQUIRE_CORPUS(step, "step/trj6_as1-ec-214.stp");
    fs::copy_file(step, dir / "in.stp");
    ASSERT_EQ(run("size 160 120\nopen in.stp\nsnapshot shown.ppm\ncommand 32815\npick Body2\ncomplete\n"
                  "snapshot hidden.ppm\nquit\n"),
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
}
