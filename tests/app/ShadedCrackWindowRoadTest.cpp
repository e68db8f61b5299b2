// Shaded corpus solids in the real window under Xvfb show no crack between their faces: in each
// of the six axis views, no single pixel stands apart from four like neighbours. The count is
// held against the shared reproducer's own count of the same snapshots where it is at hand.
#include "support/Corpus.h"
#include "support/ShellRun.h"

#include "WindowRoad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qvxtest;

// A pixel whose four neighbours agree (their channel sums within 36) while it differs from each
// of them by more than 150: background or a far face seen through a crack one pixel wide.
int crackPixels(const Picture& picture)
{
    auto sum = [&](int x, int y) {
        const auto c = picture.at(x, y);
        return int(c[0]) + int(c[1]) + int(c[2]);
    };
    int count = 0;
    for (int y = 1; y + 1 < picture.height; ++y)
        for (int x = 1; x + 1 < picture.width; ++x) {
            const int around[4] = {sum(x, y - 1), sum(x, y + 1), sum(x - 1, y), sum(x + 1, y)};
            const int c = sum(x, y);
            int low = around[0], high = around[0], nearest = std::abs(c - around[0]);
            for (int n : around) {
                low = std::min(low, n);
                high = std::max(high, n);
                nearest = std::min(nearest, std::abs(c - n));
            }
            if (high - low < 36 && nearest > 150) ++count;
        }
    return count;
}

Picture uniform(int width, int height, uint8_t level)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.rgb.assign(size_t(width) * size_t(height) * 3, level);
    return p;
}

void setPixel(Picture& p, int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
    const size_t i = (size_t(y) * size_t(p.width) + size_t(x)) * 3;
    p.rgb[i] = r, p.rgb[i + 1] = g, p.rgb[i + 2] = b;
}

TEST(CrackPixels, ALonePixelApartFromItsLikeNeighboursIsACrack)
{
    Picture face = uniform(9, 7, 200);
    EXPECT_EQ(crackPixels(face), 0);
    // Background grey through a crack in a pink face; a border pixel has no four neighbours.
    setPixel(face, 4, 3, 30, 30, 30);
    setPixel(face, 0, 0, 30, 30, 30);
    EXPECT_EQ(crackPixels(face), 1);
    // Two crack pixels side by side are a line, each with one unlike neighbour: neither counts.
    setPixel(face, 5, 3, 30, 30, 30);
    EXPECT_EQ(crackPixels(face), 0);
    // A pixel only a little apart is shading, not a crack.
    Picture shaded = uniform(5, 5, 120);
    setPixel(shaded, 2, 2, 160, 160, 160);
    EXPECT_EQ(crackPixels(shaded), 0);
}

struct View {
    const char* command;
    const char* name;
};
const View kViews[] = {{"32851", "front"}, {"32852", "back"},  {"32853", "left"},
                       {"32854", "right"}, {"32855", "top"},   {"32856", "bottom"}};

class ShadedCrackWindowRoad : public WindowRoad {
protected:
    // The model shaded (no edges, no axes) at 800 x 600 in every axis view, one snapshot each.
    void snapshotViews(const fs::path& model)
    {
        std::string script = "size 800 600\nopen " + model.string() + "\ncommand 32775\ncommand 32793\n";
        for (const View& view : kViews) script += std::string("command ") + view.command + "\nsnapshot " + view.name + "\n";
        ASSERT_EQ(run(script + "quit\n"), 0) << errors;
    }

    // The shared reproducer's counts of the snapshots, by view; empty without it.
    std::map<std::string, int> reproducerCounts()
    {
        std::map<std::string, int> counts;
        const fs::path script = fs::path(QVX_TEST_SOURCE_DIR) / ".." / ".." / ".." / "shared" / "repro" / "window" / "speck.py";
        if (!fs::exists(script) || !fs::exists("/usr/bin/python3")) return counts;
        std::string files;
        for (const View& view : kViews) files += " '" + (dir / view.name).string() + "'";
        std::istringstream lines(runShell("/usr/bin/python3 '" + script.string() + "'" + files, nullptr));
        for (std::string file, word; lines >> file >> word;) {
            int n = -1;
            lines >> n;
            std::string rest;
            std::getline(lines, rest);
            counts[fs::path(file).filename().string()] = n;
        }
        return counts;
    }
};

TEST_F(ShadedCrackWindowRoad, CorpusSolidsShowNoCrackInAnyAxisView)
{
    int tried = 0;
    for (const char* name : {"step/as1-oc-214-mat.stp", "step/linkrods.step", "step/trj6_as1-ec-214.stp"}) {
        const fs::path model = corpusFile(name);
        if (model.empty() || !fs::exists(model)) continue;
        ++tried;
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(snapshotViews(model));
        const std::map<std::string, int> theirs = reproducerCounts();
        for (const View& view : kViews) {
            const Picture shot = picture(view.name);
            ASSERT_EQ(shot.width, 800);
            const int ours = crackPixels(shot);
            if (theirs.count(view.name)) EXPECT_EQ(ours, theirs.at(view.name)) << view.name;
            EXPECT_EQ(ours, 0) << view.name;
        }
    }
    if (tried == 0) GTEST_SKIP() << "corpus files absent";
}

} // namespace
