// The selection-mode commands: enabled only while an argument picks, a region only where any
// number of entities may be picked, and region selection and box zoom ending each other.
#include "DriveFixture.h"
#include "display/ViewState.h"
#include "display/pick/SpToperMANAGER.h"
#include "operations/framework/CommandTable.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t kSingle = 32843, kRegion = 32844, kDeselect = 32845;

class SelectionModes : public qvxtest::DriveTest {
protected:
    void TearDown() override
    {
        viewState.mouseFlags = 0;
        DriveTest::TearDown();
    }
};

} // namespace

TEST_F(SelectionModes, EnabledAsTheCurrentArgumentAllows)
{
    struct Case {
        const char* what;
        int32_t start;  // 0: no operation
        uint32_t mouse; // set on top of what the operation's prompt set
        bool single, region, deselect;
    };
    const Case cases[] = {
        {"idle", 0, 0, false, false, false},
        // Hide Objects by Picking takes any number of objects; nothing is picked yet.
        {"any number", 32815, 0, true, true, false},
        // A mid point of one curve: a region could pick more than the argument takes.
        {"one curve", 32948, 0, true, false, false},
        // The hole list's own picking in the view, no operation.
        {"hole list", 0, kMouseHoleList | kMouseSinglePick, true, true, true},
    };
    for (const Case& c : cases) {
        operationManager.cancelAll();
        viewState.mouseFlags = 0;
        if (c.start) ASSERT_EQ(runCommand(c.start), SpTcommandRESULT::ran) << c.what;
        viewState.setMouse(c.mouse);
        EXPECT_EQ(isCommandEnabled(kSingle), c.single) << c.what;
        EXPECT_EQ(isCommandEnabled(kRegion), c.region) << c.what;
        EXPECT_EQ(isCommandEnabled(kDeselect), c.deselect) << c.what;
    }
}

TEST_F(SelectionModes, RegionSelectionEndsBoxZoomAndDeselectionFollowsAMode)
{
    ASSERT_EQ(runCommand(32815), SpTcommandRESULT::ran);
    ASSERT_TRUE(viewState.hasMouse(kMouseSinglePick));
    viewState.setMouse(kMouseBoxZoom | kMouseMoved);
    ASSERT_EQ(runCommand(kRegion), SpTcommandRESULT::ran);
    EXPECT_EQ(viewState.mouseFlags & (kMouseBoxZoom | kMouseMoved | kMouseSinglePick | kMouseBoxPick), uint32_t(kMouseBoxPick));
    // Nothing picked yet: nothing to take off.
    EXPECT_EQ(runCommand(kDeselect), SpTcommandRESULT::disabled);
    ASSERT_EQ(runCommand(kSingle), SpTcommandRESULT::ran);
    EXPECT_EQ(viewState.mouseFlags & kMouseSelectionModes, uint32_t(kMouseSinglePick));
}
