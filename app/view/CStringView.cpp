// The message pane.
#include "app/view/CStringView.h"

#include "foundation/SpTstr.h"
#include "foundation/StringTable.h"
#include "platform/os/SafeFileWrite.h"

// Collects log lines in a mutex-guarded buffer and mirrors them into the text control. appendLine
// stores a line under the lock and queues showText through CallAfter; showText takes the pending
// change and applies it as a removal at the front plus an append, or as a full replacement after a
// clear. The constructor makes the pane the log's message window and the destructor withdraws it.
CStringView::CStringView(wxWindow* parent)
    : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(100, 100),
                 wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxHSCROLL)
{
    SetMargins(3, 0);
    msgLog.setMessageWindow(this);
}

CStringView::~CStringView()
{
    if (msgLog.getMessageWindow() == this) msgLog.setMessageWindow(nullptr);
}

void CStringView::appendLine(const char16_t* text)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        buffer.appendLine(text ? std::u16string_view(text) : std::u16string_view());
    }
    scheduleShow();
}

void CStringView::scheduleShow()
{
    // exchange returns the old flag, so a burst of lines queues one showText.
    if (showQueued.exchange(true)) return;
    CallAfter([this] { showText(); });
}

void CStringView::showText()
{
    // Cleared before the change is taken: a line that arrives later queues a new update instead of
    // waiting unseen.
    showQueued = false;
    SpTmessageBUFFER::SpTchange change;
    {
        std::lock_guard<std::mutex> lock(mutex);
        change = buffer.takeChange();
    }
    const wxString added = wxString::FromUTF8(utf16ToUtf8(change.added));
    Freeze();
    if (change.reset) {
        ChangeValue(added);
    } else {
        if (change.dropped > 0) Remove(0, static_cast<long>(change.dropped));
        if (!added.empty()) AppendText(added);
    }
    Thaw();
    ShowPosition(GetLastPosition());
}

void CStringView::clearText()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        buffer.clear();
    }
    showText();
}

std::u16string CStringView::text()
{
    std::lock_guard<std::mutex> lock(mutex);
    return SpTmessageBUFFER::displayText(buffer.text());
}

bool CStringView::writeToFile(const std::string& path)
{
    // text() has released the mutex by the time it returns, so the log lines below can come back
    // through appendLine without a deadlock.
    const std::string content = utf16ToUtf8(text());
    qvxos::SafeFileWriter writer(path);
    bool written = writer.open();
    if (written) {
        writer.stream().write(content.data(), static_cast<std::streamsize>(content.size()));
        written = writer.commit();
    }
    const std::u16string widePath = utf8ToUtf16(path);
    if (!written) {
        msgLog.appendErrorTag().appendText(formatMessage(62483, widePath.c_str())).endLine();
        return false;
    }
    msgLog.appendStringId(62513).appendChar(u' ').appendText(widePath.c_str()).endLine();
    return true;
}
