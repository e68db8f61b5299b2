// Moving the view of the corpus screw in the real window under Xvfb, driven by QUARVEX_SCRIPT:
// drags, wheel steps and box zoom checked against pictures of the same view reached by another
// road (a shifted or scaled copy, a wheel step of the same factor), a click with jitter that
// stays a click, a rubber band that leaves the frame as it was, the standard views against
// stored references with their screen-plane rule, and the background menu of a right click.
#include "support/Corpus.h"

#include "WindowRoad.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qvxtest;

// The view is 160 x 120: the half-height spans 60 rows, and the corner axes stand in the
// lower-left 65 x 65 pixels, the same size at every zoom.
constexpr int kWidth = 160, kHeight = 120, kCorner = 65;

class ViewNavigationRoad : public ScrewWindowRoad {
protected:
    // Runs the lines after the screw is open in a 160 x 120 view.
    void drive(const std::string& lines)
    {
        ASSERT_EQ(run("size 160 120\nopen " + screw + "\n" + lines + "quit\n"), 0) << errors;
    }
    // Pixels outside the corner axes where `moved` is not `original` seen through the map from
    // moved pixels to original ones (positions outside the original are skipped).
    template <class Map>
    static size_t mismatches(const Picture& original, const Picture& moved, Map map)
    {
        if (original.width != kWidth || original.height != kHeight || moved.width != kWidth || moved.height != kHeight)
            return size_t(kWidth) * kHeight;
        size_t count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (x < kCorner && y >= kHeight - kCorner) continue;
                int sx = 0, sy = 0;
                map(x, y, sx, sy);
                if (sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight) continue;
                if (sx < kCorner && sy >= kHeight - kCorner) continue;
                const auto a = moved.at(x, y), b = original.at(sx, sy);
                for (int k = 0; k < 3; ++k)
                    if (std::abs(int(a[k]) - int(b[k])) > 3) {
                        ++count;
                        break;
                    }
            }
        return count;
    }
};

TEST_F(ViewNavigationRoad, DragsAndWheelMoveThePictureByTheirAmounts)
{
    ASSERT_NO_FATAL_FAILURE(drive("command 32851\nsnapshot front\n"
          // A right drag of 10 pixels: the first move starts it, the model follows 1.5 times.
          "mouse down right 80 60\nmouse move right 80 60\nmouse move right 90 60\nmouse up right 90 60\n"
          "snapshot panned\ncommand 32851\n"
          // -1200 doubles the half-height; 2400 halves it again, exactly.
          "wheel -1200 80 60\nsnapshot out\nwheel 2400 80 60\nsnapshot back\n"
          // A left drag rotates; left and right together zoom.
          "command 33056\nsnapshot iso\nmouse down left 80 60\nmouse move left 82 60\nmouse move left 100 70\n"
          "mouse up left 100 70\nsnapshot turned\n"
          "command 33056\nmouse down left 80 60\nmouse down right 80 60\nmouse move left 80 60\n"
          "mouse move left 80 80\nmouse up right 80 80\nmouse up left 80 80\nsnapshot zoomed\n"));
    const Picture front = picture("front"), panned = picture("panned"), out = picture("out");
    EXPECT_GT(differingPixels(front, panned), 100u);
    EXPECT_EQ(mismatches(front, panned, [](int x, int y, int& sx, int& sy) { sx = x - 15, sy = y; }), 0u);
    // Zoomed out about the centre: each pixel shows what the front view showed twice as far from
    // the middle; pixel centres fall on the old pixels' borders, so edges may take either side.
    const size_t scaled = mismatches(front, out, [](int x, int y, int& sx, int& sy) {
        sx = 80 + 2 * (x - 80), sy = 60 + 2 * (y - 60);
    });
    EXPECT_LE(scaled * 50, size_t(kWidth * kHeight)) << scaled;
    EXPECT_GT(differingPixels(front, out), 500u);
    EXPECT_TRUE(matchesReference(picture("back"), front));
    EXPECT_GT(differingPixels(picture("iso"), picture("turned")), 500u);
    EXPECT_GT(differingPixels(picture("iso"), picture("zoomed")), 500u);
}

TEST_F(ViewNavigationRoad, BoxZoomFramesTheBandAndAnAbortedBandLeavesTheFrame)
{
    // A band over the middle 80 x 60 pixels takes the half-height to 80 / 120 of itself, as one
    // wheel step of 600 (f = 0.5) does.
    ASSERT_NO_FATAL_FAILURE(drive("command 32851\nsnapshot front\nwheel 600 80 60\nsnapshot wheel\ncommand 32851\n"
          "command 32783\nmouse down left 40 30\nmouse move left 60 40\nmouse move left 120 90\n"
          "mouse up left 120 90\nsnapshot box\n"
          // A band ended by the right button: erased, box zoom off, the view unchanged.
          "command 32851\ncommand 32783\nmouse down left 40 30\nmouse move left 60 40\nmouse move left 100 80\n"
          "mouse down right 100 80\nmouse up right 100 80\nmouse up left 100 80\nsnapshot aborted\n"
          "pane pane.txt\n"));
    const Picture front = picture("front"), box = picture("box");
    EXPECT_GT(differingPixels(front, box), 500u);
    EXPECT_TRUE(matchesReference(box, picture("wheel")));
    EXPECT_TRUE(matchesReference(picture("aborted"), front));
    EXPECT_NE(readText(dir / "pane.txt").find("[Info]:View 0 pushed on stack.\n"), std::string::npos);
}

TEST_F(ViewNavigationRoad, AClickWithJitterStaysAClickWhilePicking)
{
    // Move Objects waits for picks: 5 pixels of jitter do not turn the view, 6 do. The jittered
    // click lands beside the model, where it picks nothing that would be highlighted.
    ASSERT_NO_FATAL_FAILURE(drive("command 33056\nsnapshot before\ncommand 33083\nmouse down left 20 10\nmouse move left 23 12\n"
          "mouse up left 23 12\nsnapshot jitter\nmouse down left 80 60\nmouse move left 84 62\n"
          "mouse move left 90 70\nmouse up left 90 70\nsnapshot dragged\ncancel\n"));
    const Picture before = picture("before");
    EXPECT_TRUE(matchesReference(picture("jitter"), before));
    EXPECT_GT(differingPixels(before, picture("dragged")), 100u);
}

TEST_F(ViewNavigationRoad, StandardViewsAndTheirScreenPlaneRule)
{
    // After an axis view a drag from the middle would only tilt, which the screen-plane rule
    // keeps out; after Isometric the same drag turns the model.
    ASSERT_NO_FATAL_FAILURE(drive("command 32851\nsnapshot front\nmouse down left 80 60\nmouse move left 82 60\n"
          "mouse move left 100 60\nmouse up left 100 60\nsnapshot front-dragged\n"
          "command 33056\nsnapshot iso\nmouse down left 80 60\nmouse move left 82 60\nmouse move left 100 60\n"
          "mouse up left 100 60\nsnapshot iso-dragged\n"
          // Fit refits in the orientation it finds, whatever the zoom and the pan.
          "command 32782\nsnapshot iso-fit\nwheel 2400 80 60\nmouse down middle 80 60\nmouse move middle 80 60\n"
          "mouse move middle 90 70\nmouse up middle 90 70\ncommand 32782\nsnapshot iso-refit\n"));
    const Picture front = picture("front"), iso = picture("iso");
    EXPECT_TRUE(matchesReference(picture("front-dragged"), front));
    EXPECT_GT(differingPixels(iso, picture("iso-dragged")), 500u);
    EXPECT_GT(differingPixels(picture("iso-dragged"), picture("iso-fit")), 100u);
    EXPECT_TRUE(matchesReference(picture("iso-refit"), picture("iso-fit"))) << "Fit keeps the orientation";
    const struct {
        const char* snapshot;
        const char* reference;
    } references[] = {{"front", "window-screw-front.ppm"}, {"iso", "window-screw-iso.ppm"}};
    for (const auto& stored : references) {
        const fs::path referencePath = fs::path(QVX_TEST_SOURCE_DIR) / "data" / stored.reference;
        if (std::getenv("QVX_UPDATE_REFERENCES"))
            fs::copy_file(dir / stored.snapshot, referencePath, fs::copy_options::overwrite_existing);
        Picture reference;
        ASSERT_TRUE(readPpm(referencePath, reference)) << stored.reference;
        EXPECT_TRUE(matchesReference(picture(stored.snapshot), reference)) << stored.reference;
    }
}

// Show All by the frame's command and by the background menu of a click beside the screw.
TEST_F(ViewNavigationRoad, ShowAllBringsBackWhatWasHidden)
{
    for (const char* showAll : {"command 32867\n", "answer 33046\nmouse down right 10 10\nmouse up right 10 10\n"}) {
        const std::string hide = "command 32851\nsnapshot shown\ncommand 32815\npick #1\ncomplete\nsnapshot hidden\n";
        ASSERT_NO_FATAL_FAILURE(drive(hide + showAll + "snapshot again\n"));
        const Picture shown = picture("shown");
        EXPECT_GT(differingPixels(shown, picture("hidden")), 500u) << showAll;
        EXPECT_TRUE(matchesReference(picture("again"), shown)) << showAll;
    }
}

TEST_F(ViewNavigationRoad, ShowAllTakesAwayAMeasuresFigures)
{
    // A two-point distance leaves its markers and measuring line in the view after it ends.
    ASSERT_NO_FATAL_FAILURE(drive("command 32851\nsnapshot shown\ncommand 32925\npick #1/vertex:1\npick #1/vertex:2\n"
                                  "snapshot measured\ncommand 32867\nsnapshot again\n"));
    // The figures cover fewer pixels than the reference tolerance lets by: counted exactly.
    const Picture shown = picture("shown");
    EXPECT_GT(differingPixels(shown, picture("measured")), 40u);
    EXPECT_EQ(differingPixels(shown, picture("again")), 0u);
}

TEST_F(ViewNavigationRoad, RightClickOpensTheBackgroundMenuButAPanDoesNot)
{
    // The menu's Front runs the frame's Front; a right drag pans and asks for no menu (an
    // unanswered menu would end the script). The click is beside the screw: over it the object
    // menu would open.
    ASSERT_NO_FATAL_FAILURE(drive("command 33056\nanswer 33036\nmouse down right 10 10\nmouse up right 10 10\nsnapshot menu-front\n"
          "command 32851\nsnapshot front\nmouse down right 80 60\nmouse move right 85 60\nmouse move right 95 60\n"
          "mouse up right 95 60\n"));
    EXPECT_TRUE(matchesReference(picture("menu-front"), picture("front")));
    EXPECT_EQ(run("answer 33235\nmouse down right 80 60\nmouse up right 80 60\nmouse down right 80 60\n"
                  "mouse up right 80 60\nquit\n"),
              4);
    EXPECT_NE(errors.find("script line 5: no answer for the menu"), std::string::npos) << errors;
}

// The background menu's Return to Global stays grey while no coordinate system is active, so
// answering it stops the script.
TEST_F(ViewNavigationRoad, BackgroundMenuGreysReturnToGlobalWithoutASystem)
{
    EXPECT_EQ(run("size 160 120\nopen " + screw + "\nanswer 33167\nmouse down right 10 10\nmouse up right 10 10\n"
                  "quit\n"),
              4);
    EXPECT_NE(errors.find("answer 33167 is no enabled item of the menu"), std::string::npos) << errors;
}

} // namespace
