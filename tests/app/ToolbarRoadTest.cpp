// The main frame's toolbar in the window under Xvfb: each button shows its own picture, in the
// bar's order with the groups apart; a button is grey or pressed as its command's rules say, and
// pressing it runs the command. The pictures are read here from the XPM text the program
// compiles in, by a reader of this test's own, and found pixel for pixel in the window's capture.
#include "WindowRoad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace qvxtest;

// A 16 x 16 picture; colours unset where it is transparent.
struct Icon {
    std::vector<std::optional<std::array<uint8_t, 3>>> pixels;
};

// The pictures of data/toolbar/icons.xpm by command id.
std::map<int, Icon> readIcons()
{
    const std::string text = readText(fs::path(QVX_DATA_DIR) / "toolbar" / "icons.xpm");
    std::map<int, Icon> icons;
    const std::regex array(R"(toolbar_(\d+)\[\] = \{([^}]*)\})");
    const std::regex quoted(R"X("([^"]*)")X");
    for (auto a = std::sregex_iterator(text.begin(), text.end(), array); a != std::sregex_iterator(); ++a) {
        const std::string body = (*a)[2];
        std::vector<std::string> lines;
        for (auto q = std::sregex_iterator(body.begin(), body.end(), quoted); q != std::sregex_iterator(); ++q)
            lines.push_back((*q)[1]);
        int width = 0, height = 0, colours = 0, perPixel = 0;
        std::istringstream(lines.at(0)) >> width >> height >> colours >> perPixel;
        std::map<char, std::optional<std::array<uint8_t, 3>>> palette;
        for (int c = 1; c <= colours; ++c) {
            const std::string& entry = lines.at(size_t(c));
            const std::string value = entry.substr(entry.rfind(' ') + 1);
            if (value == "None") palette[entry[0]] = std::nullopt;
            else
                palette[entry[0]] = std::array<uint8_t, 3>{uint8_t(std::stoi(value.substr(1, 2), nullptr, 16)),
                                                          uint8_t(std::stoi(value.substr(3, 2), nullptr, 16)),
                                                          uint8_t(std::stoi(value.substr(5, 2), nullptr, 16))};
        }
        Icon icon;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) icon.pixels.push_back(palette.at(lines.at(size_t(1 + colours + y)).at(size_t(x))));
        icons[std::stoi((*a)[1])] = icon;
    }
    return icons;
}

struct Spot {
    int x = -1, y = -1;
    bool found() const { return x >= 0; }
};

// Where the picture shows the icon's every opaque pixel exactly, in the top rows of the window.
Spot findIcon(const Picture& window, const Icon& icon, int rows = 160)
{
    for (int y = 0; y + 16 <= std::min(rows, window.height); ++y)
        for (int x = 0; x + 16 <= window.width; ++x) {
            bool all = true;
            for (int k = 0; all && k < 256; ++k)
                if (icon.pixels[size_t(k)] && window.at(x + k % 16, y + k / 16) != *icon.pixels[size_t(k)]) all = false;
            if (all) return {x, y};
        }
    return {};
}

// The bar's buttons in order, 0 where a separator stands.
const std::vector<int> kBar = {32884, 32885, 32784, 57607, 57609, 32829, 32915, 0,     32788, 32804,
                               32808, 32820, 0,     32782, 32783, 32805, 32806, 0,     32779, 32887,
                               32777, 32775, 32776, 0,     32843, 32844, 32845, 0,     33101};

// A pressed button is drawn on a shade of its own: where the picture is transparent the window
// differs from the bar's plain background (its right end).
bool pressed(const Picture& window, const Spot& spot, const Icon& icon)
{
    for (int k = 0; k < 256; ++k) {
        if (icon.pixels[size_t(k)]) continue;
        const auto inside = window.at(spot.x + k % 16, spot.y + k / 16), bar = window.at(window.width - 4, spot.y + k / 16);
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(inside[size_t(c)]) - int(bar[size_t(c)])) > 8) return true;
        return false;
    }
    return false;
}

// The bar's first 960 pixels, from 8 rows above the pictures to 8 below, in three strips of
// 320 laid one under the other.
Picture barStrips(const Picture& window, int iconTop)
{
    Picture strips;
    strips.width = 320;
    strips.height = 96;
    for (int strip = 0; strip < 3; ++strip)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 320; ++x) {
                const auto rgb = window.at(strip * 320 + x, iconTop - 8 + y);
                strips.rgb.insert(strips.rgb.end(), rgb.begin(), rgb.end());
            }
    return strips;
}

void writePpm(const fs::path& path, const Picture& picture)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()));
}

class ToolbarRoad : public ScrewWindowRoad {
protected:
    // The buttons found as drawn for an enabled command, with their places.
    std::map<int, Spot> shown(const Picture& window)
    {
        std::map<int, Spot> spots;
        for (int id : kBar)
            if (id) spots[id] = findIcon(window, icons.at(id));
        return spots;
    }
    std::map<int, Icon> icons = readIcons();
};

} // namespace

TEST_F(ToolbarRoad, EachButtonShowsItsOwnPictureInTheBarsOrder)
{
    if (IsSkipped()) return;
    ASSERT_EQ(icons.size(), 24u);
    // Every picture is its own.
    std::set<std::vector<std::optional<std::array<uint8_t, 3>>>> distinct;
    for (const auto& [id, icon] : icons) distinct.insert(icon.pixels);
    EXPECT_EQ(distinct.size(), icons.size());
    // A pushed view and an operation that picks entities enable every button but Repeat, Undo
    // Input and DeSelection (nothing picked yet) and Clear Cosmetic Graphics (no figures).
    ASSERT_EQ(run("size 1000 240\nopen " + screw + "\ncommand 32805\ncommand 32815\ncapture bar.ppm\nquit\n"), 0) << errors;
    const std::map<int, Spot> spots = shown(picture("bar.ppm"));
    const std::set<int> grey = {32820, 32808, 32915, 32845};
    Spot last;
    for (int id : kBar) {
        if (!id || grey.count(id)) continue;
        const Spot spot = spots.at(id);
        ASSERT_TRUE(spot.found()) << id;
        // One row, left to right in the bar's order.
        if (last.found()) {
            EXPECT_EQ(spot.y, last.y) << id;
            EXPECT_GT(spot.x, last.x) << id;
        }
        last = spot;
    }
    // Buttons of one group are one stride apart; a separator adds to it.
    const int stride = spots.at(32885).x - spots.at(32884).x;
    EXPECT_GE(stride, 16);
    EXPECT_EQ(spots.at(32784).x - spots.at(32885).x, stride);
    EXPECT_EQ(spots.at(32887).x - spots.at(32779).x, stride);
    EXPECT_GT(spots.at(32788).x - spots.at(32829).x, 2 * stride);
    EXPECT_GT(spots.at(33101).x - spots.at(32845).x, stride);
}

TEST_F(ToolbarRoad, ButtonsAreGreyOrPressedAsTheirCommandsRulesSayAndRunThem)
{
    if (IsSkipped()) return;
    ASSERT_EQ(run("size 1000 240\nopen " + screw +
                  "\ncapture idle.ppm\nsnapshot shaded.ppm\n"
                  "command 32815\ncapture picking.ppm\n"
                  "answer yes\nbutton 32804\ncapture cancelled.ppm\n"
                  "button 32777\nsnapshot wire.ppm\ncapture wire.ppm\nquit\n"),
              0)
        << errors;
    struct Case {
        const char* capture;
        std::set<int> enabled, grey;
    };
    const Case cases[] = {
        // Nothing started yet, the view stack empty, no figures, nothing picking.
        {"idle.ppm",
         {32884, 32885, 32784, 32829, 32782, 32783, 32805, 32779, 32887, 32777, 32775, 32776, 33101},
         {32915, 32788, 32804, 32808, 32820, 32806, 32843, 32844, 32845}},
        // Hide Objects by Picking runs: it can be cancelled, and picks any number of entities.
        {"picking.ppm", {32804, 32843, 32844}, {32820, 32808}},
        // Cancelled: nothing current, and there is an operation to repeat.
        {"cancelled.ppm", {32820}, {32804, 32843, 32844, 32845}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capture);
        const std::map<int, Spot> spots = shown(picture(c.capture));
        for (int id : c.enabled) EXPECT_TRUE(spots.at(id).found()) << id << " should be enabled";
        for (int id : c.grey) EXPECT_FALSE(spots.at(id).found()) << id << " should be grey";
    }
    // The Wire button ran its command: the view changed, and the pressed draw mode with it.
    EXPECT_GT(differingPixels(picture("shaded.ppm"), picture("wire.ppm")), 1000u);
    struct Press {
        const char* capture;
        std::set<int> down, up;
    };
    const Press presses[] = {
        {"idle.ppm", {32775}, {32777, 32779, 32887, 32776, 32783, 33101}},
        {"picking.ppm", {32775, 32843}, {32777, 32844}},
        {"wire.ppm", {32777}, {32775, 32887}},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.capture);
        const Picture window = picture(p.capture);
        const std::map<int, Spot> spots = shown(window);
        for (const auto& [ids, down] : {std::pair{&p.down, true}, std::pair{&p.up, false}})
            for (int id : *ids) {
                ASSERT_TRUE(spots.at(id).found()) << id;
                EXPECT_EQ(pressed(window, spots.at(id), icons.at(id)), down) << id;
            }
    }
}

TEST_F(ToolbarRoad, TheBarLooksAsItsStoredPicture)
{
    if (IsSkipped()) return;
    ASSERT_EQ(run("size 1000 240\nopen " + screw + "\ncapture bar.ppm\nquit\n"), 0) << errors;
    const Picture window = picture("bar.ppm");
    const Spot open = findIcon(window, icons.at(32884));
    ASSERT_TRUE(open.found());
    ASSERT_GE(window.width, 960);
    const Picture strips = barStrips(window, open.y);
    const fs::path referencePath = fs::path(QVX_TEST_SOURCE_DIR) / "data" / "window-toolbar.ppm";
    if (std::getenv("QVX_UPDATE_REFERENCES")) writePpm(referencePath, strips);
    Picture reference;
    ASSERT_TRUE(readPpm(referencePath, reference));
    EXPECT_TRUE(matchesReference(strips, reference)) << differingPixels(strips, reference) << " pixels differ";
}
