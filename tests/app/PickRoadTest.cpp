// Picking in the real window under Xvfb on screw.step: a click logs the face under the cursor, a
// Shift+click there holds the face behind it pending and a second one says it is the only one, and
// a selection rectangle over the whole screw takes every face, logs three labels and seven dots,
// and measures the area Open CASCADE gives the whole shape; a point picked on the screw lies on one
// of its faces' surfaces as Open CASCADE projects it.
#include "WindowRoad.h"
#include "iges/OcctRead.h"
#include "support/Corpus.h"
#include "support/PeerDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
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
                               "\ncommand 32983\nmouse down left 160 120\nmouse up left 160 120\npane "
                               "click.txt\n"
                               "mouse down left 160 120 shift\nmouse up left 160 120 shift\n"
                               "mouse down left 160 120 shift\nmouse up left 160 120 shift\npane "
                               "shift.txt\n"
                               "complete\ncommand 32983\ncommand 32844\nmouse down left 2 2\nmouse move "
                               "left 40 40\n"
                               "mouse move left 318 238\nmouse up left 318 238\ncomplete\npane "
                               "box.txt\nquit\n";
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

// A script for DRAW that prints "NEAREST d": the distance from the point to the nearest of its
// projections onto the surfaces of the faces of shape s, and "SIZE" with the shape's box.
std::string drawNearestSurfacePoint(const double* p)
{
    std::ostringstream out;
    out.precision(17);
    out << "set best 1e100\nforeach f [explode s f] {\n  mksurface su $f\n  set "
           "r [proj su "
        << p[0] << ' ' << p[1] << ' ' << p[2]
        << "]\n  foreach {all u v} [regexp -all -inline {Parameters: (\\S+) "
           "(\\S+)} $r] {\n"
           "    svalue su $u $v px py pz\n"
        << "    set d [expr {sqrt(([dval px]-(" << p[0] << "))**2+([dval py]-(" << p[1] << "))**2+([dval pz]-(" << p[2]
        << "))**2)}]\n"
        << "    if {$d < $best} {set best $d}\n  }\n}\nputs \"NEAREST "
           "$best\"\nputs \"SIZE [bounding s]\"\n";
    return out.str();
}

TEST_F(PickRoad, APointPickedOnTheScrewLiesOnItsSurface)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    storeSettings("NDigitsOutput=12\n");
    // Create Point on Surface/Face by Picking, clicked at the middle of the fitted screw.
    const std::string script = "size 320 240\nopen " + screw.string() +
                               "\ncommand 32834\nmouse down left 160 120\nmouse "
                               "up left 160 120\npane point.txt\nquit\n";
    ASSERT_EQ(run(script), 0) << errors;
    const std::string pane = readText(dir / "point.txt");
    const std::string said = "is created at picked point at";
    const size_t at = pane.find(said);
    ASSERT_NE(at, std::string::npos) << pane;
    EXPECT_NE(pane.find("[Face]"), std::string::npos) << pane;
    double point[3];
    const char* text = pane.c_str() + at + said.size();
    for (double& c : point) {
        while (*text && !(std::isdigit(static_cast<unsigned char>(*text)) || *text == '-')) ++text;
        char* end = nullptr;
        c = std::strtod(text, &end);
        ASSERT_NE(end, text) << pane;
        text = end;
    }
    const std::string peer = qvxtest::drawOutput(dir, qvxtest::drawRead(screw) + drawNearestSurfacePoint(point));
    const std::vector<double> nearest = qvxtest::keyedNumbers(peer, "NEAREST");
    const std::vector<double> box = qvxtest::keyedNumbers(peer, "SIZE");
    ASSERT_EQ(nearest.size(), 1u) << peer;
    ASSERT_EQ(box.size(), 6u) << peer;
    const double size = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
    EXPECT_LE(nearest[0], 1e-6 * size) << pane << peer;
}

} // namespace
