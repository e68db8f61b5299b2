// The XT file context, its node table and the entity processing summary.
#include "xt/SpTxtFILEcontext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTsummaryROW.h"
#include "foundation/StringTable.h"
#include "platform/os/BulkMemory.h"
#include "platform/os/SafeFileWrite.h"
#include "iges/SpTigesLEVELtable.h"
#include "xt/SpTpsLIBRARY.h"
#include "xt/SpTxtATTRIB.h"
#include "xt/SpTxtTOPOLOGY.h"

namespace {

// Curves and surfaces first, then the structure.
constexpr int32_t geometryRows[] = {29, 30, 31, 32, 38, 134, 46, 133, 137, 50,
                                    51, 52, 53, 54, 56, 59, 60, 124, 67, 68};
// Rows print in this order rather than by code, so 14, the face code, comes ahead of 11.
constexpr int32_t structureRows[] = {10, 12, 14, 11};

constexpr int32_t msgFailOpenOutput = 62483;
constexpr int32_t msgDoneWriting = 62513;

void writeHeading(SpTmsgLOG& log, const char16_t* lastColumn, int32_t lastWidth)
{
    appendSummaryField(log, u"Entity Type", 15, false);
    appendSummaryField(log, u"Total in File", 19, false);
    appendSummaryField(log, u"Top-Level", 15, false);
    appendSummaryField(log, lastColumn, lastWidth, false);
    log.endLine();
}

// Prints one row per listed type that occurs in the file. A code without a schema entry or with a
// total of zero is skipped, and without a schema no row appears at all, leaving just the closing
// line end.
void writeRows(SpTmsgLOG& log, SpTpsSCHEMA* schema, const int32_t* codes, size_t n)
{
    for (size_t i = 0; i < n && schema; ++i) {
        const SpTpsNODEdef* entry = schema->entryFor(codes[i]);
        if (!entry || entry->totalInFile <= 0) continue;
        // The name is copied into a string because toWide takes a C string and a string_view does
        // not promise a terminating null.
        const std::string name(xtSchemaLibrary ? xtSchemaLibrary->nameAt(*entry) : std::string_view());
        char16_t wide[SpTmsgLOG::lineSize];
        toWide(name.c_str(), wide, SpTmsgLOG::lineSize);
        appendSummaryField(log, wide, 15, false);
        appendSummaryNumber(log, entry->totalInFile, 8);
        appendSummaryNumber(log, entry->topLevel, 17);
        appendSummaryNumber(log, entry->converted, 17);
        log.endLine();
    }
    log.endLine();
}

} // namespace

// Constructor and destructor are defined in this file because the header only forward-declares
// SpTigesLEVELtable, and the unique_ptr member needs the complete type to destroy it.
SpTxtFILEcontext::SpTxtFILEcontext() = default;

// The level table goes first (it is declared after the node table), then the table releases
// its nodes from the highest index down.
XtNodeTable::~XtNodeTable()
{
    for (int32_t i = count; i-- > 0;) SpTrCOUNT::release(items[i]);
    // The size must be that of the whole allocation, not just of the used slots, so it comes from
    // allocated and not from count.
    qvxos::releaseZeroedBulk(items, size_t(allocated) * sizeof(SpTxtENTITY*));
}

// Makes room for the index, adding growStep slots or more if the index lies further out. From an
// empty table with step 500, index 0 gives 500 slots and step 1000, and index 500 then gives 1500
// slots and step 2000. The new slots past the copied ones are zero, which is what marks them as
// having no node.
void XtNodeTable::grow(int32_t index)
{
    growStep = std::max(growStep, 1);
    const int64_t wanted = std::max<int64_t>(int64_t(index) - allocated + 1, growStep) + allocated;
    if (wanted > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    auto* fresh = static_cast<SpTxtENTITY**>(qvxos::allocateZeroedBulk(size_t(wanted) * sizeof(SpTxtENTITY*)));
    if (!fresh) throw std::bad_alloc();
    if (allocated > 0) std::memcpy(fresh, items, size_t(allocated) * sizeof(SpTxtENTITY*));
    // The members still describe the old block here; they change only after both failure checks,
    // so a throw leaves the table as it was.
    qvxos::releaseZeroedBulk(items, size_t(allocated) * sizeof(SpTxtENTITY*));
    items = fresh;
    allocated = int32_t(wanted);
    growStep = growStep > std::numeric_limits<int32_t>::max() / 2 ? std::numeric_limits<int32_t>::max() : growStep * 2;
}

void XtNodeTable::storeAt(int32_t i, SpTxtENTITY* node)
{
    if (i >= allocated) grow(i);
    // The new reference is taken before the old one is dropped: when the slot already holds this
    // same node, releasing first could destroy it.
    SpTrCOUNT::addRef(node);
    SpTxtENTITY* old = items[i];
    items[i] = node;
    count = std::max(count, i + 1);
    SpTrCOUNT::release(old);
}

int32_t XtNodeTable::append(SpTxtENTITY* node)
{
    // Grow first: a failed growth must not leave a reference behind.
    if (count >= allocated) grow(count);
    SpTrCOUNT::addRef(node);
    items[count] = node;
    return count++;
}

SpTxtFILEcontext::~SpTxtFILEcontext() = default;

// Links both ways, but an outer assembly's inner field keeps only the assembly pushed last inside
// it.
void SpTxtFILEcontext::pushAssembly(SpTxtASSEMBLY* assembly)
{
    if (!assembly) return;
    assembly->outer = currentAssembly;
    if (currentAssembly) currentAssembly->inner = assembly;
    currentAssembly = assembly;
}

void SpTxtFILEcontext::popAssembly()
{
    if (currentAssembly) currentAssembly = currentAssembly->outer;
}

// Bodies form a chain in the order they become current. Passing null ends the chain, so the next
// body gets a null previousBody.
void SpTxtFILEcontext::setCurrentBody(SpTxtBODY* body)
{
    if (body) {
        body->previousBody = currentBody;
        if (currentBody) currentBody->nextBody = body;
    }
    currentBody = body;
    for (SpTxtATTRdef* definition : cachedDefinitions)
        if (definition) definition->bodyLink = nullptr;
}

// The counter lives in the assembly itself, so after popAssembly the outer one goes on from its
// own last id.
int32_t SpTxtFILEcontext::nextAssemblyId() { return currentAssembly ? ++currentAssembly->nodeIdCounter : 0; }

int32_t SpTxtFILEcontext::nextBodyId() { return currentBody ? ++currentBody->nodeIdCounter : 0; }

// A file of 1,000,000 bytes allows indices up to 250,000; one of 100,000 bytes would give 25,000
// and is raised to 65,535. The limit can only shrink, since the present largestIndex is the upper
// bound.
void SpTxtFILEcontext::limitIndicesToFile(int64_t fileSize)
{
    // Small files keep room for hand-numbered nodes.
    constexpr int64_t smallestLimit = 65535;
    largestIndex = static_cast<int32_t>(std::clamp<int64_t>(fileSize / 4, smallestLimit, largestIndex));
    fileBytes = fileSize;
}

void SpTxtFILEcontext::planTableGrowth(int32_t index, int64_t bytesRead)
{
    // Below this many nodes the density says little (a header and a few nodes).
    constexpr int32_t fewNodes = 4096;
    if (index < nodeTable.allocated || index < fewNodes || bytesRead <= 0 || fileBytes <= bytesRead) return;
    // A tenth more than the density foretells, so that a file of denser nodes further on does
    // not take a whole second growth for its last few; never beyond the largest index.
    const int64_t expected = std::min<int64_t>(int64_t(index) * fileBytes / bytesRead / 10 * 11, int64_t(largestIndex) + 1);
    const int64_t extra = expected - nodeTable.allocated;
    // With 7500 slots and step 8000, index 10,000 met after 1,000,000 of 10,000,000 bytes
    // foretells 100,000 nodes, 110,000 with the margin. The step becomes 102,500 and the next
    // growth lands on 110,000 slots. A smaller forecast leaves the doubling step alone.
    if (extra > nodeTable.growStep) nodeTable.growStep = static_cast<int32_t>(extra);
}

bool SpTxtFILEcontext::setNode(SpTxtENTITY* node, int32_t index)
{
    if (index < 0 || index > largestIndex) return false;
    nodeTable.storeAt(index, node);
    return true;
}

bool SpTxtFILEcontext::placeNode(SpTxtENTITY* node, int32_t index)
{
    if (node) node->nodeIndex = index;
    return setNode(node, index);
}

int32_t SpTxtFILEcontext::appendNode(SpTxtENTITY* node)
{
    if (node) node->nodeIndex = nodeTable.count;
    return nodeTable.append(node);
}

// Run it once, after all nodes are stored: a reference field holds an index before and a pointer
// after, and nodes may refer to ones stored later.
void SpTxtFILEcontext::resolveAll()
{
    for (int32_t i = 0; i < nodeTable.count; ++i)
        if (SpTxtENTITY* node = nodeTable[i]) node->resolvePointers(*this);
}

bool SpTxtFILEcontext::isEmpty() const
{
    for (int32_t i = 0; i < nodeTable.count; ++i)
        if (nodeTable[i]) return false;
    return true;
}

int32_t SpTxtFILEcontext::countFaceNodes() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < nodeTable.count; ++i)
        if (nodeTable[i] && nodeTable[i]->typeCode == faceTypeCode) ++n;
    return n;
}

void SpTxtFILEcontext::countTopLevel(int32_t typeCode)
{
    if (SpTpsNODEdef* entry = schema ? schema->entryFor(typeCode) : nullptr) ++entry->topLevel;
}

void SpTxtFILEcontext::countConverted(int32_t typeCode)
{
    if (SpTpsNODEdef* entry = schema ? schema->entryFor(typeCode) : nullptr) ++entry->converted;
}

void SpTxtFILEcontext::writeSummary(SpTmsgLOG& log) const
{
    writeSummaryTitle(log, path.buffer);
    writeHeading(log, u"Converted Top-Level", 15);
    writeRows(log, schema, geometryRows, std::size(geometryRows));
    // Both tables print the same converted counter in the last column; just its heading differs.
    writeHeading(log, u"Total Converted", 20);
    writeRows(log, schema, structureRows, std::size(structureRows));
}

bool SpTxtFILEcontext::writeSummaryFile() const
{
    const std::u16string input(path.text());
    const size_t slash = input.find_last_of(u"/\\");
    // For "parts/a.x_t" this gives "parts/xt.log"; a path without a slash of either kind gives
    // plain "xt.log", relative to the working directory.
    const std::u16string logPath = (slash == std::u16string::npos ? std::u16string() : input.substr(0, slash + 1)) + u"xt.log";
    qvxos::SafeFileWriter file(filePathBytes(logPath));
    bool written = file.open();
    if (written) {
        SpTmsgLOG fileLog(&file.stream());
        writeSummary(fileLog);
        // The log's text has to reach the stream before commit finishes the file.
        fileLog.flush();
        written = file.commit();
    }
    // A failed open and a failed commit end here alike, with the same message.
    if (!written) {
        msgLog.appendErrorTag().appendText(formatMessage(msgFailOpenOutput, logPath.c_str())).endLine();
        return false;
    }
    msgLog.appendInfoTag().appendStringId(msgDoneWriting).appendText(u" ").appendText(logPath.c_str()).endLine();
    return true;
}
