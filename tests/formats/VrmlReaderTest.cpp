// The VRML reader's lexical layer and scene reading: headers and the unit comment, tokens and
// value lists, which nodes are kept, DEF and USE, skipped statements, damaged files.
#include "formats/vrml/SpTvrmlREADLN.h"
#include "formats/vrml/SpTvrmlSCENE.h"
#include "VrmlFiles.h"

#include "support/HostileFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using qvxtest::ParsedVrml;

namespace {

// Owns the text stream and a reader that already holds its first line, so a test can begin with
// read calls and needs no VRML header. The stream must stay declared before the reader: members
// are built in declaration order and the reader is given the stream's address.
struct Lexer {
    explicit Lexer(const std::string& text) : in(text), reader(&in) { reader.readLine(); }
    std::istringstream in;
    SpTvrmlREADLN reader;
};

} // namespace

TEST(VrmlReadLine, HeaderGivesTheVersion)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t version;
    };
    // A first line of blanks, or one holding just a carriage return, is passed over, and blanks
    // may stand before the header. The match itself is exact: lower case, V2.1 or a comment line
    // ahead of it is refused. Every refused row expects version -1, so the field is set on failure
    // too.
    const Case cases[] = {
        {"#VRML V2.0 utf8\n", true, 2},        {"#VRML V1.0 ascii\n", true, 1},
        {"  \n \t #VRML V2.0 utf8\n", true, 2}, {"\r\n#VRML V1.0 ascii\n", true, 1},
        {"#VRML V2.1 utf8\n", false, -1},       {"#vrml V2.0 utf8\n", false, -1},
        {"#VRML v2.0 utf8\n", false, -1},       {"# comment\n#VRML V2.0 utf8\n", false, -1},
        {"\n#VRML V2.0 utf8\n", false, -1},     {"", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        // Unlike in Lexer, no readLine comes first: checkHeader fetches the lines it needs itself.
        SpTvrmlREADLN reader(&in);
        SpTlengthUNITS units;
        EXPECT_EQ(reader.checkHeader(units), c.ok);
        EXPECT_EQ(reader.version, c.version);
    }
}

TEST(VrmlReadLine, OwnWriterCommentCarriesTheUnit)
{
    struct Case {
        const char* factor;
        int32_t base;
        int32_t prefix;
    };
    // The factor is the length of one unit in millimetres: 25.4 gives inches, 1 gives metres with
    // the milli prefix, 1000 gives plain metres. 3.7 fits none of them, so the base stays
    // Unspecified while the header is still accepted.
    const Case cases[] = {{"25.4", SpTlengthUNITS::Inches, SpTlengthUNITS::NoPrefix},
                          {"1", SpTlengthUNITS::Meters, SpTlengthUNITS::Milli},
                          {"1000", SpTlengthUNITS::Meters, SpTlengthUNITS::NoPrefix},
                          {"3.7", SpTlengthUNITS::Unspecified, SpTlengthUNITS::NoPrefix}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        // The unit name is x in every case, so the differing results can come only from the factor
        // line. The Group behind it ends the run of comment lines.
        const std::string text = std::string("#VRML V2.0 utf8\n# File written by Quarvex v23.0\n# Length Units = x\n"
                                             "# Length Factor (multiples of milli meters) = ") +
                                 c.factor + "\nGroup { }\n";
        std::istringstream in(text);
        SpTvrmlREADLN reader(&in);
        SpTlengthUNITS units;
        ASSERT_TRUE(reader.checkHeader(units));
        EXPECT_EQ(units.base, c.base);
        // The prefix has a meaning only beside a recognised base, so the row for 3.7 does not
        // compare it.
        if (c.base != SpTlengthUNITS::Unspecified) {
            EXPECT_EQ(units.prefix, c.prefix);
        }
    }
    // Another second line: the factor line is a plain comment, the units stay unspecified.
    std::istringstream in("#VRML V2.0 utf8\n# File written by someone\n# Length Factor = 25.4\n");
    SpTvrmlREADLN reader(&in);
    SpTlengthUNITS units;
    ASSERT_TRUE(reader.checkHeader(units));
    EXPECT_EQ(units.base, SpTlengthUNITS::Unspecified);
}

TEST(VrmlReadLine, TokensNumbersAndStrings)
{
    // One text is consumed from left to right by the calls below, each starting where the one
    // before stopped; inserting or removing a read shifts all that follow.
    Lexer a("1,2,3 1 2 3 1.5e-3 -.5 1.5 A.b Separator{ x # comment\n \"a # \\\" b\n c\" TRUE");
    double v[6];
    ASSERT_TRUE(a.reader.readReals(v, 6));
    // The first triple is separated by commas and the second by blanks, yet both read alike: i % 3
    // + 1 runs 1 2 3 1 2 3.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], i % 3 + 1);
    ASSERT_TRUE(a.reader.readReals(v, 2));
    EXPECT_DOUBLE_EQ(v[0], 1.5e-3);
    EXPECT_DOUBLE_EQ(v[1], -0.5);
    int32_t n = 0;
    // An integer read on 1.5 stores 1 but consumes the whole number, since the next token is A and
    // not a leftover .5.
    EXPECT_EQ(a.reader.readInt(n), 3);
    EXPECT_EQ(n, 1);
    SpTwstr word;
    a.reader.readToken(word);
    EXPECT_TRUE(word.equalsText(u"A"));
    // A token stops at the dot without consuming it, so the caller has to step over it before
    // reading b.
    EXPECT_EQ(*a.reader.cursor, u'.');
    a.reader.nextChar();
    a.reader.readToken(word);
    EXPECT_TRUE(word.equalsText(u"b"));
    EXPECT_EQ(a.reader.readKeyword(), kVrmlSeparator);
    // No blank is needed before a brace: the keyword ends there and the brace is left for the
    // caller.
    EXPECT_EQ(*a.reader.cursor, u'{');
    a.reader.nextChar();
    // x is a word but no keyword. kVrmlUnknown reports that, whereas kVrmlNoWord further down
    // means that no word was left to read.
    EXPECT_EQ(a.reader.readKeyword(), kVrmlUnknown);
    std::u16string kept;
    ASSERT_TRUE(a.reader.readString(&kept));
    // The comment after x was skipped, but inside quotes a # is plain text. The string runs on
    // over the line end, and the backslash stays in front of the escaped quote instead of being
    // removed.
    EXPECT_EQ(kept, u"a # \\\" b\n c");
    uint8_t flag = 0;
    a.reader.readBool(flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(a.reader.readKeyword(), kVrmlNoWord);
    Lexer bad("maybe");
    EXPECT_THROW(bad.reader.readBool(flag), SpTvrmlTHROW);
}

TEST(VrmlReadLine, TupleListsKeepCompleteTuples)
{
    struct Case {
        const char* text;
        std::vector<double> values;
    };
    // With a width of 3, [ 1 2 ] never completes a tuple and gives nothing. In [ 1 x 2 3 4 ] the
    // word x discards the tuple begun with 1, and counting starts afresh at 2. Brackets may be
    // missing around a single tuple, and a list cut off by the end of the text keeps what was
    // complete. None of these makes the call fail.
    const Case cases[] = {{"[ 1 2 3, 4 5 6 ]", {1, 2, 3, 4, 5, 6}},
                          {"[ 1 2 ]", {}},
                          {"1 2 3", {1, 2, 3}},
                          {"[ 1 x 2 3 4 ]", {2, 3, 4}},
                          {"[ 1 2 3", {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Lexer l(c.text);
        SpTvrmlTUPLES tuples;
        EXPECT_TRUE(l.reader.readTupleList(tuples, 3));
        EXPECT_EQ(tuples.values, c.values);
    }
    // Integer lists are stricter than tuple lists: a word among the numbers throws instead of
    // being passed over.
    Lexer bad("[ 1 2 x ]");
    std::vector<int32_t> ints;
    EXPECT_THROW(bad.reader.readIntList(ints), SpTvrmlTHROW);
}

TEST(VrmlReadLine, LongLinesSplitAndLineEnds)
{
    // The 3000 letters exceed one buffer and arrive as two reads, 2046 + 954 = 3000. The rest
    // mixes the three line ends: line feed, carriage return alone, and both together.
    std::istringstream in(std::string(3000, 'a') + "\n\n\r\nb\rc\r\n");
    SpTvrmlREADLN reader(&in);
    reader.readLine();
    EXPECT_EQ(std::u16string(reader.text).size(), 2046u);
    reader.readLine();
    EXPECT_EQ(std::u16string(reader.text).size(), 954u);
    // The empty lines between the letters and b are not delivered, so this read goes straight to
    // b.
    reader.readLine();
    EXPECT_EQ(std::u16string(reader.text), u"b");
    reader.readLine();
    EXPECT_EQ(std::u16string(reader.text), u"c");
    // Reading c does not yet count as the end; it takes one more read that finds nothing.
    reader.readLine();
    EXPECT_TRUE(reader.atEnd);

    // A cut that would fall inside a number or a word falls after the blank before it: the buffer
    // ends inside the 410th "1.25 ", and every number and word is read whole.
    std::string numbers;
    for (int i = 0; i < 600; ++i) numbers += "1.25 ";
    std::string words;
    // Each word with its blank takes 10 characters, so a cut at 2046 would fall after the first
    // six letters of the 205th word and leave two unknown halves.
    for (int i = 0; i < 300; ++i) words += "Transform ";
    Lexer n(numbers);
    int read = 0;
    // readReal returns 0 when no number is left, which ends the loop. A number cut in two would
    // show either as a value other than 1.25 or as a wrong total.
    for (double v = 0; n.reader.readReal(v) != 0; ++read) ASSERT_EQ(v, 1.25) << read;
    EXPECT_EQ(read, 600);
    Lexer w(words);
    for (read = 0; w.reader.readKeyword() == kVrmlTransform; ++read) {}
    EXPECT_EQ(read, 300);
}

TEST(VrmlReadLine, SkippedBlocksCountTheirOwnBrackets)
{
    // After the first brace, b opens a second level and the brace behind the lone [ closes it;
    // square brackets do not count while braces are being matched. The braces in the string and in
    // the comment are ignored too, so the last one ends the block and tail comes next.
    Lexer l("a { b { [ } ] \"}\" # }\n } tail");
    l.reader.skipPastChar('{');
    EXPECT_TRUE(l.reader.skipBlock('}'));
    SpTwstr word;
    l.reader.readToken(word);
    EXPECT_TRUE(word.equalsText(u"tail"));
    Lexer open("{ { }");
    open.reader.skipPastChar('{');
    // One brace closes the inner block and the text ends before the outer one: skipBlock throws
    // rather than returning false.
    EXPECT_THROW(open.reader.skipBlock('}'), SpTvrmlTHROW);
}

// ---- scenes ---------------------------------------------------------------------------------

namespace {

// Puts the V2.0 header before the body, which makes the scene read it by the V2.0 rules. The
// closing line end also finishes a body that ends in a comment.
std::string v2(const std::string& body)
{
    return "#VRML V2.0 utf8\n" + body + "\n";
}

// The same for V1.0, where children stand directly inside their parent without a children field.
std::string v1(const std::string& body)
{
    return "#VRML V1.0 ascii\n" + body + "\n";
}

// The kinds of the file-level nodes, in order.
std::vector<int32_t> topKinds(const ParsedVrml& p)
{
    std::vector<int32_t> kinds;
    for (const auto& n : p.scene.topNodes) kinds.push_back(n->kind);
    return kinds;
}

} // namespace

TEST(VrmlScene, WhichNodesAreKept)
{
    struct Case {
        std::string text;
        std::vector<int32_t> kinds;
    };
    // Nodes without usable content go, and a parent left empty goes with them: a Box of width 0
    // takes its Shape along. An Inline is content enough to keep its Group. Material is no
    // geometry, so both Shapes fall and just the named Material remains. A rotation axis 0 0 0 has
    // no direction, while 0 0 2 need not have unit length. The matrix holds 15 numbers instead of
    // 16 and is dropped, but the Cube after it is still read. ROUTE, PROTO, EXTERNPROTO, Script
    // and the P instance are passed over with their bodies.
    const Case cases[] = {
        {v2("Shape { geometry Box { size 0 1 1 } }"), {}},
        {v2("Group { children [ Group { } ] }"), {}},
        {v2("Group { children Inline { url \"x.wrl\" } }"), {kVrmlGroup}},
        {v2("DEF M Material { } Shape { geometry Material { } } Shape { geometry USE M }"), {kVrmlMaterial}},
        {v2("Shape { geometry Cube { } }"), {}},
        {v2("Group { children Switch { } } Group { children Separator { } }"), {}},
        {v2("Switch { choice [ NULL, Shape { geometry Box { } } ] whichChoice 1 }"), {kVrmlSwitch}},
        {v2("TransformSeparator { }"), {kVrmlSeparator}},
        {v1("Cone { } Cube { }"), {kVrmlCube}},
        {v1("Separator { Sphere { radius 2 } ShapeHints { vertexOrdering COUNTERCLOCKWISE } Cube { } }"),
         {kVrmlSeparator}},
        {v1("Rotation { rotation 0 0 0 1.57 } Rotation { rotation 0 0 2 1.57 }"), {kVrmlRotation}},
        {v1("PointSet { } PointSet { startIndex 2 } PointSet { numPoints 4 }"), {kVrmlPointSet}},
        {v1("MatrixTransform { matrix 1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 } Cube { }"), {kVrmlCube}},
        {v2("ROUTE T.fraction_changed TO R.set_fraction PROTO P [ field SFFloat a 1 ] { Box { } } "
            "EXTERNPROTO E [ field SFFloat b ] [ \"u.wrl\", \"v.wrl\" ] Script { url \"s.js\" } "
            "P { a 2 } Shape { geometry Box { } }"),
         {kVrmlShape}},
        {v2("} Shape { geometry Box { } } Shape { geometry Box { } }"), {kVrmlShape}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParsedVrml p(c.text);
        // Dropping a node is not a parse failure: even the rows that keep nothing must succeed.
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(topKinds(p), c.kinds);
    }
}

TEST(VrmlScene, FieldsOfTheNodes)
{
    // The unknown field foo stands before coordIndex on purpose: its whole value list must be
    // skipped for the fields behind it to be read properly.
    ParsedVrml p(v2("IndexedFaceSet { texCoordIndex [ 0 1 2 ] foo [ 1 2 ] coordIndex [ 0 1 2 -1 ] "
                    "coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } } "
                    "Extrusion { spine [ 0 0 0, 0 2 0, 0 3 0 ] } "
                    "Transform { scale 2 3 4 children Shape { geometry Box { } } }"));
    ASSERT_TRUE(p.ok);
    // The casts below depend on the order in the file and static_cast checks nothing, so the count
    // is asserted before any element is touched.
    ASSERT_EQ(p.scene.topNodes.size(), 3u);
    const auto* faces = static_cast<const SpTvrmlIDXFACESET*>(p.scene.topNodes[0].get());
    EXPECT_EQ(faces->coordIndex, (std::vector<int32_t>{0, 1, 2, -1}));
    ASSERT_NE(faces->coord.get(), nullptr);
    EXPECT_EQ(static_cast<const SpTvrmlCOORDINATE*>(faces->coord.get())->point.count(), 3);
    const auto* sweep = static_cast<const SpTvrmlEXTRUSION*>(p.scene.topNodes[1].get());
    EXPECT_EQ(sweep->spine.count(), 3);
    // Only the spine is written in the text. Scale and orientation hold their two default entries,
    // whose number does not follow the three spine points.
    EXPECT_EQ(sweep->scale.count(), 2);
    EXPECT_EQ(sweep->orientation.count(), 2);
    const auto* t = static_cast<const SpTvrmlTRANSFORM*>(p.scene.topNodes[2].get());
    EXPECT_EQ(t->scale[2], 4);

    ParsedVrml one(v1("Switch { whichChild 1 Cube { } Cube { width 3 } } "
                      "Transform { scaleFactor 2 2 2 } Transform { scale 2 2 2 }"));
    ASSERT_TRUE(one.ok);
    const auto* s = static_cast<const SpTvrmlSWITCH1*>(one.scene.topNodes[0].get());
    // The V1.0 field whichChild lands in whichChoice, and the bare child nodes are gathered in
    // choice as the bracketed V2.0 list would be.
    EXPECT_EQ(s->whichChoice, 1);
    EXPECT_EQ(s->choice.size(), 2u);
    // Node 0 is the Switch. The two Transforms after it spell the field scaleFactor and scale, and
    // both spellings fill the same member.
    for (int i = 1; i <= 2; ++i) EXPECT_EQ(static_cast<const SpTvrmlTRANSFORM1*>(one.scene.topNodes[i].get())->scale[0], 2);
}

TEST(VrmlScene, DefAndUseShareNodes)
{
    ParsedVrml shared(v2("Shape { geometry DEF A Box { } } Shape { geometry USE A }"));
    ASSERT_EQ(shared.scene.topNodes.size(), 2u);
    const auto* first = static_cast<const SpTvrmlSHAPE*>(shared.scene.topNodes[0].get());
    const auto* second = static_cast<const SpTvrmlSHAPE*>(shared.scene.topNodes[1].get());
    EXPECT_EQ(first->geometry.get(), second->geometry.get());
    // Each Shape holds the Box once, giving 2. The name A adds no hold of its own, so a definition
    // does not keep its node alive.
    EXPECT_EQ(first->geometry->count, 2);
    EXPECT_TRUE(first->isShared());

    struct Case {
        std::string text;
        size_t shapes; // Shapes kept: their geometry came through
    };
    // A USE finds only what was defined earlier and still exists. The Box of size 0 is dropped and
    // B with it. Of two names in front of one node, only one resolves. A second geometry that is a
    // Material is refused, so the Box and its name survive and both Shapes stay; a Sphere in its
    // place replaces the Box, G vanishes, and only the first Shape is left.
    const Case cases[] = {
        {v2("Shape { geometry USE B } DEF B Box { }"), 0},
        {v2("DEF B Box { size 0 0 0 } Shape { geometry USE B }"), 0},
        {v2("DEF a DEF b Box { } Shape { geometry USE b } Shape { geometry USE a }"), 1},
        {v2("DEF X Box { } DEF X Sphere { } Shape { geometry USE X }"), 1},
        {v2("Shape { geometry DEF G Box { } geometry Material { } } Shape { geometry USE G }"), 2},
        // An unusable Transform drops its named Coordinate with it: the name goes too.
        {v2("Transform { children DEF C Coordinate { point 0 0 0 } } "
            "Shape { geometry IndexedFaceSet { coord USE C coordIndex [ 0 0 0 ] } }"),
         0},
        {v2("Shape { geometry DEF G Box { } geometry Sphere { } } Shape { geometry USE G }"), 1},
        {v2("DEF S Script { url \"x.js\" } Shape { geometry USE S }"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParsedVrml p(c.text);
        ASSERT_TRUE(p.ok);
        size_t shapes = 0;
        // Named nodes at file level are top nodes as well, so Shapes are counted by kind; the size
        // of the list would include them.
        for (const auto& n : p.scene.topNodes) shapes += n->kind == kVrmlShape;
        EXPECT_EQ(shapes, c.shapes);
    }
    // The table shows only that X resolves. Here the kind tells which definition wins: the later
    // one. The Shape is taken from the back because the two named nodes may stand before it.
    ParsedVrml twice(v2("DEF X Box { } DEF X Sphere { } Shape { geometry USE X }"));
    EXPECT_EQ(static_cast<const SpTvrmlSHAPE*>(twice.scene.topNodes.back().get())->geometry->kind, kVrmlSphere);
}

TEST(VrmlScene, DestroyedNamedNodeIsNoLongerUsed)
{
    // The Box is named, then its Shape's geometry field takes another node and lets it go.
    ParsedVrml p(v2("Shape { geometry DEF G Box { } geometry Sphere { } } Shape { geometry USE G }"));
    ASSERT_TRUE(p.ok);
    // The lookup must give null once the node is gone, not a pointer to freed memory. The second
    // Shape then has no geometry and is dropped, which leaves the one with the Sphere.
    EXPECT_EQ(p.scene.findDefinition(u"G"), nullptr);
    ASSERT_EQ(p.scene.topNodes.size(), 1u);
}

TEST(VrmlScene, DamagedFilesEndOrFail)
{
    struct Case {
        std::string text;
        bool ok;
        size_t nodes;
    };
    // Text that merely stops is accepted: finished nodes stay and the half-read Shape is
    // discarded. A stray word, a DEF without a name or a value of the wrong type fails the whole
    // parse, even after good nodes. The 300 open brackets swallow the Group behind them, so that
    // scene succeeds with no nodes.
    const Case cases[] = {
        {v2("Shape { geometry Box { } } Shape { geometry Box { size"), true, 1},
        {v2("DEF X"), true, 0},
        {v2("# only comments"), true, 0},
        {v2("Shape { geometry Box { } } stray"), false, 0},
        {v2("Shape { geometry Box { size 1 1 1 } } Cylinder { side maybe }"), false, 0},
        {v2("DEF { }"), false, 0},
        {v2("Shape { geometry IndexedFaceSet { coordIndex [ 0 1 x ] } }"), false, 0},
        {v1("PointSet { numPoints x }"), false, 0},
        {v2("Inline { url 5 }"), false, 0},
        {v2(std::string(300, '[')) + "Group { }", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        ParsedVrml p(c.text);
        EXPECT_EQ(p.ok, c.ok);
        // After a failed parse the number of nodes is left open, so the 0 in those rows is not
        // compared.
        if (c.ok) {
            EXPECT_EQ(p.scene.topNodes.size(), c.nodes);
        }
    }
}

// A NUL byte is no text: 4 GiB of them (a sparse file) fail the header at the first line instead of
// reading as empty lines to the end.
TEST(VrmlScene, ZerosFailTheHeaderAtOnce)
{
    qvxtest::ScratchFolder dir("qvx-vrml-junk");
    const auto zeros = dir.path / "zeros.wrl";
    // Asserted because a missing or empty file would fail the header as well, and the test would
    // pass without having read a single zero.
    ASSERT_TRUE(qvxtest::makeSparseZeros(zeros, qvxtest::kFourGiB));
    std::ifstream in(zeros, std::ios::binary);
    SpTvrmlSCENE scene(u"zeros.wrl", &in);
    EXPECT_FALSE(scene.parse());
    // The limit of 1 << 20 is 1,048,576 bytes. It leaves room for buffered reading but is far
    // below the 4 GiB in the file.
    EXPECT_LT(qvxtest::bytesTaken(in), 1 << 20);
}
