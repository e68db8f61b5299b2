// The view state `viewState` (the mouse-mode bits the argument methods set and the view's mouse
// handlers test, the zoom, the cursor and band corners) and the GL window holder
// `glWindowContext` (the command-state bytes, the open assembly tree, the wait cursor).
#pragma once
#include <cstdint>

class SpTassemblyTREEport;
class SpTdbLCS;
class SpTcolor;

// Mouse-mode bits of the view state; the 0xf00 group is exclusive.
enum SpTmouseMODE : uint32_t {
    kMouseRotate = 0x2,
    kMousePan = 0x4,
    kMouseZoom = 0x8,
    kMouseBoxZoom = 0x10,
    kMouseDrag = 0x20,
    kMouseScreenPosition = 0x40,
    kMousePointPick = 0x100,
    kMouseSinglePick = 0x200,
    kMouseBoxPick = 0x400,
    kMouseDeselect = 0x800,
    kMouseHoleList = 0x1000,
    kMouseContextPass = 0x10000000,
    kMouseDepthProbe = 0x20000000,
    kMouseMoved = 0x40000000,
};
// Any of the three entity-selection modes.
constexpr uint32_t kMouseSelectionModes = kMouseSinglePick | kMouseBoxPick | kMouseDeselect;

class ViewState {
public:
    uint32_t mouseFlags = 0;
    float sensitivity = 3.0f;
    float halfHeight = 0.0f;
    float projectionDepth = 0.0f;
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    int32_t bandX = 0;
    int32_t bandY = 0;
    double lineWidth = 1.0;
    uint8_t renderOffscreen = 0;

    void setMouse(uint32_t bits) { mouseFlags |= bits; }
    void clearMouse(uint32_t bits) { mouseFlags &= ~bits; }
    bool hasMouse(uint32_t bits) const { return (mouseFlags & bits) != 0; }
};

extern ViewState viewState;

// What drawing needs of the surface it draws on: the view window's GL canvas, or an off-screen
// buffer; plain GL needs nothing more.
class SpTglSURFACE {
public:
    // Makes the surface's rendering context current on the calling thread; false when it cannot.
    virtual bool makeCurrent() = 0;
    virtual void swapBuffers() = 0;
    virtual void clientSize(int32_t& width, int32_t& height) const = 0;
    // Output pixels per view pixel while the view renders off screen for a print or an image.
    virtual double printScale() const { return 1.0; }

protected:
    ~SpTglSURFACE() = default;
};

class GLWindowContext {
public:
    // The view window's surface; null until the view is created.
    SpTglSURFACE* viewWindow = nullptr;
    // The plane equation (a x + b y + c z + d) of the active section plane; null when none.
    const double* activeClipPlane = nullptr;

    void setViewWindow(SpTglSURFACE* window) { viewWindow = window; }
    // False without a view window.
    bool makeCurrent();
    void swapBuffers();
    // 0 x 0 without a view window.
    void clientSize(int32_t& width, int32_t& height) const;

    // Enables Undo Input: the current pick argument already holds an input.
    uint8_t inputState = 0;
    // Enables Complete Operation: the current argument takes any number of inputs.
    uint8_t anyNumber = 0;
    // The open assembly tree; null while it is closed.
    SpTassemblyTREEport* theAssemblyDialog = nullptr;

    // The rubber band from the anchor to a far corner (client pixels, y down), drawn with XOR so
    // that drawing it again takes it away: mode 1 starts a band (picks its colour, draws to the
    // front buffer in a pixel projection), 3 moves it (erases the old corner's, draws the new
    // one's), 2 erases it and ends (matrices, depth test and back buffer put back). A start and an
    // end are flushed at once; a move is left for flushRubberBand.
    void drawRubberBand(int32_t oldX, int32_t oldY, int32_t anchorX, int32_t anchorY, int32_t newX, int32_t newY,
                        int32_t mode);
    // Sends the band's unflushed moves to the screen. The view calls it once its pending events
    // are handled: a flush waits for the whole GL pipeline, so a burst of moves pays for one.
    void flushRubberBand();
    // A move drawn since the last flush.
    bool bandFlushPending = false;
    // The band's colour bytes, derived from the background when a band starts.
    uint8_t bandColor[3] = {0, 0, 0};
    // The buffer drawn to before the band took the front one (the back one of a double-buffered
    // window), put back when it ends.
    int32_t bandDrawBuffer = 0;
    // Between a band's start and its end.
    bool bandStarted = false;

    // The active local coordinate system (null: the global one): the dimensions bound to the one
    // left are hidden, those of the new one shown, and the change logged.
    void setActiveLCS(SpTdbLCS* lcs);

    // The wait cursor of the view window (counted: each begin needs its end).
    void beginWaitCursor();
    void endWaitCursor();
};

extern GLWindowContext glWindowContext;

// A channel of the band colour from the background's (0 to 1): v its byte, v XOR 0xF0 below 129,
// else v AND 0xF0, then OR 0x0F, so that the XOR-drawn band shows on any background.
uint8_t rubberBandChannel(float background);
