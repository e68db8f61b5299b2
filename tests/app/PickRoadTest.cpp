// Picking in the real window under Xvfb on screw.step: a click logs the face under the cursor, a
// Shift+click there holds the face behind it pending and a second one says it is the only one, and
// a selection rectangle over the whole screw takes every face, logs three labels and seven dots,
// and measures the area Open CASCADE gives the whole shape.
#include "iges/OcctRead.h"
#include "support/Corpus.h"
#include "support/PeerDraw.h"
#include "WindowRoad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using qvxtest::readText;

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The text of the pane after the first of its lines that holds the marker.
std::string after(const std::string& pane, const std::string& marker)
{
    const size_t at = pane.find(marker);
    return at == std::string::npos ? std::string() : pane.substr(at);
}

// The log line that starts each Face Area operation.
const std::string kTitle = "--- Measure Surface Area";

class PickRoad : public qvxtest::WindowRoad {};

TEST_F(PickRoad, ClicksAndARectanglePickTheScrewsFaces)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    const std::string peer = qvxtest::drawOutput(
        dir, qvxtest::drawRead(screw) + "regexp {Mass : (\\S+)} [sprops s 1e-9 -full] -> area\n"
                                        "puts \"PEER $area [llength [explode s f]]\"\n");
    const std::vector<double> p = qvxtest::keyedNumbers(peer, "PEER");
    ASSERT_EQ(p.size(), 2u) << peer;
    // Three labels and a dot for each of the fourth to the tenth need ten faces at least.
    ASSERT_GE(p[1], 10) << peer;
    storeSettings("NDigitsOutput=12\n");
    // Face Area takes any number of faces. A click at the middle of the fitted screw; two
    // Shift+clicks there; Complete takes the pending face. Then a rectangle over the whole view.
    const std::string script = "size 320 240\nopen " + screw.string() +
                               "\ncommand 32983\nmouse down left 160 120\nmouse up left 160 120\npane click.txt\n"
                               "mouse down left 160 120 shift\nmouse up left 160 120 shift\n"
                               "mouse down left 160 120 shift\nmouse up left 160 120 shift\npane shift.txt\n"
                               "complete\ncommand 32983\ncommand 32844\nmouse down left 2 2\nmouse move left 40 40\n"
                               "mouse move left 318 238\nmouse up left 318 238\ncomplete\npane box.txt\nquit\n";
    ASSERT_EQ(run(script), 0) << errors;

    const std::string click = after(readText(dir / "click.txt"), kTitle);
    EXPECT_EQ(occurrences(click, "[Info]:"), 1u) << click;
    EXPECT_NE(click.find("[Face]"), std::string::npos) << click;
    // The first Shift+click: the clicked face is taken, so the face behind it becomes pending; it
    // is the only candidate left there, as the second Shift+click says.
    const std::string shift = after(readText(dir / "shift.txt"), kTitle);
    EXPECT_EQ(occurrences(shift, "[Info]:"), 3u) << shift;
    EXPECT_EQ(occurrences(shift, "[Face]"), 2u) << shift;
    EXPECT_NE(shift.find("[Info]:Only one object in the last pick.\n"), std::string::npos) << shift;

    const std::string box = after(after(readText(dir / "box.txt"), kTitle).substr(kTitle.size()), kTitle);
    const size_t line = box.find("[Info]:");
    ASSERT_NE(line, std::string::npos) << box;
    const std::string labels = box.substr(line, box.find('\n', line) - line);
    EXPECT_EQ(occurrences(labels, ", "), 2u) << labels;
    EXPECT_EQ(occurrences(labels, " ."), 7u) << labels;
    EXPECT_EQ(labels.substr(labels.size() - 2), " .") << labels;
    // Every face went in: the total is the peer's area of the whole screw.
    const std::string total = "surface area of picked objects is: ";
    const size_t at = box.find(total);
    ASSERT_NE(at, std::string::npos) << box;
    EXPECT_NEAR(std::strtod(box.c_str() + at + total.size(), nullptr), p[0], 1e-3 * p[0]) << box;
}

} // namespace
