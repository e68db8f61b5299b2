// Ring lists: ring links, visiting order of the forward and reverse iterators, positions,
// removal and head handling, splicing, and the references a reference list holds.
#include "foundation/SpTgenLIST.h"
#include "foundation/SpTstr.h"
#include "support/CountedItem.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {
using Item = CountedItem;

int a = 'A', b = 'B', c = 'C', d = 'D';

using List = SpTgenLIST<int*>;
using Node = List::Node;

void fill(List& list, std::initializer_list<int*> items)
{
    for (int* p : items) list.appendToList(p);
}

std::string letters(std::vector<int*> items)
{
    std::string s;
    for (int* p : items) s += p ? char(*p) : '0';
    return s;
}

template <class Iter>
std::string walk(const List& list)
{
    Iter it(list);
    std::vector<int*> seen;
    while (it.advance()) seen.push_back(it.item());
    EXPECT_EQ(it.advance(), nullptr) << "a finished walk stays finished";
    return letters(seen);
}

// Checks every link of the ring against the expected forward order.
void expectRing(const List& list, const std::string& order)
{
    ASSERT_EQ(List::count(list.head), int32_t(order.size()));
    const Node* node = list.head;
    for (size_t i = 0; i < order.size(); ++i, node = node->next) {
        EXPECT_EQ(char(*node->value), order[i]);
        EXPECT_EQ(node->next->previous, node);
        EXPECT_EQ(node->previous->next, node);
    }
    EXPECT_EQ(node, list.head);
}
} // namespace

TEST(SpTgenLIST, AppendBuildsRingWithHeadFixed)
{
    List list;
    Node* first = list.appendToList(&a);
    EXPECT_EQ(list.head, first);
    EXPECT_EQ(first->next, first);
    EXPECT_EQ(first->previous, first);
    appendToList(list, &b);
    list.appendToList(&c);
    EXPECT_EQ(list.head, first);
    EXPECT_EQ(*list.head->previous->value, 'C') << "the head's previous is the last node";
    expectRing(list, "ABC");
}

TEST(SpTgenLIST, IteratorOrder)
{
    struct Case {
        std::vector<int*> items;
        const char* forward;
        const char* reverse;
    };
    const Case cases[] = {
        {{}, "", ""},
        {{&a}, "A", "A"},
        {{&a, &b}, "AB", "AB"},
        {{&a, &b, &c}, "ABC", "ACB"},
        {{&a, &b, &c, &d}, "ABCD", "ADCB"},
    };
    for (const Case& k : cases) {
        List list;
        for (int* p : k.items) list.appendToList(p);
        EXPECT_EQ(walk<SpTpLiter<int>>(list), k.forward);
        EXPECT_EQ(walk<SpTpLrevITER<int>>(list), k.reverse);
    }
}

TEST(SpTgenLIST, IteratorResetStepAndPeek)
{
    List list;
    fill(list, {&a, &b, &c});
    SpTpLiter<int> it(list);
    it.advance();
    it.advance();
    EXPECT_EQ(*it.item(), 'B');
    EXPECT_EQ(*it.peekNext()->value, 'C');
    it.step();
    it.step();
    EXPECT_EQ(*it.item(), 'A') << "step wraps past the head";
    it.restart();
    EXPECT_EQ(*it.advance()->value, 'A');

    SpTpLrevITER<int> rev(list);
    rev.advance();
    EXPECT_EQ(*rev.peekNext()->value, 'C');
    rev.resetToNode(list.head->next);
    std::string seen;
    while (rev.advance()) seen += char(*rev.item());
    EXPECT_EQ(seen, "BAC") << "a walk from B: B first, then backwards";

    // Reset through the base's virtual slot reaches the reverse walk.
    SpTbLiter<int*>& base = rev;
    base.resetToList(list);
    EXPECT_EQ(*base.advance()->value, 'A');
    EXPECT_EQ(*base.advance()->value, 'C');

    SpTpLiter<int> none;
    EXPECT_EQ(none.advance(), nullptr);
    EXPECT_EQ(none.step(), nullptr);
    EXPECT_EQ(none.peekNext(), nullptr);
    EXPECT_EQ(none.item(), nullptr);
}

TEST(SpTgenLIST, NodeAtClampsAtRingEnds)
{
    List list;
    EXPECT_EQ(list.nodeAt(0), nullptr);
    fill(list, {&a, &b, &c});
    const std::pair<int32_t, char> cases[] = {{0, 'A'}, {1, 'B'}, {2, 'C'}, {10, 'C'},
                                              {-1, 'C'}, {-2, 'B'}, {-3, 'B'}, {-10, 'B'}};
    for (auto [n, want] : cases) EXPECT_EQ(char(*list.nodeAt(n)->value), want) << n;

    List one;
    one.appendToList(&a);
    EXPECT_EQ(one.nodeAt(-1), one.head);
    EXPECT_EQ(one.nodeAt(5), one.head);
}

TEST(SpTgenLIST, IndexOfAndItemFromEnd)
{
    List list;
    EXPECT_EQ(list.indexOf(&a), -1);
    EXPECT_EQ(list.itemFromEnd(0), nullptr);
    fill(list, {&a, &b, nullptr, &c});
    EXPECT_EQ(list.indexOf(&b), 1);
    EXPECT_EQ(list.indexOf(&c), -1) << "the null item before C ends the search";
    EXPECT_EQ(list.indexOf(&d), -1);

    List abc;
    fill(abc, {&a, &b, &c});
    EXPECT_EQ(abc.itemFromEnd(0), &c);
    EXPECT_EQ(abc.itemFromEnd(1), &b);
    EXPECT_EQ(abc.itemFromEnd(2), &a);
    EXPECT_EQ(abc.itemFromEnd(7), &a) << "the walk stops at the head";
}

TEST(SpTgenLIST, RemoveNodeLeavesHeadToCaller)
{
    List list;
    fill(list, {&a, &b, &c});
    Node* head = list.head;
    Node* following = List::removeNode(head);
    EXPECT_EQ(*following->value, 'B');
    list.head = following;
    expectRing(list, "BC");

    EXPECT_EQ(*list.remove(list.head->next)->value, 'B') << "removing the last node returns the head";
    expectRing(list, "B");
    EXPECT_EQ(list.remove(list.head), nullptr);
    EXPECT_EQ(list.head, nullptr) << "removing the only node empties the list";
    EXPECT_EQ(List::removeNode(nullptr), nullptr);
}

TEST(SpTgenLIST, RemoveIf)
{
    auto is = [](int* p) { return [p](Node* n) { return n->value == p; }; };
    struct Case {
        std::vector<int*> items;
        std::function<bool(Node*)> test;
        bool answer;
        const char* left;
    };
    const Case cases[] = {
        {{&a, &b}, is(&a), true, "B"},
        {{&a, &b, &c}, is(&b), true, "AC"},
        {{&a, &b, &c}, is(&d), false, "ABC"},
        {{&a, &b, &c}, [](Node*) { return true; }, false, ""},
        {{&a, &a, &b, &a}, is(&a), true, "B"},
        {{}, [](Node*) { return true; }, false, ""},
    };
    for (const Case& k : cases) {
        List list;
        for (int* p : k.items) list.appendToList(p);
        auto test = k.test;
        EXPECT_EQ(list.removeIf(test), k.answer) << k.left;
        if (*k.left) expectRing(list, k.left);
        else EXPECT_EQ(list.head, nullptr);
    }
}

TEST(SpTgenLIST, AppendAllSplicesRings)
{
    List list, other;
    fill(list, {&a, &b});
    fill(other, {&c, &d});
    list.appendAll(other);
    EXPECT_EQ(other.head, nullptr);
    expectRing(list, "ABCD");
    EXPECT_EQ(walk<SpTpLrevITER<int>>(list), "ADCB");

    List empty;
    empty.appendAll(list);
    expectRing(empty, "ABCD");
    EXPECT_EQ(list.head, nullptr);
    empty.appendAll(list);
    expectRing(empty, "ABCD");
}

TEST(SpTgenLIST, ValueListOwnsText)
{
    SpTgenLIST<SpTstr> texts;
    texts.appendText("first");
    texts.appendText("second");
    SpTtLiter<SpTstr> it(texts);
    std::string seen;
    while (it.advance()) seen += it.value()->toStdString() + ";";
    EXPECT_EQ(seen, "first;second;");
    EXPECT_EQ(it.value(), nullptr);
    texts.clear();
    EXPECT_EQ(texts.head, nullptr);
}

TEST(SpTrefLIST, HoldsOneReferencePerNode)
{
    std::string deleted;
    auto* x = new Item('x', &deleted);
    auto* y = new Item('y', &deleted);
    auto* z = new Item('z', &deleted);
    SpTrefHOLDER<Item> keepY(y);
    {
        SpTrefLIST<Item> list;
        list.append(x);
        list.append(y);
        list.append(z);
        list.append(nullptr);
        EXPECT_EQ(x->count, 1);
        EXPECT_EQ(y->count, 2);

        EXPECT_TRUE(list.remove(x));
        EXPECT_EQ(deleted, "x") << "removing the node released the only reference";
        EXPECT_EQ(list.head->value, y) << "the head moved on";
        EXPECT_FALSE(list.remove(x));

        SpTpLiter<Item> it(list);
        std::string seen;
        while (it.advance() && it.item()) seen += it.item()->name;
        EXPECT_EQ(seen, "yz");
    }
    EXPECT_EQ(deleted, "xz") << "the list released z and its reference to y";
    EXPECT_EQ(y->count, 1);
}

TEST(SpTrefLIST, RemoveStopsAtNullAndRemoveIfReleases)
{
    std::string deleted;
    auto* x = new Item('x', &deleted);
    auto* y = new Item('y', &deleted);
    SpTrefLIST<Item> list;
    list.append(x);
    list.append(nullptr);
    list.append(y);
    EXPECT_FALSE(list.remove(y)) << "the walk stops at the null item";
    EXPECT_TRUE(list.removeIf([](SpTrefLIST<Item>::Node* n) { return n->value && n->value->name == 'y'; }));
    EXPECT_EQ(deleted, "y");
    list.releaseRefRing();
    EXPECT_EQ(deleted, "yx");
    EXPECT_EQ(list.head, nullptr);
}

TEST(SpTgenLIST, InsertAfterAndBeforeAGivenNode)
{
    struct Case {
        const char* start;
        int at;       // index of the given node; -1 for none
        bool after;
        const char* expected;
    };
    const Case cases[] = {
        {"AB", 0, true, "ADB"},  {"AB", 1, true, "ABD"}, {"AB", 0, false, "ABD"} /* before the head: last */,
        {"AB", 1, false, "ADB"}, {"A", 0, true, "AD"},   {"", -1, true, "D"}, {"", -1, false, "D"},
    };
    int* byLetter[] = {&a, &b, &c};
    for (const Case& k : cases) {
        List list;
        for (const char* p = k.start; *p; ++p) list.appendToList(byLetter[*p - 'A']);
        Node* given = k.at < 0 ? nullptr : list.nodeAt(k.at);
        Node* added = k.after ? list.insertAfter(given, &d) : list.insertBefore(given, &d);
        EXPECT_EQ(added->value, &d);
        expectRing(list, k.expected);
    }
}

TEST(SpTgenLIST, ReverseRingKeepsHeadAndRunsBackwards)
{
    for (auto [start, expected] : {std::pair{"ABCD", "ADCB"}, {"AB", "AB"}, {"A", "A"}}) {
        List list;
        int* byLetter[] = {&a, &b, &c, &d};
        for (const char* p = start; *p; ++p) list.appendToList(byLetter[*p - 'A']);
        list.reverseRing();
        expectRing(list, expected);
    }
    List empty;
    empty.reverseRing();
    EXPECT_EQ(empty.head, nullptr);
}

TEST(SpTrefLIST, InsertionsTakeAReference)
{
    std::string deleted;
    auto* x = new Item('x', &deleted);
    auto* y = new Item('y', &deleted);
    auto* z = new Item('z', &deleted);
    {
        SpTrefLIST<Item> list;
        list.append(x);
        list.insertAfter(list.head, y);
        list.insertBefore(list.head->next, z);
        list.insertAfter(list.head, nullptr);
        EXPECT_EQ(y->count, 1);
        EXPECT_EQ(z->count, 1);
        std::string seen;
        const SpTrefLIST<Item>::Node* node = list.head;
        do {
            seen += node->value ? node->value->name : '0';
            node = node->next;
        } while (node != list.head);
        EXPECT_EQ(seen, "x0zy");
        EXPECT_EQ(deleted, "");
    }
    EXPECT_EQ(deleted, "xzy") << "the list released what it inserted";
}
