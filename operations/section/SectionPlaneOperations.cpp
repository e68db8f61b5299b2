// The section-plane operations: the plane of each way (view, defined plane, point and axis, typed
// point and normal), the cross-section dialog as the last argument, the clipping-plane dialog made
// at once, the dialogs' buttons and the closing of the plane.
#include "operations/section/SectionPlaneOperations.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/TypedInputDialogs.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/edit/SpTchangeCOA.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"
#include "operations/picks/PlaneMethods.h"
#include "operations/section/SectionPlaneControls.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The axis is added to the two point-and-axis ids, so the three values from each must stay free
// for X, Y and Z: 61276 to 61278 and 62981 to 62983. The title ids also serve as the keys under
// which the operations are registered.
enum : int32_t {
    kCurrentViewTitle = 61274,
    kDefinePlaneTitle = 61275,
    kPointAxisTitle = 61276, // X; Y and Z follow
    kEnterXyzTitle = 61279,
    kClipDefinePlaneTitle = 62980,
    kClipPointAxisTitle = 62981,
    kClipEnterXyzTitle = 62985,
    kSelectFromDialogPrompt = 62359,
    kPlaneCentrePrompt = 62360,
    kPositionAndNormalPrompt = 62361,
    kNoObjects = 62594,
    kPlaneExists = 62979,
    kNotInShowMode = 63074,
};

// The XSection Plane menu (way 1 to 5, then Enter XYZ) and the Clipping Plane menu.
constexpr int32_t kCrossSectionCommands[] = {33011, 33012, 33013, 33014, 33015};
constexpr int32_t kCrossSectionXyzCommand = 33027;
// Parallel to the cross-section list: index 0 is way 1 in both. These ids are not consecutive, so
// the way cannot be computed from the id.
constexpr int32_t kClippingCommands[] = {33130, 33139, 33133, 33135, 33137};
constexpr int32_t kClippingXyzCommand = 33141;

// The operation whose cross-section dialog is open, and the clipping-plane dialog: at most one of
// the two exists.
SpTclipOPER* activeSection = nullptr;
// Owned here and not by an operation, because the clipping operations end as soon as they have
// opened the dialog. The cross-section dialog, in contrast, belongs to its operation.
std::unique_ptr<SpTxsecDIALOG> clippingDialog;

void redraw()
{
    if (windowPorts.view) windowPorts.view->redrawView();
}

void warn(int32_t id)
{
    if (windowPorts.messages) windowPorts.messages->showWarning(loadString(id));
}

bool sectionPlaneExists() { return activeSection || clippingDialog; }

// ---- the plane of each way -----------------------------------------------------------------

// The typed point and direction, given in the active system, in world coordinates.
bool typedPlane(const SpToper& operation, double* point, double* normal)
{
    const SpTargLIST* list = operation.results(0);
    double values[6];
    int32_t n = 0;
    for (int32_t i = 0; list && i < list->count && n < 6; ++i)
        if (list->items[i] && list->items[i]->kind == kItemReal)
            values[n++] = static_cast<SpTdblARGitem*>(list->items[i])->value;
    if (n < 6) return false;
    std::copy(values, values + 3, point);
    std::copy(values + 3, values + 6, normal);
    SpTdbLCS::toWorldPoint(getActiveLcs(), point);
    SpTdbLCS::toWorldVector(getActiveLcs(), normal);
    return true;
}

// The picked point entity's or vertex's position on the occurrence it was picked on.
bool pickedPoint(const SpToper& operation, double* point)
{
    const SpTargLIST* picks = operation.results(0);
    const SpTargITEM* item = picks && picks->count > 0 ? picks->items[picks->count - 1] : nullptr;
    if (!item || (item->kind != kItemEntity && item->kind != kItemPickPoint)) return false;
    const SpTdbENTITY* entity = static_cast<const SpTentARGitem*>(item)->entity();
    if (!entity) return false;
    if (entity->type == kTypePoint) {
        const double* p = static_cast<const SpTdbTOPpt*>(entity)->point;
        std::copy(p, p + 3, point);
    } else if (entity->type == kTypeVertex) {
        const double* p = static_cast<const SpTdbVERTEX*>(entity)->position;
        std::copy(p, p + 3, point);
    } else {
        return false;
    }
    const auto* pick = static_cast<const SpTpickMETHOD*>(operation.method(0));
    // The stored position does not know through which occurrence it was picked, so the path of
    // that same pick supplies the transform. Without a transform the position stands as it is.
    SpTrefHOLDER<SpTviewMATRIX> transform(makePathTransform(pick->pickedPath(picks->count - 1)));
    if (transform) transform->transformPoint(point);
    return true;
}

// The axis (0 x, 1 y, 2 z) of the active system in world coordinates.
void systemAxis(int32_t axis, double* normal)
{
    std::fill(normal, normal + 3, 0.0);
    // An axis outside 0 to 2 is clamped and does not write past the array: 5 is taken as z.
    normal[std::clamp(axis, 0, 2)] = 1.0;
    SpTdbLCS::toWorldVector(getActiveLcs(), normal);
}

// The direction into the screen in model coordinates; a run without a view looks along -z.
void viewNormal(double* normal)
{
    SpTviewMATRIX inverse;
    double modelView[16];
    setIdentityMatrix(4, modelView);
    // The matrix is set to identity again when the read fails, since a failed read may already
    // have written part of it.
    if (!viewMatrixHooks.read || !viewMatrixHooks.read(modelView)) setIdentityMatrix(4, modelView);
    if (!invertMatrix(4, modelView, 4, &inverse.m[0][0])) inverse = SpTviewMATRIX();
    normal[0] = normal[1] = 0.0;
    normal[2] = -1.0;
    inverse.transformNormal(normal);
}

// A zero or NaN length gives false and leaves the vector unchanged. The openers rely on this to
// give up before they close anything.
bool unitNormal(double* normal)
{
    const double n = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (!(n > 0.0)) return false;
    for (int i = 0; i < 3; ++i) normal[i] /= n;
    return true;
}

// ---- the two dialogs ---------------------------------------------------------------------

void openSectionDialog(SpToper* operation)
{
    auto* section = static_cast<SpTclipOPER*>(operation);
    // A resumption after a transparent operation: the dialog is there already.
    if (section->dialog) {
        if (sectionWindowPort) sectionWindowPort->enable(true);
        return;
    }
    double point[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
    // False does not stop the opening: the current-view operation supplies a normal only, and the
    // dialog is then made with a null point.
    const bool hasPoint = section->planePoint(point, normal);
    if (!unitNormal(normal)) return;
    // Closes the plane of any earlier operation or clipping dialog before the new one is recorded,
    // which keeps the two kinds exclusive.
    closeSectionPlane();
    section->dialog = std::make_unique<SpTclipDIALOG>(docData.currentModel, displayedSectionBox(), hasPoint ? point : nullptr,
                                                      normal, section->outputSystem());
    activeSection = section;
    // Points into the dialog's record, so the renderer follows later changes of the plane. The
    // pointer has to be cleared before the dialog is destroyed, as closeSectionPlane does.
    glWindowContext.activeClipPlane = section->dialog->record.plane;
    if (sectionWindowPort) sectionWindowPort->open(0);
    redraw();
}

void sectionDialogState(uint8_t state, SpTmodalessMETHOD*)
{
    // Suspended (1), the dialog's window is disabled; cancelled (0), the plane closes.
    if (state == 1 && activeSection && sectionWindowPort) sectionWindowPort->enable(false);
    // Does nothing if the plane is already closed, because closeSectionPlane returns at once when
    // no dialog exists.
    if (state == 0) closeSectionPlane();
}

// The point may be null, as it is for the current view. The caller's normal is made unit length in
// place, and a zero one returns before the open plane is closed.
void openClippingPlane(const double* point, double* normal)
{
    if (!unitNormal(normal)) return;
    closeSectionPlane();
    clippingDialog = std::make_unique<SpTxsecDIALOG>(displayedSectionBox(), point, normal);
    glWindowContext.activeClipPlane = clippingDialog->record.plane;
    if (sectionWindowPort) sectionWindowPort->open(1);
    redraw();
}

// Has to be added last: planePoint reads argument 0, so the plane, the point or the typed values
// must come before the dialog.
void addDialogArgument(SpToper& operation)
{
    SpTrefHOLDER<SpTargMETHOD> dialog(
        new SpTmodalessMETHOD(loadString(kSelectFromDialogPrompt), 1, openSectionDialog, sectionDialogState));
    operation.addArg(dialog.get());
}

void addTypedArgument(SpToper& operation)
{
    // Six values are asked for, three for the position and three for the normal, which is the
    // number typedPlane insists on.
    SpTrefHOLDER<SpTargMETHOD> typed(new SpTmodalessMETHOD(loadString(kPositionAndNormalPrompt), 6,
                                                           openPointDirectionDialog, pointDirectionDialogState));
    operation.addArg(typed.get());
}

void addPointArgument(SpToper& operation)
{
    SpTrefHOLDER<SpTargMETHOD> pick(new SpTpickALLptVTXmethod(1, loadString(kPlaneCentrePrompt), false));
    operation.addArg(pick.get());
}

void addPlaneArgument(SpToper& operation)
{
    SpTrefHOLDER<SpTargMETHOD> plane(new SpTplaneMETHOD(false, nullptr));
    operation.addArg(plane.get());
}

// Nothing to show a plane through: the warning, and false.
bool somethingDisplayed()
{
    if (!displayedSectionBox().isEmpty()) return true;
    warn(kNoObjects);
    return false;
}

// True means refused, with the warning already given. This is the opposite sense of
// somethingDisplayed, so callers negate only the latter.
bool showOnlyMode()
{
    if (!(displaySettings.displayMode & (kShowView | kShowDrawing))) return false;
    warn(kNotInShowMode);
    return true;
}

bool clippingRefused()
{
    if (!sectionPlaneExists()) return false;
    warn(kPlaneExists);
    return true;
}

} // namespace

// ---- operations ------------------------------------------------------------------------------

SpTclipOPER::~SpTclipOPER()
{
    // The body runs while the dialog member still exists, so the window can be closed and the clip
    // plane pointer cleared in order. Without this, activeSection and the renderer would keep
    // pointing into a destroyed operation.
    if (activeSection == this) closeSectionPlane();
}

// The dialog is the only argument, so there is nothing to pick and the plane comes from the view
// at the moment the dialog opens.
SpTclipPLANEcurrentVIEW::SpTclipPLANEcurrentVIEW() : SpTclipOPER(kCurrentViewTitle, 1) { addDialogArgument(*this); }

bool SpTclipPLANEcurrentVIEW::planePoint(double*, double* normal) const
{
    viewNormal(normal);
    return false;
}

SpTclipPLANEdefinePLANE::SpTclipPLANEdefinePLANE() : SpTclipOPER(kDefinePlaneTitle, 2)
{
    addPlaneArgument(*this);
    addDialogArgument(*this);
}

bool SpTclipPLANEdefinePLANE::planePoint(double* point, double* normal) const
{
    return planeArgumentResult(*this, 0, point, normal);
}

// The title follows the axis: 1 gives 61277. The axis must be 0 to 2, since 3 would land on the
// title of the typed operation.
SpTclipPLANEptAXIS::SpTclipPLANEptAXIS(int32_t a) : SpTclipOPER(kPointAxisTitle + a, 2), axis(a)
{
    addPointArgument(*this);
    addDialogArgument(*this);
}

bool SpTclipPLANEptAXIS::planePoint(double* point, double* normal) const
{
    systemAxis(axis, normal);
    return pickedPoint(*this, point);
}

// Only with the z axis as normal is the plane parallel to the active system's xy plane. The x and
// y cases return null.
const SpTdbLCS* SpTclipPLANEptAXIS::outputSystem() const { return axis == 2 ? getActiveLcs() : nullptr; }

SpTclipPLANEenterXYZ::SpTclipPLANEenterXYZ() : SpTclipOPER(kEnterXyzTitle, 2)
{
    addTypedArgument(*this);
    addDialogArgument(*this);
}

bool SpTclipPLANEenterXYZ::planePoint(double* point, double* normal) const
{
    return typedPlane(*this, point, normal);
}

SpTxsecPLANEdefinePLANE::SpTxsecPLANEdefinePLANE() : SpToper(kClipDefinePlaneTitle, 1)
{
    // Marks the operation as transparent, like the other two clipping operations. A cross-section
    // argument can be suspended by such an operation and resumed after it.
    transparent = 1;
    addPlaneArgument(*this);
}

// Returns false whether or not a plane was opened. The dialog is kept in clippingDialog, so it
// outlasts this operation.
bool SpTxsecPLANEdefinePLANE::execute()
{
    double point[3], normal[3];
    if (planeArgumentResult(*this, 0, point, normal)) openClippingPlane(point, normal);
    return false;
}

SpTxsecPLANEptAXIS::SpTxsecPLANEptAXIS(int32_t a) : SpToper(kClipPointAxisTitle + a, 1), axis(a)
{
    transparent = 1;
    addPointArgument(*this);
}

bool SpTxsecPLANEptAXIS::execute()
{
    double point[3], normal[3];
    // The axis is turned into world coordinates here, at execution, so the system active at this
    // moment counts and not the one at the start of the operation.
    systemAxis(axis, normal);
    if (pickedPoint(*this, point)) openClippingPlane(point, normal);
    return false;
}

SpTxsecPLANEenterXYZ::SpTxsecPLANEenterXYZ() : SpToper(kClipEnterXyzTitle, 1)
{
    transparent = 1;
    addTypedArgument(*this);
}

bool SpTxsecPLANEenterXYZ::execute()
{
    double point[3], normal[3];
    if (typedPlane(*this, point, normal)) openClippingPlane(point, normal);
    return false;
}

// ---- dialogs and commands --------------------------------------------------------------------

SpTclipDIALOG* activeCrossSectionDialog()
{
    return activeSection ? activeSection->dialog.get() : nullptr;
}

SpTxsecDIALOG* activeClippingDialog() { return clippingDialog.get(); }

// Closes whichever dialog is open and returns quietly when there is none, so operations, callbacks
// and destructors may call it without asking first.
void closeSectionPlane()
{
    if (!sectionPlaneExists()) return;
    // The window reads the dialog's state: it goes first.
    if (sectionWindowPort) sectionWindowPort->close();
    // Cleared before either dialog goes, because it points into the record of one of them.
    glWindowContext.activeClipPlane = nullptr;
    clippingDialog.reset();
    // activeSection is emptied before the dialog is destroyed, so code reached from that
    // destruction no longer finds an open section.
    if (SpTclipOPER* section = std::exchange(activeSection, nullptr)) section->dialog.reset();
    redraw();
}

bool sectionDialogHasButton(int32_t id)
{
    if (activeSection) return SpTclipDIALOG::hasButton(id);
    return clippingDialog && SpTxsecDIALOG::hasButton(id);
}

// True means that the press was dealt with, even if the offset field held no number and nothing
// moved. False, with a reason, is given only when no dialog is open or the open one lacks the
// button.
bool pressSectionButton(int32_t id, std::string& reason)
{
    if (!sectionPlaneExists()) {
        reason = "no section-plane dialog is open";
        return false;
    }
    if (!sectionDialogHasButton(id)) {
        reason = std::string(activeSection ? "the cross-section" : "the clipping-plane") + " dialog has no button " +
                 std::to_string(id);
        return false;
    }
    // Update Plane reads the window's offset field first; a field without a number stops it.
    double typed = 0.0;
    // The two dialogs have their own button ids, so the id is compared with that of the dialog
    // that is open.
    const bool updatePlane = id == (clippingDialog ? int32_t(kXsecUpdatePlane) : int32_t(kClipUpdatePlane));
    // Without a window the offset already stored in the dialog is used, which lets a batch run set
    // it directly.
    if (updatePlane && sectionWindowPort) {
        if (!sectionWindowPort->readOffset(typed)) return true;
        if (clippingDialog) clippingDialog->offset = typed;
        else activeSection->dialog->offset = typed;
    }
    if (clippingDialog) {
        if (id == kXsecDone) closeSectionPlane();
        else clippingDialog->pressButton(id);
        refreshSectionWindow();
        return true;
    }
    // Cancel cancels the operation, whose state callback closes the plane.
    if (id == kClipCancel) {
        operationManager.cancel(nullptr);
        return true;
    }
    if (id != kClipDone) {
        activeSection->dialog->pressButton(id);
        refreshSectionWindow();
        return true;
    }
    // The pointer is kept because closeSectionPlane clears activeSection. The section must be
    // finished before that call too, since closing destroys the dialog that does the work.
    SpTclipOPER* section = activeSection;
    section->modelChanged = section->dialog->finishCrossSection() ? 1 : 0;
    closeSectionPlane();
    // The dialog was the last argument: the operation finishes.
    if (operationManager.currentOperation() == section) operationManager.nextArgument();
    return true;
}

// An open plane of either kind is closed first, and this happens even if way 1 is then refused for
// an empty display. Only way 1 needs that check here, as the others wait for a pick. Ways 3 to 5
// become axes 0 to 2.
void startCrossSection(int32_t way)
{
    if (showOnlyMode()) return;
    closeSectionPlane();
    if (way == 1 && !somethingDisplayed()) return;
    if (way == 1) operationManager.start(new SpTclipPLANEcurrentVIEW);
    else if (way == 2) operationManager.start(new SpTclipPLANEdefinePLANE);
    else if (way >= 3 && way <= 5) operationManager.start(new SpTclipPLANEptAXIS(way - 3));
}

void startCrossSectionXYZ()
{
    // Both checks come before the closing, so a refusal leaves an open plane as it is.
    if (showOnlyMode() || !somethingDisplayed()) return;
    closeSectionPlane();
    operationManager.start(new SpTclipPLANEenterXYZ);
}

// Unlike the cross-section commands, this one does not replace an open plane but refuses with a
// warning. Way 1 opens the dialog directly, without an operation, because the view already gives
// the normal and the point is passed as null.
void startClippingPlane(int32_t way)
{
    if (clippingRefused()) return;
    if (way == 1) {
        if (!somethingDisplayed()) return;
        double normal[3];
        viewNormal(normal);
        openClippingPlane(nullptr, normal);
    } else if (way == 2) {
        operationManager.start(new SpTxsecPLANEdefinePLANE);
    } else if (way >= 3 && way <= 5) {
        operationManager.start(new SpTxsecPLANEptAXIS(way - 3));
    }
}

void startClippingPlaneXYZ()
{
    if (clippingRefused() || !somethingDisplayed()) return;
    operationManager.start(new SpTxsecPLANEenterXYZ);
}

void registerSectionPlaneCommands()
{
    // Handlers take no arguments: one per way.
    static constexpr void (*crossSection[])() = {
        [] { startCrossSection(1); }, [] { startCrossSection(2); }, [] { startCrossSection(3); },
        [] { startCrossSection(4); }, [] { startCrossSection(5); }};
    static constexpr void (*clipping[])() = {
        [] { startClippingPlane(1); }, [] { startClippingPlane(2); }, [] { startClippingPlane(3); },
        [] { startClippingPlane(4); }, [] { startClippingPlane(5); }};
    // Index i stands for way i + 1 in all four arrays, so their orders must stay in step.
    for (int i = 0; i < 5; ++i) {
        registerCommand(kCrossSectionCommands[i], crossSection[i]);
        registerCommand(kClippingCommands[i], clipping[i]);
    }
    registerCommand(kCrossSectionXyzCommand, startCrossSectionXYZ);
    registerCommand(kClippingXyzCommand, startClippingPlaneXYZ);
    // Lets the operations be created from their title id as well. Each axis needs its own entry
    // because the creating functions take no arguments. The clipping plane of the current view has
    // none, since no operation stands behind it.
    registerOperationForId(kCurrentViewTitle, []() -> SpToper* { return new SpTclipPLANEcurrentVIEW; });
    registerOperationForId(kDefinePlaneTitle, []() -> SpToper* { return new SpTclipPLANEdefinePLANE; });
    registerOperationForId(kPointAxisTitle, []() -> SpToper* { return new SpTclipPLANEptAXIS(0); });
    registerOperationForId(kPointAxisTitle + 1, []() -> SpToper* { return new SpTclipPLANEptAXIS(1); });
    registerOperationForId(kPointAxisTitle + 2, []() -> SpToper* { return new SpTclipPLANEptAXIS(2); });
    registerOperationForId(kEnterXyzTitle, []() -> SpToper* { return new SpTclipPLANEenterXYZ; });
    registerOperationForId(kClipDefinePlaneTitle, []() -> SpToper* { return new SpTxsecPLANEdefinePLANE; });
    registerOperationForId(kClipPointAxisTitle, []() -> SpToper* { return new SpTxsecPLANEptAXIS(0); });
    registerOperationForId(kClipPointAxisTitle + 1, []() -> SpToper* { return new SpTxsecPLANEptAXIS(1); });
    registerOperationForId(kClipPointAxisTitle + 2, []() -> SpToper* { return new SpTxsecPLANEptAXIS(2); });
    registerOperationForId(kClipEnterXyzTitle, []() -> SpToper* { return new SpTxsecPLANEenterXYZ; });
}
