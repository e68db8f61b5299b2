// The operation base `SpToper`: the argument methods an operation declares, the result lists of
// the inputs it collected, and the bookkeeping of picks (adding, de-selecting, undoing inputs).
#pragma once
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "foundation/SpTbasicARRAY.h"

#include <cstdint>
#include <memory>
#include <vector>

class SpTdbMODEL;
class SpTdrawPATH;

using SpTargLIST = SpTrefARRAY<SpTargITEM>;

// One result list per argument index, made on demand; an index without a list has no input.
class SpTargRESULTstore {
public:
    explicit SpTargRESULTstore(int32_t blockSize) : block(blockSize < 1 ? 1 : blockSize) {}
    // The list of the argument, created (with those below it) when missing.
    SpTargLIST& list(int32_t index);
    // The list when it exists, else null.
    SpTargLIST* find(int32_t index) const;
    int32_t size() const { return int32_t(lists.size()); }

private:
    int32_t block;
    std::vector<std::unique_ptr<SpTargLIST>> lists;
};

SpTargLIST& getArgResultList(SpTargRESULTstore& store, int32_t index);

class SpToper {
public:
    SpToper(int32_t titleId, int32_t argumentCount);
    virtual ~SpToper();
    SpToper(const SpToper&) = delete;
    SpToper& operator=(const SpToper&) = delete;

    // The work, from the collected items; true when the model's display list must be rebuilt.
    // Reports through the log; never throws to the manager.
    virtual bool execute() = 0;
    virtual bool canUndo() { return false; }
    virtual bool undo() { return false; }

    // Adds a reference; constructors call it once per argument, in collection order.
    void addArg(SpTargMETHOD* method);
    // Records an input of the current argument. The path (may be null) is handed over: the pick
    // marks and the method keep what they need of it. True when every argument is complete.
    bool addResult(SpTargITEM* item, SpTdrawPATH* path, bool scroll, bool select);
    // De-select mode: removes a pick of the current entity-pick argument and its highlight.
    static bool deselectPick(SpToper* operation, SpTargITEM* item, const SpTdrawPATH* path);
    bool findAndRemovePick(SpTargITEM* item, const SpTdrawPATH* path);
    // Takes the highlights off every entity-pick argument up to the current one (the result
    // lists stay); true when any highlight went.
    bool clearPickHighlights();
    // Removes the newest input of the current argument.
    void undoLastInput();

    // ---- queries -------------------------------------------------------------------------
    int32_t argumentCount() const { return methods.count; }
    bool isComplete() const { return currentArg >= methods.count; }
    // The method of an argument; null beyond the last.
    SpTargMETHOD* method(int32_t index) const;
    SpTargMETHOD* currentMethod() const { return method(currentArg); }
    // The results of an argument; null when it has none yet.
    SpTargLIST* results(int32_t index) const { return resultStore.find(index); }
    int32_t inputCount(int32_t index) const;
    bool hasInput(int32_t index) const { return inputCount(index) > 0; }

    const int32_t titleId;
    uint8_t transparent = 0;
    SpTargRESULTstore resultStore;
    SpTrefARRAY<SpTargMETHOD> methods;
    int32_t currentArg = 0;
    int32_t sequenceNumber = 0;
    // A model the operation builds for itself (the vertex markers' points); deleted with it.
    SpTdbMODEL* ownedModel = nullptr;
};
