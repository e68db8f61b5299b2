// The operation manager: the log lines and start numbers, suspending under a transparent
// operation and resuming, cancelling, refused starts, the cosmetic list and the operation kept
// for undo, operations that end themselves, the typed-input dialogs, and display-list rebuilds.
#include "OperationFixtures.h"

#include "display/pick/SpTargITEM.h"
#include "display/pick/TypedInputDialogs.h"
#include "modeldb/EntityServices.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdocDATA.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qvxtest::TestOperation;

// The log's lines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    return lines;
}

std::string numbered(int32_t n, const char* rest)
{
    return "<" + std::to_string(n) + rest;
}

// A non-transparent operation waiting in a three-value dialog.
TestOperation* typingOperation()
{
    auto* operation = new TestOperation(qvxtest::kPlainTitle, false);
    operation->add(new SpTmodalessMETHOD(u"Enter amount to move", 3,
                                         [](SpToper* op) { openThreeValueDialog(acceptThreeReals, op, false, u"Enter amount to move"); },
                                         threeValueDialogState));
    return operation;
}

// A transparent operation waiting for one point pick.
TestOperation* transparentPick()
{
    auto* operation = new TestOperation(qvxtest::kClearTitle, true);
    operation->add(new SpTpickpntMETHOD(1, u"to measure"));
    return operation;
}

class OperationManager : public qvxtest::OperationTest {};

TEST_F(OperationManager, LogLinesAndNumbersThroughSuspendResumeAndCancel)
{
    qvxtest::LogToString log;
    const int32_t n = operationManager.sequenceCounter;
    TestOperation* typing = typingOperation();
    operationManager.start(typing);
    ASSERT_NE(findInputDialog(kThreeValueDialog), nullptr);
    EXPECT_TRUE(batchInputDialogs.enabled);

    // A transparent start suspends without a question; its typed-input dialog is disabled.
    operationManager.start(transparentPick());
    EXPECT_EQ(operationManager.suspendedOperation(), typing);
    EXPECT_FALSE(batchInputDialogs.enabled);
    EXPECT_EQ(batchPrompt.text.toUtf8(), "Pick point on  to measure");

    // The transparent one ends: the suspended one is back with its dialog.
    const double at[3] = {1, 2, 3};
    SpTdbMODEL model;
    auto* point = new SpTdbTOPpt(at[0], at[1], at[2], &model, u"P");
    SpTrefHOLDER<SpTpickENTpt> pick(new SpTpickENTpt(point, -1, -1, kPickPointEntity, nullptr));
    operationManager.currentOperation()->addResult(pick.get(), nullptr, false, false);
    operationManager.proceed();
    EXPECT_EQ(operationManager.currentOperation(), typing);
    EXPECT_TRUE(batchInputDialogs.enabled);

    operationManager.cancel(nullptr);
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    EXPECT_EQ(findInputDialog(kThreeValueDialog), nullptr);
    EXPECT_EQ(batchPrompt.text.toUtf8(), "Select an operation from menu/toolbar");
    EXPECT_EQ(linesOf(log.str()), (std::vector<std::string>{
                                      numbered(n, ">--- Move Objects by Picking"),
                                      numbered(n + 1, ">*-- Save Model to File"),
                                      "------",
                                      // The inserted text starts with its own blank.
                                      "Continuing  " + numbered(n, "> Move Objects by Picking"),
                                      "[Info]:Operation " + numbered(n, "> cancelled"),
                                  }));
}

TEST_F(OperationManager, RefusedStartsUseNoNumberAndCancelAllResumesQuietly)
{
    qvxtest::LogToString log;
    const int32_t n = operationManager.sequenceCounter;
    operationManager.start(typingOperation());
    // Another non-transparent start asks; No keeps the running one and discards the new one.
    bool discarded = false;
    auto* refused = new TestOperation(qvxtest::kPlainTitle, false);
    refused->deleted = &discarded;
    windowPorts.answers.push(SpTwstr(u"no"));
    operationManager.start(refused);
    EXPECT_TRUE(discarded);
    EXPECT_EQ(operationManager.sequenceCounter, n + 1);

    operationManager.start(transparentPick());
    operationManager.cancelAll();
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    EXPECT_EQ(operationManager.suspendedOperation(), nullptr);
    const std::string text = log.str();
    EXPECT_NE(text.find("Cancel operation  <" + std::to_string(n) + "> Move Objects by Picking ?\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[Info]:Operation " + numbered(n + 1, "> cancelled")), std::string::npos) << text;
    EXPECT_NE(text.find("[Info]:Operation " + numbered(n, "> cancelled")), std::string::npos) << text;
    EXPECT_EQ(text.find("Continuing"), std::string::npos) << text;
}

TEST_F(OperationManager, StartsClearCosmeticsAndDropTheUndoableOperation)
{
    const double at[3] = {0, 0, 0};
    SpTrefHOLDER<SpTcosmeticGRAPHIC> marker(new SpTcosmeticPOINT(at));
    appendCosmetic(marker.get());

    auto* undoable = new TestOperation(qvxtest::kPlainTitle, false, 0);
    undoable->undoable = true;
    bool gone = false;
    undoable->deleted = &gone;
    operationManager.start(undoable);
    EXPECT_EQ(undoable->executed, 1);
    EXPECT_EQ(operationManager.undoableOperation(), undoable);
    EXPECT_EQ(cosmeticCount(), 0) << "a non-transparent start clears them";

    appendCosmetic(marker.get());
    operationManager.start(new TestOperation(qvxtest::kClearTitle, true, 0));
    EXPECT_TRUE(gone) << "any start drops the undoable operation";
    EXPECT_EQ(cosmeticCount(), 1) << "a transparent start keeps them";

    // Undo with nothing kept does nothing.
    qvxtest::LogToString log;
    operationManager.undoLast();
    EXPECT_EQ(log.str(), "");
}

TEST_F(OperationManager, TheModelListIsRebuiltOnlyAfterAChangingExecuteOrUndo)
{
    static int compiled;
    compiled = 0;
    const auto saved = displayHooks.compileModelList;
    displayHooks.compileModelList = [](SpTdbMODEL&) -> uint32_t {
        ++compiled;
        return 0;
    };
    if (!docData.currentModel) newModel();
    for (bool changes : {false, true}) {
        auto* operation = new TestOperation(qvxtest::kPlainTitle, false);
        operation->add(new SpTpickpntMETHOD(2, u"x"));
        operation->changesModel = changes;
        operation->undoable = true;
        operationManager.start(operation);
        for (int i = 0; i < 2; ++i) {
            SpTrefHOLDER<SpTdblARGitem> item(new SpTdblARGitem(i));
            operation->addResult(item.get(), nullptr, false, false);
            EXPECT_EQ(compiled, 0);
        }
        operationManager.proceed();
        EXPECT_EQ(compiled, changes ? 1 : 0);
    }
    // The kept operation's undo answers true: one more rebuild.
    operationManager.undoLast();
    EXPECT_EQ(compiled, 2);
    displayHooks.compileModelList = saved;
}

TEST_F(OperationManager, OperationsThatEndThemselves)
{
    qvxtest::LogToString log;
    // Cancelled inside execute, with a suspended operation that the cancel resumes.
    operationManager.start(typingOperation());
    SpToper* typing = operationManager.currentOperation();
    auto* self = new TestOperation(qvxtest::kClearTitle, true, 0);
    bool gone = false;
    self->deleted = &gone;
    self->onExecute = [](TestOperation*) { operationManager.cancel(nullptr); };
    operationManager.start(self);
    EXPECT_TRUE(gone);
    EXPECT_EQ(operationManager.currentOperation(), typing);
    EXPECT_EQ(operationManager.suspendedOperation(), nullptr);
    operationManager.cancel(nullptr);

    // Cancelled by the open callback of its typed-input argument, from the prompt.
    auto* dialogCancels = new TestOperation(qvxtest::kPlainTitle, false);
    gone = false;
    dialogCancels->deleted = &gone;
    dialogCancels->add(new SpTmodalessMETHOD(u"", 1, [](SpToper*) { operationManager.cancel(nullptr); }, nullptr));
    operationManager.start(dialogCancels);
    EXPECT_TRUE(gone);
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    EXPECT_EQ(batchPrompt.text.toUtf8(), "Select an operation from menu/toolbar");
}

TEST_F(OperationManager, TypedInputDialogsGiveTheirItems)
{
    qvxtest::LogToString log;
    auto* operation = new TestOperation(qvxtest::kPlainTitle, false, 3);
    operation->add(new SpTmodalessMETHOD(u"dir", 3, [](SpToper* op) { openThreeValueDialog(acceptDirection, op, true, u"dir"); },
                                         threeValueDialogState));
    operation->add(new SpTmodalessMETHOD(u"", 6, [](SpToper* op) { openPointDirectionDialog(op); }, pointDirectionDialogState));
    operation->add(new SpTmodalessMETHOD(u"f", 1, [](SpToper* op) { openOneValueDialog(parsePositiveRealEntry, op, u"f"); },
                                         oneValueDialogState));
    operation->add(new SpTmodalessMETHOD(u"", 1, [](SpToper* op) { openOneValueDialog(parseRealEntry, op, u""); },
                                         oneValueDialogState));
    SpToper* keep = operation;
    operationManager.start(operation);
    EXPECT_EQ(batchPrompt.text.toUtf8(), "dir");
    // A zero or not finite direction adds nothing and asks again; a real one is normalised.
    const double notFinite[3] = {std::nan(""), 0, 1};
    EXPECT_TRUE(acceptThreeValueDialog(notFinite));
    EXPECT_EQ(keep->inputCount(0), 0);
    EXPECT_EQ(batchPrompt.text.toUtf8(), "dir");
    const double zero[3] = {0, 0, 0};
    EXPECT_TRUE(acceptThreeValueDialog(zero));
    EXPECT_EQ(keep->inputCount(0), 0);
    const double direction[3] = {0, 3, 4};
    ASSERT_TRUE(acceptThreeValueDialog(direction));
    ASSERT_EQ(keep->inputCount(0), 3);
    EXPECT_DOUBLE_EQ(static_cast<SpTdblARGitem*>(keep->results(0)->items[2])->value, 0.8);

    // The point-and-direction dialog refuses a zero direction and stays open.
    const double flat[6] = {1, 2, 3, 0, 0, 0};
    EXPECT_FALSE(acceptPointDirectionDialog(flat));
    EXPECT_NE(findInputDialog(kPointDirectionDialog), nullptr);
    const double infinite[6] = {1, HUGE_VAL, 3, 0, 0, 2};
    EXPECT_FALSE(acceptPointDirectionDialog(infinite));
    EXPECT_NE(findInputDialog(kPointDirectionDialog), nullptr);
    EXPECT_EQ(keep->inputCount(1), 0);
    const double axis[6] = {1, 2, 3, 0, 0, 2};
    EXPECT_TRUE(acceptPointDirectionDialog(axis));
    ASSERT_EQ(keep->inputCount(1), 6);
    EXPECT_DOUBLE_EQ(static_cast<SpTdblARGitem*>(keep->results(1)->items[5])->value, 1.0);

    // A factor not above 1e-5 is dropped without a message; text that is no number is reported.
    EXPECT_TRUE(acceptOneValueDialog(u"1e-6"));
    EXPECT_EQ(keep->inputCount(2), 0);
    EXPECT_TRUE(acceptOneValueDialog(u"2.5"));
    EXPECT_EQ(keep->inputCount(2), 1);
    EXPECT_EQ(batchPrompt.text.toUtf8(), "Fill the dialog box");
    EXPECT_TRUE(acceptOneValueDialog(u"abc"));
    EXPECT_EQ(keep->inputCount(3), 0);
    const std::string text = log.str();
    EXPECT_NE(text.find("[Error]:Direction vector has zero length.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Error]:Invalid value:  abc\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Error]:Invalid value\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("1e-6"), std::string::npos) << text;
    cancelInputDialog(kOneValueDialog);
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    EXPECT_EQ(findInputDialog(kOneValueDialog), nullptr);
}

TEST_F(OperationManager, ACancelledThreeValueDialogThatGivesNoneAddsNoValues)
{
    auto* operation = new TestOperation(qvxtest::kPlainTitle, false);
    operation->add(new SpTmodalessMETHOD(u"p", 3, [](SpToper* op) { openThreeValueDialog(acceptThreeReals, op, true, u"p"); },
                                         threeValueDialogState));
    operationManager.start(operation);
    operation->changesModel = false;
    int executed = 0;
    operation->onExecute = [&executed](TestOperation* op) {
        ++executed;
        EXPECT_DOUBLE_EQ(static_cast<SpTdblARGitem*>(op->results(0)->items[0])->value, 1.7976931348623157e308);
    };
    cancelInputDialog(kThreeValueDialog);
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
}

} // namespace
