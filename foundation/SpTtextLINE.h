// Line-oriented text readers and writers under every text format: SpTbasicLINE (8-bit text in
// the ANSI code page), SpTwcharLINE (UTF-16, read from and written to UTF-8 streams),
// SpTtextINPUTln (one given wide text) and SpTreadRCline (the tolerance defaults file).
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/CodePage.h"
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
    // No code page leads with a 7-bit byte, so most text never asks the code page.
    static int32_t charSize(const Ch* p)
    {
        if constexpr (std::is_same_v<Ch, char>)
            return static_cast<unsigned char>(*p) >= 0x80 && isLeadByte(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
        else
            return 1;
    }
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

// How a format writes its reals, for readPlainReal.
struct PlainRealGRAMMAR {
    bool plusSign = true;      // '+' may lead the number and its exponent
    bool exponentD = false;    // 'D' and 'd' open an exponent as 'E' and 'e' do
    bool endsAtWhite = false;  // only white space may follow the token; else anything no number holds
};

namespace plainreal {

// Powers of ten a double holds exactly.
inline constexpr double exactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Below this a mantissa takes another digit and stays below 2^53.
inline constexpr uint64_t digitLimit = (uint64_t(1) << 53) / 10;

// readPlainReal's scan, which also gives the mantissa (its significant digits, below 2^53).
// Inlined into each reader's number scan, where most of a file's characters pass.
template <PlainRealGRAMMAR grammar, class Ch>
[[gnu::always_inline]] inline const Ch* scan(const Ch* p, double& value, uint64_t& mantissa)
{
    auto isDigit = [](Ch c) { return c >= '0' && c <= '9'; };
    auto isSign = [](Ch c) { return c == '-' || (grammar.plusSign && c == '+'); };
    auto isExponent = [](Ch c) { return c == 'E' || c == 'e' || (grammar.exponentD && (c == 'D' || c == 'd')); };
    const bool negative = *p == '-';
    if (isSign(*p)) ++p;
    uint64_t m = 0;
    int32_t scale = 0;
    const Ch* first = p;
    for (; isDigit(*p); ++p) {
        if (m >= digitLimit) return nullptr;
        m = m * 10 + uint64_t(*p - '0');
    }
    bool any = p != first;
    if (*p == '.') {
        first = ++p;
        for (; isDigit(*p); ++p, --scale) {
            if (m >= digitLimit) return nullptr;
            m = m * 10 + uint64_t(*p - '0');
        }
        any = any || p != first;
    }
    if (!any) return nullptr;
    if (isExponent(*p)) {
        ++p;
        const bool down = *p == '-';
        if (isSign(*p)) ++p;
        if (!isDigit(*p)) return nullptr;
        int32_t power = 0;
        for (; isDigit(*p); ++p)
            if (power < 1000) power = power * 10 + int32_t(*p - '0');
        scale += down ? -power : power;
    }
    const Ch c = *p;
    const bool ends = grammar.endsAtWhite ? c == ' ' || (c >= '\t' && c <= '\r')
                                          : !(isDigit(c) || c == '+' || c == '-' || c == '.' || isExponent(c));
    if (!ends || scale < -22 || scale > 22) return nullptr;
    const double magnitude = scale < 0 ? double(m) / exactTens[-scale] : double(m) * exactTens[scale];
    value = negative ? -magnitude : magnitude;
    mantissa = m;
    return p;
}

} // namespace plainreal

// A plain real at p, [sign] digits [. digits] [exponent letter [sign] digits] with a digit before
// the exponent, converted as it is scanned: when its digits make less than 2^53 and its power of
// ten is at most 22, one exact multiply or divide rounds it as the full conversion does. The end
// of its token, with the value; null, nothing set, for any other text (long, far, odd, or followed
// by what the grammar does not end a token at), which the caller's full conversion reads.
template <PlainRealGRAMMAR grammar, class Ch>
[[gnu::always_inline]] inline const Ch* readPlainReal(const Ch* p, double& value)
{
    uint64_t mantissa = 0;
    return plainreal::scan<grammar>(p, value, mantissa);
}

// The same, with the count of significant digits (those from the first that is not 0 on).
template <PlainRealGRAMMAR grammar, class Ch>
const Ch* readPlainReal(const Ch* p, double& value, int32_t& significant)
{
    uint64_t mantissa = 0;
    const Ch* end = plainreal::scan<grammar>(p, value, mantissa);
    if (!end) return nullptr;
    int32_t digits = 0;
    for (uint64_t ten = 1; digits < 16 && mantissa >= ten; ten *= 10) ++digits;
    significant = digits;
    return end;
}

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
