// Named attributes: typed values hung on entities, layers, views, colours and dimension groups
// under a short 8-bit name. Adding appends (never replaces); lookups take the first match.
#pragma once
#include "foundation/SpTrCOUNT.h"

#include <cstdint>

// Value types of an attribute.
enum SpTattriTYPE : int32_t {
    kAttriText = 0,          // count: bytes without terminator; word: owned text
    kAttriDouble = 1,        // count 1
    kAttriIntOnly = 2,       // count: the integer; word null
    kAttriInt32 = 3,         // count 1; the int32 in the low 4 bytes
    kAttriPointer = 4,       // count 1; not owned
    kAttriCounted = 5,       // count 1; one reference held
    kAttriDoubleArray = 6,   // count n; owned doubles
    kAttriInt32Array = 7,    // count n; owned 4-byte values
    kAttriPointerArray = 8,  // count n; owned array of not-owned pointers
    kAttriCountedArray = 9,  // count n; owned array, one reference per element
};

// The count word that a lookup answers for an absent attribute.
constexpr int32_t kAttriAbsent = INT32_MIN;

// The value pair: a count word and an 8-byte value word.
struct SpTattriVALUE {
    int32_t count = kAttriAbsent;
    union {
        double d;
        int32_t i;
        void* p;
        uint64_t raw = 0;
    };

    bool present() const { return count != kAttriAbsent; }

    static SpTattriVALUE ofDouble(double v);
    static SpTattriVALUE ofInt32(int32_t v);
    static SpTattriVALUE ofIntOnly(int32_t v);
    static SpTattriVALUE ofPointer(void* v);
    static SpTattriVALUE ofCounted(SpTrCOUNT* v);
    // Text, double, int32, pointer and counted-pointer arrays: n elements (the text's byte count).
    static SpTattriVALUE ofText(const char* text);
    static SpTattriVALUE ofArray(const void* items, int32_t n);

    SpTrCOUNT* counted() const { return static_cast<SpTrCOUNT*>(p); }
    const char* text() const { return static_cast<const char*>(p); }
    const double* doubles() const { return static_cast<const double*>(p); }
    const int32_t* ints() const { return static_cast<const int32_t*>(p); }
    void* const* pointers() const { return static_cast<void* const*>(p); }
};

// One attribute with its ring links (the node is the attribute).
class SpTattri {
public:
    int32_t type = 0;
    char* name = nullptr;
    SpTattriVALUE value;
    SpTattri* previous = nullptr;
    SpTattri* next = nullptr;

    SpTattri(const char* name, int32_t type, const SpTattriVALUE& value);
    ~SpTattri();
    SpTattri(const SpTattri&) = delete;
    SpTattri& operator=(const SpTattri&) = delete;
};

// An attribute list: the head of the ring, owning every node and the values they own.
class SpTattriLIST {
public:
    SpTattriLIST() = default;
    ~SpTattriLIST() { clear(); }
    SpTattriLIST(const SpTattriLIST&) = delete;
    SpTattriLIST& operator=(const SpTattriLIST&) = delete;

    // Destroys every attribute in ring order.
    void clear();
    bool empty() const { return head == nullptr; }
    int32_t size() const;

    SpTattri* head = nullptr;
};

// Appends a new attribute (copying the value by type); an older one of the same name stays first.
SpTattri* addAttribute(SpTattriLIST& list, const char* name, int32_t type, const SpTattriVALUE& value);
// The value of the first attribute of that name; the absent value when none.
SpTattriVALUE findAttribute(const SpTattriLIST& list, const char* name);
SpTattriVALUE findAttributeWithType(const SpTattriLIST& list, const char* name, int32_t* type);
SpTattri* findAttributeNode(const SpTattriLIST& list, const char* name);
// Removes and destroys the first attribute of that name; false when none.
bool removeAttribute(SpTattriLIST& list, const char* name);
// Unlinks and destroys one node; returns the node that followed it, null when the ring is empty.
SpTattri* freeAttributeNode(SpTattri* node);

// The int32 of a type-3 attribute, or the fallback when absent.
int32_t findIntAttribute(const SpTattriLIST& list, const char* name, int32_t fallback);
