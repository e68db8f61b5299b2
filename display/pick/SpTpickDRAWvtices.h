// The pickable-vertex markers: the display item that marks body and polygon vertices, curve end
// points and circle and ellipse centres with crosses while a point argument waits, the point model
// that holds the curve points, and the functions that put the item into the overlay lists and take
// it out again.
#pragma once
#include "display/SpTdrawITEM.h"

#include <cstdint>

class SpToper;
class SpTdbMODEL;
class SpTview;

class SpTpickDRAWvtices : public SpTdrawITEM {
public:
    // Takes the operation's point model, building it from the model (or from the shown view's
    // members) when the operation has none.
    explicit SpTpickDRAWvtices(SpToper* operation, const SpTview* shownView = nullptr);
    void draw(SpTdrawPATH*, SpTcolor*) override { drawMarkers(false, nullptr); }
    void drawForPick(SpTdrawPATH*, SpTpickCANDIDATES* table) override { drawMarkers(true, table); }
    // The markers never widen the view box.
    void addExtents(SpTboxREC&) override {}
    // Crosses at the marked points; in pick mode each is named in the table.
    virtual void drawMarkers(bool pick, SpTpickCANDIDATES* table) = 0;

    // The operation's point model (not owned; none when there was no operation).
    SpTdbMODEL* pointModel = nullptr;
};

// The whole current model's points.
class SpTpdVTICESall : public SpTpickDRAWvtices {
public:
    explicit SpTpdVTICESall(SpToper* operation) : SpTpickDRAWvtices(operation) {}
    void drawMarkers(bool pick, SpTpickCANDIDATES* table) override;
};

// The members of the view shown alone; nothing when there is no view. A shown view's polygons are
// not marked.
class SpTpdVTICESview : public SpTpickDRAWvtices {
public:
    SpTpdVTICESview(SpTview* shown, SpToper* operation) : SpTpickDRAWvtices(operation, shown), view(shown) {}
    void drawMarkers(bool pick, SpTpickCANDIDATES* table) override;

    SpTview* view; // not counted
};

// A shown drawing has no points to mark.
class SpTpdVTICESdrawing : public SpTpickDRAWvtices {
public:
    SpTpdVTICESdrawing() : SpTpickDRAWvtices(nullptr) {}
    void drawMarkers(bool, SpTpickCANDIDATES*) override {}
};

// Builds the point model of the current model (or of the view's members) into the operation (when
// it has none): a point named after its source for every curve end and every circle or ellipse
// centre of curves, composite members and body edges, moved by the instances above it.
SpTdbMODEL* buildVertexPointModel(SpToper& operation, const SpTview* view = nullptr);

// The item for the display mode (a shown view marks its members, a shown drawing nothing); count 0.
SpTpickDRAWvtices* createVertexMarkerItem(SpToper* operation);
// Puts the markers into the overlay draw and pick lists (once each); false when both held them.
bool showVertexMarkers();
// Takes the markers out of the pick list, and out of the draw list unless keepDrawn; whether the
// pick list held them.
bool removeVertexMarkers(bool keepDrawn);
// Takes them out of both lists and asks for a redraw.
void dropVertexMarkers();
// Takes every marker item that draws from the point model out of both overlay lists (the model is
// about to go with its operation).
void forgetVertexPointModel(const SpTdbMODEL* model);
