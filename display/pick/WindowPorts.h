// What operations and the operation manager ask of a window, as small interfaces: the prompt
// line, message boxes, file dialogs, the typed-input dialogs, the assembly tree and the view's
// redraw and wait cursor. A batch run keeps them in memory (the implementations here); the window
// puts its own in `windowPorts` when it opens.
#pragma once
#include "foundation/SpTstr.h"

#include <cstdint>
#include <deque>

class SpTdbENTITY;
class SpTdrawPATH;

// Answers of message boxes, as the framework numbers them.
enum SpTboxANSWER : int32_t {
    kAnswerOk = 1,
    kAnswerCancel = 2,
    kAnswerYes = 6,
    kAnswerNo = 7,
};

// Answers given ahead for the next message boxes and file dialogs, in order (the test drive's
// "answer" word); a window consults it before it shows a box.
class SpTanswerQUEUE {
public:
    void push(const SpTwstr& answer) { answers.push_back(answer); }
    bool take(SpTwstr& answer);
    bool empty() const { return answers.empty(); }
    void clear() { answers.clear(); }

private:
    std::deque<SpTwstr> answers;
};

// Pane 0 of the status bar: the prompt line.
class SpTpromptPORT {
public:
    virtual void setStatusBarText(const char16_t* text) = 0;

protected:
    ~SpTpromptPORT() = default;
};

class SpTmessagePORT {
public:
    // A Yes/No question: kAnswerYes or kAnswerNo.
    virtual int32_t askYesNo(const char16_t* text) = 0;
    // A warning with an OK button.
    virtual void showWarning(const char16_t* text) = 0;

protected:
    ~SpTmessagePORT() = default;
};

class SpTfilePORT {
public:
    // The open (or save) dialog; the filter in the framework's form ("Text Files (*.txt)|*.txt|").
    // True with the chosen path; false when the user cancels.
    virtual bool chooseFile(bool save, const char16_t* filter, const char16_t* defaultExtension, SpTwstr& path) = 0;
    // The same with an "Options" button that runs options while the dialog stays open; a port
    // without such a button shows the plain dialog.
    virtual bool chooseFileWithOptions(bool save, const char16_t* filter, const char16_t* defaultExtension, SpTwstr& path,
                                       void (*options)())
    {
        (void)options;
        return chooseFile(save, filter, defaultExtension, path);
    }

protected:
    ~SpTfilePORT() = default;
};

class SpTviewPORT {
public:
    // One frame of the view when the model is ready; nothing otherwise.
    virtual void redrawView() = 0;
    // The view's projection depth again after the model changed.
    virtual void updateProjectionDepth() = 0;
    // Fits the view to what is displayed, keeping its orientation.
    virtual void refitView() = 0;
    virtual void beginWaitCursor() = 0;
    // Ending a cursor that is not shown does nothing.
    virtual void endWaitCursor() = 0;
    // Drops the entity the view's context menu chose.
    virtual void clearContextSelection() = 0;

protected:
    ~SpTviewPORT() = default;
};

// The typed-input dialogs (one value 161, three values 162, point and direction 171) as the
// window shows them; their content and their OK live with the dialogs' records.
class SpTinputDIALOGport {
public:
    // Creates the dialog on first use, sets its caption, shows and enables it.
    virtual void show(int32_t dialogId, const char16_t* caption) = 0;
    virtual void disable(int32_t dialogId) = 0;
    virtual void destroy(int32_t dialogId) = 0;

protected:
    ~SpTinputDIALOGport() = default;
};

// The open assembly tree dialog (`glWindowContext.theAssemblyDialog`).
class SpTassemblyTREEport {
public:
    // Every node's icon back to its hidden or type icon.
    virtual void resetNodeIcons() = 0;
    // Forgets the find-by-name matches, the name pattern and the range-selection anchor.
    virtual void clearFindState() = 0;
    virtual void markNodePicked(const SpTdrawPATH* path, SpTdbENTITY* entity, bool scroll, bool select) = 0;
    virtual void refreshNodeIcon(const SpTdrawPATH* path, SpTdbENTITY* entity) = 0;
    // Called before the entity leaves the model, so that no node is left holding it.
    virtual void removeNodesOf(const SpTdbENTITY* entity, bool prune) = 0;
    virtual void lockUpdates() = 0;
    virtual void unlockUpdates() = 0;
    // Invalidate, erase and update now.
    virtual void redrawNow() = 0;

protected:
    ~SpTassemblyTREEport() = default;
};

// ---- the batch implementations -----------------------------------------------------------

// Keeps the last prompt.
class SpTbatchPROMPT : public SpTpromptPORT {
public:
    void setStatusBarText(const char16_t* text) override;
    SpTwstr text;
};

// A queued answer decides ("yes", "no", "ok", "cancel"); without one a question is answered Yes.
// The text goes to the log, as nobody sees a box.
class SpTbatchMESSAGES : public SpTmessagePORT {
public:
    int32_t askYesNo(const char16_t* text) override;
    void showWarning(const char16_t* text) override;
};

// A queued path is the choice; "cancel" or no answer cancels.
class SpTbatchFILES : public SpTfilePORT {
public:
    bool chooseFile(bool save, const char16_t* filter, const char16_t* defaultExtension, SpTwstr& path) override;
};

// Counts what a window would do.
class SpTbatchVIEW : public SpTviewPORT {
public:
    void redrawView() override { ++redraws; }
    void updateProjectionDepth() override {}
    void refitView() override { ++refits; }
    void beginWaitCursor() override { ++waitCursor; }
    void endWaitCursor() override
    {
        if (waitCursor > 0) --waitCursor;
    }
    void clearContextSelection() override {}

    int64_t redraws = 0;
    int32_t refits = 0;
    int32_t waitCursor = 0;
};

// Remembers which dialog shows and whether it is enabled.
class SpTbatchINPUTdialogs : public SpTinputDIALOGport {
public:
    void show(int32_t dialogId, const char16_t* caption) override;
    void disable(int32_t dialogId) override;
    void destroy(int32_t dialogId) override;

    int32_t shown = 0;
    bool enabled = false;
    SpTwstr caption;
};

struct SpTwindowPORTS {
    SpTpromptPORT* prompt = nullptr;
    SpTmessagePORT* messages = nullptr;
    SpTfilePORT* files = nullptr;
    SpTviewPORT* view = nullptr;
    SpTinputDIALOGport* inputDialogs = nullptr;
    SpTanswerQUEUE answers;
};

// Starts with the batch implementations below.
extern SpTwindowPORTS windowPorts;
extern SpTbatchPROMPT batchPrompt;
extern SpTbatchMESSAGES batchMessages;
extern SpTbatchFILES batchFiles;
extern SpTbatchVIEW batchView;
extern SpTbatchINPUTdialogs batchInputDialogs;
// Puts the batch implementations back (tests, and a batch run).
void useBatchPorts();

// The prompt line through the port.
void setStatusBarText(const char16_t* text);
