// The exact bounding box reports of the whole shown model and of picked objects.
#include "operations/inspect/ExactBoxReports.h"

#include "algorithms/ExactExtents.h"
#include "display/DisplaySettings.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpToperMANAGER.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/edit/PickedOccurrences.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"

#include <cfloat>

namespace {

constexpr int32_t kTitleModelBox = 62897;
constexpr int32_t kTitleObjectBox = 62898;
constexpr int32_t kPromptObjects = 62903;
constexpr int32_t kMsgCorners = 62904;
constexpr int32_t kMsgEmptyBox = 62920;
constexpr int32_t kMsgBoxVolume = 62957;
constexpr int32_t kCmdModelBox = 33068;
constexpr int32_t kCmdObjectBox = 33069;

// The product of the extents the box has (a flat box gives its area).
double boxVolume(const SpTboxREC& b)
{
    // Emptiness is tested first, so the corners of an empty box never enter the product.
    if (b.isEmpty()) return 0.0;
    double v = 1.0;
    // The loop follows the box's own dimension: a two-dimensional box of 4 by 5 gives 20, while a
    // three-dimensional box with one zero extent gives 0.
    for (int k = 0; k < b.dimension; ++k) v *= b.maxCorner[k] - b.minCorner[k];
    return v;
}

void logBox(const SpTboxREC& b)
{
    SpTdbLCS* lcs = getActiveLcs();
    // These are working copies: toWorldPoint changes its argument in place, and b must keep its
    // coordinates along the active axes for the volume below.
    double lo[3] = {b.minCorner[0], b.minCorner[1], b.minCorner[2]};
    double hi[3] = {b.maxCorner[0], b.maxCorner[1], b.maxCorner[2]};
    SpTdbLCS::toWorldPoint(lcs, lo);
    SpTdbLCS::toWorldPoint(lcs, hi);
    const SpTwstr first(msgLog.formatPointInLcs(lo));
    const SpTwstr second(msgLog.formatPointInLcs(hi));
    msgLog.appendText(substituteArgs(loadString(kMsgCorners), first.buffer, second.buffer)).endLine();
    const SpTwstr volume(msgLog.formatMeasure(boxVolume(b), 3));
    msgLog.appendText(substituteArgs(loadString(kMsgBoxVolume), volume.buffer)).endLine();
}

// The coordinate system goes along with the box because the corners are measured along its axes,
// not the world's.
void drawBox(const SpTboxREC& b) { appendCosmetic(new SpTcosmeticBBOX(b, getActiveLcs())); }

} // namespace

SpTinspectMODELbbox::SpTinspectMODELbbox() : SpToper(kTitleModelBox, 0) { transparent = 1; }

bool SpTinspectMODELbbox::execute()
{
    SpTboxREC box(3);
    // The box and the found-or-empty result are both dropped here; the drawing and the log lines
    // are the whole outcome.
    reportModelExactBox(true, box);
    return false;
}

SpTinspectOBJECTbbox::SpTinspectOBJECTbbox() : SpToper(kTitleObjectBox, 1)
{
    transparent = 1;
    auto* pick = new SpTpickMETHOD(kAnyNumber, loadString(kPromptObjects));
    // Whole objects only: faces, edges and points are not in the list.
    for (int32_t type : {kTypeAssembly, kTypeBody, kTypePolygon, kTypeSurface, kTypeCurve})
        pick->allowedTypes.appendToList(type);
    addArg(pick);
}

bool SpTinspectOBJECTbbox::execute()
{
    SpTboxREC box(3);
    reportPickedExactBox(*this, true, box);
    return false;
}

bool reportModelExactBox(bool draw, SpTboxREC& out)
{
    SpTboxREC box(3);
    // With no current model the box stays as constructed, so the empty test below covers that case
    // together with a model that yields nothing.
    if (docData.currentModel) exactBoxOfModel(*docData.currentModel, box, getActiveLcs(), toleranceSettings);
    if (box.isEmpty()) {
        msgLog.appendText(loadString(kMsgEmptyBox)).endLine();
        return false;
    }
    // The caller's box is written only past the empty test, so it keeps its old value when the
    // result is false.
    out = box;
    if (draw) drawBox(box);
    logBox(box);
    displaySettings.flags |= kRedrawRequest;
    return true;
}

void reportPickedExactBox(const SpToper& operation, bool draw, SpTboxREC& out)
{
    SpTboxREC box(3);
    // Each occurrence is boxed separately under its own path and then merged, so one body picked
    // in two places of an assembly counts at both.
    forEachPickedOccurrence(operation, [&](SpTdbENTITY* entity, const SpTdrawPATH* path) {
        SpTboxREC one(3);
        // The pick's path is read-only here, so the box function gets a local copy; without a path
        // it gets null, not the address of that copy.
        SpTdrawPATH copy(path);
        exactBoxOfEntity(entity, one, path ? &copy : nullptr, getActiveLcs(), toleranceSettings);
        extendBoxByBox(&box, &one);
        return false;
    });
    if (draw) drawBox(box);
    out = box;
    logBox(box);
    displaySettings.flags |= kRedrawRequest;
}

// Each operation is reachable in two ways: the command id starts a new instance through the
// manager, while the title id hands a new instance to whoever asked for it.
void registerExactBoxCommands()
{
    registerCommand(kCmdModelBox, [] { operationManager.start(new SpTinspectMODELbbox); });
    registerCommand(kCmdObjectBox, [] { operationManager.start(new SpTinspectOBJECTbbox); });
    registerOperationForId(kTitleModelBox, []() -> SpToper* { return new SpTinspectMODELbbox; });
    registerOperationForId(kTitleObjectBox, []() -> SpToper* { return new SpTinspectOBJECTbbox; });
}
