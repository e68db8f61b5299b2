// The XT text transmit reader and the writer's output line.
#include "xt/SpTxtLN.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <ostream>
#include <string>

#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/StringTable.h"
#include "xt/SpTpsLIBRARY.h"

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isIntChar(char c)
{
    return isDigit(c) || c == '-';
}

// A "+" ends a real: exponents are written without it.
bool isRealChar(char c)
{
    return isDigit(c) || c == '-' || c == '.' || c == 'E' || c == 'e';
}

bool isWhite(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The leading sign and digits as atoi takes them; false when they overflow int32.
bool leadingInt(const char* begin, const char* end, int32_t& out)
{
    out = 0;
    const auto [stop, code] = std::from_chars(begin, end, out);
    if (code == std::errc::result_out_of_range) return false;
    if (code != std::errc()) out = 0;
    return true;
}

// XT's reals: a minus sign only (a "+" ends a real), "E" or "e", and white space after each.
constexpr PlainRealGRAMMAR xtReals{.plusSign = false, .exponentD = false, .endsAtWhite = true};

const locale_t& cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

} // namespace

double xtRealFromText(const char* begin, const char* end)
{
    // Runs of periods count as one period (the tolerant form of doubled points).
    char squeezed[SpTxtLN::longestToken + 1];
    size_t n = 0;
    for (const char* p = begin; p < end && n < sizeof squeezed - 1; ++p)
        if (*p != '.' || n == 0 || squeezed[n - 1] != '.') squeezed[n++] = *p;
    double value = 0.0;
    const auto [stop, code] = std::from_chars(squeezed, squeezed + n, value);
    if (code == std::errc()) return value;
    if (code != std::errc::result_out_of_range) return 0.0;
    squeezed[n] = 0;
    return strtod_l(squeezed, nullptr, cLocale());
}

SpTxtLN::SpTxtLN(std::FILE* input, std::ostream* out) : file(input)
{
    output = out;
    commentChar = 0;
    errorLimit = 1;
    warningLimit = 20;
    ensureCapacity(2 * longestToken + blockSize);
    text[0] = 0;
    cursor = text;
}

// ---- Blocks -------------------------------------------------------------------------------

void SpTxtLN::reportEndOfInput()
{
    reportError(loadString(msgXtPremature));
    atEnd = true;
    throw SpTxtIOthrow();
}

int32_t SpTxtLN::readBlockBehind(char* keep)
{
    const size_t got = file ? std::fread(keep, 1, blockSize, file) : 0;
    if (got == 0) reportEndOfInput();
    progressMeter.advance(static_cast<double>(got));
    return static_cast<int32_t>(got);
}

void SpTxtLN::appendTextBlock(char* at)
{
    // Line breaks carry no meaning (writers break inside tokens); a zero byte is no text either,
    // and would end the block early.
    const int32_t got = readBlockBehind(at);
    char* to = at;
    const char* from = at;
    const char* end = at + got;
    // Eight bytes at a time while none is below 14 (a line break, carriage return or zero among
    // them): lines are 80 characters, so most words move whole.
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    while (end - from >= 8) {
        uint64_t word;
        std::memcpy(&word, from, 8);
        if (((word - 14 * ones) & ~word & highs) != 0) {
            for (const char* stop = from + 8; from < stop; ++from)
                if (*from != '\r' && *from != '\n' && *from != 0) *to++ = *from;
            continue;
        }
        std::memmove(to, from, 8);
        to += 8;
        from += 8;
    }
    for (; from < end; ++from)
        if (*from != '\r' && *from != '\n' && *from != 0) *to++ = *from;
    *to = 0;
    validLength = static_cast<int32_t>(to - text);
}

void SpTxtLN::fillBuffer()
{
    appendTextBlock(text);
    cursor = text;
}

void SpTxtLN::refillKeepingToken()
{
    const int32_t kept = validLength - static_cast<int32_t>(cursor - text);
    if (kept > longestToken) throw SpTxtIOthrow();
    std::memmove(text, cursor, size_t(kept));
    text[kept] = 0;
    validLength = kept;
    cursor = text;
    appendTextBlock(text + kept);
}

bool SpTxtLN::countError()
{
    if (errorCount >= errorLimit) throw SpTxtIOthrow();
    if (++errorCount == errorLimit) msgLog.appendErrorTag().appendStringId(msgTooManyErrors).endLine();
    return true;
}

// ---- Tokens -------------------------------------------------------------------------------

void SpTxtLN::skipWhite()
{
    for (;;) {
        char* p = cursor;
        while (isWhite(*p))
            ++p;
        cursor = p;
        if (*p) return;
        fillBuffer();
    }
}

void SpTxtLN::skipOneBlank()
{
    while (*cursor == 0)
        fillBuffer();
    if (*cursor == ' ') ++cursor;
}

template <class Accept>
char* SpTxtLN::scanToken(Accept accept)
{
    for (;;) {
        char* p = cursor;
        while (accept(*p))
            ++p;
        if (*p != 0) return p;
        refillKeepingToken();
    }
}

void SpTxtLN::refuseToken(char* start)
{
    cursor = start;
    throw SpTxtIOthrow();
}

namespace {

// A sign and at most nine digits ended by white space, read in one pass: the token's end, or
// null for any other form (cut by the buffer end, long, odd).
const char* plainInt(const char* p, int32_t& out)
{
    const bool minus = *p == '-';
    p += minus;
    const char* digits = p;
    int32_t v = 0;
    while (isDigit(*p) && p - digits < 9)
        v = 10 * v + (*p++ - '0');
    if (p == digits || !isWhite(*p)) return nullptr;
    out = minus ? -v : v;
    return p;
}

// Where the token after the one blank that parts most tokens starts: null when more white space
// or the buffer end follows, which the full road skips.
const char* afterOneBlank(const char* p)
{
    p += *p == ' ';
    return isWhite(*p) || *p == 0 ? nullptr : p;
}

} // namespace

int32_t SpTxtLN::readIntToken(int32_t& out)
{
    separatorConsumed = false;
    doubleByteTrail = false;
    // Nearly every token is one blank on: read without the full road's calls.
    if (const char* start = afterOneBlank(cursor))
        if (const char* end = plainInt(start, out)) {
            cursor = const_cast<char*>(end);
            return static_cast<int32_t>(end - start);
        }
    return readIntTokenFully(out);
}

int32_t SpTxtLN::readIntTokenFully(int32_t& out)
{
    skipWhite();
    if (*cursor == '?') {
        ++cursor;
        out = xtUnsetInt;
        return 1;
    }
    if (!isIntChar(*cursor)) throw SpTxtIOthrow();
    if (const char* plain = plainInt(cursor, out)) {
        const auto n = static_cast<int32_t>(plain - cursor);
        cursor = const_cast<char*>(plain);
        return n;
    }
    char* end = scanToken(isIntChar);
    char* start = cursor;
    if (!isWhite(*end) || !leadingInt(start, end, out)) refuseToken(start);
    cursor = end;
    return static_cast<int32_t>(end - start);
}

int32_t SpTxtLN::readNonNegative(int32_t& out)
{
    const int32_t n = readIntToken(out);
    if (out < 0 && out != xtUnsetInt) {
        unreadToken();
        throw SpTxtIOthrow();
    }
    return n;
}

int32_t SpTxtLN::readRealToken(double& out)
{
    separatorConsumed = false;
    doubleByteTrail = false;
    if (const char* start = afterOneBlank(cursor))
        if (const char* end = readPlainReal<xtReals>(start, out)) {
            cursor = const_cast<char*>(end);
            return static_cast<int32_t>(end - start);
        }
    return readRealTokenFully(out);
}

int32_t SpTxtLN::readRealTokenFully(double& out)
{
    skipWhite();
    if (*cursor == '?') {
        ++cursor;
        out = nullReal;
        return 1;
    }
    if (!isDigit(*cursor) && *cursor != '-' && *cursor != '.') throw SpTxtIOthrow();
    if (const char* plain = readPlainReal<xtReals>(cursor, out)) {
        const auto n = static_cast<int32_t>(plain - cursor);
        cursor = const_cast<char*>(plain);
        return n;
    }
    char* end = scanToken(isRealChar);
    char* start = cursor;
    if (!isWhite(*end)) refuseToken(start);
    out = xtRealFromText(start, end);
    cursor = end;
    return static_cast<int32_t>(end - start);
}

int32_t SpTxtLN::readCharToken(char& out)
{
    if (!separatorConsumed) {
        skipOneBlank();
        separatorConsumed = true;
    }
    while (*cursor == 0)
        fillBuffer();
    out = *cursor++;
    return 1;
}

int32_t SpTxtLN::readStringToken(SpTstr& out)
{
    int32_t length = 0;
    const int32_t n = readIntToken(length);
    // A negative length would run to the end of the file: the string is refused.
    if (length < 0) return 0;
    if (length == 0) return n;
    ++cursor;  // the one blank after the length
    std::string chars;
    while (static_cast<int32_t>(chars.size()) < length) {
        while (*cursor == 0)
            fillBuffer();
        const char* end = text + validLength;
        const size_t take = std::min(size_t(end - cursor), size_t(length) - chars.size());
        chars.append(cursor, take);
        cursor += take;
    }
    out = SpTstr(chars.data(), length);
    return n + 1 + length;
}

bool SpTxtLN::findText(const char* find)
{
    const auto length = static_cast<int32_t>(std::strlen(find));
    skipWhite();
    for (;;) {
        const char* end = text + validLength;
        const char* hit = std::search(static_cast<const char*>(cursor), end, find, find + length);
        if (hit != end) {
            cursor = const_cast<char*>(hit) + length;
            return true;
        }
        // Keep what may be the start of a match that the block end cuts.
        const auto keep = std::min<int32_t>(length - 1, static_cast<int32_t>(end - cursor));
        cursor = text + validLength - keep;
        refillKeepingToken();
    }
}

void SpTxtLN::skipCharacters(int64_t n)
{
    while (n > 0) {
        while (*cursor == 0)
            fillBuffer();
        const int64_t here = std::min<int64_t>(n, text + validLength - cursor);
        cursor += here;
        n -= here;
    }
}

// ---- Virtual value operations -------------------------------------------------------------

int32_t SpTxtLN::readNodeType(int32_t& out)
{
    return readNonNegative(out);
}

int32_t SpTxtLN::readVariableCount(int32_t& out)
{
    return readNonNegative(out);
}

int32_t SpTxtLN::readNodeIndex(int32_t& out)
{
    return readNonNegative(out);
}

int32_t SpTxtLN::readByte(int32_t& out)
{
    return readNonNegative(out);
}

int32_t SpTxtLN::readChar(char& out)
{
    return readCharToken(out);
}

int32_t SpTxtLN::readLogical(bool& out)
{
    separatorConsumed = false;
    doubleByteTrail = false;
    skipWhite();
    const char c = *cursor;
    if (c == 'T' || c == 't')
        out = true;
    else if (c == 'F' || c == 'f')
        out = false;
    else
        throw SpTxtIOthrow();
    ++cursor;
    return 1;
}

int32_t SpTxtLN::readShort(int32_t& out)
{
    return readIntToken(out);
}

int32_t SpTxtLN::readInt(int32_t& out)
{
    return readIntToken(out);
}

int32_t SpTxtLN::readReal(double& out)
{
    return readRealToken(out);
}

int32_t SpTxtLN::readString(SpTstr& out)
{
    return readStringToken(out);
}

int32_t SpTxtLN::readUserField(int32_t& out)
{
    return readIntToken(out);
}

void SpTxtLN::putBackMarker()
{
    unreadToken();
}

bool SpTxtLN::atEndOfData()
{
    try {
        int32_t value = 0;
        if (readIntToken(value) <= 0 || value != 0) return false;
        for (;;) {
            while (*cursor && (static_cast<unsigned char>(*cursor) < 33 || static_cast<unsigned char>(*cursor) > 126))
                ++cursor;
            if (*cursor) return false;
            fillBuffer();
        }
    } catch (const SpTxtIOthrow&) {
        return atEnd;
    }
}

// ---- Header -------------------------------------------------------------------------------

bool SpTxtLN::parseSchemaKey(const char* key, int32_t length, int32_t& first, int32_t& second, int32_t& third)
{
    // "SCH_" is taken on trust; a key too short to hold it has no numbers.
    if (length < 4) return false;
    const char* end = key + length;
    const char* p = key + 4;
    const char* bar = std::find(p, end, '_');
    if (bar == end) return false;
    leadingInt(p, bar, first);
    p = bar + 1;
    bar = std::find(p, end, '_');
    leadingInt(p, bar, second);
    third = 0;
    if (bar != end) leadingInt(bar + 1, end, third);
    return true;
}

bool SpTxtLN::chooseSchema(SpTpsLIBRARY& library, const char* key, int32_t length, SpTpsSCHEMA*& schema,
                           int32_t& thirdNumber)
{
    int32_t first = 0;
    int32_t second = 0;
    if (!parseSchemaKey(key, length, first, second, thirdNumber)) return false;
    SpTpsSCHEMA* chosen = library.findSchema(second, thirdNumber);
    if (second > SpTpsLIBRARY::highestSchema) newerSchema = second;
    if (!chosen) return false;
    chosen->beginFile(first, second, thirdNumber);
    schema = chosen;
    return true;
}

bool SpTxtLN::readHeader(SpTpsLIBRARY& library, SpTpsSCHEMA*& schema, int32_t& userFieldSize)
{
    userFieldSize = 0;
    try {
        findText("END_OF_HEADER");
    } catch (const SpTxtIOthrow&) {
        // No header: the file starts with the transmit line.
        if (!file) throw;
        std::clearerr(file);
        std::rewind(file);
        errorCount = 0;
        warningCount = 0;
        lineCount = 0;
        atEnd = false;
        validLength = 0;
        separatorConsumed = false;
        doubleByteTrail = false;
        text[0] = 0;
        cursor = text;
    }
    findText("T");
    int32_t headerLength = 0;
    readIntToken(headerLength);
    findText(":");
    skipCharacters(int64_t(headerLength) - 1);

    int32_t keyLength = 0;
    readNonNegative(keyLength);
    if (keyLength < 4 || keyLength > longestKey) return false;
    char key[longestKey + 1];
    for (int32_t i = 0; i < keyLength; ++i)
        readCharToken(key[i]);
    key[keyLength] = 0;
    int32_t third = 0;
    if (!chooseSchema(library, key, keyLength, schema, third)) return false;
    if (third != 0) {
        int32_t dropped = 0;
        readNonNegative(dropped);
    }
    return readIntToken(userFieldSize) > 0;
}

// ---- Field values -------------------------------------------------------------------------

int32_t SpTxtLN::readEscapedChar(char& out, bool& tab)
{
    int32_t n = readChar(out);
    if (doubleByteTrail) {
        doubleByteTrail = false;
        return n;
    }
    if (out == '\\') {
        n = readChar(out);
        switch (out) {
        case 'n': out = '\n'; break;
        case 'r': out = '\r'; break;
        case '0': out = 0; break;
        case '9':
            out = ' ';
            tab = true;
            break;
        default: break;
        }
        return n;
    }
    // The byte after a lead byte is never the start of an escape.
    if (static_cast<unsigned char>(out) >= 0x80) doubleByteTrail = true;
    return n;
}

int32_t SpTxtLN::readRealComponents(SpTxtVALUE& value, int32_t n)
{
    if (binary) {
        int32_t got = readReal(value.reals[0]);
        for (int32_t i = 1; i < n && got > 0; ++i)
            got = readReal(value.reals[i]);
        return got;
    }
    int32_t got = readRealToken(value.reals[0]);
    // A null vector, interval or box is one "?" in text.
    if (value.reals[0] == nullReal) {
        std::fill(value.reals + 1, value.reals + n, nullReal);
        return got;
    }
    for (int32_t i = 1; i < n && got > 0; ++i)
        got = readRealToken(value.reals[i]);
    return got;
}

int32_t SpTxtLN::readTextFieldValue(const SpTpsFIELDdef& field, SpTxtVALUE& value, int32_t nodeType)
{
    switch (field.typeLetter) {
    case 'u':
    case 'p': return readNonNegative(value.integer);
    case 'c': return nodeType == charValuesCode ? readEscapedChar(value.character, value.tab) : readCharToken(value.character);
    case 'n':
    case 'w':
    case 'd':
    case 't': return readIntToken(value.integer);
    case 'l': return SpTxtLN::readLogical(value.logical);
    case 'f': return readRealToken(value.reals[0]);
    case 'i': return readRealComponents(value, 2);
    case 'v':
    case 'h': return readRealComponents(value, 3);
    case 'b': return readRealComponents(value, 6);
    default: reportParseError(loadString(msgXtSyntaxError)); return readIntToken(value.integer);
    }
}

int32_t SpTxtLN::readFieldValue(const SpTpsFIELDdef& field, SpTxtVALUE& value, int32_t nodeType)
{
    int32_t n = 0;
    value.tab = false;
    // Text values are read without the virtual calls the binary reader needs: a file of
    // millions of nodes reads tens of millions of them.
    if (!binary) {
        n = readTextFieldValue(field, value, nodeType);
        if (n <= 0) reportParseError(loadString(msgXtFormatError));
        return n;
    }
    switch (field.typeLetter) {
    case 'u': n = readByte(value.integer); break;
    case 'c':
        n = nodeType == charValuesCode ? readEscapedChar(value.character, value.tab) : readChar(value.character);
        break;
    case 'n':
    case 'w': n = readShort(value.integer); break;
    case 'l': n = readLogical(value.logical); break;
    case 'd':
    case 't': n = readInt(value.integer); break;
    case 'p': n = readNodeIndex(value.integer); break;
    case 'f': n = readReal(value.reals[0]); break;
    case 'i': n = readRealComponents(value, 2); break;
    case 'v':
    case 'h': n = readRealComponents(value, 3); break;
    case 'b': n = readRealComponents(value, 6); break;
    default:
        reportParseError(loadString(msgXtSyntaxError));
        n = readInt(value.integer);
        break;
    }
    if (n <= 0) reportParseError(loadString(msgXtFormatError));
    return n;
}

bool SpTxtLN::readFieldDef(SpTpsFIELDdef& field, SpTpsLIBRARY& library)
{
    SpTstr name;
    int32_t nameIndex = -1;
    if (readString(name) <= 0 || !library.internName(name.view(), nameIndex)) return false;
    int32_t pointerClass = 0;
    int32_t elementCount = 0;
    if (readShort(pointerClass) <= 0 || readShort(elementCount) <= 0) return false;
    field.nameIndex = static_cast<int16_t>(nameIndex);
    field.pointerClass = pointerClass;
    field.elementCount = elementCount;
    field.transmitted = true;
    if (pointerClass != 0) {
        field.typeLetter = 'p';
        return true;
    }
    int32_t transmitted = 0;
    char letter = 0;
    if (readByte(transmitted) <= 0 || readChar(letter) <= 0) return false;
    field.transmitted = transmitted != 0;
    field.typeLetter = static_cast<unsigned char>(letter);
    return true;
}

void SpTxtLN::requireValuesLeftInFile(int64_t n)
{
    const int64_t buffered = validLength - static_cast<int64_t>(cursor - text);
    if (n <= buffered + blockSize) return;
    int64_t inFile = 0;
    if (file) {
        const off_t at = ftello(file);
        if (at >= 0 && fseeko(file, 0, SEEK_END) == 0) {
            inFile = ftello(file) - at;
            fseeko(file, at, SEEK_SET);
        }
    }
    if (n > buffered + inFile) throw SpTxtIOthrow();
}

void SpTxtLN::skipXtNodeFields(const SpTpsNODEdef& entry, int32_t variableCount)
{
    SpTxtVALUE value;
    for (int32_t i = 0; i < entry.fieldCount; ++i) {
        const SpTpsFIELDdef& field = entry.fields[size_t(i)];
        if (!field.transmitted) continue;
        const int32_t n = entry.valueCount(field, i, variableCount);
        requireValuesLeft(n);
        for (int32_t j = 0; j < n; ++j)
            readFieldValue(field, value, entry.typeCode);
    }
}

// ---- Output line --------------------------------------------------------------------------

void SpTxtLN::writePending(int32_t n)
{
    if (output) {
        output->write(text, n);
        output->put('\n');
    }
    const int32_t rest = cursorColumn() - n;
    std::memmove(text, text + n, size_t(rest));
    cursor = text + rest;
    *cursor = 0;
}

// Lines of 80 characters; a blank that would stand in column 80 starts the next line instead.
void SpTxtLN::flushLine()
{
    if (cursorColumn() < 80) return;
    writePending(text[79] == ' ' ? 79 : 80);
}

void SpTxtLN::writeNodeRef(int32_t index)
{
    char item[16];
    char* end = std::to_chars(item, item + sizeof item - 2, index).ptr;
    *end++ = ' ';
    *end = 0;
    writeText(item);
}

void SpTxtLN::writeSign(bool minus)
{
    writeText(minus ? "-" : "+");
}

void SpTxtLN::writeCharValue(char c)
{
    const char item[2] = {c, 0};
    if (c == 0) {
        placeItem(item, 1, 1);
        return;
    }
    writeText(item);
}

void SpTxtLN::writeLogical(bool value)
{
    writeText(value ? "T" : "F");
}

void SpTxtLN::writeUnset()
{
    writeText("?");
}

void SpTxtLN::writeTerminator()
{
    writeText("1 ");
    writeText("0 ");
    while (cursorColumn() >= 80)
        flushLine();
    if (cursorColumn() > 0) writePending(cursorColumn());
}
