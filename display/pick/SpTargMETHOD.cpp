// The argument methods: their prompts, the typed-input method's dialog callbacks, the picked-path
// array of entity picks, and the point-pick callbacks and markers.
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpTpickDRAWvtices.h"

#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpToper.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdrawPATH.h"

namespace {

// Builds the status-bar prompts of the argument methods, switches the view's mouse mode to match,
// and judges and marks the picks that arrive. A showPrompt reads how many inputs the current
// operation holds and composes its text from string-table words, type names and the method's own
// prompt. Entity picks also keep a counted path for each input and a pick-set number shared
// through the operation manager. The accept methods run before an input is taken, the marker
// methods when a point is added or undone.
constexpr int32_t kTypingPromptId = 62332;
constexpr int32_t kFinishHintId = 62333;
constexpr int32_t kFirstOrdinalId = 62334;
constexpr int32_t kDeselectPromptId = 62337;
constexpr int32_t kBoxPromptId = 62339;
constexpr int32_t kPickWordId = 62340;
constexpr int32_t kMoreWordId = 62341;
constexpr int32_t kPointOnId = 62343;
constexpr int32_t kViewObjectInDrawingId = 62590;

// The pseudo-types after "NoType" in the type-name table.
const char16_t* const kPseudoTypeNames[] = {u"Top Level Entity", u"Assembly Component", u"Top Level Assembly",
                                            u"Facet"};

const char16_t* typeName(int32_t code)
{
    // The offset from the first pseudo-type is the table index, so the names must stay in the
    // order of the codes. Any other code gives null, which sends pickTypeNames to typeNameOf.
    if (code >= kPickTopLevelEntity && code <= kPickFacet) return kPseudoTypeNames[code - kPickTopLevelEntity];
    return nullptr;
}

void append(SpTwstr& text, const char16_t* part)
{
    if (part) text.appendText(part);
}

// The inputs the current operation already holds for its current argument.
int32_t currentInputs()
{
    // With no operation running the count is 0, so the prompt reads as for a first input.
    const SpToper* operation = operationManager.currentOperation();
    return operation ? operation->inputCount(operation->currentArg) : 0;
}

// "1st " to "5th " by the inputs already taken, for an argument of a few inputs; "more " for
// an any-number argument that already has one.
void appendOrdinalOrMore(SpTwstr& text, int32_t maximum, int32_t inputs)
{
    if (maximum == kAnyNumber) {
        if (inputs > 0) {
            append(text, loadString(kMoreWordId));
            append(text, u" ");
        }
        return;
    }
    // An argument of one input gets no ordinal, since there is nothing to count.
    if (maximum <= 1) return;
    static const char16_t* const kLater[] = {u"4th", u"5th"};
    // Inputs 0 to 2 load consecutive string ids: with two inputs held, 62334 + 2 gives 62336.
    // Inputs 3 and 4 take the fixed words, so four held inputs give "5th"; from five on neither an
    // ordinal nor its space is added.
    if (inputs < 3)
        append(text, loadString(kFirstOrdinalId + inputs));
    else if (inputs < 5)
        append(text, kLater[inputs - 3]);
    else
        return;
    append(text, u" ");
}

void appendTypesAndPrompt(SpTwstr& text, const SpTgenLIST<int32_t>& types, const SpTwstr& prompt, int32_t maximum,
                          int32_t inputs)
{
    append(text, pickTypeNames(types).text());
    append(text, u" ");
    append(text, prompt.text());
    // The hint on finishing appears only once an any-number argument holds something.
    if (maximum == kAnyNumber && inputs > 0) append(text, loadString(kFinishHintId));
}

void requestRedraw()
{
    displaySettings.flags |= kRedrawRequest;
}

} // namespace

SpTwstr pickTypeNames(const SpTgenLIST<int32_t>& types)
{
    SpTwstr names;
    bool first = true;
    for (SpTbLiter<int32_t> it(types); it.advance();) {
        const int32_t code = it.current->value;
        if (code == 0) break;
        if (!first) names.appendText(u",");
        first = false;
        if (const char16_t* pseudo = typeName(code))
            names.appendText(pseudo);
        else
            names.appendText(SpTwstr::fromUtf8(typeNameOf(code)).text());
    }
    return names;
}

bool acceptOutsideShownDrawing(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper*)
{
    if (displaySettings.displayMode != kShowDrawing || !candidate || !candidate->entity()) return true;
    const auto* shown = static_cast<const SpTdrawDRAWING*>(findModelDrawItem(kItemDrawing));
    if (!shown || !shown->target) return true;
    // The entity itself when it is top-level, else the occurrence it was picked in.
    const SpTdbENTITY* entity = candidate->entity();
    // A non-empty path overrides the entity's own standing: its first instance is the topmost one,
    // and that is what the views are asked about. An entity that is not top-level and comes
    // without a path leaves this null and is accepted.
    const SpTdbTOPent* top = isTopTypeCode(entity->type) ? static_cast<const SpTdbTOPent*>(entity) : nullptr;
    if (path && path->instances.count > 0) top = path->instances.items[0];
    if (!top || !shown->target->viewsShow(top)) return true;
    msgLog.appendWarningTag().appendText(loadString(kViewObjectInDrawingId));
    msgLog.endLine();
    return false;
}

SpTargMETHOD::SpTargMETHOD(int32_t argKind, const char16_t* promptText, int32_t maximumCount)
    : kind(argKind), prompt(promptText), maximum(maximumCount)
{
}

// ---- typed input -------------------------------------------------------------------------

SpTmodalessMETHOD::SpTmodalessMETHOD(const char16_t* promptText, int32_t maximumCount, OpenCallback open,
                                     StateCallback state)
    : SpTargMETHOD(kArgTypedInput, promptText, maximumCount), openCallback(open), stateCallback(state)
{
}

void SpTmodalessMETHOD::showPrompt()
{
    // While the hole list window selects by graphics the selection mode is the user's choice
    // (pick, box or de-select), made through the mode commands that prompt again.
    viewState.clearMouse(viewState.hasMouse(kMouseHoleList) ? kMousePointPick : kMousePointPick | kMouseSelectionModes);
    // A method without a prompt of its own falls back to the general typing prompt.
    setStatusBarText(prompt.isEmpty() ? loadString(kTypingPromptId) : prompt.text());
    // Last: the callback may end the operation that holds this method.
    if (openCallback) openCallback(operationManager.currentOperation());
}

// ---- entity picks ------------------------------------------------------------------------

SpTpickMETHOD::SpTpickMETHOD(int32_t maximumCount, const char16_t* promptText)
    : SpTargMETHOD(kArgPickEntities, promptText, maximumCount)
{
}

SpTpickMETHOD::~SpTpickMETHOD()
{
    // The array owns one reference for each path it holds, so they have to be released with the
    // method.
    clearPickedPaths();
}

bool SpTpickMETHOD::acceptEntity(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation)
{
    return filter ? filter(candidate, path, operation) : true;
}

void SpTpickMETHOD::showPrompt()
{
    // Single pick is only the default: a selection mode that is already on, such as box or
    // de-select, survives a repeated prompt.
    if (!viewState.hasMouse(kMouseSelectionModes)) viewState.setMouse(kMouseSinglePick);
    // The number is drawn once, at the first prompt, and kept for the method's life. A later
    // prompt sets the counter back to it, so that methods prompted afterwards count on from here.
    // From a counter of 4 this method gets 5; if another has since taken 6, prompting this one
    // again returns the counter to 5.
    if (pickSet == -1)
        pickSet = ++operationManager.pickSetCounter;
    else
        operationManager.pickSetCounter = pickSet;
    SpTwstr text;
    if (viewState.hasMouse(kMouseDeselect)) {
        append(text, loadString(kDeselectPromptId));
    } else if (viewState.hasMouse(kMouseBoxPick)) {
        append(text, loadString(kBoxPromptId));
    } else {
        // The count is that of the operation's current argument, so this method has to be the
        // current one when it prompts.
        const int32_t inputs = currentInputs();
        append(text, loadString(kPickWordId));
        append(text, u" ");
        appendOrdinalOrMore(text, maximum, inputs);
        appendTypesAndPrompt(text, allowedTypes, prompt, maximum, inputs);
    }
    setStatusBarText(text.text());
}

void SpTpickMETHOD::appendPickedPath(SpTdrawPATH* path)
{
    SpTrCOUNT::addRef(path);
    // A null path is appended too, because index i here has to stay the path of input i in the
    // argument's results.
    pickedPaths.append(path);
}

void SpTpickMETHOD::removePickedPathAt(int32_t i)
{
    if (i < 0 || i >= pickedPaths.count) return;
    pickedPaths.releaseAt(i);
}

void SpTpickMETHOD::clearPickedPaths()
{
    pickedPaths.releaseAll();
}

// ---- point picks -------------------------------------------------------------------------

SpTpickALLptVTXmethod::SpTpickALLptVTXmethod(int32_t maximumCount, const char16_t* promptText, bool keep)
    : SpTpickMETHOD(maximumCount, promptText), keepMarkers(keep ? 1 : 0)
{
    // The drawing check sits in the replaceable filter here, so setting another filter drops it.
    // SpTpickpntMETHOD instead runs the check itself, ahead of its own filter.
    filter = acceptOutsideShownDrawing;
    allowedTypes.appendToList(kTypePoint);
    allowedTypes.appendToList(kTypeVertex);
}

SpTdragMETHOD::SpTdragMETHOD(int32_t maximumCount, const char16_t* promptText, MoveCallback move)
    : SpTpickMETHOD(maximumCount, promptText), moveCallback(move)
{
}

void SpTdragMETHOD::showPrompt()
{
    viewState.setMouse(kMouseDrag);
    operationManager.dragMethod = nullptr;
    SpTpickMETHOD::showPrompt();
}

void SpTpickALLptVTXmethod::activate(SpToper*) { showVertexMarkers(); }

bool SpTpickALLptVTXmethod::finish(SpToper*)
{
    // The keep flag decides what becomes of the markers; finishing itself is never refused.
    removeVertexMarkers(keepMarkers != 0);
    return true;
}

SpTpickpntMETHOD::SpTpickpntMETHOD(int32_t maximumCount, const char16_t* promptText)
    : SpTargMETHOD(kArgPickPoints, promptText, maximumCount)
{
}

void SpTpickpntMETHOD::showPrompt()
{
    const int32_t inputs = currentInputs();
    SpTwstr text;
    append(text, loadString(kPickWordId));
    append(text, u" ");
    appendOrdinalOrMore(text, maximum, inputs);
    append(text, loadString(kPointOnId));
    append(text, u" ");
    appendTypesAndPrompt(text, allowedTypes, prompt, maximum, inputs);
    setStatusBarText(text.text());
    // Selection modes are cleared before point picking goes on, unlike in the entity prompt, which
    // leaves a chosen mode alone.
    viewState.clearMouse(kMouseSelectionModes);
    viewState.setMouse(kMousePointPick);
}

bool SpTpickpntMETHOD::acceptPoint(SpTpickENTpt* point, SpToper* operation)
{
    return pointCallback ? pointCallback(point, operation) : true;
}

bool SpTpickpntMETHOD::acceptEntity(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation)
{
    // The drawing check comes first, so the entity filter can only narrow the choice further and
    // does not see a candidate refused here.
    if (!acceptOutsideShownDrawing(candidate, path, operation)) return false;
    return entityFilter ? entityFilter(candidate, path, operation) : true;
}

SpTpickSHOWptMETHOD::SpTpickSHOWptMETHOD(int32_t maximumCount, const char16_t* promptText)
    : SpTpickpntMETHOD(maximumCount, promptText)
{
}

bool SpTpickSHOWptMETHOD::finish(SpToper* operation)
{
    // Without a callback the argument finishes as soon as it is filled; a callback returning false
    // keeps it current.
    return finishCallback ? finishCallback(operation) : true;
}

void SpTpickSHOWptMETHOD::showPickedPoint(SpTargITEM* item, SpToper*)
{
    // The kind check is what makes the cast below valid, since other items have no point to mark.
    if (!item || item->kind != kItemPickPoint) return;
    const auto* picked = static_cast<const SpTpickENTpt*>(item);
    // These are the kinds whose point is read from stored coordinates in locatePickedPoint.
    const bool exact = picked->pickKind == kPickPointEntity || picked->pickKind == kPickVertex ||
                       picked->pickKind == kPickPolygonVertex;
    SpTrefHOLDER<SpTcosmeticGRAPHIC> marker(exact ? new SpTcosmeticPOINT2(picked->point)
                                                  : new SpTcosmeticPOINT(picked->point));
    appendCosmetic(marker.get());
    requestRedraw();
}

void SpTpickSHOWptMETHOD::undoLastPick(SpToper*)
{
    removeLastCosmetic();
    requestRedraw();
}
