// Showing one group or layer alone on small models: two faces of a box listed in a group leave
// only those faces of it visible and every other entity hidden, a member placed twice in an
// assembly is visible on both occurrences with nothing beside it, a group's colour stands for
// its members, and an empty layer is reported and changes nothing.
#include "app/dialogs/SelectListDialogs.h"
#include "app/frame/FrameMenus.h"
#include "app/startup/LogHooks.h"
#include "app/view/ViewCommands.h"
#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/render/ShowOnlyFilters.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTlayer.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/edit/SpTblankENTITIES.h"
#include "operations/framework/CommandTable.h"
#include "support/LogCapture.h"
#include "../modeldb/AssemblyFixtures.h"
#include "../modeldb/BrepFixtures.h"

#include <gtest/gtest.h>

namespace {

class ShowOnlyFilters : public ::testing::Test {
protected:
    void SetUp() override
    {
        connectLogHooks();
        showOnlyHooks.showOnPath = [](SpTdbENTITY* e, const SpTdrawPATH* path) { showEntityOnPath(e, path, nullptr); };
        resetModelDisplayItems();
    }
    void TearDown() override
    {
        showOnlyHooks = SpTshowONLYhooks{};
        resetModelDisplayItems();
        displaySettings.groupColor = nullptr;
    }
};

} // namespace

TEST_F(ShowOnlyFilters, TwoFacesOfABodyShowAloneInTheirGroup)
{
    SpTdbMODEL model;
    const qvxtest::Polyhedron box = qvxtest::boxBody(model);
    SpTdbBODY* other = qvxtest::boxBody(model, 2, 2, 2).body;
    auto* group = new SpTdbGROUP(&model.names, u"Pair", 5);
    model.addGroup(group);
    group->addMember(box.faces[1]);
    group->addMember(box.faces[4]);
    SpTcolor* red = new SpTcolor(1, 0, 0);
    group->setColor(red);
    ASSERT_TRUE(showOnlyGroup(model, group, kShowGroup));
    EXPECT_EQ(displaySettings.displayMode, kShowGroup);
    EXPECT_FALSE(box.body->blanked);
    for (size_t i = 0; i < box.faces.size(); ++i) EXPECT_EQ(box.faces[i]->blanked, (i == 1 || i == 4) ? 0 : 1) << i;
    EXPECT_TRUE(other->blanked);
    ASSERT_EQ(displaySettings.modelDrawItems.count, 1);
    EXPECT_EQ(displaySettings.modelDrawItems.items[0]->kind, kItemGroup);
    EXPECT_EQ(displaySettings.modelPickItems.items[0]->kind, kItemGroup);
    EXPECT_EQ(displaySettings.groupColor, red) << "the group's colour stands for what it shows";
}

// Hub is placed on [Root, Left] and [Root, Right]; the loose point is hidden by the filter.
TEST_F(ShowOnlyFilters, AMemberPlacedTwiceIsVisibleOnEveryOccurrence)
{
    SpTdbMODEL model;
    qvxtest::CarAssembly car(model);
    auto* loose = new SpTdbTOPpt(5.0, 0.0, 0.0, &model, u"Loose");
    SpTlayer* layer = model.findOrAddLayer(u"Hubs", 5);
    layer->addEntity(car.hub);
    ASSERT_TRUE(showOnlyLayer(model, layer, kShowLayer));
    const SpTdrawPATH left = qvxtest::pathOf({car.root, car.left}), right = qvxtest::pathOf({car.root, car.right});
    EXPECT_FALSE(car.hub->isBlankedAlongPath(&left));
    EXPECT_FALSE(car.hub->isBlankedAlongPath(&right));
    EXPECT_TRUE(loose->blanked);
    EXPECT_EQ(displaySettings.modelDrawItems.items[0]->kind, kItemLayer);
}

TEST_F(ShowOnlyFilters, AnEmptyLayerIsReportedAndChangesNothing)
{
    SpTdbMODEL model;
    auto* point = new SpTdbTOPpt(0.0, 0.0, 0.0, &model, u"P");
    SpTlayer* layer = model.findOrAddLayer(u"Nothing", 5);
    qvxtest::LogToString log;
    EXPECT_FALSE(showOnlyLayer(model, layer, kShowLayer));
    EXPECT_EQ(log.str(), "Nothing [Layer] is emtpy\n");
    EXPECT_EQ(displaySettings.displayMode, kShowWholeModel);
    EXPECT_FALSE(point->blanked);
    EXPECT_EQ(displaySettings.modelDrawItems.items[0]->kind, kItemWholeModel);
}

// The list's ">" follows the selection; OK without one chooses nothing.
TEST(SelectList, TheMarkFollowsTheChoice)
{
    int a = 0, b = 0, c = 0;
    SpTselectLIST list;
    list.fill({{u"A", &a}, {u"B", &b}, {u"C", &c}}, &b);
    EXPECT_EQ(list.texts, (std::vector<std::u16string>{u"A", u">B", u"C"}));
    EXPECT_EQ(list.chosen(), std::vector<void*>{&b});
    list.select(2);
    EXPECT_EQ(list.texts, (std::vector<std::u16string>{u"A", u"B", u">C"}));
    list.select(-1);
    EXPECT_EQ(list.texts, (std::vector<std::u16string>{u"A", u"B", u"C"}));
    EXPECT_TRUE(list.chosen().empty());
    list.fill({{u"A", &a}}, nullptr);
    EXPECT_EQ(list.texts, std::vector<std::u16string>{u"A"}) << "nothing shown: nothing marked";
}

// A drawing alone: its item in both model lists, rotation kept to its plane, the switch said once.
TEST_F(ShowOnlyFilters, ADrawingShownAloneSaysTheRotationRuleOnlyOnTheWayIn)
{
    SpTdbMODEL model;
    auto* drawing = new SpTdbDRAWING(&model.names, u"Sheet", 1, 1);
    model.addDrawing(drawing);
    qvxtest::LogToString log;
    showOnlyDrawing(drawing, displaySettings.displayMode != kShowDrawing);
    showOnlyDrawing(drawing, displaySettings.displayMode != kShowDrawing);
    EXPECT_EQ(log.str(), "[Info]:Switch to Show A Drawing mode. Rotation is restricted on XY.\n");
    EXPECT_EQ(displaySettings.displayMode, kShowDrawing);
    EXPECT_NE(displaySettings.flags & kRotateInScreenPlane, 0);
    ASSERT_EQ(displaySettings.modelDrawItems.count, 1);
    EXPECT_EQ(displaySettings.modelDrawItems.items[0]->kind, kItemDrawing);
    EXPECT_EQ(displaySettings.modelPickItems.items[0]->kind, kItemDrawing);
    resetModelDisplayItems();
    displaySettings.flags &= ~kRotateInScreenPlane;
}

// The four kind filters of the Show menu on a model of a point, a closed box and a one-face sheet,
// the box hidden beforehand: each first shows everything again, then hides what its kind leaves
// out (the table by the entities' kinds), in its own display mode, the cosmetics let go.
TEST_F(ShowOnlyFilters, KindFiltersShowEverythingThenHideWhatTheyLeaveOut)
{
    registerShowOnlyCommands();
    SpTdbMODEL* model = newModel();
    auto* point = new SpTdbTOPpt(1, 1, 1, model, u"Loose");
    const qvxtest::Polyhedron box = qvxtest::boxBody(*model);
    box.body->kind = 1;
    const qvxtest::Polyhedron sheet =
        qvxtest::polyhedron(*model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    const struct Case {
        int32_t command, mode;
        bool pointHidden, boxHidden, sheetHidden;
    } cases[] = {
        {32873, kShowOnlyWireframe, false, true, true},
        {32871, kHideWireframe, true, false, false},
        {32872, kHideAnnotations, false, false, false},
        {32874, kShowOnlySolids, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        box.body->blanked = 1;
        const double at[3] = {0, 0, 0};
        appendCosmetic(new SpTcosmeticPOINT(at));
        qvxtest::LogToString log;
        ASSERT_TRUE(isCommandEnabled(c.command));
        runCommand(c.command);
        EXPECT_EQ(displaySettings.displayMode, c.mode);
        EXPECT_EQ(point->blanked != 0, c.pointHidden);
        EXPECT_EQ(box.body->blanked != 0, c.boxHidden);
        EXPECT_EQ(sheet.body->blanked != 0, c.sheetHidden);
        EXPECT_EQ(cosmeticCount(), 0);
    }
    newModel();
}

// The Show menu marks Show Only A View from File and Show Only A Drawing while their mode is in
// force, and no other mode; the group and layer items carry no mark.
TEST_F(ShowOnlyFilters, TheViewAndDrawingItemsAreCheckedWhileTheirModeIsInForce)
{
    const int32_t saved = displaySettings.displayMode;
    const struct {
        int32_t mode;
        bool view, drawing;
    } cases[] = {{kShowWholeModel, false, false}, {kShowGroup, false, false}, {kShowView, true, false},
                 {kShowDrawing, false, true}, {kShowOnlySolids, false, false}};
    for (const auto& c : cases) {
        displaySettings.displayMode = c.mode;
        bool view = !c.view, drawing = !c.drawing, group = false;
        EXPECT_TRUE(frameCommandCheck(kCommandShowOnlyView, view));
        EXPECT_TRUE(frameCommandCheck(kCommandShowOnlyDrawing, drawing));
        EXPECT_EQ(view, c.view) << c.mode;
        EXPECT_EQ(drawing, c.drawing) << c.mode;
        EXPECT_FALSE(frameCommandCheck(kCommandShowOnlyGroup, group));
    }
    displaySettings.displayMode = saved;
}
