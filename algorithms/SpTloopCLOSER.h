// The work record of the face-loop closer: one closing record per edge use with its two ends,
// the loop results, block pools that never move what they hand out, and the per-side end lists.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTgenLIST.h"

#include <cstdint>

class SpTdbEDGEuse;
class SpTdbLOOP;
class SpTdbMODEL;
class SpTdbVERTEX;
class SpTgeomBSPLsrf;
class SpTtolerances;
struct SpTclseEU;

// One end of a closing record.
struct SpTclseEND {
    SpTclseEU* owner = nullptr;
    // The neighbouring record's end this one meets (joined on both); null while open.
    SpTclseEND* joined = nullptr;
    int32_t side = -1;
    // The other side when the end lies at a corner.
    int32_t secondSide = -1;
};

// One edge use taken into the closer, or one it made. Copies keep their own ends' owner.
struct SpTclseEU {
    SpTclseEU() { resetToStart(); }
    SpTclseEU(const SpTclseEU& other) { *this = other; }
    SpTclseEU& operator=(const SpTclseEU& other);
    void resetToStart();

    // 1: walked against the use's direction (flipped when its loop is built).
    int32_t kind = 0;
    SpTdbEDGEuse* edgeUse = nullptr;
    SpTclseEND ends[2];
    int32_t side = -1;
    // side mod 2 of the side the use runs along; -1 along none.
    int32_t sideRunDirection = -1;
    uint8_t closed = 0;
    uint8_t made = 0;
};

// The end a record is entered by when walked as it stands, and the one it is left by.
SpTclseEND& headEnd(SpTclseEU& record);
SpTclseEND& tailEnd(SpTclseEU& record);
// The vertex at an end: the edge's start vertex for the first end, its end vertex for the second.
SpTdbVERTEX* endVertex(const SpTclseEND& end);
// The end's parameter point, its coordinate across each side it lies on set to the side's.
void endUv(const SpTclseEND& end, const SpTgeomBSPLsrf& surface, double* uv);

// One closed loop of records in walk order; the list owns its nodes, not the records.
struct SpTclseLOOP {
    void resetToStart();

    SpTgenLIST<SpTclseEU*> records;
    uint8_t boundaryLoop = 0;
};

// Elements in blocks of a fixed size, constructed a block at a time and never moved or freed
// singly, since ends, side lists and loop results point to them by address.
template <class T>
class SpTclsePOOL {
public:
    explicit SpTclsePOOL(int32_t size) : blockSize(size) {}
    ~SpTclsePOOL()
    {
        for (int32_t i = 0; i < blocks.count; ++i) delete[] blocks.items[i];
    }
    SpTclsePOOL(const SpTclsePOOL&) = delete;
    SpTclsePOOL& operator=(const SpTclsePOOL&) = delete;

    // The next element; a new block only when every slot is handed out.
    T* take()
    {
        if (used == available) {
            if (blockSize < 1) blockSize = 1;
            blocks.append(new T[static_cast<size_t>(blockSize)]);
            available += blockSize;
        }
        T* element = &at(used);
        ++used;
        return element;
    }
    T& at(int32_t i) { return blocks.items[i / blockSize][i % blockSize]; }
    // Hands the same elements out again from the first, at their start values.
    void reset()
    {
        for (int32_t i = 0; i < used; ++i) at(i).resetToStart();
        used = 0;
    }

    int32_t used = 0;
    SpTbasicARRAY<T*> blocks{4};
    int32_t available = 0;
    int32_t blockSize;
};

class SpTloopCLOSER {
public:
    // n: the number of edge uses the closer will take in (never fewer). The side kinds (four, as in
    // the surface's boundary status), surface, model and tolerance record are the caller's and
    // must outlive the closer. Nothing is allocated here.
    SpTloopCLOSER(int32_t n, const int32_t* sideKinds, SpTgeomBSPLsrf* surface, SpTdbMODEL* model,
                  double tolerance3d, const double* directionTolerances, SpTtolerances* tol);
    SpTloopCLOSER(const SpTloopCLOSER&) = delete;
    SpTloopCLOSER& operator=(const SpTloopCLOSER&) = delete;

    // ---- the closing (LoopCloserWalks.cpp) ----
    // Records for every use of the loops in list and ring order, seam uses marked with the side
    // parity of the seam they run along, each loop's ends joined where they meet or placed on
    // the side they reach; false when the record array is full.
    bool collectEdgeUses(const SpTgenLIST<SpTdbLOOP*>& loops);
    // The ends on each side in loop direction along it, the seam records, and the open ends on
    // no side.
    void sortEndsBySide();
    // 0 generic, 1 one closed direction, 2 that and a pole, 3 one pole, 4 one closed direction
    // and two poles, 5 closed both ways, 6 two poles; with the closed direction (0 across sides
    // 0 and 2, 1 across 1 and 3) and the last collapsed side.
    int classifySides(int* seamDirection, int* collapsedSide) const;
    // The configuration's walks, each into a new loop result, with orientation choice 0 or 1:
    // true when every walk closed and every seam record was taken.
    bool closeByClass(int configuration, int choice, int seamDirection, int collapsedSide);
    // After a reset: collect and sort again, then the configuration's walks with choice 0 or 1.
    bool retryClose(const SpTgenLIST<SpTdbLOOP*>& loops, int seamDirection, int collapsedSide, int configuration);
    bool retryCloseAlternate(const SpTgenLIST<SpTdbLOOP*>& loops, int seamDirection, int collapsedSide,
                             int configuration);

    // The next record of the record array at its start values, or null when the array is full:
    // the array is allocated once, with room for n records, and never moves.
    SpTclseEU* takeRecord();
    // No gap: no free end and no end on any side.
    bool foundNoGap() const;
    // Every side-run record was taken into a loop.
    bool allSideRunsClosed() const;
    // Releases the edge uses of the made records (bridges, then side runs, each from the last) and
    // empties the loop results; the pools keep their used counts.
    void releaseNewTopology();
    // releaseNewTopology, then every record back to its start values and every list and pool empty;
    // no storage is freed, so the next attempt gets the same addresses.
    void reset();

    SpTbasicARRAY<SpTclseEU> records;
    SpTbasicARRAY<SpTclseEND*> sideEnds[4];
    SpTbasicARRAY<SpTclseEU*> sideRuns;
    SpTbasicARRAY<SpTclseEND*> freeEnds;
    SpTclsePOOL<SpTclseLOOP> loopResults;
    SpTclsePOOL<SpTclseEU> madeSideRuns;
    SpTclsePOOL<SpTclseEU> madeBridges;
    int32_t walkStepLimit;
    SpTdbMODEL* model;
    const int32_t* sideKinds;
    SpTgeomBSPLsrf* surface;
    double tolerance3d;
    double directionTolerances[2];
    int32_t sideStepCount = 0;
    SpTtolerances* tol;

private:
    struct Walk;
    enum class Step { closed, failed, atSide };
    bool closeAgain(const SpTgenLIST<SpTdbLOOP*>& loops, int seamDirection, int collapsedSide, int configuration,
                    int choice);
    bool closeAt(int configuration, int choice, int seamDirection, int collapsedSide);
    void classifyLoopEnds(int first, int count);
    void placeJoin(SpTclseEU& a, SpTclseEU& b);
    bool snapToCollapsedSide(double* e, double* s, int* side) const;
    SpTclseLOOP* newChain(Walk& walk);
    Step followLoop(Walk& walk, SpTclseEND* from, SpTclseEND** stop, int* side);
    bool closeFromEnd(SpTclseEND* start);
    bool closeFreeEnds(int choice);
    bool closeSideEnds(int side, int from);
    bool closeSeamPair(int lower);
    bool closeAlongSeamSides();
    bool walkSides(Walk& walk, SpTclseEND* from, int side, int stopSide, SpTclseEND** reached);
    bool walkSeamSide(Walk& walk, SpTclseEND* from, int side, int stopSide, SpTclseEND** reached);
    bool walkCollapsedSide(Walk& walk, SpTclseEND* from, int side, SpTclseEND** reached);
    // One record along the side towards the limit: a seam record at the end's vertex that stays
    // short of it, else a new seam edge to the nearest seam end before it or to the limit's vertex
    // (the corner's when none is given). Returns the record's tail; null when none can be made.
    SpTclseEND* stepAlongSeam(Walk& walk, SpTclseEND* current, int side, const double* limit,
                              SpTdbVERTEX* limitVertex, int corner);
    bool followSeamSide(Walk& walk, SpTclseEND* from, SpTclseEND* to, int side);
    SpTclseEND* followSideToCorner(Walk& walk, SpTclseEND* from, int side);
    SpTclseEU* findSeamItemAt(SpTdbVERTEX* vertex, int side, SpTclseEND** entry);
    bool nearestSeamEndBetween(const double* from, const double* to, int side, SpTdbVERTEX** vertex, double* at);
    SpTclseEND* nextEndOnSide(int side, const SpTclseEND* from, const SpTclseEND* target);
    SpTclseEU* addSeamEdge(int side, SpTdbVERTEX* v1, double c, SpTdbVERTEX* v2, double d);
    SpTclseEU* addPoleUse(SpTdbVERTEX* vertex, const double* from, const double* to, int side);
    SpTdbVERTEX* findCornerVertex(int corner);
    void appendToChain(Walk& walk, SpTclseEU* record, SpTclseEND* entry);
    double along(const SpTclseEND& end, int side) const;

    int32_t m_capacity;
};
