// The View menu's flag commands change exactly the bits their items name and leave the rest.
#include "app/frame/DisplayFlagCommands.h"
#include "display/DisplaySettings.h"
#include "operations/framework/CommandTable.h"

#include <gtest/gtest.h>

TEST(DisplayFlagCommands, EachItemSetsItsBitsAndKeepsTheOthers)
{
    registerDisplayFlagCommands();
    const int32_t saved = displaySettings.flags;
    struct Case {
        int32_t command, before, after;
    };
    // Shaded (0x2) and two-sided colouring (0x8000) ride along untouched in every row.
    const Case cases[] = {
        {32791, 0x8002 | 0x4000, 0x8002 | 0x100},
        {32792, 0x8002 | 0x100, 0x8002 | 0x80},
        {33016, 0x8002 | 0x80, 0x8002 | 0x4000},
        {32793, 0x8002 | 0x4000 | 0x80, 0x8002},
        {33034, 0x8002 | 0x20, 0x8002 | 0x800},
        {33035, 0x8002, 0x8002 | 0x820},
        {32800, 0x8002 | 0x820, 0x8002},
        {33031, 0x8002 | 0x1010, 0x8002},
        {33032, 0x8002 | 0x1000, 0x8002 | 0x10},
        {33033, 0x8002, 0x8002 | 0x1010},
    };
    for (const Case& c : cases) {
        displaySettings.flags = c.before;
        ASSERT_EQ(runCommand(c.command), SpTcommandRESULT::ran) << c.command;
        EXPECT_EQ(displaySettings.flags, c.after) << c.command << std::hex << " from " << c.before;
    }
    displaySettings.flags = saved;
}
