// Global axes, colour and dimension-text commands of the View menu.
#include "app/frame/DisplayFlagCommands.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/pick/ViewNavigation.h"
#include "display/render/FrameRender.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/framework/CommandTable.h"

namespace {

constexpr int32_t kAxesBits = kAxesAtScreenCenter | kAxesAtOrigin | kAxesInCorner;
constexpr int32_t kRandomBits = kRandomColorPerBody | kRandomColors;
constexpr int32_t kTextStyleBits = kAnnotationsInFront | kAnnotationTextFacing;

void replaceFlags(int32_t bits, int32_t value)
{
    displaySettings.flags = (displaySettings.flags & ~bits) | value;
}

// Colours live in the model's display lists.
void redrawColors(int32_t value, bool shuffle)
{
    replaceFlags(kRandomBits, value);
    if (shuffle) shuffleBodyPalette();
    if (!glWindowContext.makeCurrent()) return;
    if (docData.currentModel) docData.currentModel->rebuildDisplayList();
    redrawView();
}

void setTextStyle(int32_t value)
{
    replaceFlags(kTextStyleBits, value);
    if (glWindowContext.makeCurrent()) redrawView();
}

} // namespace

void setGlobalAxesMode(int32_t mode)
{
    if ((displaySettings.flags & kAxesBits) == mode) return;
    replaceFlags(kAxesBits, mode);
    if (!glWindowContext.makeCurrent()) return;
    if (mode == kAxesAtOrigin) setStandardView(kViewFit, true);
    redrawView();
}

void registerDisplayFlagCommands()
{
    registerCommand(32791, [] { setGlobalAxesMode(kAxesAtOrigin); });
    registerCommand(32792, [] { setGlobalAxesMode(kAxesAtScreenCenter); });
    registerCommand(33016, [] { setGlobalAxesMode(kAxesInCorner); });
    registerCommand(32793, [] { setGlobalAxesMode(0); });
    registerCommand(33034, [] { redrawColors(kRandomColors, true); });
    registerCommand(33035, [] { redrawColors(kRandomBits, true); });
    registerCommand(32800, [] { redrawColors(0, false); });
    registerCommand(33031, [] { setTextStyle(0); });
    registerCommand(33032, [] { setTextStyle(kAnnotationsInFront); });
    registerCommand(33033, [] { setTextStyle(kTextStyleBits); });
}
