// The application object `theApp`: the remembered frame placement, the renderer choice, and the
// start-up that decides between a batch run and the window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CMainFrame;
class SpTsettingsFILE;

// Process exit codes of the batch translator and the start-up.
enum SpTexitCODE : int {
    kExitSuccess = 0,
    kExitTranslationFailed = 1,
    kExitUsageError = 2,
    kExitNoWindow = 3,
    // A line of the test drive (QUARVEX_SCRIPT) could not run.
    kExitScriptError = 4,
};

class CQuarvexApp {
public:
    CQuarvexApp() = default;

    // The start-up sequence: a batch or help run, or the window until it closes. Always false
    // (the process ends); exitCode tells the outcome.
    // settings: the settings file as the process read it at its start; null reads it now.
    bool InitInstance(const std::vector<std::u16string>& arguments, const SpTsettingsFILE* settings = nullptr);
    // InitInstance in two steps: the hooks and the program folder, which no command line or
    // setting changes; then the settings, the defaults and the run the arguments ask for.
    void connectServices();
    bool startFromArguments(const std::vector<std::u16string>& arguments, const SpTsettingsFILE* settings = nullptr);

    int32_t frameX = 100;
    int32_t frameY = 20;
    int32_t frameWidth = 750;
    int32_t frameHeight = 850;
    bool useGenericRenderer = false;
    // Set while the main frame exists; the settings are written only then.
    bool hasMainWindow = false;
    // The main frame while it exists: the window's command handlers reach it here.
    CMainFrame* mainFrame = nullptr;
    int exitCode = kExitSuccess;
};

extern CQuarvexApp theApp;

// The built-in frame height kept on a screen whose maximum tracking height is given: it shrinks
// to that height minus the Y position minus 80 when that is smaller.
int32_t cappedFrameHeight(int32_t maxTrackHeight, int32_t frameY, int32_t height);

// The usable area of a screen in screen pixels.
struct SpTscreenAREA {
    int32_t left = 0, top = 0, width = 0, height = 0;
};
// The smallest width and height a stored placement keeps.
constexpr int32_t kMinFrameSize = 100;
// Fits the frame's placement to the area of the screen it opens on: a width or height of 0 or
// less becomes the built-in one; each is held between kMinFrameSize and the area's, and the
// position moves no further than needed to keep the whole frame on the area.
void fitFramePlacement(CQuarvexApp& app, const SpTscreenAREA& area);

// Sets the program folder from the executable's location (the batch "-path" replaces it).
void initProgramFolder();
