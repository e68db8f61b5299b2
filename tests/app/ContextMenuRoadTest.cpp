// The object menu of a right click on the corpus screw in the real window under Xvfb, driven by
// QUARVEX_SCRIPT: Hide leaves the picture that the Show menu's hiding gives, after which the same
// click opens the background menu; Change Color on the face under the cursor or on the whole
// body gives the pixels that colouring every object gives; Change Name renames the body for the
// names the test drive picks by, asking again for a name that is taken; Delete answered No keeps
// the picture and answered Yes leaves the one the Show menu's hiding gives; Query Property reports
// a solid with the faces and edges Open CASCADE counts in the STEP file written from the model.
#include "WindowRoad.h"

#include "support/PeerDraw.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace {

using namespace qvxtest;

constexpr const char* kRightClick = "mouse down right 80 60\nmouse up right 80 60\n";

class ContextMenuRoad : public ScrewWindowRoad {
protected:
    // The screw from the front in a 160 x 120 view, its middle under (80, 60), then the lines.
    int drive(const std::string& lines) { return run("size 160 120\nopen " + screw + "\ncommand 32851\n" + lines); }
};

bool sameColour(const std::array<uint8_t, 3>& a, const std::array<uint8_t, 3>& b)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs(int(a[k]) - int(b[k])) > 3) return false;
    return true;
}

TEST_F(ContextMenuRoad, HideTakesTheBodyAwayAndTheSameClickThenOpensTheBackgroundMenu)
{
    // The screw has many faces: the face-or-body chooser comes first. Cancelled, no menu
    // follows (an unanswered menu would end the script); a cancelled menu leaves the highlight
    // until the next press. The last right click's release is line 28.
    const std::string lines = std::string("snapshot shown\nanswer cancel\n") + kRightClick +
                              "answer 1190\nanswer cancel\n" + kRightClick +
                              "snapshot lit\nmouse down left 2 2\nmouse up left 2 2\nsnapshot cleared\n"
                              "command 32815\npick #1\ncomplete\nsnapshot by-show-menu\ncommand 32867\n"
                              "answer 1190\nanswer 33044\n" +
                              kRightClick + "snapshot hidden\nanswer 33044\n" + kRightClick + "quit\n";
    ASSERT_EQ(drive(lines), 4) << errors;
    EXPECT_NE(errors.find("script line 28: answer 33044 is no enabled item of the menu"), std::string::npos)
        << errors;
    const Picture shown = picture("shown"), hidden = picture("hidden");
    EXPECT_GT(differingPixels(shown, picture("lit")), 0u);
    EXPECT_EQ(differingPixels(shown, picture("cleared")), 0u);
    EXPECT_GT(differingPixels(shown, hidden), 500u);
    EXPECT_TRUE(matchesReference(hidden, picture("by-show-menu")));
    // Where the screw stood the background shows, as in the corner.
    EXPECT_TRUE(sameColour(hidden.at(80, 60), shown.at(2, 2)));
}

TEST_F(ContextMenuRoad, ChangeColorOfTheBodyOrOfTheFaceUnderTheCursor)
{
    // Blue to the body, then Color All Objects with the same current colour; red to the face
    // under the cursor, then red to every object.
    ASSERT_EQ(drive(std::string("snapshot shown\nanswer 1190\nanswer 33043\nanswer 0,0,255 slider:0\n") + kRightClick +
                    "snapshot body\ncommand 32903\nsnapshot all-blue\n"
                    "answer 1189\nanswer 33043\nanswer 255,0,0 slider:0\n" +
                    kRightClick + "snapshot face\ncommand 32903\nsnapshot all-red\nquit\n"),
              0)
        << errors;
    const Picture shown = picture("shown"), body = picture("body"), face = picture("face");
    const Picture allRed = picture("all-red");
    EXPECT_GT(differingPixels(shown, body), 500u);
    EXPECT_TRUE(matchesReference(body, picture("all-blue")));
    // The face under the cursor is as red as the all-red screw there; the rest of the screw kept
    // its blue.
    EXPECT_TRUE(sameColour(face.at(80, 60), allRed.at(80, 60)));
    EXPECT_FALSE(sameColour(face.at(80, 60), body.at(80, 60)));
    const size_t faceOnly = differingPixels(body, face), everything = differingPixels(body, allRed);
    EXPECT_GT(faceOnly, 0u);
    EXPECT_LT(faceOnly * 2, everything) << faceOnly << " " << everything;
}

TEST_F(ContextMenuRoad, ChangeNameRenamesTheBodyForPicksByName)
{
    // Bolt, then Bolt again: taken, "Name exists already" answered, then Nut. Hiding by the name
    // Nut takes the screw away; the name Bolt is no longer anyone's (line 24 fails).
    const std::string lines = std::string("snapshot shown\nanswer 1190\nanswer 33103\nanswer Bolt\n") + kRightClick +
                              "answer 1190\nanswer 33103\nanswer Bolt\nanswer ok\nanswer Nut\n" + kRightClick +
                              "command 32815\npick Nut\ncomplete\npane names.txt\nsnapshot hidden\ncommand 32867\n"
                              "command 32815\npick Bolt\nquit\n";
    ASSERT_EQ(drive(lines), 4) << errors;
    EXPECT_NE(errors.find("script line 24:"), std::string::npos) << errors;
    EXPECT_NE(readText(dir / "names.txt").find("Nut [Body]"), std::string::npos) << readText(dir / "names.txt");
    const Picture shown = picture("shown");
    EXPECT_TRUE(sameColour(picture("hidden").at(80, 60), shown.at(2, 2)));
}

TEST_F(ContextMenuRoad, DeleteAskedNoKeepsTheBodyAndYesTakesItAway)
{
    // Select Body, Delete, then the question; the hidden picture comes from the Show menu's Hide
    // in a run of its own.
    ASSERT_EQ(drive("command 32815\npick #1\ncomplete\nsnapshot hidden\nquit\n"), 0) << errors;
    const std::string lines = std::string("snapshot shown\nanswer 1190\nanswer 33045\nanswer no\n") + kRightClick +
                              "snapshot kept\nanswer 1190\nanswer 33045\nanswer yes\n" + kRightClick +
                              "snapshot deleted\nquit\n";
    ASSERT_EQ(drive(lines), 0) << errors;
    const Picture shown = picture("shown");
    EXPECT_EQ(differingPixels(shown, picture("kept")), 0u);
    const Picture deleted = picture("deleted");
    EXPECT_GT(differingPixels(shown, deleted), 500u);
    EXPECT_TRUE(matchesReference(deleted, picture("hidden")));
}

TEST_F(ContextMenuRoad, QueryPropertyReportsTheBodyAsThePeerCountsIt)
{
    if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw absent";
    int status = -1;
    const std::string written = runShell("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + dir.string() + "' '" +
                                             QVX_QUARVEX_EXE + "' -console -i '" + screw + "' -o model.stp",
                                         &status);
    ASSERT_EQ(status, 0) << written;
    const std::string peer = drawOutput(dir, drawRead(dir / "model.stp") +
                                                 "regexp {FACE\\s*:\\s*(\\d+)} [nbshapes s] -> f\n"
                                                 "regexp {EDGE\\s*:\\s*(\\d+)} [nbshapes s] -> e\nputs \"COUNTS $f $e\"\n");
    const std::vector<double> counts = keyedNumbers(peer, "COUNTS");
    ASSERT_EQ(counts.size(), 2u) << peer;
    ASSERT_EQ(drive(std::string("answer 1190\nanswer 33042\n") + kRightClick + "pane report.txt\nquit\n"), 0) << errors;
    const std::string pane = readText(dir / "report.txt");
    EXPECT_NE(pane.find("-------- Query Property"), std::string::npos) << pane;
    EXPECT_NE(pane.find("[Body] : "), std::string::npos) << pane;
    EXPECT_NE(pane.find("The body has " + std::to_string(int(counts[0])) + " faces"), std::string::npos) << pane;
    EXPECT_NE(pane.find("The body has " + std::to_string(int(counts[1])) + " edges and "), std::string::npos) << pane;
    EXPECT_NE(pane.find("It is a solid."), std::string::npos) << pane;
}

} // namespace
