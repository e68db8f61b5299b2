// Argument methods: how an operation's argument takes its inputs. The base `SpTargMETHOD`, the
// typed-input method `SpTmodalessMETHOD`, the entity-pick method `SpTpickMETHOD` and the point-pick
// methods `SpTpickpntMETHOD` and `SpTpickSHOWptMETHOD`; the view's picking derives further ones.
#pragma once
#include "display/paths/PickFilters.h"
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTgenLIST.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTstr.h"

#include <cstdint>

class SpTargITEM;
class SpTdrawPATH;
class SpTentARGitem;
class SpToper;
class SpTpickENTpt;

enum SpTargKIND : int32_t {
    kArgPickEntities = 1,
    kArgPickPoints = 2,
    kArgScreenPosition = 3,
    kArgTypedInput = 5,
};

// The maximum count of an argument that takes any number of inputs (ended by Complete Operation).
constexpr int32_t kAnyNumber = 0x7fffffff;

class SpTargMETHOD : public SpTrCOUNT {
public:
    SpTargMETHOD(int32_t argKind, const char16_t* promptText, int32_t maximumCount);

    // The argument became current without input.
    virtual void activate(SpToper*) {}
    // Asked once the argument holds its maximum count: false keeps it current.
    virtual bool finish(SpToper*) { return true; }
    // Whether the argument holds enough inputs to be asked to finish.
    virtual bool isFilled(int32_t count) const { return count >= maximum; }
    // The status-bar prompt and the view's mouse mode.
    virtual void showPrompt() = 0;

    const int32_t kind;
    SpTwstr prompt;
    int32_t maximum;
};

// Typed values in a modeless dialog: the open callback shows the dialog for the operation; the
// state callback disables it (1, the operation is suspended) or destroys it (0, cancelled).
class SpTmodalessMETHOD : public SpTargMETHOD {
public:
    using OpenCallback = void (*)(SpToper* operation);
    using StateCallback = void (*)(uint8_t state, SpTmodalessMETHOD* method);

    SpTmodalessMETHOD(const char16_t* promptText, int32_t maximumCount, OpenCallback open, StateCallback state);
    void showPrompt() override;

    OpenCallback openCallback;
    StateCallback stateCallback;
};

// While only a drawing is shown, refuses (with a warning line) an entity that one of the drawing's
// views holds; accepts everything otherwise. Point picks run it for every candidate.
bool acceptOutsideShownDrawing(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation = nullptr);

// The type names a prompt prints for a list of pick type codes, joined by "," (a 0 ends the list).
SpTwstr pickTypeNames(const SpTgenLIST<int32_t>& types);

// Picks whole entities or occurrences. The picked-path array runs parallel to the argument's
// results: the path each was picked under (null at the top level). It holds a reference to each
// path, so a path dropped from the entity's pick marks stays valid for the operation.
class SpTpickMETHOD : public SpTargMETHOD {
public:
    using Filter = bool (*)(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation);

    SpTpickMETHOD(int32_t maximumCount, const char16_t* promptText);
    ~SpTpickMETHOD() override;

    virtual bool acceptEntity(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation);
    void showPrompt() override;

    // Takes a reference; null stays null.
    void appendPickedPath(SpTdrawPATH* path);
    void removePickedPathAt(int32_t i);
    void clearPickedPaths();
    SpTdrawPATH* pickedPath(int32_t i) const { return i >= 0 && i < pickedPaths.count ? pickedPaths.items[i] : nullptr; }

    Filter filter = nullptr;
    SpTgenLIST<int32_t> allowedTypes;
    int32_t pickSet = -1;
    SpTbasicARRAY<SpTdrawPATH*> pickedPaths{3};
};

// Picks point entities and vertices (the pickable-vertex markers of the view). The keep-markers
// flag leaves the markers drawn when the argument finishes.
class SpTpickALLptVTXmethod : public SpTpickMETHOD {
public:
    SpTpickALLptVTXmethod(int32_t maximumCount, const char16_t* promptText, bool keepMarkers);
    // The pickable-vertex markers come with the argument and go when it is filled.
    void activate(SpToper* operation) override;
    bool finish(SpToper* operation) override;
    uint8_t keepMarkers;
};

// Picks one entity and then drags it with the mouse: the pick taken in drag mode makes the method
// the manager's active drag, every move while the button is held reaches the move callback, and
// the release ends the drag as a screen position.
class SpTdragMETHOD : public SpTpickMETHOD {
public:
    using MoveCallback = void (*)(int32_t x, int32_t y, SpToper* operation);

    SpTdragMETHOD(int32_t maximumCount, const char16_t* promptText, MoveCallback move);
    // Drag mode on, no drag active yet, then the entity-pick prompt.
    void showPrompt() override;

    MoveCallback moveCallback;
    // Window position of the press that picked the dragged entity.
    int32_t startX = 0;
    int32_t startY = 0;
};

// Picks points on entities: the entity filter judges a candidate before its point is located,
// the point callback the located point.
class SpTpickpntMETHOD : public SpTargMETHOD {
public:
    using EntityFilter = bool (*)(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation);
    using PointCallback = bool (*)(SpTpickENTpt* point, SpToper* operation);

    SpTpickpntMETHOD(int32_t maximumCount, const char16_t* promptText);

    void showPrompt() override;
    virtual bool acceptPoint(SpTpickENTpt* point, SpToper* operation);
    virtual bool acceptEntity(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation);
    virtual void showPickedPoint(SpTargITEM*, SpToper*) {}
    virtual void undoLastPick(SpToper*) {}

    EntityFilter entityFilter = nullptr;
    PointCallback pointCallback = nullptr;
    SpTgenLIST<int32_t> allowedTypes;
};

// A point pick that marks every accepted point and may refuse to finish.
class SpTpickSHOWptMETHOD : public SpTpickpntMETHOD {
public:
    using FinishCallback = bool (*)(SpToper* operation);

    SpTpickSHOWptMETHOD(int32_t maximumCount, const char16_t* promptText);

    bool finish(SpToper* operation) override;
    // A cross for exact points (point entities, vertices, polygon vertices), a dot otherwise.
    void showPickedPoint(SpTargITEM* item, SpToper* operation) override;
    // Removes the newest cosmetic item, whoever added it.
    void undoLastPick(SpToper* operation) override;

    int32_t pointKind = 2;
    FinishCallback finishCallback = nullptr;
};
