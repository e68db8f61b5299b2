// Note texts in narrow bytes, byte pairs and hexadecimal JIS codes; JIS characters go through
// code page 932 (glibc iconv) and the arithmetic Shift_JIS rule.
#include "display/TextConversions.h"

#include <algorithm>
#include <string>

#include "foundation/CodePage.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTdbDRAWINGbase.h"

namespace {

constexpr unsigned char kIdeographicSpace[2] = {0x81, 0x40};

// Second bytes after 0x81 of the full-width punctuation, for 0x20-0x2F, 0x3A-0x40, 0x5B-0x60 and
// 0x7B-0x7E in that order.
constexpr unsigned char kPunctuation20[16] = {0x40, 0x49, 0x67, 0x94, 0x90, 0x93, 0x95, 0x8C,
                                              0x69, 0x6A, 0x96, 0x7B, 0x43, 0x7C, 0x42, 0x5E};
constexpr unsigned char kPunctuation3A[7] = {0x46, 0x47, 0x83, 0x81, 0x84, 0x48, 0x97};
constexpr unsigned char kPunctuation5B[6] = {0x6D, 0x5F, 0x6E, 0xC8, 0x51, 0x4D};
constexpr unsigned char kPunctuation7B[4] = {0x6F, 0x62, 0x70, 0x60};

// The characters of a text up to its first zero.
std::u16string_view charactersOf(const SpTwstr& text)
{
    const std::u16string_view all = text.view();
    return all.substr(0, std::min(all.find(u'\0'), all.size()));
}

SpTstr bytesOf(const std::string& s)
{
    return s.empty() ? SpTstr() : SpTstr(s);
}

SpTwstr wideOf(const std::u16string& s)
{
    return s.empty() ? SpTwstr() : SpTwstr(s);
}

char16_t signedByte(char b)
{
    return char16_t(int16_t(static_cast<signed char>(b)));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The Shift_JIS pair of one character: code page 932, a single byte widened, none the
// ideographic space. A character the code page lacks comes back as '?' and so becomes the
// full-width question mark, as the Windows converter's default character does.
void shiftJisPairOf(char16_t c, unsigned char* pair)
{
    char bytes[4] = {};
    const int32_t n = wideToAnsiIn(932, &c, 1, bytes, 4);
    if (n == 1) {
        toFullWidthShiftJis(char16_t(static_cast<unsigned char>(bytes[0])), pair);
        return;
    }
    if (n == 2) {
        pair[0] = static_cast<unsigned char>(bytes[0]);
        pair[1] = static_cast<unsigned char>(bytes[1]);
        return;
    }
    std::copy(kIdeographicSpace, kIdeographicSpace + 2, pair);
}

} // namespace

SpTstr encodeNarrowText(const SpTwstr& text)
{
    std::string out;
    for (char16_t c : charactersOf(text)) out += (c >= 32 && c <= 125) ? char(c) : ' ';
    return bytesOf(out);
}

SpTwstr widenNarrowText(const SpTstr& bytes)
{
    std::u16string out;
    for (char b : bytes.view()) out += signedByte(b);
    return wideOf(out);
}

SpTstr encodePairText(const SpTwstr& text)
{
    std::string out;
    for (char16_t c : charactersOf(text)) {
        if (c >= 33 && c <= 126) {
            out += ' ';
            out += char(c);
        } else if (c >= 161 && c <= 254) {
            out += '.';
            out += char(c - 128);
        } else if (c == 255) {
            out += ". ";
        } else {
            out += "  ";
        }
    }
    return bytesOf(out);
}

SpTwstr decodePairText(const SpTstr& bytes)
{
    const std::string_view in = bytes.view();
    std::u16string out;
    for (size_t i = 0; i + 1 < in.size() && in[i] != '\0'; i += 2) {
        if (in[i] == ' ') out += signedByte(in[i + 1]);
        else if (in[i + 1] == ' ') out += char16_t(255);
        else out += char16_t(int16_t(static_cast<signed char>(in[i + 1])) + 128);
    }
    return wideOf(out);
}

SpTstr encodeJisHexText(const SpTwstr& text)
{
    std::string out;
    for (char16_t c : charactersOf(text)) {
        unsigned char pair[2];
        shiftJisPairOf(c, pair);
        char digits[4];
        shiftJisToJisHex(pair, digits);
        out.append(digits, 4);
    }
    return bytesOf(out);
}

SpTwstr decodeJisHexText(const SpTstr& bytes)
{
    const std::string_view in = bytes.view();
    std::u16string out;
    for (size_t i = 0; i + 4 <= in.size(); i += 4) {
        unsigned char pair[2];
        if (!jisHexToShiftJis(in.data() + i, pair)) std::copy(kIdeographicSpace, kIdeographicSpace + 2, pair);
        char16_t wide[2] = {};
        const int32_t n = ansiToWideIn(932, reinterpret_cast<const char*>(pair), 2, wide, 2);
        out += (n == 1 && wide[0] != 0xFFFD) ? wide[0] : u' ';
    }
    return wideOf(out);
}

void toFullWidthShiftJis(char16_t c, unsigned char* pair)
{
    pair[0] = 0x81;
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) {
        pair[0] = 0x82;
        pair[1] = static_cast<unsigned char>(c + 0x1F);
    } else if (c >= u'a' && c <= u'z') {
        pair[0] = 0x82;
        pair[1] = static_cast<unsigned char>(c + 0x20);
    } else if (c >= 0x20 && c <= 0x2F) {
        pair[1] = kPunctuation20[c - 0x20];
    } else if (c >= 0x3A && c <= 0x40) {
        pair[1] = kPunctuation3A[c - 0x3A];
    } else if (c >= 0x5B && c <= 0x60) {
        pair[1] = kPunctuation5B[c - 0x5B];
    } else if (c >= 0x7B && c <= 0x7E) {
        pair[1] = kPunctuation7B[c - 0x7B];
    } else {
        // 82 40 would name no character; the ideographic space reads back as one.
        pair[1] = 0x40;
    }
}

bool jisHexToShiftJis(const char* digits, unsigned char* pair)
{
    int v[4];
    for (int i = 0; i < 4; ++i)
        if ((v[i] = hexValue(digits[i])) < 0) return false;
    const int j1 = 16 * v[0] + v[1], j2 = 16 * v[2] + v[3];
    pair[0] = static_cast<unsigned char>((j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0));
    if (j1 % 2 == 1) pair[1] = static_cast<unsigned char>(j2 + (j2 <= 0x5F ? 0x1F : 0x20));
    else pair[1] = static_cast<unsigned char>(j2 + 0x7E);
    return true;
}

void shiftJisToJisHex(const unsigned char* pair, char* digits)
{
    const int s1 = pair[0], s2 = pair[1];
    int j1 = s1 <= 0x9F ? 2 * s1 - 0xE1 : 2 * s1 - 0x161;
    if (s2 >= 0x9F) ++j1;
    int j2 = 0;
    if (j1 % 2 == 1) j2 = s2 < 0x80 ? s2 - 0x1F : s2 - 0x20;
    else j2 = s2 - 0x7E;
    constexpr char kHex[] = "0123456789ABCDEF";
    j1 &= 0xFF;
    j2 &= 0xFF;
    digits[0] = kHex[j1 >> 4];
    digits[1] = kHex[j1 & 15];
    digits[2] = kHex[j2 >> 4];
    digits[3] = kHex[j2 & 15];
}

void transformTextPlacement(SpTtextSTRING& line, const SpTviewMATRIX& matrix)
{
    double frame[12];
    std::copy(line.origin, line.origin + 3, frame);
    std::copy(line.xAxis, line.xAxis + 3, frame + 3);
    std::copy(line.yAxis, line.yAxis + 3, frame + 6);
    std::copy(line.zAxis, line.zAxis + 3, frame + 9);
    const SpTviewMATRIX placed = matrix.premultiplied(SpTviewMATRIX(frame, false));
    initFrameFromMatrix(frame, placed);
    std::copy(frame, frame + 3, line.origin);
    std::copy(frame + 3, frame + 6, line.xAxis);
    std::copy(frame + 6, frame + 9, line.yAxis);
    std::copy(frame + 9, frame + 12, line.zAxis);
}
