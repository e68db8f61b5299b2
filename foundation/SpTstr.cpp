// The string value classes: buffer rules shared by both widths, the narrow and wide extras,
// hashes, UTF-8 edges and the ANSI code-page conversions with their cut rules.
#include "foundation/SpTstr.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "foundation/CodePage.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTdbSTREAM.h"

namespace {

template <class Ch>
int32_t textLen(const Ch* text)
{
    if (!text) return 0;
    return static_cast<int32_t>(std::char_traits<Ch>::length(text));
}

bool isAsciiSpace(uint32_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// White space as the wide classification has it (Unicode White_Space in the BMP).
bool isWideSpace(char16_t c)
{
    if (c < 0x80) return isAsciiSpace(c);
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isSpaceUnit(char c)
{
    return isAsciiSpace(static_cast<unsigned char>(c));
}
bool isSpaceUnit(char16_t c)
{
    return isWideSpace(c);
}

bool startsDoubleByte(char c)
{
    return isLeadByte(static_cast<unsigned char>(c));
}
bool startsDoubleByte(char16_t)
{
    return false;
}

// Bytes from 0x80 up are kept: they belong to characters of the ANSI code page.
bool keepsInFileName(char c)
{
    auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || isFileNameChar(b);
}
bool keepsInFileName(char16_t c)
{
    return isFileNameChar(c);
}

template <class Ch>
bool isEmptyForm(const SpTstrBASE<Ch>& s)
{
    if (!s.buffer) return false;
    if (s.length == 1) return s.buffer[0] == 0;
    return s.length == 2 && s.buffer[0] == 0 && s.buffer[1] == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared buffer rules

template <class Ch>
SpTstrBASE<Ch>::SpTstrBASE(const Ch* text) : SpTstrBASE(text, textLen(text))
{
}

template <class Ch>
SpTstrBASE<Ch>::SpTstrBASE(const Ch* text, int32_t n)
{
    if (!text || n <= 0) return;
    buffer = new Ch[static_cast<size_t>(n) + 1];
    std::copy(text, text + n, buffer);
    buffer[n] = 0;
    length = capacity = n + 1;
}

template <class Ch>
SpTstrBASE<Ch>::SpTstrBASE(const SpTstrBASE& other)
{
    if (!other.buffer || other.length <= 0) return;
    buffer = new Ch[other.length];
    std::copy(other.buffer, other.buffer + other.length, buffer);
    length = capacity = other.length;
}

template <class Ch>
SpTstrBASE<Ch>::SpTstrBASE(SpTstrBASE&& other) noexcept
    : buffer(std::exchange(other.buffer, nullptr)),
      length(std::exchange(other.length, 0)),
      capacity(std::exchange(other.capacity, 0))
{
}

template <class Ch>
SpTstrBASE<Ch>& SpTstrBASE<Ch>::operator=(SpTstrBASE&& other) noexcept
{
    if (this == &other) return *this;
    delete[] buffer;
    buffer = std::exchange(other.buffer, nullptr);
    length = std::exchange(other.length, 0);
    capacity = std::exchange(other.capacity, 0);
    return *this;
}

template <class Ch>
SpTstrBASE<Ch>::~SpTstrBASE()
{
    delete[] buffer;
}

// Replaces the buffer by one of newCapacity units holding the first keep units of the old one.
// The new buffer is made before anything changes, so a failed allocation leaves the string whole.
template <class Ch>
void SpTstrBASE<Ch>::replaceBuffer(int32_t newCapacity, int32_t keep)
{
    Ch* fresh = new Ch[newCapacity];
    if (buffer && keep > 0) std::copy(buffer, buffer + keep, fresh);
    delete[] buffer;
    buffer = fresh;
    capacity = newCapacity;
}

template <class Ch>
void SpTstrBASE<Ch>::assign(const SpTstrBASE& other)
{
    if (this == &other) return;
    if (!other.buffer || other.length <= 0) {
        assignText(nullptr);
        return;
    }
    if (capacity < other.length) replaceBuffer(other.length, 0);
    std::copy(other.buffer, other.buffer + other.length, buffer);
    length = other.length;
}

template <class Ch>
void SpTstrBASE<Ch>::assignText(const Ch* text)
{
    int32_t n = textLen(text) + 1;
    if (n == 1) {
        if (!buffer) return;
        buffer[0] = 0;
        length = 1;
        return;
    }
    if (capacity < n) replaceBuffer(n, 0);
    std::copy(text, text + n, buffer);
    length = n;
}

template <class Ch>
void SpTstrBASE<Ch>::appendText(const Ch* text)
{
    if (!text) return;
    if (length <= 1) {
        assignText(text);
        return;
    }
    // Text out of this string's own buffer (appending a string to itself) would be freed by
    // the growth, or overwritten at its terminator: append a copy instead.
    if (buffer && text >= buffer && text < buffer + capacity) {
        const std::basic_string<Ch> copy(text);
        appendText(copy.c_str());
        return;
    }
    int32_t n = textLen(text);
    int32_t newLength = length + n;
    if (capacity < newLength) replaceBuffer(newLength, length);
    std::copy(text, text + n + 1, buffer + length - 1);
    length = newLength;
}

template <class Ch>
bool SpTstrBASE<Ch>::equals(const SpTstrBASE& other) const
{
    if (length > 0 && other.length > 0) {
        return length == other.length && std::equal(buffer, buffer + length, other.buffer);
    }
    if (other.buffer) return isEmptyForm(other);
    return isEmptyForm(*this);
}

template <class Ch>
bool SpTstrBASE<Ch>::equalsText(const Ch* text) const
{
    bool selfEmpty = !buffer || length <= 0 || buffer[0] == 0;
    if (!text || text[0] == 0) return selfEmpty;
    if (selfEmpty) return false;
    int32_t n = textLen(text) + 1;
    if (n > length) return false;
    return std::equal(text, text + n, buffer);
}

template <class Ch>
bool SpTstrBASE<Ch>::equalsTextN(const Ch* text, int32_t n) const
{
    const Ch* own = (buffer && length > 0) ? buffer : nullptr;
    if (!own || !text) return !own && !text;
    for (int32_t i = 0; i < n && i < length; ++i) {
        if (own[i] != text[i]) return false;
        if (own[i] == 0) return true;
    }
    // The own buffer ends without a terminator inside n: the other text must end there too.
    return n <= length || text[length] == 0;
}

template <class Ch>
const Ch* SpTstrBASE<Ch>::findText(const Ch* text) const
{
    if (!buffer || length < 2) return nullptr;
    int32_t n = textLen(text);
    int32_t used = length - 1;
    for (int32_t i = 0; i + n <= used; ++i) {
        if (std::equal(text, text + n, buffer + i)) return buffer + i;
    }
    return nullptr;
}

template <class Ch>
bool SpTstrBASE<Ch>::toInt(int32_t& result) const
{
    if (!buffer || length < 2) return false;
    int64_t value = 0;
    for (int32_t i = 0; i < length - 1; ++i) {
        Ch c = buffer[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) return false;
    }
    result = static_cast<int32_t>(value);
    return true;
}

template <class Ch>
bool SpTstrBASE<Ch>::isBlank() const
{
    for (int32_t i = 0; i < length - 1; ++i) {
        if (startsDoubleByte(buffer[i])) return false;
        if (!isSpaceUnit(buffer[i])) return false;
    }
    return true;
}

template <class Ch>
bool SpTstrBASE<Ch>::keepFileNameChars()
{
    if (length <= 1) return false;
    int32_t kept = 0;
    for (int32_t i = 0; i < length - 1; ++i) {
        if (keepsInFileName(buffer[i])) buffer[kept++] = buffer[i];
    }
    buffer[kept] = 0;
    length = kept + 1;
    return kept > 0;
}

template <class Ch>
void SpTstrBASE<Ch>::reserve(int32_t n)
{
    if (capacity >= n) return;
    replaceBuffer(n, length);
    if (length == 0) {
        buffer[0] = 0;
        length = 1;
    }
}

template <class Ch>
const Ch* SpTstrBASE<Ch>::text() const
{
    static const Ch empty[1] = {0};
    return (buffer && length > 0) ? buffer : empty;
}

template <class Ch>
int32_t SpTstrBASE<Ch>::textLength() const
{
    if (!buffer || length <= 0) return 0;
    return static_cast<int32_t>(std::find(buffer, buffer + length, Ch(0)) - buffer);
}

template class SpTstrBASE<char>;
template class SpTstrBASE<char16_t>;

// ---------------------------------------------------------------------------------------------
// SpTstr

SpTstr::SpTstr(const char* text, char delimiter)
{
    if (!text) return;
    int32_t n = 0;
    while (text[n] != 0 && text[n] != delimiter) {
        if (startsDoubleByte(text[n]) && text[n + 1] != 0) ++n;
        ++n;
    }
    SpTstrBASE<char>::operator=(SpTstrBASE<char>(text, n));
}

void SpTstr::appendChar(char c)
{
    if (length + 1 >= capacity) replaceBuffer(capacity + 8, length);
    // Bytes appended after a last byte that is not zero are not counted as terminated, but a
    // zero follows them in the buffer, so text() always hands out terminated text.
    if (length == 0) {
        buffer[0] = c;
        buffer[1] = 0;
    } else if (buffer[length - 1] != 0) {
        buffer[length] = c;
        buffer[length + 1] = 0;
    } else if (length >= 2 && buffer[length - 2] == 0) {
        buffer[length - 2] = c;
        buffer[length] = 0;
    } else {
        buffer[length - 1] = c;
        buffer[length] = 0;
    }
    ++length;
}

// Repeating "twice the byte minus 97" until it reaches zero never ends (the value stays odd),
// so the first byte takes that step once; the rest of the string is untouched.
void SpTstr::recodeText()
{
    if (!buffer || length <= 0 || buffer[0] == 0) return;
    auto b = static_cast<unsigned char>(buffer[0]);
    buffer[0] = static_cast<char>(static_cast<unsigned char>(2 * b - 97));
}

// ---------------------------------------------------------------------------------------------
// SpTwstr

SpTwstr::SpTwstr(const char* text)
{
    int32_t n = textLen(text);
    if (n == 0) return;
    buffer = new char16_t[static_cast<size_t>(n) + 1];
    for (int32_t i = 0; i < n; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
    buffer[n] = 0;
    length = capacity = n + 1;
}

SpTwstr SpTwstr::fromUtf8(std::string_view utf8)
{
    std::u16string wide = utf8ToUtf16(utf8);
    return SpTwstr(wide.data(), static_cast<int32_t>(wide.size()));
}

std::string SpTwstr::toUtf8() const
{
    return utf16ToUtf8(view());
}

void SpTwstr::trim()
{
    int32_t n = textLength();
    if (n == 0) return;
    int32_t end = n;
    while (end > 0 && isWideSpace(buffer[end - 1])) --end;
    int32_t start = 0;
    while (start < end && isWideSpace(buffer[start])) ++start;
    std::copy(buffer + start, buffer + end, buffer);
    buffer[end - start] = 0;
    length = end - start + 1;
}

// ---------------------------------------------------------------------------------------------
// UTF-8 edges

namespace {

constexpr char32_t replacementChar = 0xFFFD;

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input gives U+FFFD for one byte.
char32_t decodeUtf8(std::string_view s, size_t& i)
{
    auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || b > 0xF4) return replacementChar;
    char32_t c = b & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return replacementChar;
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < smallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return replacementChar;
    i += extra;
    return c;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

int32_t codePointToUtf16(char32_t cp, char16_t* out)
{
    if (cp < 0x10000) {
        out[0] = static_cast<char16_t>(cp);
        return 1;
    }
    cp -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    return 2;
}

std::u16string utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char16_t units[2];
        out.append(units, size_t(codePointToUtf16(decodeUtf8(utf8, i), units)));
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        bool high = c >= 0xD800 && c <= 0xDBFF;
        bool pairs = high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF;
        if (pairs) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = replacementChar;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string filePathFromBytes(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t start = i;
        const char32_t c = decodeUtf8(bytes, i);
        if (c == replacementChar && i == start + 1) {
            out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[start]));
            continue;
        }
        char16_t units[2];
        out.append(units, size_t(codePointToUtf16(c, units)));
    }
    return out;
}

std::string filePathBytes(std::u16string_view path)
{
    std::string out;
    out.reserve(path.size());
    size_t from = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const char16_t c = path[i];
        const bool escaped = c >= 0xDC80 && c <= 0xDCFF && (i == 0 || path[i - 1] < 0xD800 || path[i - 1] > 0xDBFF);
        if (!escaped) continue;
        out += utf16ToUtf8(path.substr(from, i - from));
        out += static_cast<char>(c - 0xDC00);
        from = i + 1;
    }
    out += utf16ToUtf8(path.substr(from));
    return out;
}

int32_t wideTextLength(const char16_t* text)
{
    return textLen(text);
}

// ---------------------------------------------------------------------------------------------
// Hashes

namespace {

// At most the first 20 characters count, each as (c - 32) in 32-bit arithmetic.
template <class Ch, class Code>
uint32_t hashUnits(const Ch* text, uint32_t mask, uint32_t multiplier, Code code)
{
    if (!text || text[0] == 0) return 0;
    uint32_t h = 0;
    for (int i = 0; i < 20 && text[i] != 0; ++i) {
        h = (h * multiplier) ^ static_cast<uint32_t>(code(text[i]) - 32);
    }
    return h & mask;
}

}  // namespace

uint32_t hashWideText(const char16_t* text, uint32_t mask, uint32_t multiplier)
{
    return hashUnits(text, mask, multiplier, [](char16_t c) { return static_cast<int32_t>(c); });
}

uint32_t hashText(const char* text, uint32_t mask, uint32_t multiplier)
{
    return hashUnits(text, mask, multiplier, [](char c) { return static_cast<int32_t>(static_cast<signed char>(c)); });
}

// ---------------------------------------------------------------------------------------------
// Code-page conversions

int32_t toWide(const char* text, char16_t* out, int32_t size)
{
    if (!out || size <= 0) return 0;
    out[0] = 0;
    if (!text || size <= 1) return 0;
    int32_t count = textLen(text);
    if (count > size - 1) {
        count = size - 1;
        // A double-byte character is never split at the cut.
        if (isLeadByteAt(text, size - 2)) count = size - 2;
    }
    int32_t written = count > 0 ? ansiToWide(text, count, out, size - 1) : 0;
    out[written] = 0;
    return written;
}

int32_t toNarrow(const char16_t* text, char* out, int32_t size)
{
    if (!out || size <= 0) return 0;
    out[0] = 0;
    if (!text || size <= 1) return 0;
    int32_t count = textLen(text);
    // Room for two bytes per character.
    if (size < 2 * count + 1) count = (size - 1) / 2;
    int32_t written = count > 0 ? wideToAnsi(text, count, out, size - 1) : 0;
    out[written] = 0;
    return written;
}

namespace {

// Copies up to and including the terminator but never more than n units; one more zero follows
// a shorter copy. Returns the units copied before that zero.
template <class Ch>
int32_t copyToField(Ch* field, const Ch* from, int32_t n)
{
    int32_t copied = 0;
    while (copied < n) {
        field[copied] = from[copied];
        if (from[copied++] == 0) break;
    }
    if (copied < n) field[copied] = 0;
    return copied;
}

}  // namespace

void toNarrowBuffer(char* field, const char16_t* text, int32_t n)
{
    if (!field || n <= 0) return;
    std::vector<char> temp(2 * static_cast<size_t>(n) + 2);
    toNarrow(text, temp.data(), static_cast<int32_t>(temp.size()));
    int32_t copied = copyToField(field, temp.data(), n);
    bool cut = copied == n && temp[n] != 0;
    if (cut && field[n - 1] != 0 && isLeadByteAt(field, n - 1)) field[n - 1] = 0;
}

void toWideBuffer(char16_t* field, const char* text, int32_t n)
{
    if (!field || n <= 0) return;
    std::vector<char16_t> temp(2 * static_cast<size_t>(n) + 2);
    toWide(text, temp.data(), static_cast<int32_t>(temp.size()));
    copyToField(field, temp.data(), n);
}

bool equalsNarrowWide(const char* narrow, const char16_t* wide, int32_t n)
{
    if (!narrow || !wide) return !narrow && !wide;
    if (n <= 0) return false;
    std::vector<char16_t> temp(2 * static_cast<size_t>(n) + 2);
    if (toWide(narrow, temp.data(), static_cast<int32_t>(temp.size())) == 0) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (temp[i] != wide[i]) return false;
        if (temp[i] == 0) return true;
    }
    return true;
}

bool isAsciiText(const char16_t* text)
{
    if (!text) return true;
    for (; *text; ++text) {
        if (*text > 127) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Hex escapes

namespace {

bool isKeptLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'G' && c <= 'Z');
}

int hexNibble(char16_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int32_t encodeHexEscapes(const char16_t* text, int32_t count, char16_t* out)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        char16_t c = text[i];
        if (isKeptLetter(c)) {
            out[written++] = c;
            continue;
        }
        for (int shift = 0; shift < 16; shift += 4) out[written++] = digits[(c >> shift) & 0xF];
    }
    return written;
}

int32_t decodeHexEscapes(const char16_t* text, int32_t count, char16_t* out)
{
    int32_t written = 0;
    int g = 0;
    for (int32_t i = 0; i < count; ++i) {
        int nibble = hexNibble(text[i]);
        if (nibble < 0) {
            out[written++] = text[i];
            g = 0;
            continue;
        }
        if (g == 0) out[written++] = 0;
        out[written - 1] = static_cast<char16_t>(out[written - 1] | (nibble << (4 * g)));
        g = (g + 1) % 4;
    }
    return written;
}

// ---------------------------------------------------------------------------------------------
// Native records

namespace {

// Read in steps so that a length a source of unknown size cannot back allocates nothing large.
constexpr int32_t nativeReadStep = 65536;

}  // namespace

bool SpTstr::readNative(SpTdbREADstream& in)
{
    int32_t n = 0;
    if (!in.readValue(n)) return false;
    if (n == 0) {
        assignText(nullptr);
        return true;
    }
    if (n < 0 || !in.hasRoomFor(n, 1)) return false;
    std::vector<char> bytes;
    for (int32_t done = 0; done < n;) {
        int32_t step = std::min(nativeReadStep, n - done);
        bytes.resize(static_cast<size_t>(done) + step);
        if (!in.readBytes(bytes.data() + done, step)) return false;
        done += step;
    }
    // A record without its terminator gets one rather than losing its last byte.
    if (bytes.back() != 0) {
        if (n == INT32_MAX) return false;
        bytes.push_back(0);
    }
    int32_t total = static_cast<int32_t>(bytes.size());
    if (capacity < total) replaceBuffer(total, 0);
    std::copy(bytes.begin(), bytes.end(), buffer);
    length = total;
    return true;
}

void SpTstr::writeNative(SpTdbWRITEstream& out) const
{
    int32_t n = (buffer && length > 0) ? length : 0;
    out.writeValue(n);
    if (n > 0) out.writeBytes(buffer, static_cast<size_t>(n));
}
