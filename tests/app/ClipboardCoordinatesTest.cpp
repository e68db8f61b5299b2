// Coordinates read out of pasted text: neighbouring numbers first, bracketed index labels, the
// fallback before the last word, and the decimal separator pinned per case.
#include "app/view/ClipboardCoordinates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ClipboardCoordinates, TextsAndTheirCoordinates)
{
    const double none = kNoCoordinate;
    struct Case {
        const char* text;
        char separator;
        bool parsed;
        double x, y, z;
    } cases[] = {
        {"(10.5, -3, 7)", '.', true, 10.5, -3, 7},
        {"[3] 10 20 30", '.', true, 10, 20, 30},
        {"Point 1.5 2.5", '.', true, 1.5, 2.5, none},
        {"x=1.5 y=2.5", '.', false, 0, 0, 0},
        // No two neighbours: the numbers before the last word.
        {"1 a 2 b 3", '.', true, 1, 2, none},
        {"1 a 2 b 3 c 4 d", '.', true, 1, 2, 3},
        {"42", '.', false, 0, 0, 0},
        {"{1e3, 2E-1}  <+4>", '.', true, 1000, 0.2, 4},
        {"pt\t-0.5\n\t.25 end", '.', true, -0.5, 0.25, none},
        // The last word is never taken for an index label.
        {"[1] 5 [2]", '.', true, 5, 2, none},
        {"[1] 5 [2] 6 [7]", '.', true, 6, 7, none},
        // A comma as decimal separator: blanks part the numbers, and a point still counts.
        {"10,5 -3 7", ',', true, 10.5, -3, 7},
        {"(10.5 -3,25)", ',', true, 10.5, -3.25, none},
        {"10,5,3", '.', true, 10, 5, 3},
        // atof takes what it can read of a run of number characters.
        {"1-2 3", '.', true, 1, 3, none},
    };
    for (const Case& c : cases) {
        double out[3] = {0, 0, 0};
        const bool parsed = parseCoordinateText(c.text, out, c.separator);
        ASSERT_EQ(parsed, c.parsed) << c.text;
        if (!parsed) continue;
        EXPECT_DOUBLE_EQ(out[0], c.x) << c.text;
        EXPECT_DOUBLE_EQ(out[1], c.y) << c.text;
        EXPECT_DOUBLE_EQ(out[2], c.z) << c.text;
    }
}

TEST(ClipboardCoordinates, LongTextFails)
{
    std::string text = "1 2 3";
    text.resize(1024, ' ');
    double out[3];
    EXPECT_TRUE(parseCoordinateText(text.c_str(), out, '.'));
    text += ' ';
    EXPECT_FALSE(parseCoordinateText(text.c_str(), out, '.'));
}

TEST(ClipboardCoordinates, SeparatorOfTheUserLocale)
{
    const char* old = std::getenv("LC_ALL");
    const std::string saved = old ? old : "";
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(userDecimalSeparator(), '.');
    double out[3];
    EXPECT_TRUE(parseCoordinateText("(1.5 2.5 3.5)", out));
    EXPECT_DOUBLE_EQ(out[1], 2.5);
    if (old) setenv("LC_ALL", saved.c_str(), 1);
    else unsetenv("LC_ALL");
}

} // namespace
