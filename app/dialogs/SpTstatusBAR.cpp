// The progress dialog of the worker thread.
#include "app/dialogs/SpTstatusBAR.h"

#include "foundation/SpTstr.h"
#include "platform/gui/GuiApplication.h"
#include "platform/os/SafeFileWrite.h"

#include <wx/gauge.h>
#include <wx/sizer.h>

#include <cstdlib>
#include <vector>

namespace {

// Shows the progress of a long task in a modal dialog and can log it to a file. install registers
// makeStatusBar, through which the dialogs are created; runModal then holds the modal loop until
// finish ends it. The finished flag covers a finish that arrives before the loop is running.
constexpr int kProgressControlId = 1049;

std::unique_ptr<SpTprogressWINDOW> makeStatusBar(const char16_t* caption)
{
    return std::make_unique<SpTstatusBAR>(caption);
}

// The lines of the run's progress trace; user-interface thread only.
std::vector<std::string>& traceLines()
{
    // Outlives the single dialog, so the file rewritten by trace still holds the lines of earlier
    // dialogs.
    static std::vector<std::string> lines;
    return lines;
}

} // namespace

SpTstatusBAR::SpTstatusBAR(const char16_t* caption)
    : wxDialog(nullptr, wxID_ANY, "Processing Status", wxDefaultPosition, wxDefaultSize, wxCAPTION)
{
    if (caption) SetTitle(wxString::FromUTF8(utf16ToUtf8(caption)));
    bar = new wxGauge(this, kProgressControlId, 100, wxDefaultPosition, wxSize(280, 18));
    bar->SetValue(0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(bar, 0, wxALL | wxEXPAND, 12);
    SetSizerAndFit(sizer);
    CentreOnScreen();
    Bind(wxEVT_INIT_DIALOG, &SpTstatusBAR::onInit, this);
    trace(GetTitle().utf8_string());
}

void SpTstatusBAR::trace(const std::string& line)
{
    const char* path = std::getenv("QUARVEX_PROGRESS_TRACE");
    if (!path || !*path) return;
    traceLines().push_back(line);
    qvxos::SafeFileWriter writer(path);
    // The line is already kept, so a failed open only delays it until the next successful write.
    if (!writer.open()) return;
    for (const std::string& kept : traceLines()) writer.stream() << kept << '\n';
    writer.commit();
}

void SpTstatusBAR::install()
{
    setProgressWindowFactory(makeStatusBar);
}

void SpTstatusBAR::setPosition(int32_t percent)
{
    const int32_t position = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    bar->SetValue(position);
    // lastPosition starts at -1, so a first 0 is traced too, while repeats are not.
    if (position != lastPosition) trace(std::to_string(position));
    lastPosition = position;
}

void SpTstatusBAR::runModal()
{
    if (finished) return;
    ShowModal();
}

void SpTstatusBAR::finish()
{
    // Set even when not modal: runModal and the deferred check in onInit read it.
    finished = true;
    if (IsModal()) EndModal(wxID_OK);
}

void SpTstatusBAR::post(std::function<void()> function)
{
    qvxgui::callOnUiThread(std::move(function));
}

void SpTstatusBAR::onInit(wxInitDialogEvent& event)
{
    event.Skip();
    // A close that came while the dialog was not shown yet ends the run once it is.
    CallAfter([this] {
        // Deferred because the modal loop has not started when the init event arrives.
        if (finished && IsModal()) EndModal(wxID_OK);
    });
}
