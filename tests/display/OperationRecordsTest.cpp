// The operation records: arguments completing by count and by their finish answer, result lists
// made on demand, and the pick bookkeeping (highlights with their pick-set numbers, paths kept by
// the method, de-selecting, undoing an input, clearing highlights).
#include "OperationFixtures.h"

#include "display/ViewState.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/EntityServices.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdrawPATH.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using qvxtest::FinishingMETHOD;
using qvxtest::TestOperation;

SpTargITEM* real(double v)
{
    return new SpTdblARGitem(v);
}

// Adds an item the caller does not keep.
bool addOwned(SpToper& operation, SpTargITEM* item, SpTdrawPATH* path = nullptr)
{
    SpTrefHOLDER<SpTargITEM> held(item);
    return operation.addResult(item, path, false, false);
}

class OperationRecords : public qvxtest::OperationTest {};

TEST_F(OperationRecords, ArgumentsCompleteByCountAndFinishAnswer)
{
    // (maximum, finish answer, inputs) -> current argument afterwards, operation complete, finish asked.
    const struct Case {
        int32_t maximum;
        bool finishAgrees;
        int inputs;
        int32_t currentArg;
        int asked;
    } cases[] = {
        {1, true, 1, 1, 1},
        {3, true, 2, 0, 0},
        {3, true, 3, 1, 1},
        // A finish that refuses keeps the argument: the second input joins the same list.
        {1, false, 2, 0, 2},
        // Any number never completes by adding.
        {kAnyNumber, true, 5, 0, 0},
    };
    for (const Case& c : cases) {
        TestOperation operation(qvxtest::kPlainTitle, false);
        auto* method = operation.add(new FinishingMETHOD(c.maximum, c.finishAgrees));
        bool complete = false;
        for (int i = 0; i < c.inputs; ++i) complete = addOwned(operation, real(i));
        EXPECT_EQ(operation.currentArg, c.currentArg) << c.maximum << " " << c.inputs;
        EXPECT_EQ(complete, c.currentArg == 1);
        EXPECT_EQ(method->asked, c.asked);
        EXPECT_EQ(operation.inputCount(0), c.inputs);
    }
    TestOperation none(qvxtest::kPlainTitle, false, 0);
    EXPECT_TRUE(none.isComplete());
}

TEST_F(OperationRecords, ResultListsAreMadeOnDemandInBlocks)
{
    TestOperation operation(qvxtest::kPlainTitle, false, 3);
    EXPECT_EQ(operation.resultStore.size(), 0);
    EXPECT_FALSE(operation.hasInput(7));
    getArgResultList(operation.resultStore, 4);
    // Blocks of the argument count: index 4 needs two blocks of three.
    EXPECT_EQ(operation.resultStore.size(), 6);
    EXPECT_NE(operation.results(5), nullptr);
    EXPECT_FALSE(operation.hasInput(4));
    TestOperation single(qvxtest::kPlainTitle, false, 0);
    getArgResultList(single.resultStore, 2);
    EXPECT_EQ(single.resultStore.size(), 3);
}

// Two top-level points and the car assembly of points: picks with and without paths.
class EntityPicks : public qvxtest::OperationTest {
protected:
    void SetUp() override
    {
        OperationTest::SetUp();
        first = new SpTdbTOPpt(1, 2, 3, &model, u"First");
        second = new SpTdbTOPpt(4, 5, 6, &model, u"Second");
    }
    // An operation with two entity-pick arguments of any number, started so that the first
    // argument has its pick-set number.
    TestOperation* startTwoPickOperation()
    {
        auto* operation = new TestOperation(qvxtest::kPlainTitle, false, 2);
        operation->add(new SpTpickMETHOD(kAnyNumber, u"one"));
        operation->add(new SpTpickMETHOD(kAnyNumber, u"two"));
        operationManager.start(operation);
        return operation;
    }
    SpTdbMODEL model;
    SpTdbTOPpt* first = nullptr;
    SpTdbTOPpt* second = nullptr;
};

TEST_F(EntityPicks, PicksCarryTheirSetNumberOnPathOrWholeEntity)
{
    qvxtest::CarAssembly car(model);
    TestOperation* operation = startTwoPickOperation();
    auto* picks = static_cast<SpTpickMETHOD*>(operation->method(0));
    const int32_t set = picks->pickSet;
    ASSERT_GE(set, 0);
    const int32_t before = highlightedEntityCount;
    addOwned(*operation, new SpTentARGitem(first, -1, -1));
    SpTdrawPATH path = qvxtest::pathOf({car.root});
    addOwned(*operation, new SpTentARGitem(car.left, -1, -1), new SpTdrawPATH(path));
    EXPECT_EQ(pickIndexOnPath(first, nullptr), set);
    EXPECT_EQ(pickIndexOnPath(car.left, &path), set);
    EXPECT_EQ(pickIndexOnPath(car.left, nullptr), -1);
    // A point is not in the model list: only the pick on a path needs entity drawing.
    EXPECT_EQ(highlightedEntityCount, before + 1);
    ASSERT_EQ(picks->pickedPaths.count, 2);
    EXPECT_EQ(picks->pickedPath(0), nullptr);
    EXPECT_TRUE(pathsEqual(picks->pickedPath(1), &path));

    // Picking the same occurrence again records it twice, but leaves one mark.
    addOwned(*operation, new SpTentARGitem(car.left, -1, -1), new SpTdrawPATH(path));
    EXPECT_EQ(operation->inputCount(0), 3);
    EXPECT_EQ(highlightedEntityCount, before + 1);
    // The earlier pick's path was dropped from the marks but the method still holds it.
    EXPECT_TRUE(pathsEqual(picks->pickedPath(1), &path));

    operation->clearPickHighlights();
    EXPECT_EQ(pickIndexOnPath(first, nullptr), -1);
    EXPECT_EQ(pickIndexOnPath(car.left, &path), -1);
    EXPECT_EQ(highlightedEntityCount, before);
}

TEST_F(EntityPicks, DeselectingAndUndoingTakeTheInputAndItsHighlightOff)
{
    TestOperation* operation = startTwoPickOperation();
    const int32_t set = static_cast<SpTpickMETHOD*>(operation->method(0))->pickSet;
    addOwned(*operation, new SpTentARGitem(first, -1, -1));
    addOwned(*operation, new SpTentARGitem(second, -1, -1));

    viewState.setMouse(kMouseDeselect);
    SpTrefHOLDER<SpTentARGitem> other(new SpTentARGitem(first, 2, 7));
    EXPECT_FALSE(SpToper::deselectPick(operation, other.get(), nullptr)) << "other sub-entity ids";
    SpTrefHOLDER<SpTentARGitem> again(new SpTentARGitem(first, -1, -1));
    EXPECT_TRUE(SpToper::deselectPick(operation, again.get(), nullptr));
    EXPECT_EQ(pickIndexOnPath(first, nullptr), -1);
    EXPECT_EQ(pickIndexOnPath(second, nullptr), set);
    EXPECT_TRUE(viewState.hasMouse(kMouseDeselect)) << "one pick left";
    EXPECT_FALSE(SpToper::deselectPick(nullptr, again.get(), nullptr));

    operation->undoLastInput();
    EXPECT_EQ(operation->inputCount(0), 0);
    EXPECT_EQ(pickIndexOnPath(second, nullptr), -1);
    EXPECT_EQ(static_cast<SpTpickMETHOD*>(operation->method(0))->pickedPaths.count, 0);

    // De-selecting the last pick returns to single selection.
    addOwned(*operation, new SpTentARGitem(second, -1, -1));
    SpTrefHOLDER<SpTentARGitem> last(new SpTentARGitem(second, -1, -1));
    EXPECT_TRUE(SpToper::deselectPick(operation, last.get(), nullptr));
    EXPECT_FALSE(viewState.hasMouse(kMouseDeselect));
    EXPECT_TRUE(viewState.hasMouse(kMouseSinglePick));
}

// What the assembly tree was told to refresh.
class RecordingTree : public SpTassemblyTREEport {
public:
    void resetNodeIcons() override {}
    void removeNodesOf(const SpTdbENTITY*, bool) override {}
    void clearFindState() override {}
    void markNodePicked(const SpTdrawPATH*, SpTdbENTITY*, bool, bool) override {}
    void refreshNodeIcon(const SpTdrawPATH* path, SpTdbENTITY* entity) override
    {
        refreshed.emplace_back(path ? qvxtest::pathNames(*path) : std::vector<std::u16string>{}, entity);
    }
    void lockUpdates() override {}
    void unlockUpdates() override {}
    void redrawNow() override {}
    std::vector<std::pair<std::vector<std::u16string>, SpTdbENTITY*>> refreshed;
};

// Removing the pick state below an instance takes each occurrence pick it holds out of the
// running operation's inputs and refreshes that occurrence's icon in the open tree; picks of
// other occurrences and whole-entity picks stay.
TEST_F(EntityPicks, RemovingOccurrencePickStateLetsTheOperationAndTheTreeKnow)
{
    // The manager's hooks for this test alone.
    const SpTdisplayHOOKS savedDisplay = displayHooks;
    const SpTmsgLOGhooks savedLog = SpTmsgLOG::getHooks();
    connectOperationManager();
    RecordingTree tree;
    glWindowContext.theAssemblyDialog = &tree;
    qvxtest::CarAssembly car(model);
    auto* other = new SpTdbINSTANCE(car.car, &model, u"Other");
    // The counter as at start-up: earlier tests may leave it below, and a pick-set number of -1
    // would read as no pick.
    operationManager.pickSetCounter = -1;
    TestOperation* operation = startTwoPickOperation();
    ASSERT_GE(static_cast<SpTpickMETHOD*>(operation->method(0))->pickSet, 0);
    const int32_t before = highlightedEntityCount;
    const SpTdrawPATH viaRoot = qvxtest::pathOf({car.root}), viaOther = qvxtest::pathOf({other});
    addOwned(*operation, new SpTentARGitem(first, -1, -1));
    addOwned(*operation, new SpTentARGitem(car.left, -1, -1), new SpTdrawPATH(viaRoot));
    addOwned(*operation, new SpTentARGitem(car.right, -1, -1), new SpTdrawPATH(viaOther));
    ASSERT_EQ(operation->inputCount(0), 3);
    ASSERT_EQ(highlightedEntityCount, before + 2);

    car.root->removePathState(nullptr, "pckPth", false);
    EXPECT_EQ(operation->inputCount(0), 2);
    EXPECT_EQ(pickIndexOnPath(car.left, &viaRoot), -1);
    EXPECT_NE(pickIndexOnPath(car.right, &viaOther), -1);
    EXPECT_NE(pickIndexOnPath(first, nullptr), -1);
    EXPECT_EQ(highlightedEntityCount, before + 1);
    const auto* picks = static_cast<SpTpickMETHOD*>(operation->method(0));
    ASSERT_EQ(picks->pickedPaths.count, 2);
    EXPECT_TRUE(pathsEqual(picks->pickedPath(1), &viaOther));
    ASSERT_FALSE(tree.refreshed.empty());
    for (const auto& [names, entity] : tree.refreshed) {
        EXPECT_EQ(entity, car.left);
        EXPECT_EQ(names, std::vector<std::u16string>{u"Root"});
    }

    glWindowContext.theAssemblyDialog = nullptr;
    pickTreeHooks = SpTpickTREEhooks{};
    pickDropHooks = SpTpickDROPhooks{};
    displayHooks = savedDisplay;
    SpTmsgLOG::setHooks(savedLog);
}

TEST_F(EntityPicks, ClearingHighlightsCountsDownOncePerEntityPickArgument)
{
    TestOperation* operation = startTwoPickOperation();
    addOwned(*operation, new SpTentARGitem(first, -1, -1));
    operationManager.completeArgument();
    ASSERT_EQ(operation->currentArg, 1);
    const int32_t counter = operationManager.pickSetCounter;
    addOwned(*operation, new SpTentARGitem(second, -1, -1));
    EXPECT_TRUE(operation->clearPickHighlights());
    EXPECT_EQ(operationManager.pickSetCounter, counter - 2);
    EXPECT_EQ(pickIndexOnPath(first, nullptr), -1);
    EXPECT_EQ(pickIndexOnPath(second, nullptr), -1);
    // The results stay.
    EXPECT_EQ(operation->inputCount(0), 1);
    EXPECT_EQ(operation->inputCount(1), 1);
}

} // namespace
