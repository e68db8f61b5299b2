// The cross-section dialog in the window under Xvfb on the peer's cylinder of radius 5 from z = 0
// to 20: the plane across the view through its middle, the intersections made red and 3 pixels
// wide and updated automatically, the slider, the typed offset and Flip moving and turning the
// plane, and the view turned to look along the cylinder's side; every picture probed where the
// circle, the plane and the clipped half lie by hand (scaled by the cylinder's drawn outline),
// and the first against its small stored reference. The clipping-plane dialog on the same cylinder:
// its translucent plane, hidden, not clipping, moved to the slider's end and flipped, and a second
// plane refused while it is open.
#include "WindowRoad.h"

#include "support/PeerDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

using namespace qvxtest;

namespace {

constexpr int kSide = 200;

bool red(const std::array<uint8_t, 3>& p) { return p[0] > 100 && p[1] < 60 && p[2] < 60; }

// Some pixel within a pixel or two of (x, y) is red.
bool redNear(const Picture& picture, double x, double y)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int px = int(std::lround(x)) + dx, py = int(std::lround(y)) + dy;
            if (px >= 0 && py >= 0 && px < picture.width && py < picture.height && red(picture.at(px, py))) return true;
        }
    return false;
}

// The silhouette's first and last drawn column on the row: the cylinder's width 10 across it.
std::pair<int, int> silhouette(const Picture& picture, int row)
{
    const std::array<uint8_t, 3> background = picture.at(0, row);
    int first = picture.width, last = -1;
    for (int x = 0; x < picture.width; ++x)
        if (picture.at(x, row) != background) first = std::min(first, x), last = x;
    return {first, last};
}

} // namespace

// Each script runs on the cylinder r 5 from z = 0 to 20 that the peer writes as c.stp, opened in
// a 200-pixel view.
class SectionWindowRoad : public WindowRoad {
protected:
    void SetUp() override
    {
        WindowRoad::SetUp();
        if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
        drawOutput(dir, "pcylinder s 5 20\nstepwrite a s {" + (dir / "c.stp").string() + "}\n");
        ASSERT_TRUE(fs::exists(dir / "c.stp"));
    }

    int runOnCylinder(const std::string& steps) { return run("size 200 200\nopen c.stp\n" + steps); }
};

TEST_F(SectionWindowRoad, CrossSectionOfACylinderFollowsTheOffsetFlipAndView)
{
    // The front view looks along -z: the plane of the current view is z = 10 through the middle,
    // the half towards the eye clipped. The slider's middle is the middle of its range: the plane
    // stays there; the typed offset -5.5 along (0, 0, -1) puts it at z = 15.5.
    ASSERT_EQ(runOnCylinder("command 33011\nanswer 255,0,0\nbutton 1153\nchoose 1243 4\n"
                            "radio 1181\nradio 1185\nslider 1051 0\nslider 1051 50\nsnapshot circle.ppm\n"
                            "typein 1178 -5.5\nbutton 1186\ncommand 32855\nsnapshot side.ppm\nbutton 1142\n"
                            "snapshot flipped.ppm\nbutton 1179\nsnapshot done.ppm\ncommand 32851\n"
                            "snapshot front.ppm\nquit\n"),
              0)
        << errors;

    // The circle of the cut lies on the cylinder's outline, as the front view shows it afterwards.
    const Picture circle = picture("circle.ppm"), front = picture("front.ppm");
    ASSERT_EQ(circle.width, kSide);
    const auto [left, right] = silhouette(front, kSide / 2);
    const double middle = (left + right) / 2.0, radius = (right - left + 1) / 2.0;
    ASSERT_GT(radius, 40);
    for (int k = 0; k < 16; ++k) {
        const double a = k * M_PI / 8, c = std::cos(a), s = std::sin(a);
        EXPECT_TRUE(redNear(circle, middle + (radius - 1.5) * c, middle - (radius - 1.5) * s)) << "angle " << k;
        EXPECT_FALSE(red(circle.at(int(middle + 0.8 * radius * c), int(middle - 0.8 * radius * s)))) << "angle " << k;
    }

    // Seen from the side the cylinder is 10 wide: its outline gives the pixels a unit, and z = 10
    // is the middle row. The plane z = 15.5 is an edge 5.5 units from it; the part beyond it is
    // clipped, the rest drawn; flipped, the other way round. Which way z runs on the screen is the
    // side view's own: one of the two must hold throughout.
    const Picture side = picture("side.ppm"), flipped = picture("flipped.ppm"), done = picture("done.ppm");
    const auto [sideLeft, sideRight] = silhouette(done, kSide / 2);
    const double unit = (sideRight - sideLeft + 1) / 10.0, centre = (kSide - 1) / 2.0;
    ASSERT_GT(unit, 5);
    const std::array<uint8_t, 3> background = side.at(2, 2);
    int ways = 0;
    for (int sign : {1, -1}) {
        const auto row = [&](double z) { return int(std::lround(centre - sign * (z - 10) * unit)); };
        const int x = int((sideLeft + sideRight) / 2);
        // Both rows beyond the plane and before it stay inside the picture for either sign.
        if (std::min(row(16.2), row(5)) < 0 || std::max(row(16.2), row(5)) >= kSide) continue;
        const bool holds = redNear(side, x, row(15.5)) && side.at(x, row(16.2)) == background &&
                           side.at(x, row(14)) != background && side.at(x, row(5)) != background &&
                           redNear(flipped, x, row(15.5)) && flipped.at(x, row(16.2)) != background &&
                           flipped.at(x, row(14)) == background && flipped.at(x, row(5)) == background &&
                           done.at(x, row(16.2)) != background && !red(done.at(x, row(15.5)));
        ways += holds;
    }
    EXPECT_EQ(ways, 1);

    const fs::path reference = fs::path(QVX_TEST_SOURCE_DIR) / "data" / "window-section-circle.ppm";
    if (std::getenv("QVX_UPDATE_REFERENCES"))
        fs::copy_file(dir / "circle.ppm", reference, fs::copy_options::overwrite_existing);
    Picture stored;
    ASSERT_TRUE(readPpm(reference, stored));
    EXPECT_TRUE(matchesReference(circle, stored));
}

TEST_F(SectionWindowRoad, ClippingPlaneDialogMovesFlipsShowsAndRefusesASecondPlane)
{
    // The plane z = 10 across the front view, the half towards the eye clipped; made blue and half
    // translucent. The slider's end puts it at the far end of its range, beyond z = 0 along
    // (0, 0, -1): all is clipped until Do Not Clip, and again once Clip is back until Flip keeps
    // the other side. The last command asks for a second plane: its refusal is a box the script
    // does not answer.
    EXPECT_EQ(runOnCylinder("command 33130\nanswer 0,0,255 slider:50\nbutton 1235\n"
                            "snapshot plane.ppm\nradio 1233\nsnapshot hidden.ppm\nslider 1229 100\nsnapshot far.ppm\n"
                            "radio 1239\nsnapshot unclipped.ppm\nradio 1238\nbutton 1234\nsnapshot flipped.ppm\n"
                            "command 33137\n"),
              4)
        << errors;
    EXPECT_NE(errors.find("script line 16: no answer for the box \"Cross-section/Clipping plane exists\""),
              std::string::npos)
        << errors;

    const Picture plane = picture("plane.ppm"), hidden = picture("hidden.ppm"), unclipped = picture("unclipped.ppm"),
                  far = picture("far.ppm"), flipped = picture("flipped.ppm");
    ASSERT_EQ(plane.width, kSide);
    const std::array<uint8_t, 3> background = hidden.at(0, 0);
    const auto [left, right] = silhouette(unclipped, kSide / 2);
    const double middle = (left + right) / 2.0, unit = (right - left + 1) / 10.0;
    ASSERT_GT(unit, 5);
    // Beside the cylinder (5.6 from its axis) and on the plane's rectangle (1.2 times the half width
    // each way): the blue shows half over the background.
    const int bx = int(std::lround(middle + 3.96 * unit)), by = int(std::lround(middle - 3.96 * unit));
    const auto blend = plane.at(bx, by);
    EXPECT_TRUE(blend[2] > blend[0] + 40 && blend[2] > blend[1] + 40 && blend[0] > 40) << int(blend[0]) << " "
                                                                                     << int(blend[1]) << " "
                                                                                     << int(blend[2]);
    EXPECT_EQ(hidden.at(bx, by), background);
    // In the middle: the clipped cylinder's inside, nothing when all is clipped, the whole when
    // not clipping, and the whole again once clipping the other side.
    const int c = int(middle);
    EXPECT_NE(hidden.at(c, c), background);
    EXPECT_EQ(far.at(c, c), background);
    EXPECT_NE(unclipped.at(c, c), background);
    EXPECT_EQ(flipped.at(c, c), unclipped.at(c, c));
}

// File New closes a clipping plane, which lives without an operation: a second clipping plane on
// the file opened again is not refused (the refusal would be a box the script does not answer).
// New asks "Delete all?" first.
TEST_F(SectionWindowRoad, FileNewClosesTheClippingPlane)
{
    EXPECT_EQ(runOnCylinder("command 33130\nanswer ok\ncommand 32784\nopen c.stp\nsnapshot again.ppm\n"
                            "command 33130\nquit\n"),
              0)
        << errors;
    // Opened again, the cylinder is drawn whole.
    const Picture again = picture("again.ppm");
    ASSERT_EQ(again.width, kSide);
    EXPECT_NE(again.at(kSide / 2, kSide / 2), again.at(0, 0));
}
