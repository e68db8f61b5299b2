// The entity-name table (codes from line positions, modes, alternative keywords, hash chains,
// every load failure, the writer's part codes) and the instance table (refused numbers,
// duplicates, lookups, back references).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "StepTestSupport.h"
#include "foundation/FilePaths.h"
#include "step/SpTstepSCHEMAtable.h"
#include "support/LogCapture.h"

namespace fs = std::filesystem;
using qvxtest::countOf;
using qvxtest::SchemaFile;

namespace {

// A table file with the given keywords at their codes and bare '-' lines elsewhere.
std::string schemaByCode(const std::map<int, std::string>& lines, int lastCode)
{
    // Builds the lines from code 14 up, one line per code, because a keyword's code is its line's
    // position after the begin line. With lastCode 16 and only code 16 given, the body is two "-"
    // lines and then the keyword.
    std::string body;
    for (int code = 14; code <= lastCode; ++code) {
        // A code without a keyword still needs its "-" line; leaving it out would move each later
        // keyword down by one code.
        auto it = lines.find(code);
        body += it == lines.end() ? "-\n" : it->second + "\n";
    }
    // The words after the end marker are deliberate: the end line has to be recognised even when
    // text follows it.
    return body + "/* End_of_File */ trailing words\n";
}

// Loads a name table and then reads the given records against it, so a test can look straight at
// the finished tables. Without records the read stops at once, because ENDSEC follows DATA and
// does not start with '#'.
struct Context {
    explicit Context(const std::string& schemaBody, const std::string& records = "")
        : text("DATA;\n" + records + "\nENDSEC;\n", &ctx)
    {
        // The temporary file is gone when this constructor returns, so the later lookups work only
        // on what loadFile kept in memory. The table has to be loaded before the records, whose
        // keywords are classified through it.
        SchemaFile schema(schemaBody);
        loaded = ctx.schema.loadFile(schema.str());
        qvxtest::readStepDataRecords(text.in, ctx);
    }
    // Declared before text, which takes its address, so the context is constructed first and
    // destroyed last.
    SpTstepREADctx ctx;
    qvxtest::StepText text;
    bool loaded = false;
};

} // namespace

// Words are runs between any white space (tabs, vertical tabs, form feeds among them); the first
// is the mark, whatever follows its first character.
TEST(StepSchema, CodesComeFromLinePositions)
{
    Context c("+ CARTESIAN_POINT\n-\n= A B\n- FACETED\n\t=\tC \v D\f  \n+E F\n/* End_of_File */\n");
    ASSERT_TRUE(c.loaded);
    struct Case {
        const char* keyword;
        int32_t mode;
        int32_t code;
    } cases[] = {{"CARTESIAN_POINT", 3, 14}, {"A", 2, 16}, {"B", 2, 16}, {"FACETED", 1, 17},
                 {"C", 2, 18},               {"D", 2, 18}, {"F", 3, 19}};
    for (const Case& k : cases) {
        int32_t mode = 0, code = 0;
        EXPECT_TRUE(c.ctx.classifyName(k.keyword, mode, code)) << k.keyword;
        EXPECT_EQ(mode, k.mode) << k.keyword;
        EXPECT_EQ(code, k.code) << k.keyword;
    }
    int32_t mode = 0, code = 0;
    // Names match by exact case, and neither a mark nor the text attached to it can be looked up.
    for (const char* absent : {"cartesian_point", "+E", "E", "="})
        EXPECT_FALSE(c.ctx.classifyName(absent, mode, code)) << absent;
    ASSERT_NE(c.ctx.schema.entryOfCode(16), nullptr);
    EXPECT_STREQ(c.ctx.schema.entryOfCode(16)->keyword.get(), "B");
    EXPECT_EQ(c.ctx.schema.entryOfCode(15), nullptr);
}

// "stepschema" is found in the program folder.
TEST(StepSchema, LoadsFromTheProgramFolder)
{
    // The program folder is shared by the whole process, so it is put back at the end. The checks
    // between are EXPECT, not ASSERT, since a fatal failure would return before the restore.
    const SpTwstr saved = programFolder();
    const fs::path folder = fs::temp_directory_path() / ("qvx-program-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "stepschema", std::ios::binary) << "/* Begin_of_File */\n+ A\n/* End_of_File */\n";
    setProgramFolder(SpTwstr::fromUtf8(folder.string()).buffer);
    SpTstepSCHEMAtable reader;
    SpTstepNAMEtable writer;
    EXPECT_TRUE(reader.load("stepschema"));
    EXPECT_TRUE(writer.load("stepschema"));
    EXPECT_STREQ(writer.keyword(14), "A");
    EXPECT_FALSE(reader.load("nostepschema"));
    setProgramFolder(saved.buffer);
    fs::remove_all(folder);
}

// Hashes worked out by hand from h = ((h * 31) ^ (c - 32)) mod 512.
TEST(StepSchema, EqualHashesChainThroughOverflowEntries)
{
    // A is 65 - 32 = 33. For "AQ", 33 * 31 = 1023, xor 49 gives 974, and mod 512 that is 462. For
    // "QA", 49 * 31 = 1519, xor 33 gives 1486, which is also 462.
    EXPECT_EQ(SpTstepSCHEMAtable::hash("CARTESIAN_POINT"), 253u);
    EXPECT_EQ(SpTstepSCHEMAtable::hash("A"), 33u);
    EXPECT_EQ(SpTstepSCHEMAtable::hash(""), 0u);
    EXPECT_EQ(SpTstepSCHEMAtable::hash("AQ"), 462u);
    EXPECT_EQ(SpTstepSCHEMAtable::hash("QA"), 462u);
    SpTstepSCHEMAtable table;
    int32_t first = 0, second = 0;
    // insert returns 2 when the keyword takes its own hash slot, 3 when it is chained behind
    // another, and 1 when it is already there. Hash slots are 0 to 511, so the first overflow
    // entry is 512.
    EXPECT_EQ(table.insert("AQ", first), 2);
    EXPECT_EQ(table.insert("QA", second), 3);
    EXPECT_EQ(first, 462);
    EXPECT_EQ(second, 512);
    EXPECT_EQ(table.entry(462).next, 512);
    int32_t found = 0;
    EXPECT_EQ(table.lookup("QA", found), 1);
    EXPECT_EQ(found, 512);
    EXPECT_EQ(table.insert("AQ", found), 1);
}

// Both loaders read the same format, so each bad body is given to the reader's table and to the
// writer's. The length case is "+ " plus 126 letters, 128 characters in all, one more than the
// longest accepted line.
TEST(StepSchema, EveryMalformedFileFailsToLoad)
{
    const std::string end = "/* End_of_File */\n";
    struct Case {
        const char* what;
        std::string body;
        std::string before = "x\n";
    } cases[] = {
        {"blank line", "+ A\n\n+ B\n" + end},
        {"blank characters only", "+ A\n   \n" + end},
        {"line of 128 characters", "+ " + std::string(126, 'K') + "\n" + end},
        {"unknown mark", "* A\n" + end},
        {"other line starting with /", "+ A\n/ B\n" + end},
        {"no end line", "+ A\n+ B\n"},
        {"end line without its line end", "+ A\n/* End_of_File */"},
        {"no begin line", "", "nothing here\n"},
    };
    for (const Case& c : cases) {
        // what is a plain pointer, so it is compared as a std::string to test the text and not the
        // address. That one case is written without the begin line.
        std::string file = c.before + (c.what == std::string("no begin line") ? "" : "/* Begin_of_File */\n") + c.body;
        const std::string path = std::filesystem::temp_directory_path() / ("qvx-bad-schema-" + std::to_string(getpid()));
        std::ofstream(path, std::ios::binary) << file;
        SpTstepSCHEMAtable reader;
        SpTstepNAMEtable writer;
        EXPECT_FALSE(reader.loadFile(path)) << c.what;
        EXPECT_FALSE(writer.loadFile(path)) << c.what;
        std::filesystem::remove(path);
    }
    // One reader goes through a failed load and then two good ones, so a table must stay loadable
    // after a failure.
    SpTstepSCHEMAtable reader;
    EXPECT_FALSE(reader.loadFile("/nonexistent/stepschema"));
    // A line of 127 characters is fine; CR LF line ends are too.
    SchemaFile longest("+ " + std::string(125, 'K') + "\r\n" + end);
    EXPECT_TRUE(reader.loadFile(longest.str()));
    // The writer has no room for codes from 873 on.
    SchemaFile tooMany(schemaByCode({{873, "= LAST"}}, 873));
    // 872 is the last code the writer can hold. The same writer object has just refused the longer
    // file and must still load this one.
    SchemaFile enough(schemaByCode({{872, "= LAST"}}, 872));
    SpTstepNAMEtable writer;
    EXPECT_FALSE(writer.loadFile(tooMany.str()));
    EXPECT_TRUE(reader.loadFile(tooMany.str()));
    EXPECT_TRUE(writer.loadFile(enough.str()));
    EXPECT_STREQ(writer.keyword(872), "LAST");
}

TEST(StepSchema, WriterPartCodesCarryTheirSourceKeywords)
{
    // Each code gets a keyword that spells its own number, so a wrong mapping shows which code it
    // came from.
    std::map<int, std::string> lines;
    for (int code = 14; code <= 360; ++code)
        lines[code] = "+ K" + std::to_string(code);
    // With two keywords on the line the writer uses the last, so part code 340, which takes its
    // name from code 54, is still K54.
    lines[54] = "+ ALTERNATIVE K54";
    SchemaFile schema(schemaByCode(lines, 360));
    SpTstepNAMEtable writer;
    ASSERT_TRUE(writer.loadFile(schema.str()));
    // Source keywords for codes 340 to 358 in order: 340 gives K54 and 358 gives K112. The file's
    // own names for these codes are replaced in the writer only; the reader still has K340, and
    // 359 is outside the range.
    const char* expected[19] = {"K54",  "K56",  "K46",  "K47",  "K235", "K236", "K257", "K161", "K292", "K271",
                                "K322", "K173", "K205", "K123", "K159", "K278", "K279", "K246", "K112"};
    for (int i = 0; i < 19; ++i)
        EXPECT_STREQ(writer.keyword(340 + i), expected[i]) << 340 + i;
    EXPECT_STREQ(writer.keyword(359), "K359");
    EXPECT_EQ(writer.keyword(13), nullptr);
    EXPECT_EQ(writer.keyword(873), nullptr);
    SpTstepSCHEMAtable reader;
    ASSERT_TRUE(reader.loadFile(schema.str()));
    EXPECT_STREQ(reader.entryOfCode(340)->keyword.get(), "K340");
}

// A skipped FACETED_BREP still counts; a generic entity is not counted at all.
TEST(StepSchema, SummaryCounters)
{
    // Code 24 has the '=' mark, so reading #2 leaves the face count at 0. The '-' mark on 141
    // still gives the brep its totals.
    Context c(schemaByCode({{141, "- FACETED_BREP"}, {24, "= ADVANCED_FACE"}, {145, "- FACE_SURFACE"}}, 145),
              "#1=FACETED_BREP(#2);\n#2=ADVANCED_FACE();");
    SpTstepSCHEMAentry* brep = c.ctx.schema.entryOfCode(141);
    ASSERT_NE(brep, nullptr);
    EXPECT_EQ(brep->totalInFile, 1u);
    EXPECT_EQ(brep->topLevel, 1);
    EXPECT_EQ(c.ctx.faceCount(), 0u);
    // Codes 24 and 145 both add to the face count. The table ends at 145, so 350 has no entry and
    // the call must leave the count at 2.
    c.ctx.countInFile(24);
    c.ctx.countInFile(145);
    c.ctx.countInFile(350);
    EXPECT_EQ(c.ctx.faceCount(), 2u);
    c.ctx.countConverted(c.ctx.entityById(2));
    EXPECT_EQ(c.ctx.schema.entryOfCode(24)->converted, 1);
}

TEST(StepInstances, RefusedNumbersAndDuplicatesAreSkipped)
{
    // Set up before the context, because the messages are logged while its constructor reads the
    // records.
    qvxtest::LogToString log;
    Context c("= A\n= B\n/* End_of_File */\n",
              "#7=A(1);\n#7=A(2);\n#0=A(3);\n#-5=A(4);\n#2147483647=A(5);\n#99999999999=A(6);\n"
              "#8=(A(7)B());\n#8=(A(8));\n#0=(A(9));\n#9=A(10);\n#10=;");
    const std::string out = log.str();
    EXPECT_EQ(countOf(out, "[Error]:Entity 7 exists in file already"), 1);
    EXPECT_EQ(countOf(out, "[Error]:Entity 8 exists in file already"), 1);
    // Two records are written as #0; the third message comes from 99999999999, which does not fit
    // 32 bits and is reported as 0.
    EXPECT_EQ(countOf(out, "[Error]:Invalid value: #0"), 3);
    EXPECT_EQ(countOf(out, "[Error]:Invalid value: #-5"), 1);
    EXPECT_EQ(countOf(out, "[Error]:Invalid value: #2147483647"), 1);
    EXPECT_EQ(c.ctx.instances[0], nullptr);
    // The first record with a number wins: #7 keeps parameter 1, and #8 keeps its two parts
    // although a later #8 has just one.
    auto* first = static_cast<SpTstepGENent*>(c.ctx.entityById(7));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parameters[0]->intValue(), 1);
    EXPECT_EQ(static_cast<SpTstepCMPLXent*>(c.ctx.entityById(8))->parts.count, 2);
    EXPECT_NE(c.ctx.entityById(9), nullptr);
    // A record with neither keyword nor parts keeps nothing.
    EXPECT_EQ(c.ctx.entityById(10), nullptr);
    EXPECT_EQ(countOf(out, "[Error]:Missing ("), 1);
}

// The limit applies to a plain record and to a part inside a complex one. Each costs one syntax
// error, and reading goes on with the next record, so #3 is kept.
TEST(StepInstances, TooDeeplyNestedRecordsAreDropped)
{
    qvxtest::LogToString log;
    Context c("= A\n/* End_of_File */\n", "#1=A((((((((((1))))))))));\n#2=(A(((((((((1))))))))));\n#3=A(2);");
    EXPECT_EQ(c.ctx.entityById(1), nullptr);
    EXPECT_EQ(c.ctx.entityById(2), nullptr);
    EXPECT_NE(c.ctx.entityById(3), nullptr);
    EXPECT_EQ(countOf(log.str(), "[Error]:Syntax error"), 2);
}

TEST(StepInstances, LookupsRefuseWhatNamesNoInstance)
{
    qvxtest::LogToString log;
    Context c(schemaByCode({{23, "= SR"}, {43, "= AX"}, {61, "= OP"}, {220, "= PD"}, {308, "= CR"}, {312, "= DC"}}, 312),
              "#1=SR();\n#2=AX();\n#3=OP();\n#4=PD();\n#5=CR();\n#6=DC();\n#8=AX();");
    // 7 is a gap between records that were read, 9 lies just past the last one and 1000000 far
    // beyond it. The negative values must not be used as an index.
    for (int32_t ref : {0, stepUnsetRef, -1, -2147483647, 7, 9, 1000000})
        EXPECT_EQ(c.ctx.entityById(ref), nullptr) << ref;
    EXPECT_NE(c.ctx.entityOfType(1, 23), nullptr);
    EXPECT_EQ(c.ctx.entityOfType(1, 43), nullptr);
    EXPECT_NE(c.ctx.shapeRepresentationById(1), nullptr);
    EXPECT_EQ(c.ctx.shapeRepresentationById(2), nullptr);
    EXPECT_NE(c.ctx.placementById(2), nullptr);
    EXPECT_EQ(c.ctx.placementById(3), nullptr);
    // isPlacementRef is wider than placementById: code 61 counts as a placement reference although
    // placementById returns null for it.
    EXPECT_TRUE(isPlacementRef(3, c.ctx));
    EXPECT_FALSE(isPlacementRef(4, c.ctx));
    EXPECT_NE(c.ctx.productDefinitionById(4), nullptr);
    EXPECT_NE(c.ctx.colourById(5), nullptr);
    EXPECT_NE(c.ctx.colourById(6), nullptr);
    EXPECT_EQ(c.ctx.colourById(4), nullptr);
    SpTbasicARRAY<int32_t> ids;
    ids.append(4);
    EXPECT_TRUE(isIdInList(ids, 4));
    EXPECT_FALSE(isIdInList(ids, 5));
    // A failed lookup is an ordinary answer and logs nothing.
    EXPECT_EQ(log.str(), "");
}

TEST(StepInstances, BackReferencesAndDroppedReferences)
{
    Context c("= A\n/* End_of_File */\n", "#1=A();");
    auto* rep = new SpTstepSHAPErepresentation(23);
    c.ctx.instances.storeAt(2, rep);
    SpTstepMETAent shell(40);
    // The repeated 2 counts twice, in useCount and in referrers. 0, the unset value and 77 name no
    // instance and are passed over.
    for (int32_t ref : {1, 2, 2, 0, stepUnsetRef, 77})
        shell.refs.append(ref);
    shell.resolve(c.ctx);
    EXPECT_EQ(c.ctx.entityById(1)->useCount, 1);
    EXPECT_EQ(rep->useCount, 2);
    ASSERT_EQ(rep->referrers.count, 2);
    EXPECT_EQ(rep->referrers[0], &shell);
    // Dropping clears the caller's variable to 0 and takes back one use, so the second reference
    // from the same shell still counts. A number without an instance is cleared too, but the unset
    // value stays as it is.
    int32_t ref = 2;
    c.ctx.dropReference(ref, &shell);
    EXPECT_EQ(ref, 0);
    EXPECT_EQ(rep->useCount, 1);
    int32_t missing = 77;
    c.ctx.dropReference(missing, &shell);
    EXPECT_EQ(missing, 0);
    int32_t unset = stepUnsetRef;
    c.ctx.dropReference(unset, &shell);
    EXPECT_EQ(unset, stepUnsetRef);
}
