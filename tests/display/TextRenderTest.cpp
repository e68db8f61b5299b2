// A note's text drawn off screen by OSMesa in the Hershey roman font: pixels on the strokes of
// its letter H, worked by hand from the font's source glyph, and none beside or inside them.
#include "display/render/StrokeFonts.h"
#include "foundation/FilePaths.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "support/DownZView.h"

#include "display/OffscreenTextDrawing.h"

#include <gtest/gtest.h>


namespace {

constexpr int kSize = 64;
// Half-height 10 about the origin: model x and y to pixel columns and rows (rows from the bottom).
int pixelOf(double v) { return int((v + 10.0) * kSize / 20.0); }

class TextRender : public qvxtest::OffscreenTextDrawing {
protected:
    TextRender() : OffscreenTextDrawing(kSize) {}
    // A lit pixel within one of the point's pixel.
    bool litNear(double x, double y) const
    {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (lit(pixelOf(x) + dx, pixelOf(y) + dy)) return true;
        return false;
    }
};

TEST_F(TextRender, ANotesLetterLightsItsStrokesAndNothingElse)
{
    // rowmans.jhf's H ("G]KFK[ RYFY[ RKPYP") 10.5 high and 11 wide from (-5, -5): half a font
    // unit of the source a model unit, so its bars stand at x = -3 and 4 from y = -5 to 5.5 and
    // its cross bar at y = 0.5.
    auto* note = new SpTdbLABELandSYMBOL(model, u"Note");
    SpTtextSTRING line;
    line.text = SpTwstr(u"H");
    line.font = 0;
    line.pointSize = -1;
    line.height = 10.5;
    line.width = 11;
    line.origin[0] = line.origin[1] = -5;
    note->addText(line);
    qvxtest::renderDownZ(*model, kDrawWire);
    for (const double y : {-4.0, -2.0, 2.0, 4.0}) {
        EXPECT_TRUE(litNear(-3, y)) << "left bar at " << y;
        EXPECT_TRUE(litNear(4, y)) << "right bar at " << y;
    }
    for (const double x : {-1.5, 0.5, 2.5}) EXPECT_TRUE(litNear(x, 0.5)) << "cross bar at " << x;
    // Every lit pixel lies on the letter's box, one pixel of slack.
    int outside = 0, inside = 0;
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c) {
            if (!lit(c, r)) continue;
            const bool onBox = c >= pixelOf(-3) - 1 && c <= pixelOf(4) + 1 && r >= pixelOf(-5) - 1 && r <= pixelOf(5.5) + 1;
            outside += !onBox;
            ++inside;
        }
    EXPECT_EQ(outside, 0);
    // The two bars and the cross bar, a pixel wide each, give or take their ends.
    EXPECT_GE(inside, 2 * (pixelOf(5.5) - pixelOf(-5)) + (pixelOf(4) - pixelOf(-3)) - 4);
    // Between the bars above and below the cross bar, nothing.
    EXPECT_FALSE(litNear(0.5, 3.5));
    EXPECT_FALSE(litNear(0.5, -2.5));
}

} // namespace
