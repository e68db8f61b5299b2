// The hole list window's rows without widgets, on a bar with eight through bores that Open
// CASCADE's DRAW writes (bore k at (10k, 10) of radius 0.5 + 0.5k, 10 deep): selection, markers,
// reordering, removal, reversal, fills, the text export and the stored tables; and the options
// and tables dialogs' fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "algorithms/AlgorithmSetup.h"
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "foundation/SpTtolerances.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "measure/FaceMassProperties.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTholeTABLE.h"
#include "repair/HoleListDialogs.h"
#include "repair/HoleRecognition.h"
#include "repair/SpTahole.h"
#include "repair/SpTcosmeticHOLE.h"
#include "repair/SpTholeLISTdata.h"
#include "repair/SpTholeLISTrows.h"
#include "repair/SpTholeOPTIONS.h"
#include "step/StepConversionDriver.h"
#include "step/StepReadFile.h"
#include "support/LogCapture.h"
#include "support/FileSizeLimit.h"
#include "support/PeerDraw.h"

namespace fs = std::filesystem;

namespace {

fs::path barFolder()
{
    return fs::temp_directory_path() / ("qvx-hole-rows-" + std::to_string(::getpid()));
}

struct BarRemoval {
    ~BarRemoval()
    {
        std::error_code ec;
        fs::remove_all(barFolder(), ec);
    }
} barRemoval;

const std::string kBarScript = qvxtest::drawBoredBlock("bar", 8) + "testwritestep $out/bar.stp $tool\n";

bool writeBar()
{
    static const bool written = [] {
        if (!qvxtest::occtDrawInstalled()) return false;
        fs::create_directories(barFolder());
        qvxtest::drawOutput(barFolder(), "set out {" + barFolder().string() + "}\n" + kBarScript);
        return fs::exists(barFolder() / "bar.stp");
    }();
    return written;
}

// The bore of a row, from its centre's x (bores are 10 apart from x = 10).
int boreOf(const SpTholeLISTentry& entry)
{
    return int(std::lround(entry.steps.front().point[0] / 10.0));
}

struct HoleListRows : ::testing::Test {
    void SetUp() override
    {
        if (!writeBar()) GTEST_SKIP() << "occt-draw is not installed";
        installAlgorithmHooks();
        installIgesGeometryHooks();
        connectMeasureHooks();
        connectHoleHooks();
        connectStepConversion();
        clearCosmetics();
        model = std::make_unique<SpTdbMODEL>();
        const std::u16string path = (barFolder() / "bar.stp").u16string();
        SpTrefLIST<SpTdbTOPent>* list = nullptr;
        bool ownFile = false, third = false;
        qvxtest::LogToString quiet;
        ASSERT_TRUE(readStepFile(model.get(), path.c_str(), nullptr, list, ownFile, third, nullptr));
        read.reset(list);
        for (SpTpLiter<SpTdbTOPent> it(*list); it.advance();)
            if (it.item()->type == kTypeBody) body = static_cast<SpTdbBODY*>(it.item());
        ASSERT_NE(body, nullptr);
        ASSERT_TRUE(body->prepareOnce(false, 0, tol));
        auto data = std::make_unique<SpTholeLISTdata>();
        SpTholeOPTIONS all;
        all.mode = 0;
        data->buildFromBody(body, all, tol);
        rows = std::make_unique<SpTholeLISTrows>(nullptr, std::move(data), nullptr);
        ASSERT_EQ(rows->rowCount(), 8);
    }
    void TearDown() override
    {
        rows.reset();
        clearCosmetics();
    }

    SpTholeLISTentry& entry(int32_t row) { return *rows->list->entries[size_t(row)]; }
    // The bore of every row, in row order.
    std::vector<int> bores()
    {
        std::vector<int> out;
        for (int32_t r = 0; r < rows->rowCount(); ++r) out.push_back(boreOf(entry(r)));
        return out;
    }
    // The row that lists the bore.
    int32_t rowOfBore(int bore)
    {
        for (int32_t r = 0; r < rows->rowCount(); ++r)
            if (boreOf(entry(r)) == bore) return r;
        return -1;
    }
    // Rows in bore order 1..8: the list order of the search is the body's face order.
    void sortByBore()
    {
        auto& e = rows->list->entries;
        std::vector<size_t> order(e.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boreOf(*e[a]) < boreOf(*e[b]); });
        std::vector<std::unique_ptr<SpTholeLISTentry>> sorted;
        std::vector<SpTahole*> holes;
        for (size_t i : order) {
            sorted.push_back(std::move(e[i]));
            holes.push_back(rows->list->holes.items[i]);
        }
        e = std::move(sorted);
        for (size_t i = 0; i < holes.size(); ++i) {
            rows->list->holes.items[i] = holes[i];
            e[i]->position = int32_t(i);
            e[i]->id = int32_t(i) + 1;
        }
    }
    std::vector<int32_t> selected()
    {
        std::vector<int32_t> out;
        for (int32_t r = 0; r < rows->rowCount(); ++r)
            if (entry(r).selected) out.push_back(r);
        return out;
    }
    std::vector<int32_t> markerRows()
    {
        std::vector<int32_t> out;
        const SpTcosmeticLIST& items = *displaySettings.cosmeticItems;
        for (int32_t i = 0; i < items.count; ++i)
            if (items.items[i] && items.items[i]->kind == kCosmeticHole)
                out.push_back(static_cast<const SpTcosmeticHOLE*>(items.items[i])->row);
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<SpTdbMODEL> model;
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> read;
    SpTdbBODY* body = nullptr;
    std::unique_ptr<SpTholeLISTrows> rows;
    SpTtolerances tol;
};

} // namespace

TEST_F(HoleListRows, RowsGiveEachBoresAxisCentreAndRadius)
{
    for (int32_t r = 0; r < rows->rowCount(); ++r) {
        const SpTholeLISTentry& e = entry(r);
        const int k = boreOf(e);
        SCOPED_TRACE(k);
        ASSERT_EQ(e.steps.size(), 1u);
        // A through bore lists from either face; its section is the whole bar's depth.
        const bool down = e.axis[2] < 0;
        const double z = down ? 10.0 : 0.0;
        char expected[96];
        std::snprintf(expected, sizeof expected, "[(%d.000,10.000,%.3f),%.3f,10.000,0.000]", 10 * k, z, 0.5 + 0.5 * k);
        EXPECT_EQ(e.steps[0].text(3), expected);
        EXPECT_EQ(e.axisText(3), down ? "(0.000,0.000,-1.000)" : "(0.000,0.000,1.000)");
        EXPECT_EQ(rows->columnText(r, kHoleColumnId), std::to_string(e.id));
        EXPECT_EQ(rows->columnText(r, kHoleColumnSteps), e.steps[0].text() + "  ");
    }
    std::vector<int> all = bores();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(HoleListRows, ClicksSelectAsTheListDoes)
{
    sortByBore();
    struct Click {
        int32_t row, column;
        bool ctrl, shift;
    };
    const struct Case {
        const char* what;
        std::vector<Click> clicks;
        std::vector<int32_t> selected;
    } cases[] = {
        {"a plain click selects the row alone", {{2, 1, false, false}, {5, 0, false, false}}, {5}},
        {"Shift from row 7 up to row 3", {{7, 1, false, false}, {3, 1, false, true}}, {3, 4, 5, 6, 7}},
        // Every row click moves the anchor, a Ctrl one too.
        {"Shift from a Ctrl click", {{6, 1, false, false}, {1, 0, true, false}, {3, 1, false, true}}, {1, 2, 3}},
        {"Ctrl toggles one row and keeps the others",
         {{1, 1, false, false}, {4, 1, true, false}, {6, 0, true, false}, {4, 1, true, false}},
         {1, 6}},
        {"the axis column unselects every row", {{1, 1, false, false}, {2, 1, true, false}, {2, 3, false, false}}, {}},
        {"so does the steps column", {{1, 1, false, false}, {6, 4, false, false}}, {}},
        {"and a click outside the rows", {{1, 1, false, false}, {-1, 1, false, false}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rows->unselectRows(-1);
        rows->anchor = -1;
        for (const Click& k : c.clicks) EXPECT_FALSE(rows->leftClick(k.row, k.column, k.ctrl, k.shift));
        EXPECT_EQ(selected(), c.selected);
        // One marker per selected row, and no other.
        EXPECT_EQ(markerRows(), c.selected);
    }
    EXPECT_TRUE(rows->leftClick(3, kHoleColumnNote, false, false));
}

TEST_F(HoleListRows, MarkersHoldTheSectionPointsAndEveryFaceOfTheHole)
{
    sortByBore();
    rows->leftClick(2, 1, false, false);
    rows->leftClick(3, 1, true, false);
    const SpTcosmeticLIST& items = *displaySettings.cosmeticItems;
    ASSERT_EQ(items.count, 2);
    const auto* marker = static_cast<const SpTcosmeticHOLE*>(items.items[0]);
    EXPECT_EQ(marker->row, 2);
    EXPECT_EQ(marker->drawAxis, 0);
    ASSERT_EQ(marker->points.count, 1);
    EXPECT_NEAR(marker->points.items[0]->point[0], 30.0, 1e-9);
    EXPECT_NEAR(marker->points.items[0]->point[1], 10.0, 1e-9);
    // One highlight per face the hole walk gives, the bore's cylinder among them.
    SpTholeFACEiter walk;
    walk.start(rows->list->holes.items[2]);
    std::vector<SpTdbENTITY*> faces;
    while (SpTdbFACE* f = walk.next()) faces.push_back(f);
    ASSERT_EQ(marker->faceMarks.count, int32_t(faces.size()));
    for (int32_t i = 0; i < marker->faceMarks.count; ++i) EXPECT_EQ(marker->faceMarks.items[i]->entity, faces[size_t(i)]);
    // The arrow runs 0.4 half-heights along the axis from the mouth, its head at the far end.
    ASSERT_EQ(marker->arrow.count, 4);
    const double h = viewState.halfHeight > 0 ? viewState.halfHeight : 1.0;
    const double* shaft = marker->arrow.segment(0);
    const double* P0 = entry(2).steps[0].point;
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(shaft[k], P0[k] + 0.4 * h * entry(2).axis[k], 1e-9);
        EXPECT_NEAR(shaft[3 + k], P0[k], 1e-9);
    }
    // The check box reaches the markers already made.
    rows->setDrawPointsAndAxis(true);
    EXPECT_EQ(marker->drawAxis, 1);
    // Taking row 3's mark off leaves row 2's.
    EXPECT_TRUE(rows->unselectRows(3));
    EXPECT_EQ(markerRows(), (std::vector<int32_t>{2}));
    EXPECT_FALSE(removeHoleMarkers(*displaySettings.cosmeticItems, 5));
    EXPECT_TRUE(removeHoleMarkers(*displaySettings.cosmeticItems, -1));
    EXPECT_FALSE(removeHoleMarkers(*displaySettings.cosmeticItems, -1));
}

TEST_F(HoleListRows, IdLabelsFollowTheListsIds)
{
    sortByBore();
    rows->setDrawIds(true);
    SpTcosmeticHOLEids* labels = findHoleIds(*displaySettings.cosmeticItems);
    ASSERT_NE(labels, nullptr);
    ASSERT_EQ(labels->ids.count, 8);
    EXPECT_EQ(labels->labels.items[4].text.toUtf8(), "5");
    EXPECT_NEAR(labels->labels.items[4].origin[0], 50.0, 1e-9);
    // An ID that is not shown changes nothing.
    labels->removeId(42);
    EXPECT_EQ(labels->ids.count, 8);
    rows->removeRows({0, 4});
    ASSERT_EQ(labels->ids.count, 6);
    EXPECT_EQ(labels->labels.items[3].text.toUtf8(), "6");
    rows->renumber();
    EXPECT_EQ(labels->labels.items[3].text.toUtf8(), "4");
    labels->setTextSize(30);
    EXPECT_EQ(labels->labels.items[5].pointSize, 30);
    rows->setDrawIds(false);
    EXPECT_EQ(findHoleIds(*displaySettings.cosmeticItems), nullptr);
}

TEST_F(HoleListRows, MoveBelowPutsTheCutRowsUnderTheTargetInTheirOrder)
{
    sortByBore();
    const struct Case {
        std::vector<int32_t> cut;
        int32_t target;
        std::vector<int> bores;
    } cases[] = {
        {{1, 4}, 2, {1, 3, 2, 5, 4, 6, 7, 8}},
        {{6, 0}, 3, {2, 3, 4, 1, 7, 5, 6, 8}},
        // A cut row as the target: the cut rows take its place.
        {{2, 3}, 3, {1, 2, 3, 4, 5, 6, 7, 8}},
        {{7}, 0, {1, 8, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        sortByBore();
        SCOPED_TRACE(c.target);
        rows->unselectRows(-1);
        for (int32_t r : c.cut) rows->leftClick(r, 1, true, false);
        rows->cut();
        bool moveEnabled = true;
        // The menu of a cut row cannot move.
        EXPECT_TRUE(rows->rightClick(c.cut[0], 1, moveEnabled));
        EXPECT_FALSE(moveEnabled);
        rows->unselectRows(-1);
        EXPECT_TRUE(rows->rightClick(c.target, 0, moveEnabled));
        EXPECT_EQ(moveEnabled, std::find(c.cut.begin(), c.cut.end(), c.target) == c.cut.end());
        EXPECT_TRUE(rows->moveBelow());
        EXPECT_EQ(bores(), c.bores);
        EXPECT_TRUE(rows->cutRows.empty());
        EXPECT_TRUE(selected().empty());
        for (int32_t r = 0; r < rows->rowCount(); ++r) EXPECT_EQ(entry(r).position, r);
    }
    // Re-numbering gives the IDs in list order.
    rows->renumber();
    for (int32_t r = 0; r < rows->rowCount(); ++r) EXPECT_EQ(entry(r).id, r + 1);
}

TEST_F(HoleListRows, ReversingAnAxisKeepsTheRowsIdAndNote)
{
    sortByBore();
    rows->setNote(5, SpTwstr(u"ream to H7"));
    rows->leftClick(5, 1, false, false);
    const double before = entry(5).axis[2];
    rows->reverseAxes(tol);
    EXPECT_EQ(entry(5).axis[2], -before);
    EXPECT_EQ(entry(5).id, 6);
    EXPECT_EQ(entry(5).position, 5);
    EXPECT_EQ(entry(5).note.toUtf8(), "ream to H7");
    EXPECT_EQ(rows->noteImage(5), 3);
    EXPECT_EQ(rows->noteImage(4), 2);
    // Listed from the other face: the section starts at the other end of the bore.
    EXPECT_NEAR(entry(5).steps[0].point[2], before < 0 ? 0.0 : 10.0, 1e-9);
    EXPECT_EQ(selected(), (std::vector<int32_t>{5}));
    EXPECT_EQ(markerRows(), (std::vector<int32_t>{5}));
}

TEST_F(HoleListRows, FillingTakesTheFilledRowsOff)
{
    sortByBore();
    rows->leftClick(1, 1, false, false);
    rows->leftClick(6, 1, true, false);
    qvxtest::LogToString log;
    EXPECT_EQ(rows->fillSelected(tol), 2);
    EXPECT_NE(log.str().find("2 holes are filled"), std::string::npos) << log.str();
    EXPECT_EQ(bores(), (std::vector<int>{1, 3, 4, 5, 6, 8}));
    EXPECT_TRUE(selected().empty());
    EXPECT_TRUE(markerRows().empty());
    // A new search finds the six bores left.
    SpTholeLISTdata again;
    SpTholeOPTIONS all;
    all.mode = 0;
    rows.reset();
    again.buildFromBody(body, all, tol);
    EXPECT_EQ(again.entries.size(), 6u);
}

TEST_F(HoleListRows, StoringNamesTheListAndRefusesAnotherTablesName)
{
    EXPECT_EQ(SpTholeLISTrows::firstFreeName(body).toUtf8(), "List1");
    SpTrefHOLDER<SpTholeTABLE> one(new SpTholeTABLE(u"List1")), two(new SpTholeTABLE(u"List2"));
    body->addHoleTable(one.get());
    body->addHoleTable(two.get());
    EXPECT_EQ(SpTholeLISTrows::firstFreeName(body).toUtf8(), "List3");
    EXPECT_EQ(rows->store(SpTwstr()), SpTholeLISTrows::kEmptyName);
    EXPECT_EQ(rows->store(SpTwstr(u"List2")), SpTholeLISTrows::kNameTaken);
    EXPECT_EQ(rows->store(SpTwstr(u"List3")), SpTholeLISTrows::kStored);
    SpTholeTABLE* stored = body->findHoleTable(u"List3");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->rows.count, 8);
    // A window over a stored table keeps its own name and refuses another's.
    SpTholeLISTrows edit(nullptr, std::make_unique<SpTholeLISTdata>(), stored);
    edit.list->body = body;
    EXPECT_EQ(edit.store(SpTwstr(u"List1")), SpTholeLISTrows::kNameTaken);
    EXPECT_EQ(edit.store(SpTwstr(u"List3")), SpTholeLISTrows::kStored);
    EXPECT_EQ(stored->rows.count, 0);
    EXPECT_EQ(edit.store(SpTwstr(u"Bores")), SpTholeLISTrows::kStored);
    EXPECT_EQ(stored->name.toUtf8(), "Bores");
}

TEST_F(HoleListRows, SavedListMatchesTheGoldenFile)
{
    sortByBore();
    // Bore 3 listed downwards whatever the search chose, so that the file is fixed.
    for (int32_t r = 0; r < rows->rowCount(); ++r)
        if (entry(r).axis[2] > 0) {
            rows->unselectRows(-1);
            rows->leftClick(r, 1, false, false);
            rows->reverseAxes(tol);
        }
    rows->unselectRows(-1);
    rows->setNote(2, SpTwstr(u"countersink"));
    const fs::path out = barFolder() / "holes.txt";
    qvxtest::LogToString log;
    ASSERT_TRUE(rows->saveToFile(out.string()));
    EXPECT_NE(log.str().find("Done writing file " + out.string()), std::string::npos) << log.str();
    std::ifstream golden(fs::path(QVX_TEST_SOURCE_DIR) / "data" / "bar-holes.txt", std::ios::binary);
    std::stringstream expected;
    expected << golden.rdbuf();
    std::ifstream written(out, std::ios::binary);
    std::stringstream got;
    got << written.rdbuf();
    EXPECT_EQ(got.str(), expected.str());
}

TEST_F(HoleListRows, LongAndMultiLineNotesKeepOneRowPerHole)
{
    sortByBore();
    rows->removeRows({1, 2, 3, 4, 5, 6, 7});
    if (entry(0).axis[2] > 0) {
        rows->leftClick(0, 1, false, false);
        rows->reverseAxes(tol);
    }
    const std::string head = "1\t(0.00,0.00,-1.00)\t[(10.00,10.00,10.00),1.00,10.00,0.00]  \t";
    const std::string longNote(3000, 'n');
    const struct Case {
        std::string note;
        std::vector<std::string> lines;
    } cases[] = {
        {"first\r\nsecond\nthird\rfourth", {head + "first second third fourth"}},
        // The row ends before the note that would not fit, and the note runs on over lines.
        {longNote, {head, longNote.substr(0, 1919), longNote.substr(1919)}},
    };
    for (const Case& c : cases) {
        rows->setNote(0, SpTwstr::fromUtf8(c.note));
        const std::string text = rows->exportText();
        std::vector<std::string> lines;
        std::istringstream in(text.substr(text.find('\n') + 1));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(HoleListRows, AFailedSaveIsLoggedAndKeepsTheEarlierFile)
{
    const fs::path folder = barFolder() / "saves", kept = folder / "kept.txt";
    fs::create_directories(folder);
    const struct Case {
        const char* what;
        fs::path target;
        // Bytes the file may grow to; 0 for no limit.
        rlim_t limit;
        const char* logged;
    } cases[] = {
        {"a folder that is not there", folder / "missing" / "holes.txt", 0, "Fail to open file "},
        {"a folder in place of the file", folder, 0, "Fail to open file "},
        // As on a full disk: the file's first bytes go, the rest is refused.
        {"writes refused midway", kept, 100, "Fail to write file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(kept) << "earlier\n";
        qvxtest::LogToString log;
        const bool saved = c.limit ? qvxtest::underFileSizeLimit(c.limit, [&] { return rows->saveToFile(c.target.string()); })
                                   : rows->saveToFile(c.target.string());
        EXPECT_FALSE(saved);
        EXPECT_EQ(log.str().find("Done writing file"), std::string::npos) << log.str();
        EXPECT_NE(log.str().find(c.logged + c.target.string()), std::string::npos) << log.str();
        std::ifstream earlier(kept);
        std::string line;
        std::getline(earlier, line);
        EXPECT_EQ(line, "earlier");
    }
    // Nothing but the earlier file is left in the folder.
    for (const auto& item : fs::directory_iterator(folder)) EXPECT_EQ(item.path(), kept);
}

TEST(HoleListDialogs, OptionsDialogShowsAndTakesTheOptions)
{
    const SpTholeOPTIONS start;
    const struct Case {
        const char* what;
        void (*change)(SpTholeOPTIONS&);
        bool listMode;
        int32_t mode, blindThrough, simpleStep;
        uint8_t fill;
    } cases[] = {
        {"the first run: auto fillable, both, both", [](SpTholeOPTIONS&) {}, true, 2, 2, 2, 1},
        {"fill mode shows all holes as auto fillable", [](SpTholeOPTIONS& o) { o.mode = 0; }, false, 2, 2, 2, 1},
        {"fill mode keeps the criteria", [](SpTholeOPTIONS& o) { o.mode = 1; o.fillableOnly = 0; }, false, 1, 2, 2, 1},
        {"blind only, step only", [](SpTholeOPTIONS& o) { o.throughAllowed = 0; o.simpleAllowed = 0; }, true, 2, 0, 1, 1},
        {"through only, neither kind", [](SpTholeOPTIONS& o) { o.blindAllowed = 0; o.simpleAllowed = o.stepAllowed = 0; }, true, 2, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTholeOPTIONS options = start;
        c.change(options);
        SpTholeOPTIONchoice choice;
        choice.fill(options, c.listMode);
        EXPECT_EQ(choice.modeRadio, c.mode);
        EXPECT_EQ(choice.blindThroughRadio, c.blindThrough);
        EXPECT_EQ(choice.simpleStepRadio, c.simpleStep);
        EXPECT_EQ(choice.fillCheck, c.fill);
        EXPECT_EQ(choice.zAxisCheck, 1);
        EXPECT_EQ(choice.criteriaEnabled(), c.mode == 1);
    }
    const struct Radius {
        double value;
        bool taken;
    } radii[] = {{0, true}, {100000, true}, {2.5, true}, {-0.001, false}, {100000.001, false}};
    for (const Radius& r : radii) {
        SpTholeOPTIONS options;
        SpTholeOPTIONchoice choice;
        choice.fill(options, true);
        choice.modeRadio = 1;
        choice.blindThroughRadio = 1;
        choice.radiusCheck = 1;
        choice.maxRadius = r.value;
        EXPECT_EQ(choice.apply(options), r.taken) << r.value;
        EXPECT_EQ(options.mode, r.taken ? 1 : 2);
        EXPECT_EQ(options.blindAllowed, r.taken ? 0 : 1);
        EXPECT_EQ(options.throughAllowed, 1);
        EXPECT_EQ(options.maxRadius, r.taken ? r.value : 0.0);
    }
    // Fill mode leaves the fill test as it was.
    SpTholeOPTIONS options;
    options.fillableOnly = 0;
    SpTholeOPTIONchoice choice;
    choice.fill(options, false);
    EXPECT_TRUE(choice.apply(options));
    EXPECT_EQ(options.fillableOnly, 0);
    EXPECT_EQ(options.mode, 2);
}

TEST(HoleListDialogs, TablesAreListedFirstThenFromTheLast)
{
    const struct Case {
        std::vector<std::u16string> stored;
        std::vector<std::u16string> listed;
    } cases[] = {
        {{u"A", u"B", u"C"}, {u"A", u"C", u"B"}},
        {{u"A", u"B"}, {u"A", u"B"}},
        {{u"A", u"B", u"C", u"D"}, {u"A", u"D", u"C", u"B"}},
        {{u"A"}, {u"A"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SpTdbBODY body;
        for (const auto& name : c.stored) {
            SpTrefHOLDER<SpTholeTABLE> table(new SpTholeTABLE(name.c_str()));
            body.addHoleTable(table.get());
        }
        std::vector<std::u16string> listed;
        for (SpTholeTABLE* t : holeTablesInListOrder(&body)) listed.push_back(t->name.text());
        EXPECT_EQ(listed, c.listed);
    }
}
