// The hole list window in the real program under Xvfb, driven by QUARVEX_SCRIPT, on a plate that
// Open CASCADE's DRAW writes: five through bores (bore k at (10k, 10), radius 0.5 + 0.5k) and a
// counterbore at (75, 10) (radius 3 through, 6 for its top 3). Rows are selected and marked in
// the view, moved, noted, saved as text and stored as a table that Update Hole List finds again
// after the model went through a qvx file.
#include "WindowRoad.h"
#include "support/PeerDraw.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

namespace {

const std::string kPlateScript = qvxtest::drawBoredBlock("plate", 5) + R"(pcylinder wide 6 10
ttranslate wide 75 10 7
pcylinder bore 3 20
ttranslate bore 75 10 -5
bfuse cb wide bore
bcut holed $tool cb
testwritestep $out/plate.stp holed
)";

// The rows of an exported list: each line after the header split at its tabs.
std::vector<std::vector<std::string>> exportedRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// The marker colour's hue (predefined colour 35, 152 152 64) at whatever brightness the lights
// give it.
bool markerColoured(const std::array<uint8_t, 3>& p)
{
    const double blue = 64.0 / 152.0 * p[0];
    return p[0] > 100 && std::abs(p[0] - p[1]) <= 6 && std::abs(p[2] - blue) <= 10;
}

size_t markerPixels(const qvxtest::Picture& picture)
{
    size_t n = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) n += markerColoured(picture.at(x, y)) ? 1 : 0;
    return n;
}

// Marker pixels on the rim of a hole of the plate: the plate's outline is found in the picture
// (the pink face seen from the top), and the rim drawn from the hand-worked centre and radius.
size_t markerPixelsOnRim(const qvxtest::Picture& picture, double cx, double radius)
{
    int left = picture.width, right = -1, top = picture.height, bottom = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const auto p = picture.at(x, y);
            if (p[0] < 200 || p[1] < 130 || p[1] > 180 || std::abs(p[1] - p[2]) > 8) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (right <= left) return 0;
    const double scale = (right - left + 1) / 90.0;
    const double px = left + cx * scale, py = (top + bottom) / 2.0, r = radius * scale;
    size_t n = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const double d = std::hypot(x - px, y - py);
            if (std::abs(d - r) <= 3.0 && markerColoured(picture.at(x, y))) ++n;
        }
    return n;
}

} // namespace

class HoleListWindowRoad : public qvxtest::WindowRoad {
protected:
    void SetUp() override
    {
        WindowRoad::SetUp();
        if (IsSkipped()) return;
        if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
        qvxtest::drawOutput(dir, "set out {" + dir.string() + "}\n" + kPlateScript);
        ASSERT_TRUE(std::filesystem::exists(dir / "plate.stp"));
    }
};

TEST_F(HoleListWindowRoad, RowsAreMarkedMovedNotedSavedAndStoredAsATable)
{
    const std::string script =
        "size 480 360\n"
        "answer ok\n"
        "command 63053\n"
        "pick #1\n"
        "snapshot unmarked.ppm\n"
        "holes check 1258 1\n"
        "holes click 0 1\n"
        "holes click 3 1 shift\n"
        "snapshot marked.ppm\n"
        // Rows 1 and 4 cut, row 2 the target.
        "holes click 1 1\n"
        "holes click 4 1 ctrl\n"
        "answer 33254\n"
        "holes right 1 1\n"
        "holes click 2 1\n"
        "answer 33256\n"
        "holes right 2 1\n"
        "answer deburr\n"
        "holes click 5 2\n"
        "file " + (dir / "holes.txt").string() + "\n"
        "button 1207\n"
        "button 1179\n"
        "file " + (dir / "plate.qvx").string() + "\n"
        "command 57603\n"
        "open " + (dir / "plate.qvx").string() + "\n"
        "command 33259\n"
        "pick #1\n"
        "holes table 0 open\n"
        "file " + (dir / "again.txt").string() + "\n"
        "button 1207\n"
        "button 1179\n"
        // A new list named as the stored one is refused and the window stays.
        "answer ok\n"
        "command 63053\n"
        "pick #1\n"
        "field 1280 List1\n"
        "answer ok\n"
        "button 1179\n"
        "holes click 0 1\n"
        "field 1280 List2\n"
        "button 1179\n"
        "quit\n";
    ASSERT_EQ(run(script, "'" + (dir / "plate.stp").string() + "'"), 0) << errors;

    // The rows listed: one per hole, each with the bore's centre and radius worked by hand.
    const auto rows = exportedRows(qvxtest::readText(dir / "holes.txt"));
    ASSERT_EQ(rows.size(), 6u) << qvxtest::readText(dir / "holes.txt");
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row[0]);
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "3", "2", "5", "4", "6"}));
    std::vector<std::string> mouths;
    const std::regex first(R"(^\[\((\d+\.\d\d),10\.00,(?:10|0)\.00\),(\d+\.\d\d),)");
    for (const auto& row : rows) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(row[2], m, first)) << row[2];
        mouths.push_back(m[1].str() + " " + m[2].str());
    }
    std::sort(mouths.begin(), mouths.end());
    // The counterbore lists from its wide mouth when it is listed from the top.
    const bool wideFirst = std::find(mouths.begin(), mouths.end(), "75.00 6.00") != mouths.end();
    EXPECT_EQ(mouths, (std::vector<std::string>{"10.00 1.00", "20.00 1.50", "30.00 2.00", "40.00 2.50", "50.00 3.00",
                                               wideFirst ? "75.00 6.00" : "75.00 3.00"}));
    // The note of the last row, and none elsewhere.
    EXPECT_EQ(rows[5].size(), 4u);
    EXPECT_EQ(rows[5].back(), "deburr");
    for (size_t r = 0; r < 5; ++r) EXPECT_EQ(rows[r].size(), 3u);

    // The stored table lists the same holes in the same order after the qvx file.
    const auto again = exportedRows(qvxtest::readText(dir / "again.txt"));
    ASSERT_EQ(again.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(again[r][0], rows[r][0]);
        EXPECT_EQ(again[r][2], rows[r][2]);
    }

    // The four marked holes are drawn in the marker colour, each where the hand-worked plate has
    // it: the view is fitted to the plate seen from the top, 90 wide, so x maps linearly.
    const qvxtest::Picture before = picture("unmarked.ppm"), after = picture("marked.ppm");
    EXPECT_EQ(markerPixels(before), 0u);
    const struct Rim {
        double x, radius;
        bool marked;
    } rims[] = {{10, 1.0, true}, {20, 1.5, true}, {30, 2.0, true}, {40, 2.5, false}, {50, 3.0, false}, {75, 6.0, true}};
    for (const Rim& rim : rims) {
        if (rim.marked) EXPECT_GT(markerPixelsOnRim(after, rim.x, rim.radius), 4u) << rim.x;
        else EXPECT_EQ(markerPixelsOnRim(after, rim.x, rim.radius), 0u) << rim.x;
    }
}

// The view at 480 x 360 shows the plate from the top over x 90 to 389, y 147 to 213: the
// counterbore's shoulder (x 79.5) is at pixel 355, the plain top (x 60) at 290, on row 180.
TEST_F(HoleListWindowRoad, FacesPickedInTheViewSelectTheirHoles)
{
    const std::string click = "mouse down left %X 180\nmouse up left %X 180\n";
    const auto at = [&](const std::string& text, const char* x) {
        return std::regex_replace(text, std::regex("%X"), x);
    };
    const std::string script = "size 480 360\nanswer ok\ncommand 63053\npick #1\n"
                               "holes check 1279 1\n" +
                               at(click, "355") + at(click, "290") + "snapshot picked.ppm\n"
                               "holes check 1279 0\nholes click -1 1\nsnapshot cleared.ppm\n"
                               // The face's context menu: Select Face, then the menu cancelled.
                               "answer 1189\nanswer cancel\nmouse down right 355 180\nmouse up right 355 180\n"
                               "snapshot chosen.ppm\npane pane.txt\nbutton 1179\nquit\n";
    ASSERT_EQ(run(script, "'" + (dir / "plate.stp").string() + "'"), 0) << errors;
    const struct Shot {
        const char* file;
        bool counterboreMarked;
    } shots[] = {{"picked.ppm", true}, {"cleared.ppm", false}, {"chosen.ppm", true}};
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.file);
        const qvxtest::Picture seen = picture(shot.file);
        if (shot.counterboreMarked) EXPECT_GT(markerPixelsOnRim(seen, 75, 6.0), 4u);
        else EXPECT_EQ(markerPixelsOnRim(seen, 75, 6.0), 0u);
        for (int k = 1; k <= 5; ++k) EXPECT_EQ(markerPixelsOnRim(seen, 10 * k, 0.5 + 0.5 * k), 0u) << k;
    }
    // The top face belongs to no listed hole.
    EXPECT_NE(qvxtest::readText(dir / "pane.txt").find("is not part of a hole on the list"), std::string::npos)
        << qvxtest::readText(dir / "pane.txt");
}

TEST_F(HoleListWindowRoad, DeselectAndBoxModesTakeMarksOffAndPutThemOn)
{
    const std::string script = "size 480 360\nanswer ok\ncommand 63053\npick #1\n"
                               "holes check 1279 1\n"
                               "mouse down left 355 180\nmouse up left 355 180\nsnapshot picked.ppm\n"
                               "command 32845\nmouse down left 355 180\nmouse up left 355 180\nsnapshot dropped.ppm\n"
                               // A box round the left half of the plate: the first three bores.
                               "command 32844\nmouse down left 80 140\nmouse move left 200 220\n"
                               "mouse up left 200 220\nsnapshot boxed.ppm\nbutton 1179\nquit\n";
    ASSERT_EQ(run(script, "'" + (dir / "plate.stp").string() + "'"), 0) << errors;
    const struct Shot {
        const char* file;
        std::vector<bool> marked;
    } shots[] = {
        {"picked.ppm", {false, false, false, false, false, true}},
        {"dropped.ppm", {false, false, false, false, false, false}},
        {"boxed.ppm", {true, true, true, false, false, false}},
    };
    const double centres[] = {10, 20, 30, 40, 50, 75}, radii[] = {1.0, 1.5, 2.0, 2.5, 3.0, 6.0};
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.file);
        const qvxtest::Picture seen = picture(shot.file);
        for (size_t h = 0; h < 6; ++h) {
            if (shot.marked[h]) EXPECT_GT(markerPixelsOnRim(seen, centres[h], radii[h]), 4u) << centres[h];
            else EXPECT_EQ(markerPixelsOnRim(seen, centres[h], radii[h]), 0u) << centres[h];
        }
    }
}

// Three lists stored as List1, List2, List3 list as List1, List3, List2 in the Hole Lists dialog:
// the second item is renamed, the name of another refused, the first deleted. A batch run then
// reads the qvx file and logs the lists the body keeps.
TEST_F(HoleListWindowRoad, StoredListsAreRenamedAndDeletedInTheHoleListsDialog)
{
    std::string script = "size 480 360\n";
    for (const char* name : {"List1", "List2", "List3"})
        script += std::string("answer ok\ncommand 63053\npick #1\nfield 1280 ") + name + "\nbutton 1179\n";
    script += "command 33259\npick #1\n"
              "holes table 1 rename Shoulders\n"
              "answer ok\nholes table 2 rename Shoulders\n"
              "answer yes\nholes table 0 delete\n"
              "button 1179\n"
              "file " + (dir / "tables.qvx").string() + "\ncommand 57603\nquit\n";
    ASSERT_EQ(run(script, "'" + (dir / "plate.stp").string() + "'"), 0) << errors;
    std::ofstream(dir / "batch.txt") << "command 33259\npick #1\n";
    int status = -1;
    const std::string log = qvxtest::runShell("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + (dir / "config").string() +
                                                  "' QUARVEX_SCRIPT=batch.txt '" + QVX_QUARVEX_EXE + "' -console -i '" +
                                                  (dir / "tables.qvx").string() + "' -o copy.qvx",
                                              &status);
    EXPECT_EQ(status, 0) << log;
    // Stored order: List2, then List3 renamed; List1 deleted.
    const size_t second = log.find("\nList2"), renamed = log.find("\nShoulders");
    EXPECT_NE(second, std::string::npos) << log;
    EXPECT_NE(renamed, std::string::npos) << log;
    EXPECT_LT(second, renamed) << log;
    EXPECT_EQ(log.find("List1"), std::string::npos) << log;
    EXPECT_EQ(log.find("List3"), std::string::npos) << log;
}

// Four dimension digits chosen in the Computation dialog while the list is open: the rows it then
// saves give every bore's centre and radius (worked by hand) with four decimals.
TEST_F(HoleListWindowRoad, DigitsChangedWhileTheListIsOpenShowInItsRows)
{
    const std::string script = "size 480 360\nanswer ok\ncommand 63053\npick #1\n"
                               "answer dimension:4\nmenu Options > Computation...\n"
                               "file " + (dir / "holes.txt").string() + "\nbutton 1207\nbutton 1179\nquit\n";
    ASSERT_EQ(run(script, "'" + (dir / "plate.stp").string() + "'"), 0) << errors;
    const auto rows = exportedRows(qvxtest::readText(dir / "holes.txt"));
    ASSERT_EQ(rows.size(), 6u) << qvxtest::readText(dir / "holes.txt");
    const std::regex first(R"(^\[\((\d+\.\d{4}),10\.0000,(?:10|0)\.0000\),(\d+\.\d{4}),)");
    std::vector<std::string> mouths;
    for (const auto& row : rows) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(row[2], m, first)) << row[2];
        mouths.push_back(m[1].str() + " " + m[2].str());
    }
    std::sort(mouths.begin(), mouths.end());
    const bool wideFirst = std::find(mouths.begin(), mouths.end(), "75.0000 6.0000") != mouths.end();
    EXPECT_EQ(mouths, (std::vector<std::string>{"10.0000 1.0000", "20.0000 1.5000", "30.0000 2.0000", "40.0000 2.5000",
                                               "50.0000 3.0000", wideFirst ? "75.0000 6.0000" : "75.0000 3.0000"}));
}

// The window as the screen shows it with its first row selected: its top-left 320 x 240 pixels
// (buttons, check boxes, headers and the first rows) against the stored picture, which changes
// only through `make window-references`.
TEST_F(HoleListWindowRoad, TheWindowLooksAsItsStoredPicture)
{
    const std::string script = "size 480 360\nanswer ok\ncommand 63053\npick #1\nholes click 0 1\n"
                               "capture-dialog list.ppm Hole List Window\nbutton 1179\nquit\n";
    ASSERT_EQ(run(script, "'" + (dir / "plate.stp").string() + "'"), 0) << errors;
    const qvxtest::Picture whole = picture("list.ppm");
    ASSERT_GE(whole.width, 320);
    ASSERT_GE(whole.height, 240);
    qvxtest::Picture corner;
    corner.width = 320, corner.height = 240;
    for (int y = 0; y < corner.height; ++y)
        for (int x = 0; x < corner.width; ++x)
            for (uint8_t c : whole.at(x, y)) corner.rgb.push_back(c);
    const std::filesystem::path reference = std::filesystem::path(QVX_TEST_SOURCE_DIR) / "data" / "window-hole-list.ppm";
    if (std::getenv("QVX_UPDATE_REFERENCES")) {
        std::ofstream out(reference, std::ios::binary);
        out << "P6\n" << corner.width << " " << corner.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(corner.rgb.data()), std::streamsize(corner.rgb.size()));
    }
    qvxtest::Picture stored;
    ASSERT_TRUE(qvxtest::readPpm(reference, stored));
    EXPECT_TRUE(qvxtest::matchesReference(corner, stored)) << qvxtest::differingPixels(corner, stored) << " pixels differ";
}
