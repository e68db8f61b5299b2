// View > Split in the window under Xvfb: the bar between the view and the message pane follows
// the arrow keys (16 pixels a press) or the pointer until Enter or a click keeps it, and Escape
// puts it back. The bar's place is read from the window's capture: the message pane's white
// begins below it.
#include "WindowRoad.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qvxtest;

class SplitRoad : public WindowRoad {};

// The first row of the lowest white run of the column: the top of the empty message pane.
int paneTop(const Picture& window, int x)
{
    const std::array<uint8_t, 3> white = {255, 255, 255};
    int y = window.height - 1;
    while (y > 0 && window.at(x, y) != white) --y;
    while (y > 0 && window.at(x, y - 1) == white) --y;
    return y;
}

} // namespace

TEST_F(SplitRoad, TheBarFollowsTheKeysAndThePointerUntilKeptOrPutBack)
{
    ASSERT_EQ(run("size 320 240\ncommand 32829\ncapture start.ppm\n"
                  "menu View > Split\nkey up\nkey up\nkey return\ncapture keys.ppm\n"
                  "menu View > Split\nkey down\nkey escape\ncapture escaped.ppm\n"
                  "menu View > Split\nmouse move left 10 150\nmouse down left 10 150\ncapture lower.ppm\n"
                  "menu View > Split\nmouse move left 10 110\nmouse down left 10 110\ncapture higher.ppm\nquit\n"),
              0)
        << errors;
    const Picture start = picture("start.ppm");
    // A column right of the view, inside the message pane.
    const int x = start.width - 40;
    const int top = paneTop(start, x);
    ASSERT_GT(top, 240) << "the pane starts below the view";
    EXPECT_EQ(paneTop(picture("keys.ppm"), x), top - 32);
    EXPECT_EQ(paneTop(picture("escaped.ppm"), x), top - 32);
    // The pointer moves the bar by its own way.
    EXPECT_EQ(paneTop(picture("lower.ppm"), x) - paneTop(picture("higher.ppm"), x), 40);
}
