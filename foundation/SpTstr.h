// The program's own string values: SpTstr (8-bit text of the text formats) and SpTwstr
// (UTF-16 text of names and messages), the text hashes and the ANSI code-page conversions.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class SpTdbREADstream;
class SpTdbWRITEstream;

// The fields and operations both string classes share. Ch is char or char16_t.
// Fields: `buffer` (owned, null while the string never held text), `length` (characters in
// use including the terminator, 0 without a buffer) and `capacity` (characters allocated).
template <class Ch>
class SpTstrBASE {
public:
    Ch* buffer = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;

    SpTstrBASE() = default;
    // Zero-terminated text: null or empty gives no buffer.
    explicit SpTstrBASE(const Ch* text);
    // Exactly n characters (zeros among them included) plus a terminator; n <= 0 or null: no buffer.
    SpTstrBASE(const Ch* text, int32_t n);
    SpTstrBASE(const SpTstrBASE& other);
    SpTstrBASE(SpTstrBASE&& other) noexcept;
    SpTstrBASE& operator=(const SpTstrBASE& other)
    {
        assign(other);
        return *this;
    }
    SpTstrBASE& operator=(SpTstrBASE&& other) noexcept;
    ~SpTstrBASE();

    void assign(const SpTstrBASE& other);
    void assignText(const Ch* text);
    void appendText(const Ch* text);
    bool equals(const SpTstrBASE& other) const;
    bool equalsText(const Ch* text) const;
    // First n characters compared as zero-terminated text; a null side equals only a null side.
    bool equalsTextN(const Ch* text, int32_t n) const;
    // First place of text inside the used characters; null when absent or the string is empty.
    const Ch* findText(const Ch* text) const;
    // Decimal digits only (no sign, no blanks); false (result untouched) otherwise or beyond int32.
    bool toInt(int32_t& result) const;
    bool isBlank() const;
    bool keepFileNameChars();
    void reserve(int32_t n);
    // For callers that wrote the buffer directly; n counts the terminator.
    void setLength(int32_t n) { length = n; }

    // Conveniences at the edges (never null; without the terminator).
    const Ch* text() const;
    int32_t textLength() const;
    std::basic_string_view<Ch> view() const { return {text(), static_cast<size_t>(textLength())}; }
    bool isEmpty() const { return textLength() == 0; }

protected:
    void replaceBuffer(int32_t newCapacity, int32_t keep);
};

extern template class SpTstrBASE<char>;
extern template class SpTstrBASE<char16_t>;

class SpTstr : public SpTstrBASE<char> {
public:
    using SpTstrBASE<char>::SpTstrBASE;
    SpTstr() = default;
    explicit SpTstr(const std::string& text) : SpTstrBASE<char>(text.data(), static_cast<int32_t>(text.size())) {}
    // The bytes before the first delimiter (or the end); a double-byte character of the ANSI code
    // page is taken whole, its trail byte never compared with the delimiter.
    SpTstr(const char* text, char delimiter);

    bool equalsN(const SpTstr& other, int32_t n) const { return equalsTextN(other.buffer, n); }
    // Adds one byte, growing in steps of 8.
    void appendChar(char c);
    // Changes the first byte in place (see the source); empty strings stay unchanged.
    void recodeText();

    // Stored form: int32 length (bytes with the terminator, 0 for empty), then the bytes.
    // Refuses a negative length or one the stream cannot supply; the result is always terminated.
    bool readNative(SpTdbREADstream& in);
    void writeNative(SpTdbWRITEstream& out) const;

    std::string toStdString() const { return std::string(view()); }
};

class SpTwstr : public SpTstrBASE<char16_t> {
public:
    using SpTstrBASE<char16_t>::SpTstrBASE;
    SpTwstr() = default;
    explicit SpTwstr(const std::u16string& text)
        : SpTstrBASE<char16_t>(text.data(), static_cast<int32_t>(text.size())) {}
    // Each byte becomes one character (7-bit codes kept; bytes from 0x80 up taken as Latin-1).
    // Text in the ANSI code page goes through toWide instead.
    explicit SpTwstr(const char* text);

    // UTF-8 at the edges: file names, the terminal, log files.
    static SpTwstr fromUtf8(std::string_view utf8);
    std::string toUtf8() const;

    // Removes trailing, then leading white space.
    void trim();
};

// UTF-8 <-> UTF-16; malformed input becomes U+FFFD.
// One code point (at most U+10FFFF) as UTF-16 into out (room for two units); the units written.
int32_t codePointToUtf16(char32_t cp, char16_t* out);
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);
// File names are bytes: a command-line name that is no valid UTF-8 keeps each byte of a
// malformed sequence as U+DC80..U+DCFF (a lone surrogate, which no decoded text holds), and
// filePathBytes gives those bytes back, so such a name reaches the file system unchanged.
std::u16string filePathFromBytes(std::string_view bytes);
std::string filePathBytes(std::u16string_view path);

// Length of a zero-terminated wide text (0 for null).
int32_t wideTextLength(const char16_t* text);

// h = (h * multiplier) ^ (c - 32) over at most the first 20 characters, then h & mask; 0 for empty.
uint32_t hashWideText(const char16_t* text, uint32_t mask, uint32_t multiplier);
// The same over bytes taken as signed values.
uint32_t hashText(const char* text, uint32_t mask, uint32_t multiplier);

// ANSI code page -> wide; size in output characters with the terminator. Never splits a
// double-byte character; always terminates; returns the characters written without the terminator.
int32_t toWide(const char* text, char16_t* out, int32_t size);
// Wide -> ANSI code page; size in bytes with the terminator; unmappable characters become '?'.
int32_t toNarrow(const char16_t* text, char* out, int32_t size);
// Fixed-width fields: no terminator when the text fills all n units.
void toNarrowBuffer(char* field, const char16_t* text, int32_t n);
void toWideBuffer(char16_t* field, const char* text, int32_t n);
bool equalsNarrowWide(const char* narrow, const char16_t* wide, int32_t n);
bool isAsciiText(const char16_t* text);

// Letters-and-digits form of any wide text: a-z and G-Z kept, the rest as four hex digits,
// least significant nibble first. Both return the output count and write no terminator.
int32_t encodeHexEscapes(const char16_t* text, int32_t count, char16_t* out);
int32_t decodeHexEscapes(const char16_t* text, int32_t count, char16_t* out);
