// The resizable dialogs' anchor arithmetic, driven without a window: each rule's edges for a
// dialog grown and shrunk, worked by hand.
#include "app/dialogs/CVarDialog.h"

#include <gtest/gtest.h>

namespace {

// A dialog 200 x 100 at (50, 20); one control at (10, 20)-(60, 40) of its client area.
SpTcontrolLAYOUT oneControl(int32_t horizontal, int32_t vertical)
{
    SpTcontrolLAYOUT layout;
    layout.capture({50, 20, 250, 120});
    static int control;
    layout.add(&control, {10, 20, 60, 40});
    EXPECT_TRUE(layout.setAnchor(&control, horizontal, vertical));
    return layout;
}

TEST(ResizableDialog, EachRulePlacesItsEdges)
{
    const struct {
        int32_t horizontal, vertical;
        SpTlayoutRECT window, want;
        const char* what;
    } cases[] = {
        // Twice as wide, 1.5 times as high, moved on the screen (only the extents count).
        {0, 0, {0, 0, 400, 150}, {20, 30, 120, 60}, "both edges scale"},
        {5, 3, {0, 0, 400, 150}, {210, 20, 260, 40}, "moves with the right edge at its size; fixed vertically"},
        {6, 6, {0, 0, 400, 150}, {10, 20, 260, 90}, "stretches with the dialog"},
        {1, 1, {0, 0, 400, 150}, {20, 30, 70, 50}, "near edge scaled, size kept"},
        {2, 2, {0, 0, 400, 150}, {10, 20, 120, 60}, "near edge fixed, far edge scaled"},
        {3, 3, {0, 0, 400, 150}, {10, 20, 60, 40}, "fixed"},
        // Shrunk to 0.75 x 0.5: scaled edges truncate towards zero (7.5 -> 7, 10 -> 10).
        {0, 0, {0, 0, 150, 50}, {7, 10, 45, 20}, "shrunk"},
        {5, 6, {0, 0, 150, 50}, {-40, 20, 10, -10}, "shrunk past the control's place"},
    };
    for (const auto& c : cases) {
        const SpTcontrolLAYOUT layout = oneControl(c.horizontal, c.vertical);
        const auto placed = layout.relayout(c.window);
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0], c.want) << c.what << ": " << placed[0].left << " " << placed[0].top << " " << placed[0].right
                                     << " " << placed[0].bottom;
    }
}

TEST(ResizableDialog, UnknownControlsAndAnEmptyLayoutChangeNothing)
{
    SpTcontrolLAYOUT layout = oneControl(6, 6);
    int other = 0;
    EXPECT_FALSE(layout.setAnchor(&other, 0, 0));
    EXPECT_EQ(layout.anchors[0].horizontal, 6);
    EXPECT_EQ(layout.anchors[0].vertical, 6);
    // Before any capture there is nothing to move.
    EXPECT_TRUE(SpTcontrolLAYOUT().relayout({0, 0, 400, 300}).empty());
    // Capturing again forgets the controls.
    layout.capture({0, 0, 10, 10});
    EXPECT_TRUE(layout.anchors.empty());
}

} // namespace
