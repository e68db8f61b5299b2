// The section plane's display items as the two dialogs place them on the overlay draw list: one
// plane item while the plane is shown, the intersections item replaced at each update, the
// created-items item while points or curves are held, none of them on a pick list, and all gone
// when the plane closes; the intersections drawn are the unit cube's cut worked by hand.
#include "DriveFixture.h"
#include "SectionFixture.h"

#include "algorithms/SectionChaining.h"
#include "display/SectionPlaneItems.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/BrepFixtures.h"
#include "operations/section/SectionPlaneOperations.h"

#include <cmath>
#include <string>
#include <vector>

using namespace qvxtest;

namespace {

struct SectionDialogItems : DriveTest {
    static void SetUpTestSuite() { SectionTest::SetUpTestSuite(); }
    void SetUp() override
    {
        DriveTest::SetUp();
        SpTtolerances tol(toleranceSettings);
        prepareBodies(boxBody(*model).body, tol);
    }
    // How many items of the kind a list holds.
    static int count(const SpTdrawITEMlist& list, int32_t kind)
    {
        int n = 0;
        for (int32_t i = 0; i < list.count; ++i) n += list.items[i] && list.items[i]->kind == kind;
        return n;
    }
    // Plane, intersections and created items on the overlay draw list; none may be pickable.
    static std::vector<int> items()
    {
        std::vector<int> shown;
        for (int32_t kind : {kItemSectionPlane, kItemSectionCuts, kItemSectionCreated}) {
            shown.push_back(count(displaySettings.overlayDrawItems, kind));
            EXPECT_EQ(count(displaySettings.overlayPickItems, kind) + count(displaySettings.modelPickItems, kind), 0);
        }
        return shown;
    }
};

struct Step {
    const char* line;
    std::vector<int> items; // plane, intersections, created
};

TEST_F(SectionDialogItems, TheCrossSectionDialogPlacesAndRemovesItsItems)
{
    // The view of a batch run looks along -z: the plane z = 0.5 through the cube's middle.
    const Step steps[] = {
        {"command 33011", {1, 0, 0}},
        {"button 1149", {1, 1, 0}},
        // Updated again, the new intersections take the old ones' place.
        {"button 1149", {1, 1, 0}},
        {"button 1154", {1, 1, 1}},
        {"button 1156", {1, 1, 1}},
        // The curves still draw after the points went.
        {"button 1173", {1, 1, 1}},
        {"button 1174", {1, 1, 0}},
        {"button 1150", {1, 0, 0}},
        {"button 1149", {1, 1, 0}},
        {"button 1156", {1, 1, 1}},
        {"cancel", {0, 0, 0}},
    };
    for (const Step& s : steps) {
        drive({s.line});
        EXPECT_EQ(items(), s.items) << s.line;
        if (s.items[1] != 1) continue;
        // The square of side 1 where z = 0.5 cuts the cube's four sides: length 4 in world space.
        auto* cuts = static_cast<SpTdrawCLIPintcrvs*>(findOverlayDrawItem(kItemSectionCuts));
        double length = 0;
        for (const SpTclipSEGview& set : cuts->sets)
            for (size_t k = 0; k < set.count; ++k) {
                double a[3] = {set.segments[k].ends[0].x, set.segments[k].ends[0].y, set.segments[k].ends[0].z};
                double b[3] = {set.segments[k].ends[1].x, set.segments[k].ends[1].y, set.segments[k].ends[1].z};
                if (set.transform) set.transform->transformPoint(a), set.transform->transformPoint(b);
                EXPECT_NEAR(a[2], 0.5, 1e-6) << s.line;
                length += std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
            }
        EXPECT_NEAR(length, 4, 1e-5) << s.line;
        EXPECT_NEAR(std::fabs(cuts->plane[2]), 1, 1e-12) << s.line;
        EXPECT_NEAR(cuts->point[2], 0.5, 1e-12) << s.line;
    }
}

TEST_F(SectionDialogItems, TheClippingDialogShowsOnePlaneItemAtMost)
{
    const Step steps[] = {
        {"command 33130", {1, 0, 0}},
        {"button 1233", {0, 0, 0}},
        {"button 1233", {0, 0, 0}},
        {"button 1232", {1, 0, 0}},
        {"button 1232", {1, 0, 0}},
        {"button 1237", {0, 0, 0}},
    };
    for (const Step& s : steps) {
        drive({s.line});
        EXPECT_EQ(items(), s.items) << s.line;
    }
}

// Shown again, the plane goes first on the list: drawn last, over what the other items drew.
TEST_F(SectionDialogItems, AShownPlaneGoesFirst)
{
    drive({"command 33130", "button 1233"});
    SpTrefHOLDER<SpTdrawITEM> other(new SpTdrawITEM(kItemGroup));
    appendDrawItem(displaySettings.overlayDrawItems, other.get());
    drive({"button 1232"});
    ASSERT_GE(displaySettings.overlayDrawItems.count, 2);
    EXPECT_EQ(displaySettings.overlayDrawItems[0]->kind, kItemSectionPlane);
    drive({"button 1237"});
    removeOverlayItems(kItemGroup);
}

} // namespace
