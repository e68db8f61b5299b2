// Draw colours.
#include "display/render/DrawColors.h"

#include "display/DisplaySettings.h"
#include "modeldb/EntityServices.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"

namespace {

SpTcolor* hookColor(SpTdbTOPent& entity, SpTdrawPATH* path, SpTcolor* base, bool& picked)
{
    return chooseDrawColor(&entity, path, base, picked);
}

} // namespace

SpTcolor* advanceRandomColor()
{
    const int32_t length = colorTable.paletteSize > 0 && colorTable.paletteSize <= kPaletteSize ? colorTable.paletteSize
                                                                                                : kPaletteSize;
    colorTable.paletteIndex = colorTable.paletteIndex + 1 >= length ? 0 : colorTable.paletteIndex + 1;
    return colorTable.palette[colorTable.paletteIndex];
}

SpTcolor* chooseDrawColor(SpTdbENTITY* entity, SpTdrawPATH* path, SpTcolor* base, bool& highlighted)
{
    highlighted = false;
    const int32_t flags = displaySettings.flags;
    if (!entity || (flags & kHiddenLine)) return nullptr;
    const int32_t pickSet = pickIndexOnPath(entity, path);
    if (pickSet >= 0) {
        advanceRandomColor();
        highlighted = true;
        return getCycleColor(pickSet);
    }
    // Inside a highlighted occurrence everything takes its colour.
    if (isPickColor(base)) {
        advanceRandomColor();
        return nullptr;
    }
    if (flags & kRandomColors) {
        SpTcolor* next = advanceRandomColor();
        // Coloured per body, a face keeps its body's colour; the cursor moves all the same.
        if ((flags & kRandomColorPerBody) && entity->type == kTypeFace) return nullptr;
        return next;
    }
    if (displaySettings.groupColor) return displaySettings.groupColor;
    if (path)
        if (SpTcolor* occurrence = entity->getPathColor(path)) return occurrence;
    SpTcolor* own = entity->getColor();
    return own == colorTable.predefinedColor(0) ? nullptr : own;
}

SpTcolor* chooseEdgeColor(SpTdbEDGE* edge, SpTdrawPATH* path, SpTcolor* base, bool& highlighted)
{
    highlighted = false;
    if (!edge || (displaySettings.flags & kHiddenLine)) return nullptr;
    const int32_t pickSet = pickIndexOnPath(edge, path);
    if (pickSet >= 0) {
        highlighted = true;
        return getCycleColor(pickSet);
    }
    if (isPickColor(base)) return nullptr;
    if (SpTcolor* highlight = edge->highlightColor()) return highlight;
    return edge->isFree() ? colorTable.oneSidedEdgeColor : colorTable.twoSidedEdgeColor;
}

void setEdgeHighlightIndex(SpTdbFACE* face, int32_t n)
{
    for (SpTpLiter<SpTdbLOOP> loop(face->loops); loop.advance();)
        for (SpTpLiter<SpTdbEDGEuse> use(loop.item()->uses); use.advance();)
            if (SpTdbEDGE* edge = use.item()->isVertexUse() ? nullptr : use.item()->edge()) edge->colorIndex = int8_t(n);
}

void connectDrawColors()
{
    displayHooks.displayColor = hookColor;
}
