// The ANSI code-page setting: CP1252 from our own table, the double-byte pages through glibc
// iconv, and the lead-byte ranges of each double-byte page.
#include "foundation/CodePage.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <utility>
#include <vector>

namespace {

// Read by every thread that converts text; set rarely (start-up, tests).
std::atomic<int> currentCodePage{1252};

// CP1252 0x80..0x9F. The five bytes the code page leaves undefined map to the C1 controls of
// the same value, so that every byte survives a round trip.
constexpr char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t cp1252ToWide(unsigned char b)
{
    return (b >= 0x80 && b < 0xA0) ? cp1252High[b - 0x80] : b;
}

// -1 when the character has no CP1252 byte.
int wideToCp1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i) {
        if (cp1252High[i] == c) return 0x80 + i;
    }
    return -1;
}

const char* iconvName(int codePage)
{
    switch (codePage) {
    case 932: return "CP932";
    case 949: return "CP949";
    case 936: return "CP936";
    case 950: return "CP950";
    default: return nullptr;
    }
}

// One converter per code page and direction for each thread (iconv state is not shareable).
class IconvCache {
public:
    ~IconvCache()
    {
        for (auto& entry : converters) iconv_close(entry.second);
    }
    iconv_t get(int codePage, bool toWide)
    {
        auto key = std::make_pair(codePage, toWide);
        auto found = converters.find(key);
        if (found != converters.end()) {
            iconv(found->second, nullptr, nullptr, nullptr, nullptr);
            return found->second;
        }
        const char* name = iconvName(codePage);
        if (!name) return reinterpret_cast<iconv_t>(-1);
        iconv_t cd = toWide ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
        if (cd != reinterpret_cast<iconv_t>(-1)) converters.emplace(key, cd);
        return cd;
    }

private:
    std::map<std::pair<int, bool>, iconv_t> converters;
};

iconv_t converterFor(int codePage, bool toWide)
{
    thread_local IconvCache cache;
    return cache.get(codePage, toWide);
}

// Runs iconv over the input; at each undecodable point writes the fallback and skips
// skip(position) input bytes. False when the output does not fit or iconv is unavailable.
template <class Skip>
bool runIconv(iconv_t cd, const char* in, size_t inLeft, std::vector<char>& out, const char* fallback,
              size_t fallbackSize, Skip skip)
{
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char* inPtr = const_cast<char*>(in);
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) return false;
        if (outLeft < fallbackSize) return false;
        for (size_t i = 0; i < fallbackSize; ++i) *outPtr++ = fallback[i];
        outLeft -= fallbackSize;
        size_t n = errno == EINVAL ? inLeft : std::min(inLeft, skip(inPtr, inLeft));
        inPtr += n;
        inLeft -= n;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(out.size() - outLeft);
    return true;
}

}  // namespace

bool isKnownCodePage(int codePage)
{
    return codePage == 1252 || iconvName(codePage) != nullptr;
}

bool setAnsiCodePage(int codePage)
{
    if (!isKnownCodePage(codePage)) return false;
    currentCodePage.store(codePage, std::memory_order_relaxed);
    return true;
}

int ansiCodePage()
{
    return currentCodePage.load(std::memory_order_relaxed);
}

bool isLeadByteIn(int codePage, unsigned char b)
{
    switch (codePage) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 949:
    case 936:
    case 950: return b >= 0x81 && b <= 0xFE;
    default: return false;
    }
}

bool isLeadByteAt(const char* text, int32_t index)
{
    const int codePage = ansiCodePage();
    int32_t at = 0;
    while (at < index) at += isLeadByteIn(codePage, static_cast<unsigned char>(text[at])) && text[at + 1] ? 2 : 1;
    return at == index && isLeadByteIn(codePage, static_cast<unsigned char>(text[index]));
}

int32_t ansiToWideIn(int codePage, const char* text, int32_t n, char16_t* out, int32_t outSize)
{
    if (!text || n <= 0 || !out || outSize <= 0) return 0;
    if (codePage == 1252) {
        if (n > outSize) return 0;
        for (int32_t i = 0; i < n; ++i) out[i] = cp1252ToWide(static_cast<unsigned char>(text[i]));
        return n;
    }
    std::vector<char> bytes(2 * static_cast<size_t>(outSize));
    static constexpr char replacement[2] = {static_cast<char>(0xFD), static_cast<char>(0xFF)};
    auto skipByte = [](const char*, size_t) -> size_t { return 1; };
    if (!runIconv(converterFor(codePage, true), text, static_cast<size_t>(n), bytes, replacement, 2, skipByte)) return 0;
    int32_t units = static_cast<int32_t>(bytes.size() / 2);
    for (int32_t i = 0; i < units; ++i) {
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return units;
}

int32_t wideToAnsiIn(int codePage, const char16_t* text, int32_t n, char* out, int32_t outSize)
{
    if (!text || n <= 0 || !out || outSize <= 0) return 0;
    if (codePage == 1252) {
        if (n > outSize) return 0;
        for (int32_t i = 0; i < n; ++i) {
            int b = wideToCp1252(text[i]);
            out[i] = static_cast<char>(b < 0 ? '?' : b);
        }
        return n;
    }
    std::vector<char> input(2 * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        input[2 * i] = static_cast<char>(text[i] & 0xFF);
        input[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    // An unmappable surrogate pair is one character: one '?' for both units.
    auto skipCharacter = [](const char* at, size_t left) -> size_t {
        auto high = static_cast<unsigned char>(at[1]);
        bool pair = high >= 0xD8 && high <= 0xDB && left >= 4 && (static_cast<unsigned char>(at[3]) & 0xFC) == 0xDC;
        return pair ? 4 : 2;
    };
    std::vector<char> bytes(static_cast<size_t>(outSize));
    if (!runIconv(converterFor(codePage, false), input.data(), input.size(), bytes, "?", 1, skipCharacter)) return 0;
    std::copy(bytes.begin(), bytes.end(), out);
    return static_cast<int32_t>(bytes.size());
}
