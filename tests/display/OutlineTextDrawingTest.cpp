// Japanese notes drawn off screen by OSMesa straight from the outline font's cached glyphs give
// the picture of the same notes drawn from their laid-out points, upright, turned, slanted and
// vertical, and at a small and a large size where the glyphs are flattened for their size.
#include "display/render/StrokeFonts.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/TextDrawingHook.h"
#include "support/DownZView.h"

#include "display/OffscreenTextDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr int kSize = 128;

class OutlineTextDrawing : public qvxtest::OffscreenTextDrawing {
protected:
    OutlineTextDrawing() : OffscreenTextDrawing(kSize) {}
    void SetUp() override
    {
        OffscreenTextDrawing::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!fontManager.fontAvailable(5)) GTEST_SKIP() << "no Japanese font in data/";
    }
    int litCount() const
    {
        int n = 0;
        for (int r = 0; r < kSize; ++r)
            for (int c = 0; c < kSize; ++c) n += lit(c, r);
        return n;
    }
    // The model drawn by the glyph drawing, then from its laid-out points: the first picture's lit
    // pixels and the pixels the pictures differ in.
    std::pair<int, int> glyphsAgainstPoints(decltype(drawTextHook) glyphDrawing)
    {
        drawTextHook = glyphDrawing;
        qvxtest::renderDownZ(*model, kDrawWire);
        const std::vector<GLubyte> glyphs = surface.pixels;
        const int lit = litCount();
        drawTextHook = nullptr;
        qvxtest::renderDownZ(*model, kDrawWire);
        int differing = 0;
        for (size_t i = 0; i < glyphs.size(); i += 4)
            differing += !std::equal(&glyphs[i], &glyphs[i] + 3, &surface.pixels[i]);
        return {lit, differing};
    }
};

TEST_F(OutlineTextDrawing, GlyphsDrawnWholeLightThePixelsOfTheirPoints)
{
    const auto glyphDrawing = drawTextHook;
    ASSERT_NE(glyphDrawing, nullptr);
    const struct {
        const char* name;
        double rotation, slant;
        uint8_t vertical;
    } cases[] = {
        {"upright", 0.0, M_PI / 2, 0},
        {"turned", 0.5, M_PI / 2, 0},
        {"slanted", 0.0, 1.2, 0},
        {"vertical", 0.0, M_PI / 2, 1},
    };
    for (const auto& c : cases) {
        model = newModel();
        auto* note = new SpTdbLABELandSYMBOL(model, u"Note");
        SpTtextSTRING line;
        line.text = SpTwstr(u"\u3042\u6f22\u5b57\u306e\u56f3");
        line.font = 5;
        line.pointSize = -1;
        line.height = 4;
        line.width = 15;
        line.rotationAngle = c.rotation;
        line.slantAngle = c.slant;
        line.verticalFlag = c.vertical;
        line.origin[0] = line.origin[1] = -7.5;
        if (c.vertical) line.origin[0] = -2, line.origin[1] = 8;
        note->addText(line);
        const auto [lit, differing] = glyphsAgainstPoints(glyphDrawing);
        // Five glyphs of several strokes each at about 25 pixels a glyph.
        EXPECT_GT(lit, 400) << c.name;
        // The glyph matrix is applied in single precision where the points were placed in double,
        // and the glyphs are flattened for their size: a pixel on a line's edge may fall either way.
        EXPECT_LE(differing, lit / 100) << c.name;
    }
}

// The same with the points of the fixed sampling: a note at 12 pixels an em and one glyph at 120,
// each flattened for its size on screen, light the pixels of the finest flattening.
TEST_F(OutlineTextDrawing, GlyphsFlattenedForTheirSizeLightThePixelsOfTheFinest)
{
    const auto glyphDrawing = drawTextHook;
    ASSERT_NE(glyphDrawing, nullptr);
    // 6.4 pixels a model unit; an em is the height / 0.8 (the cell) high and width / 5 (or 1) wide,
    // these glyphs advancing by one em.
    const struct {
        const char* name;
        const char16_t* text;
        double height, width, x, y;
        int minimumLit;
    } cases[] = {
        {"12 px", u"\u3042\u6f22\u5b57\u306e\u56f3", 1.5, 9.375, -4.7, -1, 150},
        {"120 px", u"\u6f22", 15, 18.75, -9.4, -7.5, 1000},
    };
    for (const auto& c : cases) {
        model = newModel();
        auto* note = new SpTdbLABELandSYMBOL(model, u"Note");
        SpTtextSTRING line;
        line.text = SpTwstr(c.text);
        line.font = 5;
        line.pointSize = -1;
        line.height = c.height;
        line.width = c.width;
        line.slantAngle = M_PI / 2;
        line.origin[0] = c.x;
        line.origin[1] = c.y;
        note->addText(line);
        const auto [lit, differing] = glyphsAgainstPoints(glyphDrawing);
        EXPECT_GT(lit, c.minimumLit) << c.name;
        EXPECT_LE(differing, lit / 100) << c.name;
    }
}

} // namespace
