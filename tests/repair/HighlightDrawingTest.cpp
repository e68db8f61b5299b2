// The entity highlight of the cosmetic list drawn off screen: outlines and edge lists with the
// depth test off, shaded lists with it on, an instance under its placement, and only the entity
// asked for.
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/BrepFixtures.h"
#include "repair/HighlightDrawing.h"

#include "display/OffscreenDrawing.h"
#include "support/DownZView.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

// Mesa keeps per-context framebuffer records that OSMesaDestroyContext leaves behind; they are
// the library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace {

// 96 pixels over 20 units at half-height 10: 4.8 pixels a unit, model 0 at pixel 48.
constexpr int kSize = 96;
int pixelOf(double x) { return int((x + 10.0) * kSize / 20.0); }

class HighlightDrawing : public qvxtest::OffscreenDrawing {
protected:
    HighlightDrawing() : OffscreenDrawing(kSize) {}
    void SetUp() override
    {
        OffscreenDrawing::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        clearCosmetics();
        connectHighlightDrawing();
    }
    void TearDown() override
    {
        clearCosmetics();
        cosmeticHooks.drawEntityHighlight = nullptr;
        OffscreenDrawing::TearDown();
    }
    // The highlight colour, cycle colour 4 (152, 152, 64), keeps red equal to green and blue well
    // below under any white light; the faces (red), the edges and the grey background do not.
    bool highlightNear(double x, double y) const
    {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const qvxtest::Rgb p = surface.at(pixelOf(x) + dx, pixelOf(y) + dy);
                if (std::abs(int(p[0]) - int(p[1])) <= 2 && p[0] >= p[2] + 30) return true;
            }
        return false;
    }
};

} // namespace

TEST_F(HighlightDrawing, EachTypeDrawsItsOwnListsInTheDepthModeAsked)
{
    // A block 0..4 seen from above, and a second one in a definition placed 8 down and left.
    const qvxtest::Polyhedron block = qvxtest::boxBody(*model, 4, 4, 4);
    auto* part = new SpTdbINSTgroup(&model->names, u"Part");
    qvxtest::putInto(*model, part, qvxtest::boxBody(*model, 4, 4, 4).body);
    auto* placed = new SpTdbINSTANCE(part, model, u"Placed");
    placed->setTransform(qvxtest::moveBy(-8, -8, 0));
    // Face 5 is the side x = 0: seen from above, its edges lie on that line alone.
    const struct Case {
        const char* what;
        SpTdbENTITY* entity;
        int32_t depthTested;
        std::vector<std::array<double, 2>> shown, notShown;
    } cases[] = {
        {"body, depth off: its edges", block.body, 0, {{0, 2}, {4, 2}, {2, 0}}, {{2, 2}, {-8, -6}}},
        {"body, depth on: its faces", block.body, 1, {{2, 2}, {1, 3}}, {{-6, -6}}},
        {"face, depth off: its edges", block.faces[5], 0, {{0, 2}}, {{4, 2}, {2, 2}}},
        {"face, depth on: the face", block.faces[1], 1, {{2, 2}}, {{-6, -6}}},
        {"instance: its members, placed", placed, 0, {{-8, -6}, {-4, -6}}, {{0, 2}, {-6, -6}}},
    };
    for (const Case& c : cases) {
        clearCosmetics();
        {
            SpTrefHOLDER<SpTcosmeticENT> mark(new SpTcosmeticENT(c.entity, nullptr, c.depthTested));
            appendCosmetic(mark.get());
        }
        qvxtest::renderDownZ(*model, kDrawShaded);
        for (const auto& at : c.shown) EXPECT_TRUE(highlightNear(at[0], at[1])) << c.what << " at " << at[0] << "," << at[1];
        for (const auto& at : c.notShown)
            EXPECT_FALSE(highlightNear(at[0], at[1])) << c.what << " at " << at[0] << "," << at[1];
    }
    // Nothing highlighted: no pixel takes the colour.
    clearCosmetics();
    qvxtest::renderDownZ(*model, kDrawShaded);
    EXPECT_FALSE(highlightNear(0, 2));
    EXPECT_FALSE(highlightNear(2, 2));
}
