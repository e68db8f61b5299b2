// Line-oriented text readers and writers under every text format: SpTbasicLINE (8-bit text in
// the ANSI code page), SpTwcharLINE (UTF-16, read from and written to UTF-8 streams),
// SpTtextINPUTln (one given wide text) and SpTreadRCline (the tolerance defaults file).
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/SpTstr.h"

template <class T>
class SpTbasicARRAY;

// Strings of the message table used by the line classes.
constexpr int32_t msgTooManyErrors = 62490;
constexpr int32_t msgTooManyWarnings = 62491;
constexpr int32_t msgLineTooLong = 62492;
constexpr int32_t msgAtLine = 62493;
constexpr int32_t msgParsingAtLine = 62494;
constexpr int32_t msgInvalidValue = 62589;

// The fields and operations both line classes share. Ch is char or char16_t; Line is the
// derived class, handed to the callbacks.
template <class Ch, class Line>
class SpTlineBASE {
public:
    using Str = std::conditional_t<std::is_same_v<Ch, char>, SpTstr, SpTwstr>;
    using SkipFn = bool (*)(Line& line);
    using DelimiterFn = bool (*)(const Line& line, Ch c);

    // Room of a line read from a stream: longer lines are split, no character lost.
    static constexpr int32_t lineSize = 2048;

    SkipFn skipFn;
    DelimiterFn isDelimiterFn;
    Ch* text;                 // zero-terminated line
    Ch* cursor;               // next character to read, or next free place of an output line
    Ch separator = 0;
    Ch commentChar = '#';
    int32_t width = 80;
    int32_t lineCount = 0;
    bool atEnd = false;
    std::istream* input = nullptr;
    std::ostream* output = nullptr;
    int32_t errorLimit = 1;
    int32_t warningLimit = 20;
    int32_t errorCount = 0;
    int32_t warningCount = 0;

    SpTlineBASE(const SpTlineBASE&) = delete;
    SpTlineBASE& operator=(const SpTlineBASE&) = delete;

    // The six virtual operations, in this order.
    virtual void readLine() = 0;
    virtual void reportError(const char16_t* message);
    virtual bool countWarning();
    virtual bool countError();
    virtual void flushLine() = 0;
    virtual int32_t remainingWidth();

    // Default callbacks.
    static bool skipBlanks(Line& line);
    static bool isDelimiter(const Line& line, Ch c);

    // Reading; each returns the characters consumed, 0 when nothing was read.
    int32_t readInt(int32_t& out);
    int32_t readReal(double& out);
    int32_t readRealOnLine(double& out);
    int32_t readRealField(double& out);
    int32_t readUInt64(uint64_t& out);
    int32_t readHex(uint32_t& out);
    int32_t readToken(Str& out);
    int32_t readRestOfLine(Str& out);
    int32_t readRealBefore(double& out);
    int32_t readNonNegativeInt(int32_t& out);
    int32_t readPositiveInt(int32_t& out);
    int32_t readNonNegativeReal(double& out);
    int32_t readPositiveReal(double& out);
    // Appends until a read gives nothing; returns the number of values appended.
    int32_t readIntList(SpTbasicARRAY<int32_t>& out);
    int32_t readNonNegativeIntList(SpTbasicARRAY<int32_t>& out);
    int32_t readPositiveIntList(SpTbasicARRAY<int32_t>& out);
    void isIntegerAhead(bool& out);
    void nextChar();
    void skipToken();
    void unreadToken();
    // The caller guarantees room in front of the cursor.
    void unreadText(const Ch* put);
    void backOne();
    void skipPastChar(Ch c);
    bool skipPast(const Ch* find);
    void skipUntilRestIs(const Ch* rest);

    // Reporting through the program-wide log.
    void reportWarning(const char16_t* message);
    void reportParseError(const char16_t* message);
    void reportParseWarning(const char16_t* message);

    // Writing, 80 columns by default: an item goes on the current line only when a column
    // stays free after it.
    void writeInt(int32_t n);
    void writeReal(double value);
    void writeText(const Ch* item);

    // Position of the cursor in the line, in characters.
    int32_t cursorColumn() const { return static_cast<int32_t>(cursor - text); }
    // Replaces the line by the given text (a line being read or written); grows as needed.
    void setText(const Ch* line);
    // The decimal separator accepted by readRealField besides "."; by default the one of the
    // process locale at the time of the call, 0 to go back to that.
    static void setUserDecimalSeparator(char separator);

protected:
    explicit SpTlineBASE(SkipFn skip, DelimiterFn delimiter);
    ~SpTlineBASE() = default;

    // Characters of the character at p: 2 for a double-byte character of the ANSI code page.
    static int32_t charSize(const Ch* p);
    static bool isSpace(Ch c);
    void ensureCapacity(int32_t n);
    int32_t capacity() const { return static_cast<int32_t>(storage.size()); }
    // Writes the item, after flushing when its length (fitLength) does not fit.
    void placeItem(const Ch* item, int32_t n, int32_t fitLength);
    void reportLine(bool error, const char16_t* message);
    void reportParse(bool error, const char16_t* message);
    int32_t readNumberWith(double& out, bool skip);

private:
    std::vector<Ch> storage;
    Line& self() { return static_cast<Line&>(*this); }
};

// UTF-16 lines. The input and output streams carry UTF-8 (each line decoded on reading and
// encoded on writing); a line ends at LF, CR LF or CR.
class SpTwcharLINE : public SpTlineBASE<char16_t, SpTwcharLINE> {
public:
    explicit SpTwcharLINE(std::istream* in = nullptr, std::ostream* out = nullptr);
    virtual ~SpTwcharLINE() = default;

    void readLine() override;
    void flushLine() override;

    // A double-quoted text without its quotes, or a run up to white space (no skip callback).
    int32_t readPathToken(SpTwstr& out);
};

// One given wide text instead of a stream ("#" is ordinary text there).
class SpTtextINPUTln : public SpTwcharLINE {
public:
    explicit SpTtextINPUTln(const char16_t* line);

    void readLine() override;

    // One log line: "[Error]:", the message, ":  " and the text.
    void reportInputError(const char16_t* message);
    // Status 1, or 32 after "Invalid value" when no number or text was found and the value is
    // not optional.
    double readRealChecked(bool optional, int32_t& status);
    int32_t readIntChecked(bool optional, int32_t& status);
    SpTwstr readTextChecked(SpTwstr& out, bool optional, int32_t& status);
};

// 8-bit lines in the ANSI code page; a double-byte character is always stepped over whole.
// Empty lines are skipped and not counted; a CR before LF stays in the line (white space).
class SpTbasicLINE : public SpTlineBASE<char, SpTbasicLINE> {
public:
    explicit SpTbasicLINE(const char* firstLine = nullptr);
    virtual ~SpTbasicLINE() = default;

    void readLine() override;
    void flushLine() override;

    // True when the last line read was cut for length: its rest comes as the next line.
    bool lineCut = false;

    void writeStr(const SpTstr& item);
    // Fills up to the 80th column: flushes only when no column remains.
    void putChar(char c);
};

// The reader of the tolerance defaults file: an 8-bit line reader over a file stream.
class SpTreadRCline : public SpTbasicLINE {
public:
    explicit SpTreadRCline(std::istream* in);
};

// Reads a real at the cursor (moved past it) and returns the number of significant digits of
// its mantissa; "D"/"d" exponents are accepted. 0 and no move when no number starts there.
int32_t readRealCountingDigits(const char*& cursor, double& out);

// "%#.<precision>G" in the C locale with the mantissa's trailing zeros removed and its point kept
// (1. 0.5 -2.5E-05 1.E+20), into out (room for 40 characters, no terminator); the characters
// written. untrimmed: the length the text had before its zeros went. Precision 1 to 17.
int32_t formatTrimmedReal(double value, int32_t precision, char* out, int32_t& untrimmed);

// "%#.15G" in the C locale, shortened: zeros before the exponent or at the end go, the point
// stays (3. 0.1 1.E+20). fitLength is what a line must hold: the unshortened length of exponent
// forms, which readers that keep the column layout expect.
std::string shortReal(double value, int32_t& fitLength);

extern template class SpTlineBASE<char16_t, SpTwcharLINE>;
extern template class SpTlineBASE<char, SpTbasicLINE>;
