// The clipboard coordinate parser.
#include "app/view/ClipboardCoordinates.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <vector>

namespace {

// Turns free text into two or three coordinates. pasteCoordinates fetches the clipboard text,
// userDecimalSeparator supplies the decimal character, and parseCoordinateText does the work on
// tokens that tokenize marks as numeric or not. Tokens are offsets into one string, which must
// keep its length while they are in use. Neighbouring numbers are tried first, then numbers
// scattered between words.
constexpr size_t kLongestText = 1024;

struct SpTcoordTOKEN {
    size_t begin = 0;
    size_t end = 0;
    bool numeric = false;
};

bool isSeparator(char c, char listSeparator)
{
    return c == listSeparator || std::strchr("(<{)>}[]", c) != nullptr;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isNumberCharacter(char c, char decimalSeparator)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'E' || c == 'e' || c == decimalSeparator;
}

bool allDigits(const std::string& text, const SpTcoordTOKEN& token)
{
    for (size_t i = token.begin; i < token.end; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Like the C run-time's atof over the token, with the user's separator as the decimal point:
// the longest number at its start, 0 when there is none.
double tokenValue(const std::string& text, const SpTcoordTOKEN& token, char decimalSeparator)
{
    std::string number = text.substr(token.begin, token.end - token.begin);
    for (char& c : number)
        if (c == decimalSeparator) c = '.';
    // Made once and kept for later calls; with it strtod_l expects "." whatever locale the process
    // runs in.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(number.c_str(), nullptr, cLocale);
}

std::vector<SpTcoordTOKEN> tokenize(std::string& text, char decimalSeparator)
{
    // With a decimal comma, "1,5 2,5" must stay two numbers, so the comma cannot part tokens
    // there.
    const char listSeparator = decimalSeparator == ',' ? ' ' : ',';
    std::vector<SpTcoordTOKEN> tokens;
    for (size_t i = 0; i < text.size();) {
        if (isSpace(text[i]) || isSeparator(text[i], listSeparator)) {
            ++i;
            continue;
        }
        SpTcoordTOKEN token;
        token.begin = i;
        while (i < text.size() && !isSpace(text[i]) && !isSeparator(text[i], listSeparator)) ++i;
        token.end = i;
        token.numeric = true;
        for (size_t k = token.begin; k < token.end; ++k) {
            // Rewritten in place, one character for one, so token offsets stay valid; tokenValue
            // turns the separator back into "." for the conversion.
            if (text[k] == '.' && decimalSeparator != '.') text[k] = decimalSeparator;
            if (!isNumberCharacter(text[k], decimalSeparator)) token.numeric = false;
        }
        tokens.push_back(token);
    }
    return tokens;
}

} // namespace

char userDecimalSeparator()
{
    locale_t user = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
    if (!user) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, user);
    // The character is copied out before freelocale, because the radix string belongs to the
    // locale. A radix of several bytes falls back to ".".
    const char separator = radix && radix[0] && !radix[1] ? radix[0] : '.';
    freelocale(user);
    return separator;
}

bool parseCoordinateText(const char* source, double out[3], char decimalSeparator)
{
    if (!source) return false;
    std::string text(source);
    if (text.size() > kLongestText) return false;
    std::vector<SpTcoordTOKEN> tokens = tokenize(text, decimalSeparator);
    const size_t count = tokens.size();
    if (count < 2) return false;
    // In "Pt[12] 1.5 2.5 3.5" the 12 loses its numeric mark here, so the result is 1.5, 2.5, 3.5
    // and not 12, 1.5, 2.5.
    for (size_t k = 0; k + 1 < count; ++k) {
        SpTcoordTOKEN& token = tokens[k];
        const bool bracketed = token.begin > 0 && text[token.begin - 1] == '[' && token.end < text.size() &&
                               text[token.end] == ']';
        if (token.numeric && bracketed && allDigits(text, token)) token.numeric = false;
    }
    auto value = [&](size_t k) { return tokenValue(text, tokens[k], decimalSeparator); };
    // The earliest position wins, and a triple goes before a pair only at the same position: "5 6
    // x 1 2 3" gives 5 and 6 without a z.
    for (size_t k = 0; k + 1 < count; ++k) {
        if (k + 2 < count && tokens[k].numeric && tokens[k + 1].numeric && tokens[k + 2].numeric) {
            out[0] = value(k), out[1] = value(k + 1), out[2] = value(k + 2);
            return true;
        }
        if (tokens[k].numeric && tokens[k + 1].numeric) {
            out[0] = value(k), out[1] = value(k + 1), out[2] = kNoCoordinate;
            return true;
        }
    }
    size_t found = 0;
    // Reached when no two numbers are neighbours: "x 1 y 2 z 3 mm" gives 1, 2, 3.
    for (size_t k = 0; k + 1 < count && found < 3; ++k)
        if (tokens[k].numeric) out[found++] = value(k);
    if (found < 2) return false;
    if (found == 2) out[2] = kNoCoordinate;
    return true;
}

bool parseCoordinateText(const char* text, double out[3])
{
    return parseCoordinateText(text, out, userDecimalSeparator());
}

bool pasteCoordinates(double out[3])
{
    // Holds the clipboard open until the function returns, so reading and clearing happen in one
    // session.
    wxClipboardLocker locker;
    if (!locker || !wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) return false;
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data)) return false;
    const bool parsed = parseCoordinateText(data.GetText().utf8_str().data(), out);
    // The pasted text is used up whether it held coordinates or not.
    wxTheClipboard->Clear();
    return parsed;
}
