// Reading "TolDefault": the shipped file, a missing file, and the reading rules.
#include "foundation/SpTtolerances.h"

#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace {

// The six numbers a "TolDefault" text can set, in one record so that a test case can be written as
// a single brace list. The lists in this file are positional: point, knot, computational, weight,
// z, accuracy.
struct Values {
    double samePoint, sameKnot, computational, sameWeight, z, accuracy;
};

Values valuesOf(const SpTtolerances& t)
{
    // Must follow the field order of Values. Every member is a double, so the compiler would
    // accept two swapped entries.
    return {t.samePointTolerance, t.sameKnotTolerance,  t.computationalAccuracy,
            t.sameWeightTolerance, t.zTolerance, t.currentAccuracy()};
}

// Compares with exact equality, so a number read from text has to give the same double as the
// literal in the test.
void expectValues(const SpTtolerances& t, const Values& want, const std::string& what)
{
    Values got = valuesOf(t);
    EXPECT_EQ(got.samePoint, want.samePoint) << what;
    EXPECT_EQ(got.sameKnot, want.sameKnot) << what;
    EXPECT_EQ(got.computational, want.computational) << what;
    EXPECT_EQ(got.sameWeight, want.sameWeight) << what;
    EXPECT_EQ(got.z, want.z) << what;
    EXPECT_EQ(got.accuracy, want.accuracy) << what;
    // Reading has to overwrite the accuracy in place. A push would give the right top value but
    // leave a second entry behind.
    EXPECT_EQ(t.accuracyStack.count, 1) << what;
}

// The values of a fresh record. The last one, 8e-5, is the single entry of the accuracy stack and
// not a plain member.
const Values kDefaults{1e-4, 1e-8, 1e-10, 1e-5, 1e-8, 8e-5};

} // namespace

TEST(TolDefault, ShippedFileReproducesTheDefaults)
{
    SpTtolerances t;
    t.samePointTolerance = 0.5; // so that the file visibly sets every value
    t.sameKnotTolerance = t.computationalAccuracy = t.sameWeightTolerance = t.zTolerance = 0.5;
    // The accuracy lives on a stack, so it is spoiled through replaceAccuracy and not by
    // assignment.
    t.replaceAccuracy(0.5);
    ASSERT_TRUE(t.readDefaultsFrom((qvxtest::dataDir() / "TolDefault").string()));
    expectValues(t, kDefaults, "shipped file");
}

TEST(TolDefault, MissingFileLeavesDefaultsSilently)
{
    qvxtest::LogToString log;
    SpTtolerances t;
    // A missing file is reported through the return value, with nothing logged.
    EXPECT_FALSE(t.readDefaultsFrom("/nonexistent-folder/TolDefault"));
    // Three inputs that are dropped without a message: an unknown name with its number, a negative
    // value, and a name at the end of the text with no value. An accuracy out of range is
    // different and does log a warning.
    t.readDefaultsText("Unknown 1 ZTolerance -5 MsSamePointTolerance");
    expectValues(t, kDefaults, "missing file");
    EXPECT_EQ(log.str(), "");
}

TEST(TolDefault, ReadFromTheProgramFolder)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvxtolXXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs the writable buffer of the
    // string; afterwards pattern holds the name of the folder created.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder(pattern);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(folder / "TolDefault") << "ZTolerance 3e-8\n";
    const SpTwstr saved = programFolder();
    const std::u16string folderText = std::filesystem::path(folder).u16string() + u"/";
    setProgramFolder(folderText.c_str());
    SpTtolerances t;
    t.readDefaultsFile();
    // The program folder outlives this test, so it is put back before the check. An empty saved
    // folder cannot be restored as such and is worked out again from the executable.
    if (saved.buffer && saved.buffer[0]) setProgramFolder(saved.buffer);
    else setProgramFolderFromExecutable();
    std::filesystem::remove_all(folder);
    EXPECT_EQ(t.zTolerance, 3e-8);
}

TEST(TolDefault, ReadingRules)
{
    // Each want starts from the defaults and changes just what the text sets. "ZTolerance -1
    // SameKnotTolerance 3e-9" shows that a refused value does not swallow the next name: z stays
    // 1e-8 and the knot tolerance becomes 3e-9. ComputationalAccuracy sets the third value, while
    // the similar MsComputationAccuracy sets the last.
    struct Case {
        const char* text;
        Values want;
    } cases[] = {
        {"# only a comment\n", kDefaults},
        {"MsSamePointTolerance 5e-5\n", {5e-5, 1e-8, 1e-10, 1e-5, 1e-8, 8e-5}},
        {"MsComputationAccuracy 1.0E-4 # a remark 3e-3\n", {1e-4, 1e-8, 1e-10, 1e-5, 1e-8, 1e-4}},
        {"MsComputationAccuracy 2e-5", {1e-4, 1e-8, 1e-10, 1e-5, 1e-8, 2e-5}},
        {"ZTolerance\n2e-8\n", {1e-4, 1e-8, 1e-10, 1e-5, 2e-8, 8e-5}},
        {"ZTolerance 0\n", kDefaults},
        {"ZTolerance -1\n", kDefaults},
        {"ZTolerance -1 SameKnotTolerance 3e-9\n", {1e-4, 3e-9, 1e-10, 1e-5, 1e-8, 8e-5}},
        {"ZTolerancex 3e-8\nztolerance 3e-8\n", kDefaults},
        {"ZTolerance# comment 5\n\n  4e-8\n", {1e-4, 1e-8, 1e-10, 1e-5, 4e-8, 8e-5}},
        {"SameKnotTolerance 1e-9\nSameWeightTolerance 2e-6\nSameKnotTolerance 1e-7\n",
         {1e-4, 1e-7, 1e-10, 2e-6, 1e-8, 8e-5}},
        {"SameKnotTolerance SameWeightTolerance 3e-6\n", {1e-4, 1e-8, 1e-10, 3e-6, 1e-8, 8e-5}},
        {"ComputationalAccuracy +1e-11 7 8\r\nSameWeightTolerance\t4e-6\r\n", {1e-4, 1e-8, 1e-11, 4e-6, 1e-8, 8e-5}},
        {"3e-5 MsSamePointTolerance 6e-5 junk words\n", {6e-5, 1e-8, 1e-10, 1e-5, 1e-8, 8e-5}},
        {"ZTolerance 1e999\nZTolerance -\nZTolerance .\nZTolerance +-3\n", kDefaults},
        {"MsSamePointTolerance", kDefaults},
    };
    for (const auto& c : cases) {
        // A new record for each case, so that no value carries over from the one before.
        SpTtolerances t;
        t.readDefaultsText(c.text);
        expectValues(t, c.want, c.text);
    }
}

TEST(TolDefault, RefusedValuesNeverStopTheReader)
{
    // Every value refused and put back: the reader must still reach the end of a long file.
    std::string text;
    // Gives one line of 66,000 characters (2000 times 33), with refused values as well as stray
    // numbers that follow no name.
    for (int i = 0; i < 2000; ++i) text += "ZTolerance -1 ZTolerance 0 -2 -3 ";
    // The newline ends the long line. Since 6e-8 is the one acceptable value, finding it proves
    // that the reader got this far.
    text += "\nZTolerance 6e-8\n";
    SpTtolerances t;
    t.readDefaultsText(text);
    EXPECT_EQ(t.zTolerance, 6e-8);
}

// The rest of a comment longer than the line buffer is still comment.
TEST(TolDefault, LongCommentRunsToTheEndOfTheLine)
{
    // The names buried at the end of the first two comments carry acceptable values. If the tail
    // of a comment were read as a new line, the accuracy would become 3e-3 or the knot tolerance
    // 5e-9.
    const std::string text = "ZTolerance 2e-8 # " + std::string(2100, 'c') + " MsComputationAccuracy 3e-3\n" +
                             "SameKnotTolerance 3e-9 #" + std::string(5000, 'd') + " SameKnotTolerance 5e-9\n" +
                             "SameWeightTolerance 4e-6\n";
    SpTtolerances t;
    t.readDefaultsText(text);
    expectValues(t, {1e-4, 3e-9, 1e-10, 4e-6, 2e-8, 8e-5}, "long comments");
}

// "TolDefault", the batch option and a native file accept the same accuracies; each refusal
// says what was refused, where it came from and the range.
TEST(TolDefault, AccuracyRangeIsTheOneOfEveryOtherSource)
{
    // The lower limit is exclusive and the upper one inclusive: 1e-7 is refused, 0.01 is accepted.
    const struct {
        double value;
        bool accepted;
    } cases[] = {{5e-8, false}, {1e-7, false}, {1.5e-7, true}, {8e-6, true}, {0.01, true}, {0.0100001, false},
                 {0.05, false}};
    for (const auto& c : cases) {
        // One capture per case, so the text searched below holds messages about this value alone.
        qvxtest::LogToString log;
        SpTtolerances fromDefaults;
        char number[32];
        // Nine significant digits keep 0.0100001 apart from 0.01 and read back to the same double
        // as the literal.
        std::snprintf(number, sizeof number, "%.9g", c.value);
        fromDefaults.readDefaultsText(std::string("MsComputationAccuracy ") + number + "\n");
        EXPECT_EQ(fromDefaults.currentAccuracy(), c.accepted ? c.value : 8e-5) << number;
        SpTtolerances fromFile;
        EXPECT_EQ(fromFile.setStoredAccuracy(c.value), c.accepted) << number;
        EXPECT_EQ(SpTtolerances::isAcceptedAccuracy(c.value), c.accepted) << number;
        // The rest checks the wording of refusals, which an accepted value does not produce.
        if (c.accepted) continue;
        const std::string text = log.str();
        EXPECT_NE(text.find("[Warning]:Computation accuracy in \"TolDefault\" is out of range ("), std::string::npos)
            << text;
        EXPECT_NE(text.find("must lie above 1e-07 and at most 0.01"), std::string::npos) << text;
        EXPECT_NE(text.find("[Warning]:Computation accuracy stored in the file is out of range ("), std::string::npos)
            << text;
    }
}

TEST(StoredAccuracy, OutOfRangeValuesKeepTheOldOneWithAWarning)
{
    qvxtest::LogToString log;
    SpTtolerances t;
    // NaN compares false with everything, so a test written as "below the minimum or above the
    // maximum" would let it through.
    const double refused[] = {0.0, -1e-4, 1e-8, 0.5, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
    for (double v : refused) {
        EXPECT_FALSE(t.setStoredAccuracy(v)) << v;
        EXPECT_EQ(t.currentAccuracy(), 8e-5);
        EXPECT_EQ(t.accuracyStack.count, 1);
    }
    const std::string text = log.str();
    EXPECT_NE(text.find("out of range (0)"), std::string::npos) << text;
    EXPECT_NE(text.find("8e-05 is kept"), std::string::npos) << text;
    EXPECT_NE(text.find("(nan)"), std::string::npos) << text;
    EXPECT_TRUE(t.setStoredAccuracy(2e-5));
    // text was taken before the accepted call, so equality means that nothing was appended.
    EXPECT_EQ(log.str(), text); // an accepted value logs nothing
    EXPECT_EQ(t.currentAccuracy(), 2e-5);
    EXPECT_EQ(t.accuracyStack.count, 1);
}
