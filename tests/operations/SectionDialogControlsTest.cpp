// The cross-section dialog's plane controls on the unit cube, whose cut at any height is the unit
// square: the slider, the typed offset, Flip, the update modes, the thickness, showing, hiding
// and clipping, each step against the plane's height worked by hand; the colours through the
// window's chooser; and what the dialog's window is told.
#include "DriveFixture.h"
#include "SectionFixture.h"

#include "display/SectionPlaneItems.h"
#include "display/ViewState.h"
#include "modeldb/BrepFixtures.h"
#include "operations/section/SectionPlaneControls.h"
#include "operations/section/SectionPlaneOperations.h"
#include "support/LogCapture.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace qvxtest;

namespace {

// Answers the chooser with the colour it holds and counts what it is told.
struct FakeWindow : SpTsectionWINDOWport {
    void open(int32_t kind) override { opened.push_back(kind); }
    void close() override { ++closed; }
    void refresh() override { ++refreshed; }
    void enable(bool) override {}
    // The offset field: a number, or text that is none (NaN).
    bool readOffset(double& value) override
    {
        value = field;
        return !std::isnan(field);
    }
    bool chooseColor(const float in[4], float out[4], const char16_t*, const char16_t* label, bool translucency) override
    {
        std::copy(in, in + 4, given);
        labels.push_back(utf16ToUtf8(label));
        translucent.push_back(translucency);
        std::copy(answer, answer + 4, out);
        return confirm;
    }
    std::vector<int32_t> opened;
    int closed = 0, refreshed = 0;
    std::vector<bool> translucent;
    std::vector<std::string> labels;
    float given[4] = {}, answer[4] = {1, 0, 0, 1};
    double field = 0;
    bool confirm = true;
};

struct SectionDialogControls : DriveTest {
    static void SetUpTestSuite() { SectionTest::SetUpTestSuite(); }
    void SetUp() override
    {
        DriveTest::SetUp();
        SpTtolerances tol(toleranceSettings);
        prepareBodies(boxBody(*model).body, tol);
        sectionWindowPort = &window;
        std::copy(sectionPlaneColor, sectionPlaneColor + 4, savedPlane);
        std::copy(sectionIntersectionsColor, sectionIntersectionsColor + 3, savedLines);
    }
    void TearDown() override
    {
        DriveTest::TearDown();
        sectionWindowPort = nullptr;
        std::copy(savedPlane, savedPlane + 4, sectionPlaneColor);
        std::copy(savedLines, savedLines + 3, sectionIntersectionsColor);
    }
    static SpTdrawCLIPintcrvs* cuts() { return static_cast<SpTdrawCLIPintcrvs*>(findOverlayDrawItem(kItemSectionCuts)); }
    // The height of the intersections' segments; NaN without intersections.
    static double cutHeight()
    {
        SpTdrawCLIPintcrvs* item = cuts();
        if (!item || item->sets.empty() || item->sets[0].count == 0) return NAN;
        return item->sets[0].segments[0].ends[0].z;
    }

    FakeWindow window;
    float savedPlane[4] = {}, savedLines[3] = {};
};

TEST_F(SectionDialogControls, ThePlaneFollowsTheSliderOffsetAndFlipAndTheIntersectionsFollowInAutomaticMode)
{
    LogToString log;
    drive({"command 33011"});
    SpTclipDIALOG* dialog = activeCrossSectionDialog();
    ASSERT_NE(dialog, nullptr);
    // Seen along -z: the normal (0, 0, -1) through z = 0.5; the cube's offsets [-0.5, 0.5] widened
    // by 5 % of 1 to [-0.55, 0.55]. Slider p puts the plane at offset 1.1 p / 100 - 0.55 along the
    // initial normal, so at z = 0.5 - offset; the field shows the offset along the current normal.
    EXPECT_EQ(dialog->record.slider, 50);
    const auto slider = [&](int p) { return [&, p] { dialog->moveSlider(p); }; };
    const auto typed = [&](double x) { return [&, x] { window.field = x, drive({"button 1186"}); }; };
    const auto button = [&](int id) { return [&, id] { drive({"button " + std::to_string(id)}); }; };
    struct Step {
        const char* what;
        std::function<void()> act;
        double planeZ, offsetField, cutZ; // cutZ NaN: no intersections shown
        int updateMode;
    };
    const Step steps[] = {
        {"slider 20, manual", slider(20), 0.83, -0.33, NAN, 0},
        {"automatic", button(1185), 0.83, -0.33, 0.83, 1},
        {"slider 90", slider(90), 0.06, 0.44, 0.06, 1},
        // The plane stays; the field shows the offset along the flipped normal.
        {"flip", button(1142), 0.06, -0.44, 0.06, 1},
        // Flipped, the place still depends on the slider alone.
        {"slider 20 flipped", slider(20), 0.83, 0.33, 0.83, 1},
        {"update now", button(1149), 0.83, 0.33, 0.83, 0},
        {"slider 50, manual again", slider(50), 0.5, 0, 0.83, 0},
        // Typed along the flipped normal (0, 0, 1): accepted within [-0.55, 0.55].
        {"typed 0.1", typed(0.1), 0.6, 0.1, 0.83, 0},
        {"automatic again", button(1185), 0.6, 0.1, 0.6, 1},
        {"typed 0.7 is refused", typed(0.7), 0.6, 0.1, 0.6, 1},
        // A field without a number is refused before the plane is asked to move.
        {"typed text", typed(NAN), 0.6, 0.1, 0.6, 1},
        {"remove", button(1150), 0.6, 0.1, NAN, 0},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_NEAR(dialog->record.point[2], s.planeZ, 1e-12) << s.what;
        EXPECT_NEAR(dialog->offset, s.offsetField, 1e-12) << s.what;
        EXPECT_EQ(dialog->updateMode, s.updateMode) << s.what;
        if (std::isnan(s.cutZ)) EXPECT_EQ(cuts(), nullptr) << s.what;
        else EXPECT_NEAR(cutHeight(), s.cutZ, 1e-6) << s.what;
    }
    EXPECT_NE(log.str().find("Offset exceeds maximum (0.55"), std::string::npos) << log.str();
    // Each button told the window to show the values again.
    EXPECT_GE(window.refreshed, 7);
}

TEST_F(SectionDialogControls, ThicknessShowingAndClippingAct)
{
    drive({"command 33011", "button 1149"});
    SpTclipDIALOG* dialog = activeCrossSectionDialog();
    ASSERT_NE(dialog, nullptr);
    // "1", "1.5", ... "3.5": the lines widen without a new cut.
    const SpTdrawCLIPintcrvs* before = cuts();
    for (int k = 0; k <= 5; ++k) {
        EXPECT_TRUE(dialog->setThickness(k));
        EXPECT_EQ(cuts()->lineWidth, 1 + 0.5 * k);
    }
    EXPECT_EQ(cuts(), before);
    EXPECT_FALSE(dialog->setThickness(6));
    EXPECT_FALSE(dialog->setThickness(-1));
    EXPECT_EQ(dialog->thickness, 5);
    // New intersections take the width chosen.
    drive({"button 1149"});
    EXPECT_EQ(cuts()->lineWidth, 3.5);

    struct Step {
        int id;
        bool clipped, planeShown;
    };
    const Step steps[] = {{1182, false, true}, {1182, false, true}, {1181, false, false}, {1183, true, false},
                          {1180, true, true}, {1180, true, true}};
    for (const Step& s : steps) {
        drive({"button " + std::to_string(s.id)});
        EXPECT_EQ(glWindowContext.activeClipPlane, s.clipped ? dialog->record.plane : nullptr) << s.id;
        EXPECT_EQ(dialog->record.clipping, s.clipped) << s.id;
        EXPECT_EQ(dialog->clipMode, s.clipped ? 1 : 0) << s.id;
        EXPECT_EQ(findOverlayDrawItem(kItemSectionPlane) != nullptr, s.planeShown) << s.id;
        EXPECT_EQ(dialog->planeShown, s.planeShown ? 0 : 1) << s.id;
    }
}

TEST_F(SectionDialogControls, ColoursComeFromTheChooser)
{
    drive({"command 33011", "button 1149"});
    // The plane: translucent, half opaque red, from the colour table; new plane items take it.
    window.answer[3] = 0.5f;
    drive({"button 1148"});
    ASSERT_EQ(window.labels.size(), 1u);
    EXPECT_EQ(window.labels[0], "Plane Color");
    EXPECT_TRUE(window.translucent[0]);
    auto* plane = static_cast<SpTdrawCLIPLANE*>(findOverlayDrawItem(kItemSectionPlane));
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->color->red, 1.0f);
    EXPECT_EQ(plane->color->green, 0.0f);
    EXPECT_NEAR(plane->color->alpha, 0.5f, 0.01f);
    EXPECT_EQ(sectionPlaneColor[3], plane->color->alpha);
    drive({"button 1181", "button 1180"});
    plane = static_cast<SpTdrawCLIPLANE*>(findOverlayDrawItem(kItemSectionPlane));
    EXPECT_EQ(plane->color->alpha, sectionPlaneColor[3]);

    // The intersections: solid; a colour within 0.01 of the old one (black) changes nothing.
    struct Case {
        float rgb[3];
        bool confirm;
        float expected[3];
    };
    const Case cases[] = {
        {{0.05f, 0.05f, 0.05f}, true, {0, 0, 0}},
        {{0, 0, 1}, false, {0, 0, 0}},
        {{0, 0, 1}, true, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        std::copy(c.rgb, c.rgb + 3, window.answer);
        window.confirm = c.confirm;
        drive({"button 1153"});
        EXPECT_FALSE(window.translucent.back());
        EXPECT_EQ(window.labels.back(), "Color");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(sectionIntersectionsColor[i], c.expected[i]) << i;
            EXPECT_EQ((&cuts()->color->red)[i], c.expected[i]) << i;
        }
    }
}

TEST_F(SectionDialogControls, TheWindowIsOpenedAndClosedWithThePlane)
{
    const int32_t entities = model->entities.count;
    drive({"command 33011"});
    EXPECT_EQ(window.opened, std::vector<int32_t>{0});
    // A clipping plane replaces it only after it is closed; here the command is refused.
    drive({"command 33130"});
    EXPECT_EQ(window.opened, std::vector<int32_t>{0});
    // Cancel: the operation goes with the plane and what it held, nothing added.
    drive({"button 1149", "button 1154", "button 1156", "button 1177"});
    EXPECT_EQ(window.closed, 1);
    EXPECT_EQ(activeCrossSectionDialog(), nullptr);
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    EXPECT_EQ(glWindowContext.activeClipPlane, nullptr);
    EXPECT_EQ(model->entities.count, entities);
    drive({"command 33130", "button 1237"});
    EXPECT_EQ(window.opened, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(window.closed, 2);
}


// The clipping-plane dialog's slider over the cube's range [-0.55, 0.55] along (0, 0, -1) from
// z = 0.5: its ends put the plane at the range's ends; flipped, the field shows the offset along
// the flipped normal, the place still the slider's.
TEST_F(SectionDialogControls, TheClippingDialogsSliderReachesTheRangeEnds)
{
    drive({"command 33130"});
    SpTxsecDIALOG* dialog = activeClippingDialog();
    ASSERT_NE(dialog, nullptr);
    struct Step {
        int position;
        bool flip;
        double planeZ, offsetField;
    };
    const Step steps[] = {{100, false, -0.05, 0.55}, {0, false, 1.05, -0.55}, {0, true, 1.05, 0.55},
                          {100, false, -0.05, -0.55}};
    for (const Step& s : steps) {
        if (s.flip) drive({"button 1234"});
        dialog->moveSlider(s.position);
        EXPECT_NEAR(dialog->record.point[2], s.planeZ, 1e-12) << s.position << (s.flip ? " flipped" : "");
        EXPECT_NEAR(dialog->offset, s.offsetField, 1e-12) << s.position << (s.flip ? " flipped" : "");
        EXPECT_EQ(dialog->record.slider, s.position);
    }
    drive({"button 1237"});
}

} // namespace
