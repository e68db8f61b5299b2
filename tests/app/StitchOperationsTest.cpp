// The stitch operations driven as a user would: picks, the tolerance and result dialogs' buttons,
// Auto Stitch All and Undo after it, with counts of one-sided edges worked out by hand.
#include "app/driver/ModelFileServices.h"
#include "app/frame/RepeatableOperations.h"
#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewState.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/WindowPorts.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "operations/DriveFixture.h"
#include "repair/StitchDialogs.h"
#include "repair/StitchDrawing.h"
#include "repair/StitchFixtures.h"
#include "repair/StitchOperations.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class StitchOperations : public qvxtest::DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        connectModelFileServices();
        registerRepeatableOperations();
    }
    void TearDown() override
    {
        closeStitchToleranceDialog(false);
        DriveTest::TearDown();
    }
    int32_t countOfType(int32_t type) const
    {
        int32_t n = 0;
        for (int32_t i = 1; i < model->entities.count; ++i)
            n += model->entities.items[i] && model->entities.items[i]->type == type;
        return n;
    }
    SpTdbBODY* firstBody() const
    {
        for (int32_t i = 1; i < model->entities.count; ++i)
            if (model->entities.items[i] && model->entities.items[i]->type == kTypeBody)
                return static_cast<SpTdbBODY*>(model->entities.items[i]);
        return nullptr;
    }
};

// Two unit squares side by side: 8 free sides, the 2 on x = 1 meet.
const std::vector<std::vector<qvxtest::Corner>> kTwoSquares = {
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
    {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}},
};

// An open tree dialog that records what the stitch asks of it.
class RecordingTree : public SpTassemblyTREEport {
public:
    void resetNodeIcons() override { ++resets; }
    void clearFindState() override {}
    void markNodePicked(const SpTdrawPATH*, SpTdbENTITY* entity, bool, bool select) override
    {
        if (select) selected = entity;
    }
    void refreshNodeIcon(const SpTdrawPATH*, SpTdbENTITY*) override {}
    void removeNodesOf(const SpTdbENTITY*, bool) override {}
    void lockUpdates() override { ++locks; }
    void unlockUpdates() override { --locks; }
    void redrawNow() override { ++redraws; }

    SpTdbENTITY* selected = nullptr;
    int resets = 0, locks = 0, redraws = 0;
};

} // namespace

TEST_F(StitchOperations, AutoStitchByPickingJoinsTwoFacesAndLogsTheCounts)
{
    qvxtest::looseFaces(*model, kTwoSquares);
    qvxtest::LogToString log;
    drive({"command 33059", "pick #1", "pick #2", "complete"});
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    EXPECT_EQ(countOfType(kTypeBody), 1) << log.str();
    ASSERT_NE(firstBody(), nullptr);
    EXPECT_EQ(firstBody()->countFaces(), 2);
    EXPECT_NE(log.str().find("8 one-sided edges were in the objects before stitch.\n 6 one-sided edges remain in the "
                             "objects after stitch."),
              std::string::npos)
        << log.str();
    // With the tree dialog open the new body is its selected node, the tree redrawn unlocked.
    qvxtest::looseFaces(*model, {{{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}}, {{6, 0, 0}, {7, 0, 0}, {7, 1, 0}, {6, 1, 0}}});
    RecordingTree tree;
    glWindowContext.theAssemblyDialog = &tree;
    drive({"command 33059", "pick #2", "pick #3", "complete"});
    glWindowContext.theAssemblyDialog = nullptr;
    ASSERT_EQ(countOfType(kTypeBody), 2);
    ASSERT_NE(tree.selected, nullptr);
    ASSERT_EQ(tree.selected->type, kTypeBody);
    EXPECT_NE(tree.selected, firstBody());
    EXPECT_TRUE(static_cast<SpTdbBODY*>(tree.selected)->isRegisteredInModel());
    EXPECT_EQ(static_cast<SpTdbBODY*>(tree.selected)->countFaces(), 2);
    EXPECT_EQ(tree.locks, 0);
    EXPECT_GT(tree.redraws, 0);
    // Repeat makes the same operation again, waiting for its picks.
    drive({"repeat"});
    ASSERT_NE(operationManager.currentOperation(), nullptr);
    EXPECT_NE(dynamic_cast<SpTautoSTITCHpick*>(operationManager.currentOperation()), nullptr);
    EXPECT_EQ(operationManager.currentOperation()->titleId, kTitleAutoStitch);
}

TEST_F(StitchOperations, StitchByPickingStepsAPassThroughTheDialogs)
{
    qvxtest::looseFaces(*model, kTwoSquares);
    qvxtest::LogToString log;
    drive({"command 33057", "pick #1", "pick #2", "complete"});
    ASSERT_NE(stitchToleranceDialog, nullptr);
    EXPECT_EQ(stitchToleranceDialog->countText().toUtf8(), "8");
    EXPECT_TRUE(stitchToleranceDialog->edgeToleranceEnabled());
    // A pass joins the shared side; 6 stay open, shown by the result dialog and the yellow item.
    drive({"button 1199"});
    ASSERT_NE(stitchResultDialog, nullptr);
    EXPECT_EQ(stitchResultDialog->countText().toUtf8(), "6");
    EXPECT_FALSE(stitchToleranceDialog->enabled);
    EXPECT_NE(findOverlayDrawItem(kItemStitchEdges), nullptr);
    ASSERT_NE(stitchToleranceDialog->operation->request, nullptr);
    EXPECT_EQ(oneSidedEdgeCurves(*stitchToleranceDialog->operation->request).size(), 6u);
    // Rejected: the pass is discarded and the same tolerances give the same count again.
    drive({"button 2"});
    EXPECT_EQ(stitchResultDialog, nullptr);
    EXPECT_EQ(findOverlayDrawItem(kItemStitchEdges), nullptr);
    ASSERT_NE(stitchToleranceDialog, nullptr);
    EXPECT_TRUE(stitchToleranceDialog->enabled);
    EXPECT_EQ(stitchToleranceDialog->countText().toUtf8(), "8");
    EXPECT_EQ(countOfType(kTypeBody), 2);
    drive({"button 1199"});
    ASSERT_NE(stitchResultDialog, nullptr);
    EXPECT_EQ(stitchResultDialog->countText().toUtf8(), "6");
    // Accepted: one body, the operation over and both dialogs closed.
    drive({"button 1"});
    EXPECT_EQ(stitchResultDialog, nullptr);
    EXPECT_EQ(stitchToleranceDialog, nullptr);
    EXPECT_EQ(findOverlayDrawItem(kItemStitchEdges), nullptr);
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    EXPECT_EQ(countOfType(kTypeBody), 1) << log.str();
}

TEST_F(StitchOperations, APassThatClosesEveryEdgeEndsAtOnceWithTheSolidCount)
{
    qvxtest::looseFaces(*model, qvxtest::explodedBox(10, 20, 30, 0.0));
    qvxtest::LogToString log;
    drive({"command 33057", "pick #1", "pick #2", "pick #3", "pick #4", "pick #5", "pick #6", "complete"});
    ASSERT_NE(stitchToleranceDialog, nullptr);
    EXPECT_EQ(stitchToleranceDialog->countText().toUtf8(), "24");
    drive({"button 1199"});
    EXPECT_EQ(stitchResultDialog, nullptr);
    EXPECT_EQ(stitchToleranceDialog, nullptr);
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    EXPECT_NE(log.str().find("[Info]:1 solid bodies have been created."), std::string::npos) << log.str();
    qvxtest::expectClosedBox(firstBody());
}

TEST_F(StitchOperations, TheToleranceDialogRefusesWhatItCannotUse)
{
    qvxtest::looseFaces(*model, kTwoSquares);
    drive({"command 33057", "pick #1", "pick #2", "complete"});
    ASSERT_NE(stitchToleranceDialog, nullptr);
    struct Case {
        const char16_t* vertex;
        const char16_t* edge;
        bool taken;
    };
    const Case cases[] = {
        {u"0.001", u"0.002", true}, {u"1e-13", u"0.002", false}, {u"0.001", u"2e10", false},
        {u"abc", u"0.002", false},  {u"0.001 x", u"0.1", false}, {u"", u"0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SpTwstr(c.vertex).toUtf8() + " " + SpTwstr(c.edge).toUtf8());
        stitchToleranceDialog->vertexTolerance = stitchToleranceDialog->edgeTolerance = 0.5f;
        EXPECT_EQ(stitchToleranceDialog->exchangeData(c.vertex, c.edge), c.taken);
        EXPECT_FLOAT_EQ(stitchToleranceDialog->vertexTolerance, c.taken ? 0.001f : 0.5f);
    }
    // Below the smallest tolerance Stitch Now computes nothing.
    qvxtest::LogToString log;
    stitchToleranceDialog->vertexTolerance = 1e-13f;
    drive({"button 1199"});
    EXPECT_NE(log.str().find("Vertex tolerance too small (should be > 1.e-12)."), std::string::npos) << log.str();
    EXPECT_EQ(stitchResultDialog, nullptr);
    EXPECT_EQ(stitchToleranceDialog->countText().toUtf8(), "8");
}

TEST_F(StitchOperations, SuspendingDisablesTheDialogsAndCancellingClosesThem)
{
    // The argument's state byte: 1 suspends (the dialog in use is disabled), 0 cancels (both go).
    struct Case {
        uint8_t state;
        bool withResult;
        bool toleranceOpen;
        bool toleranceEnabled;
        bool resultOpen;
    };
    const Case cases[] = {
        {1, false, true, false, false},
        {1, true, true, false, true},
        {0, false, false, false, false},
        {0, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state) * 10 + c.withResult);
        qvxtest::looseFaces(*model, kTwoSquares);
        drive({"command 33057", "pick #1", "pick #2", "complete"});
        if (c.withResult) drive({"button 1199"});
        ASSERT_NE(stitchToleranceDialog, nullptr);
        stitchDialogState(c.state);
        EXPECT_EQ(stitchToleranceDialog != nullptr, c.toleranceOpen);
        if (stitchToleranceDialog) EXPECT_EQ(stitchToleranceDialog->enabled, c.toleranceEnabled);
        EXPECT_EQ(stitchResultDialog != nullptr, c.resultOpen);
        closeStitchToleranceDialog(false);
        idle();
        model = newModel();
    }
}

TEST_F(StitchOperations, PolygonsStitchWithoutTheEdgeToleranceAndAThirdFacetFails)
{
    auto square = [this](double x0, bool fin) {
        auto* polygon = new SpTdbPOLYGON(model, nullptr);
        SpTpolyMESH mesh;
        const double v[] = {x0, 0, 0, x0 + 1, 0, 0, x0 + 1, 1, 0, x0, 1, 0, x0 + 1, 0.5, 1};
        for (double c : v) mesh.coords.append(c);
        const int32_t quad[] = {0, 1, 2, 3, -1, 1, 2, 4, -1};
        for (int k = 0; k < (fin ? 9 : 5); ++k) mesh.indices.append(quad[k]);
        mesh.facetCount = fin ? 2 : 1;
        polygon->setIndexedMesh(mesh);
    };
    square(0, false);
    square(1, false);
    qvxtest::LogToString log;
    drive({"command 33220", "pick #1", "pick #2", "complete"});
    ASSERT_NE(stitchToleranceDialog, nullptr);
    EXPECT_FALSE(stitchToleranceDialog->edgeToleranceEnabled());
    EXPECT_EQ(stitchToleranceDialog->countText().toUtf8(), "8");
    drive({"button 1199"});
    // 6 sides stay open: the result dialog shows them.
    ASSERT_NE(stitchResultDialog, nullptr);
    EXPECT_EQ(stitchResultDialog->countText().toUtf8(), "6");
    drive({"button 1"});
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    EXPECT_EQ(countOfType(kTypePolygon), 1);
    EXPECT_EQ(log.str().find("solid bodies have been created"), std::string::npos) << log.str();

    // A third facet on the shared side: 62454 and the dialog stays for other tolerances.
    square(1, true);
    drive({"command 33220", "pick #1", "pick #2", "complete", "button 1199"});
    EXPECT_NE(log.str().find("More than 2 edges are the same by tolerances."), std::string::npos) << log.str();
    EXPECT_NE(stitchToleranceDialog, nullptr);
    EXPECT_EQ(stitchResultDialog, nullptr);
    EXPECT_EQ(countOfType(kTypePolygon), 2);
}

TEST_F(StitchOperations, UndoAfterAutoStitchAllMovesNothing)
{
    qvxtest::looseFaces(*model, kTwoSquares);
    drive({"command 33083", "pick #1", "complete", "type 0 0 0.5", "command 33083", "pick #1", "complete",
           "type 0 0 -0.5"});
    ASSERT_NE(operationManager.undoableOperation(), nullptr);
    qvxtest::LogToString log;
    drive({"command 33060"});
    EXPECT_EQ(operationManager.undoableOperation(), nullptr);
    const size_t counts = log.str().find("one-sided edges remain in the non-assembly part of the model after stitch.");
    const size_t done = log.str().find("Done stitching.");
    ASSERT_NE(counts, std::string::npos) << log.str();
    EXPECT_GT(done, counts);
    ASSERT_EQ(countOfType(kTypeBody), 1);
    SpTboxREC before;
    bool frees = false;
    SpTboxREC* box = firstBody()->getBoundingBox(frees, false, nullptr);
    before = *box;
    if (frees) delete box;
    drive({"undo"});
    box = firstBody()->getBoundingBox(frees, false, nullptr);
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(box->minCorner[k], before.minCorner[k]);
        EXPECT_DOUBLE_EQ(box->maxRef[k], before.maxRef[k]);
    }
    if (frees) delete box;
}

TEST_F(StitchOperations, PicksItCannotStitchCancelItWithTheirMessage)
{
    struct Case {
        const char* what;
        bool closedBox;
        bool firstUnderAnInstance;
        const char* message;
    };
    const Case cases[] = {
        {"picks under two paths", false, true, "Stitch by Picking can only stitch Body/Surface from the same part"},
        {"a closed body", true, false, "No one-sided edges exist. Nothing to stitch."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SpTdbTOPent*> picks;
        if (c.closedBox)
            picks.push_back(qvxtest::polyhedron(*model, qvxtest::boxCorners(1, 2, 3), qvxtest::kBoxQuads).body);
        else
            for (SpTdbBODY* b : qvxtest::looseFaces(*model, kTwoSquares)) picks.push_back(b);
        auto* group = new SpTdbINSTgroup(&model->names, u"Part");
        auto* instance = new SpTdbINSTANCE(group, model, u"Placed");
        qvxtest::LogToString log;
        for (int32_t command : {33059, 33057}) {
            drive({"command " + std::to_string(command)});
            SpToper* op = operationManager.currentOperation();
            for (size_t i = 0; i < picks.size(); ++i) {
                SpTrefHOLDER<SpTentARGitem> item(new SpTentARGitem(picks[i], -1, -1));
                const SpTdrawPATH path = qvxtest::pathOf({instance});
                op->addResult(item.get(), i == 0 && c.firstUnderAnInstance ? new SpTdrawPATH(path) : nullptr, false, false);
            }
            drive({"complete"});
            EXPECT_EQ(operationManager.currentOperation(), nullptr) << command;
            EXPECT_EQ(stitchToleranceDialog, nullptr) << command;
        }
        const std::string text = log.str();
        const size_t first = text.find(c.message);
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_NE(text.find(c.message, first + 1), std::string::npos) << text;
        idle();
        model = newModel();
    }
}
