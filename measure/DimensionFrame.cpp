// The dimension operations' frame: the label click, finishing a new dimension and the linear
// create functions.
#include "measure/DimensionFrame.h"

#include "display/CreatedEntity.h"
#include "display/DisplaySettings.h"
#include "display/ViewExtents.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpToper.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/SpTboxREC.h"
#include "measure/DimensionPlacement.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Gives the dimension operations their label click, the steps that complete a new dimension, and
// the handling of temporary cosmetic items. A click arrives as an array of reals, readClick turns
// it into an SpTclickREC, and a create function passes that to a generator and stores it in a
// generation record. The create functions measure the displayed extents first, build, then hand
// dimension and record to finishNewDimension, which takes ownership of the record. SpTkeptCOSMETIC
// works on the shared cosmetic list in displaySettings, where other code may add or remove items.
constexpr int32_t kPromptScreenPosition = 62342;
// Label point, view direction, screen up, then the window position.
constexpr int32_t kClickValues = 9;

// A gap along one axis is enough. With x ranges 0 to 10 and 12 to 15 the boxes are apart, since 12
// > 10; with 10 to 15 they touch, and touching does not count as apart.
bool disjoint(const SpTboxREC& a, const SpTboxREC& b)
{
    for (int i = 0; i < 3; ++i)
        if (a.minCorner[i] > b.maxCorner[i] || b.minCorner[i] > a.maxCorner[i]) return true;
    return false;
}

SpTdbDIMENSION* finished(SpTdbDIMENSION* dimension, const double* value, SpTdimGENinfo* record,
                         const SpTboxREC& before)
{
    finishNewDimension(dimension, value, record, before);
    return dimension;
}

SpTdbLCS* activeLcs()
{
    return getActiveLcs();
}

} // namespace

SpTpickSCRNmethod::SpTpickSCRNmethod(const char16_t* promptText) : SpTargMETHOD(kArgScreenPosition, promptText, 1) {}

void SpTpickSCRNmethod::activate(SpToper* operation)
{
    if (activateCallback) activateCallback(operation);
}

void SpTpickSCRNmethod::showPrompt()
{
    setStatusBarText(prompt.isEmpty() ? loadString(kPromptScreenPosition) : prompt.text());
    // The point-pick and selection modes are cleared first, so that a click is taken as a screen
    // position and not also as a pick.
    viewState.clearMouse(kMousePointPick | kMouseSelectionModes);
    viewState.setMouse(kMouseScreenPosition);
}

void addLabelClick(SpToper& operation)
{
    SpTrefHOLDER<SpTpickSCRNmethod> method(new SpTpickSCRNmethod(loadString(kPromptPlaceLabel)));
    operation.addArg(method.get());
}

bool readClick(const SpToper& operation, int32_t argument, SpTclickREC& click)
{
    const SpTargLIST* inputs = operation.results(argument);
    // The kind is checked before the cast below, because only a real-array item has the values
    // that are read next.
    if (!inputs || inputs->count < 1 || !inputs->items[0] || inputs->items[0]->kind != kItemRealArray) return false;
    const auto* item = static_cast<const SpTdblaryARGitem*>(inputs->items[0]);
    // The three triples sit at 0 to 2, 3 to 5 and 6 to 8, so eight values are refused; values
    // after the ninth are ignored. A refusal leaves click untouched.
    if (item->values.count < kClickValues) return false;
    const double* v = item->values.items;
    std::copy(v, v + 3, click.label);
    std::copy(v + 3, v + 6, click.view);
    std::copy(v + 6, v + 9, click.up);
    return true;
}

void finishNewDimension(SpTdbDIMENSION* dimension, const double* value, SpTdimGENinfo* record,
                        const SpTboxREC& displayedBefore)
{
    // Ownership is taken before the null test, so the record is freed even when no dimension was
    // built.
    std::unique_ptr<SpTdimGENinfo> owned(record);
    if (dimension) {
        if (value) addAttribute(dimension->attributes, "lndim", kAttriDouble, SpTattriVALUE::ofDouble(*value));
        // owned is empty after this move; from here the record lives and dies with the dimension.
        dimension->generation = std::move(owned);
        registerCreatedEntity(dimension, true);
        bool frees = false;
        // The call sets frees when the box was made for the caller, so the box is deleted only
        // then, and only after the comparison has used it.
        SpTboxREC* box = dimension->getBoundingBox(frees, false, nullptr);
        // The model size is brought up to date before the projection depth and any refit, so the
        // new dimension is already counted in it.
        if (SpTdbMODEL* model = dimension->ownerModel) docData.modelSize = model->getLargestExtents(docData.surfaceSize);
        if (windowPorts.view) windowPorts.view->updateProjectionDepth();
        // A dimension placed outside what was shown brings the view to it.
        if (box && disjoint(*box, displayedBefore) && windowPorts.view) windowPorts.view->refitView();
        if (frees) delete box;
    }
    displaySettings.flags |= kRedrawRequest;
}

SpTdbDIMENSION* createTwoPointDim(const double* P1, const double* P2, const SpTclickREC& click)
{
    SpTboxREC before;
    // The extents must be taken before the generator runs; taken later, they could include the new
    // dimension, and the test for a refit would never find it outside.
    computeViewExtents(before);
    SpTdbDIMENSION* dimension = generateTwoPointDim(P1, P2, click, activeLcs(), -1, docData.currentModel);
    const double d[3] = {P2[0] - P1[0], P2[1] - P1[1], P2[2] - P1[2]};
    // The value is the straight distance between the points: from (0, 0, 0) to (3, 4, 0) it is 5.
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return finished(dimension, &length, new SpT2ptGENinfo(P1, P2, click.label, click.view, click.up), before);
}

SpTdbDIMENSION* createTangentDistanceDim(double distance, const double* P1, const double* E, const double* P2,
                                         const SpTclickREC& click)
{
    SpTboxREC before;
    computeViewExtents(before);
    SpTdbDIMENSION* dimension =
        generateTangentDistanceDim(distance, P1, E, P2, click, activeLcs(), -1, docData.currentModel);
    // The record takes P2 before E while the generator takes E before P2; all are plain double
    // pointers, so a swap would compile unnoticed.
    return finished(dimension, &distance, new SpTcrvTANGgenINFO(P1, P2, E, click.label, click.view, click.up),
                    before);
}

SpTdbDIMENSION* createPlaneDistanceDim(double distance, const double* A, const double* EA, const double* B,
                                       const double* N, const SpTclickREC& click)
{
    SpTboxREC before;
    computeViewExtents(before);
    SpTdbDIMENSION* dimension =
        generatePlaneDistanceDim(distance, A, EA, B, N, click, activeLcs(), -1, docData.currentModel);
    // Here too the orders differ: the generator takes A, EA, B, N and the record A, B, EA, N.
    return finished(dimension, &distance,
                    new SpTcrvsrfPARALgenINFO(A, B, EA, N, click.label, click.view, click.up), before);
}

SpTdbDIMENSION* createParallelDistanceDim(double distance, const double* P1, const double* P2,
                                          const double* direction, const SpTclickREC& click)
{
    SpTboxREC before;
    computeViewExtents(before);
    SpTdbDIMENSION* dimension =
        generateParallelDistanceDim(distance, P1, P2, direction, click, activeLcs(), -1, docData.currentModel);
    return finished(dimension, &distance,
                    new SpTsrfPARALgenINFO(P1, P2, direction, click.label, click.view, click.up), before);
}

void SpTkeptCOSMETIC::show(SpTcosmeticGRAPHIC* shown)
{
    // The old item has to leave the list before the holder is reset, because takeAway finds it
    // through the holder.
    takeAway();
    item.reset(shown);
    appendCosmetic(shown);
}

// The place is counted after the previous item has left the list: with 5 items remaining, back 1
// keeps index 3 and back 5 is refused. On false nothing is kept any more, not even the previous
// item.
bool SpTkeptCOSMETIC::keepNewest(int32_t back)
{
    takeAway();
    const SpTcosmeticLIST* list = displaySettings.cosmeticItems;
    if (!list || back < 0 || list->count <= back) return false;
    item.reset(list->items[list->count - 1 - back]);
    return true;
}

bool SpTkeptCOSMETIC::takeAway()
{
    SpTcosmeticGRAPHIC* kept = item.get();
    SpTcosmeticLIST* list = displaySettings.cosmeticItems;
    bool found = false;
    // Starts at -1, and so does nothing, when there is no list or no kept item. The search runs
    // from the newest end and stops at the first match.
    for (int32_t i = list && kept ? list->count - 1 : -1; i >= 0 && !found; --i) {
        if (list->items[i] != kept) continue;
        // The list lets go first; the holder keeps its own reference until the reset below.
        list->releaseAt(i);
        found = true;
    }
    item.reset();
    return found;
}

void takeAwayKeptCosmetics(std::initializer_list<SpTkeptCOSMETIC*> kept)
{
    bool any = false;
    for (SpTkeptCOSMETIC* k : kept) {
        if (!k || !k->isKept()) continue;
        any = true;
        k->takeAway();
    }
    // The redraw depends on an item having been kept, not on its still being in the list.
    if (any) displaySettings.flags |= kRedrawRequest;
}

void logDimensionInfo(int32_t id)
{
    msgLog.appendInfoTag().appendText(loadString(id));
    msgLog.endLine();
}
