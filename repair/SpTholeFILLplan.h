// Fill plans of hole ends (SpTholeFILLplan): which loops of the faces around a rim lose their rim
// uses and what closes the opening; and the fills that apply them under a topology backup.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

class SpTaholeEND;
class SpTahole;
class SpTdbBACKUPmaster;
class SpTdbEDGEuse;
class SpTdbFACE;
class SpTdbLOOP;
class SpTgeomBSPLcrv;
class SpTtolerances;

using SpTrimUSEset = std::unordered_set<const SpTdbEDGEuse*>;
class SpTdbVERTEX;
class SpTgeomBSPLsrf;
template <class T> struct SpTlistNODE;

// A new edge across the opening of a rim over four or more faces, between two consecutive faces
// (an end face or a merged pair). The ring nodes are those of the uses just outside the rim at
// each corner; keptSide: the kept face of the pair beside it is the one at first + i.
struct SpTholeBRIDGE {
    SpTdbVERTEX* start = nullptr;
    SpTlistNODE<SpTdbEDGEuse*>* startNode = nullptr;
    SpTdbVERTEX* end = nullptr;
    SpTlistNODE<SpTdbEDGEuse*>* endNode = nullptr;
    uint8_t keptSide = 0;
};

// Two faces on one surface that become one face on a covering patch.
struct SpTholeMERGEpair {
    SpTrefHOLDER<SpTgeomBSPLsrf> surface;
    int kept = -1;
    int removed = -1;
};

class SpTholeFILLplan {
public:
    SpTholeFILLplan() = default;
    ~SpTholeFILLplan() { reset(); }
    SpTholeFILLplan(const SpTholeFILLplan&) = delete;
    SpTholeFILLplan& operator=(const SpTholeFILLplan&) = delete;

    // n null loops, n empty chains, n / 2 empty curve slots.
    void init(int n);
    void reset();
    bool isEmpty() const { return faceCount == 0; }
    // Changes the topology as planned; *merged gets a one-face plan's loop that keeps other uses.
    bool apply(SpTdbLOOP** merged, SpTtolerances& tol);

    int faceCount = 0;
    std::vector<SpTdbLOOP*> loops;
    std::vector<SpTbasicARRAY<SpTdbEDGEuse*>> chains;
    SpTrefARRAY<SpTgeomBSPLcrv> curves{2};
    SpTrefHOLDER<SpTgeomBSPLcrv> firstPcurve;
    SpTrefHOLDER<SpTgeomBSPLcrv> secondPcurve;
    int reversed = 0;
    std::vector<SpTholeBRIDGE> bridges;
    std::vector<SpTholeMERGEpair> mergedPairs;
    int firstEndFace = -1;
    int secondEndFace = -1;
    // The end the plan was built for, to name it when applying fails.
    int32_t endIndex = -1;

private:
    bool applyOneFace(SpTdbLOOP** merged);
    bool applyTwoFaces();
    bool applyMultiFace(SpTtolerances& tol);
};

// Fills the loops and chains of a plan sized by init: one contiguous run of rim uses per loop.
bool collectRimChains(const std::vector<SpTdbLOOP*>& loops, const SpTrimUSEset& rimUses, SpTholeFILLplan& plan);
// The opening where a rim crosses the common edge of two faces, closed by one new edge along the
// intersection of their surfaces.
bool planTwoFaceFill(const std::vector<SpTdbLOOP*>& loops, const SpTrimUSEset& rimUses, SpTholeFILLplan& plan,
                     SpTtolerances& tol, double bodySize);

class SpTanalySRF;
// The opening of a rim across an even number (4 or more) of faces, closed by merging the mirrored
// pairs on covering patches and by bridge edges between consecutive faces.
bool planMultiFaceFill(const std::vector<SpTdbLOOP*>& loops, const SpTrimUSEset& rimUses, SpTholeFILLplan& plan,
                       SpTtolerances& tol, double bodySize);
// Groups of face indices (ascending, in creation order) whose analytic forms are one surface;
// faces without a form, or matching no other, are in no group.
void groupFacesBySurface(const std::vector<SpTanalySRF*>& forms, const std::vector<double>& extents,
                         std::vector<std::vector<int>>& groups, SpTtolerances& tol);
// The two opposite faces of a rim across n (even, 4 or more) faces between which the others pair
// up in mirror on common surfaces; false when there are none. End faces found as two opposed
// members of a group leave it.
bool chooseEndFaces(int n, std::vector<std::vector<int>>& groups, int& first, int& second,
                    const std::vector<SpTanalySRF*>& forms);

struct SpTtupleARRAY;
// Whether the traced points (after the first) all lie within the distance of the edge before the
// use in its loop, when that edge is the common edge of the two faces: a trace that found the old
// edge instead of the opening.
bool runsAlongExistingEdge(SpTdbEDGEuse* use, const SpTdbFACE* a, const SpTdbFACE* b, SpTtupleARRAY& points,
                           double distance, SpTtolerances& tol, double bodySize);

struct SpTorientedSRF;
// The new edge curve across an opening from A to B along the intersection of the two surfaces
// (a new curve, count 0), or null: a chord too short, a failed trace, or a trace that follows
// the old edge beside the neighbour use (the use just outside the rim at A).
SpTgeomBSPLcrv* traceOpeningCurve(const SpTorientedSRF& first, const SpTorientedSRF& second, const double* A,
                                  const double* B, SpTdbEDGEuse* neighbour, SpTtolerances& tol, double bodySize);

// The topology backups the fills made and the ones they restored, for the benchmarks: a trial fill
// takes one backup and puts the body back from it.
struct SpTholeBACKUPcount {
    int64_t made = 0;
    int64_t restored = 0;
};
extern SpTholeBACKUPcount holeBackupCount;

// -1 when every end was filled (the hole's faces leave the body), else the failing end's index
// with the body as it was.
int fillHoleWithBackup(SpTahole& hole, SpTaholeEND* const* ends, int32_t endCount, SpTtolerances& tol,
                       double bodySize);
// Whether the fill would succeed; the body is always restored.
bool trialFillHole(SpTahole& hole, SpTaholeEND* const* ends, int32_t endCount, SpTtolerances& tol, double bodySize);
int fillHoleEnds(SpTaholeEND* const* ends, int32_t endCount, SpTdbBACKUPmaster& backup,
                 std::vector<SpTholeFILLplan>& plans, int32_t& used, SpTtolerances& tol, double bodySize);
