// Operations made for the framework's tests: arguments of any kind, an execute that may end the
// operation itself, and the batch ports and manager state reset around each test.
#pragma once
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToper.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace qvxtest {

// Titles with texts: a non-transparent and a transparent operation.
constexpr int32_t kPlainTitle = 62910;   // "Move Objects by Picking"
constexpr int32_t kClearTitle = 61206;   // "Save Model to File"

class TestOperation : public SpToper {
public:
    TestOperation(int32_t title, bool isTransparent, int32_t arguments = 1) : SpToper(title, arguments)
    {
        transparent = isTransparent ? 1 : 0;
    }
    ~TestOperation() override
    {
        if (deleted) *deleted = true;
    }
    // The callback may delete the operation: nothing of it is read afterwards.
    bool execute() override
    {
        ++executed;
        const bool changes = changesModel;
        if (auto run = onExecute) run(this);
        return changes;
    }
    bool canUndo() override { return undoable; }
    bool undo() override { return true; }

    // Adds the method (the operation keeps the only reference).
    template <class M>
    M* add(M* method)
    {
        SpTrefHOLDER<SpTargMETHOD> held(method);
        addArg(method);
        return method;
    }

    int executed = 0;
    bool changesModel = false;
    bool undoable = false;
    bool* deleted = nullptr;
    std::function<void(TestOperation*)> onExecute;
};

// A finish slot that answers as told.
class FinishingMETHOD : public SpTpickpntMETHOD {
public:
    FinishingMETHOD(int32_t maximumCount, bool answer) : SpTpickpntMETHOD(maximumCount, u"to test"), agree(answer) {}
    bool finish(SpToper*) override
    {
        ++asked;
        return agree;
    }
    bool agree;
    int asked = 0;
};

// The manager idle, the batch ports, nothing highlighted, no cosmetics.
inline void resetOperationState()
{
    operationManager.cancelAll();
    operationManager.dropUndoable();
    operationManager.setPending(nullptr);
    useBatchPorts();
    batchView.waitCursor = 0;
    clearCosmetics();
    viewState.mouseFlags = 0;
    displaySettings.flags &= ~kRedrawRequest;
}

// The same at the start and at the end of each test.
class OperationTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() { resetOperationState(); }
};

} // namespace qvxtest
