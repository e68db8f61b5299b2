// The main frame's menu table: every command reachable or waiting for its operation, the
// drawing-alone rule per display mode and the check marks read from the display flags.
#include "app/frame/CMainFrame.h"
#include "app/frame/FrameMenus.h"
#include "app/frame/RepeatableOperations.h"
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "operations/framework/CommandTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

class FrameMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // What the program registers before its window, then the window's own commands.
        registerRepeatableOperations();
        CMainFrame::registerFrameCommands();
        savedFlags = displaySettings.flags;
        savedMode = displaySettings.displayMode;
        savedMouse = viewState.mouseFlags;
    }
    void TearDown() override
    {
        displaySettings.flags = savedFlags;
        displaySettings.displayMode = savedMode;
        viewState.mouseFlags = savedMouse;
    }
    decltype(displaySettings.flags) savedFlags{};
    int32_t savedMode = 0;
    uint32_t savedMouse = 0;
};

// The commands greyed while a drawing is shown alone, as the menus' lists mark them.
const std::set<int32_t> kDrawingRuleIds = {
    32847, 32848, 32849, 32850,                                             // Assembly
    32894, 32944, 32939, 32834, 32934, 32972, 32943, 32942, 32941, 32920,   // Create
    32921, 32923, 32990, 32880, 32818,
    32973, 32936, 32927, 32928, 32931, 32932, 32937, 32938, 32952, 32946,   // Measure
    32953, 32954, 32983, 32984, 32985, 32986, 32988,
    32958, 32960, 32961, 32962, 32963, 32974,                               // Dimension
    32967,                                                                  // Markup
};

} // namespace

TEST_F(FrameMenus, TheBarHoldsTwelveMenusAndEachCommandOnce)
{
    const std::vector<std::string> titles(frameMenuTitles().begin(), frameMenuTitles().end());
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "Show", "&View", "Assembly", "Edit", "Create", "Measure",
                                                "Dimension", "Markup", "Inspect", "Options", "&Help"}));
    std::set<int32_t> ids, drawingRule;
    for (const SpTmenuITEM& item : frameMenuItems()) {
        EXPECT_TRUE(ids.insert(item.id).second) << item.id << " twice";
        EXPECT_NE(std::find(titles.begin() + 1, titles.end(), item.menu), titles.end()) << item.id;
        if (item.flags & kItemDrawingRule) drawingRule.insert(item.id);
    }
    EXPECT_EQ(drawingRule, kDrawingRuleIds);
    // Captions kept as the program spells them, blanks and typos included.
    EXPECT_STREQ(findFrameMenuItem(32848)->caption, "Flatten ");
    EXPECT_STREQ(findFrameMenuItem(33220)->caption, "Stitch Polygons  by Picking");
    EXPECT_STREQ(findFrameMenuItem(32928)->caption, "Picked Surfaces/Faces//Facets");
}

TEST_F(FrameMenus, CommandsWhoseOperationHasNotLandedAreListedAndGrey)
{
    // Shrinks to nothing as the operations land.
    const std::set<int32_t> waiting = {};
    std::set<int32_t> unknown;
    for (const SpTmenuITEM& item : frameMenuItems())
        if (!isCommandKnown(item.id)) unknown.insert(item.id);
    std::string listed;
    for (int32_t id : unknown) listed += std::to_string(id) + ", ";
    EXPECT_EQ(unknown, waiting) << listed;
    for (int32_t id : unknown) EXPECT_FALSE(isFrameCommandEnabled(id)) << id;
}

TEST_F(FrameMenus, ADrawingShownAloneGreysTheRuledCommandsAndNoOthers)
{
    // View and Edit commands without a rule of their own.
    const std::vector<int32_t> free = {32851, 32852, 33056, 33150, 32782, 32783, 32781, 32811, 32777, 32887,
                                       32775, 32776, 32779, 32903, 33028, 33157, 32812, 33159, 33077, 33078,
                                       33083, 33082, 33084, 32780, 32772, 32773, 32774};
    for (const int32_t mode : {int32_t(kShowWholeModel), int32_t(kShowView), int32_t(kShowDrawing)}) {
        displaySettings.displayMode = mode;
        for (const SpTmenuITEM& item : frameMenuItems())
            if (item.flags & kItemDrawingRule && mode == kShowDrawing) EXPECT_FALSE(isFrameCommandEnabled(item.id)) << item.id;
        for (int32_t id : free)
            if (isCommandKnown(id)) EXPECT_TRUE(isFrameCommandEnabled(id)) << id << " in mode " << mode;
    }
    // Outside the drawing mode a ruled command follows its own rule only.
    displaySettings.displayMode = kShowWholeModel;
    for (int32_t id : kDrawingRuleIds) EXPECT_EQ(isFrameCommandEnabled(id), isCommandEnabled(id)) << id;
}

TEST_F(FrameMenus, CheckMarksFollowTheDisplayFlagsModeAndMouse)
{
    struct Case {
        uint32_t flags;
        int32_t mode;
        uint32_t mouse;
        std::vector<int32_t> checked, unchecked;
    };
    const Case cases[] = {
        {0x1, kShowWholeModel, 0, {32777, 32800, 32793, 33031}, {32887, 32775, 33034, 33035, 32870, 32869, 32783}},
        // Hidden-line wire is wire with the hidden-line bit: only its own item shows the mark.
        {0x200001, kShowWholeModel, 0, {32887}, {32777}},
        {0x2 | 0x8000 | 0x400000, kShowView, 0, {32775, 32798, 33101, 32869}, {32870, 32776, 32779}},
        {0x820, kShowDrawing, 0x10, {33035, 32870, 32783}, {33034, 32800}},
        {0x800 | 0x4000, kShowWholeModel, 0, {33034, 33016}, {33035, 32800, 32793}},
        {0x10, kShowWholeModel, 0, {33032}, {33031, 33033}},
        {0x1010 | 0x100 | 0x80, kShowWholeModel, 0, {33033, 32791, 32792}, {33032, 32793}},
        {0x4 | 0x8, kShowWholeModel, 0, {32776, 32779}, {32775}},
    };
    for (const Case& c : cases) {
        displaySettings.flags = c.flags;
        displaySettings.displayMode = c.mode;
        viewState.mouseFlags = c.mouse;
        for (const auto& [ids, want] : {std::pair{&c.checked, true}, std::pair{&c.unchecked, false}})
            for (int32_t id : *ids) {
                bool checked = !want;
                EXPECT_TRUE(frameCommandCheck(id, checked)) << id;
                EXPECT_EQ(checked, want) << id << " flags " << std::hex << c.flags;
            }
    }
    bool checked = false;
    EXPECT_FALSE(frameCommandCheck(32782, checked)) << "Fit has no mark";
}
