// The XT file context: the node table of one transmit file read or written, with its schema,
// path, mode and failed flag, and the file's entity processing summary ("xt.log").
#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTstr.h"
#include "xt/SpTxtENTITY.h"

class SpTmsgLOG;
class SpTpsSCHEMA;
class SpTigesLEVELtable;
class SpTxtASSEMBLY;
class SpTxtBODY;
class SpTxtATTRdef;

// The node of each node index, holding one reference to each; slots without a node are null.
// Its slots come zeroed from the system rather than cleared by hand, a large table in huge pages:
// a file of millions of nodes spent an eighth of its read faulting the table in page by page.
class XtNodeTable {
public:
    explicit XtNodeTable(int32_t step) : growStep(step) {}
    XtNodeTable(const XtNodeTable&) = delete;
    XtNodeTable& operator=(const XtNodeTable&) = delete;
    XtNodeTable(XtNodeTable&& other) noexcept
        : items(std::exchange(other.items, nullptr)), allocated(std::exchange(other.allocated, 0)),
          count(std::exchange(other.count, 0)), growStep(other.growStep)
    {
    }
    // The tables change places; the other lets go of what was here.
    XtNodeTable& operator=(XtNodeTable&& other) noexcept
    {
        std::swap(items, other.items);
        std::swap(allocated, other.allocated);
        std::swap(count, other.count);
        std::swap(growStep, other.growStep);
        return *this;
    }
    // Releases the nodes from the last slot to the first.
    ~XtNodeTable();

    SpTxtENTITY* operator[](int32_t i) const { return items[i]; }
    // Stores the node (adding a reference) at the slot, growing to it, and lets the slot's
    // earlier node go.
    void storeAt(int32_t i, SpTxtENTITY* node);
    // Stores the node after the last used slot; its index.
    int32_t append(SpTxtENTITY* node);

    SpTxtENTITY** items = nullptr;
    int32_t allocated = 0;
    // One more than the highest slot used.
    int32_t count = 0;
    // Slots added by the next growth at least; it doubles with every growth.
    int32_t growStep = 10;

private:
    void grow(int32_t index);
};

class SpTxtFILEcontext {
public:
    static constexpr int32_t faceTypeCode = 14;

    // The attribute definitions a writer keeps at hand.
    static constexpr int32_t cachedDefinitionCount = 5;

    SpTxtFILEcontext();
    SpTxtFILEcontext(const SpTxtFILEcontext&) = delete;
    SpTxtFILEcontext& operator=(const SpTxtFILEcontext&) = delete;
    // Takes the level numbers off the layers, then releases the nodes from the highest index down.
    ~SpTxtFILEcontext();

    XtNodeTable nodeTable{500};
    // 0: text transmit file, 1: binary.
    uint32_t mode = 0;
    // Chosen by the file's schema key; owned by the schema library.
    SpTpsSCHEMA* schema = nullptr;
    SpTwstr path;
    bool failed = false;
    // The highest index a node may be stored at (see limitIndicesToFile).
    int32_t largestIndex = std::numeric_limits<int32_t>::max() - 1;
    // The size of the file read (0 when unknown).
    int64_t fileBytes = 0;

    // ---- Writer ----
    // The model's layers numbered as levels for the layer attributes; null when reading.
    std::unique_ptr<SpTigesLEVELtable> levelTable;
    SpTxtBODY* currentBody = nullptr;
    SpTxtASSEMBLY* currentAssembly = nullptr;
    // The definitions of the colour, translucency, name, layer and density attributes once made.
    SpTxtATTRdef* cachedDefinitions[cachedDefinitionCount] = {};

    // A file of n bytes holds fewer than n / 4 nodes (a node takes four characters or bytes at
    // least), so a larger index is damage: storing it would make the table as large as it says.
    void limitIndicesToFile(int64_t fileSize);
    // Before a node is stored beyond the table: the table's next growth follows the nodes read
    // so far per byte of file, extended to the whole file, instead of doubling its way there.
    void planTableGrowth(int32_t index, int64_t bytesRead);

    // The node at the index when 0 < index < count, else null.
    SpTxtENTITY* nodeAt(int32_t index) const { return index > 0 && index < nodeTable.count ? nodeTable[index] : nullptr; }
    // Stores the node (adding a reference) in its slot, replacing what was there; false for a
    // negative index or one beyond largestIndex.
    bool setNode(SpTxtENTITY* node, int32_t index);
    // Writer: stamps the node with the index, then as setNode.
    bool placeNode(SpTxtENTITY* node, int32_t index);
    // Writer: stores the node after the last slot and stamps it with that index.
    int32_t appendNode(SpTxtENTITY* node);
    // resolvePointers of every node in index order.
    void resolveAll();
    bool isEmpty() const;
    int32_t countFaceNodes() const;
    // The counters of the type's schema entry that the summary prints.
    void countTopLevel(int32_t typeCode);
    void countConverted(int32_t typeCode);

    // Writer: the assembly becomes current inside the current one (its outer assembly).
    void pushAssembly(SpTxtASSEMBLY* assembly);
    // Writer: the outer assembly of the current one becomes current again; nothing without one.
    void popAssembly();
    // Writer: the body becomes current after the previous one; the cached definitions forget
    // the attributes of the previous body.
    void setCurrentBody(SpTxtBODY* body);
    // Writer: the next node id of the current assembly or body (1, 2, 3 ...); 0 without one.
    int32_t nextAssemblyId();
    int32_t nextBodyId();

    // The summary: title and rule, the geometry rows, then assemblies, bodies, faces and instances.
    void writeSummary(SpTmsgLOG& log) const;
    // The summary into "xt.log" in the input file's folder (UTF-8); false (logged) when it
    // cannot be written.
    bool writeSummaryFile() const;
};
