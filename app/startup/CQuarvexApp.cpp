// The start-up sequence: settings, export-header defaults, the command-line front end and then
// the window.
#include "app/startup/CQuarvexApp.h"

#include "app/driver/FileDispatch.h"
#include "app/driver/MassJobWorker.h"
#include "app/driver/ModelFileServices.h"
#include "app/startup/BatchFrontEnd.h"
#include "app/startup/LogHooks.h"
#include "app/startup/RegistrySettings.h"
#include "app/startup/TranslatorOptions.h"
#include "app/startup/WindowLayer.h"
#include "display/paths/PickFilters.h"
#include "foundation/FilePaths.h"
#include "measure/FaceMassProperties.h"
#include "measure/MeasureFrame.h"
#include "operations/OperationsSetup.h"
#include "operations/section/SpTclipDIALOG.h"

#include <algorithm>
#include <cstdio>

CQuarvexApp theApp;

int32_t cappedFrameHeight(int32_t maxTrackHeight, int32_t frameY, int32_t height)
{
    const int32_t room = maxTrackHeight - frameY - 80;
    return room < height ? room : height;
}

namespace {

// The size held between the minimum and the room; none stored (0 or less): the built-in size.
int32_t fittedSize(int32_t size, int32_t builtIn, int32_t room)
{
    if (size <= 0) size = builtIn;
    return std::max(std::min(size, room), std::min(kMinFrameSize, room));
}

// The position that keeps [position, position + size) within [start, start + room).
int32_t fittedPosition(int32_t position, int32_t size, int32_t start, int32_t room)
{
    const int64_t last = int64_t(start) + room - size;
    return int32_t(std::max<int64_t>(start, std::min<int64_t>(position, last)));
}

} // namespace

void fitFramePlacement(CQuarvexApp& app, const SpTscreenAREA& area)
{
    if (area.width <= 0 || area.height <= 0) return;
    const CQuarvexApp builtIn;
    app.frameWidth = fittedSize(app.frameWidth, builtIn.frameWidth, area.width);
    app.frameHeight = fittedSize(app.frameHeight, builtIn.frameHeight, area.height);
    app.frameX = fittedPosition(app.frameX, app.frameWidth, area.left, area.width);
    app.frameY = fittedPosition(app.frameY, app.frameHeight, area.top, area.height);
}

void initProgramFolder()
{
    setProgramFolderFromExecutable();
}

bool CQuarvexApp::InitInstance(const std::vector<std::u16string>& arguments, const SpTsettingsFILE* settings)
{
    connectServices();
    return startFromArguments(arguments, settings);
}

void CQuarvexApp::connectServices()
{
    connectModelFileServices();
    connectPickFilters();
    connectMeasureHooks();
    connectLogHooks();
    connectTranslatorOptions();
    connectOperations();
    // The cross-section exports write their scratch models through the program's writers.
    sectionModelWriter = [](SpTdbMODEL* model, const char16_t* path) { return writeModelByType(model, path, false); };
    registerMeasureCommands();
    connectMassJobWorker();
    initProgramFolder();
}

bool CQuarvexApp::startFromArguments(const std::vector<std::u16string>& arguments, const SpTsettingsFILE* settings)
{
    // Read here when not given, not with the services: a child copy forked ahead sees the
    // settings of the moment.
    if (settings)
        readSettings(*settings, *this);
    else
        readSettings(*this);
    setStartupDefaults();
    SpTwstr message;
    if (runCommandLine(*this, arguments, message)) {
        // No message box in a batch run: the text goes where the user sees it.
        if (!message.isEmpty()) std::fprintf(stderr, "%s\n", message.toUtf8().c_str());
        return false;
    }
    translatorOptions.batchMode = 0;
    exitCode = runWindowLayer(*this, arguments);
    return false;
}
