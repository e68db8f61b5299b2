// The assembly tree's node forest: one node per occurrence of an instance, body, face or other
// member, built from the model's assemblies and top-level parts; the pre-order walk, the look-up
// of an occurrence's node, and the maintenance that keeps the forest in step with the model.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SpTdbENTITY;
class SpTdbTOPent;
class SpTdbINSTANCE;
class SpTdbINSTgroup;
class SpTdbMODEL;
class SpTdrawPATH;

// Image indices of the tree's icon strip.
enum SpTassmICON : int32_t {
    kIconBlank = 0,
    kIconInstance = 1,
    kIconBody = 2,
    kIconFace = 3,
    kIconSurface = 4,
    kIconCurve = 5,
    kIconPolygon = 6,
    kIconPicked = 7,
    kIconSelected = 8,
    kIconHidden = 9,
};

// The icon of an entity type code (blank for codes without one of their own).
int32_t typeIcon(int32_t type);
// Picked, else hidden on the path, else the type icon (null or empty path: the entity's own state).
int32_t makingIcon(const SpTdbENTITY* entity, const SpTdrawPATH* path);
// Hidden on the path, else the type icon.
int32_t resetIcon(const SpTdbENTITY* entity, const SpTdrawPATH* path);
// The instance's name, " / " and its definition's name.
std::u16string instanceLabel(const SpTdbINSTANCE* instance);

struct SpTassmNODE {
    // Not counted; null only in the two headers.
    SpTdbENTITY* entity = nullptr;
    SpTassmNODE* parent = nullptr;
    SpTassmNODE* firstChild = nullptr;
    SpTassmNODE* nextSibling = nullptr;
    std::u16string text;
    int32_t image = kIconBlank;
    int32_t selectedImage = kIconBlank;
    // The window's item for the node; null while it has none.
    void* item = nullptr;
    uint8_t expanded = 0;

    void setImage(int32_t index) { image = selectedImage = index; }
    bool isInstance() const;
    // The instances above the node, outermost first (the node itself when it is one is left out).
    void path(SpTdrawPATH& out) const;
    int32_t childCount() const;
    SpTassmNODE* childShowing(const SpTdbENTITY* shown) const;
    // True when the node is this one or lies below it.
    bool isWithin(const SpTassmNODE* root) const;
    // True when the node or one above it shows the picked icon.
    bool hasPickedAncestor() const;
    // Gives every node of the subtree its reset icon for its own occurrence.
    void refreshIconsBelow(SpTdrawPATH& path);
    // Hidden icons of the subtree back to type icons; other images stay.
    void clearHiddenIconsBelow();
};

// Unlinks the node from its parent's chain and frees it with its subtree.
void destroyNode(SpTassmNODE* node);
// A new node for the entity on the path (an instance or body with its subtree).
SpTassmNODE* buildNodeFor(SpTdbENTITY* entity, SpTdrawPATH& path);

class SpTassmTREE;

// Pre-order walk: each top-level assembly with its subtree, then each top-level part; the headers
// are never visited.
class SpTassmTREEiter {
public:
    explicit SpTassmTREEiter(const SpTassmTREE& forest) : tree(forest) {}
    // The node after current (the first for null); null at the end.
    SpTassmNODE* next(SpTassmNODE* current);

    int32_t phase = 0;
    int32_t index = -1;

private:
    SpTassmNODE* nextTopLevel();
    const SpTassmTREE& tree;
};

// The old forest of a rebuild, with the caret it had.
struct SpTassmCAPTURE {
    std::vector<SpTassmNODE*> assemblies;
    std::vector<SpTassmNODE*> parts;
    SpTassmNODE* current = nullptr;
    int32_t position = -1;
    ~SpTassmCAPTURE();
};

class SpTassmTREE {
public:
    SpTassmTREE();
    ~SpTassmTREE();
    SpTassmTREE(const SpTassmTREE&) = delete;
    SpTassmTREE& operator=(const SpTassmTREE&) = delete;

    // Replaces the forest with the model's (null: an empty one).
    void build(SpTdbMODEL* model);
    void clear();
    SpTassmNODE* findNode(const SpTdbENTITY* entity, const SpTdrawPATH* path) const;
    static SpTassmNODE* findNode(const SpTdbENTITY* entity, const SpTdrawPATH* path,
                                 const std::vector<SpTassmNODE*>& assemblyNodes, const std::vector<SpTassmNODE*>& partNodes);
    int32_t indexOfNode(const SpTassmNODE* node) const;
    int32_t preorderIndex(const SpTassmNODE* node) const;
    SpTassmNODE* nodeAtPreorderIndex(int32_t position) const;

    SpTassmNODE* addAssemblyNode(SpTdbINSTANCE* instance, bool atFront);
    SpTassmNODE* addPartNode(SpTdbTOPent* entity, bool atFront);
    // A node for the new member under every occurrence of the definition, after the node of
    // `after` when given (first otherwise); the one on the given path, or null.
    SpTassmNODE* insertMemberNode(SpTdbINSTgroup* definition, const SpTdrawPATH* path, SpTdbENTITY* entity,
                                  const SpTdbENTITY* after);
    // Told each removed subtree's root before it is freed.
    using Removal = std::function<void(SpTassmNODE*)>;
    // Removes every node of the entity and, with pruning, the nodes left without children; the
    // current slot is cleared when its node goes.
    void removeNodesOf(const SpTdbENTITY* entity, bool prune, SpTassmNODE** current, const Removal& removed = {});
    // The same for many entities in one walk of the forest.
    void removeNodesOf(const std::vector<const SpTdbENTITY*>& entities, bool prune, SpTassmNODE** current,
                       const Removal& removed = {});
    // The nodes from anchor to clicked among one level's siblings, both included.
    void collectRange(SpTassmNODE* anchor, SpTassmNODE* clicked, std::vector<SpTassmNODE*>& out) const;
    // Moves both top-level arrays into the capture with the current node and its walk position.
    void captureOld(SpTassmCAPTURE& capture, SpTassmNODE* current);
    bool isHeader(const SpTassmNODE* node) const { return node == &header1 || node == &header2; }
    // Header texts for the forest as it stands.
    void refreshHeaderTexts();

    SpTassmNODE header1;
    std::vector<SpTassmNODE*> assemblies;
    SpTassmNODE header2;
    std::vector<SpTassmNODE*> parts;
    // The deepest instance nesting met; sizes working paths.
    int32_t deepestNesting = 1;

private:
    struct Doomed;
    void removeWhere(const Doomed& doomed, bool prune, SpTassmNODE** current, const Removal& removed);
    bool removeIn(SpTassmNODE* node, const Doomed& doomed, bool prune, SpTassmNODE** current, const Removal& removed);
    void dropNode(SpTassmNODE* node, SpTassmNODE** current, const Removal& removed);
};
