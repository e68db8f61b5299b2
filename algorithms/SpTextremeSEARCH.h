// The extreme-point search record shared by the extents, the extremes along a direction and the
// closest point of an entity: candidates kept per direction row, the rows' extremes and best
// candidates, the pool of instance paths the candidates refer to, and the rules of registering.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "geometry/SpTboxREC.h"

#include <cstdint>
#include <memory>
#include <vector>

class SpTdbEDGE;
class SpTdbENTITY;
class SpTdbFACE;
class SpTdbLCS;
class SpTdbPOLYGON;
class SpTdrawPATH;
class SpTtolerances;
class SpTviewMATRIX;

// Rows: 0 -X, 1 -Y, 2 -Z (smallest coordinate), 3 +X, 4 +Y, 5 +Z (largest); bit 1 << row.
inline constexpr int kExtremeRows = 6;
inline constexpr int kAllExtremeRows = 63;
// Direction and distance mode use rows 0 and 3 only.
inline constexpr int kReferenceRows = 9;
inline constexpr int kPathsPerBlock = 20;

enum : int32_t {
    kCandPoint = 0,
    kCandVertex = 1,
    kCandCurve = 2,
    kCandCompositeSegment = 3,
    kCandEdge = 4,
    kCandSurface = 5,
    kCandFace = 6,
    kCandPolygonVertex = 7,
    kCandFacet = 8,
};

struct SpTextremeCAND {
    int32_t kind = kCandPoint;
    SpTdbENTITY* entity = nullptr; // not owned
    double p1 = 0.0;
    double p2 = 0.0;
    double value = 0.0;
    int32_t path = -1;
};

// Kinds whose value is final: points, vertices, polygon vertices and facet points.
bool isFinalCandidateKind(int32_t kind);
// The segment a composite-curve candidate names (its p2 read with a margin against rounding).
int candidateSegmentIndex(const SpTextremeCAND& cand);

class SpTextremeSEARCH {
public:
    SpTextremeSEARCH();
    SpTextremeSEARCH(const SpTextremeSEARCH&) = delete;
    SpTextremeSEARCH& operator=(const SpTextremeSEARCH&) = delete;
    ~SpTextremeSEARCH();

    // The row's current extreme: the box's minimum for rows 0-2, its maximum for rows 3-5.
    double& extreme(int row) { return row < 3 ? extremes.minCorner[row] : extremes.maxCorner[row - 3]; }
    // The path of a slot, null for -1 or a slot never made.
    SpTdrawPATH* pathOfSlot(int32_t slot) const;
    int32_t slotCount() const { return slotCounts.count; }

    SpTdbLCS* lcs = nullptr; // not owned
    SpTbasicARRAY<SpTextremeCAND> rows[kExtremeRows];
    SpTboxREC extremes{3};
    SpTbasicARRAY<int32_t> slotCounts{20};
    int32_t currentSlot = -1;
    SpTextremeCAND best[kExtremeRows];
    const double* reference = nullptr; // not owned: a direction or the reference point
    uint8_t distanceMode = 0;
    SpTdbFACE* face = nullptr; // not owned
    SpTdbEDGE* edge = nullptr; // not owned
    // Curves, surfaces and faces the producers sampled, and those their box put beyond reach.
    int32_t sampledEntities = 0;
    int32_t entitiesBeyondReach = 0;

private:
    friend void initExtremeSearch(SpTextremeSEARCH&, SpTdbLCS*);
    friend void setCurrentPathSlot(SpTextremeSEARCH&, const SpTdrawPATH*);
    // Blocks of kPathsPerBlock paths; a block never moves once made.
    std::vector<std::unique_ptr<SpTdrawPATH[]>> m_pathBlocks;
};

// Empties the record for a new search in the frame of the coordinate system (the world for null).
void initExtremeSearch(SpTextremeSEARCH& search, SpTdbLCS* lcs);
// The rows of the mask in which box B falls short of box A by more than a margin (a tenth of A's
// extent on the axis, else of B's, at least the search tolerance).
int extremeImprovementMask(int mask, const SpTboxREC& a, const SpTboxREC& b, const SpTtolerances& tol);
int extremesOutOfReach(SpTextremeSEARCH& search, int mask, const SpTboxREC& box, const SpTtolerances& tol);
// Gives back the slots of the row's candidates and empties it; the row's extreme stays.
void clearExtremeRow(SpTextremeSEARCH& search, int row);
// The occurrence now visited: a free slot (or a new one) takes a copy of the path; a null or
// empty path means none.
void setCurrentPathSlot(SpTextremeSEARCH& search, const SpTdrawPATH* path);
void attachCandidatePath(SpTextremeCAND& cand, SpTextremeSEARCH& search);
// One point entity or vertex per row of the mode's rows (null entities skipped): a row the values
// box clearly beats is cleared first; a value strictly better than the row's extreme is added and
// becomes the extreme and the best.
void registerPointExtremes(SpTextremeSEARCH& search, const SpTboxREC& values, SpTdbENTITY* const entities[6],
                           const SpTdrawPATH* const paths[6], const SpTtolerances& tol);
// The same for polygon vertices (kind 7, the vertex index in parameter 1, 1.0 in parameter 2).
struct SpTpolyVERTEXref {
    SpTdbPOLYGON* polygon = nullptr;
    int32_t vertex = -1;
};
void registerPolygonVertexExtremes(SpTextremeSEARCH& search, const SpTboxREC& values,
                                   const SpTpolyVERTEXref vertices[6], const SpTdrawPATH* const paths[6],
                                   const SpTtolerances& tol);
// The candidates of one entity, per row in its own order, with its best box: rows the entity
// clearly beats are cleared first; candidates not marked discarded are added under the current
// slot, and a strictly better value makes the extreme and the best.
struct SpTentityCANDIDATE {
    double p1 = 0.0;
    double p2 = 0.0;
    double value = 0.0;
    bool discarded = false;
};
void registerEntityCandidates(SpTextremeSEARCH& search, int mask, const std::vector<SpTentityCANDIDATE> rows[6],
                              const SpTboxREC& entityBest, int32_t kind, SpTdbENTITY* entity, int segment,
                              const SpTtolerances& tol);
// The candidate's point in world coordinates (its path's transform applied, not the coordinate
// system); false for a kind or entity that gives none. A facet candidate gives its point nearest
// the record's reference point (none without one).
bool evalExtremeCandidatePoint(const SpTextremeCAND& cand, const SpTextremeSEARCH& search, double* point);
// The inverse of a placement, the identity when it cannot be inverted.
SpTviewMATRIX inverseOrIdentity(const SpTviewMATRIX& m);
// Among the row's candidates within x of its extreme, the one nearest the point (the first of
// equal distances); the row's best when none.
const SpTextremeCAND& nearestExtremeCandidate(const SpTextremeSEARCH& search, int row, const double* point,
                                              double x);
