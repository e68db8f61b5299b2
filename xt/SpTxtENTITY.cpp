// The XT node base: reference fields and their families, field reading by name, the shared
// field rules, and the node factory.
#include "xt/SpTxtENTITY.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QVX_XT_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QVX_XT_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QVX_XT_POISON(p, n) ((void)(p), (void)(n))
#define QVX_XT_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#include "foundation/SpTmsgLOG.h"
#include "platform/os/BulkMemory.h"
#include "xt/SpTpsLIBRARY.h"
#include "xt/SpTxtATTRIB.h"
#include "xt/SpTxtBSPLINE.h"
#include "xt/SpTxtCURVE.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtLN.h"
#include "xt/SpTxtSURFACE.h"
#include "xt/SpTxtTOPOLOGY.h"

namespace {

constexpr int32_t curveCodes[] = {30, 31, 32, 38, 48, 133, 134, 137};
constexpr int32_t surfaceCodes[] = {50, 51, 52, 53, 54, 56, 59, 60, 67, 68, 69, 124};
constexpr int32_t fieldValueCodes[] = {82, 83, 84, 98};

// Membership of the codes below 256 (all of a family's), one bit each: asked for every
// reference of every node resolved.
struct CodeSet {
    uint64_t bits[4] = {};
    template <size_t N>
    constexpr explicit CodeSet(const int32_t (&codes)[N])
    {
        for (int32_t code : codes)
            bits[code >> 6] |= uint64_t(1) << (code & 63);
    }
    constexpr bool has(int32_t code) const { return code >= 0 && code < 256 && ((bits[code >> 6] >> (code & 63)) & 1) != 0; }
};

constexpr CodeSet curveSet(curveCodes);
constexpr CodeSet surfaceSet(surfaceCodes);
constexpr CodeSet fieldValueSet(fieldValueCodes);

} // namespace

bool isXtCurveCode(int32_t code) { return curveSet.has(code); }
bool isXtSurfaceCode(int32_t code) { return surfaceSet.has(code); }

bool XtFamily::admitsCode(int32_t code) const
{
    switch (kind) {
    case anyNode: return true;
    case codes: return code == code1 || (code2 != 0 && code == code2);
    case curve: return isXtCurveCode(code);
    case surface: return isXtSurfaceCode(code);
    case fieldValue: return fieldValueSet.has(code);
    }
    return false;
}

namespace {

// One pool per size class of 16 bytes; larger nodes (none so far) go to the heap.
constexpr size_t poolGrain = 16;
constexpr size_t poolClasses = 64;
// Blocks start small, for files of a few nodes, and double up to this many nodes.
constexpr size_t firstBlockNodes = 32;
constexpr size_t largestBlockNodes = 1 << 16;

// Blocks of a megabyte and more are bulk memory in huge pages where the system gives them: a
// file of millions of nodes otherwise spent a third of its read in page faults, one per 4 KB of
// fresh nodes. Slots are handed out from the newest block in order and only released slots are
// chained. The pages of such a block past its first are backed on a thread of their own while
// nodes fill the first: the system's clearing of fresh pages was a quarter of a large read.
struct NodeBlock {
    void* memory;
    size_t bytes;
    std::unique_ptr<qvxos::BulkPrefault> prefault;
};

struct NodePool {
    std::vector<NodeBlock> blocks;
    void* freeSlots = nullptr;
    std::byte* unused = nullptr;
    std::byte* unusedEnd = nullptr;
    size_t alive = 0;
    size_t nextBlockNodes = firstBlockNodes;

    void addBlock(size_t slotSize)
    {
        size_t bytes = nextBlockNodes * slotSize;
        nextBlockNodes = std::min(largestBlockNodes, 2 * nextBlockNodes);
        // A bulk block is rounded to whole huge pages: the rounding holds nodes too.
        if (bytes >= qvxos::kBulkThreshold) bytes = (bytes + qvxos::kBulkPage - 1) / qvxos::kBulkPage * qvxos::kBulkPage;
        void* memory = qvxos::allocateBulk(bytes);
        if (!memory) throw std::bad_alloc();
        // The block before is filled: its helper has long finished.
        if (!blocks.empty()) blocks.back().prefault.reset();
        blocks.push_back({memory, bytes, nullptr});
        if (bytes > qvxos::kBulkPage)
            blocks.back().prefault = std::make_unique<qvxos::BulkPrefault>(static_cast<std::byte*>(memory) + qvxos::kBulkPage,
                                                                           bytes - qvxos::kBulkPage);
        unused = static_cast<std::byte*>(memory);
        unusedEnd = unused + bytes / slotSize * slotSize;
        QVX_XT_POISON(memory, bytes);
    }
    void* take(size_t slotSize)
    {
        if (freeSlots) {
            void* slot = freeSlots;
            QVX_XT_UNPOISON(slot, slotSize);
            freeSlots = *static_cast<void**>(slot);
            return slot;
        }
        if (unused == unusedEnd) addBlock(slotSize);
        void* slot = unused;
        unused += slotSize;
        QVX_XT_UNPOISON(slot, slotSize);
        return slot;
    }
    void releaseBlocks()
    {
        for (NodeBlock& block : blocks) {
            block.prefault.reset();
            QVX_XT_UNPOISON(block.memory, block.bytes);
            qvxos::releaseBulk(block.memory);
        }
        blocks.clear();
        freeSlots = nullptr;
        unused = unusedEnd = nullptr;
        nextBlockNodes = firstBlockNodes;
    }
};

// Reads and writes of XT files run one at a time, but a node may die on another thread than
// the one that made it.
std::mutex poolLock;
NodePool pools[poolClasses];

size_t poolClass(size_t size) { return (size + poolGrain - 1) / poolGrain; }

} // namespace

void* SpTxtENTITY::operator new(size_t size)
{
    const size_t c = poolClass(size);
    if (c >= poolClasses) return ::operator new(size);
    const size_t slotSize = c * poolGrain;
    std::lock_guard<std::mutex> hold(poolLock);
    NodePool& pool = pools[c];
    void* slot = pool.take(slotSize);
    ++pool.alive;
    return slot;
}

void SpTxtENTITY::operator delete(void* node, size_t size) noexcept
{
    if (!node) return;
    const size_t c = poolClass(size);
    if (c >= poolClasses) return ::operator delete(node);
    std::lock_guard<std::mutex> hold(poolLock);
    NodePool& pool = pools[c];
    if (--pool.alive == 0) return pool.releaseBlocks();
    *static_cast<void**>(node) = pool.freeSlots;
    pool.freeSlots = node;
    QVX_XT_POISON(node, c * poolGrain);
}

size_t SpTxtENTITY::pooledNodes(size_t size)
{
    const size_t c = poolClass(size);
    if (c >= poolClasses) return 0;
    std::lock_guard<std::mutex> hold(poolLock);
    return pools[c].alive;
}

void SpTxtPTR::resolve(const SpTxtFILEcontext& context, XtFamily family, const SpTxtENTITY& owner, const char* field)
{
    const int32_t at = index();
    SpTxtENTITY* target = context.nodeAt(at);
    if (target && !family.admitsCode(target->typeCode)) {
        msgLog.appendWarningTag()
            .appendText(u" XT node ")
            .appendInt(owner.nodeIndex)
            .appendText(u": field ")
            .appendNarrowText(field)
            .appendText(u" names node ")
            .appendInt(at)
            .appendText(u" of type ")
            .appendInt(target->typeCode)
            .appendText(u", taken as absent")
            .endLine();
        target = nullptr;
    }
    setNode(target);
}

void SpTxtFIELDnames::lookUp(const SpTpsLIBRARY* library)
{
    if (!library || library->generation == generation) return;
    for (int32_t i = 0; i < count; ++i) {
        int32_t at = -1;
        // A name the table lacks takes an index no field carries.
        indices[size_t(i)] = library->lookupName(names[i], at) == SpTpsLIBRARY::found ? at : -1;
    }
    positionByName.assign(size_t(*std::max_element(indices.begin(), indices.end()) + 1), int8_t(-1));
    // The first of the class's names wins where two share an index.
    for (int32_t i = count; i-- > 0;)
        if (indices[size_t(i)] >= 0) positionByName[size_t(indices[size_t(i)])] = int8_t(i);
    generation = library->generation;
}

void SpTxtENTITY::readFields(SpTxtLN& reader, const SpTpsNODEdef& entry, int32_t variableCount,
                             SpTxtFILEcontext& context)
{
    SpTxtFIELDnames* names = fieldNames();
    if (!names) {
        reader.skipXtNodeFields(entry, variableCount);
        return;
    }
    names->lookUp(xtSchemaLibrary.get());
    SpTxtVALUE value;
    for (int32_t i = 0; i < entry.fieldCount; ++i) {
        const SpTpsFIELDdef& field = entry.fields[size_t(i)];
        if (!field.transmitted) continue;
        const int32_t n = entry.valueCount(field, i, variableCount);
        reader.requireValuesLeft(n);
        const int32_t position = names->positionOf(field.nameIndex);
        if (position >= 0) beginField(position, n);
        for (int32_t j = 0; j < n;) {
            reader.readFieldValue(field, value, typeCode);
            j += position >= 0 ? storeField(position, j, value, context) : 1;
        }
    }
    endFields();
}

void SpTxtENTITY::takePointer(SpTxtPTR& member, const SpTxtVALUE& value, const SpTxtFILEcontext& context,
                              int32_t code1, int32_t code2)
{
    const SpTxtENTITY* target = context.nodeAt(value.integer);
    if (target && target->typeCode != code1 && (code2 == 0 || target->typeCode != code2)) throw SpTxtIOthrow();
    member.setIndex(value.integer);
}

void SpTxtENTITY::takeUntested(SpTxtPTR& member, const SpTxtVALUE& value) { member.setIndex(value.integer); }

void SpTxtENTITY::takeVector(double* member, const SpTxtVALUE& value) { std::copy_n(value.reals, 3, member); }

void SpTxtENTITY::takeUnitVector(double* member, const SpTxtVALUE& value)
{
    takeVector(member, value);
    const double squared = member[0] * member[0] + member[1] * member[1] + member[2] * member[2];
    if (!(std::fabs(squared - 1.0) <= 0.5)) throw SpTxtIOthrow();
}

void SpTxtENTITY::takeSense(int32_t& member, const SpTxtVALUE& value)
{
    switch (value.character) {
    case '+': member = 0; break;
    case '-':
    case '?': member = 1; break;
    default: throw SpTxtIOthrow();
    }
}

bool SpTxtENTITY::takeOptionalAxis(double* member, const SpTxtVALUE& value, bool unit)
{
    if (value.reals[0] == nullReal) return false;
    if (unit)
        takeUnitVector(member, value);
    else
        takeVector(member, value);
    return true;
}

void SpTxtENTITY::requireRange(bool inRange)
{
    if (!inRange) throw SpTxtIOthrow();
}

namespace {

using Factory = SpTxtENTITY* (*)();

template <class T>
SpTxtENTITY* make()
{
    return new T();
}

struct FactoryRow {
    int32_t code;
    Factory create;
};

// The node types the program keeps, in code order.
constexpr FactoryRow factoryRows[] = {
    {10, make<SpTxtASSEMBLY>},     {11, make<SpTxtINSTANCE>},   {12, make<SpTxtBODY>},
    {13, make<SpTxtSHELL>},        {14, make<SpTxtFACE>},       {15, make<SpTxtLOOP>},
    {16, make<SpTxtEDGE>},         {17, make<SpTxtHEDGE>},      {18, make<SpTxtVERTEX>},
    {19, make<SpTxtREGION>},       {29, make<SpTxtPOINT>},      {30, make<SpTxtLINE>},
    {31, make<SpTxtCIRCLE>},       {32, make<SpTxtELLIPSE>},    {38, make<SpTxtINTSECT>},
    {40, make<SpTxtCHART>},        {41, make<SpTxtLIMIT>},      {43, make<SpTxtBSPLINEcrv>},
    {44, make<SpTxtKNOTvector>},   {45, make<SpTxtBvertices>},  {48, make<SpTxtCPC>},
    {50, make<SpTxtPLANE>},        {51, make<SpTxtCYLINDER>},   {52, make<SpTxtCONE>},
    {53, make<SpTxtSPHERE>},       {54, make<SpTxtTORUS>},      {56, make<SpTxtBLENDedge>},
    {59, make<SpTxtBLENDbound>},   {60, make<SpTxtOFFSET>},     {66, make<SpTxtBSPLINEsurf>},
    {67, make<SpTxtSWEPT>},        {68, make<SpTxtSPUN>},       {69, make<SpTxtCPS>},
    {74, make<SpTxtPTRlstBLOCK>},  {79, make<SpTxtATTdefID>},   {80, make<SpTxtATTRdef>},
    {81, make<SpTxtATTRIB>},       {82, make<SpTxtINTvalues>},  {83, make<SpTxtREALvalues>},
    {84, make<SpTxtCHARvalues>},   {90, make<SpTxtFEATURE>},    {98, make<SpTxtUNICODEvalues>},
    {100, make<SpTxtXFORM>},       {124, make<SpTxtBsurf>},     {125, make<SpTxtSURFACEdata>},
    {126, make<SpTxtNURBSsrf>},    {127, make<SpTxtKNOTmult>},  {128, make<SpTxtKNOTset>},
    {133, make<SpTxtTRIMcrv>},     {134, make<SpTxtBcrv>},      {136, make<SpTxtNURBScrv>},
    {137, make<SpTxtSPcrv>},       {176, make<SpTxtXMTblock>},
};

// The rows by code, for one look-up per node read.
constexpr int32_t highestFactoryCode = std::end(factoryRows)[-1].code;

struct FactoryByCode {
    Factory create[highestFactoryCode + 1] = {};
    constexpr FactoryByCode()
    {
        for (const FactoryRow& row : factoryRows)
            create[row.code] = row.create;
    }
};

constexpr FactoryByCode factoryByCode;

} // namespace

SpTxtENTITY* createXtNode(const SpTpsNODEdef& entry)
{
    const int32_t code = entry.typeCode;
    if (code < 0 || code > highestFactoryCode || !factoryByCode.create[code]) return nullptr;
    return factoryByCode.create[code]();
}
