// The "Processing Status" dialog: a progress bar from 0 to 100 shown modally while the worker
// thread runs a long task.
#pragma once
#include "app/driver/WorkerThread.h"

#include <wx/dialog.h>

class wxGauge;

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

    wxGauge* bar = nullptr;
    bool finished = false;
};
