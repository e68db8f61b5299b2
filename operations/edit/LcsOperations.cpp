// Creating and deleting local coordinate systems: from a part's placement, from an origin and two
// picked directions, and by picking; each new one becomes the active system.
#include "operations/edit/LcsOperations.h"

#include "display/CreatedEntity.h"
#include "display/DisplaySettings.h"
#include "display/ViewExtents.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/SpTpickDRAWvtices.h"
#include "display/pick/ViewNavigation.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "geometry/CurveShape.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/edit/SpTdeleteENT.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"
#include "operations/picks/PickFrames.h"
#include "operations/picks/PlaneMethods.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

// Builds a frame of twelve doubles, the origin followed by the x, y and z axes, and turns it into
// a coordinate system that becomes the active one. The frame comes either from the placement of a
// picked occurrence or from an origin and two directions. In the second case the directions are
// worked out by the entity filter, which stores them in the operation, and execute only reads them
// back. The origin therefore has to be picked first, as each direction is measured or drawn from
// it. Deletion works on the picked systems alone.
SpTflipHOOKS flipHooks;
void (*activeSystemChangedHook)() = nullptr;

void setActiveSystem(SpTdbLCS* lcs)
{
    // The context changes before the hook runs, so a hook that asks for the active system gets the
    // new one.
    glWindowContext.setActiveLCS(lcs);
    if (activeSystemChangedHook) activeSystemChangedHook();
}

namespace {

enum : int32_t {
    kPartTitle = 63004,
    kPartPrompt = 63005,
    kPickTitle = 62987,
    kOriginPrompt = 62988,
    kXPrompt = 62989,
    kYPrompt = 62990,
    kFrameFailed = 62991,
    kDeleteTitle = 62994,
    kDeletePrompt = 62365,
    kZeroDirection = 62681,
    kNotStraight = 62646,
    kCommandPart = 33195,
    kCommandPick = 33155,
    kCommandDelete = 33159,
};

// A unit axis differs from 1 by more than this: the placement scales.
constexpr double kUnitSlack = 1e-9;

// The next answer given ahead: "flip" turns the arrow once.
int32_t flipsGivenAhead(const double*, const double*)
{
    SpTwstr answer;
    return windowPorts.answers.take(answer) && answer.equalsText(u"flip") ? 1 : 0;
}

void logScale(const double scale[3])
{
    msgLog.appendInfoTag().appendNarrowText("The part's placement scales its axes by ");
    for (int k = 0; k < 3; ++k) {
        // Joins the three values as a phrase: scales 2, 2 and 1 come out as "2, 2 and 1".
        if (k > 0) msgLog.appendNarrowText(k == 1 ? ", " : " and ");
        char text[32];
        // to_chars writes no terminator, so one byte of the buffer is held back for it. The
        // shortest form of a double takes at most 24 characters, so the result always fits.
        const auto end = std::to_chars(text, text + sizeof text - 1, scale[k]).ptr;
        *end = 0;
        msgLog.appendNarrowText(text);
    }
    msgLog.appendNarrowText("; the coordinate system takes them at unit length.");
    msgLog.endLine();
}

// The new system joins the model, shows, and becomes the active one.
SpTdbLCS* addSystem(SpTdbMODEL& model, const double frame[12])
{
    // Activation comes last: by the time the hook runs, the system is already in the model and
    // registered as created.
    auto* lcs = new SpTdbLCS(frame, &model.names, nullptr);
    model.addLcs(lcs);
    registerCreatedEntity(lcs, true);
    setActiveSystem(lcs);
    return lcs;
}

// The origin: the first argument's last pick, placed by that argument's first path.
bool pickedOrigin(const SpToper& operation, double* origin)
{
    // The origin argument is built to take one pick, so its last item and its path 0 belong
    // together. Without a pick the function returns false and leaves origin unwritten.
    const SpTargLIST* inputs = operation.results(0);
    if (!inputs || inputs->count == 0) return false;
    const auto* item = static_cast<const SpTentARGitem*>(inputs->items[inputs->count - 1]);
    return pickedPointLocation(item, pickedItemPath(operation, 0, 0), origin);
}

// The straight curve the candidate stands on: a curve, an edge's curve or the picked segment of a
// composite curve (segments counted from 1); null for anything else.
const SpTgeomBSPLcrv* candidateCurve(const SpTentARGitem& candidate)
{
    const SpTdbENTITY* e = candidate.entity();
    if (e->type == kTypeCurve) return static_cast<const SpTdbTOPbsplCRV*>(e)->curve;
    if (e->type == kTypeEdge) return static_cast<const SpTdbEDGE*>(e)->curve;
    if (e->type != kTypeCompCrv) return nullptr;
    const auto* composite = static_cast<const SpTdbCOMPOSITE*>(e);
    const int32_t k = candidate.subNumber;
    // With three segments, numbers 1 to 3 select items 0 to 2, while 0 or 4 gives null. Only the
    // picked segment has to be straight, not the whole composite.
    if (k < 1 || k > composite->segments.count || !composite->segments.items[k - 1]) return nullptr;
    return composite->segments.items[k - 1]->curve;
}

bool isPointLike(const SpTentARGitem& candidate)
{
    const int32_t t = candidate.entity()->type;
    // A polygon picked with another subId is not a point and has no curve either, so
    // candidateDirection refuses it.
    return t == kTypePoint || t == kTypeVertex || (t == kTypePolygon && candidate.subId == 1);
}

// The candidate's direction from the origin, or along its straight curve; false (with the
// message) when it gives none.
bool candidateDirection(SpTentARGitem& candidate, const SpTdrawPATH* path, const double* origin, double* d)
{
    if (isPointLike(candidate)) {
        double at[3];
        if (!pickedPointLocation(&candidate, path, at)) return false;
        // From origin (1, 1, 0) a point at (4, 5, 0) gives (3, 4, 0), which normalizes to (0.6,
        // 0.8, 0). A point on the origin leaves a zero vector, which has no direction and is
        // refused with a message.
        for (int k = 0; k < 3; ++k) d[k] = at[k] - origin[k];
        if (normalizeVector(d, d, 3) == kVecOk) return true;
        msgLog.appendStringId(kZeroDirection);
        msgLog.endLine();
        return false;
    }
    const SpTgeomBSPLcrv* curve = candidateCurve(candidate);
    if (!curve) return false;
    int kind = 0;
    // The call fills d with the curve's direction, which counts only when kind comes back as 4;
    // any other outcome is reported as not straight.
    if (!planeOfControlPolygon(*curve, d, &kind, toleranceSettings.computationalAccuracy) || kind != 4) {
        msgLog.appendStringId(kNotStraight);
        msgLog.endLine();
        return false;
    }
    // The curve is stored in its part's own coordinates, so its direction must be turned by the
    // occurrence's placement to match the origin, which is already placed. Without a placement it
    // only needs unit length.
    SpTrefHOLDER<SpTviewMATRIX> placed(makePathTransform(path));
    if (placed) return placed->transformDirection(d, 3) == kVecOk;
    return normalizeVector(d, d, 3) == kVecOk;
}

bool directionFilter(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation)
{
    // Argument 0 is the origin, so arguments 1 and 2 become axis 0 (x) and axis 1 (y reference).
    return operation && pickLcsDirection(candidate, path, operation, operation->currentArg - 1);
}

bool boxWithin(const SpTboxREC& inner, const SpTboxREC& outer)
{
    // Touching the outer box still counts as inside; sticking out on a single side of one axis is
    // enough to fail.
    for (int k = 0; k < 3; ++k)
        if (inner.minCorner[k] < outer.minCorner[k] || inner.maxCorner[k] > outer.maxCorner[k]) return false;
    return true;
}

} // namespace

void placementFrame(const SpTdrawPATH* path, double frame[12], double scale[3])
{
    static const double world[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Both outputs get their defaults first, so the return without a placement already hands back
    // a complete frame and unit scale.
    std::copy(world, world + 12, frame);
    std::fill(scale, scale + 3, 1.0);
    SpTrefHOLDER<SpTviewMATRIX> placed(makePathTransform(path));
    if (!placed) return;
    for (int k = 0; k < 3; ++k) {
        // Row 3 of the matrix is the translation and rows 0 to 2 are the images of the axes, so
        // m[1][2], the z component of y, lands in frame[8].
        frame[k] = placed->m[3][k];
        for (int axis = 0; axis < 3; ++axis) frame[3 + 3 * axis + k] = placed->m[axis][k];
    }
    double* x = frame + 3;
    double* y = frame + 6;
    double* z = frame + 9;
    const double* axes[3] = {x, y, z};
    // The lengths must be measured here, because completing the frame below overwrites the axes
    // with unit ones.
    for (int axis = 0; axis < 3; ++axis)
        scale[axis] = std::sqrt(axes[axis][0] * axes[axis][0] + axes[axis][1] * axes[axis][1] + axes[axis][2] * axes[axis][2]);
    // A scaled or sheared placement still gives a right-angled frame of unit axes: x kept, z
    // across x and y, y across z and x. A mirrored one keeps its z side.
    double givenZ[3] = {z[0], z[1], z[2]};
    // Axes that span no right-angled frame, such as a flattened placement with x and y parallel,
    // put the whole frame back to the world one, origin included.
    if (completeOrthonormalFrame(x, y, z) != kVecOk) {
        std::copy(world, world + 12, frame);
        return;
    }
    // With x (1, 0, 0), y (0, 1, 0) and a mirrored z of (0, 0, -1), the completed z is (0, 0, 1).
    // The dot product of -1 turns it back, so the resulting frame is left-handed.
    if (z[0] * givenZ[0] + z[1] * givenZ[1] + z[2] * givenZ[2] < 0)
        for (int k = 0; k < 3; ++k) z[k] = -z[k];
}

SpTcrLCSpart::SpTcrLCSpart() : SpToper(kPartTitle, 1)
{
    auto* pick = new SpTpickMETHOD(1, loadString(kPartPrompt));
    pick->allowedTypes.appendToList(kTypeBody);
    pick->allowedTypes.appendToList(kTypePolygon);
    addArg(pick);
}

bool SpTcrLCSpart::execute()
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model || !hasInput(0)) return false;
    SpTboxREC shown;
    // Measured before the system is added, so that the test below compares it with what was shown
    // without it.
    computeViewExtents(shown);
    const SpTdrawPATH* path = pickedItemPath(*this, 0, inputCount(0) - 1);
    double frame[12];
    double scale[3];
    placementFrame(path && !path->empty() ? path : nullptr, frame, scale);
    // The slack keeps rounding noise out of the log: a scale of 1.0000000001 passes silently, a
    // scale of 2 is reported.
    if (std::abs(scale[0] - 1) > kUnitSlack || std::abs(scale[1] - 1) > kUnitSlack || std::abs(scale[2] - 1) > kUnitSlack)
        logScale(scale);
    SpTdbLCS* lcs = addSystem(*model, frame);
    bool callerFrees = false;
    // The call reports through callerFrees whether the box belongs to this function, so it is
    // deleted only then, and only after the comparison has used it.
    SpTboxREC* own = lcs->getBoundingBox(callerFrees, false, nullptr);
    if (windowPorts.view) windowPorts.view->updateProjectionDepth();
    if (own && !boxWithin(*own, shown)) setStandardView(0, true);
    if (callerFrees) delete own;
    displaySettings.flags |= kRedrawRequest;
    return false;
}

SpTcrLCSpick::SpTcrLCSpick() : SpToper(kPickTitle, 3)
{
    // The order of the arguments matters: pickedOrigin reads argument 0, and directionFilter
    // derives the axis from the argument's position.
    addArg(new SpTpickALLptVTXmethod(1, loadString(kOriginPrompt), true));
    for (int32_t prompt : {kXPrompt, kYPrompt}) {
        auto* direction = new SpTpickALL1DptsMETHOD(1, loadString(prompt), true);
        direction->allowedTypes.appendToList(kTypeCompCrv);
        direction->entityFilter = directionFilter;
        addArg(direction);
    }
}

SpTcrLCSpick::~SpTcrLCSpick()
{
    removeVertexMarkers(false);
}

bool SpTcrLCSpick::execute()
{
    SpTdbMODEL* model = docData.currentModel;
    double frame[12];
    // The origin goes straight into the first three numbers of the frame.
    if (!model || !pickedOrigin(*this, frame)) return false;
    std::copy(xDirection, xDirection + 3, frame + 3);
    std::copy(yReferenceDirection, yReferenceDirection + 3, frame + 6);
    // The y direction is only a reference. With x (1, 0, 0) and y reference (1, 1, 0), z becomes
    // (0, 0, 1) and y is squared up to (0, 1, 0). Parallel directions span no plane, so the user
    // is warned and nothing is added.
    if (completeOrthonormalFrame(frame + 3, frame + 6, frame + 9) != kVecOk) {
        if (windowPorts.messages) windowPorts.messages->showWarning(loadString(kFrameFailed));
        return false;
    }
    addSystem(*model, frame);
    displaySettings.flags |= kRedrawRequest;
    return false;
}

bool pickLcsDirection(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation, int32_t axis)
{
    // A null operation or one of another class gives a null cast and is refused, since only
    // SpTcrLCSpick has the fields written below.
    auto* lcsPick = dynamic_cast<SpTcrLCSpick*>(operation);
    double origin[3];
    if (!candidate || !candidate->entity() || !lcsPick || !pickedOrigin(*lcsPick, origin)) return false;
    double d[3];
    if (!candidateDirection(*candidate, path && !path->empty() ? path : nullptr, origin, d)) return false;
    const bool asked = flipHooks.askFlips != nullptr;
    const int32_t flips = asked ? flipHooks.askFlips(origin, d) : flipsGivenAhead(origin, d);
    // Only the parity counts: two flips cancel out and three equal one.
    if (flips % 2 != 0)
        for (double& v : d) v = -v;
    // The dialog leaves its own arrow: a second would stand on it.
    if (!asked) addVectorArrow(origin, d, true);
    // The direction is stored only after every refusal above has been passed, so a refused
    // candidate leaves the earlier one in place. Any axis other than 0 writes the y reference.
    std::copy(d, d + 3, axis == 0 ? lcsPick->xDirection : lcsPick->yReferenceDirection);
    return true;
}

SpTdeleteLCS::SpTdeleteLCS() : SpToper(kDeleteTitle, 1)
{
    auto* pick = new SpTpickMETHOD(kAnyNumber, loadString(kDeletePrompt));
    pick->allowedTypes.appendToList(kTypeLcs);
    addArg(pick);
}

bool SpTdeleteLCS::execute()
{
    SpTdbMODEL* model = docData.currentModel;
    const SpTargLIST* picks = results(0);
    // Without a model or a pick list the loop does not run, and null items or entities of another
    // type are passed over.
    for (int32_t i = 0; model && picks && i < picks->count; ++i) {
        SpTdbENTITY* e = picks->items[i] ? static_cast<SpTentARGitem*>(picks->items[i])->entity() : nullptr;
        if (e && e->type == kTypeLcs) removeOccurrence(nullptr, e, model);
    }
    displaySettings.flags |= kRedrawRequest;
    return false;
}

void registerLcsCommands()
{
    registerCommand(kCommandPart, [] { operationManager.start(new SpTcrLCSpart); });
    registerCommand(kCommandPick, [] { operationManager.start(new SpTcrLCSpick); });
    registerCommand(kCommandDelete, [] { operationManager.start(new SpTdeleteLCS); });
    registerOperationForId(kPartTitle, []() -> SpToper* { return new SpTcrLCSpart; });
    registerOperationForId(kPickTitle, []() -> SpToper* { return new SpTcrLCSpick; });
    registerOperationForId(kDeleteTitle, []() -> SpToper* { return new SpTdeleteLCS; });
}
