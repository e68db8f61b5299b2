// The batch runner in process, with a stand-in native file: reads into one fresh model, the
// relative mesh accuracy, the curve export road, the progress line, and the child road that
// takes its model from a pipe.
#include "app/driver/FileDispatch.h"
#include "app/driver/ImportPostProcess.h"
#include "app/startup/BatchRunner.h"
#include "app/startup/TranslatorOptions.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTdbSTREAM.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdocDATA.h"
#include "platform/os/Pipe.h"

#include "BoxEntity.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The stand-in native reader: one body per file, reading every byte of the data.
int readsDone = 0;
// Both counters return to zero in SetUp, so a test compares them with plain numbers to learn which
// roads the run took.
int writesDone = 0;
bool fakeRead(SpTdbREADstream& in, const char16_t*)
{
    // Only a stream held in memory is drained, as on the pipe road, where bytes left over fail the
    // run. For a file the vector is empty and nothing is read.
    std::vector<uint8_t> bytes(in.isMemory() ? size_t(in.size()) : 0);
    if (!bytes.empty() && !in.readBytes(bytes.data(), bytes.size())) return false;
    // The model's entity list takes the body in, so no pointer is kept here. The 500 is what the
    // relative accuracy test multiplies.
    new BoxEntity(kTypeBody, docData.currentModel, 0, 500);  // spans 500 units
    updateModelSizes(docData.currentModel);
    ++readsDone;
    return true;
}
bool fakeWrite(SpTdbWRITEstream& out, const char16_t*)
{
    ++writesDone;
    const char text[] = "model";
    // The size counts the closing zero, so six bytes go out.
    return out.writeBytes(text, sizeof text);
}

// The runner works on process-wide state: the native read and write functions, the child flag, the
// translator options and the current model. TearDown puts each back so that no test sees what an
// earlier one left.
class BatchRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time apart. Tests within one
        // process reuse the name, which works because TearDown removes the folder.
        dir = fs::temp_directory_path() / ("qvx-runner-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // The temporary stream is destroyed at the end of this statement, so the byte is on file
        // before a run opens it.
        std::ofstream(dir / "in.qvx") << "x";
        nativeModelIo = SpTnativeMODELio{fakeRead, fakeWrite};
        readsDone = writesDone = 0;
    }
    void TearDown() override
    {
        nativeModelIo = SpTnativeMODELio();
        // A run on the pipe road leaves this flag set.
        childTranslationFlag = false;
        translatorOptions = TranslatorOptions();
        newModel();
        fs::remove_all(dir);
    }
    SpTwstr path(const char* name) const { return SpTwstr::fromUtf8((dir / name).string()); }

    fs::path dir;
};

// The same file is given twice on purpose: a repeated input is read again and adds a second body
// instead of being skipped or replacing the first.
TEST_F(BatchRunnerTest, InputsGoIntoOneModel)
{
    qvxtest::LogToString log;
    BatchOptions o;
    o.inputFiles.append(path("in.qvx"));
    o.inputFiles.append(path("in.qvx"));
    o.outputFile = path("out.qvx");
    // runBatch answers true for failure, so EXPECT_FALSE here means the run succeeded.
    EXPECT_FALSE(runBatch(o)) << log.str();
    EXPECT_EQ(readsDone, 2);
    EXPECT_EQ(writesDone, 1);
    int32_t bodies = 0;
    // Counting starts at slot 1, and a slot may be null, so the list's count alone would not give
    // the number of bodies.
    for (int32_t i = 1; i < docData.currentModel->entities.count; ++i)
        bodies += docData.currentModel->entities.items[i] != nullptr;
    EXPECT_EQ(bodies, 2);
    EXPECT_NE(log.str().find("Done reading file " + (dir / "in.qvx").string()), std::string::npos) << log.str();
    EXPECT_TRUE(fs::exists(dir / "out.qvx"));
}

TEST_F(BatchRunnerTest, RelativeMeshAccuracy)
{
    qvxtest::LogToString log;
    BatchOptions o;
    o.inputFiles.append(path("in.qvx"));
    o.relativeMeshAccuracy = 0.001;
    o.outputFile = path("out.qvx");
    EXPECT_FALSE(runBatch(o));
    // The body spans 500 units, and 0.001 of that is 0.5.
    EXPECT_DOUBLE_EQ(translatorOptions.meshAccuracy, 0.5);
    EXPECT_NE(log.str().find("[Info]:Absolute tessAcc = 0.5"), std::string::npos) << log.str();
}

TEST_F(BatchRunnerTest, CurveExportIsTheOnlyOutput)
{
    qvxtest::LogToString log;
    BatchOptions o;
    o.inputFiles.append(path("in.qvx"));
    o.curveExportTolerance = 0.01;
    o.outputFile = path("out.txt");
    // The export walks real entities: this read adds one point and no curve.
    nativeModelIo.read = [](SpTdbREADstream&, const char16_t*) {
        new SpTdbTOPpt(1, 2, 3, docData.currentModel, nullptr);
        // The increment comes before the comparison, so this counts the read and also reports
        // success.
        return ++readsDone > 0;
    };
    EXPECT_FALSE(runBatch(o));
    EXPECT_EQ(writesDone, 0) << "no model write on the curve export road";
    std::ifstream in(dir / "out.txt");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "# Unit= 25.4") << "a model without units counts as inches";
}

TEST_F(BatchRunnerTest, FirstFailedReadStopsTheRun)
{
    qvxtest::LogToString log;
    BatchOptions o;
    // SetUp never creates this file. It stands first so that a read count of zero proves the good
    // second input was not tried either.
    o.inputFiles.append(path("missing.qvx"));
    o.inputFiles.append(path("in.qvx"));
    o.outputFile = path("out.qvx");
    EXPECT_TRUE(runBatch(o));
    EXPECT_EQ(readsDone, 0);
    EXPECT_EQ(writesDone, 0);
    EXPECT_FALSE(fs::exists(dir / "out.qvx"));
}

TEST_F(BatchRunnerTest, NoOutputName)
{
    qvxtest::LogToString log;
    BatchOptions o;
    EXPECT_TRUE(runBatch(o));
    // The whole log is compared, so any further message would fail the test too.
    EXPECT_EQ(log.str(), "[Error]:No output file name in command line\n");
}

TEST_F(BatchRunnerTest, ProgressNeedsOneInput)
{
    qvxtest::LogToString log;
    BatchOptions o;
    o.inputFiles.append(path("in.qvx"));
    o.inputFiles.append(path("in.qvx"));
    o.progressPipeHandle = 999999;  // no such descriptor: nothing is attached or closed
    o.outputFile = path("out.qvx");
    EXPECT_FALSE(runBatch(o));
    EXPECT_EQ(readsDone, 2);
    // Searching backwards from position 0 can match only at the very start, so the message has to
    // be the first thing logged. It is a notice and not an error: both inputs are still read.
    EXPECT_EQ(log.str().rfind("Progress meter only works when one file is in inputs\n", 0), 0u) << log.str();
}

TEST_F(BatchRunnerTest, UnitsFromIgesFlag)
{
    qvxtest::LogToString log;
    BatchOptions o;
    o.exportLengthUnits = 2;  // millimetres
    o.outputFile = path("out.qvx");
    // With no input the result of the run is not looked at; only the units it leaves on the
    // current model matter.
    runBatch(o);
    EXPECT_EQ(docData.currentModel->units.prefix, SpTlengthUNITS::Milli);
    EXPECT_EQ(docData.currentModel->units.base, SpTlengthUNITS::Meters);
}

// The child's write road: the model arrives through the pipe named by "-meter".
class ChildRoad : public BatchRunnerTest {
protected:
    // The two sizes are separate so that a test can announce more bytes than it sends.
    bool runChild(uint64_t payloadSize, uint64_t announcedSize)
    {
        return runChild(std::vector<uint8_t>(payloadSize, 7), announcedSize);
    }
    // The payload must fit the pipe's buffer: nothing reads while it is written.
    bool runChild(const std::vector<uint8_t>& payload, uint64_t announcedSize)
    {
        int ends[2];
        EXPECT_TRUE(openPipe(ends));
        char record[pipeRecordSize];
        // The pipe carries one size record of fixed length first, then the model's bytes.
        formatSizeRecord(record, announcedSize);
        size_t written = 0;
        writeAll(ends[1], record, pipeRecordSize, &written);
        writeAll(ends[1], payload.data(), payload.size(), &written);
        // Closing the write end before the run gives the reader an end of data. Left open, a
        // payload shorter than announced would keep it waiting for ever.
        closePipeEnd(ends[1]);
        BatchOptions o;
        // No such file exists in the folder, so a successful run can have taken its model only
        // from the pipe.
        o.inputFiles.append(path("model.qvx"));
        o.progressPipeHandle = uint64_t(ends[0]);
        o.outputFile = path("out.qvx");
        // The variable holds the descriptor number in decimal. It has to match the handle given
        // above, or the pipe is taken for one that only receives progress.
        setenv(childPipeVariable, std::to_string(ends[0]).c_str(), 1);
        const bool failed = runBatch(o);
        EXPECT_EQ(getenv(childPipeVariable), nullptr) << "programs the child starts do not inherit it";
        // F_GETFD fails on a closed descriptor, which shows whether the run closed its end. An end
        // still open is closed here so that it does not leak into later tests.
        pipeStillOpen = fcntl(ends[0], F_GETFD) != -1;
        if (pipeStillOpen) closePipeEnd(ends[0]);
        return failed;
    }
    bool pipeStillOpen = false;
};

TEST_F(ChildRoad, ModelRestoredFromThePipe)
{
    qvxtest::LogToString log;
    EXPECT_FALSE(runChild(4096, 4096)) << log.str();
    EXPECT_TRUE(childTranslationFlag);
    EXPECT_EQ(readsDone, 1);
    EXPECT_FALSE(pipeStillOpen);
}

TEST_F(ChildRoad, ShortBufferFails)
{
    qvxtest::LogToString log;
    // 400 bytes are announced and 300 arrive, so the run fails before the native reader is called.
    EXPECT_TRUE(runChild(300, 400));
    EXPECT_EQ(readsDone, 0);
    EXPECT_EQ(writesDone, 0);
}

TEST_F(ChildRoad, RestoreThatLeavesBytesFails)
{
    nativeModelIo.read = [](SpTdbREADstream& in, const char16_t*) {
        uint8_t b[10];
        // Takes 10 of the 500 bytes and reports success, so the failure comes from the 490 left
        // over.
        return in.readBytes(b, sizeof b);
    };
    qvxtest::LogToString log;
    EXPECT_TRUE(runChild(500, 500));
    EXPECT_NE(log.str().find("Fail to restore buffer\n"), std::string::npos) << log.str();
    EXPECT_EQ(writesDone, 0);
}

TEST_F(ChildRoad, RealNativeBufferBecomesTheOutputFile)
{
    connectNativeModelFile();
    SpTdbMODEL* sent = newModel();
    new SpTdbTOPpt(1, 2, 3, sent, nullptr);
    new SpTdbTOPpt(-7, 0.5, 9, sent, nullptr);
    translatorOptions.dimensionDigits = 4;
    // Without an output stream the bytes collect in memory, from where they are copied for the
    // pipe.
    SpTdbWRITEstream buffer(nullptr, sent);
    ASSERT_TRUE(docData.writeNativeFile(buffer, nullptr));
    const std::vector<uint8_t> bytes(buffer.buffer().begin(), buffer.buffer().end());
    newModel();
    // Saved as 4 and now set to 2, so a 4 after the run can have come only through the buffer.
    translatorOptions.dimensionDigits = 2;
    qvxtest::LogToString log;
    EXPECT_FALSE(runChild(bytes, bytes.size())) << log.str();
    EXPECT_EQ(translatorOptions.dimensionDigits, 4) << "the file carries the dimension digits";

    // The fresh model is made current before reading, so the points found in it come from the
    // output file alone.
    SpTdbMODEL* written = newModel();
    std::ifstream in(dir / "out.qvx", std::ios::binary);
    SpTdbREADstream stream(&in);
    ASSERT_TRUE(docData.readNativeFile(stream, nullptr));
    std::vector<std::vector<double>> points;
    for (int32_t i = 1; i < written->entities.count; ++i)
        if (auto* p = dynamic_cast<SpTdbTOPpt*>(written->entities.items[i]))
            points.push_back({p->point[0], p->point[1], p->point[2]});
    // Sorting makes the comparison independent of entity order: the point at -7 comes first
    // although it was created second.
    std::sort(points.begin(), points.end());
    EXPECT_EQ(points, (std::vector<std::vector<double>>{{-7, 0.5, 9}, {1, 2, 3}}));
}

// A pipe the program did not start the child on (a shell's "| cat") only receives progress: the
// model is read from the named input and written to the output file; with no input the run fails
// and writes nothing, as any run that read nothing.
TEST_F(ChildRoad, AnInheritedPipeAloneOnlyCarriesProgress)
{
    for (int inputs : {0, 1}) {
        int ends[2];
        ASSERT_TRUE(openPipe(ends));
        BatchOptions o;
        if (inputs) o.inputFiles.append(path("in.qvx"));
        // This is the write end, where runChild hands over the read end.
        o.progressPipeHandle = uint64_t(ends[1]);
        o.outputFile = path("out.qvx");
        // Output left by an earlier pass would otherwise pass for this one's.
        fs::remove(dir / "out.qvx");
        setenv(childPipeVariable, std::to_string(ends[1] + 1).c_str(), 1); // names another pipe
        qvxtest::LogToString log;
        EXPECT_EQ(runBatch(o), inputs == 0) << log.str();
        EXPECT_FALSE(childTranslationFlag);
        EXPECT_EQ(readsDone, inputs);
        EXPECT_EQ(fs::exists(dir / "out.qvx"), inputs == 1) << inputs;
        // The reading below ends only when no write end is open, so one the run left open must be
        // closed first.
        if (fcntl(ends[1], F_GETFD) != -1) closePipeEnd(ends[1]);
        char progress[4 * pipeRecordSize];
        bool failed = false;
        EXPECT_EQ(readAll(ends[0], progress, sizeof progress, &failed) % pipeRecordSize, 0u) << "records only";
        closePipeEnd(ends[0]);
        readsDone = 0;
    }
}

// Works without the fixture, so it sets the flag itself and clears it at the end. The flag, a
// single input and a native file name are all needed: a second input or a .sat name gives false.
TEST(IsChildTranslation, OneNativeInputOfAChild)
{
    BatchOptions o;
    o.inputFiles.append(SpTwstr(u"m.qvx"));
    childTranslationFlag = false;
    EXPECT_FALSE(isChildTranslation(o));
    childTranslationFlag = true;
    EXPECT_TRUE(isChildTranslation(o));
    o.inputFiles.append(SpTwstr(u"n.qvx"));
    EXPECT_FALSE(isChildTranslation(o));
    BatchOptions sat;
    sat.inputFiles.append(SpTwstr(u"part.sat"));
    EXPECT_FALSE(isChildTranslation(sat));
    childTranslationFlag = false;
}

} // namespace
