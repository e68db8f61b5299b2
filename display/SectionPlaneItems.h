// The section plane's display items: the plane as a coloured rectangle (kind 11), the current
// intersections as lines (12) and the points and curves made from them (13). They live on the
// overlay draw list only, so they are drawn and never picked, and they are removed by kind.
#pragma once
#include "display/SpTdrawITEM.h"
#include "foundation/SpTrCOUNT.h"
#include "modeldb/SpTcolor.h"

#include <cstddef>
#include <vector>

struct SpTclipPLANErec;
struct SpTsectionSEGMENT;
class SpTviewMATRIX;

// New plane items take this colour (red, green, blue, alpha); Change Plane Color sets it.
extern float sectionPlaneColor[4];
// New intersections items take this colour (red, green, blue).
extern float sectionIntersectionsColor[3];

// The plane of the record as the rectangle point +- U +- V, in the colour-table entry of the plane
// colour. Both sides show the colour.
class SpTdrawCLIPLANE : public SpTdrawITEM {
public:
    // The record must outlive the item: whoever closes the plane removes the item first.
    explicit SpTdrawCLIPLANE(const SpTclipPLANErec* record);
    void draw(SpTdrawPATH* path, SpTcolor* base) override;
    // Takes a reference to the new colour and lets the old one go.
    void setColor(SpTcolor* newColor) { color.reset(newColor); }

    SpTrefHOLDER<SpTcolor> color;
    const SpTclipPLANErec* record;
};

// One cut face's or polygon's segments, drawn straight from the cut's storage through the
// occurrence's transform (null: the identity). The storage belongs to whoever made the item.
struct SpTclipSEGview {
    const SpTsectionSEGMENT* segments = nullptr;
    size_t count = 0;
    const SpTviewMATRIX* transform = nullptr;
};

// The intersections of the plane with the model at one place of the plane, as lines.
class SpTdrawCLIPintcrvs : public SpTdrawITEM {
public:
    SpTdrawCLIPintcrvs(const double* plane, const double* point, std::vector<SpTclipSEGview> sets, double lineWidth);
    void draw(SpTdrawPATH* path, SpTcolor* base) override;

    double plane[4];
    double point[3];
    SpTrefHOLDER<SpTcolor> color;
    double lineWidth;
    std::vector<SpTclipSEGview> sets;
};

// The points and curves created from intersections: their owner draws them inside the items'
// frame (unclipped, lit by light 1).
class SpTdrawCLIPdbPTSCRVS : public SpTdrawITEM {
public:
    explicit SpTdrawCLIPdbPTSCRVS(void (*drawCreated)()) : SpTdrawITEM(kItemSectionCreated), drawCreated(drawCreated) {}
    void draw(SpTdrawPATH* path, SpTcolor* base) override;

    void (*drawCreated)();
};

// Lets every item of the kind on the overlay draw list go; how many went.
int32_t removeOverlayItems(int32_t kind);
// Lets the last item of the kind go; false when there was none.
bool removeLastOverlayItem(int32_t kind);
// Takes a reference and puts the item first on the overlay draw list.
void insertOverlayItemFirst(SpTdrawITEM* item);
// The item (referenced) takes the place of the last one of its kind, which goes; appended when
// there is none.
void replaceOverlayItem(SpTdrawITEM* item);
// Clip plane 0 as the active section plane wants it, specified under the model-view matrix in
// force: the model's, at the start of a frame, so the plane stays on the model whatever moved
// the view.
void applySectionClipPlane();
