// Name patterns: the conversions of exact names and wildcards into regular expressions, and the
// search over the owner's tree.
#include "foundation/SpTnamePATTERN.h"

#include <cstring>

#include "foundation/SpTmsgLOG.h"

namespace {

constexpr int32_t msgIllegalFindExpression = 63082;

bool isOneOf(char16_t c, const char* set)
{
    return c != 0 && c < 0x80 && std::strchr(set, static_cast<char>(c)) != nullptr;
}

} // namespace

std::u16string escapeRegexText(const char16_t* text)
{
    std::u16string out;
    for (const char16_t* c = text; c && *c; ++c) {
        if (isOneOf(*c, "$()*+.?[\\]^{|}"))
            out += u'\\';
        out += *c;
    }
    return out;
}

std::u16string wildcardToRegex(const char16_t* pattern)
{
    std::u16string out;
    for (const char16_t* c = pattern; c && *c; ++c) {
        switch (*c) {
        case u'*': out += u".*"; continue;
        case u'?': out += u'.'; continue;
        case u'#': out += u"[0-9]"; continue;
        case u'[':
            if (c[1] == u'!') {
                out += u"[^";
                ++c;
            } else {
                out += u'[';
            }
            continue;
        case u'\\':
            if (c[1] == u'!' || c[1] == u'#') {
                out += *++c;
            } else if (isOneOf(c[1], "*?[\\]")) {
                out += u'\\';
                out += *++c;
            }
            // Otherwise the backslash vanishes and the next character goes through the table.
            continue;
        default: break;
        }
        if (isOneOf(*c, "$()+.^{|}"))
            out += u'\\';
        out += *c;
    }
    return out;
}

std::wstring wideFromUtf16(const char16_t* text)
{
    std::wstring out;
    for (const char16_t* c = text; c && *c; ++c) {
        const char32_t unit = *c;
        if (unit >= 0xD800 && unit < 0xDC00 && c[1] >= 0xDC00 && c[1] < 0xE000) {
            out += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (c[1] - 0xDC00));
            ++c;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            out += static_cast<wchar_t>(0xFFFD);
        } else {
            out += static_cast<wchar_t>(unit);
        }
    }
    return out;
}

bool SpTnamePATTERN::compile(const char16_t* newText, int32_t newMatchCase, int32_t newMode)
{
    walkPosition[0] = 0;
    walkPosition[1] = -1;
    currentNode = nullptr;
    matchCase = newMatchCase;
    mode = newMode;
    text.assignText(newText);
    if (!newText)
        return false;
    std::u16string converted;
    if (mode == kWildcard)
        converted = wildcardToRegex(newText);
    else if (mode == kRegExp)
        converted = newText;
    else
        converted = escapeRegexText(newText);
    if (converted.size() >= static_cast<size_t>(kExpressionBufferSize))
        return refuse();
    // Case folding belongs to the matcher: lower-casing the expression would turn \D \W \S \B
    // into their opposites.
    auto flags = std::regex_constants::ECMAScript;
    if (!matchCase)
        flags |= std::regex_constants::icase;
    try {
        expression.assign(wideFromUtf16(converted.c_str()), flags);
    } catch (const std::regex_error&) {
        return refuse();
    }
    return true;
}

bool SpTnamePATTERN::refuse()
{
    msgLog.appendErrorTag().appendStringId(msgIllegalFindExpression).endLine();
    text.assignText(nullptr);
    return false;
}

bool SpTnamePATTERN::matches(const char16_t* name) const
{
    try {
        return std::regex_match(wideFromUtf16(name), expression);
    } catch (const std::regex_error&) {
        // A match too complex for the matcher counts as none.
        return false;
    }
}

void* SpTnamePATTERN::findNext(SpTnameTREEwalk& tree)
{
    if (text.length <= 1)
        return nullptr;
    while ((currentNode = tree.nextNode(currentNode, walkPosition)) != nullptr) {
        const char16_t* names[2] = {nullptr, nullptr};
        const int32_t count = tree.nodeNames(currentNode, names);
        for (int32_t i = 0; i < count && i < 2; ++i) {
            if (matches(names[i]))
                return currentNode;
        }
    }
    return nullptr;
}
