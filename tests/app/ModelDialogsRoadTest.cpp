// File New and File Open in the real window under Xvfb: the frame's title names the file read,
// and the dialogs made for the old model go with it: the assembly tree of the corpus assembly and
// the hole list of a plate that Open CASCADE's DRAW bores. After either road the test drive finds
// no such dialog to click (a click on a dialog still open would run on the freed model, which the
// sanitizers would catch).
#include "WindowRoad.h"
#include "support/PeerDraw.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qvxtest;

struct DialogCase {
    const char* name;
    std::string openDialog;  // lines that open the dialog on the model just opened
    std::string click;       // a line that clicks in the dialog
    std::string closedReply; // what the test drive says when the dialog is gone
    std::string cancelReply; // the answer to File > Open's question whether to cancel the operation
};

class ModelDialogsRoad : public WindowRoad {
protected:
    void SetUp() override
    {
        WindowRoad::SetUp();
        if (IsSkipped()) return;
        if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
        drawOutput(dir, drawBoredBlock("plate", 2) + "testwritestep {" + (dir / "plate.stp").string() + "} $tool\n");
        ASSERT_TRUE(fs::exists(dir / "plate.stp"));
        assembly = corpusFile("step/trj6_as1-ec-214.stp").string();
        if (assembly.empty()) GTEST_SKIP() << "corpus file step/trj6_as1-ec-214.stp is missing";
    }
    std::string assembly;
};

} // namespace

TEST_F(ModelDialogsRoad, NewAndOpenCloseTheTreeAndTheHoleList)
{
    const std::string plate = (dir / "plate.stp").string();
    const DialogCase dialogs[] = {
        {"tree", "open " + assembly + "\ncommand 32847\nnode 0\n", "node 0\n", "node: no assembly tree is open", ""},
        // The hole options' OK, then the plate picked: the list shows its two bores.
        {"hole list", "open " + plate + "\nanswer ok\ncommand 63053\npick #1\nholes click 0 1\n", "holes click 0 1\n",
         "holes: no hole list window is open", "answer yes\n"},
    };
    // New asks "Delete all?"; File > Open over the running hole list asks to cancel it first; the
    // test drive's open, like an open from the command line, comes without the open operation.
    const struct {
        const char* name;
        std::string lines;
        bool asksToCancel;
    } roads[] = {{"new", "answer ok\ncommand 32784\n", false},
                 {"open", "file " + plate + "\ncommand 32884\n", true},
                 {"drive's open", "open " + plate + "\n", false}};
    for (const DialogCase& dialog : dialogs)
        for (const auto& road : roads) {
            const std::string cancel = road.asksToCancel ? dialog.cancelReply : "";
            const std::string script =
                "size 320 240\n" + dialog.openDialog + cancel + road.lines + dialog.click + "quit\n";
            EXPECT_EQ(run(script), 4) << dialog.name << " " << road.name << ": " << errors;
            EXPECT_NE(errors.find(dialog.closedReply), std::string::npos) << dialog.name << " " << road.name << ": "
                                                                         << errors;
        }
}

// The frame's title names the file an open read, and File New takes the name away: the window of
// that title can be captured after the open and no longer after New.
TEST_F(ModelDialogsRoad, TheTitleNamesTheOpenFileUntilNew)
{
    const std::string titled = "capture-dialog " + (dir / "frame.ppm").string() + " Quarvex_v23.0 " +
                               (dir / "plate.stp").string() + "\n";
    EXPECT_EQ(run("size 320 240\nfile " + (dir / "plate.stp").string() + "\ncommand 32884\n" + titled +
                  "answer ok\ncommand 32784\n" + titled + "quit\n"),
              4);
    EXPECT_TRUE(fs::exists(dir / "frame.ppm"));
    EXPECT_NE(errors.find("script line 7: capture-dialog takes a path and the title of a shown window"),
              std::string::npos)
        << errors;
}
