// The message pane under the model view: a read-only text control showing the message log's
// lines from its capped buffer, scrolled to the newest line; emptied by "Clear Message Window"
// and saved by "Write Message Buffer".
#pragma once
#include "app/view/MessageBuffer.h"
#include "foundation/SpTmsgLOG.h"

#include <wx/textctrl.h>

#include <atomic>
#include <mutex>
#include <string>

class CStringView : public wxTextCtrl, public SpTmsgWINDOW {
public:
    // Registers itself as the log's message pane; only one exists.
    explicit CStringView(wxWindow* parent);
    ~CStringView() override;

    // Any thread: the line joins the buffer now, the control follows at the next turn of the
    // event loop, so a burst of lines costs one update.
    void appendLine(const char16_t* text) override;
    void refresh() override { scheduleShow(); }

    // User-interface thread: the control takes the buffer's changes and shows the last line.
    void showText();
    void clearText();
    // The buffer's text as lines ending in LF, UTF-8; false (logged) when the file cannot be made.
    bool writeToFile(const std::string& path);
    // The pane's text without carriage returns.
    std::u16string text();

private:
    void scheduleShow();

    std::mutex mutex;
    SpTmessageBUFFER buffer;
    std::atomic<bool> showQueued{false};
};
