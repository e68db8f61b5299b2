// The Options menu's text size and graphics engine dialogs in the window under Xvfb: what they
// open with, the text size that markups made afterwards take (and existing ones on request), and
// the renderer choice stored for the next start while the running one is reported.
#include "WindowRoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

namespace {

using namespace qvxtest;

class OptionDialogsRoad : public WindowRoad {
protected:
    // "ID kind value" lines the drive wrote for a dialog's controls.
    std::map<int, std::string> controls(const std::string& name) const
    {
        std::map<int, std::string> shown;
        std::istringstream lines(readText(dir / name));
        for (std::string line; std::getline(lines, line);) {
            const size_t blank = line.find(' ');
            shown[std::stoi(line.substr(0, blank))] = line.substr(blank + 1);
        }
        return shown;
    }
};

// The markup "HELLO" at the size: the capitals are size points at the X server's 96 pixels per
// inch; rowmans.jhf's HELLO has 90 units of ink for 21-unit capitals.
constexpr double capitals(double points)
{
    return points * 96.0 / 72.0;
}
constexpr double helloWidth(double points)
{
    return capitals(points) * 90.0 / 21.0;
}

const std::string kHello = "command 32964\nclick 60 120\ntypein 1122 HELLO\nbutton 1\n";

} // namespace

TEST_F(OptionDialogsRoad, AStoredSizeOutsideTheListOpensTwentyAndTheNextMarkupTakesIt)
{
    storeSettings("TextSize=15\n");
    ASSERT_EQ(run("size 320 240\nsnapshot empty.ppm\nanswer controls:opened.txt ok\ncommand 32977\n" + kHello +
                  "snapshot made.ppm\nanswer controls:again.txt cancel\ncommand 32977\nquit\n"),
              0)
        << errors;
    const auto opened = controls("opened.txt");
    EXPECT_EQ(opened.at(1248), "combo 20");
    EXPECT_EQ(opened.at(1138), "list 2");
    EXPECT_EQ(controls("again.txt").at(1248), "combo 20");
    const DifferenceBox ink = differenceBox(picture("made.ppm"), picture("empty.ppm"));
    EXPECT_NEAR(ink.height(), capitals(20), 1);
    EXPECT_NEAR(ink.width(), helloWidth(20), 1.5);
    EXPECT_EQ(settings()["TextSize"], "20");
}

TEST_F(OptionDialogsRoad, UpdateAllMarkupsResizesThemInPlaceAndHoleNumbersWithoutAListStayAlone)
{
    ASSERT_EQ(run("size 320 240\nsnapshot empty.ppm\n" + kHello + "snapshot at18.ppm\nanswer size:12 markups\ncommand 32977\n"
                  "snapshot at12.ppm\nanswer size:28 holes\ncommand 32977\nsnapshot holes.ppm\nquit\n"),
              0)
        << errors;
    const Picture empty = picture("empty.ppm");
    const DifferenceBox at18 = differenceBox(picture("at18.ppm"), empty), at12 = differenceBox(picture("at12.ppm"), empty);
    EXPECT_NEAR(at18.height(), capitals(18), 1);
    EXPECT_NEAR(at12.height(), capitals(12), 1);
    EXPECT_NEAR(at12.width(), helloWidth(12), 1.5);
    // The markup keeps its place, the click at (60, 120): the text's offsets from it shrink with
    // the size, 12 / 18.
    EXPECT_NEAR(at12.left - 60, (at18.left - 60) * 12.0 / 18.0, 1.5);
    EXPECT_NEAR(at12.bottom - 120, (at18.bottom - 120) * 12.0 / 18.0, 1.5);
    // No hole list: the numbers' button changes nothing; OK stores the size.
    EXPECT_EQ(differingPixels(picture("holes.ppm"), picture("at12.ppm"), 0), 0u);
    EXPECT_EQ(settings()["TextSize"], "28");
}

TEST_F(OptionDialogsRoad, TheRunningRendererShowsBesideItsButtonAndTheChoiceWaitsForTheNextStart)
{
    const struct Case {
        const char* stored;
        const char* answer;
        const char* selected;
        const char* after;
    } cases[] = {{"0", "software", "1267", "1"}, {"1", "hardware", "1246", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        storeSettings(std::string("UseGenericRenderer=") + c.stored + "\n");
        ASSERT_EQ(run(std::string("size 160 120\nanswer controls:opened.txt ") + c.answer +
                      "\ncommand 33257\nanswer controls:again.txt ok\ncommand 33257\nquit\n"),
                  0)
            << errors;
        for (const char* name : {"opened.txt", "again.txt"}) {
            auto shown = controls(name);
            // The running choice stays selected until the next start.
            EXPECT_EQ(shown[std::stoi(c.selected)], "radio 1") << name;
            EXPECT_EQ(shown[1267 + 1246 - std::stoi(c.selected)], "radio 0") << name;
            // The road draws with Mesa's software rasteriser: its vendor, renderer and version
            // lines beside "Non-Hardware Accelerated", nothing beside the other.
            EXPECT_EQ(shown[1268], "text ") << name;
            const std::string& text = shown[1269];
            EXPECT_EQ(text.rfind("text Mesa", 0), 0u) << text;
            EXPECT_TRUE(text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos) << text;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\\'), 2) << text;
        }
        EXPECT_EQ(settings()["UseGenericRenderer"], c.after);
    }
}
