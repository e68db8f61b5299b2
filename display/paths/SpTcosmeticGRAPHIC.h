// Cosmetic graphics: counted marks drawn over the model (pick markers for now) that the display
// settings' cosmetic list holds, and the list operations the argument methods use.
#pragma once
#include "foundation/SpTrCOUNT.h"

#include <cstdint>

class SpTcolor;

enum SpTcosmeticKIND : int32_t {
    kCosmeticPoint = 0,
    kCosmeticExactPoint = 1,
};

class SpTcosmeticGRAPHIC : public SpTrCOUNT {
public:
    explicit SpTcosmeticGRAPHIC(int32_t graphicKind) : kind(graphicKind) {}
    // Drawn in the colour given; each kind draws itself once the view draws cosmetics.
    virtual void draw(SpTcolor*) {}

    const int32_t kind;
};

// A picked point on a curve or surface.
class SpTcosmeticPOINT : public SpTcosmeticGRAPHIC {
public:
    explicit SpTcosmeticPOINT(const double* at, int32_t graphicKind = kCosmeticPoint);
    double point[3];
};

// A picked point that is exact: a point entity, a vertex, a polygon vertex.
class SpTcosmeticPOINT2 : public SpTcosmeticPOINT {
public:
    explicit SpTcosmeticPOINT2(const double* at) : SpTcosmeticPOINT(at, kCosmeticExactPoint) {}
};

// The cosmetic list of the display settings: append takes a reference; removing the last item
// and clearing release theirs.
void appendCosmetic(SpTcosmeticGRAPHIC* item);
bool removeLastCosmetic();
void clearCosmetics();
int32_t cosmeticCount();
