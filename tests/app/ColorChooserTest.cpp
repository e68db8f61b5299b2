// The colour chooser's arithmetic worked by hand: the bytes of a colour (x 255 in float,
// truncated, so 1.0 is 255 and 0.5 is 127) and the translucency slider (alpha 0.35 opens it at
// 65; 80 gives alpha 0.2).
#include "app/dialogs/ColorChooser.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorChooser, BytesOfAColourAreTruncated)
{
    const struct {
        float red, green, blue;
        uint32_t ref;
    } cases[] = {{1.0f, 0.5f, 0.0f, 0x007FFF}, {0.0f, 0.0f, 1.0f, 0xFF0000}, {0.2f, 0.4f, 0.6f, 0x996633},
                 {0.999f, 0.001f, 0.75f, 0xBF00FE}};
    for (const auto& c : cases) EXPECT_EQ(colorRefOf(c.red, c.green, c.blue), c.ref) << c.red << " " << c.green;
}

TEST(ColorChooser, TranslucencySliderAndAlpha)
{
    const struct {
        double alpha;
        int32_t position;
    } opening[] = {{0.35, 65}, {1.0, 0}, {0.0, 100}, {0.35f, 65}, {0.999, 0}};
    for (const auto& c : opening) EXPECT_EQ(translucencyPosition(c.alpha), c.position) << c.alpha;
    EXPECT_DOUBLE_EQ(alphaFromTranslucency(80), 0.2);
    EXPECT_DOUBLE_EQ(alphaFromTranslucency(0), 1.0);
    EXPECT_DOUBLE_EQ(alphaFromTranslucency(100), 0.0);
}

} // namespace
