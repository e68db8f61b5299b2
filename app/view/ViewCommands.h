// The commands that move the view (standard views, fit, box zoom, the view stack, turns about
// the screen axes, rotation in the screen plane only), the custom views, the draw fineness and the colours, the help commands on the mouse and the
// manual, and the background menu of the view with its line widths: their menu items,
// check marks and handlers in the command table.
#pragma once
#include <cstdint>
#include <vector>

class wxMenu;

enum SpTviewCOMMAND : int32_t {
    kCommandFit = 32782,
    kCommandBoxZoom = 32783,
    kCommandPushView = 32805,
    kCommandPopView = 32806,
    kCommandFront = 32851,
    kCommandBack = 32852,
    kCommandLeft = 32853,
    kCommandRight = 32854,
    kCommandTop = 32855,
    kCommandBottom = 32856,
    kCommandIsometric = 33056,
    kCommandAnisometric = 33150,
    kCommandRotateX = 32859,
    kCommandRotateY = 32858,
    kCommandRotateZ = 32860,
    kCommandScreenPlaneOnly = 33101,
    kCommandDrawFineness = 32781,
    kCommandCurrentColor = 32811,
    kCommandCustomViews = 33258,
    kCommandAboutMouse = 32841,
    kCommandUsersManual = 32842,
    kShowAllButDrawings = 32867,
    kCommandHideObjects = 32815,
    kCommandHideFaces = 32816,
    kCommandBackToGlobal = 33162,
    kCommandPickLcs = 33157,
    // The background menu of the view.
    kMenuFront = 33036,
    kMenuBack = 33037,
    kMenuLeft = 33038,
    kMenuRight = 33039,
    kMenuTop = 33040,
    kMenuBottom = 33041,
    kMenuIsometric = 33128,
    kMenuAnisometric = 33152,
    kMenuShowAll = 33046,
    kMenuBackgroundColor = 33029,
    kMenuCurrentColor = 33053,
    kMenuTwoSidedEdgeColor = 33054,
    kMenuOneSidedEdgeColor = 33055,
    kMenuReturnToGlobal = 33167,
};

// Registers the handlers and enable rules.
void registerViewCommands();
// The ids the frame binds.
const std::vector<int32_t>& viewCommandIds();
// The check mark of a command that has one; false for the others.
bool viewCommandCheck(int32_t id, bool& checked);

// The background menu (no object under the cursor): "Return to Global" grey without an active
// system, the line width that the view's width rounds to checked.
wxMenu* buildBackgroundMenu();
// The line-width item checked for a width: 0.5 below 0.6, ... 3 below 3.1, none above.
int32_t lineWidthItemFor(double width);
// The view's line width: state, GL, the model's list rebuilt, a redraw.
void setLineDrawThickness(double width);
