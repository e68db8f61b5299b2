// The assembly index line: reading key lines into records, writing them.
#include "app/driver/SpTasmLINE.h"

#include "foundation/FilePaths.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTlayer.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <algorithm>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

namespace {

// The key words in the order they are tested: a key is recognised by its first characters.
constexpr std::u16string_view kKeyWords[] = {u"Type",  u"InstanceName", u"SubAssemblyName", u"Color",
                                             u"Layer", u"Matrix",       u"Position",        u"End"};
// Colours of the index match table entries this close.
constexpr double kColorMatch = 0.0001;
// Bytes taken from the input stream at a time.
constexpr size_t kInputBlock = size_t(1) << 16;
// Lines are widened in runs of this many bytes, reading and writing up to this much past them.
constexpr int32_t kLineSlack = 16;

uint64_t loadWord(const char* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

bool isBlank16(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
}

// The characters the line's readInt and readReal take into a number.
bool isIntChar16(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

bool isRealChar16(char16_t c)
{
    return isIntChar16(c) || c == u'E' || c == u'e';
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
    std::streambuf* in = input && !input->eof() ? input->rdbuf() : nullptr;
    if (inBuffer.empty()) inBuffer.resize(kInputBlock + size_t(kLineSlack));
    const std::streamsize got = in ? in->sgetn(inBuffer.data(), std::streamsize(kInputBlock)) : 0;
    inAt = 0;
    inEnd = got > 0 ? size_t(got) : 0;
    if (inEnd == 0 && input) input->setstate(std::ios::eofbit);
    return inEnd > 0;
}

void SpTasmLINE::readLine()
{
    ++lineCount;
    if (!input) {
        endInput();
        return;
    }
    constexpr int eof = std::char_traits<char>::eof();
    // Nearly always the whole line and its line feed wait in the buffer.
    const size_t ready = std::min(inEnd - inAt, size_t(maxLineBytes) + 1);
    const char* start = inBuffer.data() + inAt;
    if (const auto* feed = ready > 0 ? static_cast<const char*>(std::memchr(start, '\n', ready)) : nullptr) {
        inAt += size_t(feed - start) + 1;
        takeLine(start, int32_t(feed - start), '\n');
        return;
    }
    char bytes[maxLineBytes + kLineSlack] = {};
    int32_t n = 0;
    // The byte after the line's bytes: its line feed, the first byte past a cut, or none.
    int next = eof;
    while (inAt < inEnd || fillInput()) {
        const char* from = inBuffer.data() + inAt;
        const size_t look = std::min(inEnd - inAt, size_t(maxLineBytes - n));
        const auto* feed = static_cast<const char*>(std::memchr(from, '\n', look));
        const size_t take = feed ? size_t(feed - from) : look;
        std::memcpy(bytes + n, from, take);
        n += int32_t(take);
        inAt += take;
        if (feed) {
            next = '\n';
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
    // The line feed goes; a cut line loses the byte after it.
    if (next != eof) ++inAt;
    takeLine(bytes, n, next);
}

void SpTasmLINE::takeLine(const char* bytes, int32_t n, int next)
{
    // A cut line, or a last line without a line end (read all the same).
    if (next != '\n') reportWarning(loadString(msgLineTooLong));
    if (n > 0 && bytes[0] == '#') return;
    if (n > 0 && bytes[n - 1] == '\r') --n;
    // Index lines are nearly always ASCII, widened straight into the line, a word at a time: the
    // line may be read up to 15 bytes past its end (both buffers hold that much more), and the
    // line's buffer takes what is written past it.
    ensureCapacity(n + kLineSlack + 1);
    uint64_t high = 0;
    if (n >= 8) {
        for (int32_t i = 0; i + 8 <= n; i += 8) high |= loadWord(bytes + i);
        high |= loadWord(bytes + n - 8);
    } else {
        for (int32_t i = 0; i < n; ++i) high |= static_cast<unsigned char>(bytes[i]);
    }
    for (int32_t i = 0; i < n; i += kLineSlack)
        for (int32_t k = 0; k < kLineSlack; ++k) text[i + k] = static_cast<unsigned char>(bytes[i + k]);
    if (high & 0x8080808080808080u) {
        wideLine = utf8ToUtf16(std::string_view(bytes, size_t(n)));
        setText(wideLine.c_str());
        return;
    }
    text[n] = 0;
    cursor = text;
}

void SpTasmLINE::endInput()
{
    atEnd = true;
    ensureCapacity(1);
    text[0] = 0;
    cursor = text;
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
    // The same blanks as the blank skipping; with no comment character only a line's end sends it
    // to the next line, so the common case stays here.
    while (*cursor == u' ' || (*cursor >= u'\t' && *cursor <= u'\r')) ++cursor;
    if (!*cursor) skipFn(*this);
}

int32_t SpTasmLINE::readKey()
{
    skipToText();
    if (atEnd) return keyNone;
    // The key words begin with different letters: the first one picks the only candidate, and a
    // key word holds no "=", so the line's first "=" lies after a matching one.
    int32_t key = keyNone;
    switch (*cursor) {
    case u'T': key = keyType; break;
    case u'I': key = keyInstanceName; break;
    case u'S': key = keySubAssemblyName; break;
    case u'C': key = keyColor; break;
    case u'L': key = keyLayer; break;
    case u'M': key = keyMatrix; break;
    case u'P': key = keyPosition; break;
    case u'E': key = keyEnd; break;
    default: break;
    }
    const char16_t* equals = cursor;
    if (key != keyNone) {
        const std::u16string_view word = kKeyWords[key];
        size_t i = 1;
        while (i < word.size() && cursor[i] == word[i]) ++i;
        if (i == word.size()) equals += i;
        else key = keyNone;
    }
    while (*equals && *equals != u'=') ++equals;
    if (!*equals) {
        cursor = const_cast<char16_t*>(equals);
        return keyNone;
    }
    cursor = const_cast<char16_t*>(equals) + 1;
    return key;
}

bool SpTasmLINE::readTextValue(SpTwstr& out)
{
    skipToText();
    if (atEnd || !*cursor) return false;
    size_t n = std::char_traits<char16_t>::length(cursor);
    char16_t* end = cursor + n;
    while (n > 0 && isBlank16(cursor[n - 1])) --n;
    // Into the string's own buffer when it has room (a record read again keeps its names').
    const char16_t cut = cursor[n];
    cursor[n] = 0;
    out.assignText(cursor);
    cursor[n] = cut;
    cursor = end;
    return n > 0;
}

bool SpTasmLINE::readCount(int32_t& out)
{
    skipToText();
    // Plain digits, as nearly every index writes them; anything else as readInt takes it.
    const char16_t* p = cursor;
    int32_t value = 0, digits = 0;
    for (; *p >= u'0' && *p <= u'9' && digits < 9; ++p, ++digits) value = value * 10 + (*p - u'0');
    if (digits > 0 && !isIntChar16(*p)) {
        cursor = const_cast<char16_t*>(p);
        out = value;
        return true;
    }
    value = 0;
    if (readInt(value) == 0 || value < 0) return false;
    out = value;
    return true;
}

int32_t SpTasmLINE::readListReal(double& out)
{
    skipToText();
    // A sign, at most 15 digits and one point: the digits and the power of ten are exact doubles,
    // so their one rounded quotient is the correctly rounded value readReal's conversion gives.
    const char16_t* p = cursor;
    const bool negative = *p == u'-';
    if (negative) ++p;
    int64_t mantissa = 0;
    int32_t digits = 0, decimals = 0;
    bool point = false;
    for (;; ++p) {
        if (*p >= u'0' && *p <= u'9') {
            mantissa = mantissa * 10 + (*p - u'0');
            ++digits;
            decimals += point;
        } else if (*p == u'.' && !point) {
            point = true;
        } else {
            break;
        }
        if (digits > 15) return readReal(out);
    }
    if (digits == 0 || isRealChar16(*p)) return readReal(out);
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double value = double(mantissa) / kPowers[decimals];
    out = negative ? -value : value;
    const auto n = int32_t(p - cursor);
    cursor = const_cast<char16_t*>(p);
    return n;
}

bool SpTasmLINE::readNumberList(double* out, int32_t n)
{
    for (;;) {
        char16_t* brace = cursor;
        while (*brace && *brace != u'{') ++brace;
        if (*brace) {
            cursor = brace + 1;
            break;
        }
        cursor = brace;
        readLine();
        if (atEnd) {
            reportParseError((std::u16string(loadString(msgAsmMissing)) + u" {").c_str());
            return false;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        if (readListReal(out[i]) == 0) {
            reportParseError(loadString(msgAsmSyntaxError));
            return false;
        }
        if (i + 1 == n) break;
        // Everything up to the next comma goes, over line ends too.
        for (;;) {
            char16_t* comma = cursor;
            while (*comma && *comma != u',') ++comma;
            if (*comma) {
                cursor = comma + 1;
                break;
            }
            cursor = comma;
            readLine();
            if (atEnd) {
                reportParseError(loadString(msgAsmSyntaxError));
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
        reportParseError(loadString(message));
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
                reportParseError(loadString(msgAsmIllegalName));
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
