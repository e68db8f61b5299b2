// Cosmetic graphics: counted marks drawn over the model (pick markers, line figures, extent boxes,
// arcs and occurrence highlights) that the display settings' cosmetic list holds, the list
// operations the argument methods use, and the arrowed lines the operations and measures build.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"
#include "modeldb/SpTdrawPATH.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class SpTboxREC;
class SpTcolor;
class SpTdbENTITY;
class SpTdbLCS;

enum SpTcosmeticKIND : int32_t {
    kCosmeticPoint = 0,
    kCosmeticExactPoint = 1,
    kCosmeticLead = 2,
    kCosmeticBox = 3,
    kCosmeticArc = 4,
    kCosmeticEntity = 5,
};

class SpTcosmeticGRAPHIC : public SpTrCOUNT {
public:
    explicit SpTcosmeticGRAPHIC(int32_t graphicKind) : kind(graphicKind) {}
    // Drawn in the colour given (the entity highlight takes its own), by the frame drawing's
    // hook for the kinds here.
    virtual void draw(SpTcolor* color);

    const int32_t kind;
};
using SpTcosmeticLIST = SpTbasicARRAY<SpTcosmeticGRAPHIC*>;

// A picked point on a curve or surface.
class SpTcosmeticPOINT : public SpTcosmeticGRAPHIC {
public:
    explicit SpTcosmeticPOINT(const double* at, int32_t graphicKind = kCosmeticPoint);
    double point[3];
};

// A picked point that is exact: a point entity, a vertex, a polygon vertex; drawn as a cross.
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

// The twelve edges of a box, given in an LCS's coordinates or in world ones. The corners are
// kept in the order of their outline: 0 to 7 are (min,min,min), (min,min,max), (max,min,min),
// (max,min,max), (max,max,min), (max,max,max), (min,max,min), (min,max,max).
class SpTcosmeticBBOX : public SpTcosmeticGRAPHIC {
public:
    SpTcosmeticBBOX(const SpTboxREC& box, const SpTdbLCS* lcs);
    double corners[8][3];
};

// An arc about a centre in the plane of the unit axes U and V from angle a0 to a1 (radians),
// sampled for the view half-height at construction. The points are kept and drawn as one strip
// rather than compiled into a display list: an arc may be made or released with no GL context
// current (batch runs, a model reset), where a list could not be made or would delete another.
class SpTcosmeticARC : public SpTcosmeticGRAPHIC {
public:
    SpTcosmeticARC(const double* centre, const double* U, const double* V, double radius, double a0, double a1);
    // The number of points of an arc of that sweep and radius at half-height h (at least 5).
    static int32_t sampleCount(double radius, double a0, double a1, double h);
    int32_t pointCount() const { return int32_t(strip.size() / 3); }
    std::vector<double> strip;
};

// One occurrence of an entity highlighted in the fourth cycle colour at double line width, with
// the depth test (less-or-equal) when asked; the entity is not counted.
class SpTcosmeticENT : public SpTcosmeticGRAPHIC {
public:
    SpTcosmeticENT(SpTdbENTITY* shown, const SpTdrawPATH* occurrence, int32_t depthTested);
    SpTdbENTITY* entity;
    SpTdrawPATH path;
    int32_t depthTest;
};

// The GL drawing of the kinds above lives with the frame drawing, which fills `drawItem`
// (connectCosmeticDrawing), so that executables without GL make and keep cosmetics. The highlight
// geometry of an entity is drawn by its owner above the display (the repair layer fills
// `drawEntityHighlight`); unset, an occurrence highlight draws nothing.
struct SpTcosmeticHOOKS {
    void (*drawItem)(SpTcosmeticGRAPHIC& item, SpTcolor* color) = nullptr;
    void (*drawEntityHighlight)(SpTdbENTITY* entity, bool depthOff) = nullptr;
};
extern SpTcosmeticHOOKS cosmeticHooks;
// Releases, from the highest index down, the occurrence highlights of the entity on a path equal
// to the given one; a null entity: every occurrence highlight.
void removeEntityHighlights(SpTcosmeticLIST& list, const SpTdbENTITY* entity, const SpTdrawPATH* path);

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
// A measuring line from P to Q with a head at Q and, unless single, one at P (heads outside with
// tails when the points are close); the segment count, or 8 with nothing added when P and Q
// coincide.
int32_t addMeasureArrow(const double* P, const double* Q, bool single);
// A plain segment from P to Q pulled in by 0.02 view half-heights at each end; nothing when the
// points are closer than 0.05 half-heights.
void addInsetSegment(const double* P, const double* Q);

// The cosmetic list of the display settings: append takes a reference; removing the last item
// and clearing release theirs.
void appendCosmetic(SpTcosmeticGRAPHIC* item);
bool removeLastCosmetic();
void clearCosmetics();
int32_t cosmeticCount();
