// The IGES line reader: lines, tokens and reports.
#include "iges/SpTigesLN.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <string>

#include "foundation/SpTexternalFILES.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtextLINE.h"
#include "foundation/StringTable.h"
#include "iges/SpTigesAent.h"
#include "iges/SpTigesFILEctx.h"

double igesRealResolution = 0.1;

namespace {

// Physical characters taken from one line at most; the rest starts the next line.
constexpr int32_t kLineColumns = 80;
// Columns of a line kept behind the data (section letter and sequence number).
constexpr int32_t kLineTail = 81;
// Magnitudes above this drop the entity (except in conic arcs, whose coefficients may be huge).
constexpr double kLargestReal = 5e12;

bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Reals as Fortran writes them: signs, and exponents opened by E or D.
constexpr PlainRealGRAMMAR igesReals{.plusSign = true, .exponentD = true, .endsAtWhite = false};

// A character a real may hold: a delimiter that is one cannot be told from the number's own.
bool mayBeInReal(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

std::u16string numberText(int64_t n)
{
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

} // namespace

int32_t igesFieldInt(const char* p, int32_t n)
{
    int32_t i = 0;
    while (i < n && p[i] && isWhite(p[i])) ++i;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
    int64_t v = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (p[i] - '0'), int64_t(std::numeric_limits<int32_t>::max()) + 1);
    if (negative) v = -v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

SpTigesLN::SpTigesLN(std::istream* in, std::ostream* out, SpTigesFILEctx* context)
    : input(in), output(out), fileContext(context)
{
}

bool SpTigesLN::isBlankLine(const char* text, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80 || !isWhite(text[i])) return false;
    return true;
}

bool SpTigesLN::fillInput()
{
    constexpr size_t kInputBlock = 1 << 16;
    if (!input) return false;
    if (inBuffer.empty()) inBuffer.resize(kInputBlock);
    const std::streamsize got = input->rdbuf()->sgetn(inBuffer.data(), std::streamsize(inBuffer.size()));
    inAt = 0;
    inEnd = got > 0 ? size_t(got) : 0;
    return inEnd > 0;
}

void SpTigesLN::consumeLineEnd()
{
    for (int c = peekInput(); c == '\r' || c == '\n'; c = peekInput()) ++inAt;
}

void SpTigesLN::fetchLine(bool keepCarry)
{
    for (;;) {
        int32_t n = 0;
        // A line ends at CR or LF: any run of them is one line end.
        while (n < kLineColumns && (inAt < inEnd || fillInput())) {
            const char* from = inBuffer.data() + inAt;
            const size_t room = std::min(inEnd - inAt, size_t(kLineColumns - n));
            const void* lf = std::memchr(from, '\n', room);
            size_t k = lf ? size_t(static_cast<const char*>(lf) - from) : room;
            if (const void* cr = std::memchr(from, '\r', k)) k = size_t(static_cast<const char*>(cr) - from);
            std::memcpy(line + n, from, k);
            n += int32_t(k);
            inAt += k;
            if (k < room) break;
        }
        const bool atEnd = peekInput() < 0;
        std::memset(line + n, 0, size_t(kLineTail + 1 - n));
        cursor = line;
        if (n == 0 && atEnd) {
            carryPending = false;
            carryLength = 0;
            reportLineError(msgIgesFileEnds);
            throw SpTigesENDIOthrow{};
        }
        ++lineCount;
        progressMeter.advance(n + 1);
        consumeLineEnd();
        if (!atEnd && isBlankLine(line, n)) continue;
        const int32_t k = static_cast<int32_t>(strnlen(line, size_t(n)));
        const bool isShort = expectedSection == 'P' ? k < 64 : n < 73;
        // Only a line of at most 7 bytes is passed over in silence: one of NUL bytes is junk.
        if (isShort && n <= 7) continue;
        if (isShort) {
            carryPending = false;
            carryLength = 0;
            baseWidth = dataWidth = 72;
            reportStrayLine(msgIgesShortLine);
            throw SpTigesSKIPthrow{};
        }
        break;
    }
    if (!keepCarry) {
        carryPending = false;
        carryLength = 0;
    }
}

// Sets the width, saved character and numbers of a P line (or a continuation line).
void SpTigesLN::classifyDataLine()
{
    baseWidth = 64;
    savedChar = line[64];
    dePointer = igesFieldInt(line + 65, 7);
    sequenceNumber = igesFieldInt(line + 73, 7);
}

bool SpTigesLN::classifyByLetter(bool startLines)
{
    const char letter = line[72];
    switch (letter) {
    case 'D':
        sequenceNumber = igesFieldInt(line + 73, 7);
        [[fallthrough]];
    case 'G':
    case 'T':
        baseWidth = 72;
        savedChar = letter;
        return true;
    case 'S':
        if (!startLines) return false;
        baseWidth = 72;
        savedChar = letter;
        return true;
    case 'P':
        classifyDataLine();
        return true;
    default:
        return false;
    }
}

void SpTigesLN::readLine()
{
    atOtherRecord = false;
    fetchLine(true);
    bool otherEntity = false;
    if (classifyByLetter(true)) {
        otherEntity = line[72] == 'P' && currentEntity && dePointer != currentEntity->deNumber;
    } else {
        if (currentEntity) {
            if (line[0] == '.' && line[1] == '.') std::memmove(line, line + 1, kLineTail);
            classifyDataLine();
            line[72] = 'P';
        } else {
            reportStrayLine(msgIgesWrongLineType);
            if (baseWidth == 64) line[72] = 'P';
            else savedChar = 'W';
        }
    }
    dataWidth = baseWidth;
    line[dataWidth] = 0;
    if (otherEntity) {
        // The record ran into the next one: that line stays for the next record.
        carryPending = false;
        carryLength = 0;
        cursor = line;
        atOtherRecord = true;
        reportLineWarning(msgIgesDeMismatch);
        throw SpTigesSKIPthrow{};
    }
    if (carryPending) {
        carryLength = static_cast<int32_t>(std::strlen(carry));
        std::memmove(line + carryLength, line, kLineTail);
        std::memcpy(line, carry, size_t(carryLength));
        carry[0] = 0;
        dataWidth += carryLength;
        carryPending = false;
    } else {
        carryLength = 0;
    }
    cursor = line;
}

char SpTigesLN::currentSection() const
{
    return baseWidth == 72 ? savedChar : line[carryLength + 72];
}

void SpTigesLN::skipBlanks()
{
    for (;;) {
        while (isWhite(*cursor)) ++cursor;
        if (*cursor) return;
        readLine();
    }
}

char* SpTigesLN::findDelimiter(char extra)
{
    for (;;) {
        char* p = cursor;
        while (*p && *p != parameterDelimiter && *p != recordDelimiter && (extra == 0 || *p != extra)) ++p;
        if (*p) return p;
        const size_t carried = size_t(p - cursor) + 1;
        if (carried > size_t(carrySize)) {
            // A token longer than the carry can hold is not a token of a sound file.
            reportLineError(msgIgesTokenTooLong);
            throw SpTigesSKIPthrow{};
        }
        std::memcpy(carry, cursor, carried);
        carryPending = true;
        try {
            readLine();
        } catch (...) {
            carryPending = false;
            throw;
        }
        if (currentSection() == expectedSection) continue;
        if (carryLength) {
            std::memmove(line, line + carryLength, kLineTail);
            dataWidth -= carryLength;
            carryLength = 0;
            cursor = line;
        }
        throw SpTigesSKIPthrow{};
    }
}

void SpTigesLN::stepPastField(char* p)
{
    cursor = *p == parameterDelimiter ? p + 1 : p;
}

void SpTigesLN::readInt(int32_t& out)
{
    skipBlanks();
    char* p = findDelimiter(0);
    out = igesFieldInt(cursor, static_cast<int32_t>(p - cursor));
    stepPastField(p);
}

void SpTigesLN::readReal(double& out)
{
    skipBlanks();
    double value = 0.0;
    int32_t digits = 0;
    // The usual field, a plain number right before its delimiter, is converted as it is scanned;
    // any other is found to its delimiter first and read from there.
    const bool plainFields = !mayBeInReal(parameterDelimiter) && !mayBeInReal(recordDelimiter);
    const char* end = plainFields ? readPlainReal<igesReals>(cursor, value, digits) : nullptr;
    char* p = cursor + (end ? end - cursor : 0);
    if (!end || !*p || (*p != parameterDelimiter && *p != recordDelimiter)) {
        p = findDelimiter(0);
        const char kept = *p;
        *p = 0;
        const char* scan = cursor;
        while (isWhite(*scan)) ++scan;
        value = 0.0;
        digits = readRealCountingDigits(scan, value);
        *p = kept;
    }
    if (digits == 0) value = 0.0;
    if (currentEntity && shownType(currentEntity->typeNumber) != 104 && std::abs(value) > kLargestReal)
        throw SpTigesSKIPthrow{};
    largestDigitCount = std::max(largestDigitCount, digits);
    out = value;
    stepPastField(p);
}

void SpTigesLN::readReals(int64_t n, std::vector<double>& out)
{
    for (int64_t i = 0; i < n; ++i) {
        if (!moreInRecord()) throw SpTigesSKIPthrow{};
        double x = 0;
        readReal(x);
        out.push_back(x);
    }
}

void SpTigesLN::readLogical(bool& out)
{
    int32_t v = 0;
    readInt(v);
    out = v != 0;
}

SpTigesAent* SpTigesLN::readPointer(bool allowZero)
{
    int32_t d = 0;
    readInt(d);
    if (d != 0) {
        SpTigesAent* e = fileContext ? fileContext->entityForDE(d) : nullptr;
        if (!e) reportPositionWarning(msgIgesInvalidPointer);
        return e;
    }
    if (!allowZero) reportPositionWarning(msgIgesInvalidPointer);
    return nullptr;
}

char SpTigesLN::readString(SpTstr& out)
{
    out = SpTstr();
    skipBlanks();
    char* p = findDelimiter('H');
    const int32_t count = igesFieldInt(cursor, static_cast<int32_t>(p - cursor));
    cursor = p;
    if (count > 0 && *p == 'H') {
        std::string text;
        ++cursor;
        for (int32_t left = count; left > 0;) {
            if (!*cursor) {
                const char section = currentSection();
                readLine();
                // A count beyond the section's lines is beyond what the record holds.
                if (currentSection() != section) {
                    reportPositionWarning(msgIgesHollerithCount);
                    throw SpTigesSKIPthrow{};
                }
                continue;
            }
            const size_t n = std::min(strnlen(cursor, size_t(left)), size_t(left));
            text.append(cursor, n);
            cursor += n;
            left -= static_cast<int32_t>(n);
        }
        out = SpTstr(text);
        skipBlanks();
        if (*cursor == parameterDelimiter) {
            ++cursor;
            return parameterDelimiter;
        }
        if (*cursor == recordDelimiter) return recordDelimiter;
        reportPositionWarning(msgIgesHollerithCount);
        stepPastField(findDelimiter(0));
        return 0;
    }
    if (*cursor == 'H') p = findDelimiter(0);
    stepPastField(p);
    return *p;
}

void SpTigesLN::readDelimiterChar(char& out)
{
    while (*cursor == ' ') ++cursor;
    if (cursor[0] == '1' && cursor[1] == 'H' && cursor[2]) {
        out = cursor[2];
        cursor += cursor[3] ? 4 : 3;
        return;
    }
    out = 0;
    if (*cursor) ++cursor;
}

void SpTigesLN::readFixedInt(int32_t& out, int32_t width)
{
    const int32_t n = static_cast<int32_t>(strnlen(cursor, size_t(width)));
    out = igesFieldInt(cursor, n);
    cursor += n;
}

void SpTigesLN::readDirectoryField(int32_t& out)
{
    const int32_t n = static_cast<int32_t>(strnlen(cursor, 8));
    for (int32_t i = 0; i < n; ++i)
        if (isWhite(cursor[i])) cursor[i] = '0';
    out = igesFieldInt(cursor, n);
    cursor += n;
}

void SpTigesLN::readStartLine(SpTgenLIST<SpTstr>& list)
{
    const int32_t n = static_cast<int32_t>(strnlen(cursor, size_t(line + dataWidth - cursor)));
    list.appendToList(SpTstr(cursor, n));
    cursor += n;
}

void SpTigesLN::expectRecordEnd()
{
    while (isWhite(*cursor)) ++cursor;
    if (*cursor != recordDelimiter) reportPositionWarning(msgIgesRecordEnd);
}

void SpTigesLN::skipRecord(char target)
{
    if (currentSection() == target) return;
    bool found = false;
    do {
        while (*cursor && *cursor != recordDelimiter) ++cursor;
        found = *cursor == recordDelimiter;
        try {
            fetchLine(false);
        } catch (const SpTigesSKIPthrow&) {
            found = false;
            savedChar = 'W';
            continue;
        }
        cursor = line;
        if (!classifyByLetter(false)) {
            reportStrayLine(msgIgesWrongLineType);
            found = false;
            savedChar = 'W';
        }
    } while (!found && savedChar != target);
    dataWidth = baseWidth;
    line[dataWidth] = 0;
    atOtherRecord = false;
}

void SpTigesLN::report(bool error, bool withPosition, int32_t message)
{
    int32_t& count = error ? errorCount : warningCount;
    if (count >= reportLimit) {
        ++count;
        return;
    }
    ++count;
    // The whole physical line, carried text left out, with the character under the NUL back.
    char shown[kLineColumns + 1] = {};
    const char* start = line + carryLength;
    for (int32_t i = 0; i < kLineColumns; ++i) {
        char c = start[i];
        if (start + i == line + dataWidth && c == 0) c = savedChar;
        if (!c) break;
        shown[i] = c;
    }
    if (error) msgLog.appendErrorTag();
    else msgLog.appendWarningTag();
    msgLog.appendStringId(message);
    const std::u16string lineNumber = numberText(lineCount);
    // A file that another one names may be anything: its text stays out of the log.
    if (SpTexternalFILES::readingNamedFile()) shown[0] = 0;
    if (withPosition) {
        msgLog.endLine();
        const std::u16string column = numberText(std::max<int64_t>(0, cursor - line - carryLength));
        msgLog.appendIndent().appendText(substituteArgs(loadString(62494), lineNumber.c_str(), column.c_str()));
        msgLog.endLine();
        if (shown[0]) msgLog.appendIndent().appendNarrowText(shown).endLine();
    } else {
        msgLog.appendText(substituteArgs(loadString(62493), lineNumber.c_str()));
        msgLog.appendNarrowText(shown).endLine();
    }
    if (count == reportLimit) {
        msgLog.appendStringId(error ? 62490 : 62491);
        msgLog.endLine();
    }
}

void SpTigesLN::reportLineError(int32_t message) { report(true, false, message); }

void SpTigesLN::reportStrayLine(int32_t message)
{
    reportLineError(message);
    if (errorCount > reportLimit) throw SpTigesENDIOthrow{};
}
void SpTigesLN::reportPositionError(int32_t message) { report(true, true, message); }
void SpTigesLN::reportLineWarning(int32_t message) { report(false, false, message); }
void SpTigesLN::reportPositionWarning(int32_t message) { report(false, true, message); }
