// The work record of the face-loop closer: one closing record per edge use with its two ends,
// the loop results, block pools that never move what they hand out, and the per-side end lists.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTgenLIST.h"

#include <cstdint>

class SpTdbEDGEuse;
class SpTdbMODEL;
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

    // The next record of the record array at its start values, or null when the array is full:
    // the array is allocated once, with room for n records, and never moves.
    SpTclseEU* takeRecord();
    // No gap: no free end and no end on any side.
    bool foundNoGap() const;
    // Every side-run record was taken into a loop.
    bool allSideRunsClosed() const;
    // Releases the edge uses of the made records (bridges, then side runs, each from the last) and
    // empties the loop results; the pools keep their used counts.
    void discardResults();
    // discardResults, then every record back to its start values and every list and pool empty;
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
    int32_t m_capacity;
};
