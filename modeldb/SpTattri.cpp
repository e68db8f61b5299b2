// Named attributes: value copying and freeing by type, the ring of nodes and the lookups.
#include "modeldb/SpTattri.h"

#include <cstdlib>
#include <cstring>

namespace {

// Size in bytes of one element of an array type (0 for scalar types).
size_t elementSize(int32_t type)
{
    switch (type) {
    case kAttriDoubleArray: case kAttriPointerArray: case kAttriCountedArray: return 8;
    case kAttriInt32Array: return 4;
    default: return 0;
    }
}

char* copyName(const char* name)
{
    if (!name) return nullptr;
    const size_t n = std::strlen(name) + 1;
    char* copy = new char[n];
    std::memcpy(copy, name, n);
    return copy;
}

bool namesEqual(const char* a, const char* b)
{
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

// Copies the value as its type says, taking references for counted values.
SpTattriVALUE copyValue(int32_t type, const SpTattriVALUE& in)
{
    SpTattriVALUE out;
    out.count = in.count;
    out.raw = 0;
    switch (type) {
    case kAttriText: {
        const int32_t n = in.count > 0 ? in.count : 0;
        char* text = new char[static_cast<size_t>(n) + 1];
        if (in.p) std::memcpy(text, in.p, static_cast<size_t>(n));
        text[n] = 0;
        out.p = text;
        break;
    }
    case kAttriDouble: case kAttriPointer: out.raw = in.raw; break;
    case kAttriIntOnly: break;
    case kAttriInt32: out.i = in.i; break;
    case kAttriCounted:
        SpTrCOUNT::addRef(in.counted());
        out.p = in.p;
        break;
    case kAttriCountedArray:
    case kAttriDoubleArray: case kAttriInt32Array: case kAttriPointerArray: {
        const size_t n = in.count > 0 ? static_cast<size_t>(in.count) : 0;
        const size_t bytes = n * elementSize(type);
        auto* block = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
        if (bytes && in.p) std::memcpy(block, in.p, bytes);
        out.p = block;
        if (type == kAttriCountedArray)
            for (size_t k = 0; k < n; ++k) SpTrCOUNT::addRef(static_cast<SpTrCOUNT**>(out.p)[k]);
        break;
    }
    default: out.raw = in.raw; break;
    }
    return out;
}

void destroyValue(int32_t type, SpTattriVALUE& v)
{
    switch (type) {
    case kAttriText: delete[] static_cast<char*>(v.p); break;
    case kAttriCounted: SpTrCOUNT::release(v.counted()); break;
    case kAttriCountedArray:
        for (int32_t k = 0; k < v.count; ++k) SpTrCOUNT::release(static_cast<SpTrCOUNT**>(v.p)[k]);
        std::free(v.p);
        break;
    case kAttriDoubleArray: case kAttriInt32Array: case kAttriPointerArray: std::free(v.p); break;
    default: break;
    }
    v.raw = 0;
}

} // namespace

SpTattriVALUE SpTattriVALUE::ofDouble(double v)
{
    SpTattriVALUE r;
    r.count = 1;
    r.d = v;
    return r;
}

SpTattriVALUE SpTattriVALUE::ofInt32(int32_t v)
{
    SpTattriVALUE r;
    r.count = 1;
    r.i = v;
    return r;
}

SpTattriVALUE SpTattriVALUE::ofIntOnly(int32_t v)
{
    SpTattriVALUE r;
    r.count = v;
    return r;
}

SpTattriVALUE SpTattriVALUE::ofPointer(void* v)
{
    SpTattriVALUE r;
    r.count = 1;
    r.p = v;
    return r;
}

SpTattriVALUE SpTattriVALUE::ofCounted(SpTrCOUNT* v) { return ofPointer(v); }

SpTattriVALUE SpTattriVALUE::ofText(const char* text)
{
    SpTattriVALUE r;
    r.count = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    r.p = const_cast<char*>(text);
    return r;
}

SpTattriVALUE SpTattriVALUE::ofArray(const void* items, int32_t n)
{
    SpTattriVALUE r;
    r.count = n;
    r.p = const_cast<void*>(items);
    return r;
}

SpTattri::SpTattri(const char* name_, int32_t type_, const SpTattriVALUE& value_)
    : type(type_), name(copyName(name_)), value(copyValue(type_, value_))
{
}

SpTattri::~SpTattri()
{
    destroyValue(type, value);
    delete[] name;
}

void SpTattriLIST::clear()
{
    while (head) head = freeAttributeNode(head);
}

int32_t SpTattriLIST::size() const
{
    if (!head) return 0;
    int32_t n = 0;
    const SpTattri* node = head;
    do {
        ++n;
        node = node->next;
    } while (node != head);
    return n;
}

SpTattri* addAttribute(SpTattriLIST& list, const char* name, int32_t type, const SpTattriVALUE& value)
{
    auto* node = new SpTattri(name, type, value);
    if (!list.head) {
        node->previous = node->next = node;
        list.head = node;
        return node;
    }
    SpTattri* last = list.head->previous;
    node->next = list.head;
    node->previous = last;
    last->next = node;
    list.head->previous = node;
    return node;
}

SpTattri* findAttributeNode(const SpTattriLIST& list, const char* name)
{
    SpTattri* node = list.head;
    if (!node) return nullptr;
    do {
        if (namesEqual(node->name, name)) return node;
        node = node->next;
    } while (node != list.head);
    return nullptr;
}

SpTattriVALUE findAttribute(const SpTattriLIST& list, const char* name)
{
    const SpTattri* node = findAttributeNode(list, name);
    return node ? node->value : SpTattriVALUE{};
}

SpTattriVALUE findAttributeWithType(const SpTattriLIST& list, const char* name, int32_t* type)
{
    const SpTattri* node = findAttributeNode(list, name);
    if (type) *type = node ? node->type : -1;
    return node ? node->value : SpTattriVALUE{};
}

bool removeAttribute(SpTattriLIST& list, const char* name)
{
    SpTattri* node = findAttributeNode(list, name);
    if (!node) return false;
    const bool wasHead = node == list.head;
    SpTattri* following = freeAttributeNode(node);
    if (wasHead) list.head = following;
    return true;
}

SpTattri* freeAttributeNode(SpTattri* node)
{
    if (!node) return nullptr;
    SpTattri* following = node->next == node ? nullptr : node->next;
    if (following) {
        node->previous->next = node->next;
        node->next->previous = node->previous;
    }
    delete node;
    return following;
}

int32_t findIntAttribute(const SpTattriLIST& list, const char* name, int32_t fallback)
{
    const SpTattriVALUE v = findAttribute(list, name);
    return v.present() ? v.i : fallback;
}
