// The "Processing Status" dialog: a progress bar from 0 to 100 shown modally while the worker
// thread runs a long task.
#pragma once
#include "app/driver/WorkerThread.h"

#include <wx/dialog.h>

#include <string>

class wxGauge;

// When QUARVEX_PROGRESS_TRACE names a file (the test drive's runs), every dialog's caption and
// each new position of its bar are kept there, one a line, rewritten whole at each change.
class SpTstatusBAR : public wxDialog, public SpTprogressWINDOW {
public:
    // The caption replaces "Processing Status" (not owned; it must outlive the dialog).
    explicit SpTstatusBAR(const char16_t* caption);

    void setPosition(int32_t percent) override;
    void runModal() override;
    // Ends the modal run; called before the dialog shows, the run ends as soon as it starts.
    void finish() override;
    void post(std::function<void()> function) override;

    // The worker's dialog factory: fills it with this dialog.
    static void install();

private:
    void onInit(wxInitDialogEvent& event);
    void trace(const std::string& line);

    wxGauge* bar = nullptr;
    int32_t lastPosition = -1;
    bool finished = false;
};
