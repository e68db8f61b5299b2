// The shared texts of the entity processing summary.
#include "foundation/SpTsummaryROW.h"

#include <string>

#include "foundation/SpTmsgLOG.h"

// Pads summary columns with blanks and appends them to the log; numbers take the same path as
// text, set to the right. Appending a field leaves the line open, so a row is several fields
// followed by endLine.
void appendSummaryField(SpTmsgLOG& log, const char16_t* text, int32_t width, bool right)
{
    const int32_t n = static_cast<int32_t>(std::u16string_view(text).size());
    // The test keeps a negative difference from becoming a huge size_t: 11 characters in width 30
    // get 19 blanks, 19 in width 15 get none.
    const std::u16string pad(size_t(width > n ? width - n : 0), u' ');
    if (right) log.appendText(pad.c_str());
    log.appendText(text);
    if (!right) log.appendText(pad.c_str());
}

void appendSummaryNumber(SpTmsgLOG& log, int32_t n, int32_t width)
{
    const std::string s = std::to_string(n);
    // Digits and a minus sign are ASCII, so each char widens to one UTF-16 unit.
    const std::u16string text(s.begin(), s.end());
    appendSummaryField(log, text.c_str(), width, true);
}

void writeSummaryTitle(SpTmsgLOG& log, const char16_t* fileName)
{
    log.endLine();
    log.appendText(u"File: ").appendText(fileName ? fileName : u"").appendText(u" Entity Processing Summary:");
    log.endLine();
    writeSummaryRule(log);
}

void writeSummaryRule(SpTmsgLOG& log)
{
    log.appendText(std::u16string(78, u'-').c_str());
    log.endLine();
}

void writeSummaryHeading(SpTmsgLOG& log, bool totals)
{
    appendSummaryField(log, u"Entity Type", 30, false);
    appendSummaryField(log, u"Total in File", 19, false);
    appendSummaryField(log, u"Top-Level", 15, false);
    // Starts after 30 + 19 + 15 = 64 characters.
    appendSummaryField(log, totals ? u"Total Converted" : u"Converted Top-Level", 15, false);
    log.endLine();
}
