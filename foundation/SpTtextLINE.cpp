// Text-line readers and writers: line reading (LF, CR LF, CR), tokens and numbers in the C
// locale, error and warning reports with their limits, and 80-column output.
#include "foundation/SpTtextLINE.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <locale.h>
#include <ostream>
#include <string>

#include "foundation/CodePage.h"
#include "foundation/FiniteNumbers.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTexternalFILES.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"

namespace {

char userSeparator = 0;

locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

template <class Ch>
bool isDigit(Ch c)
{
    return c >= '0' && c <= '9';
}

template <class Ch>
bool isIntChar(Ch c)
{
    return isDigit(c) || c == '+' || c == '-' || c == '.';
}

template <class Ch>
bool isRealChar(Ch c)
{
    return isIntChar(c) || c == 'E' || c == 'e';
}

template <class Ch>
bool isHexDigit(Ch c)
{
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The characters of a number as 7-bit text (anything else could not have been taken).
template <class Ch>
std::string asciiOf(const Ch* s, int32_t n)
{
    std::string out;
    out.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        out += static_cast<unsigned>(s[i]) < 0x80 ? static_cast<char>(s[i]) : '?';
    return out;
}

// Reals always read with "." as decimal point, whatever the process locale.
double toReal(const std::string& s)
{
    return strtod_l(s.c_str(), nullptr, cLocale());
}

// The value strtod gives the text: the plain decimal forms through from_chars (the same correctly
// rounded value, without the locale), whatever it refuses or finds out of range through strtod.
double decimalToReal(const char* text, size_t length)
{
    const char* begin = text;
    const char* end = text + length;
    // from_chars takes no plus sign; strtod takes one before a digit or a point.
    if (length > 1 && *begin == '+' && (isDigit(begin[1]) || begin[1] == '.')) ++begin;
    double value = 0.0;
    const auto [stop, code] = std::from_chars(begin, end, value);
    if (code == std::errc()) return value;
    return toReal(std::string(text, length));
}

// Integer prefix of the text as the runtime's atoi reads it, kept within int32.
int32_t toInt(const std::string& s)
{
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(v, std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max()));
}

// The token of a real runs while its characters may be in one: a plain one ends there.
constexpr PlainRealGRAMMAR lineReals{.plusSign = true, .exponentD = false, .endsAtWhite = false};

char decimalSeparator()
{
    if (userSeparator)
        return userSeparator;
    const lconv* conv = std::localeconv();
    return conv && conv->decimal_point && conv->decimal_point[0] ? conv->decimal_point[0] : '.';
}

} // namespace

int32_t formatTrimmedReal(double value, int32_t precision, char* out, int32_t& untrimmed)
{
    requireFiniteNumber(value);
    // to_chars' general form is printf's "%.*g" in the C locale: the same digits and choice of
    // form, without the zeros that "#" keeps, which are the ones removed again.
    char text[40];
    const int32_t n = static_cast<int32_t>(
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision).ptr - text);
    int32_t mantissaEnd = n, shown = 0;
    bool point = false, leading = true;
    for (int32_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == 'e') {
            mantissaEnd = i;
            break;
        }
        point = point || c == '.';
        if (c >= '1' && c <= '9')
            leading = false;
        if (c >= '0' && c <= '9' && !leading)
            ++shown;
    }
    // A zero shows one digit; "#" pads every mantissa to the full count of significant digits.
    shown = std::max(shown, 1);
    int32_t w = 0;
    for (int32_t i = 0; i < mantissaEnd; ++i)
        out[w++] = text[i];
    if (!point)
        out[w++] = '.';
    if (mantissaEnd < n) {
        out[w++] = 'E';
        for (int32_t i = mantissaEnd + 1; i < n; ++i)
            out[w++] = text[i];
    }
    untrimmed = w + (precision - shown);
    return w;
}

// "%#.15G" in the C locale, shortened: zeros before the exponent or at the end go, the point
// stays. fitLength is what the line must hold (the unshortened length for exponent forms).
std::string shortReal(double value, int32_t& fitLength)
{
    char text[40];
    const int32_t n = formatTrimmedReal(value, 15, text, fitLength);
    if (std::memchr(text, 'E', static_cast<size_t>(n)) == nullptr)
        fitLength = n;
    return std::string(text, static_cast<size_t>(n));
}

namespace {

// Appends one UTF-8 character from the stream as UTF-16; malformed input gives U+FFFD.
int32_t readUtf8Char(std::istream& in, char16_t* out)
{
    const int first = in.get();
    int32_t more = 0;
    char32_t cp = 0xFFFD;
    char32_t least = 0;
    if (first < 0x80) {
        out[0] = static_cast<char16_t>(first);
        return 1;
    }
    if (first >= 0xC2 && first <= 0xDF) {
        more = 1, cp = first & 0x1F, least = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        more = 2, cp = first & 0x0F, least = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        more = 3, cp = first & 0x07, least = 0x10000;
    }
    for (int32_t i = 0; i < more; ++i) {
        const int next = in.peek();
        if (next == std::char_traits<char>::eof() || (next & 0xC0) != 0x80) {
            cp = 0xFFFD, more = 0;
            break;
        }
        cp = (cp << 6) | (in.get() & 0x3F);
    }
    if (more > 0 && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
        cp = 0xFFFD;
    return codePointToUtf16(static_cast<char32_t>(cp), out);
}

constexpr int eofChar = std::char_traits<char>::eof();

} // namespace

// ---- Shared base ----

template <class Ch, class Line>
SpTlineBASE<Ch, Line>::SpTlineBASE(SkipFn skip, DelimiterFn delimiter)
    : skipFn(skip), isDelimiterFn(delimiter), storage(lineSize, Ch(0))
{
    text = storage.data();
    cursor = text;
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::setUserDecimalSeparator(char separator)
{
    userSeparator = separator;
}

template <class Ch, class Line>
bool SpTlineBASE<Ch, Line>::isSpace(Ch c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::ensureCapacity(int32_t n)
{
    if (n <= capacity())
        return;
    const auto offset = cursor - text;
    storage.resize(static_cast<size_t>(n), Ch(0));
    text = storage.data();
    cursor = text + offset;
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::setText(const Ch* line)
{
    int32_t n = 0;
    while (line && line[n])
        ++n;
    ensureCapacity(n + 1);
    std::copy(line, line + n, text);
    text[n] = 0;
    cursor = text;
}

template <class Ch, class Line>
bool SpTlineBASE<Ch, Line>::skipBlanks(Line& line)
{
    while (!line.atEnd) {
        while (isSpace(*line.cursor))
            ++line.cursor;
        if (*line.cursor != 0 && *line.cursor != line.commentChar)
            return false;
        line.readLine();
    }
    return false;
}

template <class Ch, class Line>
bool SpTlineBASE<Ch, Line>::isDelimiter(const Line& line, Ch c)
{
    return isSpace(c) || c == line.commentChar || c == line.separator || c == 0;
}

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readInt(int32_t& out)
{
    skipFn(self());
    const Ch* start = cursor;
    while (isIntChar(*cursor))
        ++cursor;
    const auto n = static_cast<int32_t>(cursor - start);
    if (n > 0)
        out = toInt(asciiOf(start, n));
    return n;
}

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readNumberWith(double& out, bool skip)
{
    if (skip)
        skipFn(self());
    if (!isIntChar(*cursor))
        return 0;
    const Ch* start = cursor;
    if (const Ch* end = readPlainReal<lineReals>(start, out)) {
        cursor += end - start;
        return static_cast<int32_t>(end - start);
    }
    while (isRealChar(*cursor))
        ++cursor;
    const auto n = static_cast<int32_t>(cursor - start);
    out = toReal(asciiOf(start, n));
    return n;
}

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readReal(double& out)
{
    return readNumberWith(out, true);
}

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readRealOnLine(double& out)
{
    while (*cursor && (isSpace(*cursor) || *cursor == commentChar || *cursor == separator))
        ++cursor;
    return readNumberWith(out, false);
}

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readRealField(double& out)
{
    skipFn(self());
    const Ch* start = cursor;
    while (*cursor && !isSpace(*cursor) && *cursor != commentChar && *cursor != separator) {
        if constexpr (std::is_same_v<Ch, char>) {
            if (isLeadByte(static_cast<unsigned char>(*cursor)))
                break;
        }
        ++cursor;
    }
    const auto n = static_cast<int32_t>(cursor - start);
    if (n == 0)
        return 0;
    // Both "." and the user's own decimal separator are taken as the decimal point.
    std::string number = asciiOf(start, n);
    std::replace(number.begin(), number.end(), decimalSeparator(), '.');
    out = toReal(number);
    return n;
}

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readUInt64(uint64_t& out)
{
    skipFn(self());
    const Ch* start = cursor;
    while (isIntChar(*cursor))
        ++cursor;
    const auto n = static_cast<int32_t>(cursor - start);
    if (n == 0)
        return 0;
    const std::string digits = asciiOf(start, n);
    char* end = nullptr;
    const unsigned long long v = std::strtoull(digits.c_str(), &end, 10);
    if (end != digits.c_str())
        out = v;
    return n;
}

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readHex(uint32_t& out)
{
    skipFn(self());
    const Ch* start = cursor;
    while (isHexDigit(*cursor))
        ++cursor;
    const auto n = static_cast<int32_t>(cursor - start);
    if (n > 0)
        out = static_cast<uint32_t>(std::strtoull(asciiOf(start, n).c_str(), nullptr, 16));
    return n;
}

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readToken(Str& out)
{
    skipFn(self());
    const Ch* start = cursor;
    while (!isDelimiterFn(self(), *cursor))
        cursor += charSize(cursor);
    const auto n = static_cast<int32_t>(cursor - start);
    if (n <= 0) {
        out = Str();
        return 0;
    }
    // Into the string's own buffer when it is large enough: readers keep one string for the
    // tokens of a file.
    out.reserve(n + 1);
    std::copy(start, start + n, out.buffer);
    out.buffer[n] = 0;
    out.setLength(n + 1);
    return n;
}

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readRestOfLine(Str& out)
{
    skipFn(self());
    if (atEnd)
        return 0;
    const Ch* start = cursor;
    while (*cursor && *cursor != commentChar)
        cursor += charSize(cursor);
    const Ch* end = cursor;
    while (end > start && isSpace(end[-1]))
        --end;
    const auto n = static_cast<int32_t>(end - start);
    if (n > 0)
        out = Str(start, n);
    return n;
}

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readRealBefore(double& out)
{
    const Ch* start = cursor;
    while (start > text && (isRealChar(start[-1])))
        --start;
    const auto n = static_cast<int32_t>(cursor - start);
    if (n == 0)
        return 0;
    // A dot doubled at a line split reads as one dot; the line itself is left as it is.
    std::string number = asciiOf(start, n);
    int32_t doubled = 0;
    for (size_t at = number.find(".."); at != std::string::npos; at = number.find("..", at + 1)) {
        number.erase(at, 1);
        ++doubled;
    }
    out = toReal(number);
    return n - doubled;
}

namespace {

// Reads with `read`; a value the test refuses is put back and nothing counts as read.
template <class LineT, class T, class Test>
int32_t readAccepted(LineT& line, int32_t (LineT::*read)(T&), T& out, Test accept)
{
    const int32_t n = (line.*read)(out);
    if (n > 0 && !accept(out)) {
        line.unreadToken();
        return 0;
    }
    return n;
}

} // namespace

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readNonNegativeInt(int32_t& out)
{
    return readAccepted(*this, &SpTlineBASE::readInt, out, [](int32_t v) { return v >= 0; });
}

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readPositiveInt(int32_t& out)
{
    return readAccepted(*this, &SpTlineBASE::readInt, out, [](int32_t v) { return v > 0; });
}

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readNonNegativeReal(double& out)
{
    return readAccepted(*this, &SpTlineBASE::readReal, out, [](double v) { return v >= 0; });
}

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readPositiveReal(double& out)
{
    return readAccepted(*this, &SpTlineBASE::readReal, out, [](double v) { return v > 0; });
}

namespace {

template <class LineT, class ReadFn>
int32_t readList(LineT& line, SpTbasicARRAY<int32_t>& out, ReadFn read)
{
    int32_t added = 0;
    int32_t value = 0;
    while ((line.*read)(value) > 0) {
        out.append(value);
        ++added;
    }
    return added;
}

} // namespace

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readIntList(SpTbasicARRAY<int32_t>& out)
{
    return readList(*this, out, &SpTlineBASE::readInt);
}

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readNonNegativeIntList(SpTbasicARRAY<int32_t>& out)
{
    return readList(*this, out, &SpTlineBASE::readNonNegativeInt);
}

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::readPositiveIntList(SpTbasicARRAY<int32_t>& out)
{
    return readList(*this, out, &SpTlineBASE::readPositiveInt);
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::isIntegerAhead(bool& out)
{
    for (const Ch* p = cursor; isRealChar(*p); ++p) {
        if (*p == '.' || *p == 'E' || *p == 'e') {
            out = false;
            return;
        }
    }
    out = true;
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::nextChar()
{
    if (*cursor == 0)
        readLine();
    else
        cursor += charSize(cursor);
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::skipToken()
{
    while (!isDelimiterFn(self(), *cursor))
        cursor += charSize(cursor);
}

namespace {

// Start of the character before p, stepping over double-byte characters as a whole.
template <class Ch>
Ch* previousChar(Ch* text, Ch* p)
{
    if constexpr (std::is_same_v<Ch, char>) {
        Ch* q = text;
        Ch* last = text;
        while (q < p) {
            last = q;
            q += isLeadByte(static_cast<unsigned char>(*q)) && q[1] && q + 1 < p ? 2 : 1;
        }
        return last;
    } else {
        return p - 1;
    }
}

} // namespace

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::unreadToken()
{
    while (cursor > text && isDelimiterFn(self(), *previousChar(text, cursor)))
        cursor = previousChar(text, cursor);
    while (cursor > text && !isDelimiterFn(self(), *previousChar(text, cursor)))
        cursor = previousChar(text, cursor);
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::unreadText(const Ch* put)
{
    int32_t n = 0;
    while (put && put[n])
        ++n;
    if (n == 0)
        return;
    auto at = static_cast<int32_t>(cursor - text);
    if (at < n) {
        // No room in front of the cursor: make it by moving the rest of the line right.
        int32_t rest = 0;
        while (cursor[rest])
            ++rest;
        ensureCapacity(n + rest + 1);
        std::copy_backward(cursor, cursor + rest + 1, cursor + rest + 1 + (n - at));
        cursor += n - at;
        at = n;
    }
    cursor -= n;
    std::copy(put, put + n, cursor);
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::backOne()
{
    if (cursor > text)
        cursor = previousChar(text, cursor);
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::skipPastChar(Ch c)
{
    skipFn(self());
    while (!atEnd) {
        while (*cursor && *cursor != c)
            cursor += charSize(cursor);
        if (*cursor == c) {
            ++cursor;
            skipFn(self());
            return;
        }
        skipFn(self());
    }
}

template <class Ch, class Line>
bool SpTlineBASE<Ch, Line>::skipPast(const Ch* find)
{
    if (!find || !*find)
        return false;
    int32_t n = 0;
    while (find[n])
        ++n;
    skipFn(self());
    while (!atEnd) {
        for (; *cursor; cursor += charSize(cursor)) {
            // The line's terminator ends the comparison: it never equals a character sought.
            int32_t same = 0;
            while (same < n && cursor[same] == find[same])
                ++same;
            if (same == n) {
                cursor += n;
                skipFn(self());
                return true;
            }
        }
        skipFn(self());
    }
    return false;
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::skipUntilRestIs(const Ch* rest)
{
    std::basic_string<Ch> wanted;
    if (rest)
        wanted = rest;
    while (!atEnd && wanted != cursor) {
        const Ch* before = cursor;
        const int32_t lineBefore = lineCount;
        skipToken();
        skipFn(self());
        // A delimiter the skip callback leaves alone would otherwise hold the loop in place.
        if (cursor == before && lineCount == lineBefore)
            nextChar();
    }
}

// ---- Reporting ----

template <class Ch, class Line>
bool SpTlineBASE<Ch, Line>::countError()
{
    const bool allowed = errorCount < errorLimit;
    if (++errorCount == errorLimit)
        msgLog.appendErrorTag().appendStringId(msgTooManyErrors).endLine();
    return allowed;
}

template <class Ch, class Line>
bool SpTlineBASE<Ch, Line>::countWarning()
{
    const bool allowed = warningCount < warningLimit;
    if (++warningCount == warningLimit)
        msgLog.appendWarningTag().appendStringId(msgTooManyWarnings).endLine();
    return allowed;
}

namespace {

template <class Ch>
void appendLineText(const Ch* text)
{
    if constexpr (std::is_same_v<Ch, char>)
        msgLog.appendNarrowText(text);
    else
        msgLog.appendText(text);
}

SpTmsgLOG& appendTag(bool error)
{
    return error ? msgLog.appendErrorTag() : msgLog.appendWarningTag();
}

} // namespace

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::reportLine(bool error, const char16_t* message)
{
    if (!(error ? countError() : countWarning()))
        return;
    char16_t number[32];
    msgLog.formatIntTo(lineCount, number, 32);
    appendTag(error).appendText(message).appendText(formatMessage(msgAtLine, number));
    if (!SpTexternalFILES::readingNamedFile()) appendLineText(text);
    msgLog.endLine();
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::reportParse(bool error, const char16_t* message)
{
    if (!(error ? countError() : countWarning()))
        return;
    char16_t line[32];
    char16_t column[32];
    msgLog.formatIntTo(lineCount, line, 32);
    msgLog.formatIntTo(cursorColumn(), column, 32);
    appendTag(error).appendText(message).endLine();
    msgLog.appendIndent().appendText(formatMessage(msgParsingAtLine, line, column)).endLine();
    // A file that another one names may be anything: its text stays out of the log.
    if (SpTexternalFILES::readingNamedFile()) return;
    msgLog.appendIndent();
    appendLineText(text);
    msgLog.endLine();
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::reportError(const char16_t* message)
{
    reportLine(true, message);
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::reportWarning(const char16_t* message)
{
    reportLine(false, message);
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::reportParseError(const char16_t* message)
{
    reportParse(true, message);
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::reportParseWarning(const char16_t* message)
{
    reportParse(false, message);
}

// ---- Writing ----

template <class Ch, class Line>
int32_t SpTlineBASE<Ch, Line>::remainingWidth()
{
    return width - cursorColumn();
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::placeItem(const Ch* item, int32_t n, int32_t fitLength)
{
    if (remainingWidth() < fitLength + 1)
        flushLine();
    ensureCapacity(cursorColumn() + n + 1);
    cursor = std::copy(item, item + n, cursor);
    *cursor = 0;
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::writeInt(int32_t n)
{
    char digits[16];
    const auto length = static_cast<int32_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
    Ch item[16];
    std::copy(digits, digits + length, item);
    placeItem(item, length, length);
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::writeReal(double value)
{
    int32_t fitLength = 0;
    const std::string s = shortReal(value, fitLength);
    const std::basic_string<Ch> item(s.begin(), s.end());
    placeItem(item.data(), static_cast<int32_t>(item.size()), fitLength);
}

template <class Ch, class Line>
void SpTlineBASE<Ch, Line>::writeText(const Ch* item)
{
    if (!item)
        return;
    int32_t n = 0;
    while (item[n])
        ++n;
    placeItem(item, n, n);
}

template class SpTlineBASE<char16_t, SpTwcharLINE>;
template class SpTlineBASE<char, SpTbasicLINE>;

// ---- Wide lines ----

SpTwcharLINE::SpTwcharLINE(std::istream* in, std::ostream* out)
    : SpTlineBASE(&SpTwcharLINE::skipBlanks, &SpTwcharLINE::isDelimiter)
{
    input = in;
    output = out;
}

// A line ends at LF, CR LF or CR. A longer line than the buffer holds is cut before the
// character that does not fit; that character starts the next line, so none is lost.
void SpTwcharLINE::readLine()
{
    int32_t n = 0;
    bool ended = false;
    bool atStreamEnd = input == nullptr;
    while (input) {
        const int c = input->peek();
        if (c == eofChar) {
            atStreamEnd = true;
            break;
        }
        if (c == '\n' || c == '\r') {
            input->get();
            if (c == '\r' && input->peek() == '\n')
                input->get();
            ended = true;
            break;
        }
        const int32_t units = c >= 0xF0 && c <= 0xF7 ? 2 : 1;
        if (n + units > lineSize - 1)
            break;
        n += readUtf8Char(*input, text + n);
    }
    if (n == 0 && atStreamEnd)
        atEnd = true;
    ++lineCount;
    // A byte-order mark that editors put in front of UTF-8 files is no part of the text.
    if (lineCount == 1 && n > 0 && text[0] == 0xFEFF)
        n = static_cast<int32_t>(std::copy(text + 1, text + n, text) - text);
    text[n] = 0;
    cursor = text;
    if (!atEnd && !ended)
        reportWarning(loadString(msgLineTooLong));
}

void SpTwcharLINE::flushLine()
{
    *cursor = 0;
    if (output) {
        const std::string utf8 = utf16ToUtf8(std::u16string_view(text, static_cast<size_t>(cursorColumn())));
        // Into the stream's buffer only: the file's owner flushes once at the end and checks it.
        output->write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
        output->put('\n');
    }
    cursor = text;
    *cursor = 0;
}

int32_t SpTwcharLINE::readPathToken(SpTwstr& out)
{
    const char16_t* p = cursor;
    nextCommandLineToken(p, out);
    const auto n = static_cast<int32_t>(p - cursor);
    cursor += n;
    return n;
}

// ---- One given text ----

SpTtextINPUTln::SpTtextINPUTln(const char16_t* line)
{
    // The buffer grows to the text: command lines and typed values are never cut.
    setText(line);
    commentChar = 2;
}

void SpTtextINPUTln::readLine()
{
    atEnd = true;
}

void SpTtextINPUTln::reportInputError(const char16_t* message)
{
    msgLog.appendErrorTag().appendText(message).appendText(u":  ").appendText(text).endLine();
}

double SpTtextINPUTln::readRealChecked(bool optional, int32_t& status)
{
    status = 1;
    double value = 0;
    if (readReal(value) == 0 && !optional) {
        reportInputError(loadString(msgInvalidValue));
        status = 32;
    }
    return value;
}

int32_t SpTtextINPUTln::readIntChecked(bool optional, int32_t& status)
{
    status = 1;
    int32_t value = 0;
    if (readInt(value) == 0 && !optional) {
        reportInputError(loadString(msgInvalidValue));
        status = 32;
    }
    return value;
}

SpTwstr SpTtextINPUTln::readTextChecked(SpTwstr& out, bool optional, int32_t& status)
{
    out = SpTwstr();
    status = 1;
    if (readRestOfLine(out) == 0 && !optional) {
        reportInputError(loadString(msgInvalidValue));
        status = 32;
    }
    return out;
}

// ---- 8-bit lines ----

SpTbasicLINE::SpTbasicLINE(const char* firstLine)
    : SpTlineBASE(&SpTbasicLINE::skipBlanks, &SpTbasicLINE::isDelimiter)
{
    if (firstLine)
        setText(firstLine);
}

// A line ends at LF or a lone CR; the CR of CR LF stays in the text. Empty lines are skipped.
// A line cut for length leaves its next byte (or double-byte character) in the stream.
void SpTbasicLINE::readLine()
{
    if (!input) {
        atEnd = true;
        return;
    }
    int32_t n = 0;
    bool cut = false;
    bool atStreamEnd = false;
    for (;;) {
        const int c = input->peek();
        if (c == eofChar) {
            atStreamEnd = true;
            break;
        }
        if (c == '\n') {
            input->get();
            break;
        }
        if (c == '\r') {
            input->get();
            if (input->peek() != '\n')
                break;
            if (n < lineSize - 1)
                text[n++] = '\r';
            continue;
        }
        const int32_t size = isLeadByte(static_cast<unsigned char>(c)) ? 2 : 1;
        if (n + size > lineSize - 1) {
            cut = true;
            break;
        }
        text[n++] = static_cast<char>(input->get());
        const int trail = input->peek();
        if (size == 2 && trail != eofChar && trail != '\n' && trail != '\r')
            text[n++] = static_cast<char>(input->get());
    }
    if (n == 0 && atStreamEnd)
        atEnd = true;
    ++lineCount;
    text[n] = 0;
    lineCut = cut;
    if (cut)
        reportWarning(loadString(msgLineTooLong));
    while (input->peek() == '\n' || input->peek() == '\r')
        input->get();
    cursor = text;
}

void SpTbasicLINE::flushLine()
{
    *cursor = 0;
    if (output) {
        // The line goes to the stream's buffer; the file's owner flushes once at the end and
        // checks that flush, so a file is not one system call per line.
        output->write(text, cursorColumn());
        output->put('\n');
    }
    cursor = text;
    *cursor = 0;
}

void SpTbasicLINE::writeStr(const SpTstr& item)
{
    if (item.isEmpty())
        return;
    // The string's length counts its terminator, which the fit test includes.
    placeItem(item.text(), item.textLength(), item.length);
}

void SpTbasicLINE::putChar(char c)
{
    if (remainingWidth() < 1)
        flushLine();
    placeItem(&c, 1, 0);
}

SpTreadRCline::SpTreadRCline(std::istream* in)
{
    input = in;
}

// ---- Reals with their significant digits ----

namespace {

// Fortran's reals, whose exponents may be written with D.
constexpr PlainRealGRAMMAR realsWithD{.plusSign = true, .exponentD = true, .endsAtWhite = false};

} // namespace

int32_t readRealCountingDigits(const char*& cursor, double& out)
{
    const char* p = cursor;
    if (!isIntChar(*p))
        return 0;
    int32_t digits = 0;
    if (const char* end = readPlainReal<realsWithD>(cursor, out, digits)) {
        cursor = end;
        return digits;
    }
    // The number's characters, exponent letters written 'e'; the usual lengths stay on the stack.
    char small[64];
    std::string large;
    size_t length = 0;
    auto put = [&](char c) {
        if (length < sizeof small) {
            small[length++] = c;
            return;
        }
        if (large.empty())
            large.assign(small, length);
        large += c;
        ++length;
    };
    bool inExponent = false;
    for (;; ++p) {
        const char c = *p;
        if (inExponent && (isDigit(c) || c == '+' || c == '-')) {
            put(c);
        } else if (inExponent) {
            break;
        } else if (isDigit(c)) {
            if (c != '0' || digits > 0)
                ++digits;
            put(c);
        } else if (c == '+' || c == '-' || c == '.') {
            put(c);
        } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
            inExponent = true;
            put('e');
        } else {
            break;
        }
    }
    out = decimalToReal(length <= sizeof small ? small : large.data(), length);
    cursor = p;
    return digits;
}
