// Markups made through the commands of the Markup menu, with the text entry the markup text dialog
// drives: at a clicked window position (the click's pixels, no leader), in each window corner (its
// code, no leader), and beside a picked point, a point on a curve and a point on a surface (that
// point, one leader, the click's pixels); a markup exists from the first typed text, OK keeps it,
// Cancel and OK on an emptied text take it away again. Then dragging and changing the text of
// markups already made.
#include "measure/MarkupOperations.h"
#include "foundation/CodePage.h"
#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "measure/MarkupEditing.h"
#include "support/LogCapture.h"
#include "display/pick/SpToperMANAGER.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "support/RoundSurfaces.h"
#include "tests/measure/LabelDimensionFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class Markup : public qvxtest::LabelDimensionTest {
protected:
    void SetUp() override
    {
        LabelDimensionTest::SetUp();
        const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
        new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), model, u"Line");
        new SpTdbTOPpt(1, 2, 3, model, u"P");
        const qvxtest::RoundSurfaces round = qvxtest::makeRoundSurfaces();
        new SpTdbTOPbsplSRF(round.torus, model, u"Torus");
        cylinder.reset(round.cylinder);
        sphere.reset(round.sphere);
        sizeTheModel();
    }
    void TearDown() override
    {
        operationManager.cancelAll();
        LabelDimensionTest::TearDown();
    }
    std::vector<SpTdbMARKUP*> markups() const
    {
        std::vector<SpTdbMARKUP*> found;
        for (int32_t i = 0; i < model->entities.count; ++i)
            if (SpTdbTOPent* e = model->entities.items[i]; e && e->type == kTypeMarkup)
                found.push_back(static_cast<SpTdbMARKUP*>(e));
        return found;
    }
    std::unique_ptr<SpTgeomBSPLsrf> cylinder, sphere;
};

} // namespace

TEST_F(Markup, EachPlacementKeepsItsTextAfterOk)
{
    struct Case {
        const char* name;
        std::vector<std::string> drive;
        int32_t anchor;
        int32_t x, y;
        bool leader;
        std::vector<double> at;
    };
    const Case cases[] = {
        {"window position", {"command 32964", "click 400 300"}, kAnchorScreen, 400, 300, false, {0, 0, 0}},
        {"lower left", {"command 33116"}, kAnchorLowerLeft, 0, 0, false, {0, 0, 0}},
        {"lower right", {"command 33118"}, kAnchorLowerRight, 0, 0, false, {0, 0, 0}},
        {"upper right", {"command 33117"}, kAnchorUpperRight, 0, 0, false, {0, 0, 0}},
        {"upper left", {"command 33114"}, kAnchorUpperLeft, 0, 0, false, {0, 0, 0}},
        {"a point", {"command 32965", "pick P", "click 120 80"}, kAnchorScreen, 120, 80, true, {1, 2, 3}},
        {"a curve", {"command 32966", "pick Line 4 0 0", "click 30 40"}, kAnchorScreen, 30, 40, true, {4, 0, 0}},
        {"a surface", {"command 32967", "pick Torus 13 0 0", "click 50 60"}, kAnchorScreen, 50, 60, true, {13, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = markups().size();
        drive(c.drive);
        EXPECT_EQ(markups().size(), before) << "nothing before the first text";
        ASSERT_TRUE(typeMarkupText({u"First", u"Second line"}));
        SpTdbMARKUP* made = markupBeingTyped();
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(markups().size(), before + 1);
        ASSERT_TRUE(confirmMarkupText());
        EXPECT_EQ(operationManager.currentOperation(), nullptr) << "the text completes the operation";
        ASSERT_EQ(markups().size(), before + 1);
        EXPECT_EQ(markups().back(), made);
        EXPECT_EQ(made->anchor, c.anchor);
        EXPECT_EQ(made->screenX, c.x);
        EXPECT_EQ(made->screenY, c.y);
        EXPECT_EQ(made->leaders.count, c.leader ? 1 : 0);
        qvxtest::expectNear({made->attachPoint[0], made->attachPoint[1], made->attachPoint[2]}, c.at, 1e-6);
        ASSERT_EQ(made->texts.count, 2);
        EXPECT_EQ(made->texts.items[0].text.toUtf8(), "First");
        EXPECT_EQ(made->texts.items[1].text.toUtf8(), "Second line");
    }
}

TEST_F(Markup, CancelAndAnEmptyOkLeaveNothing)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> last;
        bool cancel;
    };
    const Case cases[] = {
        {"cancelled while typing", {u"Note"}, true},
        {"the text typed and deleted again", {u""}, false},
        {"only blanks left", {u"  ", u""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive({"command 32964", "click 10 20"});
        ASSERT_TRUE(typeMarkupText({u"Note"}));
        ASSERT_EQ(markups().size(), 1u);
        ASSERT_TRUE(typeMarkupText(c.last));
        if (c.cancel)
            drive({"cancel"});
        else
            ASSERT_TRUE(confirmMarkupText());
        EXPECT_TRUE(markups().empty());
        EXPECT_EQ(operationManager.currentOperation(), nullptr);
        EXPECT_EQ(markupBeingTyped(), nullptr);
    }
    EXPECT_FALSE(typeMarkupText({u"late"})) << "no markup operation waits for text";
}

// In an 800 x 600 view a window markup at (100, 200) follows the mouse's way while the text stays
// at least 10 pixels inside the right and bottom edges and inside the left and top ones.
TEST_F(Markup, DragKeepsTheTextInsideTheViewMargin)
{
    struct Case {
        int32_t dx, dy;
        bool moved;
    };
    const Case cases[] = {{30, 0, true}, {690, 390, true}, {695, 0, false}, {0, 395, false}, {-100, -200, true},
                          {-101, 0, false}, {0, -201, false}};
    for (const Case& c : cases) {
        SpTdbMARKUP markup;
        markup.screenX = 100;
        markup.screenY = 200;
        EXPECT_EQ(moveMarkupText(markup, 100, 200, c.dx, c.dy, 800, 600), c.moved) << c.dx << ", " << c.dy;
        EXPECT_EQ(markup.screenX, c.moved ? 100 + c.dx : 100);
        EXPECT_EQ(markup.screenY, c.moved ? 200 + c.dy : 200);
    }
}

// Modify Markup Text replaces the lines as they are typed; Cancel gives the old ones back. A markup
// in the Korean font is refused under code page 1252, with the message, and taken under 949.
TEST_F(Markup, ModifyReplacesTheTextAndCancelGivesItBack)
{
    drive({"command 32964", "click 10 20"});
    ASSERT_TRUE(typeMarkupText({u"Old"}));
    ASSERT_TRUE(confirmMarkupText());
    ASSERT_EQ(markups().size(), 1u);
    SpTdbMARKUP* note = markups()[0];
    note->setName(&model->names, u"Note");
    const auto firstLine = [&] { return note->texts.count > 0 ? note->texts.items[0].text.toUtf8() : std::string(); };

    drive({"command 32969", "pick Note"});
    ASSERT_TRUE(typeMarkupText({u"New"}));
    EXPECT_EQ(firstLine(), "New");
    drive({"cancel"});
    EXPECT_EQ(firstLine(), "Old");
    ASSERT_EQ(markups().size(), 1u);

    drive({"command 32969", "pick Note"});
    ASSERT_TRUE(typeMarkupText({u"Newer", u"Two"}));
    ASSERT_TRUE(confirmMarkupText());
    EXPECT_EQ(firstLine(), "Newer");
    EXPECT_EQ(note->texts.count, 2);
    EXPECT_EQ(operationManager.currentOperation(), nullptr);

    const int saved = ansiCodePage();
    note->texts.items[0].font = 7;
    struct Case {
        int codePage;
        bool taken;
    };
    for (const Case c : {Case{1252, false}, Case{949, true}}) {
        SCOPED_TRACE(c.codePage);
        ASSERT_TRUE(setAnsiCodePage(c.codePage));
        qvxtest::LogToString log;
        drive({"command 32969", "pick Note"});
        EXPECT_EQ(log.str().find("Cannot modify Japanese text in English setup.") != std::string::npos, !c.taken)
            << log.str();
        const SpTargLIST* picks = operationManager.currentOperation() ? operationManager.currentOperation()->results(0)
                                                                      : nullptr;
        EXPECT_EQ(picks && picks->count == 1, c.taken);
        drive({"cancel"});
    }
    setAnsiCodePage(saved);
}

// The point markup shows the pickable-vertex markers for its pick; however it ends, picked,
// cancelled before the pick or after, none stay in the overlay lists.
TEST_F(Markup, ThePointMarkupTakesItsVertexMarkersAway)
{
    const auto markers = [](SpTdrawITEMlist& list) {
        int32_t n = 0;
        for (int32_t i = 0; i < list.count; ++i) n += list.items[i] && list.items[i]->kind == kItemPickVertices;
        return n;
    };
    const std::vector<std::vector<std::string>> roads = {
        {"command 32965", "cancel"},
        {"command 32965", "pick P", "cancel"},
        {"command 32965", "pick P", "click 10 20"},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.back());
        drive({road[0]});
        EXPECT_EQ(markers(displaySettings.overlayDrawItems), 1);
        drive(std::vector<std::string>(road.begin() + 1, road.end()));
        if (road.back() != "cancel") {
            ASSERT_TRUE(typeMarkupText({u"Here"}));
            ASSERT_TRUE(confirmMarkupText());
        }
        EXPECT_EQ(operationManager.currentOperation(), nullptr);
        EXPECT_EQ(markers(displaySettings.overlayDrawItems), 0);
        EXPECT_EQ(markers(displaySettings.overlayPickItems), 0);
    }
}
