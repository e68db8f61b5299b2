// Message log: tags, line cutting, number formats, measures with units, points in a local
// system, labels through the hooks, sinks (pane, console, stream) and the string table.
#include "foundation/SpTmsgLOG.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/SpTlengthUNITS.h"
#include "foundation/StringTable.h"

namespace {

// Drives a message log and compares the text it delivers or formats with literals. Fixture tests
// install fake hooks and a pane that records lines; line() ends the pending line and returns what
// the pane received last. Labels come from fake entities whose addresses are cast to the database
// types, and the hooks cast them back, so no model is needed. Console and stream tests build their
// own log over a temporary file or a string stream. The hooks are set through a static call and
// activeLcs is a global, so SetUp puts both in a known state before a fixture test runs.
class CapturePane : public SpTmsgWINDOW {
public:
    void appendLine(const char16_t* text) override { lines.emplace_back(text); }
    void refresh() override { ++refreshes; }
    std::vector<std::u16string> lines;
    int refreshes = 0;
};

// Stand-in for a local system: moved by (1, 1, 1), axes swapped x <-> y.
class ShiftedSystem : public SpTlocalSYSTEM {
public:
    // Shifts first and swaps afterwards, through a temporary so that p stays untouched. For (1, 2,
    // 3) the shift gives (0, 1, 2) and the swap gives (1, 0, 2), which is what the point tests
    // expect.
    void toLocalPoint(const double p[3], double out[3]) const override
    {
        double v[3] = {p[0] - 1, p[1] - 1, p[2] - 1};
        toLocalVector(v, out);
    }
    // A direction has no position, so the shift is left out: (1, 2, 3) becomes (2, 1, 3). v and
    // out must be different arrays, because out[0] is written before v[0] is read.
    void toLocalVector(const double v[3], double out[3]) const override
    {
        out[0] = v[1];
        out[1] = v[0];
        out[2] = v[2];
    }
    SpTwstr getName() const override { return SpTwstr(u"LCS1"); }
};

// Not const, because the currentUnits hook hands out a plain pointer to it. Its unit name appears
// as "mm" in the expected texts.
SpTlengthUNITS millimetres(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
ShiftedSystem shiftedSystem;
// Null means no local system is active. The activeLcs hook reads this variable at call time, so a
// test can switch systems without installing the hooks again.
const SpTlocalSYSTEM* activeLcs = nullptr;

// Fake model-database objects: the hooks read these.
struct FakeEntity {
    // Null marks an unnamed entity: the name hook then returns false and the label shows
    // "********" in place of a name.
    const char16_t* name;
    int32_t type;
    // Source format code: 0 to 5 select a wording in logEntitySource, while 9 and -1 give "has no
    // source information."
    int32_t format;
    int32_t number;
    // The value -1 means there is no node id, and the source line then ends after the entity
    // number.
    int32_t nodeId;
};
struct FakeItem {
    const FakeEntity* entity;
    // In the label tests 1 is a vertex, 2 a facet and -1 the whole entity; 3 stands for a kind
    // that has no label.
    int32_t subId;
    int32_t number;
};

// Valid only for pointers that came from asEntity(), or from a FakeEntity cast in the same way.
// The log passes the address through to the hooks, which are the ones that read it.
const FakeEntity* fake(const SpTdbENTITY* e)
{
    return reinterpret_cast<const FakeEntity*>(e);
}
const SpTdbENTITY* asEntity(const FakeEntity& e)
{
    return reinterpret_cast<const SpTdbENTITY*>(&e);
}
const SpTentARGitem* asItem(const FakeItem& i)
{
    return reinterpret_cast<const SpTentARGitem*>(&i);
}

// Builds the hook set that stands between the log and the fakes. The lambdas capture nothing and
// reach the globals or their arguments, so the set stays usable after this function returns.
SpTmsgLOGhooks testHooks()
{
    SpTmsgLOGhooks h;
    h.activeLcs = [] { return activeLcs; };
    h.currentUnits = []() -> SpTlengthUNITS* { return &millimetres; };
    h.entityName = [](const SpTdbENTITY* e, SpTwstr& out) {
        // Returning false leaves out untouched, so the caller has to supply its own placeholder.
        if (!fake(e)->name)
            return false;
        out = SpTwstr(fake(e)->name);
        return true;
    };
    h.entityType = [](const SpTdbENTITY* e) { return fake(e)->type; };
    h.entityTypeName = [](int32_t code) -> const char16_t* {
        // Codes other than 15 and 13 fall through to "Line", which is why the tests can use 110
        // for a plain line.
        return code == 15 ? u"Polygon" : code == 13 ? u"Composite Curve" : u"Line";
    };
    h.entitySource = [](const SpTdbENTITY* e, int32_t& number, int32_t& nodeId) {
        number = fake(e)->number;
        nodeId = fake(e)->nodeId;
        return fake(e)->format;
    };
    // The layer and view hooks ignore their pointer. A test may therefore pass any non-null
    // address, but "Top" or "Front" in a label proves that the hook was called.
    h.layerName = [](const SpTdbLAYER*, SpTwstr& out) { out = SpTwstr(u"Top"); };
    h.viewName = [](const SpTdbVIEW*, SpTwstr& out) { out = SpTwstr(u"Front"); };
    // Unpacks a picked item into its entity, returned, and its two ids, written through the
    // references.
    h.pickedItem = [](const SpTentARGitem* item, int32_t& subId, int32_t& number) {
        auto* i = reinterpret_cast<const FakeItem*>(item);
        subId = i->subId;
        number = i->number;
        return asEntity(*i->entity);
    };
    h.menuItemText = [](int32_t, int32_t command, SpTwstr& out) {
        // Command 1 carries both an ampersand and a tab with a shortcut, to show which of them the
        // log keeps.
        out = SpTwstr(command == 1 ? u"&Open...\tCtrl+O" : u"E&xit");
        return true;
    };
    h.dialogItemText = [](const wxWindow*, int32_t, SpTwstr& out) {
        out = SpTwstr(u"Tolerance");
        return true;
    };
    return h;
}

class MsgLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SpTmsgLOG::setHooks(testHooks());
        activeLcs = nullptr;
        // Buffered mode gathers a line of limited length and hands it to the pane; the stream
        // tests cover the other mode.
        log.setBuffered(true);
        log.setMessageWindow(&pane);
    }
    // Puts back an empty hook set, so that tests which run later do not call into the fakes.
    void TearDown() override { SpTmsgLOG::setHooks(SpTmsgLOGhooks{}); }

    // The line as the pane receives it.
    std::u16string line()
    {
        // Ending the line here also separates the cases of a loop, since the next append starts on
        // an empty line.
        log.endLine();
        return pane.lines.empty() ? u"<none>" : pane.lines.back();
    }

    // Declared before log so that it is destroyed after it: the log holds a pointer to this pane.
    CapturePane pane;
    SpTmsgLOG log;
};

// Reads from the start whatever the current position is. The loop variable is an int because fgetc
// returns EOF outside the range of a byte, so a 0xFF byte would not end the loop early.
std::string readAll(std::FILE* f)
{
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;)
        s += static_cast<char>(c);
    return s;
}

} // namespace

TEST_F(MsgLogTest, TagsAndBoundaryNames)
{
    struct Case {
        // A plain function pointer is enough, as lambdas without captures convert to it.
        void (*append)(SpTmsgLOG&);
        const char16_t* expected;
    };
    // Boundary numbers outside 0 to 3, negative tab counts and null texts must add nothing, so
    // those cases expect only what the valid calls around them wrote.
    const Case cases[] = {
        {[](SpTmsgLOG& l) { l.appendErrorTag(); }, u"[Error]:"},
        {[](SpTmsgLOG& l) { l.appendWarningTag(); }, u"[Warning]:"},
        {[](SpTmsgLOG& l) { l.appendInfoTag().appendText(u" done"); }, u"[Info]: done"},
        {[](SpTmsgLOG& l) { l.appendBoundaryName(0); }, u"TMin boundary"},
        {[](SpTmsgLOG& l) { l.appendBoundaryName(1); }, u"SMax boundary"},
        {[](SpTmsgLOG& l) { l.appendBoundaryName(2); }, u"TMax boundary"},
        {[](SpTmsgLOG& l) { l.appendBoundaryName(3); }, u"SMin boundary"},
        {[](SpTmsgLOG& l) { l.appendBoundaryName(4).appendBoundaryName(-1); }, u""},
        {[](SpTmsgLOG& l) { l.appendTabs(2).appendChar(u'x').appendTabs(-3); }, u"\t\tx"},
        {[](SpTmsgLOG& l) { l.appendIndent().appendText(nullptr); }, u"         "},
        {[](SpTmsgLOG& l) { l.appendNarrowText("plain").appendNarrowText(nullptr); }, u"plain"},
    };
    for (const Case& c : cases) {
        c.append(log);
        EXPECT_EQ(line(), c.expected);
    }
}

TEST_F(MsgLogTest, LongLineIsCutAt1023Characters)
{
    const std::u16string longText(1500, u'a');
    log.appendText(longText.c_str());
    EXPECT_EQ(log.lineLength(), 1023);
    // The line is already full, so this text is dropped and does not spill into the next line.
    log.appendText(u"more");
    EXPECT_EQ(line(), std::u16string(1023, u'a'));
    // The next line starts empty again.
    log.appendText(u"next");
    EXPECT_EQ(line(), u"next");
}

TEST_F(MsgLogTest, PaneGetsLinesWithoutLineFeed)
{
    // Ending an empty line still delivers one, as an empty string.
    log.endLine();
    ASSERT_EQ(pane.lines.size(), 1u);
    EXPECT_EQ(pane.lines[0], u"");
    log.appendText(u"x");
    // A flush delivers the pending text to the pane without an endLine().
    log.flush();
    EXPECT_EQ(pane.lines.back(), u"x");
    log.refreshWindow();
    EXPECT_EQ(pane.refreshes, 1);
}

TEST(MsgLogConsole, LinesEndWithLineFeedEvenWhenCut)
{
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    SpTmsgLOG log;
    log.setBuffered(true);
    log.setConsole(console);
    log.endLine();
    // The cut must not swallow the line end: 1,500 characters come out as 1,023 followed by a line
    // feed.
    log.appendText(std::u16string(1500, u'b').c_str()).endLine();
    log.appendText(u"\u00e9t\u00e9").endLine();
    log.appendText(u"no end").flush();
    // The console receives UTF-8, so each accented letter takes two bytes, and the flushed last
    // text has no line feed.
    EXPECT_EQ(readAll(console), "\n" + std::string(1023, 'b') + "\n\xc3\xa9t\xc3\xa9\nno end");
    std::fclose(console);
}

TEST(MsgLogProgramWide, DropsEverythingBeforeSetUp)
{
    // No sink or mode has been set on this log, so the calls must be harmless and leave the line
    // length at 0.
    msgLog.appendText(u"lost").appendInt(3).endLine();
    EXPECT_FALSE(msgLog.isBuffered());
    EXPECT_EQ(msgLog.getStream(), nullptr);
    EXPECT_EQ(msgLog.lineLength(), 0);
}

TEST_F(MsgLogTest, RealFormatAndDigits)
{
    // Before setRealDigits() is called the format has six decimals although getRealDigits()
    // reports 4; afterwards the two agree.
    EXPECT_EQ(std::u16string(log.getRealFormat()), u"%.6f");
    EXPECT_EQ(log.getRealDigits(), 4);
    struct Case {
        int32_t digits;
        double value;
        const char16_t* expected;
        const char16_t* format;
    };
    // The case -0.0005 is no tie, unlike 2.5: the nearest double lies slightly beyond it, so three
    // digits round it away from zero to -0.001.
    const Case cases[] = {
        {2, 2.5, u"2.50", u"%.2f"},
        {0, 2.5, u"2", u"%.0f"},  // ties to even, as printf does
        {3, -0.0005, u"-0.001", u"%.3f"},
        {10, 1.0 / 3.0, u"0.3333333333", u"%.10f"},
        {4, 1e6, u"1000000.0000", u"%.4f"},
    };
    for (const Case& c : cases) {
        log.setRealDigits(c.digits);
        EXPECT_EQ(std::u16string(log.getRealFormat()), c.format);
        log.appendReal(c.value);
        EXPECT_EQ(line(), c.expected) << c.digits;
    }
}

TEST_F(MsgLogTest, IntegerFormats)
{
    // The values exceed the signed 32-bit range and reach the top of the unsigned 64-bit range, so
    // a narrower conversion would show. The last literal needs a 64-bit unsigned long.
    log.appendInt(-42).appendChar(u' ').appendUnsigned(4000000000u).appendChar(u' ').appendULong(18446744073709551615ul);
    EXPECT_EQ(line(), u"-42 4000000000 18446744073709551615");
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int constant.
    EXPECT_EQ(std::u16string(log.formatInt(-2147483647 - 1)), u"-2147483648");
    char16_t small[4];
    // The size counts the terminator: four places hold "123" and the closing zero.
    EXPECT_EQ(std::u16string(log.formatIntTo(123456, small, 4)), u"123");
}

TEST_F(MsgLogTest, MeasuresWithUnits)
{
    log.setRealDigits(2);
    struct Case {
        int32_t power;
        const char16_t* appended;
        const char16_t* formatted;
    };
    // Powers 2 to 4 add their digit to the unit, 1 and 5 give the bare unit, and 0 or less gives
    // no unit. Appending puts a space before the unit, formatting does not.
    const Case cases[] = {
        {2, u"2.50 mm2", u"2.50mm2"}, {3, u"2.50 mm3", u"2.50mm3"}, {4, u"2.50 mm4", u"2.50mm4"},
        {1, u"2.50 mm", u"2.50mm"},   {5, u"2.50 mm", u"2.50mm"},   {0, u"2.50", u"2.50"},
        {-1, u"2.50", u"2.50"},
    };
    for (const Case& c : cases) {
        log.appendMeasure(2.5, c.power);
        EXPECT_EQ(line(), c.appended) << c.power;
        EXPECT_EQ(std::u16string(log.formatMeasure(2.5, c.power)), c.formatted) << c.power;
    }
    log.appendUnitName();
    EXPECT_EQ(line(), u"mm");
}

TEST_F(MsgLogTest, PointsAndLocalSystems)
{
    log.setRealDigits(1);
    const double p[3] = {1, 2, 3};
    log.appendPoint(p, true);
    EXPECT_EQ(line(), u"(1.0 2.0 3.0)mm");
    log.appendPoint(p, false);
    EXPECT_EQ(line(), u"(1.0 2.0 3.0)");
    EXPECT_EQ(std::u16string(log.formatPoint(p, true, u"at end")), u"(1.0 2.0 3.0)mm at end");
    // With no active system the coordinates stay as they are and no system name follows.
    log.appendPointInLcs(p);
    EXPECT_EQ(line(), u"(1.0 2.0 3.0)mm");
    EXPECT_EQ(std::u16string(log.formatPointInLcs(p)), u"(1.0 2.0 3.0)mm");

    activeLcs = &shiftedSystem;
    // Shifting (1, 2, 3) gives (0, 1, 2), and swapping x and y gives (1, 0, 2). The name of the
    // system follows the unit.
    log.appendPointInLcs(p);
    EXPECT_EQ(line(), u"(1.0 0.0 2.0)mm LCS1");
    EXPECT_EQ(std::u16string(log.formatPointInLcs(p)), u"(1.0 0.0 2.0)mm LCS1");
    // A vector is swapped but not shifted, so the result is (2, 1, 3). The false flag drops the
    // unit but not the system name.
    log.appendVectorInLcs(p, false);
    EXPECT_EQ(line(), u"(2.0 1.0 3.0) LCS1");
    EXPECT_EQ(std::u16string(log.formatVectorInLcs(p, true)), u"(2.0 1.0 3.0)mm LCS1");
}

TEST_F(MsgLogTest, EntityLayerViewAndPickedItemLabels)
{
    const FakeEntity unnamedLine{nullptr, 110, 0, 0, -1};
    const FakeEntity mesh{u"bolt", 15, 0, 0, -1};
    const FakeEntity composite{u"rim", 13, 0, 0, -1};
    log.appendEntityLabel(asEntity(unnamedLine));
    EXPECT_EQ(line(), u"******** [Line]");
    // Null pointers leave the name empty but keep the tag; "Top" or "Front" here would mean that
    // the hook had been asked.
    log.appendLayerLabel(nullptr).appendChar(u' ').appendViewLabel(nullptr);
    EXPECT_EQ(line(), u" [Layer]  [View]");
    EXPECT_EQ(std::u16string(log.formatLayerLabel(reinterpret_cast<const SpTdbLAYER*>(&mesh))), u"Top [Layer]");
    EXPECT_EQ(std::u16string(log.formatViewLabel(reinterpret_cast<const SpTdbVIEW*>(&mesh))), u"Front [View]");

    struct Case {
        FakeItem item;
        const char16_t* appended;
        const char16_t* formatted;  // null: nothing applies
    };
    // Only the polygon gets a vertex or facet suffix; the composite keeps its plain label, and a
    // vertex on the line gives nothing. Number -1 is appended as unsigned, 4294967295, but
    // formatted as signed.
    const Case cases[] = {
        {{&mesh, -1, 0}, u"bolt [Polygon]", u"bolt [Polygon]"},
        {{&mesh, 1, 7}, u"bolt [Polygon] Vertex 7", u"bolt [Polygon] Vertex 7"},
        {{&mesh, 2, -1}, u"bolt [Polygon] Facet 4294967295", u"bolt [Polygon] Facet -1"},
        {{&mesh, 3, 7}, u"", nullptr},
        {{&composite, 2, 5}, u"rim [Composite Curve]", u"rim [Composite Curve]"},
        {{&unnamedLine, 1, 5}, u"", nullptr},
    };
    for (const Case& c : cases) {
        log.appendPickedItemLabel(asItem(c.item));
        EXPECT_EQ(line(), c.appended);
        const char16_t* formatted = log.formatPickedItemLabel(asItem(c.item));
        // The null case is compared as a pointer, since building a string from null is undefined.
        // The "<null>" text turns an unexpected null into a normal failure.
        if (c.formatted)
            EXPECT_EQ(std::u16string(formatted ? formatted : u"<null>"), c.formatted);
        else
            EXPECT_EQ(formatted, nullptr);
    }
}

// A vertex or facet named by its entity and ids: the label with the number, nothing for the whole
// entity or other kinds.
TEST_F(MsgLogTest, SubEntityLabels)
{
    const FakeEntity mesh{u"Mesh1", 15, 0, 0, -1};
    struct Case {
        int32_t subId;
        int32_t number;
        const char16_t* label;  // null: nothing applies
    } cases[] = {
        {2, 15, u"Mesh1 [Polygon] Facet 15"},
        {1, 3, u"Mesh1 [Polygon] Vertex 3"},
        {-1, -1, nullptr},
        {3, 1, nullptr},
    };
    for (const Case& c : cases) {
        log.appendSubEntityLabel(asEntity(mesh), c.subId, c.number);
        EXPECT_EQ(line(), c.label ? c.label : u"") << c.subId;
        const char16_t* formatted = log.formatSubEntityLabel(asEntity(mesh), c.subId, c.number);
        if (c.label)
            EXPECT_EQ(std::u16string(formatted ? formatted : u"<null>"), c.label);
        else
            EXPECT_EQ(formatted, nullptr) << c.subId;
        // Room for seven characters and the terminator, so both labels are cut to "Mesh1 [",
        // before their suffixes begin.
        char16_t own[8];
        if (c.label) EXPECT_EQ(std::u16string(log.formatSubEntityLabelTo(asEntity(mesh), c.subId, c.number, own, 8)), u"Mesh1 [");
    }
}

TEST_F(MsgLogTest, EntitySourceLines)
{
    struct Case {
        FakeEntity entity;
        const char16_t* expected;
    };
    // The number follows whichever wording the format selects. The node id is added in the Xt case
    // that has one: 99 gives ", node_id = #99", while -1 adds nothing.
    const Case cases[] = {
        {{u"e", 110, 0, 12, -1}, u"e [Line] is from IGES entity DE #12"},
        {{u"e", 110, 1, 34, -1}, u"e [Line] is from STEP entity #34"},
        {{u"e", 110, 2, 5, -1}, u"e [Line] is from VDA entity at line #5"},
        {{u"e", 110, 3, 6, -1}, u"e [Line] is from Acis entity #6"},
        {{u"e", 110, 4, 7, -1}, u"e [Line] is from Xt entity #7"},
        {{u"e", 110, 4, 7, 99}, u"e [Line] is from Xt entity #7, node_id = #99"},
        {{u"e", 110, 5, 8, -1}, u"e [Line] is from NC entity at block (or line) #8"},
        {{u"e", 110, 9, 8, -1}, u"e [Line] has no source information."},
        {{u"e", 110, -1, 8, -1}, u"e [Line] has no source information."},
    };
    for (const Case& c : cases) {
        log.logEntitySource(asEntity(c.entity));
        ASSERT_FALSE(pane.lines.empty());
        // Read straight from the pane, because logEntitySource() ends its own line; line() would
        // add an empty one and return that.
        EXPECT_EQ(pane.lines.back(), c.expected);
    }
}

TEST_F(MsgLogTest, MenuAndDialogEchoes)
{
    // The shortcut goes, from the tab onwards, while the ampersand stays.
    log.appendMenuItemText(100, 1);
    EXPECT_EQ(line(), u"-------- &Open...");
    log.appendMenuItemText(100, 2);
    EXPECT_EQ(line(), u"-------- E&xit");
    log.appendDialogItemText(nullptr, 1001);
    EXPECT_EQ(line(), u"-------- Tolerance");
}

TEST(MsgLogStream, StreamModeHonoursWidthForIntegersOnly)
{
    std::ostringstream out;
    SpTmsgLOG log(&out);
    // The setter returns the previous width, 0 on a fresh stream.
    EXPECT_EQ(log.setStreamWidth(8), 0);
    // The width of 8 pads 42 with six spaces and is then used up, so the bar follows directly.
    log.appendInt(42).appendChar(u'|');
    log.setStreamWidth(8);
    log.appendReal(1.5).appendChar(u'|').appendText(u"\u00e9").endLine();
    log.setStreamFlags(std::ios_base::showbase);
    log.setStreamFlagsMasked(std::ios_base::hex, std::ios_base::basefield);
    // With base prefix and hexadecimal set, 255 is "0xff", and the pending width of 8 puts four
    // spaces before it.
    log.appendUnsigned(255).endLine();
    // The width set before the real is still pending for the next integer.
    EXPECT_EQ(out.str(), "      42|1.500000|\xc3\xa9\n    0xff\n");
    const size_t before = out.str().size();
    log.appendText(std::u16string(1500, u'c').c_str());
    // Stream mode has no line buffer to fill, so all 1,500 characters pass without the cut at
    // 1,023.
    EXPECT_EQ(out.str().size(), before + 1500u);
}

TEST(MsgLogStream, BufferedModeIgnoresStreamSettings)
{
    std::ostringstream out;
    SpTmsgLOG log(&out);
    log.setBuffered(true);
    // In buffered mode the setters return zero values and the stream gets no text, even after
    // endLine().
    EXPECT_EQ(log.setStreamWidth(8), 0);
    EXPECT_EQ(log.setStreamFlags(std::ios_base::hex), std::ios_base::fmtflags{});
    log.appendInt(42).endLine();
    EXPECT_EQ(out.str(), "");
}

TEST(StringTable, TextsAndArguments)
{
    struct Case {
        int32_t id;
        const char16_t* text;
    };
    const Case cases[] = {
        {61207, u"Write All to IGES File"},
        {61223, u"Write All Top-Level Bodies and Assemblies to Parasolid Files"},
        {61230, u"Write All to ASCII STL File"},
        {62490, u"Too many errors."},
        {62493, u" @ line %1 :"},
        {62494, u" paring @ line %1, position %2 :"},
        {62589, u"Invalid value"},
        {63052, u"to find its closest point on surfaces/faces to be picked"},
        {63054, u"List holes in a solid body"},
        {63062, u"to show its hole lists"},
        {63081, u"is from Xt entity #%1, node_id = #%2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(loadString(c.id)), c.text) << c.id;
    // An unknown id gives null, so callers have to check before they build a string from it.
    EXPECT_EQ(loadString(1), nullptr);
    EXPECT_EQ(formatMessage(62494, u"3", u"17").view(), u" paring @ line 3, position 17 :");
    // A null argument is replaced by nothing, while %3 and the lone percent sign at the end are
    // copied as they stand: "a", "", "a", "%3", "%".
    EXPECT_EQ(substituteArgs(u"%1%2%1%3%", u"a", nullptr).view(), u"aa%3%");
    EXPECT_TRUE(substituteArgs(nullptr, u"a").isEmpty());
}
