// The draw-fineness dialog's arithmetic in single precision, on the cases worked by hand: the
// default fineness opens the sliders at 80 and 65 (0.65 x 100 is 64.9999976 in double but 65 in
// float); one step from 0.8 (0.00999999 in float) changes nothing while one up from 0.65
// (0.01000005) does; a fineness beyond the range (2.5, from the command line) opens at the end and
// comes back as 1.8.
#include "app/dialogs/SpTcolrFINESSW.h"

#include <gtest/gtest.h>

namespace {

TEST(DrawFineness, SliderPositionsFormedInFloat)
{
    const struct {
        float fineness;
        int32_t high, position;
    } cases[] = {{0.8f, 180, 80}, {0.65f, 150, 65}, {2.5f, 180, 180}, {5.5f, 150, 150},
                 {0.05f, 180, 10}, {1.234f, 150, 123}};
    for (const auto& c : cases) EXPECT_EQ(finenessSliderPosition(c.fineness, 10, c.high), c.position) << c.fineness;
}

TEST(DrawFineness, AStepCountsWhenItExceedsOneHundredthInFloat)
{
    const struct {
        float fineness;
        int32_t position;
        bool changes;
        float after;
    } cases[] = {
        {0.8f, 80, false, 0.8f},  {0.8f, 81, false, 0.8f},  {0.8f, 79, false, 0.8f},
        {0.8f, 82, true, 0.82f},  {0.65f, 66, true, 0.66f}, {0.65f, 64, false, 0.65f},
        {0.65f, 63, true, 0.63f}, {2.5f, 180, true, 1.8f},
    };
    for (const auto& c : cases) {
        float fineness = c.fineness;
        EXPECT_EQ(takeFinenessStep(fineness, c.position), c.changes) << c.fineness << " to " << c.position;
        EXPECT_EQ(fineness, c.after) << c.fineness << " to " << c.position;
    }
}

} // namespace
