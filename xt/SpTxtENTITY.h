// The base of the XT nodes: one counted object per node of a transmit file, with its type code
// and node index, that reads, resolves and writes its own fields; the reference fields between
// nodes, the node families they admit, and the field names a node class reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/SpTrCOUNT.h"

class SpTxtLN;
class SpTxtFILEcontext;
class SpTpsLIBRARY;
struct SpTpsNODEdef;
struct SpTxtVALUE;

class SpTxtENTITY;

// The nodes a reference field may name. A file can name any node in any field; a node of
// another family is taken as absent, so that no conversion meets a node it cannot use.
struct XtFamily {
    enum Kind : uint8_t { anyNode, codes, curve, surface, fieldValue };
    Kind kind = anyNode;
    int32_t code1 = 0;
    int32_t code2 = 0;

    static constexpr XtFamily any() { return {anyNode, 0, 0}; }
    static constexpr XtFamily of(int32_t a, int32_t b = 0) { return {codes, a, b}; }
    static constexpr XtFamily curves() { return {curve, 0, 0}; }
    static constexpr XtFamily surfaces() { return {surface, 0, 0}; }
    static constexpr XtFamily values() { return {fieldValue, 0, 0}; }

    bool admitsCode(int32_t code) const;
};

bool isXtCurveCode(int32_t code);
bool isXtSurfaceCode(int32_t code);

// A reference field: the node index the file gives (0 for none) until resolvePointers, the node
// (or null) after it. The writer stores nodes directly.
struct SpTxtPTR {
    intptr_t raw = 0;

    int32_t index() const { return static_cast<int32_t>(raw); }
    SpTxtENTITY* node() const { return reinterpret_cast<SpTxtENTITY*>(raw); }
    template <class T>
    T* as() const { return static_cast<T*>(node()); }
    void setIndex(int32_t index) { raw = index; }
    void setNode(SpTxtENTITY* n) { raw = reinterpret_cast<intptr_t>(n); }
    // The node of the held index, or null when there is none or it is not of the family; a
    // node of another family is named in a warning.
    void resolve(const SpTxtFILEcontext& context, XtFamily family, const SpTxtENTITY& owner, const char* field);
};

// The field names a node class reads, with their name indices in the schema library, looked up
// again only when the library has changed (a new load, or names a file's definitions added).
class SpTxtFIELDnames {
public:
    template <size_t N>
    explicit SpTxtFIELDnames(const char* const (&list)[N]) : names(list), count(int32_t(N)), indices(N, -1)
    {
    }
    // The position of the name index among the class's names, -1 for none.
    int32_t positionOf(int32_t nameIndex) const
    {
        return nameIndex >= 0 && size_t(nameIndex) < positionByName.size() ? positionByName[size_t(nameIndex)] : -1;
    }
    void lookUp(const SpTpsLIBRARY* library);
    const char* nameAt(int32_t position) const { return names[position]; }

private:
    const char* const* names;
    int32_t count;
    std::vector<int32_t> indices;
    // The position of each name index up to the highest of the class (-1 elsewhere): looked up
    // per field of every node read.
    std::vector<int8_t> positionByName;
    uint64_t generation = 0;
};

class SpTxtENTITY : public SpTrCOUNT {
public:
    explicit SpTxtENTITY(int32_t code) : typeCode(code) {}
    ~SpTxtENTITY() override = default;

    // Nodes come from pools of nodes of one size: a file of millions of nodes takes a few
    // allocations per node class, and a pool's blocks go when its last node does.
    static void* operator new(size_t size);
    static void operator delete(void* node, size_t size) noexcept;
    // Nodes of each size alive, for the tests.
    static size_t pooledNodes(size_t size);

    // Reads the node's fields in schema order by the names of fieldNames; a node without names
    // reads and drops every transmitted value.
    virtual void readFields(SpTxtLN& reader, const SpTpsNODEdef& entry, int32_t variableCount,
                            SpTxtFILEcontext& context);
    // Replaces node indices by nodes; the base has none.
    virtual void resolvePointers(SpTxtFILEcontext& context) {}
    // Writes the node's fields; the base writes nothing.
    virtual void writeFields(SpTxtLN& writer) {}
    // Values of the variable-length last field, written ahead of the fields; -1 for none.
    virtual int32_t variableCount() const { return -1; }

    int32_t typeCode = 0;
    int32_t nodeIndex = -1;

protected:
    // The names of the fields the class keeps (one process-wide set per class), null for none.
    virtual SpTxtFIELDnames* fieldNames() const { return nullptr; }
    // Before the n values of the named field at the position.
    virtual void beginField(int32_t position, int32_t n) {}
    // One value of the named field; returns the values it stands for (nine for a tab escape).
    virtual int32_t storeField(int32_t position, int32_t valueIndex, const SpTxtVALUE& value,
                               SpTxtFILEcontext& context)
    {
        return 1;
    }
    // After the last field.
    virtual void endFields() {}

    // ---- Field rules shared by the classes (each throws SpTxtIOthrow on a violation) ----
    // A node index; when it names a node read already, that node's code must be one of the two.
    static void takePointer(SpTxtPTR& member, const SpTxtVALUE& value, const SpTxtFILEcontext& context,
                            int32_t code1, int32_t code2 = 0);
    static void takeUntested(SpTxtPTR& member, const SpTxtVALUE& value);
    static void takeVector(double* member, const SpTxtVALUE& value);
    // Stored, and its squared length within 0.5 of 1.
    static void takeUnitVector(double* member, const SpTxtVALUE& value);
    // '+' 0, '-' and '?' 1.
    static void takeSense(int32_t& member, const SpTxtVALUE& value);
    // An x axis whose first component is the null real is not given (false).
    static bool takeOptionalAxis(double* member, const SpTxtVALUE& value, bool unit);
    static void requireRange(bool inRange);
};

// Marks a node busy while it works through the nodes it is built on, and clears the mark on
// every way out: a node reached again through its own references is damage, not recursion.
class BusyMark {
public:
    explicit BusyMark(bool& flag) : mark(flag), taken(!flag) { mark = true; }
    ~BusyMark()
    {
        if (taken) mark = false;
    }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;
    // False when the node was busy already: it reached itself.
    bool free() const { return taken; }

private:
    bool& mark;
    bool taken;
};

// The node object for a node type, or null for a type the program keeps nothing of (its fields
// are then read and dropped).
SpTxtENTITY* createXtNode(const SpTpsNODEdef& entry);
