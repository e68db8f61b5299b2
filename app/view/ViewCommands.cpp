// The view's commands in the command table.
#include "app/view/ViewCommands.h"
#include "app/dialogs/SelectListDialogs.h"

#include "app/dialogs/ColorChooser.h"
#include "app/dialogs/SpTcolrFINESSW.h"
#include "app/dialogs/SpTcustomVIEW.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/WindowPrompts.h"
#include "app/startup/CQuarvexApp.h"
#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewState.h"
#include "display/pick/ViewNavigation.h"
#include "display/pick/WindowPorts.h"
#include "display/render/FrameRender.h"
#include "display/render/GlRenderState.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/edit/LcsOperations.h"
#include "operations/edit/SpTchangeCOA.h"
#include "operations/edit/SpTsetENTcolOP.h"
#include "operations/edit/SpTblankENTITIES.h"
#include "operations/framework/CommandTable.h"

#include <wx/menu.h>
#include <wx/utils.h>

#include <GL/gl.h>

#include <algorithm>
#include <filesystem>

namespace {

// Connects view commands to the code that changes the camera, the colours, the line width and what
// is shown. registerViewCommands installs the matrix hooks and then enters the handlers in the
// command table; viewCommandIds lists the ids, viewCommandCheck reports toggle states, and
// buildBackgroundMenu builds a menu from the same ids and tables. Handlers that draw first make
// the OpenGL context current through viewReady, and changes that affect the model's display lists
// rebuild them before the redraw. State lives in the shared viewState, displaySettings and
// colorTable.
constexpr int32_t kSingleSelection = 32843;
// Degrees of one Rotate X, Y or Z.
constexpr double kScreenTurn = 15.0;

// The frame's commands and the background menu's items, which run the frame's; the menu's text of
// the last keeps its typo.
const struct {
    int32_t command, item;
    const char *text, *menuText;
} kStandardViews[] = {
    {kCommandFront, kMenuFront, "Front (-Z)", "Front (-Z)"},
    {kCommandBack, kMenuBack, "Back (+Z)", "Back (+Z)"},
    {kCommandLeft, kMenuLeft, "Left (+X)", "Left (+X)"},
    {kCommandRight, kMenuRight, "Right (-X)", "Right (-X)"},
    {kCommandTop, kMenuTop, "Top (-Y)", "Top (-Y)"},
    {kCommandBottom, kMenuBottom, "Bottom (+Y)", "Bottom (+Y)"},
    {kCommandIsometric, kMenuIsometric, "Isometric", "Isometric"},
    {kCommandAnisometric, kMenuAnisometric, "Anisometric", "Anisometirc"},
};

// Rows must stay in ascending order of width, because lineWidthItemFor takes the first one that
// fits.
const struct {
    int32_t item;
    double width;
    const char* text;
} kLineWidths[] = {{33235, 0.5, ".5"}, {33236, 1.0, "1."}, {33237, 1.5, "1.5"},
                   {33238, 2.0, "2."}, {33239, 2.5, "2.5"}, {33240, 3.0, "3."}};

// A null text becomes an empty string.
wxString fromUtf16(const char16_t* text)
{
    return wxString::FromUTF8(utf16ToUtf8(text ? text : u""));
}

// Besides testing, this makes the view's context current, so OpenGL calls that follow a true
// result reach the right window. On false the callers skip their drawing.
bool viewReady()
{
    return glWindowContext.makeCurrent();
}

// Sets the view, redraws, and then adjusts the rotation mode. Fit falls through both branches
// below and so keeps the mode the user had.
void showStandardView(int32_t code)
{
    if (!viewReady()) return;
    setStandardView(code, false);
    redrawView();
    // The axis views turn in the screen plane only; the isometric ones turn freely.
    if (code == kViewIsometric || code == kViewAnisometric) displaySettings.flags &= ~kRotateInScreenPlane;
    else if (code != kViewFit) displaySettings.flags |= kRotateInScreenPlane;
}

// Both flags are read before anything changes them, since the calls below may alter them. With box
// pick and box zoom both on, the mouse state is cleared; with box pick alone, single selection is
// run first and the zoom is armed after it; otherwise the zoom is simply switched on or off.
void toggleBoxZoom()
{
    const bool region = viewState.hasMouse(kMouseBoxPick);
    const bool on = viewState.hasMouse(kMouseBoxZoom);
    if (region && on) {
        viewState.clearMouse(0x1e | kMouseMoved);
    } else if (region) {
        runCommand(kSingleSelection);
        armBoxZoom();
    } else if (on) {
        disarmBoxZoom();
    } else {
        armBoxZoom();
    }
}

void rotateAboutScreenAxis(int32_t axis)
{
    if (!viewReady()) return;
    // Shift reverses the turn, giving -15 degrees instead of 15, except while the drag flag is
    // set, when Shift has no effect here.
    const bool back = wxGetKeyState(WXK_SHIFT) && !viewState.hasMouse(kMouseDrag);
    rotateViewAboutAxis(axis, back ? -kScreenTurn : kScreenTurn);
}

void showAboutMouse()
{
    askUser(fromUtf16(loadString(62437)), wxOK | wxICON_INFORMATION);
}

void openUsersManual()
{
    if (openUserManual()) return;
    std::error_code error;
    // The overload with an error code reports a failure without throwing, so the message still
    // appears. It names the full path where the manual was expected.
    const std::filesystem::path page = std::filesystem::absolute(programFilePath("manual.htm"), error);
    const SpTwstr text = formatMessage(62728, SpTwstr::fromUtf8(page.string()).buffer);
    askUser(fromUtf16(text.buffer), wxOK | wxICON_INFORMATION);
}

// The whole model again, everything unhidden, refitted in the orientation it has; the view left is
// remembered unless a drawing was shown alone.
void showAllButDrawings()
{
    // Read before the reset below, which may change the mode; setStandardView needs to know what
    // was shown until now.
    const int32_t before = displaySettings.displayMode;
    resetModelDisplayItems();
    // Paired with endWaitCursor at the end. An early return added between the two would leave the
    // wait cursor on.
    glWindowContext.beginWaitCursor();
    unblankAll();
    // The open tree's hidden icons go with what they stood for.
    if (SpTassemblyTREEport* tree = glWindowContext.theAssemblyDialog) tree->resetNodeIcons();
    if (viewReady()) {
        // The lists are rebuilt while the context is current and before the fit and the redraw, so
        // both work with the unhidden model.
        if (docData.currentModel) docData.currentModel->rebuildDisplayList();
        setStandardView(kViewFit, before != kShowDrawing);
        redrawView();
    }
    glWindowContext.endWaitCursor();
}

void returnToGlobal()
{
    // Through the operations' setter, so an open hole list shows its texts in world coordinates.
    setActiveSystem(nullptr);
    if (viewReady()) redrawView();
}

// An edge colour from the solid chooser; the model's lists take it.
void chooseEdgeColor(bool twoSided)
{
    const SpTcolor* now = twoSided ? colorTable.twoSidedEdgeColor : colorTable.oneSidedEdgeColor;
    SpTcolor* chosen = askEdgeColor(now, loadString(twoSided ? 62462 : 62463), loadString(62468));
    // No choice means no change: neither the colour table nor the display lists are touched.
    if (!chosen) return;
    if (twoSided) colorTable.setTwoSidedEdgeColor(chosen);
    else colorTable.setOneSidedEdgeColor(chosen);
    // The new colour is already in the table at this point, so it is kept even when there is no
    // context to redraw in.
    if (!viewReady()) return;
    if (docData.currentModel) docData.currentModel->rebuildDisplayList();
    redrawView();
}

} // namespace

int32_t lineWidthItemFor(double width)
{
    for (const auto& line : kLineWidths)
        if (width < line.width + 0.1) return line.item;
    return 0;
}

void setLineDrawThickness(double width)
{
    // Stored before the context is tested, so the width and the menu's tick follow the choice even
    // if nothing can be drawn now.
    viewState.lineWidth = width;
    if (!viewReady()) return;
    glLineWidth(float(width));
    if (docData.currentModel) docData.currentModel->rebuildDisplayList();
    redrawView();
}

// The centring commands turn the view through GL's model-view matrix (the section plane is
// specified again under the new matrix so that it stays on the model); Color Two Sides sets the
// sides the colour reaches.
void connectViewMatrixHooks()
{
    viewMatrixHooks.read = [](double modelView[16]) {
        if (!viewReady()) return false;
        const SpTviewMATRIX matrix = currentModelView();
        // Copies the 4 x 4 matrix as 16 consecutive numbers in its own storage order; the load
        // hook copies them back the same way. When there is no context the caller gets false and
        // its array is left untouched.
        std::copy(&matrix.m[0][0], &matrix.m[0][0] + 16, modelView);
        return true;
    };
    viewMatrixHooks.load = [](const double modelView[16]) {
        if (!viewReady()) return;
        SpTviewMATRIX matrix;
        std::copy(modelView, modelView + 16, &matrix.m[0][0]);
        loadModelView(matrix);
        // Must come after loadModelView: OpenGL transforms a clip plane by the model-view matrix
        // in force when glClipPlane is called, and later matrix changes do not move it.
        if (glWindowContext.activeClipPlane) glClipPlane(GL_CLIP_PLANE0, glWindowContext.activeClipPlane);
    };
    viewMatrixHooks.reproject = [] {
        if (viewReady()) setupProjection();
    };
    twoSidedColoringHooks.applyMaterialSides = [](bool bothSides) {
        if (viewReady()) applyColorMaterialSides(bothSides);
    };
}

void registerViewCommands()
{
    connectViewMatrixHooks();
    registerCommand(kCommandFit, [] { showStandardView(kViewFit); });
    registerCommand(kCommandFront, [] { showStandardView(kViewFront); });
    registerCommand(kCommandBack, [] { showStandardView(kViewBack); });
    registerCommand(kCommandLeft, [] { showStandardView(kViewLeft); });
    registerCommand(kCommandRight, [] { showStandardView(kViewRight); });
    registerCommand(kCommandTop, [] { showStandardView(kViewTop); });
    registerCommand(kCommandBottom, [] { showStandardView(kViewBottom); });
    registerCommand(kCommandIsometric, [] { showStandardView(kViewIsometric); });
    registerCommand(kCommandAnisometric, [] { showStandardView(kViewAnisometric); });
    // The background menu has ids of its own that run the frame's commands, so a change to a
    // standard view's handler above reaches both.
    registerCommand(kMenuFront, [] { runCommand(kCommandFront); });
    registerCommand(kMenuBack, [] { runCommand(kCommandBack); });
    registerCommand(kMenuLeft, [] { runCommand(kCommandLeft); });
    registerCommand(kMenuRight, [] { runCommand(kCommandRight); });
    registerCommand(kMenuTop, [] { runCommand(kCommandTop); });
    registerCommand(kMenuBottom, [] { runCommand(kCommandBottom); });
    registerCommand(kMenuIsometric, [] { runCommand(kCommandIsometric); });
    registerCommand(kMenuAnisometric, [] { runCommand(kCommandAnisometric); });
    registerCommand(kShowAllButDrawings, showAllButDrawings);
    registerShowOnlyCommands();
    // The second function is the enabling rule. It asks for the rule of the command it forwards
    // to, so the two entries cannot disagree.
    registerCommand(
        kMenuShowAll, [] { runCommand(kShowAllButDrawings); }, [] { return isCommandEnabled(kShowAllButDrawings); });
    // Shared by both return commands: they are enabled while a local coordinate system is active
    // and grey in global coordinates.
    const auto lcsActive = [] { return getActiveLcs() != nullptr; };
    registerCommand(kCommandBackToGlobal, returnToGlobal, lcsActive);
    registerCommand(kMenuReturnToGlobal, returnToGlobal, lcsActive);
    registerCommand(kCommandBoxZoom, toggleBoxZoom);
    registerCommand(kCommandPushView, [] {
        if (viewReady()) viewStackCommand(1);
    });
    // Disabled while the view stack is empty, so there is a stored view to return to whenever the
    // command is enabled.
    registerCommand(
        kCommandPopView, [] {
            if (viewReady()) viewStackCommand(2);
        },
        [] { return viewStackCount() > 0; });
    registerCommand(kCommandRotateX, [] { rotateAboutScreenAxis(0); });
    registerCommand(kCommandRotateY, [] { rotateAboutScreenAxis(1); });
    registerCommand(kCommandRotateZ, [] { rotateAboutScreenAxis(2); });
    // Flips the flag without a redraw, since it affects later rotations and not the present
    // picture. showStandardView may set or clear the same flag.
    registerCommand(kCommandScreenPlaneOnly, [] { displaySettings.flags ^= kRotateInScreenPlane; });
    registerCommand(kCommandCurrentColor, [] { chooseCurrentColor(false); });
    registerCommand(kMenuCurrentColor, [] { chooseCurrentColor(false); });
    registerCommand(kMenuBackgroundColor, [] { chooseBackgroundColor(); });
    registerCommand(kMenuTwoSidedEdgeColor, [] { chooseEdgeColor(true); });
    registerCommand(kMenuOneSidedEdgeColor, [] { chooseEdgeColor(false); });
    registerCommand(kCommandCustomViews, [] { openCustomViewsDialog(theApp.mainFrame); });
    registerCommand(kCommandDrawFineness, [] { showDrawFinenessDialog(theApp.mainFrame); });
    registerCommand(kCommandAboutMouse, showAboutMouse);
    registerCommand(kCommandUsersManual, openUsersManual);
    // These ids and widths repeat the rows of kLineWidths and must be changed together with them;
    // otherwise the menu would tick one width while the command sets another.
    registerCommand(33235, [] { setLineDrawThickness(0.5); });
    registerCommand(33236, [] { setLineDrawThickness(1.0); });
    registerCommand(33237, [] { setLineDrawThickness(1.5); });
    registerCommand(33238, [] { setLineDrawThickness(2.0); });
    registerCommand(33239, [] { setLineDrawThickness(2.5); });
    registerCommand(33240, [] { setLineDrawThickness(3.0); });
}

// The list is built on the first call and kept for the rest of the run, so the returned reference
// stays valid and later calls cost nothing.
const std::vector<int32_t>& viewCommandIds()
{
    static const std::vector<int32_t> ids = [] {
        std::vector<int32_t> all = {kCommandFit,      kCommandBoxZoom,         kCommandPushView,   kCommandPopView,
                                    kCommandRotateX,  kCommandRotateY,         kCommandRotateZ,    kCommandScreenPlaneOnly,
                                    kCommandAboutMouse, kCommandUsersManual, kMenuShowAll, kMenuReturnToGlobal,
                                    kShowAllButDrawings, kCommandBackToGlobal, kCommandHideObjects, kCommandHideFaces,
                                    kCommandDrawFineness, kCommandCurrentColor, kMenuCurrentColor,
                                    kMenuBackgroundColor, kMenuTwoSidedEdgeColor, kMenuOneSidedEdgeColor,
                                    kCommandCustomViews, kCommandShowOnlyGroup, kCommandShowOnlyLayer,
                                    kCommandShowOnlyView, kCommandShowOnlyDrawing, kCommandShowOnlyPointsCurves,
                                    kCommandHidePointsCurves, kCommandHideAnnotations, kCommandShowOnlySolids};
        // The tables add their own ids, 8 commands, 8 menu items and 6 widths, so a new row is
        // listed here without further work. It still needs its own registerCommand call.
        for (const auto& view : kStandardViews) all.push_back(view.command);
        for (const auto& view : kStandardViews) all.push_back(view.item);
        for (const auto& line : kLineWidths) all.push_back(line.item);
        return all;
    }();
    return ids;
}

// Returns true for the two toggles and writes their present state. For other ids it returns false
// and leaves checked as the caller set it.
bool viewCommandCheck(int32_t id, bool& checked)
{
    if (id == kCommandBoxZoom) checked = viewState.hasMouse(kMouseBoxZoom);
    else if (id == kCommandScreenPlaneOnly) checked = (displaySettings.flags & kRotateInScreenPlane) != 0;
    else return false;
    return true;
}

// Builds a new menu with ticks and grey items taken from the state at this moment. Later changes
// do not reach it, so it has to be built again to show them. The submenus belong to the menu they
// are appended to and are deleted with it.
wxMenu* buildBackgroundMenu()
{
    auto* menu = new wxMenu;
    menu->Append(toWindowId(kMenuBackgroundColor), "Background Color");
    menu->Append(toWindowId(kMenuCurrentColor), "Select Current Color");
    auto* standard = new wxMenu;
    for (const auto& view : kStandardViews) standard->Append(toWindowId(view.item), view.menuText);
    menu->AppendSubMenu(standard, "Standard Views");
    menu->Append(toWindowId(kCommandCustomViews), "Custom Views ...");
    menu->Append(toWindowId(kMenuShowAll), "Show All");
    menu->Append(toWindowId(33165), "Pick LCS");
    menu->Append(toWindowId(kMenuReturnToGlobal), "Return to Global");
    menu->Append(toWindowId(kMenuTwoSidedEdgeColor), "Two Sided Edge Color");
    menu->Append(toWindowId(kMenuOneSidedEdgeColor), "One Sided Edge Color");
    auto* widths = new wxMenu;
    for (const auto& line : kLineWidths) widths->AppendCheckItem(toWindowId(line.item), line.text);
    menu->AppendSubMenu(widths, "Line Draw Thickness");
    const int32_t checked = lineWidthItemFor(viewState.lineWidth);
    // Check items are independent of one another, unlike radio items, so the loop sets or clears
    // every width. When lineWidthItemFor gave 0, none is ticked.
    for (const auto& line : kLineWidths) widths->Check(toWindowId(line.item), line.item == checked);
    // Commands not built into this window yet stay grey, as do those whose rules say so.
    for (wxMenuItem* item : menu->GetMenuItems())
        if (!item->IsSubMenu()) item->Enable(isCommandEnabled(toCommandId(item->GetId())));
    // GetMenuItems returns a menu's direct items only, so the submenus' entries need this second
    // pass to get their enabled state.
    for (wxMenu* sub : {standard, widths})
        for (wxMenuItem* item : sub->GetMenuItems()) item->Enable(isCommandEnabled(toCommandId(item->GetId())));
    return menu;
}
