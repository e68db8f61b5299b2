// Instance paths and path lists.
#include "modeldb/SpTdrawPATH.h"

#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTdbENTITY.h"

// Holds chains of assembly instances, outermost first, and lists of such chains that can be
// searched and pruned by prefix. A path stores plain pointers to its instances and counts a
// reference just for its attached value, when the hold flag is set; a list owns one reference per
// path. makePathTransform multiplies the instance transforms along a path, and transformIntoLCS
// builds on it.
SpTdrawPATH::SpTdrawPATH(int32_t growStep) : instances(growStep < 1 ? 1 : growStep) {}

// The copy's step is the source's length: a copy of a copy inherited the doubled step, so a path
// copied at each level of a 30-level chain asked for 10 x 2^30 slots.
SpTdrawPATH::SpTdrawPATH(const SpTdrawPATH* other) : instances(other && other->length() > 0 ? other->length() : 10)
{
    if (!other) return;
    for (int32_t i = 0; i < other->length(); ++i) instances.append(other->at(i));
    setValue(other->m_value, other->m_hold);
    pickNumber = other->pickNumber;
}

SpTdrawPATH::~SpTdrawPATH()
{
    if (m_hold) SpTrCOUNT::release(m_value);
}

bool SpTdrawPATH::equals(const SpTdrawPATH& other) const
{
    // With equal lengths, being a prefix means being identical. Instances are compared by address.
    return length() == other.length() && isPrefixOf(other);
}

bool SpTdrawPATH::isPrefixOf(const SpTdrawPATH& other) const
{
    if (length() > other.length()) return false;
    for (int32_t i = 0; i < length(); ++i)
        if (at(i) != other.at(i)) return false;
    return true;
}

SpTviewMATRIX* SpTdrawPATH::transformIntoLCS(const SpTdbTOPent* lcs) const
{
    // The caller owns the returned matrix. Without an LCS frame this is the path product itself,
    // which may be null.
    SpTviewMATRIX* occurrence = makePathTransform(this);
    if (!lcs || !lcs->lcsFrame()) return occurrence;
    auto* toLocal = new SpTviewMATRIX(lcs->lcsFrame(), true);
    if (occurrence) {
        toLocal->premultiply(*occurrence);
        delete occurrence;
    }
    return toLocal;
}

void SpTdrawPATH::setValue(SpTrCOUNT* value, bool hold)
{
    // The new reference is taken before the old one is released, so setting the value already held
    // can't destroy it in between.
    if (hold) SpTrCOUNT::addRef(value);
    if (m_hold) SpTrCOUNT::release(m_value);
    m_value = value;
    m_hold = hold;
}

SpTdrawPATHlst::~SpTdrawPATHlst()
{
    removeWithPrefix(nullptr);
}

SpTdrawPATHlst::Node* SpTdrawPATHlst::append(SpTdrawPATH* path)
{
    SpTrCOUNT::addRef(path);
    return paths.appendToList(path);
}

SpTdrawPATHlst::Node* SpTdrawPATHlst::findNode(const SpTdrawPATH& path) const
{
    Node* node = paths.head;
    if (!node) return nullptr;
    do {
        if (node->value && node->value->equals(path)) return node;
        node = node->next;
    } while (node != paths.head);
    return nullptr;
}

int32_t SpTdrawPATHlst::removeWithPrefix(const SpTdrawPATH* prefix)
{
    int32_t dropped = 0;
    paths.removeIf([prefix, &dropped](Node* node) {
        // A prefix A, B drops the paths A, B and A, B, C but keeps A alone. A node without a path
        // is dropped whatever the prefix.
        if (prefix && node->value && !prefix->isPrefixOf(*node->value)) return false;
        SpTrCOUNT::release(node->value);
        node->value = nullptr;
        ++dropped;
        return true;
    });
    return dropped;
}

void SpTdrawPATHlst::collectWithPrefix(const SpTdrawPATH* prefix, SpTbasicARRAY<SpTdrawPATH*>& out) const
{
    for (SpTtLiter<SpTdrawPATH*> it(paths); it.advance();) {
        SpTdrawPATH* path = *it.value();
        if (path && (!prefix || prefix->isPrefixOf(*path))) out.append(path);
    }
}

bool SpTdrawPATHlst::removeLast()
{
    if (!paths.head) return false;
    // The list is circular, so the node before the head is the last one.
    Node* last = paths.head->previous;
    SpTrCOUNT::release(last->value);
    last->value = nullptr;
    paths.remove(last);
    return true;
}

bool SpTdrawPATHlst::removeEqual(const SpTdrawPATH& path)
{
    Node* node = findNode(path);
    if (!node) return false;
    SpTrCOUNT::release(node->value);
    node->value = nullptr;
    paths.remove(node);
    return true;
}

bool pathsEqual(const SpTdrawPATH* a, const SpTdrawPATH* b)
{
    const bool aEmpty = !a || a->empty();
    const bool bEmpty = !b || b->empty();
    // A null path and an empty one count as equal.
    if (aEmpty || bEmpty) return aEmpty == bEmpty;
    return a->equals(*b);
}

void copyDrawPath(const SpTdrawPATH* source, SpTdrawPATH& destination)
{
    // Copying a path onto itself would otherwise lose its instances at the reset of the count
    // below.
    if (source == &destination) return;
    destination.instances.count = 0;
    // A null source leaves the attached value and the pick number as they were.
    if (!source) return;
    destination.setGrowStep(source->length());
    for (int32_t i = 0; i < source->length(); ++i) destination.push(source->at(i));
    // The destination's own held value is let go rather than leaked.
    destination.setValue(source->value(), source->holdsValue());
    destination.pickNumber = source->pickNumber;
}

SpTviewMATRIX* makePathTransform(const SpTdrawPATH* path)
{
    SpTviewMATRIX* product = nullptr;
    // Runs from the innermost instance outwards. For a path A, B, C the product starts as a copy
    // of C's transform, then takes in B's and last A's; instances without a transform are skipped.
    for (int32_t i = path ? path->length() - 1 : -1; i >= 0; --i) {
        const SpTviewMATRIX* t = path->at(i)->instanceTransform();
        if (!t) continue;
        if (!product)
            product = new SpTviewMATRIX(*t);
        else
            *product = t->premultiplied(*product);
    }
    return product;
}
