// The message pane's text: 102,400 characters of lines ending in CR LF, the oldest whole lines
// dropped to make room; and what changed since the pane last showed it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class SpTmessageBUFFER {
public:
    // Characters the buffer holds, its terminator included.
    static constexpr int32_t capacity = 102400;

    // Appends the text as one line: every line feed in it gets a carriage return before it, and
    // the line ends with CR LF. When the room left is short, whole lines are dropped from the
    // front first (always more than the room the line needs, ending at a line end).
    void appendLine(std::u16string_view text);
    void clear();

    // The text without its terminator.
    std::u16string_view text() const { return std::u16string_view(storage).substr(start); }
    int32_t usedCount() const { return static_cast<int32_t>(storage.size() - start); }
    // Carriage returns in the text.
    int32_t lineCount() const { return lines; }

    // The text as a text control keeps it: carriage returns left out.
    static std::u16string displayText(std::u16string_view text);

    // What a view that showed the text up to its last call must change: `dropped` characters
    // removed from its front and `added` appended (both without carriage returns); `reset` when
    // it must start again from displayText(text()) (after clear). Marks everything as shown.
    struct SpTchange {
        bool reset = false;
        uint64_t dropped = 0;
        std::u16string added;
    };
    SpTchange takeChange();

private:
    void dropFront(int32_t need);
    void compact();

    // The text is storage[start...]; dropping from the front moves `start` and the rest is moved
    // to the front only now and then, so a full buffer does not move 100 KB for every line.
    std::u16string storage;
    size_t start = 0;
    int32_t lines = 0;
    // Running counts of characters other than CR that were appended and dropped, and those
    // that a view has taken.
    uint64_t displayAppended = 0;
    uint64_t displayDropped = 0;
    uint64_t shownAppended = 0;
    uint64_t shownDropped = 0;
    bool resetPending = true;
};
