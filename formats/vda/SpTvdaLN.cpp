// VDA-FS records: reading 80-column records (blank lines skipped, comment records allowed short),
// numbers with D exponents, the header block and statement recovery; writing numbered records.
#include "formats/vda/SpTvdaLN.h"

#include "foundation/SpTprogressMETER.h"
#include "foundation/StringTable.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

constexpr int32_t msgFileEndsPrematurely = 62531;
constexpr int32_t msgShortLine = 62532;
// The header keyword stands in the file's first statement: it is looked for over this many
// records only, so that input which is no VDA-FS file is refused at its start.
constexpr int32_t kHeaderSearchRecords = 4;

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e' || c == 'D';
}

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The longest valid decimal prefix of the text; 0.0 when there is none.
double decimalPrefix(const std::string& text)
{
    size_t start = 0;
    bool negative = false;
    if (start < text.size() && (text[start] == '+' || text[start] == '-')) negative = text[start++] == '-';
    double value = 0.0;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (result.ec != std::errc()) return 0.0;
    return negative ? -value : value;
}

} // namespace

SpTvdaLN::SpTvdaLN(std::istream* in, std::ostream* out)
{
    input = in;
    output = out;
    isDelimiterFn = &SpTvdaLN::isDelimiter;
    separator = ',';
    commentChar = '$';
    width = kRecordLength;
    errorLimit = 20;
    warningLimit = 20;
    setText("");
}

bool SpTvdaLN::isDelimiter(const SpTbasicLINE&, char c)
{
    return isWhite(c) || c == '$' || c == ',' || c == 0 || c == '=' || c == '/';
}

// One line end (LF, CR LF or CR): an empty line after it is a blank record of its own, counted.
void SpTvdaLN::discardLineEnds()
{
    if (!input) return;
    if (input->peek() == '\r') input->get();
    if (input->peek() == '\n') input->get();
}

// Up to 80 characters before a line end (LF, CR LF or CR); ended when the stream ran out.
bool SpTvdaLN::readRecord(std::string& out, bool& ended)
{
    out.clear();
    ended = false;
    while (static_cast<int32_t>(out.size()) < kRecordLength) {
        const int c = input->peek();
        if (c == std::char_traits<char>::eof()) {
            ended = true;
            break;
        }
        if (c == '\n' || c == '\r') break;
        // A NUL byte is no character of a VDA-FS file: the input ends as one that broke off,
        // where read as an end of text a file of zeros would pass as blank records to its end.
        if (c == 0) throw SpTvdaIOthrow();
        out.push_back(static_cast<char>(input->get()));
    }
    return !out.empty();
}

void SpTvdaLN::readLine()
{
    if (!input) {
        atEnd = true;
        setText("");
        return;
    }
    std::string next;
    bool ended = false;
    for (;;) {
        readRecord(next, ended);
        bool blank = true;
        for (char c : next) blank = blank && isWhite(c);
        if (ended || !blank) break;
        input->clear();
        ++lineCount;
        discardLineEnds();
    }
    const auto length = static_cast<int32_t>(next.size());
    if (headerMode) {
        if (length == 0 && ended) atEnd = true;
    } else if (length < kRecordLength) {
        if (length == 0 && ended) {
            reportError(loadString(msgFileEndsPrematurely));
            throw SpTvdaIOthrow();
        }
        if (!(length >= 2 && next[0] == '$' && next[1] == '$')) {
            record = next;
            setText(next.c_str());
            ++lineCount;
            reportError(loadString(msgShortLine));
            if (!recoveryMode) {
                discardLineEnds();
                throw SpTvdaSHORTlineTHROW();
            }
            --lineCount;
        }
    }
    ++lineCount;
    progressMeter.advance(double(length));
    record = next;
    setText(next.substr(0, std::min<size_t>(next.size(), kTextColumns)).c_str());
    discardLineEnds();
}

void SpTvdaLN::skipSeparator()
{
    skipBlanks(*this);
    if (atEnd || *cursor != ',') return;
    ++cursor;
    skipBlanks(*this);
}

int32_t SpTvdaLN::readReal(double& out)
{
    skipBlanks(*this);
    const char* start = cursor;
    const char* end = start;
    while (isNumberChar(*end)) ++end;
    const auto n = static_cast<int32_t>(end - start);
    std::string number(start, end);
    for (char& c : number)
        if (c == 'D') c = 'E';
    out = n > 0 ? decimalPrefix(number) : 0.0;
    // A comma stays for skipSeparator; the end of the text stays; anything else is stepped over.
    cursor = const_cast<char*>(end);
    if (n > 0 && *cursor != ',' && *cursor != 0) ++cursor;
    return n;
}

int32_t SpTvdaLN::readCount(int32_t& out)
{
    const int32_t n = readInt(out);
    return n > 0 && out >= 0 ? n : 0;
}

int32_t SpTvdaLN::readPositiveCount(int32_t& out)
{
    const int32_t n = readInt(out);
    return n > 0 && out > 0 ? n : 0;
}

bool SpTvdaLN::skipHeader()
{
    headerMode = true;
    if (!findHeaderKeyword()) {
        headerMode = false;
        return false;
    }
    // The count follows a slash on the header record itself: a slash searched for further on
    // would take a statement's first number for the count and skip the statements before it.
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
    if (*cursor != '/') {
        headerMode = false;
        return false;
    }
    ++cursor;
    int32_t n = 0;
    if (atEnd || readCount(n) == 0) {
        headerMode = false;
        return false;
    }
    for (int32_t i = 0; i <= n && !atEnd; ++i) readLine();
    headerMode = false;
    return !atEnd;
}

bool SpTvdaLN::findHeaderKeyword()
{
    static constexpr char keyword[] = "HEADER";
    for (int32_t records = 0; records < kHeaderSearchRecords; ++records) {
        skipBlanks(*this);
        if (atEnd) return false;
        if (char* at = std::strstr(cursor, keyword)) {
            cursor = at + sizeof keyword - 1;
            skipBlanks(*this);
            return true;
        }
        readLine();
    }
    return false;
}

void SpTvdaLN::skipToNextStatement()
{
    recoveryMode = true;
    while (!atEnd) {
        readLine();
        skipBlanks(*this);
        if (!isAlnum(*cursor)) continue;
        const char* p = cursor;
        while (isAlnum(*p)) ++p;
        while (isWhite(*p)) ++p;
        if (*p == '=') {
            cursor = text;
            break;
        }
    }
    recoveryMode = false;
}

int32_t SpTvdaLN::sequenceNumber() const
{
    if (record.size() <= kTextColumns + 1) return 0;
    const std::string digits = record.substr(kTextColumns + 1);
    int32_t value = 0;
    size_t i = 0;
    while (i < digits.size() && isWhite(digits[i])) ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
    const auto result = std::from_chars(digits.data() + i, digits.data() + digits.size(), value);
    if (result.ec != std::errc()) return 0;
    return negative ? -value : value;
}

void SpTvdaLN::writeSeparator()
{
    // No width check: a separator may take column 72.
    ensureCapacity(cursorColumn() + 2);
    *cursor++ = ',';
    *cursor = 0;
}

int32_t SpTvdaLN::remainingWidth()
{
    return kTextColumns - cursorColumn();
}

void SpTvdaLN::flushLine()
{
    std::string line(text, static_cast<size_t>(cursorColumn()));
    line.resize(kTextColumns, ' ');
    char number[16];
    std::snprintf(number, sizeof number, "%8d", ++outputSequence);
    line += number;
    if (output) {
        *output << line << '\n';
        output->flush();
    }
    cursor = text;
    *cursor = 0;
}

bool SpTvdaLN::canHold(int64_t values)
{
    if (values < 0) return false;
    if (!input) return values == 0;
    if (inputSize < 0) {
        const std::streampos here = input->tellg();
        if (here == std::streampos(-1)) return values <= (int64_t(1) << 24);
        input->seekg(0, std::ios::end);
        inputSize = static_cast<int64_t>(input->tellg());
        input->seekg(here);
    }
    const std::streampos here = input->tellg();
    const int64_t left = here == std::streampos(-1) ? 0 : inputSize - static_cast<int64_t>(here);
    return values <= left + kRecordLength;
}
