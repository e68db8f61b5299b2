// Circular doubly linked lists (plain and reference-holding) and their forward and reverse
// iterators. Nothing here locks: a list is used by one thread at a time.
#pragma once
#include "foundation/SpTrCOUNT.h"
#include <cstdint>
#include <type_traits>
#include <utility>

// One node of a ring: the value first, then the links.
template <class V>
struct SpTlistNODE {
    V value;
    SpTlistNODE* previous = nullptr;
    SpTlistNODE* next = nullptr;
};

// The head slot every ring list is made of; iterators attach to it.
template <class V>
struct SpTlistHEAD {
    SpTlistNODE<V>* head = nullptr;
};

// Predicate base with one virtual test (the call on one argument).
template <class Arg, class Result>
class SpTunaryFUNCTION {
public:
    virtual Result operator()(Arg arg) = 0;
protected:
    ~SpTunaryFUNCTION() = default;
};

// What happens to a node's value when the node is freed: plain lists do nothing beyond the
// value's destructor; reference lists release the item.
struct SpTlistKEEPitems {
    template <class V>
    static void onFree(V&) {}
};
struct SpTlistRELEASEitems {
    template <class P>
    static void onFree(P& item) { SpTrCOUNT::release(item); }
};

// The ring list of values or plain pointers. A list of pointers does not own its items; a list
// of values owns them.
template <class V, class Items = SpTlistKEEPitems>
class SpTgenLIST : public SpTlistHEAD<V> {
public:
    using Node = SpTlistNODE<V>;
    using Predicate = SpTunaryFUNCTION<Node*, bool>;
    using SpTlistHEAD<V>::head;

    SpTgenLIST() = default;
    SpTgenLIST(const SpTgenLIST&) = delete;
    SpTgenLIST& operator=(const SpTgenLIST&) = delete;
    SpTgenLIST(SpTgenLIST&& other) noexcept { head = std::exchange(other.head, nullptr); }
    SpTgenLIST& operator=(SpTgenLIST&& other) noexcept
    {
        if (this != &other) {
            clear();
            head = std::exchange(other.head, nullptr);
        }
        return *this;
    }
    ~SpTgenLIST() { clear(); }

    bool isEmpty() const { return head == nullptr; }

    // Links a new node before the head, so it becomes the last node; the head does not move.
    Node* appendToList(V item)
    {
        Node* node = new Node{std::move(item)};
        linkLast(node);
        return node;
    }
    // Appends a copy of 8-bit text, for lists of strings.
    Node* appendText(const char* text) { return appendToList(V(text)); }

    // Links a new node right after / right before the given node of this ring; an empty list
    // (null node) gets the node as its head. Inserting before the head leaves the head in place.
    Node* insertAfter(Node* node, V item)
    {
        if (!node) return appendToList(std::move(item));
        Node* added = new Node{std::move(item)};
        linkBetween(added, node, node->next);
        return added;
    }
    Node* insertBefore(Node* node, V item)
    {
        if (!node) return appendToList(std::move(item));
        Node* added = new Node{std::move(item)};
        linkBetween(added, node->previous, node);
        return added;
    }

    // Exchanges the previous and next links of every node, so the ring runs the other way from
    // the same head.
    void reverseRing()
    {
        Node* node = head;
        if (!node) return;
        do {
            std::swap(node->previous, node->next);
            node = node->previous;
        } while (node != head);
    }

    // Splices the whole ring of other after this list's last node; other is left empty.
    void appendAll(SpTgenLIST& other)
    {
        if (&other == this) return;
        Node* first = std::exchange(other.head, nullptr);
        if (!first) return;
        if (!head) {
            head = first;
            return;
        }
        Node* oldLast = head->previous;
        Node* last = first->previous;
        oldLast->next = first;
        first->previous = oldLast;
        last->next = head;
        head->previous = last;
    }

    // Unlinks and frees the node; returns the node that followed it, null when it was alone.
    // The caller moves the head on when the node was the head.
    static Node* removeNode(Node* node)
    {
        if (!node) return nullptr;
        Items::onFree(node->value);
        Node* following = node->next == node ? nullptr : node->next;
        if (following) {
            node->previous->next = node->next;
            node->next->previous = node->previous;
        }
        delete node;
        return following;
    }
    // Removes the node and moves the head on when the node was the head.
    Node* remove(Node* node)
    {
        bool wasHead = node == head;
        Node* following = removeNode(node);
        if (wasHead) head = following;
        return following;
    }

    // Removes every node that passes the test (which receives the node and may delete its item).
    // True when something was removed and the list is not empty afterwards.
    bool removeIf(Predicate& test)
    {
        bool removed = false;
        while (head && test(head)) {
            head = removeNode(head);
            removed = true;
        }
        if (!head) return false;
        for (Node* node = head->next; node != head;) {
            Node* following = node->next;
            if (test(node)) {
                removeNode(node);
                removed = true;
            }
            node = following;
        }
        return removed;
    }
    template <class F>
        requires std::is_invocable_r_v<bool, F&, Node*>
    bool removeIf(F&& f)
    {
        struct Adapter final : Predicate {
            explicit Adapter(F& g) : fn(g) {}
            bool operator()(Node* n) override { return fn(n); }
            F& fn;
        } adapter(f);
        return removeIf(static_cast<Predicate&>(adapter));
    }

    // Number of nodes in the ring starting at first; 0 for null.
    static int32_t count(const Node* first)
    {
        if (!first) return 0;
        int32_t n = 1;
        for (const Node* node = first->next; node != first; node = node->next) ++n;
        return n;
    }
    int32_t count() const { return count(head); }

    // The node at a signed distance from the head, never passing the head again: forward stops
    // at the last node, backward (-1 is the last node) stops at the second node.
    Node* nodeAt(int32_t n) const
    {
        Node* node = head;
        if (!node) return nullptr;
        for (; n > 0 && node->next != head; --n) node = node->next;
        for (; n < 0 && node->previous != head; ++n) node = node->previous;
        return node;
    }

    // Position of the first node holding the item; -1 when absent or when a null item comes first.
    int32_t indexOf(const V& item) const
    {
        if (!head) return -1;
        int32_t i = 0;
        const Node* node = head;
        do {
            if constexpr (std::is_pointer_v<V>) {
                if (!node->value) return -1;
            }
            if (node->value == item) return i;
            ++i;
            node = node->next;
        } while (node != head);
        return -1;
    }

    // The item k places before the last node (0: the last); the walk stops at the head.
    V itemFromEnd(int32_t k) const
    {
        if (!head) return V{};
        const Node* node = head->previous;
        for (; k > 0 && node != head; --k) node = node->previous;
        return node->value;
    }

    // Frees every node from the head on (releasing items in reference lists); the list is empty after.
    void clear()
    {
        Node* node = std::exchange(head, nullptr);
        if (!node) return;
        node->previous->next = nullptr;
        while (node) {
            Node* following = node->next;
            Items::onFree(node->value);
            delete node;
            node = following;
        }
    }

private:
    void linkLast(Node* node)
    {
        if (!head) {
            node->previous = node->next = node;
            head = node;
            return;
        }
        linkBetween(node, head->previous, head);
    }
    static void linkBetween(Node* node, Node* before, Node* after)
    {
        node->previous = before;
        node->next = after;
        before->next = node;
        after->previous = node;
    }
};

// Free form of the plain append.
template <class V, class Items>
SpTlistNODE<V>* appendToList(SpTgenLIST<V, Items>& list, V item)
{
    return list.appendToList(std::move(item));
}

// The ring list of counted objects: holds one reference to every node's item, taken when the
// node is made and released when it is freed.
template <class T>
class SpTrefLIST : public SpTgenLIST<T*, SpTlistRELEASEitems> {
    using Base = SpTgenLIST<T*, SpTlistRELEASEitems>;
public:
    using typename Base::Node;
    using Base::head;

    SpTrefLIST() = default;
    SpTrefLIST(SpTrefLIST&&) noexcept = default;
    SpTrefLIST& operator=(SpTrefLIST&&) noexcept = default;

    // Appends like appendToList and adds a reference to a non-null item.
    Node* append(T* item)
    {
        Node* node = this->appendToList(item);
        SpTrCOUNT::addRef(item);
        return node;
    }
    // Insertions like the plain list's, adding a reference to a non-null item.
    Node* insertAfter(Node* node, T* item)
    {
        SpTrCOUNT::addRef(item);
        return Base::insertAfter(node, item);
    }
    Node* insertBefore(Node* node, T* item)
    {
        SpTrCOUNT::addRef(item);
        return Base::insertBefore(node, item);
    }
    // Removes the first node holding the item (pointer equality), moving the head on when needed.
    // False when the item is absent or a null item comes first.
    bool remove(T* item)
    {
        Node* node = head;
        if (!node) return false;
        do {
            if (!node->value) return false;
            if (node->value == item) {
                Base::remove(node);
                return true;
            }
            node = node->next;
        } while (node != head);
        return false;
    }
    using Base::remove;
    // Breaks the ring and releases every item from the head to the last node.
    void releaseRefRing() { this->clear(); }
};

// ---------------------------------------------------------------------------------------------
// List iterators: stack objects that own nothing. A walk is advance, then read current (or the
// item/value); a null node ends it. Pointer walks also stop at a null item.

template <class V>
class SpTbLiter {
public:
    using Node = SpTlistNODE<V>;

    SpTbLiter() = default;
    explicit SpTbLiter(const SpTlistHEAD<V>& list) { SpTbLiter::resetToList(list); }

    // Moves to the next node; null once the walk has yielded every node.
    virtual Node* advance()
    {
        if (atEnd) return current = nullptr;
        current = current ? current->next : nullptr;
        atEnd = !current || current->next == first;
        return current;
    }
    // Moves on with no end test (wraps past the head).
    virtual Node* step() { return current = current ? current->next : nullptr; }
    virtual void resetToNode(Node* node)
    {
        first = node;
        atEnd = node == nullptr;
        current = node ? node->previous : nullptr;
    }
    virtual Node* resetToList(const SpTlistHEAD<V>& list)
    {
        resetToNode(list.head);
        return current;
    }
    virtual void restart() { resetToNode(first); }
    virtual Node* peekNext() const { return current ? current->next : nullptr; }

    Node* first = nullptr;
    Node* current = nullptr;
    bool atEnd = true;
};

// Walks the head first, then the previous links: A, C, B for the ring A, B, C.
template <class V>
class SpTbLrevITER : public SpTbLiter<V> {
public:
    using Node = SpTlistNODE<V>;
    using SpTbLiter<V>::first;
    using SpTbLiter<V>::current;
    using SpTbLiter<V>::atEnd;

    SpTbLrevITER() = default;
    explicit SpTbLrevITER(const SpTlistHEAD<V>& list) { SpTbLrevITER::resetToList(list); }

    Node* advance() override
    {
        if (atEnd) return current = nullptr;
        current = current ? current->previous : nullptr;
        atEnd = !current || current->previous == first;
        return current;
    }
    Node* step() override { return current = current ? current->previous : nullptr; }
    void resetToNode(Node* node) override
    {
        first = node;
        atEnd = node == nullptr;
        if (node) current = node->next;
    }
    Node* resetToList(const SpTlistHEAD<V>& list) override
    {
        resetToNode(list.head);
        return current;
    }
    void restart() override { resetToNode(first); }
    Node* peekNext() const override { return current ? current->previous : nullptr; }
};

// Pointer iterators over SpTgenLIST<T*> or SpTrefLIST<T>: item() is the current node's item.
template <class T>
class SpTpLiter : public SpTbLiter<T*> {
public:
    using SpTbLiter<T*>::SpTbLiter;
    T* item() const { return this->current ? this->current->value : nullptr; }
};

template <class T>
class SpTpLrevITER : public SpTbLrevITER<T*> {
public:
    using SpTbLrevITER<T*>::SpTbLrevITER;
    T* item() const { return this->current ? this->current->value : nullptr; }
};

// Value iterator: value() is the address of the value inside the current node.
template <class V>
class SpTtLiter : public SpTbLiter<V> {
public:
    using SpTbLiter<V>::SpTbLiter;
    V* value() const { return this->current ? &this->current->value : nullptr; }
};
