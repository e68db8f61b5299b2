// Moving the splitter's bar from the Split command.
#include "app/frame/SplitTracking.h"

#include <wx/splitter.h>

#include <algorithm>

SpTsplitTRACKING::SpTsplitTRACKING(wxSplitterWindow& window) : splitter(window)
{
}

SpTsplitTRACKING::~SpTsplitTRACKING()
{
    if (active) stop(false);
}

bool SpTsplitTRACKING::start()
{
    if (active || !splitter.IsSplit()) return false;
    active = true;
    startPosition = splitter.GetSashPosition();
    pointerY = startPosition + splitter.GetSashSize() / 2;
    wxEvtHandler::AddFilter(this);
    splitter.WarpPointer(splitter.GetClientSize().x / 2, pointerY);
    if (!splitter.HasCapture()) splitter.CaptureMouse();
    return true;
}

void SpTsplitTRACKING::moveTo(int y)
{
    const int least = std::max(splitter.GetMinimumPaneSize(), 0);
    const int most = splitter.GetClientSize().y - splitter.GetSashSize() - least;
    pointerY = y;
    splitter.SetSashPosition(std::clamp(y - splitter.GetSashSize() / 2, least, std::max(least, most)), true);
}

void SpTsplitTRACKING::stop(bool keep)
{
    active = false;
    wxEvtHandler::RemoveFilter(this);
    if (splitter.HasCapture()) splitter.ReleaseMouse();
    if (!keep) splitter.SetSashPosition(startPosition, true);
}

int SpTsplitTRACKING::FilterEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MOUSE_CAPTURE_LOST) {
        stop(false);
        return Event_Skip;
    }
    if (type == wxEVT_MOTION || type == wxEVT_LEFT_DOWN) {
        auto& mouse = static_cast<wxMouseEvent&>(event);
        auto* from = dynamic_cast<wxWindow*>(event.GetEventObject());
        // Positions come in the coordinates of the window that got the event.
        const wxPoint at = from ? splitter.ScreenToClient(from->ClientToScreen(mouse.GetPosition())) : mouse.GetPosition();
        moveTo(at.y);
        if (type == wxEVT_LEFT_DOWN) stop(true);
        return Event_Processed;
    }
    if (type != wxEVT_KEY_DOWN) return Event_Skip;
    auto& key = static_cast<wxKeyEvent&>(event);
    const int step = key.ControlDown() ? kFineKeyStep : kKeyStep;
    switch (key.GetKeyCode()) {
    case WXK_ESCAPE: stop(false); break;
    case WXK_RETURN: stop(true); break;
    case WXK_UP: moveTo(pointerY - step); break;
    case WXK_DOWN: moveTo(pointerY + step); break;
    default: return Event_Skip;
    }
    return Event_Processed;
}
