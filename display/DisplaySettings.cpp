// The display settings object and the flag rules that do not need a view.
#include "display/DisplaySettings.h"

#include "display/SpTdrawITEM.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "modeldb/EntityServices.h"

DisplaySettings displaySettings;

DisplaySettings::DisplaySettings() : cosmeticItems(new SpTbasicARRAY<SpTcosmeticGRAPHIC*>(50)) {}

DisplaySettings::~DisplaySettings()
{
    clearItemList(overlayDrawItems);
    clearItemList(overlayPickItems);
    clearItemList(modelDrawItems);
    clearItemList(modelPickItems);
    cosmeticItems->releaseAll();
    delete cosmeticItems;
}

void updateLineModeFlag()
{
    if (displaySettings.flags & (kDrawWire | kDrawBoundaryWire))
        displaySettings.flags |= kPolygonsAsLines;
    else
        displaySettings.flags &= ~kPolygonsAsLines;
}

void applyStoredDrawMode(int32_t stored)
{
    if (stored == 0) return;
    displaySettings.flags = (displaySettings.flags & ~kStoredDrawModeMask) | (stored & kStoredDrawModeMask);
}

static void setTranslucentFlag(bool on)
{
    if (on)
        displaySettings.flags |= kTranslucentColors;
    else
        displaySettings.flags &= ~kTranslucentColors;
}

void connectDisplayHooks()
{
    displayHooks.setTranslucentFlag = setTranslucentFlag;
    displayHooks.onNewModel = resetModelDisplayItems;
}
