// Display items: the counted objects the four item lists of the display settings hold, each
// drawing one part of the scene and growing a box by its extents; the whole-model item and the
// list operations.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"

#include <cstdint>

class SpTcolor;
class SpTdbMODEL;
class SpTdrawPATH;
class SpTdbDRAWING;
class SpTdbTOPent;
class SpTlayer;
class SpTview;
struct SpTpickCANDIDATES;
struct SpTboxREC;

enum SpTdrawITEMkind : int32_t {
    kItemPickVertices = 5,
    kItemWholeModel = 6,
    kItemGroup = 7,
    kItemLayer = 8,
    kItemView = 9,
    kItemDrawing = 10,
    kItemSectionPlane = 11,
    kItemSectionCuts = 12,
    kItemSectionCreated = 13,
};

class SpTdrawITEM : public SpTrCOUNT {
public:
    explicit SpTdrawITEM(int32_t itemKind) : kind(itemKind) {}
    virtual void draw(SpTdrawPATH*, SpTcolor*) {}
    virtual void drawForPick(SpTdrawPATH*, SpTpickCANDIDATES*) {}
    virtual void addExtents(SpTboxREC&) {}

    const int32_t kind;
};

// Stands for the whole model; its extents are the boxes of the unblanked top-level entities and
// the local coordinate systems.
class SpTdrawWHOLEmodel : public SpTdrawITEM {
public:
    explicit SpTdrawWHOLEmodel(SpTdbMODEL* model) : SpTdrawITEM(kItemWholeModel), target(model) {}
    void draw(SpTdrawPATH* path, SpTcolor* base) override;
    void drawForPick(SpTdrawPATH* path, SpTpickCANDIDATES* table) override;
    void addExtents(SpTboxREC& box) override;

    SpTdbMODEL* target; // not counted
};

// A group shown alone: the whole current model is drawn, the filter having hidden the rest. A
// group with a colour of its own colours what it shows while the item lives.
class SpTdrawGROUP : public SpTdrawITEM {
public:
    explicit SpTdrawGROUP(SpTdbTOPent* group);
    ~SpTdrawGROUP() override;
    void draw(SpTdrawPATH* path, SpTcolor* base) override;
    void drawForPick(SpTdrawPATH* path, SpTpickCANDIDATES* table) override;
    void addExtents(SpTboxREC& box) override;

    SpTdbTOPent* target; // not counted
};

// A layer shown alone: the whole current model, as for a group.
class SpTdrawLAYER : public SpTdrawITEM {
public:
    explicit SpTdrawLAYER(SpTlayer* layer) : SpTdrawITEM(kItemLayer), target(layer) {}
    void draw(SpTdrawPATH* path, SpTcolor* base) override;
    void drawForPick(SpTdrawPATH* path, SpTpickCANDIDATES* table) override;
    void addExtents(SpTboxREC& box) override;

    SpTlayer* target; // not counted
};

// A view from the file shown alone: its members only.
class SpTdrawVIEW : public SpTdrawITEM {
public:
    explicit SpTdrawVIEW(SpTview* view) : SpTdrawITEM(kItemView), target(view) {}
    void draw(SpTdrawPATH* path, SpTcolor* base) override;
    void drawForPick(SpTdrawPATH* path, SpTpickCANDIDATES* table) override;
    void addExtents(SpTboxREC& box) override;

    SpTview* target; // not counted
};

// A drawing shown alone: the drawing's own draw.
class SpTdrawDRAWING : public SpTdrawITEM {
public:
    explicit SpTdrawDRAWING(SpTdbDRAWING* drawing) : SpTdrawITEM(kItemDrawing), target(drawing) {}
    void draw(SpTdrawPATH* path, SpTcolor* base) override;
    void drawForPick(SpTdrawPATH* path, SpTpickCANDIDATES* table) override;
    void addExtents(SpTboxREC& box) override;

    SpTdbDRAWING* target; // not counted
};

using SpTdrawITEMlist = SpTbasicARRAY<SpTdrawITEM*>;

// How the whole-model item draws its model; filled with the GL drawing once a context exists
// (a batch run draws nothing).
extern void (*drawWholeModelHook)(SpTdbMODEL& model, SpTcolor* base);
// How a view's members draw: the one-by-one walk of the model, over the view's member array.
extern void (*drawMembersHook)(SpTbasicARRAY<SpTdbTOPent*>& members, SpTcolor* base);

// Adds a reference and puts the item last; no duplicate check.
void appendDrawItem(SpTdrawITEMlist& list, SpTdrawITEM* item);
// The most recently appended item of the kind, or null (no reference added).
SpTdrawITEM* findModelDrawItem(int32_t kind);
SpTdrawITEM* findModelPickItem(int32_t kind);
SpTdrawITEM* findOverlayDrawItem(int32_t kind);
SpTdrawITEM* findOverlayPickItem(int32_t kind);
// Releases every item; the storage stays.
void clearItemList(SpTdrawITEMlist& list);
// Back to showing the whole current model: mode 1, one whole-model item in each model list, no
// cosmetic graphics.
void resetModelDisplayItems();
// Grows the box (not emptied first) by every draw item's extents, overlay list first.
void addItemExtents(SpTboxREC& box);
