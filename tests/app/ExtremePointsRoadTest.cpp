// An extreme point in the window with the direction flipped before the pick: the normal of a
// sphere's face at its top, turned over through the Flip Direction dialog, makes the pick near the
// bottom find the bottom; left as it is, the same pick gives the top. The sphere (radius 5 about
// the origin, its poles turned onto x) is DRAW's, written as STEP.
#include "WindowRoad.h"
#include "support/PeerDraw.h"

#include <array>
#include <cstdio>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ExtremePointsRoad : public qvxtest::WindowRoad {};

TEST_F(ExtremePointsRoad, FlippingTheNormalBeforeThePickFindsTheOppositeExtreme)
{
    if (IsSkipped()) return;
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is missing";
    qvxtest::drawOutput(dir, "cd {" + dir.string() +
                                 "}\npsphere s 5\ntrotate s 0 0 0 0 1 0 90\nstepwrite a s sphere.stp\n");
    ASSERT_TRUE(fs::exists(dir / "sphere.stp"));
    // The normal picked at the top is (0, 0, 1); the point pick lies low on the sphere, off the
    // bottom (x^2 + z^2 = 21, y = 2).
    const std::string normal = "command 32943\npick #1/face:1 0 0 5\n";
    const std::string low = "pick #1/face:1 0 2 -4.58257569495584\n";
    ASSERT_EQ(run(normal + "button 1206\nbutton 1\n" + low + normal + "button 1\n" + low + "pane pane.txt\nquit\n",
                  "'" + (dir / "sphere.stp").string() + "'"),
              0)
        << errors;
    const std::string pane = qvxtest::readText(dir / "pane.txt");
    // The points the two creations announce, in order.
    std::vector<std::array<double, 3>> created;
    const std::string announced = "in the given direction at ";
    for (size_t at = pane.find(announced); at != std::string::npos; at = pane.find(announced, at + 1)) {
        std::array<double, 3> p{};
        if (std::sscanf(pane.c_str() + at + announced.size(), " (%lf %lf %lf)", &p[0], &p[1], &p[2]) == 3)
            created.push_back(p);
    }
    ASSERT_EQ(created.size(), 2u) << pane;
    const double want[2][3] = {{0, 0, -5}, {0, 0, 5}};
    for (size_t i = 0; i < 2; ++i)
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(created[i][k], want[i][k], 1e-4) << i << " " << k << "\n" << pane;
}

} // namespace
