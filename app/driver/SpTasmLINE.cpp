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

bool startsWith(const char16_t* text, size_t length, std::u16string_view word)
{
    return word.size() <= length && std::char_traits<char16_t>::compare(text, word.data(), word.size()) == 0;
}

bool isBlank16(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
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

SpTdbINSTgroup* AsmNameTable::find(const char16_t* name) const
{
    const auto found = entries.find(name ? name : u"");
    return found == entries.end() ? nullptr : found->second;
}

void AsmNameTable::enter(const char16_t* name, SpTdbINSTgroup* definition)
{
    entries[name ? name : u""] = definition;
}

AsmRecord::AsmRecord() = default;
AsmRecord::~AsmRecord() = default;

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

void SpTasmLINE::readLine()
{
    ++lineCount;
    // Straight from the stream's buffer: an index of many members is mostly short key lines, on
    // which the stream's own per-call checks cost more than the reading.
    std::streambuf* in = input && !input->eof() ? input->rdbuf() : nullptr;
    if (!in) {
        endInput();
        return;
    }
    constexpr int eof = std::char_traits<char>::eof();
    char bytes[maxLineBytes];
    int32_t n = 0;
    int next = in->sgetc();
    for (; next != eof && next != '\n' && n < maxLineBytes; next = in->snextc()) bytes[n++] = char(next);
    if (n == 0 && next == eof) {
        input->setstate(std::ios::eofbit);
        endInput();
        return;
    }
    // The line feed goes; a cut line loses the byte after it. A last line without a line end is
    // read all the same.
    if (next != eof) next = in->sbumpc();
    if (next != '\n') reportWarning(loadString(msgLineTooLong));
    if (next == eof) input->setstate(std::ios::eofbit);
    if (n > 0 && bytes[0] == '#') return;
    if (n > 0 && bytes[n - 1] == '\r') --n;
    // Index lines are nearly always ASCII: widened straight into the line.
    const std::string_view line(bytes, size_t(n));
    if (std::all_of(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; })) {
        ensureCapacity(n + 1);
        std::copy(line.begin(), line.end(), text);
        text[n] = 0;
    } else {
        wideLine = utf8ToUtf16(line);
        setText(wideLine.c_str());
    }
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

int32_t SpTasmLINE::readKey()
{
    skipFn(*this);
    if (atEnd) return keyNone;
    const char16_t* equals = cursor;
    while (*equals && *equals != u'=') ++equals;
    if (!*equals) {
        cursor += std::char_traits<char16_t>::length(cursor);
        return keyNone;
    }
    const size_t length = size_t(equals - cursor);
    int32_t key = keyNone;
    for (int32_t k = 0; k <= keyEnd && key == keyNone; ++k)
        if (startsWith(cursor, length, kKeyWords[k])) key = k;
    cursor = const_cast<char16_t*>(equals) + 1;
    return key;
}

bool SpTasmLINE::readTextValue(SpTwstr& out)
{
    skipFn(*this);
    if (atEnd || !*cursor) return false;
    size_t n = std::char_traits<char16_t>::length(cursor);
    while (n > 0 && isBlank16(cursor[n - 1])) --n;
    out = SpTwstr(std::u16string(cursor, n).c_str());
    cursor += std::char_traits<char16_t>::length(cursor);
    return n > 0;
}

bool SpTasmLINE::readCount(int32_t& out)
{
    int32_t value = 0;
    if (readInt(value) == 0 || value < 0) return false;
    out = value;
    return true;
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
        if (readReal(out[i]) == 0) {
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
        if (record.type == 1 || record.type == 3) {
            const char16_t *folder = nullptr, *name = nullptr, *extension = nullptr;
            splitPath(record.subAssemblyName.buffer, folder, name, extension);
            if (!name || !*name || !extension || !*extension) {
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
