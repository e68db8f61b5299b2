// Color Two Sides in the real window under Xvfb, on one square face Open CASCADE writes (normal
// +z): seen from the back it shows the face's own colour while both sides take it, as it shows
// from the front (two-sided lighting turns the back's normal to the viewer), and grey once the
// switch has turned that off; switched on again, the colour comes back.
#include "WindowRoad.h"
#include "support/PeerDraw.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace qvxtest;

class TwoSidedColorRoad : public WindowRoad {};

bool grey(const std::array<uint8_t, 3>& c)
{
    return std::abs(int(c[0]) - int(c[1])) <= 3 && std::abs(int(c[1]) - int(c[2])) <= 3;
}

bool near(const std::array<uint8_t, 3>& a, const std::array<uint8_t, 3>& b)
{
    for (size_t k = 0; k < 3; ++k)
        if (std::abs(int(a[k]) - int(b[k])) > 3) return false;
    return true;
}

} // namespace

TEST_F(TwoSidedColorRoad, TheBackOfAFaceIsGreyOnlyWhileTheSwitchIsOff)
{
    if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw missing";
    drawOutput(dir, "plane p 0 0 0 0 0 1\nmkface f p -5 5 -5 5\nXNewDoc D\nXAddShape D f 0\nWriteStep D {" +
                        (dir / "face.stp").string() + "}\n");
    ASSERT_TRUE(fs::exists(dir / "face.stp"));
    // Front (32851) looks down -z at the face's front, Back (32852) up +z at its back.
    ASSERT_EQ(run("size 320 240\nopen face.stp\ncommand 32851\nsnapshot front\ncommand 32852\nsnapshot both\n"
                  "command 32798\nsnapshot one\ncommand 32798\nsnapshot again\nquit\n"),
              0)
        << errors;
    const auto front = picture("front").at(160, 120);
    ASSERT_FALSE(grey(front)) << "the face's colour is not grey";
    EXPECT_TRUE(near(picture("both").at(160, 120), front));
    EXPECT_TRUE(grey(picture("one").at(160, 120)));
    EXPECT_TRUE(near(picture("again").at(160, 120), front));
}
