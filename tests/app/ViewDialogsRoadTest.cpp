// The view's dialogs in the real window under Xvfb, driven by QUARVEX_SCRIPT: the background
// colour chosen, with the current colour giving way to the predefined colour farthest from it
// (worked by hand from the colour table) and a custom colour kept for the next chooser; the draw
// fineness applied to the model's pictures; the custom views dialog with its unique names and the
// view stack's buttons; the mouse help and, without a program to show it, the
// manual's full path.
#include "app/dialogs/SpTcustomVIEW.h"
#include "foundation/SpTdbSTREAM.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTlayer.h"
#include "support/Corpus.h"

#include "WindowRoad.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace qvxtest;

class ViewDialogsRoad : public WindowRoad {};

// Pixels of the picture equal to the colour.
size_t countColour(const Picture& picture, std::array<uint8_t, 3> colour)
{
    size_t count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) count += picture.at(x, y) == colour;
    return count;
}

TEST_F(ViewDialogsRoad, BackgroundColourAndCustomColours)
{
    // The background made red, the current colour: red (255, 0, 0) would vanish on it, and the
    // predefined colour farthest from red by 0.299 dr^2 + 0.587 dg^2 + 0.114 db^2 is cyan, colour 7
    // (distance 1; green, the next, 0.886). Then (10, 20, 30) is added to the custom colours in
    // one chooser and taken from them in the next.
    ASSERT_EQ(run("size 160 120\nanswer 255,0,0\ncommand 33029\nsnapshot red\n"
                  "answer 10,20,30 add 200,200,200\ncommand 33029\nsnapshot grey\n"
                  "answer custom:0\ncommand 33029\nsnapshot custom\n"
                  "answer cancel\ncommand 33029\nsnapshot cancelled\nanswer custom:0 slider:65\ncommand 32811\n"
                  "answer 1,2\ncommand 33029\nquit\n"),
              4);
    EXPECT_NE(errors.find("script line 17: answer 1,2 does not fit a dialog"), std::string::npos) << errors;
    const size_t all = 160 * 120;
    // The corner axes take a few hundred pixels of the 19,200.
    EXPECT_GT(countColour(picture("red"), {255, 0, 0}), all - 1000);
    EXPECT_GT(countColour(picture("grey"), {200, 200, 200}), all - 1000);
    EXPECT_GT(countColour(picture("custom"), {10, 20, 30}), all - 1000);
    EXPECT_GT(countColour(picture("cancelled"), {10, 20, 30}), all - 1000);

    // From the built-in colours again: the settings the first run wrote go.
    fs::remove(dir / "config" / "Quarvex_v23.0" / "settings.ini");
    ASSERT_EQ(run("answer 255,0,0\ncommand 33029\nquit\n"), 0) << errors;
    EXPECT_EQ(settings().at("BgrdColor"), "2");
    EXPECT_EQ(settings().at("CurColor"), "7");
}

// One flat facet seen face on, coloured all over with the current colour: opaque, then at 50 %
// translucency. Each of its pixels is then the even blend of the opaque picture's pixel and the
// background (192, 192, 192), as the blending pass forms it.
TEST_F(ViewDialogsRoad, ATranslucentCurrentColourIsBlendedOverTheBackground)
{
    std::ofstream(dir / "facet.stl") << "solid facet\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n"
                                        "   vertex 10 0 0\n   vertex 0 10 0\n  endloop\n endfacet\nendsolid facet\n";
    ASSERT_EQ(run("size 160 120\nopen facet.stl\ncommand 32851\nanswer 200,60,40 slider:0\ncommand 32811\n"
                  "command 32903\nsnapshot opaque\nanswer 200,60,40 slider:50\ncommand 32811\ncommand 32903\n"
                  "snapshot translucent\nquit\n"),
              0)
        << errors;
    const Picture opaque = picture("opaque"), translucent = picture("translucent");
    ASSERT_EQ(opaque.width, translucent.width);
    ASSERT_EQ(opaque.height, translucent.height);
    const std::array<uint8_t, 3> background{192, 192, 192};
    size_t facet = 0, offBlend = 0;
    // The corner axes in the lower left are left out.
    for (int y = 0; y < opaque.height; ++y)
        for (int x = 0; x < opaque.width; ++x) {
            const auto solid = opaque.at(x, y);
            if (solid == background || (x < 65 && y >= opaque.height - 65)) continue;
            ++facet;
            const auto blended = translucent.at(x, y);
            for (int k = 0; k < 3; ++k)
                if (std::abs(2 * int(blended[k]) - int(solid[k]) - int(background[k])) > 6) {
                    ++offBlend;
                    break;
                }
        }
    EXPECT_GT(facet, 2000u);
    EXPECT_EQ(offBlend, 0u);
}

TEST_F(ViewDialogsRoad, DrawFinenessRebuildsThePictures)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    // One step from the default curve fineness changes nothing; the coarsest surface fineness
    // shows the faces' facets.
    ASSERT_EQ(run("size 160 120\nopen " + screw.string() + "\ncommand 33056\nsnapshot before\n"
                  "answer curve:81\ncommand 32781\nsnapshot curve\nanswer surface:10\ncommand 32781\n"
                  "snapshot coarse\nquit\n"),
              0)
        << errors;
    const Picture before = picture("before");
    EXPECT_EQ(differingPixels(before, picture("curve"), 0), 0u);
    EXPECT_GT(differingPixels(before, picture("coarse")), 50u);
}

TEST_F(ViewDialogsRoad, CustomViewsDialogOpensOnceAndNamesUniquely)
{
    // The second open keeps the first dialog; a name taken is refused with a box and asked
    // again; Push and Pop act on the view stack; after Done no dialog is left to press.
    ASSERT_EQ(run("command 33258\ncommand 33258\nanswer front\nbutton 1207\nanswer front\nanswer ok\nanswer back\n"
                  "button 1207\nbutton 1271\nbutton 1273\nbutton 1179\npane pane.txt\nbutton 1207\n"),
              4);
    EXPECT_NE(errors.find("script line 13: no open dialog has a button 1207"), std::string::npos) << errors;
    const std::string pane = readText(dir / "pane.txt");
    EXPECT_NE(pane.find("[Info]:View 0 pushed on stack.\n[Info]:View 0 is restored from stack.\n"), std::string::npos)
        << pane;
}

// The custom views' names in a model file, in the dialog's order; empty when it cannot be read.
std::vector<std::u16string> savedViewNames(const fs::path& file)
{
    std::vector<std::u16string> names;
    SpTdbMODEL* model = newModel();
    std::ifstream in(file, std::ios::binary);
    SpTdbREADstream stream(&in);
    if (in && docData.readNativeFile(stream, nullptr))
        for (SpTview* view : customViewsInListOrder(*model)) names.emplace_back(view->getName());
    newModel();
    return names;
}

TEST_F(ViewDialogsRoad, CustomViewsRestoreOnEveryClickAndRenameUniquely)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    // "front" is named zoomed in on the Front view, "iso" on Isometric (listed first): a click on
    // "front" brings its orientation and zoom back, and so does a second click after the view
    // moved, though the item is selected already. "iso" takes the name "Side"; "front" is then
    // refused it with a box.
    const std::string saved = (dir / "saved.qvx").string();
    ASSERT_EQ(run("size 160 120\nopen " + screw.string() + "\ncommand 32851\nwheel 600 80 60\nsnapshot front\n" +
                  "command 33258\nanswer front\nbutton 1207\ncommand 33056\nsnapshot iso\nanswer iso\nbutton 1207\n" +
                  "item 1\nsnapshot first\ncommand 33056\nitem 1\nsnapshot again\n" +
                  "item 0 Side\nanswer ok\nitem 1 Side\nanswer " + saved + "\ncommand 57603\nbutton 1179\nquit\n"),
              0)
        << errors;
    const Picture front = picture("front");
    EXPECT_GT(differingPixels(front, picture("iso")), 500u);
    EXPECT_TRUE(matchesReference(picture("first"), front));
    EXPECT_TRUE(matchesReference(picture("again"), front));
    EXPECT_EQ(savedViewNames(saved), (std::vector<std::u16string>{u"Side", u"front"}));
}

TEST_F(ViewDialogsRoad, NewAndOpenCloseTheCustomViewsAndClearTheViewStack)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    // New frees the model whose views the dialog lists: the dialog goes first, so no click can
    // restore a freed view; the view stack is emptied.
    ASSERT_EQ(run("command 33258\nanswer front\nbutton 1207\ncommand 32805\nanswer ok\ncommand 32784\n"
                  "pane pane.txt\nitem 0\n"),
              4);
    EXPECT_NE(errors.find("script line 8: item: no custom views dialog is open"), std::string::npos) << errors;
    const std::string pane = readText(dir / "pane.txt");
    const size_t pushed = pane.find("[Info]:View 0 pushed on stack.\n");
    ASSERT_NE(pushed, std::string::npos) << pane;
    EXPECT_NE(pane.find("-------- New\n[Info]:View stack is cleared.\n", pushed), std::string::npos) << pane;
    // Open Append closes the dialog too, and an Open leaves nothing to pop.
    ASSERT_EQ(run("command 33258\nanswer " + screw.string() + "\ncommand 32885\nitem 0\n"), 4);
    EXPECT_NE(errors.find("script line 4: item: no custom views dialog is open"), std::string::npos) << errors;
    ASSERT_EQ(run("open " + screw.string() + "\ncommand 32805\nopen " + screw.string() + "\ncommand 32806\n"), 4);
    EXPECT_NE(errors.find("script line 4: command 32806 is disabled"), std::string::npos) << errors;
}

TEST_F(ViewDialogsRoad, MouseHelpAndTheManualsPath)
{
    // Unanswered, each box fails the script with its text.
    ASSERT_EQ(run("command 32841\n"), 4);
    EXPECT_NE(errors.find("Rotate - drag pressed Left Mouse Button\nPan - drag pressed Middle (or Right) Mouse Button"),
              std::string::npos)
        << errors;
    if (fs::exists("/usr/bin/xdg-open") || fs::exists("/bin/xdg-open")) GTEST_SKIP() << "the manual would open";
    ASSERT_EQ(run("command 32842\n"), 4);
    const std::string page = fs::weakly_canonical(fs::path(QVX_TEST_SOURCE_DIR) / "../../data/manual.htm").string();
    EXPECT_NE(errors.find("Quarvex user's manual at " + page + "."), std::string::npos) << errors;
}

} // namespace
