// The exchange-file lexer (line refill with cuts and carried text, comments, strings, numbers
// re-joined across lines, lists and parameter values) and the record-writing primitives.
#include "step/SpTstepLN.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <locale.h>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <type_traits>

#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/StringTable.h"
#include "step/SpTstepAent.h"
#include "step/SpTstepITEM.h"
#include "step/SpTstepREADctx.h"
#include "step/SpTstepSCHEMAtable.h"
#include "step/SpTstepTEXT.h"

namespace {

// Turns the text of an exchange file into numbers, strings, lists and parameter values, and writes
// such values back as text. Reading works on one buffered line: readLine fills it, cursor walks
// it, and a NUL under the cursor means that the next line is due, which skipBlanksAndComments
// fetches. Scanners record tokenStart so that rejoin can carry a token broken by a line end into
// the next line. List readers collect into a stack level and hand their values over at the closing
// parenthesis. Trouble that spoils one record sets recordFailed, which takeRecordFailure reads and
// clears, while too many errors end the reading with SpTstepIOthrow.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Accepts signs and periods at any place, so a token is taken whole and the conversion decides
// what it is worth: "12.5" scanned as an integer uses four characters and gives 12.
bool isIntChar(char c)
{
    return isDigit(c) || c == '+' || c == '-' || c == '.';
}

bool isRealChar(char c)
{
    return isIntChar(c) || c == 'E' || c == 'e';
}

// The exchange file's reals: signs before the number and its exponent, "E" or "e", and the
// token ends at the first character no real holds.
constexpr PlainRealGRAMMAR stepReals{.plusSign = true, .exponentD = false, .endsAtWhite = false};

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Lower-case letters do not start a name, so readItem reports a value beginning with one as a
// syntax error.
bool startsName(char c)
{
    return (c >= 'A' && c <= 'Z') || c == '_';
}

// A token cannot run across one of these characters, which makes the place behind one a good spot
// to cut an overlong line.
bool isCutDelimiter(char c)
{
    return c == '(' || c == ')' || c == ',' || c == ';';
}

// The value of the longest number at the start of the text, as strtod reads it in the C
// locale (0 when there is none); from_chars does the common case without a copy or a locale.
double toReal(const char* begin, const char* end)
{
    // from_chars takes no leading plus, so it is stepped over here.
    const char* from = begin < end && *begin == '+' ? begin + 1 : begin;
    // Without this test "+-5" would lose its plus and read as -5, where strtod finds no number and
    // gives 0.
    if (from != begin && from < end && (*from == '+' || *from == '-'))
        return 0.0;
    double value = 0.0;
    const auto [next, error] = std::from_chars(from, end, value);
    if (error == std::errc())
        return value;
    if (error == std::errc::invalid_argument)
        return 0.0;
    // Reached when the number is out of double's range. strtod_l then supplies the infinity, tiny
    // value or zero that from_chars does not store. The locale is created once and kept; the
    // string copy provides the terminator strtod_l needs.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(std::string(begin, end).c_str(), nullptr, c);
}

// The get area of any stream buffer, which only its own class may reach otherwise.
struct BufferAccess : std::streambuf {
    // Naming the protected member through the derived class is permitted and yields a pointer to a
    // member of std::streambuf itself, which can then be applied to a buffer of another class. No
    // BufferAccess object is needed.
    static char* next(std::streambuf& b) { return (b.*&BufferAccess::gptr)(); }
    static char* end(std::streambuf& b) { return (b.*&BufferAccess::egptr)(); }
    static void advance(std::streambuf& b, int n) { (b.*&BufferAccess::gbump)(n); }
};

// Copies the buffered characters up to a line end (NUL read as '?'), at most room of them,
// and consumes them; 0 when the buffer holds none (the caller then goes a character at a time).
int32_t takeBuffered(std::streambuf& source, char* to, int32_t room)
{
    const char* from = BufferAccess::next(source);
    const char* end = BufferAccess::end(source);
    if (!from || from >= end)
        return 0;
    // The copy ends at the nearest of four limits: the end of the buffered characters, the room
    // left, the first line feed and the first carriage return. The second search covers just the
    // part before the line feed.
    const char* stop = from + std::min<std::ptrdiff_t>(end - from, room);
    if (const void* lf = std::memchr(from, '\n', static_cast<size_t>(stop - from)))
        stop = static_cast<const char*>(lf);
    if (const void* cr = std::memchr(from, '\r', static_cast<size_t>(stop - from)))
        stop = static_cast<const char*>(cr);
    const auto k = static_cast<int32_t>(stop - from);
    std::memcpy(to, from, static_cast<size_t>(k));
    // The search resumes at the character just replaced and ends when memchr finds no further NUL
    // and sets the pointer to null.
    for (char* nul = to; (nul = static_cast<char*>(std::memchr(nul, 0, static_cast<size_t>(to + k - nul))));)
        *nul = '?';
    BufferAccess::advance(source, k);
    return k;
}

// Sign and leading digits, as the runtime's atoi reads them; false beyond 32 bits.
bool toInt32(const char* s, int32_t n, int32_t& out)
{
    // Stops at the first character that is no digit. Text without digits gives 0 and counts as
    // success, so callers judge by the token length.
    int32_t i = 0;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < n && isDigit(s[i]); ++i) {
        v = v * 10 + (s[i] - '0');
        // Tested per digit so that a long run of digits cannot overflow the 64-bit sum. The limit
        // is 2147483648, one above the largest int32_t, because "-2147483648" passes through it
        // before the sign is applied; without a minus the range check below refuses it.
        if (v > int64_t(1) << 31)
            return false;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Turns a doubled apostrophe or backslash into one, so "it''s" becomes "it's" and four apostrophes
// become two. A single one stays as it is.
std::string undouble(const std::string& s)
{
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        r += s[i];
        if ((s[i] == '\'' || s[i] == '\\') && i + 1 < s.size() && s[i + 1] == s[i])
            ++i;
    }
    return r;
}

template <class T>
void appendAll(const SpTbasicARRAY<T>& from, SpTbasicARRAY<T>& to)
{
    // One allocation for the whole list, where growing by appends took one per doubling.
    const int32_t last = to.count + from.count - 1;
    if (from.count > 0 && last >= to.allocated)
        to.grow(last);
    for (int32_t i = 0; i < from.count; ++i)
        to.append(from[i]);
}

// The lengths must agree first; otherwise a longer text that merely begins with the word would
// match.
bool equalsNoCase(const SpTstr& s, const char* word)
{
    return s.textLength() == static_cast<int32_t>(std::strlen(word)) &&
           strncasecmp(s.text(), word, std::strlen(word)) == 0;
}

} // namespace

// One level of the reference or real stack for the length of a list reader.
class SpTstepLN::Level {
public:
    // enterList may refuse. The result is kept so that the destructor leaves just what was
    // entered, also when a reader returns early or throws.
    Level(SpTstepLN& line, bool reals) : in(line), isReal(reals), entered(line.enterList(reals)) {}
    ~Level()
    {
        if (entered)
            in.leaveList(isReal);
    }
    // A copy would leave the same level a second time and upset the depth counters.
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    explicit operator bool() const { return entered; }
    // Looks up the top of the stack at the time of the call, so it belongs to this object only
    // while no deeper level of the same kind is open.
    SpTbasicARRAY<int32_t>& refs() { return in.refStack[in.refDepth]; }
    SpTbasicARRAY<double>& reals() { return in.realStack[in.realDepth]; }
    template <class T>
    SpTbasicARRAY<T>& values()
    {
        // Decided at compile time, so the branch with the wrong element type is not instantiated.
        if constexpr (std::is_same_v<T, double>)
            return reals();
        else
            return refs();
    }

private:
    SpTstepLN& in;
    bool isReal;
    bool entered;
};

// The input may be null: readLine then finds no source and reports the end, and rejoin does not
// try to join. writeWholeLine likewise tests the output.
SpTstepLN::SpTstepLN(std::istream* in, std::ostream* out, SpTstepREADctx* ctx) : context(ctx)
{
    input = in;
    output = out;
    commentChar = 0;
    errorLimit = 20;
    warningLimit = 20;
    // Both hooks are static functions that receive the base class, which is why
    // skipBlanksAndComments casts back to SpTstepLN.
    skipFn = &SpTstepLN::skipBlanksAndComments;
    isDelimiterFn = &SpTstepLN::isDelimiter;
    scratch.reserve(128);
}

// ---- Line refill ----

void SpTstepLN::readLine()
{
    int32_t n = 0;
    // Text left from a cut line, or put back by rejoin, comes before new input. The flag can be
    // set with a length of 0, when the cut fell at the very end of the buffer.
    if (carry) {
        n = std::min(carryLength, maxLine);
        std::memcpy(text, carryText, static_cast<size_t>(n));
        carryLength = 0;
    }
    int32_t fresh = 0;
    bool lineEnd = false;
    // Straight from the stream buffer, a run of its buffered characters at a time: a call per
    // character costs more than the parse.
    std::streambuf* source = input && *input ? input->rdbuf() : nullptr;
    while (source && n < maxLine) {
        // Looks at the character without consuming it and lets the stream buffer refill itself, so
        // that takeBuffered finds a run to copy on the next step.
        const int c = source->sgetc();
        if (c == std::char_traits<char>::eof()) {
            input->setstate(std::ios::eofbit);
            break;
        }
        // The line end stays in the source and is consumed further down, once it is known that the
        // line fitted the buffer.
        if (c == '\n' || c == '\r') {
            lineEnd = true;
            break;
        }
        const int32_t taken = takeBuffered(*source, text + n, maxLine - n);
        if (taken > 0) {
            n += taken;
            fresh += taken;
            continue;
        }
        // A NUL byte is no character of an exchange file: read as '?' it fails the first
        // statement it stands in, where as an end of text a file of zeros would read as empty
        // lines to its end.
        text[n++] = c == 0 ? '?' : static_cast<char>(c);
        source->sbumpc();
        ++fresh;
    }
    // Carried characters were counted when they were first read, so just the fresh ones move the
    // progress.
    if (fresh > 0)
        progressMeter.advance(fresh);
    // Carried text is kept even at the end of the input: it is the rest of the last line.
    if (fresh == 0 && n == 0 && !lineEnd) {
        // An empty text with the cursor on its terminator lets scanners that look at the cursor
        // see a line end instead of old characters.
        atEnd = true;
        text[0] = 0;
        cursor = text;
        return;
    }
    // The end-of-file bit is kept, while a failure bit would make the next call ignore a source
    // that still has text.
    if (input)
        input->clear(input->rdstate() & ~std::ios::failbit);
    // The flag still describes the line before. A line that starts with carried text continues one
    // already counted.
    if (!carry)
        ++lineCount;
    if (n == maxLine) {
        // Cuts behind the last delimiter so that no token is split. With the last delimiter at
        // index maxLine - 3 the cut is at maxLine - 2 and two characters are carried. When none is
        // found the whole buffer is used and nothing is carried.
        int32_t cut = maxLine;
        for (int32_t i = maxLine - 1; i >= 1; --i) {
            if (isCutDelimiter(text[i])) {
                cut = i + 1;
                break;
            }
        }
        carryLength = n - cut;
        std::memcpy(carryText, text + cut, static_cast<size_t>(carryLength));
        text[cut] = 0;
        // Set even when nothing was carried, because the next call still continues the same line
        // and must not count a new one.
        carry = true;
    } else {
        carry = false;
        text[n] = 0;
        // Consumes the whole run of line ends, so CR LF pairs and blank lines need no call of
        // their own. Without a source the loop ends at its first test and the null pointer is not
        // used.
        for (int c = source ? source->sgetc() : '\0'; c == '\n' || c == '\r'; c = source->sgetc())
            source->sbumpc();
    }
    cursor = text;
}

// The limit is compared before counting: with the 20 set in the constructor, an error that arrives
// when the count is already 20 is added and thrown instead of going through the base class.
bool SpTstepLN::countError()
{
    if (errorCount >= errorLimit) {
        ++errorCount;
        throw SpTstepIOthrow();
    }
    return SpTbasicLINE::countError();
}

// NUL counts as a delimiter, so a token ends with its line and rejoin decides whether it goes on
// in the next.
bool SpTstepLN::isDelimiter(const SpTbasicLINE&, char c)
{
    return isBlank(c) || c == 0 || c == '(' || c == ')' || c == ',' || c == ';';
}

// Returns true when a line was read on the way. Pointers into the old text are then worthless,
// which is what scanString needs to know. The comment state lives in the object, so a comment may
// span lines and calls.
bool SpTstepLN::skipBlanksAndComments(SpTbasicLINE& base)
{
    auto& line = static_cast<SpTstepLN&>(base);
    bool readAny = false;
    for (;;) {
        while (isBlank(*line.cursor))
            ++line.cursor;
        if (line.atEnd)
            return readAny;
        char* p = line.cursor;
        if (*p == 0) {
            line.readLine();
            readAny = true;
        } else if (!line.inComment) {
            // Looking at the second character is allowed even at the end of the line, where it is
            // the terminator.
            if (p[0] != '/' || p[1] != '*')
                return readAny;
            line.inComment = true;
            line.cursor += 2;
        } else if (const char* close = std::strstr(p, "*/")) {
            // The first closing mark ends the comment, so comments do not nest.
            line.inComment = false;
            line.cursor = const_cast<char*>(close) + 2;
        } else {
            // Moves to the terminator, so the next turn of the loop fetches a line and searches on
            // there.
            line.cursor = p + std::strlen(p);
        }
    }
}

// ---- Reporting ----

void SpTstepLN::stepOver()
{
    // Does not move at a line end, which keeps the cursor from running beyond the terminator.
    // Elsewhere it moves by a whole character, however many bytes that has.
    if (*cursor)
        cursor += charSize(cursor);
}

// The text given is added straight behind the loaded message, which is why callers start it with a
// blank.
void SpTstepLN::reportMissing(const char16_t* what)
{
    SpTwstr message(loadString(msgStepMissing));
    message.appendText(what);
    reportParseError(message.buffer);
}

void SpTstepLN::warnMissing(const char16_t* what)
{
    SpTwstr message(loadString(msgStepMissing));
    message.appendText(what);
    reportParseWarning(message.buffer);
}

void SpTstepLN::reportSyntaxError()
{
    reportParseError(loadString(msgStepSyntaxError));
}

void SpTstepLN::reportTooLarge()
{
    reportParseError(loadString(msgStepInvalidValue));
}

// Reading clears the flag, so one spoiled record does not also condemn the next. The flag is set
// by refused nesting and by matrices with uneven rows.
bool SpTstepLN::takeRecordFailure()
{
    const bool failed = recordFailed;
    recordFailed = false;
    return failed;
}

// ---- Skipping ----

// A line end, comment text or comment opening at the cursor is passed over; false when the
// cursor is on anything else.
bool SpTstepLN::stepOverLineEndOrComment()
{
    // This test has to come before the comment branch: inside a comment with the cursor on the
    // terminator, that branch would find no closing mark, stay in place and return true, and the
    // callers' loops would not end.
    if (*cursor == 0) {
        readLine();
    } else if (inComment) {
        const char* close = std::strstr(cursor, "*/");
        inComment = close == nullptr;
        cursor = close ? const_cast<char*>(close) + 2 : cursor + std::strlen(cursor);
    } else if (cursor[0] == '/' && cursor[1] == '*') {
        inComment = true;
        cursor += 2;
    } else {
        return false;
    }
    return true;
}

// Strings and comments are passed over whole, so a comma inside them does not count. Parentheses
// are not balanced: from "(1,2),3" a search for a comma stops at the 2. Without a match the search
// runs to the end of the input.
void SpTstepLN::skipPast(char c)
{
    skipBlanksAndComments();
    while (!atEnd) {
        if (stepOverLineEndOrComment())
            continue;
        if (*cursor == c) {
            ++cursor;
            skipBlanksAndComments();
            return;
        } else if (*cursor == '\'') {
            scanString(nullptr);
        } else {
            stepOver();
        }
    }
}

// Gathers reference numbers without building values and leaves the semicolon unread. From
// "(#3,'#4',#5);" it adds 3 and 5, since the text in the string is skipped.
void SpTstepLN::collectRefsToSemicolon(std::vector<int32_t>& out)
{
    while (!atEnd) {
        if (stepOverLineEndOrComment())
            continue;
        if (*cursor == ';')
            return;
        if (*cursor == '\'') {
            scanString(nullptr);
        } else if (*cursor == '#' && cursor[1] >= '0' && cursor[1] <= '9') {
            ++cursor;
            int32_t number = 0;
            // scanInt is used directly, so an oversized number raises no message here; it is
            // dropped below together with 0.
            scanInt(&number);
            if (!intTooLarge && number > 0)
                out.push_back(number);
        } else {
            stepOver();
        }
    }
}

// Passes over one balanced parenthesis group and whatever stands before it. For "A((1),2)" the
// depth goes 1, 2, 1, 0 and the cursor ends behind the second closing parenthesis.
void SpTstepLN::skipRecord()
{
    int64_t depth = 0;
    while (!atEnd) {
        if (stepOverLineEndOrComment())
            continue;
        if (*cursor == '\'') {
            scanString(nullptr);
        } else if (*cursor == '(') {
            ++depth;
            ++cursor;
        } else if (*cursor == ')') {
            ++cursor;
            if (--depth <= 0)
                return;
        } else if (*cursor == ';') {
            // A semicolon ends the statement even with parentheses open. It stays at the cursor,
            // so the damage does not spread to the next statement.
            reportMissing(u" )");
            return;
        } else {
            stepOver();
        }
    }
    reportMissing(u" )");
}

// On a mismatch just blanks and comments have been passed and the other character remains. On
// success the cursor is already on the next significant character.
bool SpTstepLN::expectChar(char c, const char16_t* missing)
{
    skipBlanksAndComments();
    if (*cursor != c) {
        reportMissing(missing);
        return false;
    }
    ++cursor;
    skipBlanksAndComments();
    return true;
}

bool SpTstepLN::expectOpen()
{
    return expectChar('(', u" (");
}

bool SpTstepLN::expectClose()
{
    return expectChar(')', u" )");
}

// Looks at the cursor as it stands, without skipping blanks or consuming anything.
void SpTstepLN::expectStringStart()
{
    if (*cursor != '\'' && *cursor != '$')
        reportSyntaxError();
}

// ---- Levels ----

bool SpTstepLN::enterList(bool reals)
{
    // Two limits apply: the levels of the chosen stack, and the total nesting over both stacks and
    // typed values, which bounds the recursion of the value readers.
    int32_t& depth = reals ? realDepth : refDepth;
    if (depth + 1 >= stackLevels || nesting + 1 > nestingLimit) {
        reportSyntaxError();
        recordFailed = true;
        skipBlanksAndComments();
        // Skipping the refused list whole lets the rest of the record be read in step, although
        // recordFailed already marks it as lost.
        if (*cursor == '(')
            skipRecord();
        return false;
    }
    // The level's array is emptied by its count, so lists read at the same depth can use the same
    // storage again.
    ++depth;
    ++nesting;
    (reals ? realStack[depth].count : refStack[depth].count) = 0;
    return true;
}

void SpTstepLN::leaveList(bool reals)
{
    int32_t& depth = reals ? realDepth : refDepth;
    (reals ? realStack[depth].count : refStack[depth].count) = 0;
    --depth;
    --nesting;
}

// Leaves a closing parenthesis or semicolon in place so that the list loop can end. Otherwise it
// moves beyond the next comma, which also drops leftovers: after 12 in "12 abc,7" it goes to the
// 7.
void SpTstepLN::nextElement()
{
    skipBlanksAndComments();
    if (*cursor != ')' && *cursor != ';') {
        skipPast(',');
        skipBlanksAndComments();
    }
}

// Unlike nextElement it does not search for a comma, so "(#1 #2)" as a matrix row still gives two
// references.
void SpTstepLN::skipCommaIfAny()
{
    skipBlanksAndComments();
    if (*cursor == ',') {
        ++cursor;
        skipBlanksAndComments();
    }
}

// Expects the cursor where the list loop stopped. A loop ended by a semicolon or by the end of the
// input shows up here as a missing parenthesis.
void SpTstepLN::closeList()
{
    if (*cursor == ')')
        ++cursor;
    else
        reportMissing(u" )");
}

// ---- Tokens with line re-join ----

int32_t SpTstepLN::scanInt(void* out)
{
    auto& value = *static_cast<int32_t*>(out);
    skipBlanksAndComments();
    tokenStart = cursor;
    // Up to nine digits that end the token (most references) are converted as they are scanned.
    int32_t digits = 0, read = 0;
    // Nine digits reach at most 999999999, which fits 32 bits, so this loop needs no overflow
    // check.
    for (; digits < 9 && isDigit(*cursor); ++cursor, ++digits)
        read = read * 10 + (*cursor - '0');
    // A tenth digit, a sign or a period means the token goes on. The loop below then continues
    // from the cursor, and the conversion starts over at tokenStart.
    if (digits > 0 && !isIntChar(*cursor)) {
        value = read;
        intTooLarge = false;
        return digits;
    }
    while (isIntChar(*cursor))
        ++cursor;
    const auto n = static_cast<int32_t>(cursor - tokenStart);
    value = 0;
    // An empty token gives 0 without counting as too large; the returned length of 0 tells callers
    // there was no number. "4294967296" returns 10 with the flag set and the value 0.
    intTooLarge = n > 0 && !toInt32(tokenStart, n, value);
    if (intTooLarge)
        value = 0;
    return n;
}

int32_t SpTstepLN::scanReal(void* out)
{
    skipBlanksAndComments();
    tokenStart = cursor;
    // The output is left untouched here, so callers set their variable before the call. An
    // exponent letter alone does not start a number.
    if (!isIntChar(*cursor))
        return 0;
    if (const char* end = readPlainReal<stepReals>(cursor, *static_cast<double*>(out))) {
        // Adding the distance moves the cursor without casting away the const of the returned
        // pointer.
        cursor += end - cursor;
        return static_cast<int32_t>(cursor - tokenStart);
    }
    bool doubledPeriod = false;
    for (; isRealChar(*cursor); ++cursor)
        doubledPeriod = doubledPeriod || (*cursor == '.' && cursor[1] == '.');
    *static_cast<double*>(out) = toReal(tokenStart, cursor);
    const auto n = static_cast<int32_t>(cursor - tokenStart);
    // Two periods in a row, as in "1..2", give a negative length. It still differs from 0, so
    // callers that test for 0 treat the token as a number.
    return doubledPeriod ? -n : n;
}

int32_t SpTstepLN::scanWord(void* out)
{
    skipBlanksAndComments();
    tokenStart = cursor;
    return readToken(*static_cast<SpTstr*>(out));
}

// A token that ends a line may go on at the start of the next one (writers break long
// numbers and words there): its text is carried in front of the next line and read again.
// Only once per token, so text that never ends cannot hold the reader.
int32_t SpTstepLN::rejoin(int32_t (SpTstepLN::*scan)(void*), void* out)
{
    int32_t n = (this->*scan)(out);
    if (n == 0 || !input || atEnd)
        return n;
    // Blanks behind the token do not rule out a continuation, but they are carried along: "12"
    // before "34," becomes 1234, while "12 " before "34," still reads as 12.
    char* p = cursor;
    while (isBlank(*p))
        ++p;
    if (*p != 0 || input->peek() == std::char_traits<char>::eof())
        return n;
    const auto keep = static_cast<int32_t>(p - tokenStart);
    // When both pieces do not fit the carry buffer, the token is used as first scanned.
    if (keep + carryLength > maxLine)
        return n;
    // The piece waiting from a cut line moves back to make room, because the token came before it
    // in the file. The areas overlap, hence memmove.
    std::memmove(carryText + keep, carryText, static_cast<size_t>(carryLength));
    std::memcpy(carryText, tokenStart, static_cast<size_t>(keep));
    carryLength += keep;
    // readLine does not count a line that begins with carried text, so the new line is counted
    // here. If a carry was already pending, the text still belongs to the same line.
    if (!carry)
        ++lineCount;
    carry = true;
    // On the terminator, the second scan begins by fetching the joined line. Its result is final.
    cursor = p;
    return (this->*scan)(out);
}

int32_t SpTstepLN::readInt(int32_t& out)
{
    // Size is judged after the join, since the second scan sets intTooLarge afresh for the
    // complete token. An oversized number is reported and read as 0.
    const int32_t n = rejoin(&SpTstepLN::scanInt, &out);
    if (intTooLarge)
        reportTooLarge();
    return n;
}

int32_t SpTstepLN::readReal(double& out)
{
    return rejoin(&SpTstepLN::scanReal, &out);
}

int32_t SpTstepLN::readWord(SpTstr& out)
{
    return rejoin(&SpTstepLN::scanWord, &out);
}

// ---- References and lists ----

void SpTstepLN::readRef(int32_t& out)
{
    skipBlanksAndComments();
    if (*cursor == '$') {
        ++cursor;
        // An unset reference gets its own marker, whereas a '$' in place of a list leaves the
        // caller's array as it was.
        out = stepUnsetRef;
        skipBlanksAndComments();
        return;
    }
    if (*cursor == '#')
        ++cursor;
    else {
        reportParseWarning(loadString(msgStepMissesHash));
        stepOver();
    }
    readInt(out);
    skipBlanksAndComments();
}

void SpTstepLN::readRefList(SpTbasicARRAY<int32_t>& out)
{
    skipBlanksAndComments();
    if (*cursor == '$') {
        ++cursor;
        return;
    }
    // The numbers gather in the level and reach the caller's array at the end, so a missing
    // opening parenthesis or an exception leaves that array unchanged.
    Level level(*this, false);
    if (!level || !expectOpen())
        return;
    while (!isListEnd()) {
        int32_t number = 0;
        // An unset element is dropped and not stored as 0, so later references move up one place.
        if (*cursor == '$') {
            ++cursor;
        } else if (startsName(*cursor)) {
            // A typed element is passed over with its parentheses and adds no reference.
            readWord(scratch);
            skipBlanksAndComments();
            if (*cursor == '(')
                skipRecord();
        } else {
            if (*cursor == '#') {
                ++cursor;
            } else {
                reportParseWarning(loadString(msgStepMissesHash));
                stepOver();
            }
            if (readInt(number) > 0 && !intTooLarge)
                level.refs().append(number);
        }
        nextElement();
    }
    closeList();
    // Adds to what the array already holds; a caller wanting just this list must pass an empty
    // one.
    appendAll(level.refs(), out);
}

// The first row sets the row length; a row of another length is reported once per matrix.
void SpTstepLN::noteRowLength(int32_t rows, int32_t& columns, int32_t length)
{
    if (rows == 0)
        columns = length;
    else if (length != columns && !raggedRows) {
        // The flag silences the message for further rows and tells takeRaggedRows that the matrix
        // is unusable.
        reportParseWarning(loadString(msgStepShortList));
        raggedRows = true;
    }
}

// A matrix whose rows differ in length is read to its end and then dropped with its record:
// only that instance is lost, not the file.
bool SpTstepLN::takeRaggedRows(int32_t& rows, int32_t& columns)
{
    if (!raggedRows)
        return false;
    // Cleared as it is taken, and both sizes go to 0 so that they agree with the values not being
    // handed over.
    raggedRows = false;
    recordFailed = true;
    rows = columns = 0;
    return true;
}

void SpTstepLN::readRefMatrix(SpTbasicARRAY<int32_t>& out, int32_t& rows, int32_t& columns)
{
    rows = columns = 0;
    // A matrix abandoned halfway can leave the flag set, so it is cleared before the first row.
    raggedRows = false;
    skipBlanksAndComments();
    Level level(*this, false);
    if (!level || !expectOpen())
        return;
    while (!isListEnd()) {
        if (!expectOpen())
            return;
        int32_t length = 0;
        while (!isListEnd()) {
            bool dropped = false;
            if (*cursor == '#') {
                ++cursor;
            } else {
                reportParseWarning(loadString(msgStepMissesHash));
                // An unset element is not counted, so it shortens its row and can make the matrix
                // uneven.
                dropped = *cursor == '$';
                stepOver();
            }
            int32_t number = 0;
            if (!dropped) {
                readInt(number);
                // Values are stored row after row: ((#1,#2),(#3,#4)) gives 1, 2, 3, 4 with 2 rows
                // and 2 columns. An oversized number is stored as 0 and keeps its place.
                level.refs().append(number);
                ++length;
            }
            skipCommaIfAny();
        }
        if (*cursor != ')') {
            reportMissing(u" )");
            return;
        }
        ++cursor;
        noteRowLength(rows, columns, length);
        ++rows;
        skipCommaIfAny();
    }
    closeList();
    if (!takeRaggedRows(rows, columns))
        appendAll(level.refs(), out);
}

// Serves integers and reals, with the element type choosing both the stack and the scanner. An
// element that is no number is stored as 0 and keeps its place, so "(1.,$,3.)" gives 1, 0, 3;
// readRefList drops such elements instead.
template <class T>
void SpTstepLN::readNumberList(SpTbasicARRAY<T>& out)
{
    constexpr bool reals = std::is_same_v<T, double>;
    skipBlanksAndComments();
    Level level(*this, reals);
    if (!level || !expectOpen())
        return;
    // The reference stays good through the loop because reading plain numbers opens no further
    // level.
    SpTbasicARRAY<T>& values = level.template values<T>();
    while (!isListEnd()) {
        T value = 0;
        if constexpr (reals)
            readReal(value);
        else
            readInt(value);
        values.append(value);
        nextElement();
    }
    closeList();
    appendAll(values, out);
}

void SpTstepLN::readIntList(SpTbasicARRAY<int32_t>& out)
{
    readNumberList(out);
}

void SpTstepLN::readRealList(SpTbasicARRAY<double>& out)
{
    readNumberList(out);
}

void SpTstepLN::readRealMatrix(SpTbasicARRAY<double>& out, int32_t& rows, int32_t& columns)
{
    rows = columns = 0;
    raggedRows = false;
    skipBlanksAndComments();
    Level level(*this, true);
    if (!level || !expectOpen())
        return;
    while (!isListEnd()) {
        if (!expectOpen())
            return;
        int32_t length = 0;
        for (;;) {
            double value = 0;
            // A negative length counts as a number too. An empty row reads nothing here and ends
            // at its parenthesis with length 0.
            if (readReal(value) != 0) {
                level.reals().append(value);
                ++length;
            }
            skipBlanksAndComments();
            if (*cursor == ')')
                break;
            if (*cursor != ',') {
                reportParseWarning(formatMessage(msgStepMissingEither, u")", u",").buffer);
                // With neither a comma nor a parenthesis the reader gives up instead of guessing.
                // The level is left while the exception unwinds, and the caller's array has not
                // been touched.
                throw SpTstepIOthrow();
            }
            ++cursor;
        }
        ++cursor;
        noteRowLength(rows, columns, length);
        ++rows;
        skipCommaIfAny();
    }
    closeList();
    if (!takeRaggedRows(rows, columns))
        appendAll(level.reals(), out);
}

// Returns true for a point with two coordinates, whose z stays 0: "(1.,2.)" gives 1, 2, 0 and
// true. False means three coordinates or a fault, so it does not prove that z was read.
bool SpTstepLN::readCoordinates(double& x, double& y, double& z)
{
    x = y = z = 0;
    if (!expectOpen())
        return false;
    readReal(x);
    skipPast(',');
    readReal(y);
    skipBlanksAndComments();
    bool two = false;
    if (*cursor == ')') {
        two = true;
    } else if (*cursor == ',') {
        skipPast(',');
        readReal(z);
    } else {
        // After the report the search goes on to the next comma, and z keeps its 0.
        reportMissing(u" ,");
        skipPast(',');
    }
    skipBlanksAndComments();
    if (*cursor == ')') {
        ++cursor;
        skipBlanksAndComments();
    } else {
        reportMissing(u" )");
    }
    return two;
}

// ---- Strings ----

void SpTstepLN::scanString(std::string* out)
{
    // The cursor must be on the opening apostrophe, which is stepped over untested. With a null
    // output the text is just passed over, by the same rules for where it ends.
    ++cursor;
    for (;;) {
        if (*cursor == 0) {
            if (atEnd)
                return;
            // A string may run over a line end; the break adds nothing to the text.
            readLine();
            if (atEnd)
                return;
            continue;
        }
        if (*cursor != '\'') {
            // Whole characters are taken, so a byte within a longer character is not mistaken for
            // an apostrophe.
            const int32_t n = charSize(cursor);
            if (out)
                out->append(cursor, static_cast<size_t>(n));
            cursor += n;
            continue;
        }
        if (cursor[1] == '\'') {
            // The pair stays doubled here, and undouble reduces it once the whole text is known.
            if (out)
                out->append("''");
            cursor += 2;
            continue;
        }
        // An apostrophe closes the text only when a ',' or ')' (or the end) follows it.
        char* after = cursor + 1;
        // What the skip below may pass over on this line, kept only when it may read on.
        const char* next = after;
        while (isBlank(*next))
            ++next;
        // The skip may refill the line buffer and overwrite these characters, so they are copied
        // beforehand if a line end or a comment follows.
        const std::string rest = *next == 0 || (next[0] == '/' && next[1] == '*') ? std::string(after) : std::string();
        ++cursor;
        const bool readLines = skipBlanksAndComments();
        if (atEnd || *cursor == ')' || *cursor == ',')
            return;
        // The apostrophe turned out to belong to the text, as in 'it's big', where an s follows
        // it. It is stored, together with what the skip passed on the old line if that line is
        // gone.
        if (out) {
            out->push_back('\'');
            if (readLines)
                out->append(rest);
        }
        // Still on the same line, so the cursor goes back and the passed blanks are read again as
        // text.
        if (!readLines)
            cursor = after;
    }
}

// An unset or missing string leaves the argument as it was, so a default set beforehand survives.
void SpTstepLN::readString(SpTstr& inout)
{
    skipBlanksAndComments();
    if (*cursor == '$') {
        ++cursor;
        return;
    }
    if (*cursor != '\'') {
        reportMissing(u" '");
        return;
    }
    std::string s;
    scanString(&s);
    inout = SpTstr(undouble(s));
}

void SpTstepLN::readOptionalString(SpTstr& inout)
{
    readString(inout);
    // The word is compared without regard to case. A value kept from before because of a '$' goes
    // through the same test.
    if (inout.isBlank() || equalsNoCase(inout, "none"))
        inout = SpTstr();
}

void SpTstepLN::skipString()
{
    skipBlanksAndComments();
    if (*cursor == '$') {
        ++cursor;
        return;
    }
    if (*cursor != '\'') {
        reportMissing(u" '");
        return;
    }
    scanString(nullptr);
}

void SpTstepLN::readStringList(SpTbasicARRAY<SpTstr>& out)
{
    skipBlanksAndComments();
    if (*cursor == '$') {
        ++cursor;
        return;
    }
    if (!expectOpen())
        return;
    while (!isListEnd()) {
        // A fresh string per element means an unset one is stored as empty and the later ones keep
        // their positions.
        SpTstr s;
        readString(s);
        out.append(s);
        nextElement();
    }
    closeList();
}

void SpTstepLN::readLogical(int32_t& out)
{
    skipBlanksAndComments();
    if (*cursor == '$') {
        ++cursor;
        // Unset has its own value, 4, apart from 3 for unknown or unrecognized text.
        out = 4;
        return;
    }
    if (*cursor != '.')
        warnMissing(u" .");
    readWord(scratch);
    // A missing period is warned about and then supplied, so ".T" becomes ".T." and gives 1. The
    // test for empty text keeps the index of the last character from being -1.
    if (!scratch.isEmpty() && scratch.text()[scratch.textLength() - 1] != '.') {
        warnMissing(u" .");
        scratch.appendChar('.');
    }
    if (scratch.equalsText(".T.") || scratch.equalsText("T."))
        out = 1;
    else if (scratch.equalsText(".F.") || scratch.equalsText("F."))
        out = 0;
    else
        out = 3;
}

// ---- Parameter values ----

SpTstepITEM* SpTstepLN::readItem()
{
    // The first character selects the kind of value. Lists and typed values come back here for
    // their contents, with the depth bounded by the nesting limit. The caller owns the result,
    // which is null after a syntax error, and finds the cursor on the next value or the end of the
    // list.
    skipBlanksAndComments();
    std::unique_ptr<SpTstepITEM> item;
    const char c = *cursor;
    if (c == '#') {
        ++cursor;
        int32_t number = 0;
        readInt(number);
        // A number that does not fit becomes an unset value, so no reference to an instance 0
        // arises.
        if (intTooLarge)
            item = std::make_unique<SpTstepITEM>(stepUnset);
        else
            item = std::make_unique<SpTstepPTRitem>(number);
    } else if (c == '$' || c == '*') {
        ++cursor;
        item = std::make_unique<SpTstepITEM>(c == '$' ? stepUnset : stepDerived);
    } else if (c == '\'') {
        auto s = std::make_unique<SpTstepCHARstring>();
        readString(s->text);
        item = std::move(s);
    } else if (c == '(') {
        auto list = std::make_unique<SpTstepITEMlst>();
        readItemList(*list);
        item = std::move(list);
    } else if (c == '.') {
        readWord(scratch);
        // Supplies a missing final period, so ".T" is still recognized as a logical. Other words
        // keep both periods in the stored text, and writeItem puts them out unchanged.
        if (scratch.textLength() < 3 || scratch.text()[scratch.textLength() - 1] != '.')
            scratch.appendChar('.');
        if (scratch.equalsText(".T."))
            item = std::make_unique<SpTstepBOOLlog>(1);
        else if (scratch.equalsText(".F."))
            item = std::make_unique<SpTstepBOOLlog>(0);
        else if (scratch.equalsText(".U."))
            item = std::make_unique<SpTstepBOOLlog>(3);
        else {
            auto e = std::make_unique<SpTstepENUMvalue>();
            e->text = scratch;
            item = std::move(e);
        }
    } else if (isDigit(c) || c == '+' || c == '-') {
        bool real = false;
        // Looks ahead without moving the cursor. A period makes the number real: "5." is real, "5"
        // an integer.
        for (const char* p = cursor; isRealChar(*p); ++p)
            real = real || *p == '.';
        if (real) {
            double value = 0;
            readReal(value);
            item = std::make_unique<SpTstepREALnum>(value);
        } else {
            int32_t value = 0;
            readInt(value);
            if (intTooLarge)
                item = std::make_unique<SpTstepITEM>(stepUnset);
            else
                item = std::make_unique<SpTstepINTnum>(value);
        }
    } else if (startsName(c)) {
        auto typed = std::make_unique<SpTstepSELECTtype>();
        readTypedValue(*typed);
        item = std::move(typed);
    } else if (c == '"') {
        auto binary = std::make_unique<SpTstepBINARYnum>();
        const char* start = cursor + 1;
        // The closing quote is searched for on the current line. If it is absent, the rest of the
        // line becomes the value and an error is reported.
        const char* close = std::strchr(start, '"');
        if (close) {
            binary->text = SpTstr(start, static_cast<int32_t>(close - start));
            cursor = const_cast<char*>(close) + 1;
        } else {
            binary->text = SpTstr(start);
            cursor += std::strlen(cursor);
            reportSyntaxError();
        }
        item = std::move(binary);
    } else {
        reportSyntaxError();
    }
    // Also runs after a syntax error, where it passes the unreadable text up to the next comma, so
    // that the following values can still be read.
    nextElement();
    return item.release();
}

void SpTstepLN::readValues(SpTbasicARRAY<SpTstepITEM*>& out)
{
    // The level's number array is not used here; the level is entered for its check on the nesting
    // depth.
    Level level(*this, false);
    if (!level)
        return;
    // Steps over the opening parenthesis without testing it, so callers have to make sure that the
    // cursor is on one.
    ++cursor;
    skipBlanksAndComments();
    while (!isListEnd()) {
        // The pointer keeps ownership until the append has succeeded, so an exception there does
        // not lose the value. Null results are left out of the array.
        std::unique_ptr<SpTstepITEM> item(readItem());
        if (item) {
            out.append(item.get());
            item.release();
        }
    }
    closeList();
}

void SpTstepLN::readItemList(SpTstepITEMlst& list)
{
    readValues(list.items);
}

void SpTstepLN::readTypedValue(SpTstepSELECTtype& value)
{
    readWord(value.typeName);
    skipBlanksAndComments();
    // A typed value needs no number stack, just the count that bounds the recursion, so the limit
    // is checked here in the manner of enterList.
    if (nesting + 1 > nestingLimit) {
        reportSyntaxError();
        recordFailed = true;
        if (*cursor == '(')
            skipRecord();
        return;
    }
    if (!expectOpen())
        return;
    ++nesting;
    // Restores the count on return and also when an inner reader throws.
    struct Unnest {
        int32_t& n;
        ~Unnest() { --n; }
    } unnest{nesting};
    // With several values in the parentheses the last one stays, as setInner deletes the one
    // before. Empty parentheses leave the inner value null.
    while (!isListEnd())
        value.setInner(readItem());
    closeList();
}

void SpTstepLN::readGenericParameters(SpTstepGENent& entity)
{
    skipBlanksAndComments();
    // Tested here because readValues takes the parenthesis for granted.
    if (*cursor != '(') {
        reportMissing(u" (");
        return;
    }
    readValues(entity.parameters);
}

void SpTstepLN::readComplexParts(SpTstepCMPLXent& entity)
{
    skipBlanksAndComments();
    if (*cursor != '(') {
        reportMissing(u" (");
        return;
    }
    Level level(*this, false);
    if (!level)
        return;
    ++cursor;
    skipBlanksAndComments();
    // The parts follow one another without commas, as in (A(1)B(2)). The loop ends at the first
    // character that starts no name, and the closing parenthesis is not consumed here.
    while (startsName(*cursor)) {
        readToken(scratch);
        std::unique_ptr<SpTstepAent> part(context ? createStepEntity(scratch.text(), *context, true) : nullptr);
        // The skip instance is not owned by this pointer, so it has to be released before the
        // pointer could delete it.
        if (part.get() == stepSkipInstance())
            part.release();
        // A part without an entity of its own is still read through the skip instance, so that the
        // cursor gets beyond its parameters to the next name.
        SpTstepAent* reader = part ? part.get() : stepSkipInstance();
        reader->readParameters(*this);
        if (part) {
            entity.parts.append(part.get());
            part.release();
        }
        skipBlanksAndComments();
    }
}

void SpTstepLN::readInstanceHeader(int32_t& number)
{
    skipBlanksAndComments();
    if (*cursor != '#')
        reportParseWarning(loadString(msgStepMissesHash));
    stepOver();
    number = 0;
    // Scans without joining lines, so the number has to stand complete on its line. An oversized
    // one is reported and left as 0.
    scanInt(&number);
    if (intTooLarge)
        reportTooLarge();
    skipBlanksAndComments();
    if (*cursor != '=')
        warnMissing(u" =");
    stepOver();
}

// ---- Writing ----

void SpTstepLN::writeChars(const char* item, int32_t n)
{
    placeItem(item, n, n);
}

// Writes the comma before an element instead of after it, so a list ends without a stray one. The
// flag must start as true.
void SpTstepLN::writeCommaIf(bool& first)
{
    if (!first)
        writeText(",");
    first = false;
}

void SpTstepLN::writeRefNumber(int32_t number)
{
    // The sign and the number are handed over as one piece so that they stay together on a line.
    const std::string s = "#" + std::to_string(number);
    writeChars(s.data(), static_cast<int32_t>(s.size()));
}

void SpTstepLN::writeRefList(const SpTbasicARRAY<int32_t>& refs)
{
    writeText("(");
    bool first = true;
    for (int32_t i = 0; i < refs.count; ++i) {
        writeCommaIf(first);
        writeRefNumber(refs[i]);
    }
    writeText(")");
}

void SpTstepLN::writeRefMatrix(const SpTbasicARRAY<int32_t>& refs, int32_t rows, int32_t columns)
{
    writeText("(");
    for (int32_t r = 0; r < rows; ++r) {
        if (r > 0)
            writeText(",");
        writeText("(");
        // The second condition stops when the references run out: three of them in a 2 by 2 matrix
        // give ((#1,#2),(#3)).
        for (int32_t c = 0; c < columns && r * columns + c < refs.count; ++c) {
            if (c > 0)
                writeText(",");
            writeRefNumber(refs[r * columns + c]);
        }
        writeText(")");
    }
    writeText(")");
}

void SpTstepLN::writeRealList(const double* values, int32_t count)
{
    writeText("(");
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            writeText(",");
        writeReal(values[i]);
    }
    writeText(")");
}

void SpTstepLN::writeRealArray(const SpTbasicARRAY<double>& values)
{
    writeRealList(values.items, values.count);
}

void SpTstepLN::writeRealMatrix(const double* values, int32_t rows, int32_t rowLength)
{
    writeText("(");
    for (int32_t r = 0; r < rows; ++r) {
        if (r > 0)
            writeText(",");
        // Widened before multiplying, so a large matrix does not overflow 32 bits. The array must
        // hold rows times rowLength values.
        writeRealList(values + static_cast<ptrdiff_t>(r) * rowLength, rowLength);
    }
    writeText(")");
}

void SpTstepLN::writeIntList(const SpTbasicARRAY<int32_t>& values)
{
    writeText("(");
    for (int32_t i = 0; i < values.count; ++i) {
        if (i > 0)
            writeText(",");
        writeInt(values[i]);
    }
    writeText(")");
}

void SpTstepLN::writeStringList(const SpTbasicARRAY<SpTstr>& strings)
{
    writeText("(");
    for (int32_t i = 0; i < strings.count; ++i) {
        if (i > 0)
            writeText(",");
        writeString(strings[i]);
    }
    writeText(")");
}

// Texts up to 77 characters go in one piece with their apostrophes; longer ones in pieces of
// 78, so that each piece fits a line of 79.
void SpTstepLN::writeString(const SpTstr& value)
{
    std::string s(value.view());
    // Doubling depends on the setting; without it the text goes out as stored. It comes before the
    // length is taken, because the pieces are measured in written characters.
    if (stepPlainTextStrings() && s.find_first_of("'\\") != std::string::npos) {
        std::string doubled;
        for (char c : s) {
            doubled += c;
            if (c == '\'' || c == '\\')
                doubled += c;
        }
        s = std::move(doubled);
    }
    const auto length = static_cast<int32_t>(s.size());
    if (length <= 77) {
        const std::string piece = "'" + s + "'";
        writeChars(piece.data(), static_cast<int32_t>(piece.size()));
        return;
    }
    constexpr int32_t pieceLength = 78;
    for (int32_t at = 0; at < length; at += pieceLength) {
        std::string piece = at == 0 ? "'" : "";
        piece.append(s, static_cast<size_t>(at), pieceLength);
        // True for a last piece shorter than 78. A text of 100 gives the apostrophe with 78
        // characters, then 22 with the closing apostrophe.
        if (at + pieceLength > length)
            piece += '\'';
        writeChars(piece.data(), static_cast<int32_t>(piece.size()));
    }
    // When the length is a multiple of 78, as with 78 or 156, the last piece is full and the
    // closing apostrophe follows on its own.
    if (length % pieceLength == 0)
        writeText("'");
}

// Values other than 0, 1 and 3 write nothing; the 4 that readLogical gives for '$' is one of them.
void SpTstepLN::writeLogical(int32_t value)
{
    if (value == 0)
        writeText(".F.");
    else if (value == 1)
        writeText(".T.");
    else if (value == 3)
        writeText(".U.");
}

void SpTstepLN::writeItem(const SpTstepITEM* item)
{
    // A null value writes nothing, so a typed value without content comes out as its name with
    // empty parentheses.
    if (!item)
        return;
    switch (item->kind) {
    case stepString: writeString(static_cast<const SpTstepCHARstring*>(item)->text); break;
    case stepDerived: writeText("*"); break;
    case stepUnset: writeText("$"); break;
    case stepReference: writeRefNumber(static_cast<const SpTstepPTRitem*>(item)->ref); break;
    case stepList: writeItemList(static_cast<const SpTstepITEMlst*>(item)->items); break;
    case stepEnumeration: {
        const SpTstr& text = static_cast<const SpTstepENUMvalue*>(item)->text;
        // The stored text already has its periods, so none are added.
        writeChars(text.text(), text.textLength());
        break;
    }
    case stepBinary: {
        // With its quotes: without them the value would not read back.
        const std::string text = "\"" + static_cast<const SpTstepBINARYnum*>(item)->text.toStdString() + "\"";
        writeChars(text.data(), static_cast<int32_t>(text.size()));
        break;
    }
    case stepLogical: writeLogical(static_cast<const SpTstepBOOLlog*>(item)->value); break;
    case stepReal: writeReal(static_cast<const SpTstepREALnum*>(item)->value); break;
    case stepInteger: writeInt(static_cast<const SpTstepINTnum*>(item)->value); break;
    case stepTyped: {
        const auto* typed = static_cast<const SpTstepSELECTtype*>(item);
        writeChars(typed->typeName.text(), typed->typeName.textLength());
        writeText("(");
        writeItem(typed->inner);
        writeText(")");
        break;
    }
    default: break;
    }
}

void SpTstepLN::writeItemList(const SpTbasicARRAY<SpTstepITEM*>& items)
{
    writeText("(");
    bool first = true;
    for (int32_t i = 0; i < items.count; ++i) {
        writeCommaIf(first);
        writeItem(items[i]);
    }
    writeText(")");
}

void SpTstepLN::writeWholeLine(const char* line)
{
    // Pending text goes out first, so that the direct write below cannot overtake it. A null line
    // does no more than this flush.
    if (cursorColumn() > 0)
        flushLine();
    if (output && line) {
        output->write(line, static_cast<std::streamsize>(std::strlen(line)));
        output->put('\n');
    }
}

// Null when no name table is set, so callers need a fallback, as the FILE_NAME writer has.
const char* SpTstepLN::keywordOf(int32_t code) const
{
    return nameTable ? nameTable->keyword(code) : nullptr;
}
