// The typed-input dialogs in the window, their OK and Cancel pressed by the script on the corpus
// screw: the scale and rotation they feed are checked on the STEP file written afterwards, by
// Open CASCADE against the screw's figures worked by hand. The Flip Direction dialog of a
// coordinate system made from picks on the corpus cube, checked by a corner located in it.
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

// The cube from -10 to 10 on every axis: a system from its corner (-10, -10, -10) with x toward
// (10, -10, -10) and the y reference toward (-10, 10, -10), each direction's dialog answered; the
// far corner (10, 10, 10) lies 20 along each world axis from the origin.
class FlipDirectionRoad : public qvxtest::WindowRoad {};

TEST_F(FlipDirectionRoad, TheDialogOfEachDirectionTurnsItOver)
{
    const std::string cube = qvxtest::corpusFile("step/bug25169_box-openshell.stp").string();
    if (!fs::exists(cube)) GTEST_SKIP() << "corpus file step/bug25169_box-openshell.stp is missing";
    const struct Case {
        const char* xAnswer;
        const char* yAnswer;
        const char* located; // x = (+-1, 0, 0), y the reference's part across x, z = x cross y
    } cases[] = {
        {"ok", "ok", "(20.0000 20.0000 20.0000)"},
        // x = (-1, 0, 0), y = (0, 1, 0), z = (0, 0, -1).
        {"flip", "ok", "(-20.0000 20.0000 -20.0000)"},
        // x = (1, 0, 0), y = (0, -1, 0), z = (0, 0, -1).
        {"1", "flip", "(20.0000 -20.0000 -20.0000)"},
        // The buttons' ids as the answers.
        {"1207", "1207", "(-20.0000 -20.0000 20.0000)"},
    };
    std::string script;
    for (const Case& c : cases)
        script += std::string("command 33155\npick #1 -10 -10 -10\nanswer ") + c.xAnswer + "\npick #1 10 -10 -10\nanswer " +
                  c.yAnswer + "\npick #1 -10 10 -10\ncommand 32924\npick #1 10 10 10\n";
    ASSERT_EQ(run(script + "pane pane.txt\nquit\n", "'" + cube + "'"), 0) << errors;
    const std::string pane = qvxtest::readText(dir / "pane.txt");
    size_t from = 0;
    for (const Case& c : cases) {
        from = pane.find(std::string("is located at ") + c.located, from);
        ASSERT_NE(from, std::string::npos) << c.xAnswer << " " << c.yAnswer << "\n" << pane;
    }
    // Unanswered, the dialog stops the script: it was shown.
    EXPECT_EQ(run("command 33155\npick #1 -10 -10 -10\npick #1 10 -10 -10\nquit\n", "'" + cube + "'"), 4);
    EXPECT_NE(errors.find("script line 3: no answer for the dialog"), std::string::npos) << errors;
}

} // namespace
