// The hole markers drawn while a hole list is open: one per marked hole (SpTcosmeticHOLE: a cross
// at each section point, an arrow along the axis and a highlight per face) and the ID labels of a
// whole list (SpTcosmeticHOLEids); and their removal from the cosmetic list.
#pragma once
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "modeldb/SpTdbDRAWINGbase.h"

#include <cstdint>

class SpTahole;
class SpTholeLISTdata;
class SpTholeLISTentry;

enum : int32_t {
    kCosmeticHole = 6,
    kCosmeticHoleIds = 7,
};

class SpTcosmeticHOLE : public SpTcosmeticGRAPHIC {
public:
    SpTcosmeticHOLE(const SpTahole& hole, const SpTholeLISTentry& entry, int32_t listRow, bool withAxis);
    // The arrow and crosses only with drawAxis; the face highlights always.
    void draw(SpTcolor* color) override;

    int32_t row;
    uint8_t drawAxis;
    SpTrefARRAY<SpTcosmeticPOINT2> points;
    SpTcosmeticLEAD arrow{4};
    SpTrefARRAY<SpTcosmeticENT> faceMarks;
};

class SpTcosmeticHOLEids : public SpTcosmeticGRAPHIC {
public:
    explicit SpTcosmeticHOLEids(const SpTholeLISTdata& list);
    // One ID and one label per entry, in entry order.
    void setEntries(const SpTholeLISTdata& list);
    // Nothing when the ID is not shown.
    void removeId(int32_t id);
    void setTextSize(double size);
    void draw(SpTcolor* color) override;

    SpTbasicARRAY<int32_t> ids{1};
    SpTeffARRAY<SpTtextSTRING> labels{1};
};

// A negative row releases every hole marker of the list (whether any was there); otherwise the
// first marker of that row (false when there is none).
bool removeHoleMarkers(SpTcosmeticLIST& list, int32_t row);
// The first ID-labels item of the list, or null.
SpTcosmeticHOLEids* findHoleIds(const SpTcosmeticLIST& list);
