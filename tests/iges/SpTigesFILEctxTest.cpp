// Reading whole IGES files: sample files against an independent tally of their directory
// entries, the Global section, directory-entry fields, damaged files and the estimate.
#include "foundation/TranslatorOptions.h"
#include "iges/SpTigesENTITIES.h"
#include "iges/SpTigesFILEctx.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdocDATA.h"
#include "support/Corpus.h"
#include "support/HostileFiles.h"
#include "support/LogCapture.h"
#include "IgesFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

using qvxtest::IgesDe;
using qvxtest::IgesFile;

// Parses a text held in memory. The stream dies when this returns, so the tests can rely just on
// what the constructor has already stored in the context. Reading also writes to globals
// (translatorOptions, igesRealResolution) that outlast the context.
std::unique_ptr<SpTigesFILEctx> readText(const std::string& text)
{
    std::istringstream in(text);
    return std::make_unique<SpTigesFILEctx>(in, u"test.igs", 512);
}

// Binary mode keeps carriage returns and byte positions as they are in the file. A file that
// cannot be opened gives an empty string and no error, so the callers make sure of the path first.
std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Types of the odd D lines, counted apart from the reader: every physical line cut into pieces
// of 80 characters.
std::map<int, int> tallyDirectoryEntries(const std::string& text)
{
    std::map<int, int> tally;
    std::istringstream in(text);
    for (std::string physical; std::getline(in, physical);) {
        while (!physical.empty() && physical.back() == '\r') physical.pop_back();
        for (size_t at = 0; at + 80 <= physical.size(); at += 80) {
            const std::string l = physical.substr(at, 80);
            if (l[72] == 'D' && std::stoi(l.substr(73)) % 2 == 1) ++tally[std::stoi(l.substr(0, 8))];
        }
    }
    return tally;
}

// Counts by igesType() and not by typeNumber: an entity replaced by an unknown one has 5132 there
// for a 132 of the file, which would not match the directory's tally. Empty slots of the table are
// skipped.
std::map<int, int> tallyContext(const SpTigesFILEctx& c)
{
    std::map<int, int> tally;
    for (const SpTigesAent* e : c.entities)
        if (e) ++tally[e->igesType()];
    return tally;
}

// Compares two independent counts of the same text, the reader's entities and the tally of raw
// directory lines, so no expected totals have to be kept for each file. Units and sender are
// compared with the table.
TEST(IgesFileReader, SampleFilesHoldWhatTheirDirectoryEntriesSay)
{
    // The one file not in millimetres is bad_header.igs, which falls back to inches.
    const struct {
        const char* file;
        bool millimetres;
        int32_t sender;
        bool companion;
    } cases[] = {
        {"iges/BIGES.igs", true, 0, false},
        {"iges/Disc.igs", true, 0, false},
        {"iges/OCC26138_Torus.igs", true, 0, false},
        {"iges/OCC8842_cone_CATIA.igs", true, 3, true},
        {"iges/OCC8842_cylinder_Ideas.igs", true, 0, false},
        {"iges/PRO20359-L1.igs", true, 2, true},
        {"iges/PRO20360-T1.igs", true, 2, true},
        {"iges/bad_header.igs", false, 0, false},
        {"iges/bearing.iges", true, 0, false},
        {"iges/bug22869_Spring.igs", true, 0, false},
        {"iges/bug24012_face.igs", true, 0, false},
        {"iges/bug27069_points-with-comments.igs", true, 0, false},
        {"iges/occ22470.igs", true, 10, false},
    };
    // Absent files are passed over one by one; the test counts as skipped when not a single one
    // was found.
    int read = 0;
    for (const auto& c : cases) {
        const auto path = qvxtest::corpusFile(c.file);
        if (path.empty()) continue;
        ++read;
        qvxtest::LogToString log;
        const std::string text = fileText(path);
        auto ctx = readText(text);
        EXPECT_FALSE(ctx->failed) << c.file;
        const auto tally = tallyDirectoryEntries(text);
        EXPECT_EQ(tallyContext(*ctx), tally) << c.file;
        for (const auto& [type, n] : tally)
            if (const SpTsummaryROW* row = ctx->summary.rowOf(type)) EXPECT_EQ(row->totalInFile, n) << c.file << " " << type;
        // Units are compared as prefix and base together: millimetres are Milli with Meters.
        SpTlengthUNITS units;
        ctx->global.units(units);
        EXPECT_EQ(units.sameUnits(SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters)), c.millimetres) << c.file;
        // The reader leaves the sender's code and flag in the global options, so they have to be
        // checked before the next file of the loop is read and overwrites them.
        EXPECT_EQ(translatorOptions.sendingSystemCode, c.sender) << c.file;
        EXPECT_EQ(translatorOptions.senderCompanionFlag, c.companion) << c.file;
        EXPECT_NE(log.str().find("Parsing done."), std::string::npos) << c.file;
    }
    // Puts the defaults back, as the last file read would otherwise pass its sender on to later
    // tests in the same process.
    translatorOptions = TranslatorOptions();
    if (read == 0) GTEST_SKIP() << "sample files absent";
}

// Holds the raw tally itself to fixed numbers as well, so a mistake shared by the tally and the
// reader cannot go unnoticed when the two are merely compared with each other.
TEST(IgesFileReader, TallyOfTheBearingAndTheOneLineDisc)
{
    QVX_REQUIRE_CORPUS(bearing, "iges/bearing.iges");
    // These add up to 2932 entities, which take 5864 directory lines.
    const std::map<int, int> expected{{402, 1}, {102, 426}, {110, 826}, {126, 1040}, {128, 213}, {142, 213}, {144, 213}};
    EXPECT_EQ(tallyDirectoryEntries(fileText(bearing)), expected);
    qvxtest::LogToString log;
    EXPECT_EQ(tallyContext(*readText(fileText(bearing))), expected);
    QVX_REQUIRE_CORPUS(disc, "iges/Disc.igs");
    const std::map<int, int> discExpected{{408, 2}, {308, 2}, {406, 1}, {100, 38}, {110, 8}};
    EXPECT_EQ(tallyContext(*readText(fileText(disc))), discExpected);
}

TEST(IgesFileReader, CommentsAfterARecordLeaveEveryPointValid)
{
    QVX_REQUIRE_CORPUS(path, "iges/bug27069_points-with-comments.igs");
    qvxtest::LogToString log;
    auto ctx = readText(fileText(path));
    const double expected[3][3] = {{10, 20, 30}, {20, 30, 40}, {30, 40, 50}};
    // Stops the test here if the count is off, since the loop below indexes the entity table
    // directly.
    ASSERT_EQ(ctx->entityCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Entities are stored from index 1 in the order of their directory entries, hence i + 1.
        auto* p = dynamic_cast<SpTigesPOINT*>(ctx->entities[size_t(i + 1)]);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->valid) << i;
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(p->point[k], expected[i][k]);
    }
}

// A header that yields no unit flag does not fail the read: the flag stays 0 and units() answers
// plain inches.
TEST(IgesFileReader, BadHeaderReadsInInches)
{
    QVX_REQUIRE_CORPUS(path, "iges/bad_header.igs");
    qvxtest::LogToString log;
    auto ctx = readText(fileText(path));
    EXPECT_FALSE(ctx->failed);
    EXPECT_EQ(ctx->global.unitFlag, 0);
    SpTlengthUNITS units;
    ctx->global.units(units);
    EXPECT_EQ(units.base, SpTlengthUNITS::Inches);
    EXPECT_EQ(units.prefix, SpTlengthUNITS::NoPrefix);
}

TEST(IgesFileReader, HandMadeFileWithPointsAndResolution)
{
    IgesFile f;
    const int a = f.entity(116, "116,0.5,1.25,-3.;");
    const int b = f.entity(123, "123,1.,0.,0.;");
    qvxtest::LogToString log;
    auto ctx = readText(f.text());
    ASSERT_FALSE(ctx->failed);
    // entity() hands back the directory number it gave the record, and entityForDE() takes that
    // number, not an index into the table.
    auto* p = dynamic_cast<SpTigesPOINT*>(ctx->entityForDE(a));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->valid);
    EXPECT_DOUBLE_EQ(p->point[1], 1.25);
    EXPECT_NE(dynamic_cast<SpTigesDIRECTION*>(ctx->entityForDE(b)), nullptr);
    // The longest mantissa among the point's reals is that of 1.25, three digits, which gives
    // 10^-3.
    EXPECT_DOUBLE_EQ(igesRealResolution, 0.001);
    EXPECT_EQ(ctx->global.draftingStandard, 0);
    // Just the first nine characters are compared, so the rest of the start line does not matter.
    EXPECT_EQ(std::string(ctx->startText.head->value.view()).substr(0, 9), "Test file");
    EXPECT_EQ(std::u16string(ctx->modelName().view()), u"test");
}

// The entities are written in an order where each one's directory number is known before another
// refers to it. One file then covers good pointers, pointers to the wrong type, pointers to
// nowhere and types the reader replaces.
TEST(IgesFileReader, DirectoryEntryFields)
{
    IgesFile f;
    const int color = f.entity(314, "314,10.,20.,30.;");
    const int point = f.entity(116, "116,1.,2.,3.;");
    IgesDe de;
    // A negative colour field is a pointer to a colour definition entity. It must end up in
    // colorDefinition, with colorNumber left at 0.
    de.color = -color;
    de.xform = point;  // not a 124: no transformation
    // The blanks around the label are dropped but the inner one stays, and the name is the label
    // followed by the subscript: "A 12" and 3 give "A 123".
    de.label = "  A 12  ";
    de.subscript = 3;
    // Four fields of two characters with blanks read as zeros: 00, 00, 01, 00. As one number that
    // is 100, and the third pair, the entity use, is 1.
    de.status = "     1 0";
    const int line = f.entity(110, "110,0.,0.,0.,1.,1.,1.;", de);
    IgesDe odd;
    // Plain colour numbers run from 0 to 8, so 12 must bring the illegal colour warning.
    odd.color = 12;
    odd.level = -999;  // points nowhere, and the entity is replaced: the report needs its context
    const int unknown = f.entity(132, "132,1;", odd);
    IgesDe group;
    group.form = 5;
    const int assoc = f.entity(402, "402,0;", group);
    IgesDe viewed;
    // The view field points to an entity that the reader replaces by an unknown one; the pointer
    // must lead to the replacement.
    viewed.view = assoc;
    const int member = f.entity(116, "116,0.,0.,0.;", viewed);
    qvxtest::LogToString log;
    auto ctx = readText(f.text());
    SpTigesAent* l = ctx->entityForDE(line);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->colorNumber, 0);
    EXPECT_EQ(static_cast<SpTigesAent*>(l->colorDefinition), ctx->entityForDE(color));
    EXPECT_EQ(l->transformation, nullptr);
    EXPECT_STREQ(l->label, "A 12");
    EXPECT_EQ(l->entityName(), "A 123");
    EXPECT_EQ(l->status, 100);
    EXPECT_EQ(l->entityUse(), 1);
    SpTigesAent* u = ctx->entityForDE(unknown);
    ASSERT_NE(u, nullptr);
    // A replaced entity carries its file type plus 5000: 132 becomes 5132 and the 402 of form 5
    // becomes 5402.
    EXPECT_EQ(u->typeNumber, 5132);
    EXPECT_EQ(u->fileContext, ctx.get());
    SpTigesAent* a = ctx->entityForDE(assoc);
    ASSERT_NE(dynamic_cast<SpTigesUNKNOWN*>(a), nullptr);
    EXPECT_EQ(a->typeNumber, 5402);
    EXPECT_EQ(ctx->entityForDE(member)->view, a);
    const std::string text = log.str();
    EXPECT_NE(text.find("[Warning]:Illegal color @ line"), std::string::npos);
    // This warning comes from the transformation field, which points to a point entity; the one
    // for the 132 comes from its level of -999.
    EXPECT_NE(text.find("[Warning]:Invalid pointer in (Entity type= 110, DE# = " + std::to_string(line) + ")"),
              std::string::npos) << text;
    EXPECT_NE(text.find("[Warning]:Invalid pointer in (Entity type= 132, DE# = " + std::to_string(unknown) + ")"),
              std::string::npos) << text;
}

TEST(IgesFileReader, BackPointersAndNameProperty)
{
    IgesFile f;
    const int note = f.entity(212, "212,0;");
    // After the coordinates and the symbol pointer 0 come the two counted lists of back pointers:
    // one entry, the note, and then a count of 0.
    const int point = f.entity(116, "116,0.,0.,0.,0,1," + std::to_string(note) + ",0;");
    // A count beyond the record's pointers leaves the entity invalid.
    const int greedy = f.entity(116, "116,0.,0.,0.,0,1999999999,1,3;");
    qvxtest::LogToString log;
    auto ctx = readText(f.text());
    SpTigesAent* p = ctx->entityForDE(point);
    EXPECT_TRUE(p->valid);
    ASSERT_NE(p->associativities.head, nullptr);
    EXPECT_EQ(p->associativities.head->value, ctx->entityForDE(note));
    // The link shows at both ends: the point lists the note, and the note reports a subordinate
    // switch of 1.
    EXPECT_EQ(ctx->entityForDE(note)->subordinateSwitch(), 1);
    EXPECT_FALSE(ctx->entityForDE(greedy)->valid);
}

// Damage up to the end of the directory section makes the read fail, because the entities are not
// all known. Damage after it, or inside single fields, costs a message while failed stays false.
TEST(IgesFileReader, DamagedFiles)
{
    IgesFile good;
    good.entity(116, "116,1.,2.,3.;");
    good.entity(116, "116,4.,5.,6.;");
    const std::string whole = good.text();
    IgesFile hollerith;
    // The string claims two billion characters where a handful follow, so the count has to be
    // checked against the text before it is used.
    hollerith.globalText = ",,2000000000HABC,;";
    hollerith.entity(116, "116,1.,2.,3.;");
    IgesFile greedy;
    // The count is the largest 32-bit integer, so adding anything to it in 32 bits would overflow;
    // just three values follow it.
    greedy.entity(116, "116,1.,2.,3.,0,2147483647,1,1,1;");
    // The three offsets point at the section letter, index 72 of its line. A line takes 81
    // characters with its line break, so 81 + 40 cuts inside the second line, dAt + 8 + 81 ends
    // after the first entity's two directory lines, and tAt - 72 is the start of the terminate
    // line. The eight characters before the P name the directory entry that the record belongs to.
    const size_t dAt = whole.find("D      1"), pAt = whole.find("P      1"), tAt = whole.find("T      1");
    const struct {
        const char* name;
        std::string text;
        bool failed;
        const char* message;
    } cases[] = {
        {"empty", "", true, "File ends prematurely after line"},
        {"start only", qvxtest::igesLine("x", 'S', 1) + "\n", true, "File ends prematurely"},
        {"cut in global", whole.substr(0, 81 + 40), true, "File ends prematurely"},
        {"cut in directory", whole.substr(0, dAt + 8 + 81), true, "File ends prematurely"},
        {"cut in parameters", whole.substr(0, pAt + 8), false, "File ends prematurely"},
        {"no terminate line", whole.substr(0, tAt - 72), false, "Missing termination line"},
        {"wrong letters", std::string(whole).replace(pAt, 1, "Q"), false, "Wrong line type"},
        {"orphan record", std::string(whole).replace(pAt - 8, 8, "      77"), false, "Cannot find DE entity"},
        {"negative sequence", std::string(whole).replace(dAt, 8, "D-000001"), false, "Syntax error"},
        {"zero sequence", std::string(whole).replace(dAt + 1, 7, "0000000"), false, "Syntax error"},
        {"huge hollerith", hollerith.text(), false, "Incorrect char counts in Hollerith string"},
        {"huge back-pointer count", greedy.text(), false, "Parsing done."},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps a message of an earlier case from satisfying this
        // one.
        qvxtest::LogToString log;
        auto ctx = readText(c.text);
        EXPECT_EQ(ctx->failed, c.failed) << c.name;
        EXPECT_NE(log.str().find(c.message), std::string::npos) << c.name << "\n" << log.str();
    }
}

// Junk ends the read where it starts: past the error limit a line that belongs to no section
// (of a wrong type, short, or all NUL bytes) ends the input, so 4 GiB of NUL bytes (a sparse file)
// are not read through and a sound file behind 25 lines of text is not reached; behind 5 it is.
TEST(IgesFileReader, JunkEndsTheReadAtTheErrorLimit)
{
    qvxtest::ScratchFolder dir("qvx-iges-junk");
    const auto zeros = dir.path / "zeros.igs";
    // The file claims 4 GiB but is sparse, so it takes hardly any disk space where the file system
    // supports that.
    ASSERT_TRUE(qvxtest::makeSparseZeros(zeros, qvxtest::kFourGiB));
    {
        qvxtest::LogToString log;
        std::ifstream in(zeros, std::ios::binary);
        SpTigesFILEctx ctx(in, u"zeros.igs", 512);
        EXPECT_TRUE(ctx.failed);
        // The bound is 1 MiB, a 4096th of the file, which leaves room for buffered reading while
        // still showing that the input was abandoned early.
        EXPECT_LT(qvxtest::bytesTaken(in), 1 << 20);
        EXPECT_NE(log.str().find("Wrong line type @ line 20"), std::string::npos) << log.str();
        EXPECT_NE(log.str().find("Too many errors."), std::string::npos);
        EXPECT_EQ(log.str().find("Parsing done."), std::string::npos);
    }
    IgesFile good;
    good.entity(116, "116,1.,2.,3.;");
    good.entity(116, "116,4.,5.,6.;");
    // The two counts lie on either side of the limit of 20 errors.
    for (const int junkLines : {5, 25}) {
        std::string text;
        for (int i = 0; i < junkLines; ++i) text += "this line is no IGES line\n";
        qvxtest::LogToString log;
        auto ctx = readText(text + good.text());
        EXPECT_EQ(ctx->failed, junkLines > 20) << junkLines;
        // operator[] gives 0 for a type that is not in the map, which is what the abandoned read
        // is expected to hold.
        EXPECT_EQ(tallyContext(*ctx)[116], junkLines > 20 ? 0 : 2) << junkLines;
        // The junk lines have 25 characters of the 80, so they are reported as short and not as
        // lines of a wrong type.
        EXPECT_NE(log.str().find("Short line @ line 1"), std::string::npos) << log.str();
    }
}

TEST(IgesFileReader, GlobalSections)
{
    // The first case changes both delimiters and gives 0 line weight gradations, which are read as
    // 1. The second keeps the default delimiters and has flag 3 with a lower-case "mm", which is
    // not taken for millimetres. The last two differ in whether the program's own name stands in
    // parameter 6 or 5; either marks the file as its own. Parameters left out get defaults:
    // inches, one gradation, version 10.
    const struct {
        const char* global;
        char parameterDelimiter, recordDelimiter;
        int32_t unitFlag;
        const char* unitName;
        int32_t gradations, versionFlag;
        bool millimetres, ownFile;
    } cases[] = {
        {"1H;;1H/;4HTEST;;;;;;;;;;1.;3;2HMM;0/", ';', '/', 3, "MM", 1, 10, true, false},
        {",,,,,,,,,,,,1.,3,2Hmm,1,1.,,,,,,11,0,;", ',', ';', 3, "mm", 1, 11, false, false},
        {",,,,,7HQuarvex,32;", ',', ';', 1, "INCH", 1, 10, false, true},
        {",,,,7HQuarvex;", ',', ';', 1, "INCH", 1, 10, false, true},
    };
    for (const auto& c : cases) {
        IgesFile f;
        f.globalText = c.global;
        // The point has to be written with the delimiters its Global section declares, since the
        // parameter records are split by them; the check of valid at the end depends on it.
        f.entity(116, std::string("116") + c.parameterDelimiter + "1." + c.parameterDelimiter + "2." +
                          c.parameterDelimiter + "3." + c.recordDelimiter);
        qvxtest::LogToString log;
        auto ctx = readText(f.text());
        EXPECT_EQ(ctx->global.parameterDelimiter, c.parameterDelimiter) << c.global;
        EXPECT_EQ(ctx->global.recordDelimiter, c.recordDelimiter) << c.global;
        EXPECT_EQ(ctx->global.unitFlag, c.unitFlag) << c.global;
        EXPECT_EQ(std::string(ctx->global.unitName.view()), c.unitName) << c.global;
        EXPECT_EQ(ctx->global.lineWeightGradations, c.gradations) << c.global;
        EXPECT_EQ(ctx->global.versionFlag, c.versionFlag) << c.global;
        EXPECT_EQ(ctx->ownFile, c.ownFile) << c.global;
        SpTlengthUNITS units;
        ctx->global.units(units);
        EXPECT_EQ(units.sameUnits(SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters)), c.millimetres) << c.global;
        EXPECT_TRUE(ctx->entities[1]->valid) << c.global;
    }
    translatorOptions = TranslatorOptions();
}

// The sender is told from Global parameters 5 and 6. The near misses in the table matter as much
// as the hits: several names count just in their exact upper or lower case, and a missing blank
// before the version is enough to give code 0.
TEST(IgesFileReader, SendingSystemRules)
{
    const struct {
        const char *s5, *s6;
        int32_t code;
        bool companion;
    } cases[] = {
        {"", "CATIA Version 5 R19", 3, true},
        {"DASSAULT SYSTEMES CATIA Version 5", "V5R20", 3, true},
        {"", "CATIA V4", 2, true},
        {"", "CATIAV4", 0, false},
        {"Pro/ENGINEER by Parametric Technology Corporation", "", 6, true},
        {"Creo Parametric by PTC Inc.", "", 6, true},
        {"solidworks 2015", "", 7, true},
        {"", "Pariges 3", 11, true},
        {"", "UGS NX 7", 4, false},
        {"", "XPlus GENERIC/IGES 3.0", 10, false},
        {"", "XPlus ACIS/IGES 1", 14, false},
        {"HP SolidDesigner", "", 12, true},
        {"HP soliddesigner", "", 0, false},
        {"", "3D Interop 5", 13, true},
        {"BCAT version 2", "", 9, false},
        // BCAT wins over every other rule once the section is read.
        {"BCAT version 1", "CATIA Version 5", 9, true},
        {"bcat version 2", "", 0, false},
        {"MEGACAD", "", 16, false},
        {"megacad", "", 0, false},
        {"Irit 11", "", 17, false},
        {"Schott Systeme", "", 15, false},
        {"", "Autodesk IGES Translator Mechanical Desktop 6", 5, false},
        {"", "", 0, false},
    };
    // Writes a string the way IGES wants it, with its length in front: "abc" becomes "3Habc". An
    // empty text gives an empty parameter and not "0H".
    const auto hollerith = [](const std::string& text) {
        return text.empty() ? std::string() : std::to_string(text.size()) + "H" + text;
    };
    for (const auto& c : cases) {
        // Starts from values that a read must replace: a reader that left the options alone when
        // no rule matches would show 99 and true instead of 0 and false.
        translatorOptions.sendingSystemCode = 99;
        translatorOptions.senderCompanionFlag = true;
        IgesFile f;
        // Four commas leave parameters 1 to 4 at their defaults, which puts the two texts in
        // places 5 and 6.
        f.globalText = ",,,," + hollerith(c.s5) + "," + hollerith(c.s6) + ",32;";
        f.entity(116, "116,1.,2.,3.;");
        qvxtest::LogToString log;
        // The context is dropped at once, as the outcome is in the global options.
        readText(f.text());
        EXPECT_EQ(translatorOptions.sendingSystemCode, c.code) << c.s5 << "|" << c.s6;
        EXPECT_EQ(translatorOptions.senderCompanionFlag, c.companion) << c.s5 << "|" << c.s6;
    }
    translatorOptions = TranslatorOptions();
}

// With flag 3 the unit is decided by its name. "MIL" is a thousandth of an inch, and the match is
// case-sensitive: "km" is not known and falls back to inches.
TEST(IgesFileReader, UnitNames)
{
    const struct {
        const char* name;
        int32_t prefix, base;
    } cases[] = {
        {"IN", 0, SpTlengthUNITS::Inches}, {"MM", SpTlengthUNITS::Milli, SpTlengthUNITS::Meters},
        {"FT", 0, SpTlengthUNITS::Feet},   {"MI", 0, SpTlengthUNITS::Miles},
        {"M", 0, SpTlengthUNITS::Meters},  {"KM", SpTlengthUNITS::Kilo, SpTlengthUNITS::Meters},
        {"MIL", SpTlengthUNITS::Milli, SpTlengthUNITS::Inches}, {"UM", SpTlengthUNITS::Micro, SpTlengthUNITS::Meters},
        {"CM", SpTlengthUNITS::Centi, SpTlengthUNITS::Meters}, {"UIN", SpTlengthUNITS::Micro, SpTlengthUNITS::Inches},
        {"km", 0, SpTlengthUNITS::Inches},
    };
    for (const auto& c : cases) {
        SpTigesGLOBAL g;
        g.unitFlag = 3;
        g.unitName = SpTstr(c.name);
        SpTlengthUNITS u;
        g.units(u);
        EXPECT_EQ(u.prefix, c.prefix) << c.name;
        EXPECT_EQ(u.base, c.base) << c.name;
    }
}

TEST(IgesFileReader, EntityCountEstimate)
{
    const auto tailOf = [](const std::string& lastLines) { return estimateFromTail(lastLines, 1000000); };
    // The number before the last P is the directory entry of the last record, and it serves as the
    // estimate; the 900 after the P is the line's sequence number.
    EXPECT_EQ(tailOf("116,1.,2.,3.;                                                   1403P    900\n"), 1403);
    // A P closing a real is passed over; the estimate is never below 512.
    EXPECT_EQ(tailOf("3.5P 1.25P"), 512);
    // A damaged tail cannot size the table beyond what the file holds.
    EXPECT_EQ(estimateFromTail(",1999999999P", 1600000), 20000);
    // The same ending of 701P is written to a short and a long file, to show that the size of the
    // file matters too.
    const auto dir = std::filesystem::temp_directory_path() / "qvx_iges_estimate";
    std::filesystem::create_directories(dir);
    const auto small = dir / "small.igs", large = dir / "large.igs";
    // 80000 characters are 1000 lines of 80, so the limit set by the file's size stays above the
    // 701 expected here.
    std::string text(80000, ' ');
    text.replace(80000 - 20, 12, ",       701P");
    // The short file keeps the last 15999 characters, the marker included, and still gives the
    // floor of 512. Both streams are temporaries, so the files are flushed and closed before the
    // estimate opens them.
    std::ofstream(small) << text.substr(80000 - 15999);
    std::ofstream(large) << text;
    EXPECT_EQ(estimateIgesEntityCount(utf8ToUtf16(small.string()).c_str()), 512);
    EXPECT_EQ(estimateIgesEntityCount(utf8ToUtf16(large.string()).c_str()), 701);
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

// The resolution is 10 to the minus number of significant digits in the longest mantissa: 1.25 has
// three and gives 0.001. Leading zeros do not count, so 0.000012345 has five and gives 1e-5.
TEST(IgesFileReader, RealResolutionFollowsTheLongestMantissa)
{
    const struct {
        const char* reals;
        double resolution;
    } cases[] = {
        {"1.,2.,3.", 0.1},      // one digit: never finer than 0.1
        {"0.5,1.25,3.", 0.001},
        {"0.000012345,0.,0.", 1e-5},
    };
    for (const auto& c : cases) {
        IgesFile f;
        // A Global section without reals, so that the point's coordinates alone decide the result.
        f.globalText = ",,;";
        f.entity(116, std::string("116,") + c.reals + ";");
        qvxtest::LogToString log;
        readText(f.text());
        // The tolerance is relative, as the expected values span four powers of ten.
        EXPECT_NEAR(igesRealResolution, c.resolution, c.resolution * 1e-9) << c.reals;
    }
}

// The first record read for an entity stands. A later one for the same directory entry is reported
// as a syntax error and changes neither that point nor the other, and the read goes on to its end.
TEST(IgesFileReader, ASecondRecordForOneEntityIsRefused)
{
    IgesFile f;
    const int a = f.entity(116, "116,1.,2.,3.;");
    const int b = f.entity(116, "116,4.,5.,6.;");
    std::string text = f.text();
    // A third record that claims the first entity again, with a comment line of its own.
    const std::string third = qvxtest::igesLine("116,7.,8.,9.;" + std::string(51, ' ') + "       1", 'P', 3) + "\n" +
                              qvxtest::igesLine("more" + std::string(60, ' ') + "       1", 'P', 4) + "\n";
    // "S      1G" is how the terminate line begins, so the extra lines land at the end of the
    // parameter section, where their sequence numbers 3 and 4 follow on from the two good records.
    text.insert(text.find(qvxtest::igesLine("S      1G", 'T', 1).substr(0, 9)), third);
    qvxtest::LogToString log;
    auto ctx = readText(text);
    auto* pa = dynamic_cast<SpTigesPOINT*>(ctx->entityForDE(a));
    auto* pb = dynamic_cast<SpTigesPOINT*>(ctx->entityForDE(b));
    ASSERT_TRUE(pa && pb);
    EXPECT_TRUE(pa->valid && pb->valid);
    // 1 and not 7: the values of the repeated record must not reach the point.
    EXPECT_DOUBLE_EQ(pa->point[0], 1.0);
    EXPECT_DOUBLE_EQ(pb->point[0], 4.0);
    EXPECT_NE(log.str().find("Syntax error @ line"), std::string::npos);
    EXPECT_NE(log.str().find("Parsing done."), std::string::npos);
}

} // namespace

namespace {

TEST(IgesGlobalSection, ValuesForWriting)
{
    // Fixes the clock for the file date: 86399 seconds is the last second of 1 January 1970, which
    // must be written as 19700101.235959 in UTC.
    setenv("SOURCE_DATE_EPOCH", "86399", 1);
    setenv("TZ", "UTC", 1);
    // A changed TZ is certain to reach the C library's local time functions once tzset() has run.
    tzset();
    SpTdbMODEL* model = newModel();
    new SpTdbTOPpt(0, 0, 0, model, nullptr);
    new SpTdbTOPpt(3, -40, 5, model, nullptr);
    SpTigesGLOBAL g;
    g.initForWriting(u"/parts/out.igs", model);
    EXPECT_EQ(std::string(g.fileDate.view()), "19700101.235959");
    EXPECT_EQ(std::string(g.senderProduct.view()), "None");
    EXPECT_EQ(std::string(g.receiverProduct.view()), "None");
    EXPECT_EQ(std::u16string(g.fileName.view()), u"/parts/out.igs");
    EXPECT_TRUE(g.isOwnFile());
    EXPECT_EQ(g.versionFlag, 10);
    EXPECT_EQ(g.draftingStandard, 3);
    EXPECT_EQ(g.unitFlag, 1);
    // The largest coordinate is taken by magnitude, so y = -40 gives 40.
    EXPECT_DOUBLE_EQ(g.maxCoordinate, 40.0);
    // Relative accuracy 8e-5 of the largest extent, 40 along y.
    EXPECT_NEAR(g.minResolution, 8e-5 * 40.0, 1e-12);
    // Starts a new model so that the two points do not stay in the current one for later tests.
    newModel();
    unsetenv("SOURCE_DATE_EPOCH");
}

} // namespace

namespace {

TEST(IgesFileReader, LevelNamesFromLevelFunctionProperties)
{
    // A context without a file; the properties are handed to it directly, in place of being read.
    SpTigesFILEctx ctx;
    // Makes a property of form 3, which gives a level its name, and registers it with the context.
    auto property = [&ctx](int32_t level, const char* text) {
        auto* p = new SpTigesPROPERTY(406, &ctx);
        p->formNumber = 3;
        p->level = level;
        p->functionText = SpTstr(text);
        ctx.addLevelProperty(p);
        return p;
    };
    auto* list = new SpTigesPROPERTY(406, &ctx);
    list->formNumber = 1;
    // This property lists several levels, and a name tied to it holds for exactly those: 5 and 9
    // are named, 8 between them is not.
    list->levels = {5, 9};
    property(12, "Holes");
    property(3, "Axes");
    // The negative level stands for a pointer to a list of levels. The link that a read would
    // resolve is set by hand here.
    property(-7, "Five or nine")->definitionLevels = list;
    // An empty text gives its level no name at all, not an empty one.
    property(4, "");
    // The properties were added out of order, 12 before 3, and are sorted before any level is
    // looked up.
    ctx.sortLevelProperties();
    const struct {
        int32_t level;
        std::vector<std::u16string> names;
    } cases[] = {
        {3, {u"Axes"}}, {12, {u"Holes"}}, {9, {u"Five or nine"}}, {5, {u"Five or nine"}}, {4, {}}, {0, {}}, {8, {}},
    };
    for (const auto& c : cases) {
        SpTgenLIST<SpTwstr> names;
        ctx.levelNames(c.level, names);
        std::vector<std::u16string> got;
        // The list is a ring whose last item points back to the head, so the walk ends on meeting
        // the head again; an empty list has a null head and the loop does not run.
        for (auto* n = names.head; n; n = n->next == names.head ? nullptr : n->next) got.emplace_back(n->value.view());
        EXPECT_EQ(got, c.names) << c.level;
    }
}

} // namespace
