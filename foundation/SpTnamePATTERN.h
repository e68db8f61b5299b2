// Finding tree nodes by name: the user's text as an exact name, a wildcard pattern or a regular
// expression, compiled once into a whole-name wide regular expression, and the search step
// that walks the owner's tree until a node's name matches.
#pragma once
#include <cstdint>
#include <regex>
#include <string>

#include "foundation/SpTstr.h"

// The tree a search walks, supplied by its owner (the assembly tree dialog). Nodes are the
// owner's handles; the pattern never looks inside them.
class SpTnameTREEwalk {
public:
    // The node after current, the first one for null; null after the last. position is the
    // pattern's walk position, kept for the owner (reset to 0 and -1 by compile).
    virtual void* nextNode(void* current, int32_t position[2]) = 0;
    // The names the node answers to: its entity's, and for an assembly instance also the
    // instantiated entity's (null entries for unnamed ones). Returns how many it wrote (0 to 2).
    virtual int32_t nodeNames(void* node, const char16_t* names[2]) = 0;

protected:
    ~SpTnameTREEwalk() = default;
};

// \ before each of $ ( ) * + . ? [ \ ] ^ { | }.
std::u16string escapeRegexText(const char16_t* text);
// * any run, ? one character, # one digit, [!...] a negated set; \ takes the next character
// literally (see the source for the whole table).
std::u16string wildcardToRegex(const char16_t* pattern);
// UTF-16 to the wide characters the regular expressions work on (pairs joined; a lone
// surrogate becomes U+FFFD).
std::wstring wideFromUtf16(const char16_t* text);

class SpTnamePATTERN {
public:
    enum Mode : int32_t { kExactName = 0, kWildcard = 1, kRegExp = 2 };
    // The converted expression must fit this many characters with its terminator: longer ones
    // are refused, which also keeps the recursive matcher's depth bounded.
    static constexpr int32_t kExpressionBufferSize = 1024;

    // Resets the walk and the current node, stores the options and a copy of the text and
    // compiles it. A null text clears the search (false). A refused expression logs the error
    // line and clears the text (false).
    bool compile(const char16_t* text, int32_t matchCase, int32_t mode);
    // The next node of the walk whose name matches; null when nothing is stored or the walk ends
    // (the next call then starts again from the first node).
    void* findNext(SpTnameTREEwalk& tree);
    // Whole-name match of one UTF-16 name (null is the empty name) against the compiled expression.
    bool matches(const char16_t* name) const;

    int32_t walkPosition[2] = {0, -1};
    SpTwstr text;
    int32_t matchCase = 0;
    int32_t mode = kExactName;
    void* currentNode = nullptr;
    std::wregex expression;

private:
    bool refuse();
};
