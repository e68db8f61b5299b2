// The message pane's capped text buffer.
#include "app/view/MessageBuffer.h"

#include <algorithm>

namespace {

// Characters of the text control: a carriage return is not one (the control ends lines with
// LF alone), and a surrogate pair is one.
bool isShownCharacter(char16_t c)
{
    return c != u'\r' && !(c >= 0xDC00 && c <= 0xDFFF);
}

uint64_t shownCount(std::u16string_view text)
{
    return static_cast<uint64_t>(std::count_if(text.begin(), text.end(), isShownCharacter));
}

int32_t countOf(std::u16string_view text, char16_t c)
{
    return static_cast<int32_t>(std::count(text.begin(), text.end(), c));
}

// Room a line takes: its characters, a CR for each line feed, the closing CR LF, and the same
// slack the buffer always kept.
int32_t roomNeeded(std::u16string_view text)
{
    return static_cast<int32_t>(text.size()) + countOf(text, u'\n') + 5;
}

// Characters of the text's start that fit into an empty buffer with their CRs and line end.
size_t longestFittingPrefix(std::u16string_view text)
{
    int32_t room = SpTmessageBUFFER::capacity - 1 - 5;
    size_t n = 0;
    for (; n < text.size(); ++n) {
        room -= text[n] == u'\n' ? 2 : 1;
        if (room < 0) break;
    }
    return n;
}

} // namespace

void SpTmessageBUFFER::appendLine(std::u16string_view text)
{
    // A line that could not fit even in an empty buffer keeps its beginning.
    if (roomNeeded(text) > capacity - 1) text = text.substr(0, longestFittingPrefix(text));
    const int32_t need = roomNeeded(text);
    if (capacity - 1 - usedCount() < need) dropFront(need);
    for (char16_t c : text) {
        if (c == u'\n') storage += u'\r';
        if (c == u'\n' || c == u'\r') ++lines;
        storage += c;
    }
    storage += u"\r\n";
    ++lines;
    displayAppended += shownCount(text) + 1;
}

void SpTmessageBUFFER::dropFront(int32_t need)
{
    const std::u16string_view current = text();
    // Positions 0 to need always go; then up to the first CR after them and its LF.
    size_t end = current.size();
    const size_t cr = static_cast<size_t>(need) + 1 < current.size() ? current.find(u'\r', static_cast<size_t>(need) + 1)
                                                                     : std::u16string_view::npos;
    if (cr != std::u16string_view::npos) end = std::min(cr + 2, current.size());
    const std::u16string_view removed = current.substr(0, end);
    lines -= countOf(removed, u'\r');
    displayDropped += shownCount(removed);
    start += end;
    compact();
}

void SpTmessageBUFFER::compact()
{
    if (start < static_cast<size_t>(capacity)) return;
    storage.erase(0, start);
    start = 0;
}

void SpTmessageBUFFER::clear()
{
    storage.clear();
    start = 0;
    lines = 0;
    displayAppended = displayDropped = shownAppended = shownDropped = 0;
    resetPending = true;
}

std::u16string SpTmessageBUFFER::displayText(std::u16string_view text)
{
    std::u16string shown;
    shown.reserve(text.size());
    for (char16_t c : text)
        if (c != u'\r') shown += c;
    return shown;
}

SpTmessageBUFFER::SpTchange SpTmessageBUFFER::takeChange()
{
    SpTchange change;
    const uint64_t dropped = displayDropped - shownDropped;
    const uint64_t added = displayAppended - shownAppended;
    const uint64_t shownBefore = shownAppended - shownDropped;
    if (resetPending || dropped > shownBefore) {
        change.reset = true;
        change.added = displayText(text());
    } else {
        change.dropped = dropped;
        // The last `added` shown characters of the text.
        const std::u16string_view current = text();
        size_t from = current.size();
        for (uint64_t counted = 0; from > 0 && counted < added;) {
            --from;
            if (isShownCharacter(current[from])) ++counted;
        }
        change.added = displayText(current.substr(from));
    }
    shownAppended = displayAppended;
    shownDropped = displayDropped;
    resetPending = false;
    return change;
}
