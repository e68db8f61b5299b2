// Instance paths: the assembly instances from a top-level instance down to the one whose
// definition holds an occurrence, and the owned lists of such paths that carry the
// per-occurrence colour, blanking and pick states of an entity ("clrPth", "blnkPth", "pckPth").
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTgenLIST.h"
#include "foundation/SpTrCOUNT.h"

#include <cstdint>

class SpTdbTOPent;
class SpTviewMATRIX;

class SpTdrawPATH : public SpTrCOUNT {
public:
    explicit SpTdrawPATH(int32_t growStep = 10);
    // Copies the instances, the attached value and the hold flag (a held value gains a reference),
    // with the source's length as growth step (10 for an empty source); from null, an empty path
    // with growth step 10.
    explicit SpTdrawPATH(const SpTdrawPATH* other);
    SpTdrawPATH(const SpTdrawPATH& other) : SpTdrawPATH(&other) {}
    SpTdrawPATH& operator=(const SpTdrawPATH&) = delete;
    ~SpTdrawPATH() override;

    void push(SpTdbTOPent* instance) { instances.append(instance); }
    // Never below empty.
    void pop()
    {
        if (instances.count > 0) --instances.count;
    }
    int32_t length() const { return instances.count; }
    bool empty() const { return instances.count == 0; }
    SpTdbTOPent* at(int32_t i) const { return instances.items[i]; }
    SpTdbTOPent* top() const { return empty() ? nullptr : instances.items[0]; }
    void setGrowStep(int32_t step) { instances.growStep = step < 1 ? 1 : step; }

    bool equals(const SpTdrawPATH& other) const;
    // True when this path is a leading run of the other.
    bool isPrefixOf(const SpTdrawPATH& other) const;

    // Maps the occurrence's own coordinates into the LCS (through world coordinates): a new
    // matrix, or null when there is no LCS and no instance on the path has a transform.
    SpTviewMATRIX* transformIntoLCS(const SpTdbTOPent* lcs) const;

    // The attached value (the colour in a colour list); held means one reference is kept.
    void setValue(SpTrCOUNT* value, bool hold);
    SpTrCOUNT* value() const { return m_value; }
    bool holdsValue() const { return m_hold; }

    SpTbasicARRAY<SpTdbTOPent*> instances;
    // The highlight group of a path in a "pckPth" list; -1 elsewhere.
    int32_t pickNumber = -1;

private:
    SpTrCOUNT* m_value = nullptr;
    bool m_hold = false;
};

// A counted list that owns its paths (one reference each).
class SpTdrawPATHlst : public SpTrCOUNT {
public:
    using Node = SpTlistNODE<SpTdrawPATH*>;
    ~SpTdrawPATHlst() override;

    // Takes ownership and puts the path last.
    Node* append(SpTdrawPATH* path);
    // The node whose path equals the given one, or null.
    Node* findNode(const SpTdrawPATH& path) const;
    // Drops every path that starts with the prefix (every path for null); the number dropped.
    int32_t removeWithPrefix(const SpTdrawPATH* prefix);
    // Drops the most recently appended path; false when empty.
    bool removeLast();
    // Drops the first path equal to the given one; false when none is.
    bool removeEqual(const SpTdrawPATH& path);
    // Appends, in list order, the paths the prefix begins (every path for null); they stay the
    // list's.
    void collectWithPrefix(const SpTdrawPATH* prefix, SpTbasicARRAY<SpTdrawPATH*>& out) const;
    int32_t count() const { return paths.count(); }
    bool empty() const { return paths.isEmpty(); }

    SpTgenLIST<SpTdrawPATH*> paths;
};

// Both null or empty, or the same instances in the same order.
bool pathsEqual(const SpTdrawPATH* a, const SpTdrawPATH* b);
// Fills the destination with the source's instances (growth step the source's length, at least
// 1), attached value and hold flag, a held value gaining a reference; from null the destination
// is only emptied. New copies are made by the copy constructor.
void copyDrawPath(const SpTdrawPATH* source, SpTdrawPATH& destination);
// The product of the instance transforms on the path, innermost applied first, as a new
// matrix; null when no instance on the path has a transform.
SpTviewMATRIX* makePathTransform(const SpTdrawPATH* path);
