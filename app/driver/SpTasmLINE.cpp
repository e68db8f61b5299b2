// The assembly index line: reading key lines into records, writing them.
#include "app/driver/SpTasmLINE.h"

#include "foundation/FilePaths.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTlayer.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

namespace {

// The key words in the order they are tested: a key is recognised by its first characters.
constexpr std::string_view kKeyWords[] = {"Type",  "InstanceName", "SubAssemblyName", "Color",
                                          "Layer", "Matrix",       "Position",        "End"};
// Colours of the index match table entries this close.
constexpr double kColorMatch = 0.0001;
// Bytes taken from the input stream at a time.
constexpr size_t kInputBlock = size_t(1) << 16;

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isBlank16(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The characters the wide line's readInt and readReal take into a number.
bool isIntChar(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool isRealChar(char c)
{
    return isIntChar(c) || c == 'E' || c == 'e';
}

// A run of number characters as strtod reads it in the C locale: from_chars gives the same
// correctly rounded value; what it refuses or finds out of range goes to strtod itself.
double realOfRun(const char* run, size_t n)
{
    const char* begin = run;
    if (n > 1 && *begin == '+' && ((begin[1] >= '0' && begin[1] <= '9') || begin[1] == '.')) ++begin;
    double value = 0.0;
    if (std::from_chars(begin, run + n, value).ec == std::errc()) return value;
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(std::string(run, n).c_str(), nullptr, c);
}

// The integer prefix as atoi reads it, kept within int32.
int32_t intOfRun(const char* run, size_t n)
{
    const long long v = std::strtoll(std::string(run, n).c_str(), nullptr, 10);
    return int32_t(std::clamp<long long>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The n bytes as a name: ASCII straight into the string's own buffer, anything else through UTF-8.
void assignBytes(SpTwstr& out, const char* bytes, size_t n, bool ascii)
{
    if (!ascii || n == 0) {
        out.assignText(utf8ToUtf16(std::string_view(bytes, n)).c_str());
        return;
    }
    out.reserve(int32_t(n) + 1);
    for (size_t i = 0; i < n; ++i) out.buffer[i] = static_cast<unsigned char>(bytes[i]);
    out.buffer[n] = 0;
    out.setLength(int32_t(n) + 1);
}

std::u16string asciiText(const char* text)
{
    return std::u16string(text, text + std::strlen(text));
}

std::u16string realText(double value)
{
    int32_t fit = 0;
    return asciiText(shortReal(value, fit).c_str());
}

// The first line end (LF or CR) among the n bytes, or null.
const char* findLineEnd(const char* from, size_t n)
{
    if (n == 0) return nullptr;
    const auto* feed = static_cast<const char*>(std::memchr(from, '\n', n));
    const auto* ret = static_cast<const char*>(std::memchr(from, '\r', feed ? size_t(feed - from) : n));
    return ret ? ret : feed;
}

} // namespace

SpTdbINSTgroup* AsmNameTable::find(std::u16string_view name) const
{
    const auto found = entries.find(name);
    return found == entries.end() ? nullptr : found->second;
}

void AsmNameTable::enter(const char16_t* name, SpTdbINSTgroup* definition)
{
    entries[name ? name : u""] = definition;
}

AsmNameParts splitIndexName(const char16_t* name)
{
    const std::u16string_view text(name ? name : u"");
    // One pass from the end: the last period counts only after the last separator.
    size_t dot = std::u16string_view::npos, start = text.size();
    for (; start > 0; --start) {
        const char16_t c = text[start - 1];
        if (c == u'/' || c == u'\\') break;
        if (c == u'.' && dot == std::u16string_view::npos) dot = start - 1;
    }
    if (dot == std::u16string_view::npos) return {text.substr(start), {}};
    return {text.substr(start, dot - start), text.substr(dot + 1)};
}

AsmRecord::AsmRecord() = default;
AsmRecord::~AsmRecord() = default;

void AsmRecord::reset()
{
    type = 0;
    instanceName.assignText(nullptr);
    subAssemblyName.assignText(nullptr);
    color = nullptr;
    layerNames.clear();
    transform.reset();
    end = false;
    nameParts = {};
}

SpTwstr safeIndexName(const char16_t* name)
{
    std::u16string safe(name ? name : u"");
    for (char16_t& c : safe)
        if (c == u'\r' || c == u'\n') c = u' ';
    // Blanks alone read as no value at all, which would take the next line as the name.
    bool blank = true;
    for (char16_t c : safe) blank = blank && isBlank16(c);
    if (blank) safe = u"unnamed";
    return SpTwstr(safe.c_str());
}

SpTasmLINE::SpTasmLINE(std::istream* in, std::ostream* out) : SpTwcharLINE(in, out)
{
    separator = u',';
    commentChar = 0;
    errorLimit = 20;
    warningLimit = 20;
}

SpTasmLINE::~SpTasmLINE() = default;

bool SpTasmLINE::fillInput()
{
    holdLine();
    std::streambuf* in = input && !input->eof() ? input->rdbuf() : nullptr;
    if (inBuffer.empty()) inBuffer.resize(kInputBlock);
    const std::streamsize got = in ? in->sgetn(inBuffer.data(), std::streamsize(kInputBlock)) : 0;
    inAt = 0;
    inEnd = got > 0 ? size_t(got) : 0;
    if (inEnd == 0 && input) input->setstate(std::ios::eofbit);
    return inEnd > 0;
}

void SpTasmLINE::holdLine()
{
    const auto within = [this](const std::vector<char>& v) {
        const std::less<const char*> before;
        return !v.empty() && !before(line8, v.data()) && before(line8, v.data() + v.size());
    };
    if (!within(inBuffer) && !within(spill)) return;
    const size_t offset = size_t(at - line8);
    held.assign(line8);
    line8 = held.c_str();
    at = line8 + std::min(offset, held.size());
}

void SpTasmLINE::readLine()
{
    ++lineCount;
    if (!input) {
        endInput();
        return;
    }
    constexpr int eof = std::char_traits<char>::eof();
    // Nearly always the whole line and its line feed wait in the block.
    const size_t ready = std::min(inEnd - inAt, size_t(maxLineBytes) + 1);
    char* start = inBuffer.data() + inAt;
    if (const char* end = findLineEnd(start, ready)) {
        const char ending = *end;
        inAt += size_t(end - start) + 1;
        takeLine(start, int32_t(end - start), ending);
        return;
    }
    holdLine();
    if (spill.empty()) spill.resize(size_t(maxLineBytes) + 1);
    char* bytes = spill.data();
    int32_t n = 0;
    // The byte after the line's bytes: its line feed, the first byte past a cut, or none.
    int next = eof;
    while (inAt < inEnd || fillInput()) {
        const char* from = inBuffer.data() + inAt;
        const size_t look = std::min(inEnd - inAt, size_t(maxLineBytes - n));
        const char* end = findLineEnd(from, look);
        const size_t take = end ? size_t(end - from) : look;
        std::memcpy(bytes + n, from, take);
        n += int32_t(take);
        inAt += take;
        if (end) {
            next = *end;
            break;
        }
        if (n == maxLineBytes) {
            if (inAt < inEnd || fillInput()) next = static_cast<unsigned char>(inBuffer[inAt]);
            break;
        }
    }
    if (n == 0 && next == eof) {
        endInput();
        return;
    }
    // The line end goes; a cut line loses the byte after it.
    if (next != eof) ++inAt;
    takeLine(bytes, n, next);
}

void SpTasmLINE::takeLine(char* bytes, int32_t n, int ending)
{
    if (n == 0 || bytes[0] != '#') {
        bytes[n] = 0;
        line8 = at = bytes;
    }
    // A cut line, or a last line without a line end (read all the same).
    if (ending != '\n' && ending != '\r') {
        showLine();
        reportWarning(loadString(msgLineTooLong));
    }
    if (ending == '\r') skipFeedAfterReturn();
}

void SpTasmLINE::skipFeedAfterReturn()
{
    // The line's bytes may lie in the block that a refill replaces: fillInput holds them.
    if (inAt < inEnd || fillInput()) {
        if (inBuffer[inAt] == '\n') ++inAt;
    }
}

void SpTasmLINE::endInput()
{
    atEnd = true;
    line8 = at = "";
}

void SpTasmLINE::showLine()
{
    const std::string_view bytes(line8);
    wideLine = utf8ToUtf16(bytes);
    setText(wideLine.c_str());
    const size_t column = utf8ToUtf16(bytes.substr(0, size_t(at - line8))).size();
    cursor = text + std::min(column, wideLine.size());
}

void SpTasmLINE::reportError(const char16_t* message)
{
    showLine();
    SpTwcharLINE::reportError(message);
}

void SpTasmLINE::reportParse(int32_t message, const char16_t* suffix)
{
    showLine();
    reportParseError((std::u16string(loadString(message)) + (suffix ? suffix : u"")).c_str());
}

void SpTasmLINE::flushLine()
{
    *cursor = 0;
    if (output) {
        const std::string utf8 = utf16ToUtf8(std::u16string_view(text, size_t(cursorColumn())));
        output->write(utf8.data(), std::streamsize(utf8.size()));
        // The index files' lines end in CR LF, as the text streams of their first platform wrote them.
        output->write("\r\n", 2);
    }
    cursor = text;
    *cursor = 0;
}

int32_t SpTasmLINE::remainingWidth()
{
    return std::numeric_limits<int32_t>::max();
}

void SpTasmLINE::skipToText()
{
    // The blanks of the blank skipping; with no comment character only a line's end sends it to
    // the next line.
    for (;;) {
        while (isBlank(*at)) ++at;
        if (*at || atEnd) return;
        readLine();
    }
}

int32_t SpTasmLINE::readKey()
{
    skipToText();
    if (atEnd) return keyNone;
    // The key words begin with different letters: the first one picks the only candidate, and a
    // key word holds no "=", so the line's first "=" lies after a matching one.
    int32_t key = keyNone;
    switch (*at) {
    case 'T': key = keyType; break;
    case 'I': key = keyInstanceName; break;
    case 'S': key = keySubAssemblyName; break;
    case 'C': key = keyColor; break;
    case 'L': key = keyLayer; break;
    case 'M': key = keyMatrix; break;
    case 'P': key = keyPosition; break;
    case 'E': key = keyEnd; break;
    default: break;
    }
    const char* equals = at;
    if (key != keyNone) {
        const std::string_view word = kKeyWords[key];
        size_t i = 1;
        while (i < word.size() && at[i] == word[i]) ++i;
        if (i == word.size()) equals += i;
        else key = keyNone;
    }
    while (*equals && *equals != '=') ++equals;
    if (!*equals) {
        at = equals;
        return keyNone;
    }
    at = equals + 1;
    return key;
}

bool SpTasmLINE::readTextValue(SpTwstr& out)
{
    skipToText();
    if (atEnd || !*at) return false;
    // One pass finds the line's end, its last non-blank and whether it is all ASCII.
    const char* last = at;
    unsigned char high = 0;
    const char* p = at;
    for (; *p; ++p) {
        high |= static_cast<unsigned char>(*p);
        if (!isBlank(*p)) last = p;
    }
    const auto n = size_t(last + 1 - at);
    assignBytes(out, at, n, high < 0x80);
    at = p;
    return true;
}

bool SpTasmLINE::readCount(int32_t& out)
{
    skipToText();
    // Plain digits, as nearly every index writes them; anything else as readInt takes it.
    const char* p = at;
    int32_t value = 0, digits = 0;
    for (; *p >= '0' && *p <= '9' && digits < 9; ++p, ++digits) value = value * 10 + (*p - '0');
    if (digits > 0 && !isIntChar(*p)) {
        at = p;
        out = value;
        return true;
    }
    const char* start = at;
    while (isIntChar(*at)) ++at;
    if (at == start) return false;
    value = intOfRun(start, size_t(at - start));
    if (value < 0) return false;
    out = value;
    return true;
}

int32_t SpTasmLINE::readReal(double& out)
{
    skipToText();
    if (!isIntChar(*at)) return 0;
    const char* start = at;
    while (isRealChar(*at)) ++at;
    out = realOfRun(start, size_t(at - start));
    return int32_t(at - start);
}

int32_t SpTasmLINE::readListReal(double& out)
{
    skipToText();
    // A sign, at most 15 digits and one point: the digits and the power of ten are exact doubles,
    // so their one rounded quotient is the correctly rounded value readReal's conversion gives.
    const char* p = at;
    const bool negative = *p == '-';
    if (negative) ++p;
    int64_t mantissa = 0;
    int32_t digits = 0, decimals = 0;
    bool point = false;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            mantissa = mantissa * 10 + (*p - '0');
            ++digits;
            decimals += point;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
        if (digits > 15) return readReal(out);
    }
    if (digits == 0 || isRealChar(*p)) return readReal(out);
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double value = double(mantissa) / kPowers[decimals];
    out = negative ? -value : value;
    const auto n = int32_t(p - at);
    at = p;
    return n;
}

bool SpTasmLINE::readNumberList(double* out, int32_t n)
{
    for (;;) {
        if (const char* brace = std::strchr(at, '{')) {
            at = brace + 1;
            break;
        }
        at += std::strlen(at);
        readLine();
        if (atEnd) {
            reportParse(msgAsmMissing, u" {");
            return false;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        if (readListReal(out[i]) == 0) {
            reportParse(msgAsmSyntaxError);
            return false;
        }
        if (i + 1 == n) break;
        // Everything up to the next comma goes, over line ends too.
        for (;;) {
            if (const char* comma = std::strchr(at, ',')) {
                at = comma + 1;
                break;
            }
            at += std::strlen(at);
            readLine();
            if (atEnd) {
                reportParse(msgAsmSyntaxError);
                return false;
            }
        }
    }
    return true;
}

// One key line's value into the record; true when it ended the record. failed: an error was reported.
bool SpTasmLINE::readRecordField(int32_t key, AsmRecord& record, bool& failed)
{
    auto fail = [&](int32_t message) {
        reportParse(message);
        failed = true;
        return false;
    };
    auto transform = [&]() -> SpTviewMATRIX& {
        if (!record.transform) record.transform = std::make_unique<SpTviewMATRIX>();
        return *record.transform;
    };
    switch (key) {
    case keyType:
        if (!readCount(record.type)) return fail(msgAsmWrongRecordType);
        return false;
    case keyInstanceName:
        readTextValue(record.instanceName);
        return false;
    case keySubAssemblyName:
        if (!readTextValue(record.subAssemblyName)) return fail(msgAsmIllegalName);
        return false;
    case keyColor: {
        double rgb[3];
        if (!readNumberList(rgb, 3)) return failed = true, false;
        record.color = findOrAddColor(rgb[0], rgb[1], rgb[2], kColorMatch, 1.0);
        return false;
    }
    case keyLayer: {
        SpTwstr name;
        if (readTextValue(name)) record.layerNames.push_back(name);
        return false;
    }
    case keyMatrix: {
        double rows[9];
        if (!readNumberList(rows, 9)) return failed = true, false;
        SpTviewMATRIX& m = transform();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m.m[r][c] = rows[3 * r + c];
        return false;
    }
    case keyPosition: {
        double move[3];
        if (!readNumberList(move, 3)) return failed = true, false;
        SpTviewMATRIX& m = transform();
        for (int c = 0; c < 3; ++c) m.m[3][c] = move[c];
        return false;
    }
    case keyEnd: {
        int32_t value = -1;
        if (!readCount(value) || value > 1) return fail(msgInvalidValue);
        record.end = value == 1;
        return true;
    }
    default:
        reportError(loadString(msgAsmSyntaxError));
        failed = true;
        return false;
    }
}

bool SpTasmLINE::readRecord(AsmRecord& record)
{
    for (;;) {
        const int32_t key = readKey();
        if (atEnd) return false;
        bool failed = false;
        const bool complete = readRecordField(key, record, failed);
        if (failed) return false;
        readLine();
        if (!complete) continue;
        record.nameParts = splitIndexName(record.subAssemblyName.buffer);
        if (record.type == 1 || record.type == 3) {
            const AsmNameParts& parts = record.nameParts;
            if (parts.base.empty() || parts.extension.empty()) {
                reportParse(msgAsmIllegalName);
                return false;
            }
        }
        return true;
    }
}

void SpTasmLINE::writeKeyText(const char* key, const char16_t* value)
{
    const std::u16string line = asciiText(key) + value;
    setText(line.c_str());
    cursor = text + line.size();
    flushLine();
}

void SpTasmLINE::writeList(const char* key, const double* values, int32_t n)
{
    std::u16string list;
    for (int32_t i = 0; i < n; ++i) list += (i ? u"," : u"") + realText(values[i]);
    writeKeyText(key, (list + u"}").c_str());
}

void SpTasmLINE::writeType(int32_t type)
{
    writeKeyText("Type = ", asciiText(std::to_string(type).c_str()).c_str());
}

void SpTasmLINE::writeInstanceName(const char16_t* name)
{
    writeKeyText("InstanceName = ", safeIndexName(name).buffer);
}

void SpTasmLINE::writeSubAssemblyName(const char16_t* name)
{
    writeKeyText("SubAssemblyName = ", safeIndexName(name).buffer);
}

void SpTasmLINE::writeColor(const SpTcolor& color)
{
    const double rgb[3] = {color.red, color.green, color.blue};
    writeList("Color = {", rgb, 3);
}

void SpTasmLINE::writeLayer(const SpTlayer& layer)
{
    std::u16string name(layer.getName() ? layer.getName() : u"");
    if (commentChar) std::erase(name, commentChar);
    for (char16_t& c : name)
        if (c == u'\r' || c == u'\n') c = u' ';
    // The reader keeps no empty layer name, and an empty value would take the next line.
    bool blank = true;
    for (char16_t c : name) blank = blank && isBlank16(c);
    if (blank) return;
    writeKeyText("Layer = ", name.c_str());
}

void SpTasmLINE::writeTransform(const SpTviewMATRIX& matrix)
{
    const double zero = zeroTolerance();
    double rows[9];
    bool rotated = false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            rows[3 * r + c] = matrix.m[r][c];
            rotated = rotated || std::fabs(matrix.m[r][c] - (r == c ? 1.0 : 0.0)) > zero;
        }
    if (rotated) writeList("Matrix = {", rows, 9);
    const double move[3] = {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    if (std::fabs(move[0]) > zero || std::fabs(move[1]) > zero || std::fabs(move[2]) > zero)
        writeList("Position = {", move, 3);
}

void SpTasmLINE::writeEnd(bool last)
{
    writeKeyText("End = ", last ? u"1" : u"0");
}
