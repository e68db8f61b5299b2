// The STEP writer's file: the HEADER section against hand-written text, time stamps in local
// time, numbering of DATA records, the safe write that keeps an earlier file on every failure,
// and a written file read back by our reader and by Open CASCADE (occt-draw).
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "StepTestSupport.h"
#include "StepWriteSupport.h"
#include "foundation/FilePaths.h"
#include "modeldb/SpTdbMODEL.h"
#include "step/SpTstepREADctx.h"
#include "step/SpTwriteSTEP.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

// Both the writer and the reader take this folder as UTF-8 text, and the failing case below swaps
// in a folder that does not exist.
std::string schemaPath()
{
    return (qvxtest::dataDir() / "stepschema").string();
}

// Fixes the clock and time zone of the header for the length of a test.
class FixedClock {
public:
    // The epoch is a decimal count of seconds and the zone a POSIX TZ string, where a negative
    // offset lies east of UTC. The C library picks up a changed TZ reliably only after tzset,
    // hence the call here and again in the destructor.
    FixedClock(const char* epoch, const char* zone)
    {
        setenv("SOURCE_DATE_EPOCH", epoch, 1);
        setenv("TZ", zone, 1);
        tzset();
        // These three defaults fill the author, organization and application fields of FILE_NAME,
        // so the expected header does not depend on the user running the test.
        setDefaultAuthor(u"designer");
        setDefaultOrganization(u"");
        setDefaultApplicationName(u"Quarvex Viewer");
    }
    ~FixedClock()
    {
        unsetenv("SOURCE_DATE_EPOCH");
        unsetenv("TZ");
        tzset();
    }
    // A copy's destructor would unset the clock while the original still relies on it.
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

using qvxtest::literalRecord;

// Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives an
// empty string, so a vanished target also fails the comparison with "earlier".
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process id keeps parallel runs apart, and an existing folder is accepted.
fs::path scratchFolder(const char* name)
{
    const fs::path folder = fs::temp_directory_path() / (std::string("qvx-") + name + "-" + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}

// The date in this text is part of the constant and does not follow FixedClock.
const char* const headerComment = "/* STEP file generated using Quarvex_v23.0.  (Jan 26, 2021) */\n"
                                  "/* Visit https://quarvex.org for more information on Quarvex translators */\n"
                                  "/* and viewers. */\n";

} // namespace

// Time stamps computed by hand from the epoch: 1772719629 is 2026-03-05 14:07:09 UTC.
TEST(StepFileWriter, HeaderSectionAndEnd)
{
    struct Case {
        const char* zone;
        int32_t protocol;
        const char16_t* path;
        const char* expectedName;
        const char* expectedTime;
        const char* schema;
    };
    // The expected name is the path without folder and extension, with either slash as separator;
    // "plain" has neither and stays whole.
    const Case cases[] = {
        {"UTC0", stepProtocolAp203, u"C:\\out\\bracket.stp", "bracket", "2026-03-05T14:07:09",
         "FILE_SCHEMA(('CONFIG_CONTROL_DESIGN'));"},
        // Local time: an hour east of UTC.
        {"CET-1", stepProtocolAp214, u"/home/me/part1.step", "part1", "2026-03-05T15:07:09",
         "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 2 10303 214 0 1 1 1 }'));"},
        {"UTC0", stepProtocolAp214, u"plain", "plain", "2026-03-05T14:07:09",
         "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 2 10303 214 0 1 1 1 }'));"},
    };
    for (const Case& c : cases) {
        FixedClock clock("1772719629", c.zone);
        qvxtest::LogToString log;
        std::ostringstream out;
        {
            SpTwriteSTEP w(&out, c.protocol, schemaPath().c_str());
            ASSERT_TRUE(w.nameTableLoaded);
            // Without a model, the name in the header comes from the path.
            w.beginFile(nullptr, c.path);
            w.endFile();
        }
        const std::string expected = std::string("ISO-10303-21;\nHEADER;\n\n") + headerComment +
                                     "\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('" + c.expectedName + "','" +
                                     c.expectedTime +
                                     "',('designer'),(''),'Quarvex_v23.0',\n'Quarvex Viewer','');\n" + c.schema +
                                     "\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n";
        EXPECT_EQ(out.str(), expected) << c.expectedName;
        EXPECT_NE(log.str().find("Done writing file"), std::string::npos);
    }
}

TEST(StepFileWriter, ModelNameAndLengthUncertainty)
{
    FixedClock clock("0", "UTC0");
    qvxtest::LogToString log;
    SpTdbMODEL model;
    model.text = SpTwstr(u"bracket 'A'");
    std::ostringstream out;
    SpTwriteSTEP w(&out, stepProtocolAp203, schemaPath().c_str());
    w.beginFile(&model, u"/tmp/other.stp");
    // The model's own text wins over the file name "other", and its quotes are doubled as STEP
    // strings require.
    EXPECT_NE(out.str().find("FILE_NAME('bracket ''A''','1970-01-01T00:00:00'"), std::string::npos) << out.str();
    // An empty model: the computational accuracy times the default relative accuracy.
    EXPECT_DOUBLE_EQ(w.lengthUncertainty, 1e-10 * 8e-5);
}

TEST(StepFileWriter, RecordsNumberedFromOneWithoutGaps)
{
    std::ostringstream out;
    SpTwriteSTEP w(&out, stepProtocolAp214, schemaPath().c_str());
    // Each call returns the number its record was given, which later records use to refer to it.
    EXPECT_EQ(literalRecord(w, "CARTESIAN_POINT('',(0.,0.,0.));"), 1);
    EXPECT_EQ(literalRecord(w, "CARTESIAN_POINT('',(1.,0.,0.));"), 2);
    EXPECT_EQ(w.nextInstance, 3u);
    EXPECT_EQ(out.str(), "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=CARTESIAN_POINT('',(1.,0.,0.));\n");
}

// Every failure leaves the earlier file byte for byte and tells the caller.
TEST(StepFileWriter, FailedWritesKeepTheEarlierFile)
{
    const fs::path folder = scratchFolder("step-safe");
    const fs::path target = folder / "kept.stp";
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // first write attempt.
    std::ofstream(target) << "earlier";
    const std::u16string path = utf8ToUtf16(target.string());
    struct Case {
        const char* schema;
        bool bodyResult;
        bool breakStream;
        const char* message;
    };
    const std::string missing = (folder / "no-stepschema").string();
    const std::string schema = schemaPath();
    // In order: no schema folder, a body that reports failure, and a stream that breaks while the
    // body still returns true.
    const Case cases[] = {
        {missing.c_str(), true, false, "Cannot find schema file."},
        {schema.c_str(), false, false, "Fail to write file"},
        {schema.c_str(), true, true, "Fail to write file"},
    };
    for (const Case& c : cases) {
        qvxtest::LogToString log;
        bool bodyRan = false;
        const bool ok = writeStepFileSafely(
            path.c_str(), stepProtocolAp203,
            [&](SpTwriteSTEP& w) {
                bodyRan = true;
                w.beginFile(nullptr, path.c_str());
                // Broken between header and end, so only the stream's state can tell the caller
                // that this write failed.
                if (c.breakStream)
                    w.output->setstate(std::ios::badbit);
                w.endFile();
                return c.bodyResult;
            },
            c.schema);
        EXPECT_FALSE(ok) << c.message;
        // Comparing pointers is enough because the cases store this very pointer. With the schema
        // missing, the body must not run at all.
        EXPECT_EQ(bodyRan, c.schema == schema.c_str()) << c.message;
        EXPECT_NE(log.str().find(c.message), std::string::npos) << log.str();
        EXPECT_EQ(slurp(target), "earlier") << c.message;
    }
    {
        // The disk refuses the bytes only when the buffered tail is written, after every line was
        // handed over: the commit's write fails, and that fails the file too.
        qvxtest::LogToString log;
        // The default action of SIGXFSZ ends the process; when it is ignored, the write past the
        // limit returns an error instead.
        void (*const oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        rlimit oldLimit{};
        getrlimit(RLIMIT_FSIZE, &oldLimit);
        // Only the soft limit drops to 64 bytes, far less than the header alone. The hard limit
        // stays, so the old value can be set again.
        const rlimit small{64, oldLimit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
        const bool ok = writeStepFileSafely(path.c_str(), stepProtocolAp203,
                                            [&](SpTwriteSTEP& w) {
                                                w.beginFile(nullptr, path.c_str());
                                                literalRecord(w, "CARTESIAN_POINT('',(1.,2.,3.));");
                                                w.endFile();
                                                return true;
                                            },
                                            schema.c_str());
        // The limit covers every file the process writes, so it is lifted before the expectations
        // report anything. It goes before the handler, since a write past it under the default
        // action would end the process.
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
        EXPECT_NE(log.str().find("Fail to write file"), std::string::npos) << log.str();
        EXPECT_EQ(slurp(target), "earlier");
        // Only kept.stp may remain: a failed write must not leave a temporary file beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
    {
        qvxtest::LogToString log;
        // The folder "absent" is never created, so the file cannot be opened even though the body
        // would succeed.
        const std::u16string nowhere = utf8ToUtf16((folder / "absent" / "x.stp").string());
        EXPECT_FALSE(writeStepFileSafely(nowhere.c_str(), stepProtocolAp203, [](SpTwriteSTEP&) { return true; },
                                         schema.c_str()));
        EXPECT_NE(log.str().find("Fail to open file"), std::string::npos);
    }
    fs::remove_all(folder);
}

namespace {

// A point in a shape representation of a product.
bool writeOnePointFile(SpTwriteSTEP& w, const char16_t* path)
{
    // Records are written before those that refer to them, because a number is known only once its
    // record is out: point and context first, then the shape, then the product that uses the
    // shape.
    w.beginFile(nullptr, path);
    const int32_t point = literalRecord(w, "CARTESIAN_POINT('',(1.,2.,3.));");
    const int32_t context = qvxtest::literalContext(w);
    const int32_t shape = literalRecord(
        w, "SHAPE_REPRESENTATION('',(" + qvxtest::stepRef(point) + ")," + qvxtest::stepRef(context) + ");");
    qvxtest::literalProduct(w, shape);
    w.endFile();
    return true;
}

} // namespace

TEST(StepFileWriter, WrittenFileReadsBack)
{
    FixedClock clock("1772719629", "UTC0");
    qvxtest::LogToString log;
    const fs::path folder = scratchFolder("step-written");
    const fs::path target = folder / "point.stp";
    const std::u16string path = utf8ToUtf16(target.string());
    uint32_t next = 0;
    ASSERT_TRUE(writeStepFileSafely(
        path.c_str(), stepProtocolAp214,
        [&](SpTwriteSTEP& w) {
            const bool ok = writeOnePointFile(w, path.c_str());
            // The writer is reachable only inside the body, so its counter is copied out for the
            // checks below.
            next = w.nextInstance;
            return ok;
        },
        schemaPath().c_str()));
    // The next free number is 17, so the file holds records 1 to 16.
    EXPECT_EQ(next, 17u);

    // Our reader: the header names this program and every record is found.
    {
        std::ifstream in(target, std::ios::binary);
        SpTstepREADctx ctx;
        ASSERT_TRUE(ctx.readStream(in, path.c_str(), schemaPath().c_str()));
        EXPECT_TRUE(ctx.ownFile);
        EXPECT_EQ(ctx.schemaCode, 214);
        EXPECT_EQ(ctx.fileModelName().toUtf8(), "point");
        // Each instance must carry the next number in turn, which proves ascending order without
        // gaps. Ending at 17 proves that none is missing at the tail.
        int32_t expected = 1;
        ctx.forEachInstance([&](int32_t n, SpTstepAent*) { EXPECT_EQ(n, expected++); });
        EXPECT_EQ(expected, int32_t(next));
    }

    if (!qvxtest::haveOcctDraw()) {
        // GTEST_SKIP returns from the test, so the folder has to be removed before it.
        fs::remove_all(folder);
        GTEST_SKIP() << "occt-draw absent";
    }
    const std::string draw = qvxtest::occtReadStep(target, folder);
    EXPECT_EQ(draw.find("FAILED"), std::string::npos) << draw;
    // Output without "FAILED" could also be empty, so the success message is required as well.
    EXPECT_NE(draw.find("file read"), std::string::npos) << draw;
    fs::remove_all(folder);
}
