// Control directives of exchange-file texts, decoded into and encoded from UTF-16.
#include "step/SpTstepTEXT.h"

#include <cstring>
#include <memory>

#include "foundation/TranslatorOptions.h"

// Converts texts between the 8-bit form with backslash directives and UTF-16. Both directions rest
// on directiveKind, which recognises a directive at a position and gives it a number. Decoding
// walks the text, turns character directives and hex runs into single UTF-16 units and copies what
// it cannot decode as it stands. Encoding goes the other way, unless the plain setting asks for a
// simple narrowing, and lets directives already present in a name pass through unescaped.
bool stepPlainTextStrings()
{
    return translatorOptions.stepPlainTextNames != 0;
}

namespace {

template <class Ch>
bool isUpperHex(Ch c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Upper-case digit rule of the directives; other characters give values outside 0..15.
template <class Ch>
int32_t digitValue(Ch c)
{
    // 'A' is 65 and gives 10, '7' is 55 and gives 7.
    const auto code = static_cast<int32_t>(c);
    return code > 64 ? code - 55 : code - 48;
}

// Reads ahead only after the character before has matched something other than the terminator, so
// a text ending in the middle of a directive is not overrun. Hex digits count only in upper case:
// "\X\E9" is kind 2, "\X\e9" is none.
template <class Ch>
int32_t directiveKind(const Ch* p)
{
    if (p[0] != '\\')
        return 0;
    if (p[1] == 'S' && p[2] == '\\')
        return 1;
    if (p[1] == 'P' && p[2] >= 'A' && p[2] <= 'I' && p[3] == '\\')
        return 4;
    if (p[1] != 'X')
        return 0;
    if (p[2] == '\\')
        return isUpperHex(p[3]) && isUpperHex(p[4]) ? 2 : 0;
    if (p[2] == 0 || p[3] != '\\')
        return 0;
    if (p[2] == '2')
        return 3;
    if (p[2] == '4')
        return 5;
    if (p[2] == '0')
        return 6;
    return 0;
}

// Value of n directive digits; n is 4 or 8, so the sum stays far inside 64 bits.
int64_t hexValue(const char* p, int32_t n)
{
    int64_t v = 0;
    for (int32_t i = 0; i < n; ++i)
        v = v * 16 + digitValue(p[i]);
    return v;
}

// Surrogates, the noncharacters FDD0 to FDEF and values above FFFD become a space, so one group
// gives exactly one UTF-16 unit.
char16_t wideFromX4(int64_t code)
{
    const bool kept = (code >= 0 && code < 0xD800) || (code >= 0xE000 && code <= 0xFDCF) ||
                      (code >= 0xFDF0 && code <= 0xFFFD);
    return kept ? static_cast<char16_t>(code & 0xFFFF) : u' ';
}

// Decodes the run starting at p (on its directive) into out; the characters consumed, or 0
// when the run has no end or a length that is not a multiple of the group size.
int32_t decodeRun(const char* p, int32_t group, char16_t* out, int32_t& written, int32_t capacity)
{
    const char* digits = p + 4;
    const char* end = findRunEnd(digits);
    if (!end)
        return 0;
    const auto n = static_cast<int32_t>(end - digits);
    if (n % group != 0)
        return 0;
    for (int32_t i = 0; i < n && written < capacity; i += group) {
        const int64_t code = hexValue(digits + i, group);
        out[written++] = group == 4 ? static_cast<char16_t>(code & 0xFFFF) : wideFromX4(code);
    }
    // The 8 covers the opening and closing directives of 4 characters each: "\X2\00E900E8\X0\" has
    // 8 digits, gives two characters and consumes 16. The full length is returned even if out
    // filled up earlier.
    return n + 8;
}

char hexDigit(int32_t v)
{
    return "0123456789ABCDEF"[v & 15];
}

// Highest digit first, padded with zeros: 0xE9 gives "E9" with 2 digits and "00E9" with 4.
void appendHex(std::string& out, uint32_t v, int32_t digits)
{
    for (int32_t i = digits - 1; i >= 0; --i)
        out += hexDigit(static_cast<int32_t>(v >> (4 * i)));
}

} // namespace

int32_t stepDirectiveKind(const char* text)
{
    return text ? directiveKind(text) : 0;
}

int32_t stepDirectiveKind(const char16_t* text)
{
    return text ? directiveKind(text) : 0;
}

bool hasStepDirectives(const char* text)
{
    for (const char* p = text; p && *p; ++p) {
        const int32_t kind = directiveKind(p);
        if (kind != 0 && kind != 6)
            return true;
    }
    return false;
}

const char* findRunEnd(const char* text)
{
    return text ? std::strstr(text, "\\X0\\") : nullptr;
}

void decodeStepString(const char* text, char16_t* out, int32_t capacity)
{
    if (!out || capacity <= 0)
        return;
    // Texts without directives take the plain widening and skip the loop.
    if (!text || !hasStepDirectives(text)) {
        toWide(text ? text : "", out, capacity);
        return;
    }
    int32_t written = 0;
    const char* p = text;
    while (*p && written < capacity) {
        const int32_t kind = directiveKind(p);
        int32_t used = 0;
        if (kind == 1) {
            used = p[3] ? 4 : 3;
            if (p[3])
                out[written++] = static_cast<char16_t>(static_cast<unsigned char>(p[3]) + 128);
        } else if (kind == 2) {
            out[written++] = static_cast<char16_t>(digitValue(p[3]) * 16 + digitValue(p[4]));
            used = 5;
        } else if (kind == 3 || kind == 5) {
            used = decodeRun(p, kind == 3 ? 4 : 8, out, written, capacity);
        }
        // Reached by ordinary characters, by kinds 4 and 6 and by runs decodeRun refused. Only one
        // character is taken, so the rest of such a directive follows as text, and the loop moves
        // on in every case.
        if (used == 0) {
            out[written++] = static_cast<char16_t>(static_cast<unsigned char>(*p));
            used = 1;
        }
        p += used;
    }
    // A full buffer gives up its last character for the terminator.
    if (written >= capacity)
        written = capacity - 1;
    out[written] = 0;
}

void encodeStepString(SpTstr& out, const char16_t* text)
{
    out = SpTstr();
    if (!text)
        return;
    const int32_t length = wideTextLength(text);
    // 12 is the worst case per character: a lone one from 256 up becomes "\X2\", four digits and
    // "\X0\".
    const int32_t size = 12 * length + 1;
    if (stepPlainTextStrings()) {
        auto buffer = std::make_unique<char[]>(static_cast<size_t>(size));
        toNarrow(text, buffer.get(), size);
        out = SpTstr(buffer.get());
        return;
    }
    std::string s;
    s.reserve(static_cast<size_t>(size));
    for (int32_t i = 0; i < length;) {
        const char16_t c = text[i];
        if (c == u'\'') {
            s += "''";
            ++i;
        } else if (c == u'\\') {
            const int32_t kind = directiveKind(text + i);
            // Copies just the directive's own 3 or 4 characters; what follows it goes through the
            // loop as usual. A backslash that starts no directive is doubled.
            const int32_t pass = kind == 0 ? 0 : (kind <= 2 ? 3 : 4);
            if (pass == 0)
                s += "\\\\";
            for (int32_t k = 0; k < pass; ++k)
                s += static_cast<char>(text[i + k]);
            i += pass == 0 ? 1 : pass;
        } else if (c >= 32 && c <= 126) {
            s += static_cast<char>(c);
            ++i;
        } else if (c >= 256) {
            s += "\\X2\\";
            // A run starts at 256 or above but goes on from 128, so accented letters inside it
            // need no directive of their own.
            for (; i < length && text[i] >= 128; ++i)
                appendHex(s, text[i], 4);
            s += "\\X0\\";
        } else {
            // Control characters and 127 to 255 come here: a tab becomes "\X\09".
            s += "\\X\\";
            appendHex(s, c, 2);
            ++i;
        }
    }
    out = SpTstr(s);
}

SpTstr encodedStepString(const char16_t* text)
{
    SpTstr out;
    encodeStepString(out, text);
    return out;
}
