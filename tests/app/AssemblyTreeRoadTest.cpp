// The Assembly View in the real window under Xvfb, driven by QUARVEX_SCRIPT on the corpus STEP
// assembly: the dialog shows over the frame, Find By Name selects an occurrence and highlights it
// in the view, Hide and Show from the tree take that occurrence away and bring back the picture
// the view had, Change Instance Color reddens fewer pixels than colouring every object, and
// File New closes the dialog.
#include "WindowRoad.h"
#include "support/PeerDraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qvxtest;

class AssemblyTreeRoad : public WindowRoad {
protected:
    void SetUp() override
    {
        WindowRoad::SetUp();
        if (IsSkipped()) return;
        file = corpusFile("step/trj6_as1-ec-214.stp").string();
        if (file.empty()) GTEST_SKIP() << "corpus file step/trj6_as1-ec-214.stp is missing";
    }
    // Isometric, where the placed brackets stand in front.
    int drive(const std::string& lines) { return run("size 320 240\nopen " + file + "\ncommand 33056\n" + lines); }
    // The native file NAME.qvx, read through the batch road and written there as STEP, and the
    // window's own NAME.stp hold the same count of placed solids for Open CASCADE.
    void expectSolidsInBothFiles(const std::string& name, double solids)
    {
        SCOPED_TRACE(name);
        int status = -1;
        const std::string out = runShell("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + (dir / "config").string() +
                                             "' '" + QVX_QUARVEX_EXE + "' -console -i " + name + ".qvx -o " + name +
                                             "-back.stp",
                                         &status);
        ASSERT_EQ(status, 0) << out;
        const std::string peer =
            drawOutput(dir, drawRead(dir / (name + ".stp"), "w") + drawRead(dir / (name + "-back.stp"), "b") +
                                "puts \"SOLIDS [llength [explode w so]] [llength [explode b so]]\"\n");
        EXPECT_EQ(keyedNumbers(peer, "SOLIDS"), (std::vector<double>{solids, solids})) << peer;
    }
    // Saves natively as NAME.qvx and writes NAME.stp from the window; after the first save the
    // program asks whether to save to that file again: No, then the name.
    static std::string saveBoth(const std::string& name, bool again)
    {
        return std::string(again ? "answer no\n" : "") + "file " + name + ".qvx\ncommand 57603\nfile " + name +
               ".stp\ncommand 32861\n";
    }
    std::string file;
};

} // namespace

TEST_F(AssemblyTreeRoad, TreeCommandsActOnTheFoundOccurrenceOnly)
{
    // Find By Name starts again after each command, which forgets the search.
    const std::string find = "field 1101 L-Bracket\nbutton 1105\n";
    ASSERT_EQ(drive("capture before\ncommand 32847\ncapture with-tree\nsnapshot shown\n" + find +
                    "snapshot selected\n"
                    "answer 33049\nnode caret right\nsnapshot hidden\n" +
                    find + "answer 33200\nnode caret right\nsnapshot reshown\n" + find +
                    "answer 33048\nanswer 255,0,0 slider:0\nnode caret right\nsnapshot instance-red\n"
                    "answer 255,0,0 slider:0\ncommand 32811\ncommand 32903\nsnapshot all-red\npane log\nquit\n"),
              0)
        << errors;
    // The dialog stands over the frame's corner.
    EXPECT_GT(differingPixels(picture("before"), picture("with-tree")), 5000u);
    const Picture shown = picture("shown");
    EXPECT_GT(differingPixels(shown, picture("selected")), 0u) << "no highlight in the view";
    const size_t hidden = differingPixels(shown, picture("hidden"));
    EXPECT_GT(hidden, 0u);
    EXPECT_TRUE(matchesReference(picture("reshown"), shown));
    const size_t one = differingPixels(shown, picture("instance-red")), all = differingPixels(shown, picture("all-red"));
    EXPECT_GT(one, 0u);
    EXPECT_LT(one * 2, all) << "the colour reached more than the one occurrence";
    const std::string log = readText(dir / "log");
    EXPECT_NE(log.find("-------- Find By Name :"), std::string::npos) << log;
    EXPECT_EQ(log.find("No instances of L-Bracket are found."), std::string::npos) << log;
}

TEST_F(AssemblyTreeRoad, FileNewClosesTheTree)
{
    // The model goes: so does its tree (with what was cut from it), and a click on a node has
    // nothing to click.
    ASSERT_EQ(drive("command 32847\nnode 0\nanswer 33184\nnode 0 right\nanswer ok\ncommand 32784\nnode 0\nquit\n"), 4)
        << errors;
    EXPECT_NE(errors.find("script line 10: node: no assembly tree is open"), std::string::npos) << errors;
}

// On the corpus assembly of 18 placed solids: Make Instance on a nested nut-bolt assembly places
// its two solids once more at the top (two tops now share definitions, which Validate reports and
// Auto Fix regroups), Delete takes the plate away; the STEP file written after the edits holds
// 18 + 2 - 1 solids for Open CASCADE.
TEST_F(AssemblyTreeRoad, EditsFromTheTreeReachTheWrittenFile)
{
    if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw missing";
    const std::string mat = corpusFile("step/as1-oc-214-mat.stp").string();
    if (mat.empty()) GTEST_SKIP() << "corpus file step/as1-oc-214-mat.stp is missing";
    ASSERT_EQ(run("size 320 240\nopen " + mat +
                  "\ncommand 32847\n"
                  "field 1101 nut-bolt-assembly_1\nbutton 1105\nanswer 33187\nnode caret right\n"
                  "button 1251\nbutton 1255\n"
                  "field 1101 plate_1\nbutton 1105\nanswer 33050\nanswer yes\nnode caret right\n"
                  "file edited.stp\ncommand 32861\npane log\nquit\n"),
              0)
        << errors;
    const std::string log = readText(dir / "log");
    EXPECT_EQ(log.find("No instances of"), std::string::npos) << log;
    EXPECT_NE(log.find("nut-bolt-assembly [IGroup] referenced by nut-bolt-assemblyInst [Assembly]\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("-------- Auto Fix\nFixes to assemblies are performed.  The result is:\nNo invalid assemblies\n"),
              std::string::npos)
        << log;
    const std::string out = drawOutput(dir, drawRead(dir / "edited.stp") + "puts \"SOLIDS [llength [explode s so]]\"\n");
    EXPECT_EQ(keyedNumbers(out, "SOLIDS"), std::vector<double>{19}) << out << log;
}

// After each edit the model is saved natively and written as STEP from the window; each native
// file, read back through the batch road and written as STEP there, holds for Open CASCADE the
// solids the window's own file holds: 18 + 2 after Make Instance (the new top is written beside
// the first), one less after deleting the plate, the same after Auto Fix regroups the tops.
TEST_F(AssemblyTreeRoad, EachEditSavedNativelyReadsBackWithTheSameSolids)
{
    if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw missing";
    const std::string mat = corpusFile("step/as1-oc-214-mat.stp").string();
    if (mat.empty()) GTEST_SKIP() << "corpus file step/as1-oc-214-mat.stp is missing";
    ASSERT_EQ(run("size 320 240\nopen " + mat + "\ncommand 32847\n" +
                  "field 1101 nut-bolt-assembly_1\nbutton 1105\nanswer 33187\nnode caret right\n" + saveBoth("made", false) +
                  "field 1101 plate_1\nbutton 1105\nanswer 33050\nanswer yes\nnode caret right\n" +
                  saveBoth("deleted", true) + "button 1255\n" + saveBoth("fixed", true) + "pane log\nquit\n"),
              0)
        << errors;
    const struct {
        const char* name;
        double solids;
    } cases[] = {{"made", 20}, {"deleted", 19}, {"fixed", 19}};
    for (const auto& c : cases) expectSolidsInBothFiles(c.name, c.solids);
}

// The restructuring edits, each followed by both saves: the plate moved below the rod assembly
// and a nut-bolt assembly cut change no count (18); a new empty assembly holds nothing; pasting
// the nut-bolt assembly into it takes it out of the bracket assembly that both brackets place
// (two solids each) and places it once: 18 - 2 x 2 + 2 = 16.
TEST_F(AssemblyTreeRoad, EachRestructureSavedNativelyReadsBackWithTheSameSolids)
{
    if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw missing";
    const std::string mat = corpusFile("step/as1-oc-214-mat.stp").string();
    if (mat.empty()) GTEST_SKIP() << "corpus file step/as1-oc-214-mat.stp is missing";
    const auto onFound = [](const std::string& name, int command) {
        return "field 1101 " + name + "\nbutton 1105\nanswer " + std::to_string(command) + "\nnode caret right\n";
    };
    ASSERT_EQ(run("size 320 240\nopen " + mat + "\ncommand 32847\n" + onFound("plate_1", 33184) +
                  onFound("rod-assembly_1", 33226) + saveBoth("moved", false) + onFound("nut-bolt-assembly_1", 33184) +
                  saveBoth("cut", true) + "button 1207\n" + saveBoth("new", true) +
                  "answer 33186\nnode caret right\n" + saveBoth("pasted", true) + "pane log\nquit\n"),
              0)
        << errors;
    const struct {
        const char* name;
        double solids;
    } cases[] = {{"moved", 18}, {"cut", 18}, {"new", 18}, {"pasted", 16}};
    for (const auto& c : cases) expectSolidsInBothFiles(c.name, c.solids);
}

// With the tree open, a right click on an occurrence in the view selects its node: the tree's
// Query Property on the caret then reports what the view's reported there; renaming it from the
// view redoes the node's text in the tree (its picture changes, nothing else does).
TEST_F(AssemblyTreeRoad, TheViewsObjectMenuSelectsAndRenamesTheOccurrenceInTheTree)
{
    const std::string click = "mouse down right 160 120\nmouse up right 160 120\n";
    ASSERT_EQ(drive("command 32847\nanswer 1190\nanswer 33042\n" + click + "answer 33047\nnode caret right\n" +
                    "capture-dialog before.ppm Assembly View\nanswer 1190\nanswer 33103\nanswer Renamed\n" + click +
                    "capture-dialog after.ppm Assembly View\npane log\nquit\n"),
              0)
        << errors;
    const std::string log = readText(dir / "log");
    std::vector<std::string> labels;
    for (size_t at = log.find("-------- Query Property\n"); at != std::string::npos;
         at = log.find("-------- Query Property\n", at + 1)) {
        const size_t start = at + 24;
        labels.push_back(log.substr(start, log.find('\n', start) - start));
    }
    ASSERT_EQ(labels.size(), 2u) << log;
    EXPECT_EQ(labels[0], labels[1]) << log;
    EXPECT_GT(differingPixels(picture("before.ppm"), picture("after.ppm")), 0u);
}

// Show All but Drawings with the tree open: the occurrence hidden from the tree comes back in the
// view and its node loses the hidden icon (the tree's picture changes, by a few icons' worth).
TEST_F(AssemblyTreeRoad, ShowAllTakesTheHiddenIconOffTheTree)
{
    ASSERT_EQ(drive("command 32847\nfield 1101 L-Bracket\nbutton 1105\nanswer 33049\nnode caret right\n"
                    "capture-dialog hidden.ppm Assembly View\ncommand 32867\ncapture-dialog shown.ppm Assembly View\n"
                    "quit\n"),
              0)
        << errors;
    const size_t changed = differingPixels(picture("hidden.ppm"), picture("shown.ppm"));
    EXPECT_GT(changed, 0u);
    EXPECT_LT(changed, 4u * 16u * 16u);
}
