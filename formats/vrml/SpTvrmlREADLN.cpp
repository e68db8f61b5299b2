// VRML lines, header, keywords and value readers.
#include "formats/vrml/SpTvrmlREADLN.h"

#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTrCOUNT.h"
#include "formats/vrml/SpTvrmlSCENE.h"

#include <algorithm>
#include <cmath>
#include <istream>

namespace {

const char16_t* const kKeywords[] = {
    u"DEF",     u"USE",         u"NULL",        u"PROTO",          u"EXTERNPROTO", u"ROUTE",     u"Script",
    u"Transform", u"Group",     u"Shape",       u"Appearance",     u"Material",    u"Box",       u"Cone",
    u"Cylinder", u"IndexedFaceSet", u"Color",   u"Coordinate",     u"Normal",      u"IndexedLineSet",
    u"PointSet", u"Sphere",     u"Cube",        u"Extrusion",      u"Coordinate3", u"Separator",
    u"MatrixTransform", u"Rotation", u"Scale",  u"Translation",    u"WWWAnchor",   u"Anchor",    u"Inline",
    u"Switch",  u"TransformSeparator",
};

bool isWhite(char16_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Where a line too long for the buffer may be cut without breaking a word or a number.
bool isBreakable(char16_t c)
{
    return isWhite(c) || c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}

bool startsWith(const char16_t* text, const char16_t* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix) return false;
    return true;
}

bool isContinuation(int c)
{
    return c >= 0x80 && c <= 0xBF;
}

// One character of UTF-8 text; bytes that do not form a character are taken as Latin-1, one
// character each. Returns the UTF-16 units stored (at most 4).
int32_t readTextChar(std::istream& in, char16_t* out)
{
    const int lead = in.get();
    // A NUL byte is no text: read as U+FFFD it starts no word, so a file of zeros fails at its
    // first line instead of reading as empty lines to its end.
    if (lead == 0) {
        out[0] = u'\uFFFD';
        return 1;
    }
    if (lead < 0x80) {
        out[0] = static_cast<char16_t>(lead);
        return 1;
    }
    const int extra = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xF0 && lead <= 0xF4 ? 3 : 0;
    unsigned char bytes[4] = {static_cast<unsigned char>(lead), 0, 0, 0};
    int32_t got = 1;
    uint32_t cp = extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    while (got <= extra && isContinuation(in.peek())) {
        bytes[got] = static_cast<unsigned char>(in.get());
        cp = (cp << 6) | (bytes[got] & 0x3F);
        ++got;
    }
    const bool valid = extra > 0 && got == extra + 1 && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF &&
                       !(extra == 2 && cp < 0x800) && !(extra == 3 && cp < 0x10000);
    if (!valid) {
        for (int32_t i = 0; i < got; ++i) out[i] = bytes[i];
        return got;
    }
    return codePointToUtf16(static_cast<char32_t>(cp), out);
}

} // namespace

SpTvrmlREADLN::SpTvrmlREADLN(std::istream* in) : SpTwcharLINE(in, nullptr)
{
    skipFn = &SpTvrmlREADLN::skipVrmlBlanks;
    isDelimiterFn = &SpTvrmlREADLN::isWordDelimiter;
    separator = ',';
    commentChar = '#';
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kKeywords)); ++i) keywords[kKeywords[i]] = i + 1;
    text[0] = 0;
    cursor = text;
}

// A line ends at LF, CR LF or a lone CR; the line-end characters are not kept and the blank
// lines after a line are passed over.
void SpTvrmlREADLN::readLine()
{
    int32_t n = static_cast<int32_t>(carried.size());
    std::copy(carried.begin(), carried.end(), text);
    carried.clear();
    int64_t consumed = 0;
    bool cut = false;
    while (input) {
        const int c = input->peek();
        if (c == std::char_traits<char>::eof() || c == '\n') break;
        if (c == '\r') {
            input->get();
            ++consumed;
            break;
        }
        if (n + 4 > kLineChars && (c >= 0x80 || n >= kLineChars)) {
            cut = !isBreakable(static_cast<char16_t>(c));
            break;
        }
        n += readTextChar(*input, text + n);
        ++consumed;
    }
    if (cut) n = carryBrokenWord(n);
    if (consumed == 0) atEnd = true;
    progressMeter.advance(static_cast<double>(consumed));
    ++lineCount;
    if (lineCount == 1 && n > 0 && text[0] == 0xFEFF) {
        for (int32_t i = 1; i < n; ++i) text[i - 1] = text[i];
        --n;
    }
    text[n] = 0;
    cursor = text;
    while (input) {
        const int c = input->peek();
        if (c != '\n' && c != '\r') break;
        input->get();
    }
}

// Moves the word cut at the end of the n characters read to the next line; a word longer than half
// a line stays cut, so every line takes at least half a line of new text.
int32_t SpTvrmlREADLN::carryBrokenWord(int32_t n)
{
    int32_t start = n;
    while (start > 0 && !isBreakable(text[start - 1])) --start;
    if (start == 0 || n - start > kLineChars / 2) return n;
    carried.assign(text + start, text + n);
    return start;
}

bool SpTvrmlREADLN::skipVrmlBlanks(SpTwcharLINE& line)
{
    for (;;) {
        const char16_t c = *line.cursor;
        if (isWhite(c) || c == ',') {
            ++line.cursor;
            continue;
        }
        if (line.atEnd) return false;
        if (c == 0 || c == '#') {
            line.readLine();
            continue;
        }
        return false;
    }
}

bool SpTvrmlREADLN::isWordDelimiter(const SpTwcharLINE&, char16_t c)
{
    return isWhite(c) || c == ',' || c == '[' || c == ']' || c == '{' || c == '}' || c == '.' || c == 0;
}

bool SpTvrmlREADLN::checkHeader(SpTlengthUNITS& units)
{
    for (;;) {
        while (isWhite(*cursor)) ++cursor;
        if (*cursor) break;
        if (atEnd) return false;
        readLine();
    }
    if (startsWith(cursor, u"#VRML V2.0"))
        version = 2;
    else if (startsWith(cursor, u"#VRML V1.0"))
        version = 1;
    else
        return false;
    readLine();
    if (startsWith(text, u"# File written by Quarvex")) readUnitComment(units);
    return true;
}

// The writer's three comment lines end with the length of the file's unit in millimetres.
void SpTvrmlREADLN::readUnitComment(SpTlengthUNITS& units)
{
    readLine();
    readLine();
    while (*cursor == '#') ++cursor;
    double millimetres = 0.0;
    if (skipPast(u"=") && readReal(millimetres) > 0 && std::isfinite(millimetres)) {
        const SpTlengthUNITS mm(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
        units = unitsForScaleFactor(mm, millimetres);
        return;
    }
    readLine();
}

int32_t SpTvrmlREADLN::readKeyword()
{
    SpTwstr word;
    if (readToken(word) == 0) return kVrmlNoWord;
    return lookupKeyword(word);
}

int32_t SpTvrmlREADLN::lookupKeyword(const SpTwstr& word) const
{
    if (word.isEmpty()) return kVrmlUnknown;
    const auto it = keywords.find(std::u16string(word.view()));
    return it == keywords.end() ? kVrmlUnknown : it->second;
}

bool SpTvrmlREADLN::readBool(uint8_t& out)
{
    SpTwstr word;
    readToken(word);
    if (word.equalsText(u"TRUE"))
        out = 1;
    else if (word.equalsText(u"FALSE"))
        out = 0;
    else
        throw SpTvrmlTHROW{};
    return true;
}

bool SpTvrmlREADLN::readString(std::u16string* kept)
{
    skipFn(*this);
    if (*cursor != '"') return false;
    ++cursor;
    for (;;) {
        const char16_t c = *cursor;
        if (c == 0) {
            if (atEnd) return true;
            readLine();
            if (atEnd) return true;
            if (kept) kept->push_back('\n');
            continue;
        }
        ++cursor;
        if (c == '"') return true;
        if (kept) kept->push_back(c);
        if (c != '\\') continue;
        if (*cursor == 0 && !atEnd) readLine();
        if (*cursor == '\\' || *cursor == '"') {
            if (kept) kept->push_back(*cursor);
            ++cursor;
        }
    }
}

bool SpTvrmlREADLN::readReals(double* out, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        double v = 0.0;
        // Values beyond the range of a double are no numbers: they would poison the geometry.
        if (readReal(v) == 0 || !std::isfinite(v)) return false;
        out[i] = v;
    }
    return true;
}

bool SpTvrmlREADLN::readTupleList(SpTvrmlTUPLES& tuples, int32_t n)
{
    tuples.size = n;
    double v[4];
    skipFn(*this);
    if (*cursor != '[') {
        if (readReals(v, n)) tuples.values.insert(tuples.values.end(), v, v + n);
        return true;
    }
    skipPastChar('[');
    while (*cursor != ']' && !atEnd) {
        if (readReals(v, n))
            tuples.values.insert(tuples.values.end(), v, v + n);
        else if (*cursor != ']')
            nextChar();
        skipFn(*this);
    }
    skipPastChar(']');
    return true;
}

bool SpTvrmlREADLN::readRealList(std::vector<double>& out)
{
    double v = 0.0;
    skipFn(*this);
    if (*cursor != '[') {
        if (!readReals(&v, 1)) throw SpTvrmlTHROW{};
        out.push_back(v);
        return true;
    }
    skipPastChar('[');
    while (*cursor != ']' && !atEnd) {
        if (!readReals(&v, 1)) throw SpTvrmlTHROW{};
        out.push_back(v);
        skipFn(*this);
    }
    skipPastChar(']');
    return true;
}

bool SpTvrmlREADLN::readIntList(std::vector<int32_t>& out)
{
    int32_t v = 0;
    skipFn(*this);
    if (*cursor != '[') {
        if (readInt(v) == 0) throw SpTvrmlTHROW{};
        out.push_back(v);
        return true;
    }
    skipPastChar('[');
    while (*cursor != ']' && !atEnd) {
        if (readInt(v) == 0) throw SpTvrmlTHROW{};
        out.push_back(v);
        skipFn(*this);
    }
    skipPastChar(']');
    return true;
}

bool SpTvrmlREADLN::readStringEntries(std::vector<std::u16string>* out)
{
    std::u16string s;
    skipFn(*this);
    if (*cursor != '[') {
        if (!readString(out ? &s : nullptr)) return false;
        if (out) out->push_back(s);
        return true;
    }
    skipPastChar('[');
    while (*cursor != ']' && !atEnd) {
        s.clear();
        if (!readString(out ? &s : nullptr)) return false;
        if (out) out->push_back(s);
        skipFn(*this);
    }
    skipPastChar(']');
    return true;
}

bool SpTvrmlREADLN::readStringList(std::vector<std::u16string>& out)
{
    return readStringEntries(&out);
}

bool SpTvrmlREADLN::skipStrings()
{
    if (!readStringEntries(nullptr)) throw SpTvrmlTHROW{};
    return true;
}

bool SpTvrmlREADLN::skipBlock(char16_t closing)
{
    if (closing != '}' && closing != ']') return false;
    const char16_t opening = closing == '}' ? '{' : '[';
    int32_t depth = 0;
    for (;;) {
        const char16_t c = *cursor;
        if (c == 0) {
            if (atEnd) throw SpTvrmlTHROW{};
            readLine();
            continue;
        }
        if (c == '#') {
            readLine();
            continue;
        }
        if (c == '"') {
            readString();
            continue;
        }
        ++cursor;
        if (c == opening) ++depth;
        if (c == closing && --depth < 0) return true;
    }
}

void SpTvrmlREADLN::readNodeList(SpTvrmlSCENE& scene, SpTvrmlNODEarray& nodes, bool keepNull)
{
    const auto keep = [&](SpTvrmlENTITY* node) {
        if (node || keepNull) nodes.emplace_back(node);
    };
    skipFn(*this);
    if (*cursor != '[') {
        keep(scene.readNode(*this, 0));
        return;
    }
    skipPastChar('[');
    while (*cursor != ']' && !atEnd) {
        keep(scene.readNode(*this, 0));
        skipFn(*this);
    }
    skipPastChar(']');
}

void SpTvrmlREADLN::readChildren(SpTvrmlSCENE& scene, SpTvrmlNODEarray& nodes)
{
    readNodeList(scene, nodes, false);
}

void SpTvrmlREADLN::readChoices(SpTvrmlSCENE& scene, SpTvrmlNODEarray& nodes)
{
    readNodeList(scene, nodes, true);
}
