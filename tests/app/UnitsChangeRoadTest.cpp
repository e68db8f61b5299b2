// Inspect > Change Units on the open screw in the window: the picture stays the same part of the
// model, the pane echoes the item and warns, and the STEP written afterwards is in inches with
// the same solid, as Open CASCADE reads it (it converts to millimetres on reading). The graphics
// engine report names Mesa's software renderer that the road runs on.
#include "WindowRoad.h"
#include "support/Corpus.h"
#include "support/PeerDraw.h"

#include <string>
#include <vector>

namespace {

class UnitsChangeRoad : public qvxtest::ScrewWindowRoad {};

} // namespace

TEST_F(UnitsChangeRoad, MillimetresToInchesKeepsTheViewAndWritesTheSameSolidInInches)
{
    if (IsSkipped()) return;
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is missing";
    ASSERT_EQ(run("size 320 240\nopen " + screw +
                  "\nsnapshot mm.ppm\nmenu Inspect > Change Units to > Inches\nsnapshot inch.ppm\n"
                  "file inch.stp\ncommand 32861\npane pane.txt\nquit\n"),
              0)
        << errors;
    const qvxtest::Picture mm = picture("mm.ppm"), inch = picture("inch.ppm");
    EXPECT_TRUE(qvxtest::matchesReference(inch, mm)) << qvxtest::differingPixels(inch, mm) << " pixels differ";
    const std::string pane = qvxtest::readText(dir / "pane.txt");
    for (const char* line : {"-------- Inches", "Imported dimensions are not scaled by units change.",
                             "Current Units is changed to Inches"})
        EXPECT_NE(pane.find(line), std::string::npos) << line << "\n" << pane;
    ASSERT_TRUE(qvxtest::fs::exists(dir / "inch.stp"));
    // A length unit of 0.0254 metres.
    EXPECT_NE(qvxtest::readText(dir / "inch.stp").find("LENGTH_MEASURE(0.0254)"), std::string::npos);
    const std::string peer = qvxtest::drawOutput(
        dir, qvxtest::drawRead(screw, "a") + qvxtest::drawRead(dir / "inch.stp", "b") + qvxtest::drawMassLine("A", "a") +
                 qvxtest::drawMassLine("B", "b"));
    const std::vector<double> a = qvxtest::keyedNumbers(peer, "A"), b = qvxtest::keyedNumbers(peer, "B");
    ASSERT_EQ(a.size(), 2u) << peer;
    ASSERT_EQ(b.size(), 2u) << peer;
    EXPECT_NEAR(b[0], a[0], 1e-3 * std::abs(a[0])) << peer;
    EXPECT_NEAR(b[1], a[1], 1e-3 * std::abs(a[1])) << peer;
}

TEST_F(UnitsChangeRoad, TheGraphicsEngineReportNamesTheSoftwareRenderer)
{
    if (IsSkipped()) return;
    ASSERT_EQ(run("size 160 120\ncommand 32914\npane pane.txt\nquit\n"), 0) << errors;
    const std::string pane = qvxtest::readText(dir / "pane.txt");
    const std::string key = "Your graphics engine vendor is ";
    const size_t at = pane.find("-------- \n" + key);
    ASSERT_NE(at, std::string::npos) << pane;
    // The road forces Mesa's software rasteriser (LIBGL_ALWAYS_SOFTWARE).
    const size_t version = pane.find(".\nYour graphics engine version is ", at);
    ASSERT_NE(version, std::string::npos) << pane;
    EXPECT_NE(pane.substr(at, version - at).find("Mesa"), std::string::npos) << pane;
    const std::string renderer = pane.substr(version, pane.find('\n', version + 2) - version);
    EXPECT_TRUE(renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos)
        << renderer;
}
