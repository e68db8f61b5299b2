// The facet list: loose facet records in fixed blocks, so a stored facet never moves, or packed
// single-precision triangles, with its walkers, the checked facet append, box, queries, edits and
// the checked stored form.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTfacetREC.h"

#include <cstdint>

struct SpTvecARRAY;

// A triangle whose normal and corners all hold single-precision values (a binary mesh file's
// facet after its check, in the file's order), in 48 bytes where its full record takes 120: the
// full record is each value widened and the fourth corner absent.
struct SpTpackedFACET {
    float normal[3];
    float corner[3][3];
};
static_assert(sizeof(SpTpackedFACET) == 48);

inline SpTfacetREC unpackFacetRecord(const SpTpackedFACET& p)
{
    SpTfacetREC f;
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) f.corner[k][j] = double(p.corner[k][j]);
    f.corner[3][0] = kFacetAbsent;
    f.corner[3][1] = f.corner[3][2] = 0.0;
    for (int j = 0; j < 3; ++j) f.normal[j] = double(p.normal[j]);
    return f;
}

class SpTfacetLIST {
public:
    // Largest block a creator or a file may ask for.
    static constexpr int32_t kMaxBlockSize = 16384;

    // Relative tolerance at the current computational accuracy, blocks of 10.
    SpTfacetLIST();
    // Deep copy: every block, the counts, the tolerance and the box.
    SpTfacetLIST(const SpTfacetLIST& other);
    SpTfacetLIST& operator=(const SpTfacetLIST&) = delete;
    ~SpTfacetLIST();

    // Facet n lives in block n / b at slot n mod b (a block size of 0 counts as 1).
    int32_t blockStep() const { return blockSize > 0 ? blockSize : 1; }
    // Facet n's record in its slot, for editing: a packed list is made full records first.
    SpTfacetREC* facet(int32_t n);
    // A copy of facet n (below the capacity), whichever form the list holds.
    SpTfacetREC facetAt(int32_t n) const
    {
        if (packed) return unpackFacetRecord(packedBlocks.items[n >> packedShift][n & ((1 << packedShift) - 1)]);
        return blocks.items[n / blockStep()][n % blockStep()];
    }
    // Frees every block and empties the list (the box too).
    void clear();

    SpTtolREC tolerance;
    SpTboxREC box{3};
    int32_t facetCount = 0;
    SpTbasicARRAY<SpTfacetREC*> blocks{4};
    int32_t capacity = 0;
    int32_t blockSize = 10;
    // Packed triangles in blocks of 2^packedShift, held in place of the full records; capacity
    // then counts packed slots. Every edit, and every append of a full record, unpacks the list.
    bool packed = false;
    int32_t packedShift = 0;
    SpTbasicARRAY<SpTpackedFACET*> packedBlocks{4};
};

// ---- walkers ------------------------------------------------------------------------------
struct SpTlistFACETiter {
    explicit SpTlistFACETiter(const SpTfacetLIST* l = nullptr) : list(l) {}
    const SpTfacetLIST* list;
    int32_t index = -1;
    // A packed list's current facet, which nextListFacet points to.
    SpTfacetREC held;
};
struct SpTlistEDGEiter {
    explicit SpTlistEDGEiter(const SpTfacetLIST* l = nullptr) : facets(l) {}
    SpTlistFACETiter facets;
    int32_t corner = -1;
    int32_t edgeCounter = -1;
    const SpTfacetREC* current = nullptr;
};
// The next facet, valid until the walker moves on; null after the last.
const SpTfacetREC* nextListFacet(SpTlistFACETiter& walker);
// The start corner of the next facet side (end corner through `end`), or null at the end.
const double* nextListFacetEdge(SpTlistEDGEiter& walker, const double** end);

// ---- building -----------------------------------------------------------------------------
// 3 or 4 corners (x, y, z each) and a normal or none; false when the facet check refuses it.
bool addFacet(SpTfacetLIST& list, const double* corners, int cornerCount, const double* normal);
// A whole record (corners, the fourth's x absent for a triangle, normal or absent) checked as
// addFacet checks it, in its slot: readers of millions of facets build no second copy.
bool addFacetRecord(SpTfacetLIST& list, const SpTfacetREC& facet);
// The next slot (a new block when the blocks are full); the facet count grows by one.
SpTfacetREC* nextFacetSlot(SpTfacetLIST& list);
// n more slots for a writer that fills every one of them: they are not cleared first (for a
// reader of millions of facets, clearing them was a second pass over all that memory), while the
// slots past them in a new block hold empty records as nextFacetSlot leaves them. The facet
// count grows by n; the first new index is returned.
int32_t takeFacetSlots(SpTfacetLIST& list, int32_t n);
// The same in packed form, for an empty or packed list: n more packed slots, not cleared, in
// blocks of a power of two near the facets expected (a block of 2^17 at most: 6 MB, three huge
// pages). The facet count grows by n; the first new index is returned.
int32_t takePackedFacetSlots(SpTfacetLIST& list, int32_t n, int64_t expected);
inline SpTpackedFACET* packedFacetSlot(const SpTfacetLIST& list, int32_t n)
{
    return list.packedBlocks.items[n >> list.packedShift] + (n & ((1 << list.packedShift) - 1));
}
// A packed list as full records, the same values in the same order; nothing for a full list.
void unpackFacetList(SpTfacetLIST& list);

// ---- queries ------------------------------------------------------------------------------
// Extends the box by every present corner.
void facetListBox(const SpTfacetLIST& list, SpTboxREC* box);
// The list's own box, computed when empty.
SpTboxREC* polygonMeshWithBox(SpTfacetLIST& list);
double shortestFacetListEdgeSquared(const SpTfacetLIST& list);
int32_t facetListVertexCount(const SpTfacetLIST& list);
// Corner n counted facet by facet into point; false at or beyond the last.
bool facetListVertex(const SpTfacetLIST& list, int32_t n, double* point);
void intersectLineFacetList(const SpTfacetLIST& list, const double* point, const double* direction, SpTvecARRAY& hits);

// ---- edits --------------------------------------------------------------------------------
// Corner order reversed, present normals negated.
void reverseFacetList(SpTfacetLIST& list);
// Present corners as points and present normals as normals; the box is emptied.
void transformFacetList(SpTfacetLIST& list, const SpTviewMATRIX& matrix);
// The target takes everything but this list's tolerance; this list is left empty.
void moveFacetList(SpTfacetLIST& list, SpTfacetLIST& target);

// ---- stored form --------------------------------------------------------------------------
bool writeFacetListNative(const SpTfacetLIST& list, SpTdbWRITEstream& out);
// Fails (list left empty) on a damaged head or a short read.
bool readFacetListNative(SpTfacetLIST& list, SpTdbREADstream& in);
