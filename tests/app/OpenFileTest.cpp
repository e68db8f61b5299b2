// The open dialog's filter list: the last opened type first, wrapping round the nine formats, the
// model-file filter left out when appending; and the window's open road in this process, the
// reads on the worker behind a queued progress dialog with no view to draw into.
#include "app/driver/SpTopenFILE.h"
#include "app/driver/FileDispatch.h"
#include "app/driver/ImportPostProcess.h"
#include "app/startup/RegistrySettings.h"
#include "foundation/FilePaths.h"
#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "foundation/TranslatorOptions.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbLINEARleader.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdocDATA.h"
#include "support/BatchRoad.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"
#include "support/QueueProgressWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const char16_t* const kFilters[] = {
    u"Iges Files (*.igs;*.iges)|*.igs;*.iges|",
    u"Step (AP203/AP214) Files (*.stp;*.step)|*.stp;*.step|",
    u"Vda-fs Files (*.vda;*.vda-fs)|*.vda;*.vda-fs|",
    u"Acis Files (*.sat;*.sab;*.asat;*.asab;*.saa)|*.sat;*.sab;*.asat;*.asab;*.saa|",
    u"Parasolid Files (*.x_t;*.xmt_txt;*.x_b;*.xmt_bin)|*.x_t;*.xmt_txt;*.x_b;*.xmt_bin|",
    u"Nc-GCode Files (*.nc;*.iso)|*.nc;*.iso|",
    u"Quarvex Files (*.qvx)|*.qvx|",
    u"VRML Files (*.wrl;*.vrml)|*.wrl;*.vrml|",
    u"Stereolithography Files (*.stl)|*.stl|",
};

std::u16string inOrder(const std::vector<int>& order)
{
    std::u16string text;
    for (int i : order) text += kFilters[i];
    return text + u"|";
}

TEST(OpenFileFilter, WrapsFromTheRememberedTypeAndLeavesTheModelFileOutOfAppend)
{
    const struct {
        int remembered;
        bool append;
        std::vector<int> order;
    } cases[] = {
        {0, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {1, false, {1, 2, 3, 4, 5, 6, 7, 8, 0}},
        {1, true, {1, 2, 3, 4, 5, 7, 8, 0}},
        {6, true, {7, 8, 0, 1, 2, 3, 4, 5}},
        {8, false, {8, 0, 1, 2, 3, 4, 5, 6, 7}},
        // A damaged stored value lists the table in order.
        {9, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {-5, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {1 << 30, true, {0, 1, 2, 3, 4, 5, 7, 8}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(openFileFilter(c.remembered, c.append) == inOrder(c.order)) << c.remembered << (c.append ? " append" : "");
}

} // namespace

namespace {

namespace fs = std::filesystem;

// The dialogs of the reads; the entry deletes each once its worker has ended.
qvxtest::ProgressRecord progress;

std::unique_ptr<SpTprogressWINDOW> makeWindow(const char16_t*)
{
    return std::make_unique<qvxtest::QueueProgressWindow>(progress);
}

int32_t topLevelCount(const SpTdbMODEL* model)
{
    int32_t n = 0;
    for (int32_t i = 0; i < model->entities.count; ++i) n += model->entities.items[i] != nullptr;
    return n;
}

class WindowOpenEntry : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qvxtest::connectBatchRoad();
    }
    void SetUp() override
    {
        // The STEP reader's schema is read from the program folder, which other tests move.
        savedFolder = programFolder();
        setProgramFolder(SpTwstr::fromUtf8(qvxtest::dataDir().string()).buffer);
        saved = translatorOptions;
        newModel();
        progress = qvxtest::ProgressRecord();
        setProgressWindowFactory(makeWindow);
        dir = fs::temp_directory_path() / ("qvx-open-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        setProgressWindowFactory(nullptr);
        translatorOptions = saved;
        setProgramFolder(savedFolder.buffer);
        lastOpenFileType = 0;
        newModel();
        fs::remove_all(dir);
    }
    // Opens as File > Open does once the path is chosen; the dialog's closes counted.
    bool open(const fs::path& path, bool append = false)
    {
        SpTtopLIST results;
        const bool ok = openChosenFile(path.u16string().c_str(), append, results);
        lastResults = 0;
        for (auto* n = results.head; n; n = n->next == results.head ? nullptr : n->next) ++lastResults;
        return ok;
    }

    TranslatorOptions saved;
    SpTwstr savedFolder;
    fs::path dir;
    int lastResults = 0;
};

TEST_F(WindowOpenEntry, AReadAddsItsEntitiesAndEveryRoadClosesTheDialog)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    QVX_REQUIRE_CORPUS(broken, "step/bug32314_corrupted.stp");
    qvxtest::LogToString log;
    ASSERT_TRUE(open(screw));
    EXPECT_EQ(progress.finishCalls, 1);
    EXPECT_EQ(lastResults, 1);
    EXPECT_EQ(topLevelCount(docData.currentModel), 1);
    EXPECT_EQ(docData.currentModel->ready, 1);
    EXPECT_EQ(lastOpenFileType, 1);
    EXPECT_NE(log.str().find("Done reading file " + screw.string() + "\nGenerating display ...\nDone\n"), std::string::npos)
        << log.str();

    // Appended: a broken file, a missing one, an unreadable assembly index of each kind. Each
    // fails with its message, closes its dialog and leaves the model ready with the screw alone.
    std::ofstream(dir / "empty.stpa") << "";
    const std::pair<fs::path, int32_t> failing[] = {
        {broken, 1}, {dir / "missing.stp", 1}, {dir / "missing.saa", 3}, {dir / "empty.stpa", 1}};
    for (const auto& [bad, type] : failing) {
        SCOPED_TRACE(bad.string());
        progress = qvxtest::ProgressRecord();
        EXPECT_FALSE(open(bad, true));
        EXPECT_EQ(progress.finishCalls, 1);
        EXPECT_EQ(lastResults, 0);
        EXPECT_EQ(topLevelCount(docData.currentModel), 1);
        EXPECT_EQ(docData.currentModel->ready, 1);
        EXPECT_NE(log.str().find("Fail to read file " + bad.string()), std::string::npos) << log.str();
        EXPECT_EQ(lastOpenFileType, type) << "a failed read's type is remembered";
    }

    // A model file is not appended; an unknown type fails without a read and keeps the remembered
    // type.
    progress = qvxtest::ProgressRecord();
    EXPECT_FALSE(open(dir / "other.qvx", true));
    EXPECT_FALSE(open(dir / "notes.txt", true));
    EXPECT_EQ(progress.ranModal, false);
    EXPECT_EQ(topLevelCount(docData.currentModel), 1);
    EXPECT_EQ(lastOpenFileType, 1);
    EXPECT_NE(log.str().find("[Error]:A Quarvex model file cannot be appended: use Open for " + (dir / "other.qvx").string()),
              std::string::npos);
    EXPECT_NE(log.str().find("[Error]:Unknown file type " + (dir / "notes.txt").string()), std::string::npos);
}

TEST_F(WindowOpenEntry, StitchOnImportAndHiddenIgesEntitiesAreReported)
{
    // BIGES's three blocks come as loose faces: 52 one-sided edges, all joined (as on the batch
    // road, where Open CASCADE's sewing checks the result).
    QVX_REQUIRE_CORPUS(blocks, "iges/BIGES.igs");
    QVX_REQUIRE_CORPUS(blanked, "iges/PRO20360-T1.igs");
    QVX_REQUIRE_CORPUS(cylinder, "iges/OCC8842_cylinder_Ideas.igs");
    const std::string hint = "[Info]:File contains hidden entities.\nUse Show | Show All but Drawings to show hidden entities.\n";
    {
        qvxtest::LogToString log;
        translatorOptions.stitchOnImport = 1;
        ASSERT_TRUE(open(blocks));
        EXPECT_NE(log.str().find("52 one-sided edges were in the non-assembly part of the model before stitch.\n"
                                 "0 one-sided edges remain in the non-assembly part of the model after stitch.\n"),
                  std::string::npos)
            << log.str();
    }
    {
        qvxtest::LogToString log;
        translatorOptions.stitchOnImport = 0;
        ASSERT_TRUE(open(cylinder));
        EXPECT_EQ(log.str().find("one-sided edges"), std::string::npos) << log.str();
        EXPECT_EQ(log.str().find(hint), std::string::npos) << log.str();
        ASSERT_TRUE(open(blanked));
        EXPECT_NE(log.str().find(hint), std::string::npos) << log.str();
    }
}

// A read that leaves only drawings shows the first one that holds something, alone; one that
// also leaves model entities, or only empty drawings, says so and stays whole.
TEST_F(WindowOpenEntry, DrawingsAfterARead)
{
    const std::string only = "[Info]:File contains only 2D drawing(s).\nAutomatically switched to Show | Only A Drawing "
                             "mode. Rotation is restriction to XY.\n";
    const std::string also = "[Info]:File also contains 2D drawing(s).\nUse Show | Show Only A Drawing to view drawings.\n";
    // Drawings made in the model: an empty one first, then (unless asked not to) one holding a
    // note, which leaves the model's top level for the sheet.
    auto drawings = [](bool withNote) {
        SpTdbMODEL* model = newModel();
        model->addDrawing(new SpTdbDRAWING(&model->names, u"Empty", 1, 1));
        if (!withNote) return static_cast<SpTdbDRAWING*>(nullptr);
        auto* sheet = new SpTdbDRAWING(&model->names, u"Sheet", 1, 1);
        auto* note = new SpTdbLINEARleader(model, u"Note");
        note->leader.appendPoint(0, 0, 0);
        note->leader.appendPoint(1, 0, 0);
        sheet->addEntity(note);
        model->addDrawing(sheet);
        return sheet;
    };
    {
        qvxtest::LogToString log;
        SpTdbDRAWING* sheet = drawings(true);
        checkDrawingsAfterRead(docData.currentModel);
        EXPECT_EQ(log.str(), only);
        EXPECT_EQ(displaySettings.displayMode, kShowDrawing);
        EXPECT_TRUE(displaySettings.flags & kRotateInScreenPlane);
        for (SpTdrawITEMlist* list : {&displaySettings.modelDrawItems, &displaySettings.modelPickItems}) {
            ASSERT_EQ(list->count, 1);
            ASSERT_EQ(list->items[0]->kind, kItemDrawing);
            EXPECT_EQ(static_cast<SpTdrawDRAWING*>(list->items[0])->target, sheet);
        }
    }
    {
        qvxtest::LogToString log;
        drawings(true);
        new SpTdbTOPpt(1, 2, 3, docData.currentModel, u"Dot");
        checkDrawingsAfterRead(docData.currentModel);
        EXPECT_EQ(log.str(), also);
        EXPECT_EQ(displaySettings.displayMode, kShowWholeModel);
        EXPECT_FALSE(displaySettings.flags & kRotateInScreenPlane);
    }
    {
        qvxtest::LogToString log;
        drawings(false);
        checkDrawingsAfterRead(docData.currentModel);
        EXPECT_EQ(log.str(), also);
        EXPECT_EQ(displaySettings.displayMode, kShowWholeModel);
        newModel();
        checkDrawingsAfterRead(docData.currentModel);
        EXPECT_EQ(log.str(), also) << "no drawings, nothing said";
    }
}

} // namespace
