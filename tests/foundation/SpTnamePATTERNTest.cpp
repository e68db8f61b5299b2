// Name patterns: exact names, wildcards and regular expressions against whole names, refused
// expressions, and the search walk over a small tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTnamePATTERN.h"
#include "LogCapture.h"

using namespace qvxtest;

namespace {

// Nodes are indices into a list of (own name, instantiated entity's name).
class ListTree : public SpTnameTREEwalk {
public:
    struct Node {
        const char16_t* name;
        const char16_t* target;
    };
    explicit ListTree(std::vector<Node> n) : nodes(std::move(n)) {}
    void* nextNode(void* current, int32_t*) override
    {
        Node* next = current ? static_cast<Node*>(current) + 1 : nodes.data();
        return next == nodes.data() + nodes.size() ? nullptr : next;
    }
    int32_t nodeNames(void* node, const char16_t* names[2]) override
    {
        const Node* n = static_cast<Node*>(node);
        names[0] = n->name;
        names[1] = n->target;
        return n->target ? 2 : 1;
    }
    std::vector<Node> nodes;
};

} // namespace

TEST(NamePattern, MatchesWholeNamesByMode)
{
    struct Case {
        const char16_t* text;
        int32_t matchCase;
        int32_t mode;
        const char16_t* name;
        bool expected;
    };
    const Case cases[] = {
        {u"a.b", 1, 0, u"a.b", true},
        {u"a.b", 1, 0, u"axb", false},
        {u"a.b", 0, 0, u"A.B", true},
        {u"a.b", 1, 0, u"A.B", false},
        // An unknown mode is the exact name.
        {u"a.b", 1, 7, u"axb", false},
        {u"a.b", 1, 7, u"a.b", true},
        {u"*", 0, 1, u"", true},
        {u"*", 0, 1, u"anything at all", true},
        {u"?", 0, 1, u"a", true},
        {u"?", 0, 1, u"ab", false},
        {u"?", 0, 1, u"", false},
        {u"x#", 0, 1, u"x1", true},
        {u"x#", 0, 1, u"x12", false},
        {u"bolt##", 0, 1, u"bolt12", true},
        {u"part_*", 0, 1, u"part_7b", true},
        {u"part_*", 0, 1, u"apart_7", false},
        {u"[!a]*", 1, 1, u"bolt", true},
        {u"[!a]*", 1, 1, u"axle", false},
        {u"\\*", 0, 1, u"*", true},
        {u"\\*", 0, 1, u"x", false},
        {u"\\#1", 0, 1, u"#1", true},
        {u"\\x", 0, 1, u"x", true},
        {u"a+(b)", 0, 1, u"a+(b)", true},
        {u"[ab]]", 0, 1, u"b]", true},
        // Case folding in the matcher: \D stays "not a digit" without match case.
        {u"\\D+", 0, 2, u"ABC", true},
        {u"\\D+", 0, 2, u"123", false},
        {u"\\w+\\s\\w+", 0, 2, u"Left Bracket", true},
        {u"br[a-c]cket", 0, 2, u"BRACKET", true},
        {u"br[a-c]cket", 1, 2, u"BRACKET", false},
        {u"ab", 0, 2, u"xaby", false},
        // A name beyond the basic plane is one character to "?".
        {u"?", 0, 1, u"\U0001F600", true},
    };
    for (const Case& c : cases) {
        SpTnamePATTERN pattern;
        ASSERT_TRUE(pattern.compile(c.text, c.matchCase, c.mode));
        std::u16string label(c.text);
        EXPECT_EQ(pattern.matches(c.name), c.expected)
            << std::string(label.begin(), label.end()) << " mode " << c.mode;
    }
}

TEST(NamePattern, RefusedExpressionsLogAndClear)
{
    const std::u16string tooLong(300, u'#'); // 1,500 characters once converted
    struct Case {
        const char16_t* text;
        int32_t mode;
    };
    const Case cases[] = {{u"(", 2}, {u"[abc", 1}, {u"a{2", 2}, {tooLong.c_str(), 1}};
    for (const Case& c : cases) {
        LogCapture log;
        SpTnamePATTERN pattern;
        EXPECT_FALSE(pattern.compile(c.text, 0, c.mode));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].rfind(u"[Error]:", 0), 0u);
        EXPECT_NE(log.lines()[0].find(u"Illegal expression in Find By Name"), std::u16string::npos);
        ListTree tree({{u"(", nullptr}, {u"", nullptr}});
        EXPECT_EQ(pattern.findNext(tree), nullptr);
    }
    // The longest text that fits: 1,023 characters.
    const std::u16string longest(1023, u'q');
    SpTnamePATTERN pattern;
    EXPECT_TRUE(pattern.compile(longest.c_str(), 1, 0));
    EXPECT_TRUE(pattern.matches(longest.c_str()));
}

TEST(NamePattern, FindWalksTheTreeAndStartsAgain)
{
    ListTree tree({{u"Base", nullptr}, {u"bolt12", nullptr}, {u"inst", u"Bolt7"}, {nullptr, nullptr}});
    SpTnamePATTERN pattern;
    ASSERT_TRUE(pattern.compile(u"bolt#*", 0, 1));
    EXPECT_EQ(pattern.findNext(tree), &tree.nodes[1]);
    // The instance answers through the entity it instantiates.
    EXPECT_EQ(pattern.findNext(tree), &tree.nodes[2]);
    EXPECT_EQ(pattern.findNext(tree), nullptr);
    EXPECT_EQ(pattern.findNext(tree), &tree.nodes[1]);

    // The unnamed node is the empty name; a null text clears the search.
    ASSERT_TRUE(pattern.compile(u"*", 0, 1));
    EXPECT_EQ(pattern.walkPosition[1], -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pattern.findNext(tree), &tree.nodes[i]);
    EXPECT_FALSE(pattern.compile(nullptr, 0, 1));
    EXPECT_EQ(pattern.findNext(tree), nullptr);
}
