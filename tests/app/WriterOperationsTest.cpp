// The File menu's writes run in process through the command table with the batch ports: their
// enable rules, a write that fails keeping the earlier file with an error line, the XT write
// making no file under the chosen name, and a STEP pick inside an assembly placed as the peer
// places that solid.
#include "app/driver/WriterOperations.h"
#include "app/driver/FileDispatch.h"
#include "display/DisplaySettings.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/TranslatorOptions.h"
#include "modeldb/ModelWalk.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/TestDrive.h"
#include "support/BatchRoad.h"
#include "support/Corpus.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/PeerDraw.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WriterOperations : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qvxtest::connectBatchRoad();
        registerWriterCommands();
        registerFrameworkCommands();
    }
    void SetUp() override
    {
        savedFolder = programFolder();
        setProgramFolder(SpTwstr::fromUtf8(qvxtest::dataDir().string()).buffer);
        saved = translatorOptions;
        useBatchPorts();
        windowPorts.answers.clear();
        newModel();
        dir = fs::temp_directory_path() / ("qvx-writers-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        operationManager.cancelAll();
        windowPorts.answers.clear();
        displaySettings.displayMode = kShowWholeModel;
        translatorOptions = saved;
        setProgramFolder(savedFolder.buffer);
        newModel();
        if (!HasFailure()) fs::remove_all(dir);
    }
    bool read(const fs::path& file)
    {
        return readFileByType(docData.currentModel, file.u16string().c_str(), nullptr);
    }
    // The command with its file dialog answered ahead.
    void write(int32_t command, const fs::path& file)
    {
        windowPorts.answers.push(SpTwstr::fromUtf8(file.string()));
        EXPECT_EQ(runCommand(command), SpTcommandRESULT::ran) << command;
    }

    fs::path dir;
    SpTwstr savedFolder;
    TranslatorOptions saved;
};

TEST_F(WriterOperations, AssemblyWritesNeedAnInstanceAndTheSatPickNeedsMoreThanADrawing)
{
    struct Case {
        bool assembly;
        int32_t mode;
        int32_t command;
        bool enabled;
    } cases[] = {
        {false, kShowWholeModel, kCommandWriteSatAssembly, false},
        {true, kShowWholeModel, kCommandWriteSatAssembly, true},
        {false, kShowWholeModel, kCommandWriteXtAssembly, false},
        {true, kShowWholeModel, kCommandWriteXtAssembly, true},
        {false, kShowWholeModel, kCommandWriteSatPicked, true},
        {false, kShowDrawing, kCommandWriteSatPicked, false},
        // A group shown alone is no drawing.
        {false, kShowGroup, kCommandWriteSatPicked, true},
        {false, kShowDrawing, kCommandWriteSatAll, true},
        {true, kShowDrawing, kCommandWriteSatAssembly, true},
        {false, kShowDrawing, kCommandWriteXtBodies, true},
        {false, kShowWholeModel, kCommandWriteStlText, true},
    };
    for (const Case& c : cases) {
        newModel();
        if (c.assembly) new SpTdbINSTANCE(docData.currentModel, u"a");
        displaySettings.displayMode = c.mode;
        EXPECT_EQ(isCommandEnabled(c.command), c.enabled) << c.command << " assembly " << c.assembly << " mode " << c.mode;
    }
}

TEST_F(WriterOperations, AFailedWriteKeepsTheEarlierFileAndLogsAnError)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    ASSERT_TRUE(read(screw));
    struct Case {
        int32_t command;
        const char* name;
    } cases[] = {
        {kCommandWriteIgesAll, "out.igs"},   {kCommandWriteStep214All, "out.stp"}, {kCommandWriteVdaAll, "out.vda"},
        {kCommandWriteVrmlAll, "out.wrl"},   {kCommandWriteStlText, "out.stl"},    {kCommandWriteStlBinary, "outb.stl"},
        {kCommandWriteXtAll, "out.x_t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir / c.name;
        std::ofstream(target) << "earlier\n";
        qvxtest::LogToString log;
        // Every file of the screw runs past 4 KiB (the binary STL of its 984 facets is 49 KiB).
        qvxtest::underFileSizeLimit(4096, [&] {
            write(c.command, target);
            return 0;
        });
        EXPECT_EQ(readAll(target), "earlier\n");
        EXPECT_NE(log.str().find("[Error]:"), std::string::npos) << log.str();
        EXPECT_EQ(operationManager.currentOperation(), nullptr);
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_TRUE(entry.path().filename().string().rfind(c.name, 0) != 0 || entry.path() == target) << entry.path();
    }
}

TEST_F(WriterOperations, TheXtWriteMakesNoFileUnderTheChosenName)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    ASSERT_TRUE(read(screw));
    write(kCommandWriteXtAll, dir / "part.xmt_txt");
    EXPECT_FALSE(fs::exists(dir / "part.xmt_txt"));
    ASSERT_TRUE(fs::exists(dir / "part.x_t"));
    EXPECT_EQ(readAll(dir / "part.x_t").rfind("**ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 0), 0u);
    // Cancelled: nothing is written and nothing logged.
    qvxtest::LogToString log;
    windowPorts.answers.push(SpTwstr(u"cancel"));
    EXPECT_EQ(runCommand(kCommandWriteXtAll), SpTcommandRESULT::ran);
    EXPECT_EQ(log.str().find("[Error]"), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find("Writing file"), std::string::npos) << log.str();
}

// The first body the model walk reaches under an occurrence that moves it, with that path.
SpTdbTOPent* movedBody(SpTdbMODEL& model, SpTrefHOLDER<SpTdrawPATH>& path)
{
    SpTdbMODELiter walk(model, [](SpTdbTOPent*) { return true; });
    while (SpTdbTOPent* e = walk.next()) {
        if (e->type != kTypeBody || walk.currentPath().empty()) continue;
        SpTrefHOLDER<SpTviewMATRIX> placement(makePathTransform(&walk.currentPath()));
        if (!placement || placement->isSameAs(SpTviewMATRIX())) continue;
        path.reset(new SpTdrawPATH(&walk.currentPath()));
        return e;
    }
    return nullptr;
}

TEST_F(WriterOperations, AStepPickInsideAnAssemblyIsWrittenWhereItsOccurrenceIs)
{
    QVX_REQUIRE_CORPUS(assembly, "step/as1-oc-214-mat.stp");
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    ASSERT_TRUE(read(assembly));
    SpTrefHOLDER<SpTdrawPATH> path;
    SpTdbTOPent* body = movedBody(*docData.currentModel, path);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(runCommand(kCommandWriteStep214Picked), SpTcommandRESULT::ran);
    SpToper* operation = operationManager.currentOperation();
    ASSERT_NE(operation, nullptr);
    SpTrefHOLDER<SpTentARGitem> item(new SpTentARGitem(body, 0, 0));
    operation->addResult(item.get(), new SpTdrawPATH(path.get()), false, false);
    windowPorts.answers.push(SpTwstr::fromUtf8((dir / "picked.stp").string()));
    std::string reason;
    ASSERT_TRUE(SpTtestDRIVE().runLine("complete", reason)) << reason;
    ASSERT_TRUE(fs::exists(dir / "picked.stp"));

    // The peer's box of the one solid written is the box of one of the assembly's solids as the
    // peer places them.
    const std::string text = qvxtest::drawOutput(
        dir, "testreadstep {" + (dir / "picked.stp").string() + "} p\nputs \"PICKED [bounding p -optimal]\"\n" +
                 "testreadstep {" + assembly.string() + "} a\n" +
                 "foreach s [explode a So] { puts \"PART [bounding $s -optimal]\" }");
    const std::vector<double> picked = qvxtest::keyedNumbers(text, "PICKED");
    const std::vector<double> parts = qvxtest::keyedNumbers(text, "PART");
    ASSERT_EQ(picked.size(), 6u) << text;
    ASSERT_EQ(parts.size() % 6, 0u) << text;
    bool matched = false;
    for (size_t i = 0; i + 6 <= parts.size() && !matched; i += 6) {
        bool same = true;
        for (size_t k = 0; k < 6; ++k) same = same && std::abs(parts[i + k] - picked[k]) < 1e-3;
        matched = same;
    }
    EXPECT_TRUE(matched) << text;
}

} // namespace

namespace {

// The first top-level entity of the type in the current model.
SpTdbTOPent* firstOfType(int32_t type)
{
    const SpTdbMODEL& model = *docData.currentModel;
    for (int32_t i = 0; i < model.entities.count; ++i)
        if (SpTdbTOPent* e = model.entities.items[i]; e && e->type == type) return e;
    return nullptr;
}

// The picks of the current operation, then Complete with the file answered.
void pickAndComplete(const std::vector<SpTdbENTITY*>& picks, const fs::path& file)
{
    SpToper* operation = operationManager.currentOperation();
    ASSERT_NE(operation, nullptr);
    for (SpTdbENTITY* entity : picks) {
        SpTrefHOLDER<SpTentARGitem> item(new SpTentARGitem(entity, 0, 0));
        operation->addResult(item.get(), nullptr, false, false);
    }
    windowPorts.answers.push(SpTwstr::fromUtf8(file.string()));
    // An argument that took its last pick is complete: the manager only has to go on.
    if (operation->isComplete()) {
        operationManager.proceed();
        return;
    }
    std::string reason;
    ASSERT_TRUE(SpTtestDRIVE().runLine("complete", reason)) << reason;
}

TEST_F(WriterOperations, AnAssemblyPickedForXtWritesEverySolidTheAssemblyPlaces)
{
    QVX_REQUIRE_CORPUS(assembly, "step/as1-oc-214-mat.stp");
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    ASSERT_TRUE(read(assembly));
    SpTdbTOPent* top = firstOfType(kTypeAssembly);
    ASSERT_NE(top, nullptr);
    qvxtest::LogToString log;
    ASSERT_EQ(runCommand(kCommandWriteXtAssembly), SpTcommandRESULT::ran);
    pickAndComplete({top}, dir / "as1.x_t");
    const std::string text = qvxtest::drawOutput(
        dir, "testreadstep {" + assembly.string() + "} a\nputs \"SOLIDS [llength [explode a So]]\"");
    const std::vector<double> solids = qvxtest::keyedNumbers(text, "SOLIDS");
    ASSERT_EQ(solids.size(), 1u) << text;
    // Written as an assembly: read back, its occurrences place as many solids as the peer finds.
    EXPECT_NE(log.str().find("[Info]:0 top-level Parasolid bodies and 1 Parasolid assemblies"), std::string::npos)
        << log.str();
    ASSERT_TRUE(fs::exists(dir / "as1.x_t"));
    newModel();
    ASSERT_TRUE(read(dir / "as1.x_t"));
    int placedBodies = 0;
    SpTdbMODELiter walk(*docData.currentModel, [](SpTdbTOPent*) { return true; });
    while (SpTdbTOPent* e = walk.next()) placedBodies += e->type == kTypeBody && !walk.currentPath().empty() ? 1 : 0;
    EXPECT_EQ(placedBodies, int(solids[0]));
}

} // namespace

namespace {

TEST_F(WriterOperations, ATopLevelBodyPickedForXtIsWrittenAndABodyInsideAnAssemblyIsRefused)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    ASSERT_TRUE(read(screw));
    SpTdbTOPent* body = firstOfType(kTypeBody);
    ASSERT_NE(body, nullptr);
    qvxtest::LogToString log;
    ASSERT_EQ(runCommand(kCommandWriteXtBodies), SpTcommandRESULT::ran);
    pickAndComplete({body}, dir / "body.xmt_txt");
    EXPECT_NE(log.str().find("[Info]:1 top-level Parasolid bodies"), std::string::npos) << log.str();
    EXPECT_TRUE(fs::exists(dir / "body.x_t"));
    EXPECT_FALSE(fs::exists(dir / "body.xmt_txt"));

    // The pick filter takes a body only at the top level.
    SpTrefHOLDER<SpTdbINSTANCE> holder(new SpTdbINSTANCE(docData.currentModel, u"a"));
    SpTdrawPATH inside(1);
    inside.push(holder.get());
    ASSERT_EQ(runCommand(kCommandWriteXtBodies), SpTcommandRESULT::ran);
    auto* method = dynamic_cast<SpTpickMETHOD*>(operationManager.currentOperation()->method(0));
    ASSERT_TRUE(method && method->filter);
    SpTrefHOLDER<SpTentARGitem> item(new SpTentARGitem(body, 0, 0));
    EXPECT_TRUE(method->filter(item.get(), nullptr, operationManager.currentOperation()));
    EXPECT_FALSE(method->filter(item.get(), &inside, operationManager.currentOperation()));
}

// The screw's body picked and written as XT in process reads back with every face closed, as the
// batch road reads it, and the STEP file of what was read back holds the screw's volume as Open
// CASCADE figures the corpus file.
TEST_F(WriterOperations, APickedBodysXtFileReadsBackWithEveryFaceClosed)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const qvxtest::CorpusPeerFigures peer = qvxtest::corpusPeerFigures("screw.step");
    ASSERT_TRUE(peer.found);
    ASSERT_TRUE(read(screw));
    SpTdbTOPent* body = firstOfType(kTypeBody);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(runCommand(kCommandWriteXtBodies), SpTcommandRESULT::ran);
    pickAndComplete({body}, dir / "screw.x_t");
    newModel();
    translatorOptions.batchMode = 1;
    qvxtest::LogToString log;
    ASSERT_TRUE(read(dir / "screw.x_t"));
    EXPECT_EQ(log.str().find("Fail to close loop"), std::string::npos) << log.str();
    write(kCommandWriteStep214All, dir / "again.stp");
    const std::string text = qvxtest::drawOutput(dir, qvxtest::drawRead(dir / "again.stp") + qvxtest::drawSolidsAndMassLines("s"));
    const std::vector<double> mass = qvxtest::keyedNumbers(text, "MASS");
    ASSERT_EQ(mass.size(), 2u) << text;
    EXPECT_EQ(qvxtest::keyedNumbers(text, "SOLIDS"), std::vector<double>{1.0}) << text;
    EXPECT_NEAR(mass[0], peer.volume, 1e-3 * peer.volume) << text;
}

} // namespace
