// Routes the program-wide message log into a pane for a test and puts it back afterwards.
#pragma once
#include "foundation/SpTmsgLOG.h"

#include <string>
#include <vector>

namespace qvxtest {

class CapturePane : public SpTmsgWINDOW {
public:
    void appendLine(const char16_t* text) override { lines.emplace_back(text); }
    void refresh() override {}
    std::vector<std::u16string> lines;
};

class LogCapture {
public:
    LogCapture() : saved(msgLog)
    {
        msgLog = SpTmsgLOG();
        msgLog.setBuffered(true);
        msgLog.setMessageWindow(&pane);
    }
    ~LogCapture() { msgLog = saved; }
    std::vector<std::u16string>& lines() { return pane.lines; }

private:
    SpTmsgLOG saved;
    CapturePane pane;
};

} // namespace qvxtest
