// The closest-point measures over the whole model and over picked entities.
#include "measure/ClosestPointMeasures.h"

#include "algorithms/ModelClosestPoint.h"
#include "display/DisplaySettings.h"
#include "display/paths/PickFilters.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "measure/SpTmassMEASURE.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/SpTfacetREC.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"
#include "operations/picks/PickFrames.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Finds the point nearest a picked point, either over the whole current model or over entities the
// user picked, then logs the point with its distance and marks it. The operations' constructors
// declare the arguments and execute reads them back by position: argument 0 is the query point and
// argument 1 holds the searched picks. Both searches fill one SpTclosestPNTrec, whose found flag
// decides what is logged and whether a mark is drawn. The whole-model search goes through
// massJobHooks when a runner is set, so the record has to stay alive until that run ends.
constexpr int32_t kCmdClosestInModel = 32927;
constexpr int32_t kCmdClosestOnSurfaces = 32928;
constexpr int32_t kCmdClosestOnCurves = 32929;
constexpr int32_t kTitleClosestInModel = 61291;
constexpr int32_t kTitleClosestOnSurfaces = 61292;
constexpr int32_t kTitleClosestOnCurves = 61293;
constexpr int32_t kPromptModelPoint = 62434;
constexpr int32_t kPromptSurfacePoint = 62435;
constexpr int32_t kPromptCurvePoint = 62436;
constexpr int32_t kPromptSearched = 62393;
constexpr int32_t kCaptionFinding = 62446;
constexpr int32_t kMsgClosestAt = 62725;
constexpr int32_t kMsgDistanceIs = 62726;
constexpr int32_t kMsgNotFound = 62727;

// Gives the newest input of the argument, or null when the list is absent or empty. The cast is
// unchecked, so call it only for arguments whose inputs are entity picks.
const SpTentARGitem* lastInput(const SpToper& operation, int32_t argument)
{
    const SpTargLIST* inputs = operation.results(argument);
    if (!inputs || inputs->count == 0) return nullptr;
    return static_cast<const SpTentARGitem*>(inputs->items[inputs->count - 1]);
}

bool queryPoint(const SpToper& operation, int32_t argument, double* point)
{
    const SpTentARGitem* item = lastInput(operation, argument);
    return item && pickedPointLocation(item, pickedItemPath(operation, argument, 0), point);
}

// entityLabel may be null only when nothing was found, because the early return leaves before
// either label is used.
void report(const SpTclosestPNTrec& r, const char16_t* pointLabel, const char16_t* entityLabel)
{
    if (!r.found) {
        msgLog.appendErrorTag().appendText(loadString(kMsgNotFound)).endLine();
        return;
    }
    msgLog.appendText(substituteArgs(loadString(kMsgClosestAt), pointLabel, entityLabel));
    msgLog.appendText(u" ").appendPointInLcs(r.closest);
    msgLog.endLine();
    const SpTwstr distance(msgLog.formatMeasure(r.distance, 1));
    msgLog.appendText(substituteArgs(loadString(kMsgDistanceIs), distance.buffer)).endLine();
}

void markClosest(const SpTclosestPNTrec& r)
{
    // After a failed search closest still holds its initial zeros, so without this test a mark
    // would appear at the origin.
    if (r.found) appendCosmetic(new SpTcosmeticPOINT(r.closest));
}

// Adapts the typed task to the void pointer a job runner passes; the pointer must be the address
// of an SpTclosestPNTrec.
void runTask(void* record) { closestPointTask(*static_cast<SpTclosestPNTrec*>(record)); }

// The nearest point of the picked facet, measured between world points.
bool facetCandidate(const SpTentARGitem& item, const SpTdrawPATH* path, const double* q, double* point,
                    double* distance)
{
    auto* polygon = static_cast<SpTdbPOLYGON*>(item.entity());
    // subNumber is used as the facet index: with 12 facets 0 to 11 pass, while -1 or 12 drops the
    // pick before getFacet is reached.
    if (item.subNumber < 0 || item.subNumber >= polygon->facetCount()) return false;
    SpTfacetREC f = polygon->getFacet(item.subNumber);
    // The query is a world point, so the facet has to be moved by its path's transform before
    // measuring; when there is no transform it is measured as stored.
    if (const std::unique_ptr<SpTviewMATRIX> placement{makePathTransform(path)}) transformFacet(f, *placement);
    *distance = facetDistance(f, q, point);
    return true;
}

void declareQueryPoint(SpToper& operation, int32_t prompt)
{
    operation.transparent = 1;
    SpTrefHOLDER<SpTpickALLptVTXmethod> method(new SpTpickALLptVTXmethod(1, loadString(prompt), true));
    operation.addArg(method.get());
}

void declareSearched(SpToper& operation, std::initializer_list<int32_t> types, SpTpickMETHOD::Filter filter)
{
    SpTrefHOLDER<SpTpickMETHOD> method(new SpTpickMETHOD(kAnyNumber, loadString(kPromptSearched)));
    for (int32_t type : types) method->allowedTypes.appendToList(type);
    method->filter = filter;
    operation.addArg(method.get());
}

// Searches over surfaces are refused while only a drawing is shown.
bool notShowingDrawing() { return displaySettings.displayMode != kShowDrawing; }

template <class T>
void start()
{
    operationManager.start(new T());
}

template <class T>
SpToper* create()
{
    return new T();
}

} // namespace

// Resets the outcome first, so a missing model or a search without a hit leaves found at 0 and the
// distance at DBL_MAX. The query must already be set.
void closestPointTask(SpTclosestPNTrec& r)
{
    r.distance = DBL_MAX;
    r.found = 0;
    if (!docData.currentModel) return;
    SpTtolerances tol(toleranceSettings);
    SpTclosestRESULT result;
    if (closestPointInModel(*docData.currentModel, r.query, skipUnlessSurfaceLike, result, nullptr, tol)) {
        for (int k = 0; k < 3; ++k) r.closest[k] = result.point[k];
        r.distance = result.distance;
        r.entity = result.entity;
        r.found = 1;
    }
    progressMeter.finish();
}

bool closestPointToModel(const SpToper& operation, SpTclosestPNTrec& r)
{
    const SpTentARGitem* item = lastInput(operation, 0);
    // The query has to be in the record before the job starts, since the task receives nothing but
    // the record.
    if (!item || !queryPoint(operation, 0, r.query)) return false;
    progressMeter.startEqualStages(1);
    // The record is read for the report right after this branch, so a runner must not return
    // before the task has finished.
    if (massJobHooks.run)
        massJobHooks.run(runTask, &r, loadString(kCaptionFinding));
    else
        closestPointTask(r);
    const SpTwstr pointLabel(msgLog.formatPickedItemLabel(item));
    report(r, pointLabel.buffer, r.found ? msgLog.formatEntityLabel(r.entity) : nullptr);
    return r.found != 0;
}

// Keeps a running best over the picks. Unlike closestPointTask it does not reset the record, so it
// needs a fresh one with distance DBL_MAX and found 0; an old distance would compete with the
// picks.
bool closestPointToPicked(const SpToper& operation, SpTclosestPNTrec& r)
{
    const SpTentARGitem* pointItem = lastInput(operation, 0);
    if (!pointItem || !queryPoint(operation, 0, r.query)) return false;
    const SpTargLIST* picks = operation.results(1);
    const SpTentARGitem* winner = nullptr;
    SpTtolerances tol(toleranceSettings);
    // A missing list skips the loop, so having no picks ends in the not-found line rather than in
    // a silent return.
    for (int32_t i = 0; picks && i < picks->count; ++i) {
        const auto* item = static_cast<const SpTentARGitem*>(picks->items[i]);
        if (!item || !item->entity()) continue;
        const SpTdrawPATH* path = pickedItemPath(operation, 1, i);
        double point[3], distance = DBL_MAX;
        SpTdbENTITY* on = item->entity();
        // A polygon pick stands for one facet, chosen by subNumber; other kinds go to the general
        // entity search.
        if (on->type == kTypePolygon) {
            if (!facetCandidate(*item, path, r.query, point, &distance)) continue;
        } else {
            SpTclosestRESULT result;
            SpTdrawPATH copy(path);
            // The search gets a copy of the path, not the pick's own object, and null when the
            // pick has no path.
            if (!closestPointToEntity(on, r.query, path ? &copy : nullptr, result, nullptr, tol)) continue;
            for (int k = 0; k < 3; ++k) point[k] = result.point[k];
            distance = result.distance;
            // The entity the search reports replaces the picked one in the record, while the log
            // names the pick itself through winner.
            on = result.entity;
        }
        // Nearer beyond the accuracy the searches reach: the earliest pick wins a tie.
        const double tie = tol.computationalAccuracy * std::max(1.0, distance);
        // The first hit passes because the record starts at DBL_MAX. With an accuracy of 1e-6, a
        // best of 200 and a new distance of 199.9999, tie is about 0.0002; 199.9999 is not below
        // 199.9998, so the earlier pick stays.
        if (!(distance < r.distance - tie)) continue;
        for (int k = 0; k < 3; ++k) r.closest[k] = point[k];
        r.distance = distance;
        r.entity = on;
        r.subId = item->subId;
        r.subNumber = item->subNumber;
        r.found = 1;
        winner = item;
    }
    const SpTwstr pointLabel(msgLog.formatPickedItemLabel(pointItem));
    report(r, pointLabel.buffer, winner ? msgLog.formatPickedItemLabel(winner) : nullptr);
    return r.found != 0;
}

SpTclosestPNTmeasure::SpTclosestPNTmeasure() : SpToper(kTitleClosestInModel, 1)
{
    transparent = 1;
    SpTrefHOLDER<SpTpickMETHOD> method(new SpTpickMETHOD(1, loadString(kPromptModelPoint)));
    method->allowedTypes.appendToList(kTypePoint);
    addArg(method.get());
}

bool SpTclosestPNTmeasure::execute()
{
    SpTclosestPNTrec r;
    // The returned flag can be dropped because markClosest reads the same answer from r.found.
    closestPointToModel(*this, r);
    markClosest(r);
    return false;
}

SpTclosestPNTpickMEASURE::SpTclosestPNTpickMEASURE() : SpToper(kTitleClosestOnSurfaces, 2)
{
    declareQueryPoint(*this, kPromptSurfacePoint);
    declareSearched(*this, {kTypeFace, kTypeSurface, kPickFacet}, nullptr);
}

bool SpTclosestPNTpickMEASURE::execute()
{
    SpTclosestPNTrec r;
    closestPointToPicked(*this, r);
    markClosest(r);
    return false;
}

SpTclosestPNTpickcrvMEASURE::SpTclosestPNTpickcrvMEASURE() : SpToper(kTitleClosestOnCurves, 2)
{
    declareQueryPoint(*this, kPromptCurvePoint);
    // Curves of a view are refused while only a drawing is shown.
    declareSearched(*this, {kTypeCurve, kTypeCompCrv, kTypeEdge}, acceptOutsideShownDrawing);
}

bool SpTclosestPNTpickcrvMEASURE::execute()
{
    SpTclosestPNTrec r;
    closestPointToPicked(*this, r);
    markClosest(r);
    return false;
}

void registerClosestPointCommands()
{
    // Each operation is registered twice: the command id starts it through the operation manager,
    // while the title id leads to a function that only creates it and hands it to the caller. The
    // curve command has no drawing guard because its picks are filtered one by one instead.
    registerCommand(kCmdClosestInModel, start<SpTclosestPNTmeasure>, notShowingDrawing);
    registerCommand(kCmdClosestOnSurfaces, start<SpTclosestPNTpickMEASURE>, notShowingDrawing);
    registerCommand(kCmdClosestOnCurves, start<SpTclosestPNTpickcrvMEASURE>);
    registerOperationForId(kTitleClosestInModel, create<SpTclosestPNTmeasure>);
    registerOperationForId(kTitleClosestOnSurfaces, create<SpTclosestPNTpickMEASURE>);
    registerOperationForId(kTitleClosestOnCurves, create<SpTclosestPNTpickcrvMEASURE>);
}
