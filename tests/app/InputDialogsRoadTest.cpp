// The typed-input dialogs in the window, their OK and Cancel pressed by the script on the corpus
// screw: the scale and rotation they feed are checked on the STEP file written afterwards, by
// Open CASCADE against the screw's figures worked by hand.
#include "WindowRoad.h"
#include "support/PeerDraw.h"

namespace {

namespace fs = std::filesystem;
using qvxtest::ScrewWindowRoad;

class InputDialogsRoad : public ScrewWindowRoad {
protected:
    // DRAW's volume and tight box of a STEP file.
    std::vector<double> peerFigures(const fs::path& file)
    {
        const std::string text = qvxtest::drawOutput(dir, "testreadstep {" + file.string() + "} s\n" +
                                                              "puts \"FIG [lindex [vprops s] 2] [bounding s -optimal]\"");
        return qvxtest::keyedNumbers(text, "FIG");
    }
};

TEST_F(InputDialogsRoad, OkAndCancelFeedTheOperationsTheirValues)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is missing";
    // Scale: the centre dialog's OK takes its 0, 0, 0; an empty factor is refused and asked for
    // again in a new dialog, which the typed 2 fills. Rotate: the point-and-direction dialog's OK
    // takes the X axis through the origin, then 90 degrees. Move: Cancel ends it unmoved.
    ASSERT_EQ(run("command 33084\npick #1\ncomplete\nbutton 1\nbutton 1\ntype 2\n"
                  "file scaled.stp\ncommand 32861\n"
                  "command 33082\npick #1\ncomplete\nbutton 1\ntype 90\n"
                  "command 33083\npick #1\ncomplete\nbutton 2\n"
                  "file turned.stp\ncommand 32861\n"
                  "pane pane.txt\nquit\n",
                  "'" + screw + "'"),
              0)
        << errors;
    const std::string pane = qvxtest::readText(dir / "pane.txt");
    EXPECT_NE(pane.find("[Error]:Invalid value"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("Objects are moved"), std::string::npos) << pane;

    const std::vector<double> original = peerFigures(screw);
    ASSERT_EQ(original.size(), 7u);
    const double volume = original[0];
    const double* box = original.data() + 1;
    const std::vector<double> scaled = peerFigures(dir / "scaled.stp");
    ASSERT_EQ(scaled.size(), 7u);
    EXPECT_NEAR(scaled[0], 8 * volume, 0.001 * 8 * volume);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(scaled[1 + k], 2 * box[k], 1e-3) << k;

    // A quarter turn about X: (x, y, z) goes to (x, -z, y).
    const std::vector<double> turned = peerFigures(dir / "turned.stp");
    ASSERT_EQ(turned.size(), 7u);
    EXPECT_NEAR(turned[0], 8 * volume, 0.001 * 8 * volume);
    const double expected[6] = {2 * box[0], -2 * box[5], 2 * box[1], 2 * box[3], -2 * box[2], 2 * box[4]};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(turned[1 + k], expected[k], 1e-3) << k;
}

} // namespace
