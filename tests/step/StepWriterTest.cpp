// Record-writing primitives against hand-written text: the 79-column rule, reals, strings cut
// into pieces, lists, logicals and values of every kind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "StepTestSupport.h"
#include "step/SpTstepTEXT.h"

namespace {

struct Writer {
    std::ostringstream out;
    SpTstepLN line{nullptr, &out, nullptr};
    std::string text()
    {
        if (line.cursorColumn() > 0)
            line.flushLine();
        return out.str();
    }
};

} // namespace

using qvxtest::PlainStrings;

TEST(StepWriter, RealsListsAndLogicals)
{
    Writer w;
    const double reals[] = {1.0, 0.2, 1e-7, -2.5e10};
    w.line.writeRealList(reals, 4);
    w.line.writeRealList(reals, 0);
    SpTbasicARRAY<int32_t> refs;
    for (int32_t r : {3, 14, 159})
        refs.append(r);
    w.line.writeRefList(refs);
    w.line.writeRefMatrix(refs, 1, 3);
    w.line.writeIntList(refs);
    for (int32_t v : {0, 1, 2, 3})
        w.line.writeLogical(v);
    EXPECT_EQ(w.text(), "(1.,0.2,1.E-07,-25000000000.)()(#3,#14,#159)((#3,#14,#159))(3,14,159).F..T..U.\n");
}

// A text goes on the line only when a column stays free after it.
TEST(StepWriter, LinesHoldAtMostSeventyNineCharacters)
{
    Writer w;
    const std::string first(75, 'a');
    w.line.writeText(first.c_str());
    w.line.writeRefNumber(12);
    w.line.writeText(",");
    w.line.writeRefNumber(34);
    w.line.writeWholeLine("ENDSEC;");
    EXPECT_EQ(w.text(), first + "#12,\n#34\nENDSEC;\n");

    Writer many;
    SpTbasicARRAY<int32_t> refs;
    for (int32_t i = 1000; i < 1040; ++i)
        refs.append(i);
    many.line.writeRefList(refs);
    std::istringstream lines(many.text());
    std::string all;
    for (std::string l; std::getline(lines, l);) {
        EXPECT_LE(l.size(), 79u);
        all += l;
    }
    EXPECT_EQ(all.size(), 2 + 40 * 5 + 39u);
}

TEST(StepWriter, StringsAreCutIntoPiecesOfSeventyEight)
{
    PlainStrings plain(true);
    const std::string a77(77, 'a'), b78(78, 'b'), c156 = std::string(78, 'c') + std::string(78, 'd');
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {a77, "'" + a77 + "'\n"},
        {b78, "'" + b78 + "\n'\n"},
        // The closing piece still fits after 78 characters.
        {c156, "'" + std::string(78, 'c') + "\n" + std::string(78, 'd') + "'\n"},
        {"O'Neil", "'O''Neil'\n"},
        {"a\\b", "'a\\\\b'\n"},
        {"", "''\n"},
    };
    for (const Case& c : cases) {
        Writer w;
        w.line.writeString(SpTstr(c.text));
        EXPECT_EQ(w.text(), c.expected) << c.text;
    }
    // After other text on the line, the 79-character piece starts a line of its own.
    Writer w;
    w.line.writeText("X");
    w.line.writeString(SpTstr(b78));
    EXPECT_EQ(w.text(), "X\n'" + b78 + "\n'\n");
}

TEST(StepWriter, EncodedStringsAreWrittenAsTheyStand)
{
    PlainStrings encoded(false);
    Writer w;
    w.line.writeString(SpTstr("a''b\\\\c"));
    EXPECT_EQ(w.text(), "'a''b\\\\c'\n");
}

TEST(StepWriter, ValuesReadBackAsWritten)
{
    PlainStrings plain(true);
    const std::string record = "('a''b',$,*,#5,(1,2.5,-3.E-05),.X.,.T.,\"0F3\",LENGTH_MEASURE(2.5),A(()),())";
    qvxtest::StepText t(record);
    std::unique_ptr<SpTstepITEM> item(t.in.readItem());
    Writer w;
    w.line.writeItem(item.get());
    EXPECT_EQ(w.text(), record + "\n");
}
