// The Create menu, from one table of its items in menu order.
#include "app/frame/CreateMenu.h"

#include "app/frame/CMainFrame.h"

#include <wx/menu.h>

namespace {

struct CreateItem {
    // Null: an item of the menu itself.
    const char* popup;
    int32_t command;
    const char* text;
    bool separatorBefore;
};

constexpr CreateItem kCreateItems[] = {
    {"XYZ Point", 32830, "Enter XYZ ...", false},
    {"XYZ Point", 32949, "Mid Point Btw 2 Points", false},
    {"XYZ Point", 32894, "Read XYZ File", false},
    {"Curve/Edge Point", 32833, "Pick Location", false},
    {"Curve/Edge Point", 32948, "At Mid Point", false},
    {"Curve/Edge Point", 32918, "At Percentage of Length", false},
    {"Curve/Edge Point", 32919, "At Circle/Curvature Center", false},
    {"Curve/Edge Point", 32944, "Extreme in Normal Direction", true},
    {"Curve/Edge Point", 32939, "Extreme in Direction of Plane", false},
    {"Curve/Edge Point", 32940, "Extreme in XYZ Direction", false},
    {"Surface/Face Point", 32834, "Pick Location", false},
    {"Surface/Face Point", 32934, "At Principal Curvature Centers", false},
    {"Surface/Face Point", 32972, "At IsoCurves Curvature Centers", false},
    {"Surface/Face Point", 32943, "Extreme in Normal Direction", true},
    {"Surface/Face Point", 32942, "Extreme in Direction of Plane", false},
    {"Surface/Face Point", 32941, "Extreme in XYZ Direction", false},
    {"Closest Point to", 32920, "All Surfaces/Faces/Polygons", false},
    {"Closest Point to", 32921, "Picked Surfaces/Faces/Facets", false},
    {"Closest Point to", 32922, "Picked Curves/Edges", false},
    {"Closest Point to", 32923, "File Points on All Surfaces/Faces/Polygons", false},
    {"Intersect Point", 32951, "2 Curves/Edges", false},
    {"Intersect Point", 33205, "Ray and Surfaces/Bodies/Polygons", false},
    {"Intersect Point", 33216, "3 Planar Surfaces/Faces/Facets", false},
    {nullptr, 32990, "Centroid Point", false},
    {"Local Coord System", 33155, "Pick Points/Curves/Edges", true},
    {"Local Coord System", 33195, "Part Coord System", false},
    {nullptr, 32907, "Line From 2 Points", false},
    {nullptr, 32880, "Curve From Edge", false},
    {nullptr, 32818, "Surface From Face", false},
};

} // namespace

wxMenu* buildCreateMenu()
{
    auto* menu = new wxMenu;
    wxMenu* popup = nullptr;
    const char* popupTitle = nullptr;
    for (const CreateItem& item : kCreateItems) {
        // A new popup (or the menu itself) starts where the title changes.
        if (item.popup != popupTitle) {
            if (item.separatorBefore) menu->AppendSeparator();
            popupTitle = item.popup;
            popup = nullptr;
            if (item.popup) menu->AppendSubMenu(popup = new wxMenu, item.popup);
        } else if (item.separatorBefore) {
            (popup ? popup : menu)->AppendSeparator();
        }
        (popup ? popup : menu)->Append(toWindowId(item.command), item.text);
    }
    return menu;
}

const std::vector<int32_t>& createMenuCommandIds()
{
    static const std::vector<int32_t> ids = [] {
        std::vector<int32_t> all;
        for (const CreateItem& item : kCreateItems) all.push_back(item.command);
        return all;
    }();
    return ids;
}
