// The main frame's menu table, its check-mark rules and the bar built from them.
#include "app/frame/FrameMenus.h"

#include "app/frame/CMainFrame.h"
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTstr.h"
#include "operations/framework/CommandTable.h"

#include <wx/menu.h>

#include <cstring>

namespace {

constexpr int32_t kFrameMenuId = 128;

constexpr uint8_t D = kItemDrawingRule, C = kItemCheck, S = kItemSeparatorBefore, E = kItemEcho;

constexpr const char* kTitles[] = {"&File",     "Show",   "&View",   "Assembly", "Edit",    "Create",
                                   "Measure",   "Dimension", "Markup", "Inspect", "Options", "&Help"};

constexpr SpTmenuITEM kItems[] = {
    {"Show", nullptr, 32815, "Hide Objects by Picking", 0},
    {"Show", nullptr, 32816, "Hide Faces by Picking", 0},
    {"Show", nullptr, 32867, "Show All but Drawings", E},
    {"Show", nullptr, 32870, "Show Only A Drawing", C | E},
    {"Show", nullptr, 32869, "Show Only A View from File", C | E},
    {"Show", nullptr, 32866, "Show Only A Group", E},
    {"Show", nullptr, 32868, "Show Only A Layer", E},
    {"Show", nullptr, 32873, "Show Only Points/Curves/Annotations", E},
    {"Show", nullptr, 32874, "Show Only Solids/Shells", E},
    {"Show", nullptr, 32871, "Hide All Points/Curves/Annotations", E},
    {"Show", nullptr, 32872, "Hide All Annotations", E},

    {"&View", "Standard Views", 32851, "Front (-Z)", 0},
    {"&View", "Standard Views", 32852, "Back (+Z)", 0},
    {"&View", "Standard Views", 32853, "Left (+X)", 0},
    {"&View", "Standard Views", 32854, "Right (-X)", 0},
    {"&View", "Standard Views", 32855, "Top (-Y)", 0},
    {"&View", "Standard Views", 32856, "Bottom (+Y)", 0},
    {"&View", "Standard Views", 33056, "Isometric", 0},
    {"&View", "Standard Views", 33150, "Anisometric", 0},
    {"&View", nullptr, 32782, "Fit", 0},
    {"&View", nullptr, 32783, "Box Zoom", C},
    {"&View", nullptr, 33258, "Custom Views ...", 0},
    {"&View", "Set View Center to", 33028, "Picked Point", 0},
    {"&View", "Set View Center to", 33070, "Face/Surface Point", 0},
    {"&View", "Set View Center to", 33071, "Face/Surface Axis", 0},
    {"&View", "Draw Mode", 32779, "Boundary Wire", C | S},
    {"&View", "Draw Mode", 32777, "Wire", C},
    {"&View", "Draw Mode", 32887, "Hidden Line Wire", C},
    {"&View", "Draw Mode", 32776, "Shaded Edge", C},
    {"&View", "Draw Mode", 32775, "Shaded", C},
    {"&View", nullptr, 32781, "Graphics Draw Fineness...", 0},
    {"&View", nullptr, 32811, "Select Current Color...", 0},
    {"&View", "Set Current Color to", 32899, "Object by Picking", 0},
    {"&View", "Set Current Color to", 32900, "Face by Picking", 0},
    {"&View", "Set Current Color to", 32902, "Object/Face by Name", 0},
    {"&View", "Set Current Color to", 32901, "Object/Face by Source Id", 0},
    {"&View", "Set Current Color to", 32903, "All Objects", S},
    {"&View", "Set Current Color to", 33075, "All Faces", 0},
    {"&View", "Set Current Color to", 33073, "All Dimensions", 0},
    {"&View", "Set Current Color to", 33074, "All Markups", 0},
    {"&View", nullptr, 33072, "Color Faces Z Depth", 0},
    {"&View", "Draw in Random Color", 33034, "Color Objects/Faces", C},
    {"&View", "Draw in Random Color", 33035, "Color Objects/Bodies", C},
    {"&View", nullptr, 32800, "Draw in Object Color", C},
    {"&View", nullptr, 32798, "Color Two Sides", C},
    {"&View", "Dimension Text Draw Style", 33031, "Normal", C},
    {"&View", "Dimension Text Draw Style", 33032, "Always in Front", C},
    {"&View", "Dimension Text Draw Style", 33033, "In Front and Front Facing", C},
    {"&View", "Global Coordinate Axes", 32791, "Show at Origin", C | S},
    {"&View", "Global Coordinate Axes", 32792, "Show at Screen Center", C},
    {"&View", "Global Coordinate Axes", 33016, "Show at LL Corner", C},
    {"&View", "Global Coordinate Axes", 32793, "Hide", C},
    {"&View", "Set Active Coord System", 33157, "Pick LCS", 0},
    {"&View", "Set Active Coord System", 33162, "Back to Global", 0},
    {"&View", nullptr, 59392, "&Toolbar", C | S},
    {"&View", nullptr, 59393, "&Status Bar", C},
    {"&View", nullptr, 57653, "S&plit", 0},

    {"Assembly", nullptr, 32847, "Assembly View...", D},
    {"Assembly", nullptr, 32848, "Flatten ", D | S},
    {"Assembly", nullptr, 32849, "Duplicate ", D},
    {"Assembly", nullptr, 32850, "Extract Parts", D},

    {"Edit", nullptr, 32812, "Delete Objects by Picking", 0},
    {"Edit", nullptr, 33243, "Delete Faces by Picking", 0},
    {"Edit", nullptr, 33159, "Delete LCS by Picking", 0},
    {"Edit", "Delete All", 32978, "Markups", 0},
    {"Edit", "Delete All", 32979, "Annotations", 0},
    {"Edit", "Delete All", 33077, "Points", 0},
    {"Edit", "Delete All", 33078, "Curves", 0},
    {"Edit", "Delete All", 33261, "LCS", 0},
    {"Edit", nullptr, 32915, "Clear Cosmetic Graphics", 0},
    {"Edit", nullptr, 33083, "Move ...", S},
    {"Edit", nullptr, 33082, "Rotate ...", 0},
    {"Edit", nullptr, 33084, "Scale ...", 0},
    {"Edit", nullptr, 33090, "Undo Last Transform", 0},
    {"Edit", "Stitch Bodies/Surfaces", 33060, "Auto Stitch All", S},
    {"Edit", "Stitch Bodies/Surfaces", 33059, "Auto Stitch by Picking", 0},
    {"Edit", "Stitch Bodies/Surfaces", 33057, "Stitch by Picking", 0},
    {"Edit", nullptr, 33220, "Stitch Polygons  by Picking", 0},
    {"Edit", "Hole and Fill", 63053, "Create Hole List", 0},
    {"Edit", "Hole and Fill", 33259, "Update Hole List", 0},
    {"Edit", "Hole and Fill", 33121, "Auto Color Holes", 0},
    {"Edit", "Hole and Fill", 33122, "Auto Fill Holes", 0},
    {"Edit", "Hole and Fill", 33124, "Fill A Hole", 0},
    {"Edit", nullptr, 33126, "Fill/Remove General", 0},
    {"Edit", nullptr, 32780, "Reverse Body/Polygon Normal", S},
    {"Edit", nullptr, 32772, "Reverse Curve/Surface U", 0},
    {"Edit", nullptr, 32773, "Reverse Surface V", 0},
    {"Edit", nullptr, 32774, "Swap Surface UV", 0},

    {"Create", "XYZ Point", 32830, "Enter XYZ ...", 0},
    {"Create", "XYZ Point", 32949, "Mid Point Btw 2 Points", 0},
    {"Create", "XYZ Point", 32894, "Read XYZ File", D},
    {"Create", "Curve/Edge Point", 32833, "Pick Location", 0},
    {"Create", "Curve/Edge Point", 32948, "At Mid Point", 0},
    {"Create", "Curve/Edge Point", 32918, "At Percentage of Length", 0},
    {"Create", "Curve/Edge Point", 32919, "At Circle/Curvature Center", 0},
    {"Create", "Curve/Edge Point", 32944, "Extreme in Normal Direction", D | S},
    {"Create", "Curve/Edge Point", 32939, "Extreme in Direction of Plane", D},
    {"Create", "Curve/Edge Point", 32940, "Extreme in XYZ Direction", 0},
    {"Create", "Surface/Face Point", 32834, "Pick Location", D},
    {"Create", "Surface/Face Point", 32934, "At Principal Curvature Centers", D},
    {"Create", "Surface/Face Point", 32972, "At IsoCurves Curvature Centers", D},
    {"Create", "Surface/Face Point", 32943, "Extreme in Normal Direction", D | S},
    {"Create", "Surface/Face Point", 32942, "Extreme in Direction of Plane", D},
    {"Create", "Surface/Face Point", 32941, "Extreme in XYZ Direction", D},
    {"Create", "Closest Point to", 32920, "All Surfaces/Faces/Polygons", D},
    {"Create", "Closest Point to", 32921, "Picked Surfaces/Faces/Facets", D},
    {"Create", "Closest Point to", 32922, "Picked Curves/Edges", 0},
    {"Create", "Closest Point to", 32923, "File Points on All Surfaces/Faces/Polygons", D},
    {"Create", "Intersect Point", 32951, "2 Curves/Edges", 0},
    {"Create", "Intersect Point", 33205, "Ray and Surfaces/Bodies/Polygons", 0},
    {"Create", "Intersect Point", 33216, "3 Planar Surfaces/Faces/Facets", 0},
    {"Create", nullptr, 32990, "Centroid Point", D},
    {"Create", "Local Coord System", 33155, "Pick Points/Curves/Edges", S},
    {"Create", "Local Coord System", 33195, "Part Coord System", 0},
    {"Create", nullptr, 32907, "Line From 2 Points", 0},
    {"Create", nullptr, 32880, "Curve From Edge", D},
    {"Create", nullptr, 32818, "Surface From Face", D},

    {"Measure", nullptr, 32924, "Point Location", 0},
    {"Measure", "Point Distances", 32925, "2 Pnt 3D Distance", 0},
    {"Measure", "Point Distances", 33024, "X Ordinate Distances", 0},
    {"Measure", "Point Distances", 33025, "Y Ordinate Distances", 0},
    {"Measure", "Point Distances", 33026, "Z Ordinate Distances", 0},
    {"Measure", "Circle/Curvature Center(s)", 32935, "Curve/Edge", 0},
    {"Measure", "Circle/Curvature Center(s)", 32973, "Surface/Face (IsoCurves)", D},
    {"Measure", "Circle/Curvature Center(s)", 32936, "Surface/Face (Principals)", D},
    {"Measure", "Circle/Curvature Center(s)", 33100, "3 Point Circle", 0},
    {"Measure", "Closest Point to", 32927, "All Surfaces/Faces/Polygons", D},
    {"Measure", "Closest Point to", 32928, "Picked Surfaces/Faces//Facets", D},
    {"Measure", "Closest Point to", 32929, "Picked Curves/Edges", 0},
    {"Measure", "Parallel Distance Between", 32931, "Two Surfaces/Faces/Facets", D},
    {"Measure", "Parallel Distance Between", 32932, "Srf/Face and Crv/Edge", D},
    {"Measure", "Parallel Distance Between", 32933, "Two Curves/Edges", 0},
    {"Measure", "Parallel Distance Between", 32937, "Plane and Surface/Face", D},
    {"Measure", "Parallel Distance Between", 32938, "Plane and Curve/Edge", D},
    {"Measure", "Parallel Distance Between", 32952, "Plane and Point", D},
    {"Measure", "Angle Between", 32945, "3 Points", 0},
    {"Measure", "Angle Between", 32946, "Two Surfaces/Faces/Facets", D},
    {"Measure", "Angle Between", 32947, "Two Curves/Edges", 0},
    {"Measure", "Angle Between", 32953, "Plane and Surface/Face", D},
    {"Measure", "Angle Between", 32954, "2 Planes", D},
    {"Measure", "Direction", 33062, "Point to Point", 0},
    {"Measure", "Direction", 33065, "Curve/Edge Tangent", 0},
    {"Measure", "Direction", 33063, "Surface/Face/Facet Normal", 0},
    {"Measure", "Direction", 33064, "Surface/Face Axis", 0},
    {"Measure", "Get Extends", 33068, "Whole Model", 0},
    {"Measure", "Get Extends", 33069, "Pick Objects", 0},
    {"Measure", nullptr, 32930, "Curve/Edge Length", 0},
    {"Measure", "Area", 32983, "Surfaces/Faces/Polygons", D},
    {"Measure", "Area", 32984, "Bodies", D},
    {"Measure", nullptr, 32985, "Volume", D},
    {"Measure", nullptr, 32986, "Centroid", D},
    {"Measure", nullptr, 32988, "Moments of Inertia", D},
    {"Measure", nullptr, 33246, "Get Facet Info", 0},

    {"Dimension", nullptr, 32975, "Point Location", 0},
    {"Dimension", "2 Point Distance", 32956, "3D", 0},
    {"Dimension", "2 Point Distance", 33211, "X Ordinate", 0},
    {"Dimension", "2 Point Distance", 33212, "Y Ordinate", 0},
    {"Dimension", "2 Point Distance", 33215, "Z Ordinate", 0},
    {"Dimension", "Point Ordinates", 33021, "X Ordinates", 0},
    {"Dimension", "Point Ordinates", 33022, "Y Ordinates", 0},
    {"Dimension", "Point Ordinates", 33023, "Z Ordinates", 0},
    {"Dimension", "Parallel Distance Between", 32958, "Two Surfaces/Faces/Facets", D},
    {"Dimension", "Parallel Distance Between", 32960, "Srf/Face and Crv/Edge", D},
    {"Dimension", "Parallel Distance Between", 32959, "Two Curves/Edges", 0},
    {"Dimension", "Parallel Distance Between", 32961, "Plane and Surface/Face", D},
    {"Dimension", "Parallel Distance Between", 32962, "Plane and Curve/Edge", D},
    {"Dimension", "Parallel Distance Between", 32963, "Plane and Point", D},
    {"Dimension", "Circle/Curvature Radii", 32971, "Curve/Edge", 0},
    {"Dimension", "Circle/Curvature Radii", 32974, "Surface/Face IsoCurves", D},
    {"Dimension", "Circle/Curvature Radii", 33098, "3 Point Circle", 0},
    {"Dimension", nullptr, 33169, "Round/Fillet/Chamfer", 0},
    {"Dimension", nullptr, 32976, "2 Curve/Edge Angle", 0},
    {"Dimension", nullptr, 32991, "Straight Curve/Edge Length", 0},
    {"Dimension", "Extend", 33094, "Whole Model", 0},
    {"Dimension", "Extend", 33096, "Pick Objects", 0},
    {"Dimension", nullptr, 33058, "Move Dimension", S},
    {"Dimension", nullptr, 33180, "Regenerate All Dimensions", 0},

    {"Markup", "Attach to Screen", 32964, "Pick Location", 0},
    {"Markup", "Attach to Screen", 33114, "Screen UL Corner", 0},
    {"Markup", "Attach to Screen", 33117, "Screen UR Corner", 0},
    {"Markup", "Attach to Screen", 33116, "Screen LL Corner", 0},
    {"Markup", "Attach to Screen", 33118, "Screen LR Corner", 0},
    {"Markup", nullptr, 32965, "Attach to Point", 0},
    {"Markup", nullptr, 32966, "Attach to Curve/Edge", 0},
    {"Markup", nullptr, 32967, "Attach to Surface/Face/Facet", D},
    {"Markup", nullptr, 32968, "Move Markup Text", S},
    {"Markup", nullptr, 32969, "Modify Markup Text", 0},

    {"Inspect", "Clipping Plane", 33130, "Current View", 0},
    {"Inspect", "Clipping Plane", 33133, "Pnt and X as Normal", 0},
    {"Inspect", "Clipping Plane", 33135, "Pnt and Y as Normal", 0},
    {"Inspect", "Clipping Plane", 33137, "Pnt and Z as Normal", 0},
    {"Inspect", "Clipping Plane", 33139, "Define A Plane", 0},
    {"Inspect", "Clipping Plane", 33141, "Enter XYZ ...", 0},
    {"Inspect", "XSection Plane", 33011, "Current View", 0},
    {"Inspect", "XSection Plane", 33013, "Pnt and X as Normal", 0},
    {"Inspect", "XSection Plane", 33014, "Pnt and Y as Normal", 0},
    {"Inspect", "XSection Plane", 33015, "Pnt and Z as Normal", 0},
    {"Inspect", "XSection Plane", 33012, "Define A Plane", 0},
    {"Inspect", "XSection Plane", 33027, "Enter XYZ ...", 0},
    {"Inspect", nullptr, 32994, "Face/Surface Info", S},
    {"Inspect", nullptr, 32801, "Object Source", 0},
    {"Inspect", nullptr, 32802, "Face Source", 0},
    {"Inspect", nullptr, 32822, "Show Current Units", S | E},
    {"Inspect", "Change Units to", 33000, "Inches", E},
    {"Inspect", "Change Units to", 33001, "Millimeters", E},
    {"Inspect", "Change Units to", 33003, "Feet", E},
    {"Inspect", "Change Units to", 33002, "Meters", E},
    {"Inspect", "Change Units to", 33009, "Microinches", E},
    {"Inspect", "Change Units to", 33007, "Mils", E},
    {"Inspect", "Change Units to", 33006, "Microns", E},
    {"Inspect", "Change Units to", 33008, "Centimeters", E},
    {"Inspect", "Change Units to", 33005, "Kilometers", E},
    {"Inspect", "Change Units to", 33004, "Miles", E},

    {"Options", nullptr, 32893, "File Processing...", 0},
    {"Options", nullptr, 32913, "Computation...", 0},
    {"Options", nullptr, 32977, "Dimension/Markup ...", 0},
    {"Options", nullptr, 33257, "Graphics Engine ...", 0},

    {"&Help", nullptr, 57664, "&About Quarvex...", 0},
    {"&Help", nullptr, 32841, "About Mouse...", 0},
    {"&Help", nullptr, 32842, "User's Manual...", 0},
};

enum class SpTcheckSOURCE : uint8_t { flags, mode, mouse };

// Check mark while (source & mask) == value.
struct SpTcheckRULE {
    int32_t id;
    SpTcheckSOURCE source;
    uint32_t mask, value;
};

constexpr SpTcheckRULE kCheckRules[] = {
    {32870, SpTcheckSOURCE::mode, 0xFFFFFFFF, kShowDrawing},
    {32869, SpTcheckSOURCE::mode, 0xFFFFFFFF, kShowView},
    {32783, SpTcheckSOURCE::mouse, 0x10, 0x10},
    {32791, SpTcheckSOURCE::flags, 0x100, 0x100},
    {32792, SpTcheckSOURCE::flags, 0x80, 0x80},
    {33016, SpTcheckSOURCE::flags, 0x4000, 0x4000},
    {32793, SpTcheckSOURCE::flags, 0x4180, 0},
    {33034, SpTcheckSOURCE::flags, 0x820, 0x800},
    {33035, SpTcheckSOURCE::flags, 0x20, 0x20},
    {32800, SpTcheckSOURCE::flags, 0x800, 0},
    {32798, SpTcheckSOURCE::flags, 0x8000, 0x8000},
    {33031, SpTcheckSOURCE::flags, 0x1010, 0},
    {33032, SpTcheckSOURCE::flags, 0x1010, 0x10},
    {33033, SpTcheckSOURCE::flags, 0x1010, 0x1010},
    {32779, SpTcheckSOURCE::flags, 0x8, 0x8},
    {32777, SpTcheckSOURCE::flags, 0x200001, 0x1},
    {32887, SpTcheckSOURCE::flags, 0x200001, 0x200001},
    {32776, SpTcheckSOURCE::flags, 0x4, 0x4},
    {32775, SpTcheckSOURCE::flags, 0x2, 0x2},
    {33101, SpTcheckSOURCE::flags, 0x400000, 0x400000},
    {32843, SpTcheckSOURCE::mouse, 0x200, 0x200},
    {32844, SpTcheckSOURCE::mouse, 0x400, 0x400},
    {32845, SpTcheckSOURCE::mouse, 0x800, 0x800},
};

uint32_t checkSource(SpTcheckSOURCE source)
{
    switch (source) {
    case SpTcheckSOURCE::flags: return uint32_t(displaySettings.flags);
    case SpTcheckSOURCE::mode: return uint32_t(displaySettings.displayMode);
    case SpTcheckSOURCE::mouse: return viewState.mouseFlags;
    }
    return 0;
}

} // namespace

std::span<const SpTmenuITEM> frameMenuItems()
{
    return kItems;
}

std::span<const char* const> frameMenuTitles()
{
    return kTitles;
}

const SpTmenuITEM* findFrameMenuItem(int32_t id)
{
    for (const SpTmenuITEM& item : kItems)
        if (item.id == id) return &item;
    return nullptr;
}

bool isFrameCommandEnabled(int32_t id)
{
    const SpTmenuITEM* item = findFrameMenuItem(id);
    if (item && (item->flags & kItemDrawingRule) && displaySettings.displayMode == kShowDrawing) return false;
    return isCommandEnabled(id);
}

bool frameCommandCheck(int32_t id, bool& checked)
{
    for (const SpTcheckRULE& rule : kCheckRules) {
        if (rule.id != id) continue;
        checked = (checkSource(rule.source) & rule.mask) == rule.value;
        return true;
    }
    return false;
}

bool frameMenuItemText(int32_t menuId, int32_t commandId, SpTwstr& out)
{
    const SpTmenuITEM* item = menuId == kFrameMenuId ? findFrameMenuItem(commandId) : nullptr;
    if (!item) return false;
    out = SpTwstr::fromUtf8(item->caption);
    return true;
}

void echoFrameCommand(int32_t id)
{
    msgLog.appendMenuItemText(kFrameMenuId, id).endLine();
}

void connectFrameMenuEcho()
{
    SpTmsgLOGhooks hooks = SpTmsgLOG::getHooks();
    hooks.menuItemText = frameMenuItemText;
    SpTmsgLOG::setHooks(hooks);
    commandHooks.beforeRun = [](int32_t id) {
        const SpTmenuITEM* item = findFrameMenuItem(id);
        if (item && (item->flags & kItemEcho)) echoFrameCommand(id);
    };
}

wxMenuBar* buildFrameMenuBar(wxMenu* fileMenu)
{
    auto* bar = new wxMenuBar;
    bar->Append(fileMenu, kTitles[0]);
    for (const char* title : std::span(kTitles).subspan(1)) {
        auto* menu = new wxMenu;
        wxMenu* popup = nullptr;
        const char* popupTitle = nullptr;
        for (const SpTmenuITEM& item : kItems) {
            if (std::strcmp(item.menu, title) != 0) continue;
            const bool sameIn = item.submenu && popupTitle && std::strcmp(item.submenu, popupTitle) == 0;
            // A popup starts where the submenu's name changes; a separator goes before it then.
            if (!sameIn && item.submenu != popupTitle) {
                if (item.flags & kItemSeparatorBefore) menu->AppendSeparator();
                popupTitle = item.submenu;
                popup = nullptr;
                if (item.submenu) menu->AppendSubMenu(popup = new wxMenu, item.submenu);
            } else if (item.flags & kItemSeparatorBefore) {
                (popup ? popup : menu)->AppendSeparator();
            }
            wxMenu* into = popup ? popup : menu;
            if (item.flags & kItemCheck) into->AppendCheckItem(toWindowId(item.id), item.caption);
            else into->Append(toWindowId(item.id), item.caption);
        }
        bar->Append(menu, title);
    }
    return bar;
}
