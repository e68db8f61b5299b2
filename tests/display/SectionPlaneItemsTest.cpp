// The section plane's items drawn off screen by OSMesa over the unit cube seen along -z, its middle
// at the view's centre (320 x 240, x from -0.8 to 0.8 and y from -0.6 to 0.6): which side clip
// plane 0 takes off, the plane's rectangle, the intersections through their transform and width,
// and the created items drawn unclipped, each probed at pixels worked out from the geometry.
#include "algorithms/SectionChaining.h"
#include "display/SectionPlaneItems.h"
#include "display/SectionPlaneRecord.h"
#include "display/offscreen/OffscreenRender.h"
#include "display/render/FrameRender.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/BrepFixtures.h"

#include "display/OffscreenDrawing.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvxtest::Rgb;

constexpr int kWidth = 320, kHeight = 240;
// The cube's middle moved to the origin; and the same turned half round the y axis (seen from
// behind: the world's +x runs to the left of the screen).
constexpr double kCentred[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5, -0.5, -0.5, 1};
constexpr double kFromBehind[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0.5, -0.5, 0.5, 1};

// What a probe expects to see: nothing, the cube, the plane's red, the lines' green.
enum class Seen { background, model, plane, lines };

const char* name(Seen s)
{
    switch (s) {
    case Seen::background: return "background";
    case Seen::model: return "model";
    case Seen::plane: return "plane";
    case Seen::lines: return "lines";
    }
    return "?";
}

// The column of a world x (cube centred, seen from the front) and the row of a world y, from the
// top: 200 pixels a unit.
int column(double x) { return int((x - 0.5 + 0.8) / 1.6 * kWidth); }
int row(double y) { return int((0.6 - (y - 0.5)) / 1.2 * kHeight); }

class SectionPlaneItems : public qvxtest::OffscreenDrawing {
protected:
    SectionPlaneItems() : OffscreenDrawing(64) {}
    void SetUp() override
    {
        OffscreenDrawing::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        qvxtest::boxBody(*model);
        buildModelDisplayLists(*model, false);
        model->rebuildDisplayList();
        fitViewToExtents();
        displaySettings.flags = kDrawShaded;
        std::copy(sectionPlaneColor, sectionPlaneColor + 4, savedPlaneColor);
        std::copy(sectionIntersectionsColor, sectionIntersectionsColor + 3, savedLineColor);
        const float red[4] = {1, 0, 0, 1}, green[3] = {0, 1, 0};
        std::copy(red, red + 4, sectionPlaneColor);
        std::copy(green, green + 3, sectionIntersectionsColor);
    }
    void TearDown() override
    {
        for (int32_t kind : {kItemSectionPlane, kItemSectionCuts, kItemSectionCreated}) removeOverlayItems(kind);
        glWindowContext.activeClipPlane = nullptr;
        std::copy(savedPlaneColor, savedPlaneColor + 4, sectionPlaneColor);
        std::copy(savedLineColor, savedLineColor + 3, sectionIntersectionsColor);
        OffscreenDrawing::TearDown();
    }
    // The plane through the cube's middle across the axis (0 x, 2 z), normal along it or against
    // it; its rectangle 1.2 times the cube's half width each way, as the plane's set-up makes it.
    void placePlane(int axis, bool flipped)
    {
        record = SpTclipPLANErec{};
        for (int i = 0; i < 3; ++i) record.point[i] = record.centre[i] = 0.5;
        std::fill(record.plane, record.plane + 4, 0.0);
        record.plane[axis] = flipped ? -1 : 1;
        record.plane[3] = flipped ? 0.5 : -0.5;
        const int u = axis == 2 ? 0 : 1, v = axis == 2 ? 1 : 2;
        std::fill(record.U, record.U + 3, 0.0);
        std::fill(record.V, record.V + 3, 0.0);
        record.U[u] = record.V[v] = 0.6;
    }
    Seen seen(int x, int y) const
    {
        const uint8_t* p = &picture[(size_t(y) * kWidth + size_t(x)) * 4];
        const Rgb empty = background();
        if (p[0] == empty[0] && p[1] == empty[1] && p[2] == empty[2]) return Seen::background;
        if (p[0] > 0 && p[1] == 0 && p[2] == 0) return Seen::plane;
        if (p[1] > 0 && p[0] == 0 && p[2] == 0) return Seen::lines;
        return Seen::model;
    }
    void render(const double* modelView = kCentred)
    {
        ASSERT_TRUE(renderModelOffscreen(*model, kWidth, kHeight, picture, modelView));
    }

    SpTclipPLANErec record;
    std::vector<uint8_t> picture;
    float savedPlaneColor[4] = {}, savedLineColor[3] = {};
};

struct Probe {
    int x, y;
    Seen expected;
};

TEST_F(SectionPlaneItems, TheClipPlaneTakesOffOneSideOfTheModelAndThePlaneShowsOverIt)
{
    const int left = column(0.2), right = column(0.8), middle = column(0.5), y = row(0.5);
    // Beside the cube but on the rectangle (which reaches 0.6 beyond the middle), and beyond it.
    const int besideCube = column(-0.05), beyondPlane = column(-0.25);
    struct Case {
        const char* what;
        int axis;
        bool flipped, clipping, planeShown;
        const double* modelView;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // Across x, seen edge on: only the half with x >= 0.5 is kept.
        {"x, clipped", 0, false, true, false, kCentred, {{left, y, Seen::background}, {right, y, Seen::model}}},
        {"x flipped", 0, true, true, false, kCentred, {{left, y, Seen::model}, {right, y, Seen::background}}},
        {"x, not clipped", 0, false, false, false, kCentred, {{left, y, Seen::model}, {right, y, Seen::model}}},
        // Seen from behind, the kept half x >= 0.5 is on the left: the plane stays on the model.
        {"x from behind", 0, false, true, false, kFromBehind,
         {{left, y, Seen::model}, {right, y, Seen::background}}},
        // Across z: the front half is kept and hides the plane inside; the rectangle shows beside it.
        {"z with the plane", 2, false, true, true, kCentred,
         {{middle, y, Seen::model}, {besideCube, y, Seen::plane}, {beyondPlane, y, Seen::background}}},
        // Flipped, the front half goes and the plane is what shows in front of the back half.
        {"z flipped with the plane", 2, true, true, true, kCentred,
         {{middle, y, Seen::plane}, {besideCube, y, Seen::plane}}},
        // From behind, the near half (z < 0.5) goes and the plane shows its back side, in its
        // colour too: back sides are otherwise grey.
        {"z from behind with the plane", 2, false, true, true, kFromBehind, {{middle, y, Seen::plane}}},
        // Hidden, the inside of the back half shows.
        {"z flipped, plane hidden", 2, true, true, false, kCentred,
         {{middle, y, Seen::model}, {besideCube, y, Seen::background}}},
    };
    for (const Case& c : cases) {
        placePlane(c.axis, c.flipped);
        glWindowContext.activeClipPlane = c.clipping ? record.plane : nullptr;
        removeOverlayItems(kItemSectionPlane);
        if (c.planeShown) appendDrawItem(displaySettings.overlayDrawItems, new SpTdrawCLIPLANE(&record));
        render(c.modelView);
        for (const Probe& p : c.probes)
            EXPECT_EQ(name(seen(p.x, p.y)), std::string(name(p.expected))) << c.what << " at " << p.x << ", " << p.y;
    }
}

// The cut of the cube at z = 0.5 given in coordinates shifted by -0.25 in x, carried back by its
// set's transform; the front half clipped away so the square shows over the back half.
TEST_F(SectionPlaneItems, IntersectionsAreDrawnThroughTheirTransformAtTheirWidth)
{
    placePlane(2, true);
    glWindowContext.activeClipPlane = record.plane;
    const double corners[4][2] = {{-0.25, 0}, {0.75, 0}, {0.75, 1}, {-0.25, 1}};
    std::vector<SpTsectionSEGMENT> square(4);
    for (int k = 0; k < 4; ++k)
        for (int e = 0; e < 2; ++e) {
            const double* corner = corners[(k + e) % 4];
            square[k].ends[e].x = float(corner[0]);
            square[k].ends[e].y = float(corner[1]);
            square[k].ends[e].z = 0.5f;
        }
    const SpTviewMATRIX shift = SpTviewMATRIX::makeTranslation(0.25, 0, 0);
    const int y = row(0.5);
    for (double width : {1.0, 3.0}) {
        removeOverlayItems(kItemSectionCuts);
        replaceOverlayItem(new SpTdrawCLIPintcrvs(record.plane, record.point, {{square.data(), 4, &shift}}, width));
        render();
        // The left side at x = 0 lies on column 60's left border: 'width' columns of green about it.
        int green = 0, first = kWidth;
        for (int x = column(0) - 8; x <= column(0) + 8; ++x)
            if (seen(x, y) == Seen::lines) green++, first = std::min(first, x);
        EXPECT_EQ(green, int(width)) << width;
        EXPECT_NEAR(first, column(0) - int(width) / 2, 1) << width;
        // Unshifted, the side would lie at x = -0.25.
        EXPECT_EQ(seen(column(-0.25), y), Seen::background) << width;
    }
    // One intersections item at a time: a new one takes the old one's place.
    replaceOverlayItem(new SpTdrawCLIPintcrvs(record.plane, record.point, {}, 1));
    int cuts = 0;
    for (int32_t i = 0; i < displaySettings.overlayDrawItems.count; ++i)
        cuts += displaySettings.overlayDrawItems[i]->kind == kItemSectionCuts;
    EXPECT_EQ(cuts, 1);
}

// A line across the whole cube drawn by the created-items item: it shows on the side the plane
// clips, and the cube drawn after it is clipped again.
TEST_F(SectionPlaneItems, CreatedItemsShowOnBothSidesAndTheModelStaysClipped)
{
    placePlane(0, false);
    glWindowContext.activeClipPlane = record.plane;
    appendDrawItem(displaySettings.overlayDrawItems, new SpTdrawCLIPdbPTSCRVS([] {
        glColor4f(0, 1, 0, 1);
        glBegin(GL_LINES);
        glVertex3d(-0.5, 0.25, 1.01);
        glVertex3d(1.5, 0.25, 1.01);
        glEnd();
    }));
    render();
    const int line = row(0.25) - 1;
    int onLine = 0;
    for (int dy = -1; dy <= 1; ++dy) onLine += seen(column(0.2), line + dy) == Seen::lines;
    EXPECT_EQ(onLine, 1) << "the line on the clipped side";
    EXPECT_EQ(seen(column(0.2), row(0.5)), Seen::background);
    EXPECT_EQ(seen(column(0.8), row(0.5)), Seen::model);
    // Removed by kind, once.
    EXPECT_EQ(removeOverlayItems(kItemSectionCreated), 1);
    EXPECT_EQ(removeOverlayItems(kItemSectionCreated), 0);
}

} // namespace
