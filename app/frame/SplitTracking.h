// View > "Split" on the frame's fixed splitter: the bar between the view and the message pane
// follows the pointer (or the arrow keys, 16 pixels a press, 1 with Ctrl) until a click or Enter
// keeps it there or Escape puts it back. The next resize of the frame sets the rows again.
#pragma once
#include <wx/eventfilter.h>

class wxSplitterWindow;

class SpTsplitTRACKING : public wxEventFilter {
public:
    explicit SpTsplitTRACKING(wxSplitterWindow& splitter);
    ~SpTsplitTRACKING() override;

    // Starts with the pointer on the middle of the bar; false when the splitter shows one pane.
    bool start();
    bool tracking() const { return active; }
    int FilterEvent(wxEvent& event) override;

    // The pixels an arrow key moves the bar, and with Ctrl held.
    static constexpr int kKeyStep = 16, kFineKeyStep = 1;

private:
    // The bar's middle to that height of the splitter, kept inside it.
    void moveTo(int y);
    void stop(bool keep);

    wxSplitterWindow& splitter;
    bool active = false;
    int startPosition = 0;
    int pointerY = 0;
};
