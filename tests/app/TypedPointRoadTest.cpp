// A point typed in the window into the three-value dialog far beside DRAW's
// 10 mm cube brings the view out to it, centred, with the orientation kept (Pop View gives the
// cube's view back), and the point is written as IGES where the peer reads it.
#include "WindowRoad.h"
#include "support/PeerDraw.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TypedPointRoad : public qvxtest::WindowRoad {};

// The box of the pixels unlike the top-left one between the columns, the lower-left axes corner
// left out.
struct Extent {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

Extent drawnExtent(const qvxtest::Picture& picture, int fromColumn, int toColumn)
{
    Extent e;
    const auto background = picture.at(0, 0);
    for (int y = 0; y < picture.height; ++y)
        for (int x = fromColumn; x < toColumn; ++x) {
            if ((x < 100 && y >= picture.height - 100) || picture.at(x, y) == background) continue;
            e.left = std::min(e.left, x), e.right = std::max(e.right, x + 1);
            e.top = std::min(e.top, y), e.bottom = std::max(e.bottom, y + 1);
        }
    return e;
}

TEST_F(TypedPointRoad, ATypedPointFarOutsideRefitsTheViewAndIsWrittenWhereTyped)
{
    if (IsSkipped()) return;
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is missing";
    qvxtest::drawOutput(dir, "cd {" + dir.string() + "}\nbox b 10 10 10\nstepwrite a b cube.stp\n");
    ASSERT_TRUE(fs::exists(dir / "cube.stp"));
    ASSERT_EQ(run("size 800 600\nmenu View > Standard Views > Front (-Z)\nsnapshot cube.ppm\n"
                  "menu Create > XYZ Point > Enter XYZ ...\nfield 1114 1000\nfield 1117 0\nfield 1119 0\nbutton 1\n"
                  "snapshot fitted.ppm\ncommand 32806\nsnapshot back.ppm\nfile pts.igs\ncommand 32785\n"
                  "pane pane.txt\nquit\n",
                  "'" + (dir / "cube.stp").string() + "'"),
              0)
        << errors;
    const std::string pane = qvxtest::readText(dir / "pane.txt");
    EXPECT_NE(pane.find("[Point] is created at (1000.0000 0.0000 0.0000)mm"), std::string::npos) << pane;
    // Seen along z on 600 rows: the cube fitted spans 10 units on 500 pixels (half-height 0.6 x 10),
    // columns and rows 150 to 650 and 50 to 550. With the point the shown box is 1000 units wide,
    // 0.5 pixels a unit about (500, 5): the cube at columns 150 to 155, rows 297.5 to 302.5, the
    // point's marker centred on column 650, row 302.5 (its size is the marker's own).
    const struct Case {
        const char* picture;
        int fromColumn, toColumn;
        double left, right, top, bottom;
        bool markerOnly;
    } cases[] = {
        {"cube.ppm", 0, 800, 150, 650, 50, 550, false},
        {"fitted.ppm", 0, 400, 150, 155, 297.5, 302.5, false},
        {"fitted.ppm", 400, 800, 650, 650, 302.5, 302.5, true},
        {"back.ppm", 0, 800, 150, 650, 50, 550, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " from column " + std::to_string(c.fromColumn));
        const Extent e = drawnExtent(picture(c.picture), c.fromColumn, c.toColumn);
        if (c.markerOnly) {
            EXPECT_NEAR(0.5 * (e.left + e.right), c.left, 2);
            EXPECT_NEAR(0.5 * (e.top + e.bottom), c.top, 2);
            continue;
        }
        EXPECT_NEAR(e.left, c.left, 2);
        EXPECT_NEAR(e.right, c.right, 2);
        EXPECT_NEAR(e.top, c.top, 2);
        EXPECT_NEAR(e.bottom, c.bottom, 2);
    }
    // The model is in millimetres, so the peer reads the point as typed.
    const std::vector<double> peer = qvxtest::keyedNumbers(
        qvxtest::drawOutput(dir, "igesread {" + (dir / "pts.igs").string() +
                                     "} a iges-type(116)\nmkpoint p a_1\ncoord p x y z\nputs \"POINT [dval x] [dval y] [dval z]\""),
        "POINT");
    ASSERT_EQ(peer.size(), 3u);
    EXPECT_NEAR(peer[0], 1000, 1e-9);
    EXPECT_NEAR(peer[1], 0, 1e-9);
    EXPECT_NEAR(peer[2], 0, 1e-9);
}

} // namespace
