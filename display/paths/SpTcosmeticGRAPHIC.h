// Cosmetic graphics: counted marks drawn over the model (pick markers and line figures) that the
// display settings' cosmetic list holds, the list operations the argument methods use, and the
// arrowed measuring lines the measures build.
#pragma once
#include "foundation/SpTrCOUNT.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class SpTcolor;

enum SpTcosmeticKIND : int32_t {
    kCosmeticPoint = 0,
    kCosmeticExactPoint = 1,
    kCosmeticLead = 2,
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

// Line segments as point pairs: room for n segments, of which `count` are drawn.
class SpTcosmeticLEAD : public SpTcosmeticGRAPHIC {
public:
    explicit SpTcosmeticLEAD(int32_t room);
    double* segment(int32_t i) { return &points[6 * static_cast<size_t>(i)]; }
    const double* segment(int32_t i) const { return &points[6 * static_cast<size_t>(i)]; }
    int32_t count = 0;
    std::vector<double> points;
};

// Fills out (room for 8 segments) with the arrowed line from P to Q whose heads open in the plane
// of d = unit(Q - P) and N x d, sized for the view half-height h: a head at P and, unless single,
// one at Q, or, closer than four head lengths and not single, heads outside the points with
// tails. Coincident points take d from the fallback (or a perpendicular of N). The count.
int32_t buildArrowSegments(const double* P, const double* Q, const double* N, double* out, const double* fallback,
                           bool single, double h);

// The unit view direction under the cursor; false without a view.
bool viewDirectionUnderCursor(double* direction);
// An arrow from `from` towards the tip, its head at the tip and its shaft at most 0.4 of the view
// half-height; false (nothing added) when the points coincide.
bool addDirectionArrow(const double* tip, const double* from);
// An arrow 0.4 view half-heights long along the unit direction: from the point with its head at
// the far end, or double-headed and centred on the point. The segment count.
int32_t addVectorArrow(const double* point, const double* direction, bool oneSided);

// The cosmetic list of the display settings: append takes a reference; removing the last item
// and clearing release theirs.
void appendCosmetic(SpTcosmeticGRAPHIC* item);
bool removeLastCosmetic();
void clearCosmetics();
int32_t cosmeticCount();
