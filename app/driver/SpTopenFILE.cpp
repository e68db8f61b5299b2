// Opening files from the window. Every format is read by the batch road's dispatch: the window
// adds the worker thread, the progress dialog and the display of what the read added.
#include "app/driver/SpTopenFILE.h"

#include "app/driver/FileDispatch.h"
#include "app/driver/WorkerThread.h"
#include "app/startup/RegistrySettings.h"
#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewState.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/ViewNavigation.h"
#include "display/pick/WindowPorts.h"
#include "display/render/FrameRender.h"
#include "display/render/ModelDisplay.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/StringTable.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"

#include <GL/gl.h>

#include <unordered_set>

// Carries a chosen path through to entities in docData.currentModel and a refitted view. The open
// operation supplies the path, openChosenFile prepares the document for a fresh open or an append,
// and openFileByType routes by extension: native models are read on the calling thread, the other
// types on a worker. Both roads hold the model's ready flag at 0 from before the read until
// display lists are built or the read has failed. The drawing check comes last, because it may
// replace the draw and pick items set up just before it.
SpTdocumentHOOKS documentHooks;

namespace {

constexpr int32_t kMsgSelectFileToOpen = 62344;
constexpr int32_t kMsgReadingFile = 62442;
constexpr int32_t kMsgGeneratingDisplay = 62443;
constexpr int32_t kMsgDone = 62444;
constexpr int32_t kMsgUnknownFileType = 62508;
constexpr int32_t kMsgOnlyDrawings = 62669;
constexpr int32_t kMsgHiddenEntities = 62671;
constexpr int32_t kMsgAlsoDrawings = 62670;

// Position = file type code, and the remembered type index.
constexpr const char16_t* kOpenFilters[kOpenFilterCount] = {
    u"Iges Files (*.igs;*.iges)|*.igs;*.iges|",
    u"Step (AP203/AP214) Files (*.stp;*.step)|*.stp;*.step|",
    u"Vda-fs Files (*.vda;*.vda-fs)|*.vda;*.vda-fs|",
    u"Acis Files (*.sat;*.sab;*.asat;*.asab;*.saa)|*.sat;*.sab;*.asat;*.asab;*.saa|",
    u"Parasolid Files (*.x_t;*.xmt_txt;*.x_b;*.xmt_bin)|*.x_t;*.xmt_txt;*.x_b;*.xmt_bin|",
    u"Nc-GCode Files (*.nc;*.iso)|*.nc;*.iso|",
    u"Quarvex Files (*.qvx)|*.qvx|",
    u"VRML Files (*.wrl;*.vrml)|*.wrl;*.vrml|",
    u"Stereolithography Files (*.stl)|*.stl|",
};

using SpTentitySET = std::unordered_set<const SpTdbTOPent*>;

// Snapshot by address, taken before a read so that appendNewEntities can tell old from new. Empty
// slots in the array are left out.
SpTentitySET topLevelEntities(const SpTdbMODEL* model)
{
    SpTentitySET set;
    for (int32_t i = 0; i < model->entities.count; ++i)
        if (const SpTdbTOPent* e = model->entities.items[i]) set.insert(e);
    return set;
}

// The model's top-level entities that were not there before, in the model's order.
void appendNewEntities(const SpTdbMODEL* model, const SpTentitySET& before, SpTtopLIST& results)
{
    for (int32_t i = 0; i < model->entities.count; ++i)
        if (SpTdbTOPent* e = model->entities.items[i]; e && !before.count(e)) results.append(e);
}

// Shared by the window thread and the worker. It lives on the stack of openFileOnWorker, which
// must end the worker before it reads ok and hidden or returns.
struct SpTopenTASK {
    std::u16string path;
    bool ok = false;
    bool hidden = false;
};

// On the worker: the read ends the meter on every road, so the dialog always closes.
void readOpenTask(void* argument)
{
    auto* task = static_cast<SpTopenTASK*>(argument);
    task->ok = readFileByType(docData.currentModel, task->path.c_str(), reportWorkerProgress, &task->hidden);
    if (task->ok)
        progressMeter.finish();
    else
        progressMeter.abort();
}

// Puts the fixed English text and the string table's text into one log entry, parted by a line
// feed.
void logInfoLines(const char* first, int32_t secondId)
{
    msgLog.appendInfoTag().appendNarrowText(first).appendNarrowText("\n").appendStringId(secondId);
    msgLog.endLine();
}

// Refits the view to the model in the orientation it has, not remembered on the view stack.
void refitView()
{
    updateProjectionDepth();
    setStandardView(kViewFit, false);
}

// The variant is filled in by the lookup but plays no part here; the type code alone decides.
bool isNativePath(const char16_t* path)
{
    int32_t variant = 2;
    return fileTypeFromExtension(path, variant) == fileTypeNative;
}

} // namespace

// Rotates the filter table so that the remembered type comes first. With remembered = 7 the order
// is 7, 8, 0, 1 and so on to 6; a value outside 0 to 8 starts at 0. A place in the result is
// therefore not a type code, and the type is later taken from the path's extension.
std::u16string openFileFilter(int32_t remembered, bool append)
{
    if (remembered < 0 || remembered >= kOpenFilterCount) remembered = 0;
    std::u16string filter;
    for (int32_t k = 0; k < kOpenFilterCount; ++k) {
        const int32_t i = (remembered + k) % kOpenFilterCount;
        // Appending leaves out the native filter, in step with openChosenFile, which refuses such
        // a path even if it is typed in.
        if (append && i == fileTypeNative) continue;
        filter += kOpenFilters[i];
    }
    // Each entry already ends in a bar, so the finished list ends in two.
    return filter + u"|";
}

// Returns false without touching the document when there is no file chooser or the user picks
// nothing.
bool SpTopenFILE::execute()
{
    const bool append = titleId == kAppendFileTitle;
    const std::u16string filter = openFileFilter(lastOpenFileType, append);
    setStatusBarText(loadString(kMsgSelectFileToOpen));
    SpTwstr path;
    if (!windowPorts.files ||
        !windowPorts.files->chooseFileWithOptions(false, filter.c_str(), nullptr, path, documentHooks.fileOptions))
        return false;
    return openChosenFile(path.text(), append, results);
}

bool openChosenFile(const char16_t* path, bool append, SpTtopLIST& results)
{
    // Tested before any hook runs, so a refused append leaves the document and its dialogs as they
    // were.
    if (append && isNativePath(path)) {
        // A model file is opened, never appended: it brings the document's own settings with it.
        msgLog.appendErrorTag().appendNarrowText("A Quarvex model file cannot be appended: use Open for ").appendText(path);
        msgLog.endLine();
        return false;
    }
    // When execute is the caller, the current operation is the SpTopenFILE still running, and the
    // cast keeps it from being cancelled in the middle of its own work.
    if (!append) {
        // An open that came without the open operation (the command line, the test drive) must
        // not leave an operation holding picks and windows of the model that goes now.
        if (!dynamic_cast<SpTopenFILE*>(operationManager.currentOperation())) operationManager.cancelAll();
        if (documentHooks.resetDocument) documentHooks.resetDocument();
        if (documentHooks.setTitle) documentHooks.setTitle(path);
    } else if (documentHooks.closeModelDialogs) {
        documentHooks.closeModelDialogs();
    }
    return openFileByType(path, results);
}

void startOpenFileOperation(bool append)
{
    operationManager.start(new SpTopenFILE(append));
}

bool openFileByType(const char16_t* path, SpTtopLIST& results)
{
    int32_t variant = 2;
    const int32_t type = fileTypeFromExtension(path, variant);
    // The code must be a valid index into kOpenFilters, since it is remembered below and later
    // used to rotate the filter list.
    if (type < 0 || type >= kOpenFilterCount) {
        msgLog.appendErrorTag().appendStringId(kMsgUnknownFileType).appendNarrowText(" ").appendText(path);
        msgLog.endLine();
        return false;
    }
    // Remembered before the read, so a file that fails to read still brings its filter to the
    // front next time.
    lastOpenFileType = type;
    // The native road does its own drawing check and adds nothing to results.
    if (type == fileTypeNative) return openNativeFile(path);
    bool hidden = false;
    const bool ok = openFileOnWorker(path, type, results, &hidden);
    if (hidden) {
        msgLog.appendInfoTag().appendStringId(kMsgHiddenEntities);
        msgLog.endLine();
    }
    if (ok && (type == fileTypeIges || type == fileTypeStep)) checkDrawingsAfterRead(docData.currentModel);
    return ok;
}

bool openFileOnWorker(const char16_t* path, int32_t type, SpTtopLIST& results, bool* igesHidden)
{
    SpTdbMODEL* model = docData.currentModel;
    // Must be taken before the worker starts; afterwards old and new entities could not be told
    // apart.
    const SpTentitySET before = topLevelEntities(model);
    progressMeter.startForFileType(reportWorkerProgress, type);
    // Frames draw nothing of the model while the worker fills it.
    model->ready = 0;
    SpTopenTASK task{path, false};
    SpTworkerHOLDER holder;
    beginWorkerWithProgress(holder, readOpenTask, &task, loadString(kMsgReadingFile));
    runWorkerModal(holder);
    endWorker(holder);
    // The meter outlives this read, so the worker's progress callback is taken off it on success
    // and failure alike.
    progressMeter.callback = nullptr;
    if (igesHidden) *igesHidden = task.hidden;
    if (!task.ok) {
        model->ready = 1;
        return false;
    }
    // Kept apart from results, which may already hold entries, so that display lists are built for
    // the new entities alone.
    SpTtopLIST added;
    appendNewEntities(model, before, added);
    glWindowContext.beginWaitCursor();
    // An STL file without facets adds nothing: the model is only drawn again.
    if (!added.isEmpty() || (type != fileTypeStl && type != fileTypeVrml)) generateDisplayLists(added);
    glWindowContext.makeCurrent();
    model->ready = 1;
    displaySettings.flags |= kRedrawRequest;
    glWindowContext.endWaitCursor();
    // The list is circular: the walk ends when next is the head again, and an empty list has a
    // null head and gives no pass.
    for (auto* n = added.head; n; n = n->next == added.head ? nullptr : n->next) results.append(n->value);
    return true;
}

bool openNativeFile(const char16_t* path)
{
    SpTdbMODEL* model = docData.currentModel;
    model->ready = 0;
    const bool ok = readFileByType(model, path, nullptr);
    progressMeter.callback = nullptr;
    // Fetched again because the read may leave a different model current; the pointer from before
    // it must not be used further.
    model = docData.currentModel;
    if (!ok) {
        model->ready = 1;
        return false;
    }
    glWindowContext.beginWaitCursor();
    if (glWindowContext.makeCurrent()) {
        buildModelDisplayLists(*model, false);
        model->rebuildDisplayList();
    }
    model->ready = 1;
    glWindowContext.endWaitCursor();
    resetModelDisplayItems();
    clearItemList(displaySettings.overlayDrawItems);
    clearItemList(displaySettings.overlayPickItems);
    if (glWindowContext.makeCurrent()) refitView();
    displaySettings.flags |= kRedrawRequest;
    checkDrawingsAfterRead(model);
    return true;
}

// Builds lists for the given entities, then the model's combined list. An empty list still
// rebuilds that one and refits the view.
void generateDisplayLists(SpTtopLIST& entities)
{
    msgLog.appendStringId(kMsgGeneratingDisplay);
    msgLog.endLine();
    SpTdbMODEL* model = docData.currentModel;
    if (glWindowContext.makeCurrent()) {
        for (auto* n = entities.head; n; n = n->next == entities.head ? nullptr : n->next)
            if (n->value) n->value->buildDisplayList(docData.modelSize, docData.surfaceSize, false);
        model->rebuildDisplayList();
    }
    resetModelDisplayItems();
    clearItemList(displaySettings.overlayDrawItems);
    clearItemList(displaySettings.overlayPickItems);
    if (glWindowContext.makeCurrent()) refitView();
    msgLog.appendStringId(kMsgDone);
    msgLog.endLine();
}

// Expects the model's display items to be in place already: for a file of drawings alone it swaps
// them for the first drawing that has content, otherwise it only logs that drawings exist.
void checkDrawingsAfterRead(SpTdbMODEL* model)
{
    SpTtopLIST& drawings = model->getDrawings();
    if (drawings.isEmpty()) return;
    bool anyTopLevel = false;
    // A count above zero proves nothing, as slots may be null: three null slots still mean no
    // top-level entity.
    for (int32_t i = 0; i < model->entities.count && !anyTopLevel; ++i) anyTopLevel = model->entities.items[i] != nullptr;
    if (!anyTopLevel) {
        for (auto* n = drawings.head; n; n = n->next == drawings.head ? nullptr : n->next) {
            SpTdbTOPent* e = n->value;
            // The type test is what makes the static_cast below valid.
            if (!e || e->type != kTypeDrawing) continue;
            auto* drawing = static_cast<SpTdbDRAWING*>(e);
            if (drawing->isEmpty()) continue;
            displaySettings.flags |= kRotateInScreenPlane;
            displaySettings.displayMode = kShowDrawing;
            clearItemList(displaySettings.modelDrawItems);
            clearItemList(displaySettings.modelPickItems);
            appendDrawItem(displaySettings.modelDrawItems, new SpTdrawDRAWING(drawing));
            appendDrawItem(displaySettings.modelPickItems, new SpTdrawDRAWING(drawing));
            logInfoLines("File contains only 2D drawing(s).", kMsgOnlyDrawings);
            if (glWindowContext.makeCurrent()) {
                // refitView keeps the present orientation, so the old rotation is dropped first
                // and the drawing is seen face on.
                glLoadIdentity();
                refitView();
            }
            break;
        }
    }
    // If the loop switched to a drawing, it has already logged its own message.
    if (displaySettings.displayMode != kShowDrawing) logInfoLines("File also contains 2D drawing(s).", kMsgAlsoDrawings);
}
