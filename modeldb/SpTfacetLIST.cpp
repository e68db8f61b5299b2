// The facet list: full and packed blocks, walkers, the checked append, queries, edits and the
// stored form.
#include "modeldb/SpTfacetLIST.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"
#include "modeldb/SpTpolyMESH.h"
#include "platform/os/BulkMemory.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace {

// Bounds a stored count from a source of unknown length (a pipe); blocks are only allocated as
// facets arrive, so this bounds the work, not the memory.
constexpr int32_t kMaxStoredFacets = 1 << 27;

// Packed blocks hold 2^17 triangles at most: 6 MB, three whole huge pages.
constexpr int32_t kMaxPackedShift = 17;
// The smallest packed block holds 2^6 = 64 triangles.
constexpr int32_t kMinPackedShift = 6;

// Goes through facetAt, so a packed list can be visited without being unpacked.
template <class F>
void forEachFacet(const SpTfacetLIST& list, F&& visit)
{
    for (int32_t n = 0; n < list.facetCount; ++n) visit(list.facetAt(n));
}

// Blocks come from bulk memory: a reader fills millions of records once, and in huge pages that
// costs a page fault per 2 MB instead of one per 4 KB (the faults were most of a binary read).
struct FacetBlockRelease {
    // Bulk memory has to go back through releaseBulk; the default delete[] of unique_ptr would not
    // match its allocation.
    void operator()(SpTfacetREC* block) const { qvxos::releaseBulk(block); }
};
using FacetBlock = std::unique_ptr<SpTfacetREC[], FacetBlockRelease>;

// Uninitialised records, as new[] leaves them.
FacetBlock newFacetBlock(int32_t step)
{
    // No constructor runs on the raw memory, so the record type has to stay trivially default
    // constructible. Whoever takes the block must write a record before reading it.
    static_assert(std::is_trivially_default_constructible_v<SpTfacetREC>);
    void* memory = qvxos::allocateBulk(size_t(step) * sizeof(SpTfacetREC));
    if (!memory) throw std::bad_alloc();
    return FacetBlock(static_cast<SpTfacetREC*>(memory));
}

struct PackedBlockRelease {
    void operator()(SpTpackedFACET* block) const { qvxos::releaseBulk(block); }
};
using PackedBlock = std::unique_ptr<SpTpackedFACET[], PackedBlockRelease>;

PackedBlock newPackedBlock(int32_t shift)
{
    static_assert(std::is_trivially_default_constructible_v<SpTpackedFACET>);
    // The shift is the block's size as a power of two: 6 asks for 64 records, 10 for 1024.
    void* memory = qvxos::allocateBulk(sizeof(SpTpackedFACET) << shift);
    if (!memory) throw std::bad_alloc();
    return PackedBlock(static_cast<SpTpackedFACET*>(memory));
}

void releasePackedBlocks(SpTbasicARRAY<SpTpackedFACET*>& blocks)
{
    // A borrowed array does not own its blocks, so they are left alone and just the array is
    // replaced.
    if (!blocks.borrowed)
        for (int32_t b = 0; b < blocks.count; ++b) qvxos::releaseBulk(blocks.items[b]);
    blocks = SpTbasicARRAY<SpTpackedFACET*>(4);
}

// Logs the reason, empties the list so that no half-read facets remain, and returns false so that
// a reader can return the call directly.
bool failRead(SpTfacetLIST& list, const char* what)
{
    msgLog.appendErrorTag().appendNarrowText("A polygon's facet list is damaged: ").appendNarrowText(what).appendNarrowText(".");
    msgLog.endLine();
    list.clear();
    return false;
}

} // namespace

SpTfacetLIST::SpTfacetLIST() : tolerance{kTolRelative, toleranceSettings.computationalAccuracy} {}

SpTfacetLIST::SpTfacetLIST(const SpTfacetLIST& other)
    : tolerance(other.tolerance), box(other.box), blocks(other.blocks.growStep), blockSize(other.blockSize),
      packed(other.packed), packedShift(other.packedShift)
{
    // Whole blocks are copied, not just the slots in use, so the capacity can be taken over
    // unchanged below.
    const int32_t step = other.blockStep();
    for (int32_t b = 0; b < other.blocks.count; ++b) {
        FacetBlock copy = newFacetBlock(step);
        std::copy(other.blocks.items[b], other.blocks.items[b] + step, copy.get());
        blocks.append(copy.release());
    }
    for (int32_t b = 0; b < other.packedBlocks.count; ++b) {
        PackedBlock copy = newPackedBlock(packedShift);
        std::copy(other.packedBlocks.items[b], other.packedBlocks.items[b] + (1 << packedShift), copy.get());
        packedBlocks.append(copy.release());
    }
    capacity = other.capacity;
    facetCount = other.facetCount;
}

SpTfacetLIST::~SpTfacetLIST() { clear(); }

// Returns the list to the unpacked, empty state, from which either full or packed blocks can be
// started. The tolerance and the block size are kept.
void SpTfacetLIST::clear()
{
    if (!blocks.borrowed)
        for (int32_t b = 0; b < blocks.count; ++b) qvxos::releaseBulk(blocks.items[b]);
    blocks = SpTbasicARRAY<SpTfacetREC*>(4);
    releasePackedBlocks(packedBlocks);
    packed = false;
    facetCount = 0;
    capacity = 0;
    SpTboxREC::initBox(&box, 3);
}

// Gives write access to a record, so a packed list is first turned into full records for good. The
// index is not checked against the count. With a step of 100, facet 250 is slot 50 of the third
// block.
SpTfacetREC* SpTfacetLIST::facet(int32_t n)
{
    unpackFacetList(*this);
    return blocks.items[n / blockStep()] + n % blockStep();
}

// ---- walkers ------------------------------------------------------------------------------

const SpTfacetREC* nextListFacet(SpTlistFACETiter& walker)
{
    if (!walker.list) return nullptr;
    const SpTfacetLIST& list = *walker.list;
    // The index moves on before it is used and stops at the facet count, so further calls after
    // the end keep returning null.
    if (walker.index < list.facetCount) ++walker.index;
    if (walker.index >= list.facetCount) return nullptr;
    if (!list.packed) return list.blocks.items[walker.index / list.blockStep()] + walker.index % list.blockStep();
    // A packed facet has no full record to point at, so it is expanded into the walker. The
    // returned pointer then shows the next facet after the following call.
    walker.held = list.facetAt(walker.index);
    return &walker.held;
}

// Walks the corners of the current facet and fetches the next facet once they are used up. An edge
// shared by two facets is returned for both. At the end it returns null, leaves the end pointer
// untouched and sets the edge counter to -1.
const double* nextListFacetEdge(SpTlistEDGEiter& walker, const double** end)
{
    ++walker.corner;
    if (!walker.current || walker.corner >= facetCornerCount(*walker.current)) {
        walker.current = nextListFacet(walker.facets);
        if (!walker.current) {
            walker.edgeCounter = -1;
            return nullptr;
        }
        walker.corner = 0;
    }
    // The modulo closes the outline: in a triangle the edge from corner 2 ends at corner (2 + 1) %
    // 3 = 0.
    const SpTfacetREC& f = *walker.current;
    *end = f.corner[(walker.corner + 1) % facetCornerCount(f)];
    ++walker.edgeCounter;
    return f.corner[walker.corner];
}

// ---- building -----------------------------------------------------------------------------

bool addFacet(SpTfacetLIST& list, const double* corners, int cornerCount, const double* normal)
{
    // Just triangles and quads are accepted, given as 9 or 12 consecutive doubles.
    if (cornerCount < 3 || cornerCount > 4) return false;
    SpTfacetREC f;
    if (cornerCount == 4)
        initQuadFacet(f, corners, corners + 3, corners + 6, corners + 9);
    else
        initTriangleFacet(f, corners, corners + 3, corners + 6);
    if (normal)
        std::memcpy(f.normal, normal, sizeof f.normal);
    else
        f.normal[0] = kFacetAbsent;
    return addFacetRecord(list, f);
}

bool addFacetRecord(SpTfacetLIST& list, const SpTfacetREC& facet)
{
    // The check uses the program's absolute accuracy, not the tolerance stored in the list.
    const SpTtolREC tol{kTolAbsolute, toleranceSettings.computationalAccuracy};
    SpTfacetREC* slot = nextFacetSlot(list);
    *slot = facet;
    int removed = -1;
    bool reversed = false;
    // The facet is checked in its slot. What checkFacet reports through removed and reversed is
    // not passed on to the caller.
    if (checkFacet(*slot, tol, &removed, &reversed)) return true;
    // A refused facet gives its slot back as a fresh block would hold it.
    *slot = emptyFacetRecord();
    // The refused facet is the last one, so lowering the count is enough; a block allocated for it
    // stays for the next facet.
    --list.facetCount;
    return false;
}

// The slot counts as a facet as soon as it is handed out, so the caller must fill it or lower the
// count again. Blocks do not move when others are added, so the pointer stays good while the list
// keeps its blocks.
SpTfacetREC* nextFacetSlot(SpTfacetLIST& list)
{
    unpackFacetList(list);
    if (list.facetCount >= list.capacity) {
        const int32_t step = list.blockStep();
        FacetBlock block = newFacetBlock(step);
        std::fill(block.get(), block.get() + step, emptyFacetRecord());
        list.blocks.append(block.release());
        list.capacity += step;
    }
    return list.facet(list.facetCount++);
}

// Reserves n consecutive facets in one go and returns the index of the first. Slots in new blocks
// are uninitialised, so the caller must write all n of them; a negative n reserves none.
int32_t takeFacetSlots(SpTfacetLIST& list, int32_t n)
{
    unpackFacetList(list);
    const int32_t first = list.facetCount;
    const int32_t end = first + std::max(n, 0);
    const int32_t step = list.blockStep();
    while (list.capacity < end) {
        FacetBlock block = newFacetBlock(step);
        // Just the tail beyond the reserved range is filled. With step 100, 90 facets, capacity
        // 100 and n = 150, the end is 240: the first new block gives 140 and needs no filling, the
        // second gives 40, so its slots 40 to 99 are filled.
        const int32_t firstUnused = end - list.capacity;
        if (firstUnused < step) std::fill(block.get() + firstUnused, block.get() + step, emptyFacetRecord());
        list.blocks.append(block.release());
        list.capacity += step;
    }
    list.facetCount = end;
    return first;
}

int32_t takePackedFacetSlots(SpTfacetLIST& list, int32_t n, int64_t expected)
{
    // Packed and full blocks don't mix: a list that already has full facets or blocks is refused
    // with -1.
    if (!list.packed && (list.facetCount > 0 || list.blocks.count > 0)) return -1;
    if (!list.packed) {
        list.packed = true;
        // The block size is fixed by the first call and later values of expected are ignored. It
        // is the smallest power of two that reaches expected, within the two limits: 1000 gives
        // shift 10, or 1024 triangles.
        list.packedShift = kMinPackedShift;
        while (list.packedShift < kMaxPackedShift && (int64_t(1) << list.packedShift) < expected) ++list.packedShift;
    }
    const int32_t first = list.facetCount;
    const int32_t end = first + std::max(n, 0);
    while (list.capacity < end) {
        PackedBlock block = newPackedBlock(list.packedShift);
        // The block is let go by its holder after the append, so it is still freed if the append
        // throws.
        list.packedBlocks.append(block.get());
        block.release();
        list.capacity += 1 << list.packedShift;
    }
    list.facetCount = end;
    return first;
}

void unpackFacetList(SpTfacetLIST& list)
{
    if (!list.packed) return;
    // Released however the unpacking ends.
    struct Held {
        SpTbasicARRAY<SpTpackedFACET*> blocks;
        ~Held() { releasePackedBlocks(blocks); }
    } held;
    held.blocks = std::move(list.packedBlocks);
    list.packedBlocks = SpTbasicARRAY<SpTpackedFACET*>(4);
    const int32_t count = list.facetCount, shift = list.packedShift;
    // Must be cleared before the loop, because nextFacetSlot calls this function again and would
    // otherwise start unpacking anew.
    list.packed = false;
    list.facetCount = 0;
    // The old capacity counted packed slots. Starting from zero makes nextFacetSlot allocate full
    // blocks.
    list.capacity = 0;
    // The high bits of n choose the block and the low bits the slot: with shift 6, facet 130 is
    // slot 2 of block 2.
    for (int32_t n = 0; n < count; ++n)
        *nextFacetSlot(list) = unpackFacetRecord(held.blocks.items[n >> shift][n & ((1 << shift) - 1)]);
}

// ---- queries ------------------------------------------------------------------------------

void facetListBox(const SpTfacetLIST& list, SpTboxREC* box)
{
    forEachFacet(list, [&](const SpTfacetREC& f) {
        // A triangle marks its missing fourth corner as absent, which ends the loop after three
        // corners.
        for (int k = 0; k < 4 && f.corner[k][0] != kFacetAbsent; ++k) extendBoxByPoint(box, f.corner[k]);
    });
}

SpTboxREC* polygonMeshWithBox(SpTfacetLIST& list)
{
    // The box is computed when first asked for and then kept. Code that moves corners has to empty
    // it, as transformFacetList does.
    if (list.box.isEmpty()) facetListBox(list, &list.box);
    return &list.box;
}

double shortestFacetListEdgeSquared(const SpTfacetLIST& list)
{
    // This value is returned unchanged for a list without facets.
    double best = DBL_MAX;
    SpTlistEDGEiter walker(&list);
    const double* end = nullptr;
    while (const double* start = nextListFacetEdge(walker, &end)) best = std::min(best, distanceSquared(start, end, 3));
    return best;
}

// Corners are counted per facet, so two triangles sharing an edge give 6, not 4.
int32_t facetListVertexCount(const SpTfacetLIST& list)
{
    int32_t n = 0;
    forEachFacet(list, [&](const SpTfacetREC& f) { n += facetCornerCount(f); });
    return n;
}

bool facetListVertex(const SpTfacetLIST& list, int32_t n, double* point)
{
    if (n < 0) return false;
    for (int32_t i = 0; i < list.facetCount; ++i) {
        const SpTfacetREC f = list.facetAt(i);
        const int corners = facetCornerCount(f);
        if (n < corners) {
            std::memcpy(point, f.corner[n], sizeof f.corner[n]);
            return true;
        }
        // The rest of n counts from the next facet. In a triangle followed by a quad, vertex 5
        // becomes 5 - 3 = 2, the quad's third corner.
        n -= corners;
    }
    return false;
}

void intersectLineFacetList(const SpTfacetLIST& list, const double* point, const double* direction, SpTvecARRAY& hits)
{
    const double e = toleranceSettings.computationalAccuracy;
    forEachFacet(list, [&](const SpTfacetREC& f) {
        // Skips facets whose plane is nearly parallel to the line. The dot product grows with the
        // length of the direction, so the limit describes an angle just for unit vectors.
        if (facetHasNormal(f) && std::fabs(dotProduct(f.normal, direction, 3)) < e) return;
        double hit[3];
        if (intersectLineFacet(f, point, direction, hit) < e) addDistinctPoint(hits, hit, e * e);
    });
}

// ---- edits --------------------------------------------------------------------------------

void reverseFacetList(SpTfacetLIST& list)
{
    for (int32_t n = 0; n < list.facetCount; ++n) {
        SpTfacetREC& f = *list.facet(n);
        reverseFacet(f);
        // Turning the corner order flips the facet's side, so a stored normal must flip too. An
        // absent normal is left alone to keep its mark intact.
        if (facetHasNormal(f))
            for (double& c : f.normal) c = -c;
    }
}

void transformFacetList(SpTfacetLIST& list, const SpTviewMATRIX& matrix)
{
    // Normals turn with the corners, or rotated facets would shade and pick with stale ones.
    for (int32_t n = 0; n < list.facetCount; ++n) transformFacet(*list.facet(n), matrix);
    // The old box no longer fits the moved corners; emptied, it is recomputed by the next
    // polygonMeshWithBox.
    SpTboxREC::initBox(&list.box, list.box.dimension);
}

// Hands the blocks over without copying a facet. What the target held is freed first, and the
// source ends up empty but keeps its tolerance and block size.
void moveFacetList(SpTfacetLIST& list, SpTfacetLIST& target)
{
    // Moving a list onto itself would otherwise clear its facets.
    if (&list == &target) return;
    target.clear();
    target.tolerance = list.tolerance;
    target.box = list.box;
    target.facetCount = list.facetCount;
    target.capacity = list.capacity;
    // Goes along with the blocks, because records must be found with the same step the blocks were
    // allocated with.
    target.blockSize = list.blockSize;
    target.blocks = std::move(list.blocks);
    list.blocks = SpTbasicARRAY<SpTfacetREC*>(4);
    target.packed = list.packed;
    target.packedShift = list.packedShift;
    target.packedBlocks = std::move(list.packedBlocks);
    list.packedBlocks = SpTbasicARRAY<SpTpackedFACET*>(4);
    list.packed = false;
    list.facetCount = 0;
    list.capacity = 0;
    SpTboxREC::initBox(&list.box, 3);
}

// ---- stored form --------------------------------------------------------------------------

bool writeFacetListNative(const SpTfacetLIST& list, SpTdbWRITEstream& out)
{
    // The head is tolerance mode, tolerance value, facet count and block size, in the order
    // readFacetListNative expects. Neither the box nor the packed state is written, so a packed
    // list comes back as full records.
    bool ok = out.writeValue(list.tolerance.mode) && out.writeValue(list.tolerance.value) &&
              out.writeValue(list.facetCount) && out.writeValue(list.blockSize);
    for (int32_t n = 0; ok && n < list.facetCount; ++n) ok = writeFacetNative(list.facetAt(n), out);
    return ok;
}

bool readFacetListNative(SpTfacetLIST& list, SpTdbREADstream& in)
{
    list.clear();
    SpTtolREC tol;
    int32_t count = 0, blockSize = 0;
    if (!in.readValue(tol.mode) || !in.readValue(tol.value) || !in.readValue(count) || !in.readValue(blockSize))
        return failRead(list, "short head");
    if ((tol.mode != kTolAbsolute && tol.mode != kTolRelative) || !std::isfinite(tol.value) || tol.value < 0.0)
        return failRead(list, "bad tolerance");
    if (blockSize < 0 || blockSize > SpTfacetLIST::kMaxBlockSize) return failRead(list, "bad block size");
    // Refuses an impossible count before any block is allocated for it.
    if (count < 0 || count > kMaxStoredFacets || !in.hasRoomFor(count, sizeof(SpTfacetREC)))
        return failRead(list, "facet count beyond the data");
    list.tolerance = tol;
    // Has to be set before the first slot is taken, since it decides how large the blocks are.
    list.blockSize = blockSize;
    for (int32_t n = 0; n < count; ++n)
        if (!readFacetNative(*nextFacetSlot(list), in)) return failRead(list, "short facet");
    return true;
}
