// The holder of one ACIS read: the kernel entities restored from a SAT or SAB file with the
// length units of the file, the table of what kernel group members became in the model, and the
// entity processing summary rows. The kernel start and the API block bracket live here too.
#pragma once
#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTsummaryROW.h"
#include "foundation/SpTstr.h"
#include "platform/kernel/ENTITY.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class SpTgeomBSPLsrf;
class SpTbsplOFFSET;
class SpTdbENTITY;
class SpTdbGROUP;
class SpTdbLOOP;
class SpTdbMODEL;
class SpTattriLIST;
struct SpTboxREC;
class FACE;
class SURFACE;
class spline;
template <class T>
class SpTbasicARRAY;

// Summary rows, by index.
enum SpTacisROW : int32_t {
    kAcisRowBody = 0,
    kAcisRowFace,
    kAcisRowWire,
    kAcisRowPlane,
    kAcisRowSphere,
    kAcisRowTorus,
    kAcisRowCone,
    kAcisRowSpline,
    kAcisRowCirCylinder,
    kAcisRowEllCylinder,
    kAcisRowCirCone,
    kAcisRowEllCone,
    kAcisRowRevolve,
    kAcisRowExtrude,
    kAcisRowOffsetSrf,
    kAcisRowTextLabel,
    kAcisRowGeneralLabel,
    kAcisRowCount,
};

// Kernel entity to the model entities made from it. Entries never move: 1023 chain heads, then
// overflow entries in chunks of 2048. Members are held counted, so a body dropped after it was
// recorded cannot leave a dangling member behind.
class SpTacisGROUPmap {
public:
    struct Entry {
        const ENTITY* key = nullptr;
        std::vector<SpTrefHOLDER<SpTdbENTITY>> members;
        int32_t next = 0;
    };
    static constexpr int32_t kBuckets = 1023;
    static constexpr int32_t kChunk = 2048;

    SpTacisGROUPmap();
    // 1 found, 2 stored in a free entry of the key's chain, 3 appended as a new entry.
    int findOrInsert(const ENTITY* key, int32_t& entryNumber);
    // The entry, chunks allocated up to it; null for a negative number.
    Entry* entryAt(int32_t entryNumber);
    // The entry of the key, or null.
    Entry* find(const ENTITY* key);
    int32_t usedEntries() const { return used; }
    int32_t chunkCount() const { return int32_t(chunks.size()); }

private:
    std::vector<std::unique_ptr<Entry[]>> chunks;
    int32_t used = kBuckets;
};

class SpTacisLIST {
public:
    // The 17 rows, each with its index as type number and the counters at zero; no entities.
    SpTacisLIST();
    // Restores a SAT (isSab false) or SAB stream; logs "Reading file ..." and the outcome. The
    // kernel may read SAB whatever the flag says: it knows the file by its signature.
    SpTacisLIST(std::FILE* stream, bool isSab, const char16_t* path);
    ~SpTacisLIST();
    SpTacisLIST(const SpTacisLIST&) = delete;
    SpTacisLIST& operator=(const SpTacisLIST&) = delete;

    // Units of the file's millimetres per unit (a known unit, else millimetres scaled), and the
    // members of kernel groups marked "SpT_AGroup".
    void applyFileUnits(double unitFactor);
    // Faces of all bodies of the list.
    int32_t countBodyFaces() const;
    // Saves the list as SAT (text) or SAB with the write version and header of the options.
    bool save(std::FILE* file, bool text);
    // Model to kernel: every member of the model's groups gets one "agroup" mark (a not-owned
    // pointer, null until its kernel entity exists), taken off again when the holder goes.
    void markGroupMembers(SpTdbMODEL* model);
    // The kernel entity made for a model entity, on its "agroup" mark when it carries one.
    static void recordGroupMemberEntity(SpTattriLIST& attributes, ENTITY* kernelEntity);

    // Counters change only on rows that exist.
    void addTotal(int32_t row, int32_t n = 1);
    void addConverted(int32_t row, int32_t n = 1);
    void addTopLevel(int32_t row, int32_t n = 1);
    const SpTsummaryROW* row(int32_t index) const;

    // Face surfaces (the conversions of kernel surfaces; each result is new, the caller takes it).
    SpTgeomBSPLsrf* convertAnalyticSurface(SURFACE* surface, const SpTbasicARRAY<SpTdbLOOP*>& loops,
                                           const SpTboxREC& pointBox, bool faceReversed, int32_t entityId);
    SpTgeomBSPLsrf* convertSplineFaceSurface(FACE* face, double size, uint8_t* leftHanded, uint8_t* periodic,
                                             uint8_t* rotational, uint8_t* offsetProgenitorLeftHanded);
    SpTgeomBSPLsrf* convertSplineSurface(const spline& s, double size, uint8_t* leftHanded, uint8_t* periodic,
                                         uint8_t* rotational, uint8_t* offsetProgenitorLeftHanded);
    SpTbsplOFFSET* convertOffsetSpline(const spline& s, double size, uint8_t* progenitorLeftHanded,
                                       uint8_t* periodic, uint8_t* rotational);

    SpTwstr sourceName;
    ENTITY_LIST entities;
    SpTlengthUNITS units{SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Meters};
    double scale = 1.0;
    uint8_t restored = 0;
    uint8_t borrowed = 0;
    SpTacisGROUPmap groups;
    std::vector<SpTsummaryROW> rows;
    uint8_t analyticSeen = 0;
    // Model groups made from kernel groups, and the kernel groups being built (a group that holds
    // itself, directly or through others, must not be entered again).
    std::unordered_map<const ENTITY*, SpTdbGROUP*> convertedGroups;
    std::unordered_set<const ENTITY*> groupsInProgress;
    // The members marked by markGroupMembers, held so their marks can be taken off.
    std::vector<SpTrefHOLDER<SpTdbENTITY>> groupMemberMarks;
};

// Starts the kernel once per process (the flag is set first: a failed start is not retried).
bool startAcisKernel();
// The end of one read or write; the kernel stays started.
bool finishAcisUse();
// The largest extent of the entity's box (face boxes for up to four faces, vertices beyond), or 1.
double acisEntityExtent(ENTITY* entity);

// The bracket around kernel calls that change kernel data: kind 0 for the group marking, 1 for the
// conversion of one body (logging on). A kernel exception, or a program exception, inside run()
// becomes the failed outcome, and the block's kernel changes are undone.
template <class F>
outcome runApiBlock(int kind, F&& body);

namespace acis_detail {
struct ApiBlockScope {
    explicit ApiBlockScope(int kind);
    void close(outcome& result);
    int kind;
    logical wasLogging;
    error_save savedMark;
};
} // namespace acis_detail

template <class F>
outcome runApiBlock(int kind, F&& body)
{
    acis_detail::ApiBlockScope scope(kind);
    outcome result;
    try {
        body();
    } catch (const acis_exception& e) {
        result = outcome(e.error_number(), e.get_error_info());
    } catch (...) {
        result = outcome(KERNEL_FILE_DAMAGED);
    }
    scope.close(result);
    return result;
}
