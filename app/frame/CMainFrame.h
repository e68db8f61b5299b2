// The main frame: toolbar, the pink prompt line along the top, and a splitter with the model
// view above the message pane, whose height follows the frame's height; placed from the
// settings, asking to save when closed, writing the settings when it goes.
#pragma once
#include "app/frame/MessagePaneLayout.h"
#include "display/pick/WindowPorts.h"

#include <wx/frame.h>

#include <memory>
#include <string>

class CQuarvexApp;
class CQuarvexView;
class CStringView;
class SpTsplitTRACKING;
class wxPanel;
class wxSplitterWindow;
class wxStaticText;

// Command ids of the frame's menus and toolbar.
enum SpTframeCOMMAND : int {
    kCommandFileOpen = 32884,
    kCommandFileOpenAppend = 32885,
    kCommandFileSave = 57603,
    kCommandFileNew = 32784,
    kCommandFileProcessingOptions = 32893,
    kCommandComputationOptions = 32913,
    kCommandTextSizeOptions = 32977,
    kCommandGraphicsEngine = 33257,
    kCommandWriteMessageBuffer = 32821,
    kCommandClearMessageWindow = 32829,
    kCommandExit = 57665,
    kCommandToolbar = 59392,
    kCommandStatusBar = 59393,
    kCommandSplit = 57653,
    kCommandAbout = 57664,
};

// The toolkit takes ids below 0x8000 only: command ids (0x8000 and above) are kept one to one
// below it, and turned back when a command arrives.
int toWindowId(int commandId);
int toCommandId(int windowId);

// The prompt line is the operations' prompt port.
class CMainFrame : public wxFrame, public SpTpromptPORT {
public:
    explicit CMainFrame(CQuarvexApp& app);
    ~CMainFrame() override;

    // Builds the bars and the two panes; false with the reason (no pixel format, no context).
    bool create(std::string& failure);

    // Pane 0 of the prompt line.
    void setStatusBarText(const char16_t* text) override;
    wxString statusBarText() const;

    // The frame's menu and toolbar commands in the command table, which the menus, the toolbar
    // and the test drive's "command" word all run.
    static void registerFrameCommands();
    // Opens a model file as File > Open does with that path chosen; false when it failed.
    bool openModelFile(const std::string& path);
    // Ends the window without the save question: the settings are written, the frame goes.
    void closeWithoutPrompt();

    CQuarvexView* view = nullptr;
    CStringView* pane = nullptr;

    // The message pane's height for the frame's height (the view gets the rest of the rows).
    void layoutPanes();
    // Keeps the view at that size in the top-left of its pane (the test drive's size: the frame
    // cannot always narrow to it under the menu bar); an empty size lets it fill the pane again.
    void holdViewSize(wxSize size);
    // The room the view's pane offers.
    wxSize viewPaneSize() const;
    bool layoutReady = false;
    // The view draws through the software renderer: chosen so, or the only one the display has.
    bool softwareView = false;
    float messagePaneShare[kMessagePaneShareCount] = {};
    int32_t maxTrackHeight = 0;

private:
    void buildMenus();
    void buildToolbar();
    void onSize(wxSizeEvent& event);
    void placeView();
    void onClose(wxCloseEvent& event);
    void onCommand(wxCommandEvent& event);
    void onUpdateCommand(wxUpdateUIEvent& event);
    void newDocument();
    void toggleToolbar();
    void togglePromptLine();
    void writeMessageBuffer();
    void destroyFrame();

    CQuarvexApp& app;
    wxPanel* promptLine = nullptr;
    wxStaticText* promptText = nullptr;
    wxSplitterWindow* splitter = nullptr;
    std::unique_ptr<SpTsplitTRACKING> splitTracking;
    wxPanel* viewPane = nullptr;
    wxSize heldViewSize;
    bool destroying = false;
};

// The title: "Quarvex_v23.0", a blank and the file name.
void setFrameTitle(wxFrame* window, const std::u16string& fileName);
