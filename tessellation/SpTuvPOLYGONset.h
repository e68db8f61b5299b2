// The polygon triangulation kernel: one closed polygon of the parameter plane, handed over vertex
// by vertex, becomes convex output polygons read back as triangle fans. Rings that cross or touch
// themselves are cut at their contacts first (CrossingRepair.cpp). Storage is kept between
// polygons and only reset.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "tessellation/SpTblockPOOL.h"

#include <cstdint>
#include <utility>
#include <vector>

struct SpTuvNODE;

struct SpTuvVERTEX {
    double uv[2] = {0.0, 0.0};
    void* source = nullptr;    // the client's record, or a dropped duplicate's
    SpTuvNODE* first = nullptr; // the ring node leaving this vertex
    // The scoring surface's point at uv, kept once evaluated: a notch scores many candidates.
    mutable double scored[3] = {0.0, 0.0, 0.0};
    mutable double scoredAt[2] = {0.0, 0.0};
    mutable bool hasScored = false;
};

// One directed edge of a ring.
struct SpTuvNODE {
    double dir[2] = {0.0, 0.0}; // unit vector from the start to the end vertex
    SpTuvVERTEX* end = nullptr;
    double turn = 0.0;             // cross(predecessor's dir, dir): sine of the left turn at the start
    SpTuvNODE* twinNext = nullptr; // the node that follows this node's twin
    SpTuvNODE* twin = nullptr;     // opposite node of the same diagonal; null on boundary edges
    uint32_t id = 0;
    bool unresolved = false; // no diagonal was found for the notch at the start vertex
};

// The client's answer on whether a new vertex repeats the previous one.
enum class SpTsamePOINT { distinct, same, sameReplace };
using SpTsamePointTEST = SpTsamePOINT (*)(const SpTuvVERTEX& previous, const SpTuvVERTEX& next, void* context);

// Scores a candidate diagonal on a surface instead of in the plane; DBL_MAX keeps the plane score.
// Corners: the notch V, the candidate T, V's next and previous vertices.
using SpTdiagonalSCORE = double (*)(const SpTuvVERTEX& V, const SpTuvVERTEX& T, const SpTuvVERTEX& next,
                                    const SpTuvVERTEX& previous, void* context);

class SpTuvPOLYGONset {
public:
    SpTuvPOLYGONset();
    SpTuvPOLYGONset(const SpTuvPOLYGONset&) = delete;
    SpTuvPOLYGONset& operator=(const SpTuvPOLYGONset&) = delete;

    // Starts a new polygon; keeps every block and array and the scoring surface.
    void reset();
    // Appends a vertex under the consecutive-duplicate rule of the same-point test.
    void addVertex(double u, double v, void* source);
    void finishPolygon();
    // The three vertices given since the reset as one output triangle as it stands, whatever way
    // it turns: a sliver the face keeps against its neighbours' sides.
    void finishTriangleAsIs();
    // Moves to the next output polygon; false after the last.
    bool nextUvPolygon();
    // Reads the output again from its first polygon.
    void rewindOutput()
    {
        currentIndex = -1;
        currentNode = nullptr;
    }
    // The current polygon's vertices in turn (the fan centre first); null after the last.
    SpTuvVERTEX* nextUvPolygonVertex();

    // Exact coincidence when no client test is set.
    void setSamePointTest(SpTsamePointTEST test, void* context)
    {
        samePoint = test;
        samePointContext = context;
    }
    void setScoring(SpTdiagonalSCORE score, void* context)
    {
        scoring = score;
        scoringContext = context;
    }
    // On a curved face points in line in uv need not be in line in 3-D: a diagonal grazing the
    // ring is then taken only when no other is valid.
    void setCurved(bool bent) { curved = bent; }
    int32_t vertexCount() const { return vertices.count; }
    int32_t outputCount() const { return output.count; }
    // Ids are 32-bit; the pair matrix of the crossing repair covers ids below this bound and
    // treats pairs beyond it as untested, so very large rings only lose the shortcut.
    static constexpr uint32_t kPairMatrixIds = 32768;

    // The ring operations (also used by the crossing repair).
    static SpTuvNODE* next(const SpTuvNODE* n) { return n->twin ? n->twin->twinNext : n->end->first; }
    static void setNext(SpTuvNODE* n, SpTuvNODE* successor);
    // Ring walks stop after as many steps as there are nodes, so a broken ring cannot hang them.
    SpTuvNODE* previous(SpTuvNODE* n) const;
    int32_t ringSize(SpTuvNODE* n) const;
    // 0 convex, 1 clockwise convex, 2 turns both ways, 3 flat.
    int classifyRing(SpTuvNODE* n) const;
    double doubledArea(SpTuvNODE* n) const;
    static bool insideCorner(const SpTuvNODE* t, const double* w);
    static bool notLeftOf(const SpTuvNODE* b, const double* w);
    // How evenly the diagonal from H to K splits the corners at both ends, from the unit
    // directions into and out of H and K along the ring; 0 for a diagonal along a ring edge.
    static double diagonalQuality(const double* H, const double* inH, const double* outH, const double* K,
                                  const double* inK, const double* outK);
    // Does the edge from S along n to n's end cross (or touch) the segment A-B?
    static bool segmentCrosses(const SpTuvNODE* n, const double* S, const double* A, const double* B);

private:
    struct Candidate {
        SpTuvNODE* node = nullptr;
        double score = 0.0;
    };
    struct Crossing {
        int32_t nStart = -1, nEnd = -1, bStart = -1, bEnd = -1, kind = 0;
    };
    struct Contact {
        SpTuvNODE* b = nullptr;
        SpTuvNODE* q = nullptr;
        double x[2] = {0.0, 0.0};
        Crossing rec;
    };
    class PairMatrix;

    SpTuvNODE* newNode();
    SpTuvVERTEX* newVertex(const double* uv, void* source);
    void buildRing();
    void cutIntoConvex(SpTuvNODE* ring);
    SpTuvNODE* findNotch(SpTuvNODE* x) const;
    SpTuvNODE* chooseDiagonal(SpTuvNODE* e, bool& abandon);
    double quality(SpTuvNODE* h, SpTuvNODE* hNext, SpTuvNODE* c, SpTuvNODE* cNext) const;
    bool validDiagonal(SpTuvNODE* a, SpTuvNODE* b) const;
    // Does a ring vertex other than its ends lie beside the diagonal, nearer than kGrazeShare of
    // its length?
    bool grazesRing(SpTuvNODE* a, SpTuvNODE* b) const;
    // New twin nodes after e and after t; returns the one after e.
    SpTuvNODE* linkDiagonal(SpTuvNODE* e, SpTuvNODE* t);
    SpTuvNODE* insertDiagonal(SpTuvNODE* e, SpTuvNODE* t);
    // A triangle ring whose corner lies clockwise beyond the computational accuracy of the
    // opposite side (a fold, not a flat piece).
    static bool foldedTriangle(const SpTuvNODE* x);
    void refineOutput();
    bool refineEntry(int32_t i);

    // Crossing and spike repair.
    void repairCrossings(SpTuvNODE* ring);
    bool findContact(SpTuvNODE* n, SpTuvNODE* p, SpTuvNODE* stop, PairMatrix* matrix, Contact& found) const;
    bool classifyContact(SpTuvNODE* n, SpTuvNODE* p, SpTuvNODE* b, SpTuvNODE* q, bool parallel, double t1,
                         double t2, Crossing& rec) const;
    static bool touchSkips(SpTuvNODE* n, SpTuvNODE* p, SpTuvNODE* b, SpTuvNODE* q, const Crossing& rec);
    // Returns the kind; c and d name the two rings; na, nb the ids whose marks pass on.
    int split(SpTuvNODE* n, SpTuvNODE* p, SpTuvNODE* b, SpTuvNODE* q, const double* x, const Crossing& rec,
              SpTuvNODE*& c, SpTuvNODE*& d, uint32_t& na, uint32_t& nb);
    SpTuvNODE* copyNode(const SpTuvNODE* n);
    SpTuvNODE* cutAtVertex(SpTuvNODE* x, SpTuvNODE* px, SpTuvNODE* y, SpTuvNODE* py);
    void reverseRing(SpTuvNODE* ring);
    bool repairStuckNotch(SpTuvNODE* b);
    bool removeSpike(SpTuvNODE* n, SpTuvNODE* p);
    void clearUnresolved(SpTuvNODE* ring);

    uint32_t nextId = 0;
    SpTblockPOOL<SpTuvNODE> nodes{10};
    SpTblockPOOL<SpTuvVERTEX> vertices{10};
    SpTbasicARRAY<SpTuvNODE*> pending{10};
    SpTbasicARRAY<SpTuvNODE*> output{10};
    SpTuvNODE* currentNode = nullptr;
    int32_t currentIndex = -1;
    SpTdiagonalSCORE scoring = nullptr;
    void* scoringContext = nullptr;
    bool curved = false;
    SpTbasicARRAY<Candidate> candidates{10};
    SpTsamePointTEST samePoint = nullptr;
    void* samePointContext = nullptr;
    // Work storage kept between polygons so that small polygons allocate nothing.
    std::vector<SpTuvNODE*> stack;
    std::vector<SpTuvNODE*> ringNodes;
    std::vector<std::pair<SpTuvVERTEX*, double>> reversal;
    std::vector<uint32_t> matrixWords;
};

class SpTgeomBSPLsrf;

// The scoring on a surface (context: the SpTgeomBSPLsrf): how evenly the diagonal V-T divides the
// 3-D angle between V's neighbours, 0 for an even split; DBL_MAX when a direction cannot be
// normalised or both angles vanish.
double diagonalScore(const SpTuvVERTEX& V, const SpTuvVERTEX& T, const SpTuvVERTEX& next,
                            const SpTuvVERTEX& previous, void* surface);
