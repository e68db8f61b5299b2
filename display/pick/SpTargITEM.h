// Argument items: the inputs an operation collects, one counted object each (a picked entity, a
// text, a real, an integer, arrays of reals and integers, a picked point on an entity).
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTstr.h"

#include <cstdint>

class SpTdbENTITY;
class SpTdrawPATH;
class SpTgeomBSPLcrv;
class SpTviewMATRIX;
struct SpTpickCANDIDATES;

enum SpTargITEMkind : int32_t {
    kItemEntity = 0,
    kItemText = 1,
    kItemReal = 2,
    kItemInteger = 3,
    kItemRealArray = 4,
    kItemIntegerArray = 5,
    kItemPickPoint = 6,
};

class SpTargITEM : public SpTrCOUNT {
public:
    explicit SpTargITEM(int32_t itemKind) : kind(itemKind) {}
    const int32_t kind;
};

// A picked entity: subId -1 for the whole occurrence; for a polygon 1 (one of its vertices) or 2
// (one of its facets), subNumber then naming it. The item holds a reference to the entity.
class SpTentARGitem : public SpTargITEM {
public:
    SpTentARGitem(SpTdbENTITY* picked, int32_t subId, int32_t subNumber);
    ~SpTentARGitem() override;
    SpTentARGitem(const SpTentARGitem&) = delete;
    SpTentARGitem& operator=(const SpTentARGitem&) = delete;

    SpTdbENTITY* entity() const { return picked; }

    const int32_t subId;
    const int32_t subNumber;

protected:
    SpTentARGitem(int32_t itemKind, SpTdbENTITY* picked, int32_t subId, int32_t subNumber);
    // The item now stands for another entity (a reference moves to it).
    void replaceEntity(SpTdbENTITY* other);

private:
    SpTdbENTITY* picked;
};

class SpTstrARGitem : public SpTargITEM {
public:
    explicit SpTstrARGitem(const char16_t* value) : SpTargITEM(kItemText), text(value) {}
    SpTwstr text;
};

class SpTdblARGitem : public SpTargITEM {
public:
    explicit SpTdblARGitem(double v) : SpTargITEM(kItemReal), value(v) {}
    double value;
};

class SpTintARGitem : public SpTargITEM {
public:
    explicit SpTintARGitem(int32_t v) : SpTargITEM(kItemInteger), value(v) {}
    int32_t value;
};

class SpTdblaryARGitem : public SpTargITEM {
public:
    explicit SpTdblaryARGitem(int32_t growStep) : SpTargITEM(kItemRealArray), values(growStep) {}
    SpTbasicARRAY<double> values;
};

class SpTintaryARGitem : public SpTargITEM {
public:
    SpTintaryARGitem() : SpTargITEM(kItemIntegerArray), values(2) {}
    SpTbasicARRAY<int32_t> values;
};

// Pick kinds of a pick point: what was hit.
enum SpTpickPOINTkind : int32_t {
    kPickPointEntity = 1,
    kPickVertex = 2,
    kPickCurve = 4,
    kPickSegment = 8,
    kPickEdge = 16,
    kPickSurface = 32,
    kPickFace = 64,
    kPickPolygonVertex = 128,
    kPickPolygonFacet = 256,
};

// A picked entity with the point located on it: model coordinates, the curve parameter or the
// surface parameters, and the direction of the pick ray. The path is the item's (a reference).
class SpTpickENTpt : public SpTentARGitem {
public:
    SpTpickENTpt(SpTdbENTITY* picked, int32_t subId, int32_t subNumber, int32_t pickKind, SpTdrawPATH* path);
    ~SpTpickENTpt() override;

    // A new matrix (the caller releases it) of the item's path; null when none transforms.
    SpTviewMATRIX* pathTransform() const;
    SpTdrawPATH* path() const { return pickPath; }
    // Finds the point under the view state's cursor on the entity; exact points (point entities,
    // vertices, polygon vertices) need no pass. False when nothing of the entity is there.
    virtual bool locatePickedPoint();
    // A selection pass over the entity's pieces names each piece in the table; the second pass
    // draws the picked piece's finer geometry.
    virtual void drawPiecesForPick(SpTpickCANDIDATES&) {}
    virtual void drawPickGeometry(SpTpickCANDIDATES&) {}

    int32_t pickKind;
    uint8_t secondPass = 0;
    double point[3] = {0, 0, 0};
    double parameters[2] = {0, 0};
    double rayDirection[3] = {0, 0, 1};
    // The segment's curve of a composite-curve pick (not owned).
    SpTgeomBSPLcrv* segmentCurve = nullptr;

private:
    SpTdrawPATH* pickPath;
};
