// The display settings `displaySettings`: the display flags word, the display mode, the four
// display-item lists and the cosmetic list, the pixel size and the screen resolution.
#pragma once
#include "foundation/SpTbasicARRAY.h"

#include <cstdint>

class SpTcolor;
class SpTdrawITEM;
class SpTcosmeticGRAPHIC;

// Bits of the display flags word.
enum SpTdisplayFLAG : int32_t {
    kDrawWire = 0x1,
    kDrawShaded = 0x2,
    kDrawShadedEdge = 0x4,
    kDrawBoundaryWire = 0x8,
    kAnnotationsInFront = 0x10,
    kRandomColorPerBody = 0x20,
    kAxesAtScreenCenter = 0x80,
    kAxesAtOrigin = 0x100,
    kRedrawRequest = 0x200,
    kRandomColors = 0x800,
    kAnnotationTextFacing = 0x1000,
    kPolygonsAsLines = 0x2000,
    kAxesInCorner = 0x4000,
    kTwoSidedColoring = 0x8000,
    kHiddenLine = 0x200000,
    kRotateInScreenPlane = 0x400000,
    kTranslucentColors = 0x800000,
};

// Values of the display mode.
enum SpTdisplayMODE : int32_t {
    kShowWholeModel = 1,
    kShowGroup = 2,
    kShowLayer = 4,
    kShowView = 8,
    kShowDrawing = 16,
    kShowOnlyWireframe = 0x20,
    kHideWireframe = 0x40,
    kHideAnnotations = 0x80,
    kShowOnlySolids = 0x100,
};

constexpr int32_t kInitialDisplayFlags = 0x5012;
// The bits a stored "DrawMode" value brings back; random colouring, screen-plane rotation and
// two-sided colouring always start from their initial state.
constexpr int32_t kStoredDrawModeMask = 0x20519f;

class DisplaySettings {
public:
    DisplaySettings();
    ~DisplaySettings();
    DisplaySettings(const DisplaySettings&) = delete;
    DisplaySettings& operator=(const DisplaySettings&) = delete;

    int32_t flags = kInitialDisplayFlags;
    int32_t displayMode = kShowWholeModel;
    // Counted items; the display-item code adds and releases them.
    SpTbasicARRAY<SpTdrawITEM*> overlayDrawItems{5};
    SpTbasicARRAY<SpTdrawITEM*> overlayPickItems{5};
    SpTbasicARRAY<SpTdrawITEM*> modelDrawItems{5};
    SpTbasicARRAY<SpTdrawITEM*> modelPickItems{5};
    SpTbasicARRAY<SpTcosmeticGRAPHIC*>* cosmeticItems;
    double pixelSize = 1.0;
    int32_t pixelsPerInch = 72;
    // Not counted: set only while a group with a colour of its own is shown alone.
    SpTcolor* groupColor = nullptr;
};

extern DisplaySettings displaySettings;

// Sets kPolygonsAsLines exactly when Wire or Boundary Wire is on.
void updateLineModeFlag();
// A stored "DrawMode": a non-zero value replaces the bits under kStoredDrawModeMask, 0 keeps
// the flags as they are.
void applyStoredDrawMode(int32_t stored);
// Lets the colour table raise and clear kTranslucentColors, and a new model be shown whole.
void connectDisplayHooks();
