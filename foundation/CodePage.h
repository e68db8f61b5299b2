// The "ANSI code page" setting that 8-bit text is read and written in: CP1252 by default,
// 932, 949, 936 or 950 on request (never taken from the environment), with its lead-byte test.
#pragma once
#include <cstdint>

// Known: 1252 (Western), 932 (Japanese), 949 (Korean), 936 (Simplified Chinese),
// 950 (Traditional Chinese). False (setting unchanged) for any other.
bool setAnsiCodePage(int codePage);
int ansiCodePage();
bool isKnownCodePage(int codePage);

// True when the byte starts a double-byte character in the code page (always false for 1252).
bool isLeadByteIn(int codePage, unsigned char byte);
inline bool isLeadByte(unsigned char byte)
{
    return isLeadByteIn(ansiCodePage(), byte);
}

// True when the byte at index starts a double-byte character, found by walking the text from
// its start: trail bytes share the lead-byte range in most double-byte pages, so a byte alone
// cannot tell. The text holds at least index + 1 bytes.
bool isLeadByteAt(const char* text, int32_t index);

// Converts n bytes to UTF-16 into out (room for outSize units, no terminator written).
// Undecodable bytes become U+FFFD. Returns the units written, or 0 when out is too small.
int32_t ansiToWideIn(int codePage, const char* text, int32_t n, char16_t* out, int32_t outSize);
// Converts n UTF-16 units to bytes (no terminator written); characters without a form in
// the code page become '?'. Returns the bytes written, or 0 when out is too small.
int32_t wideToAnsiIn(int codePage, const char16_t* text, int32_t n, char* out, int32_t outSize);

inline int32_t ansiToWide(const char* text, int32_t n, char16_t* out, int32_t outSize)
{
    return ansiToWideIn(ansiCodePage(), text, n, out, outSize);
}
inline int32_t wideToAnsi(const char16_t* text, int32_t n, char* out, int32_t outSize)
{
    return wideToAnsiIn(ansiCodePage(), text, n, out, outSize);
}

// Sets the code page for a scope (tests) and puts the previous one back.
class SpTcodePageSCOPE {
public:
    explicit SpTcodePageSCOPE(int codePage) : previous(ansiCodePage()) { setAnsiCodePage(codePage); }
    ~SpTcodePageSCOPE() { setAnsiCodePage(previous); }
    SpTcodePageSCOPE(const SpTcodePageSCOPE&) = delete;
    SpTcodePageSCOPE& operator=(const SpTcodePageSCOPE&) = delete;

private:
    int previous;
};
