// The VDA-FS reader record: the name table of the file's statements (hash chains with overflow
// slots), the statement loop over the line layer, duplicate names, name resolution and the
// counters and messages of the processing summary.
#pragma once
#include "formats/vda/SpTvdaAent.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTsummaryROW.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class SpTvdaREADER {
public:
    // Builds the table for a file of the given size (bytes, -1 unknown), reads every statement
    // and resolves the names; failed tells whether the file can be converted.
    SpTvdaREADER(std::istream& in, const char16_t* fileName, int64_t fileSize);
    SpTvdaREADER(const SpTvdaREADER&) = delete;
    SpTvdaREADER& operator=(const SpTvdaREADER&) = delete;

    SpTvdaAent* findEntity(const char* name) const;
    // The entities in slot order (the order the conversion follows).
    template <class Visit>
    void forEachEntity(Visit visit) const
    {
        for (int32_t i = 0; i < usedSlots; ++i) {
            const Slot& s = slots[static_cast<size_t>(i)];
            if (s.name.empty()) continue;
            if (!s.entity) return;
            visit(s.entity.get());
        }
    }

    void countInFile(int32_t type);
    void countTopLevel(int32_t type);
    void countConverted(int32_t type);
    SpTsummaryROW* row(int32_t type);
    void reportEntityError(int32_t message, const SpTvdaAent& entity);
    void reportEntityWarning(int32_t message, const SpTvdaAent& entity);

    int32_t tableSize = 512;
    SpTwstr fileName;
    bool failed = true;
    int32_t warningCount = 0, errorCount = 0;
    std::vector<SpTsummaryROW> rows;

    static int32_t tableSizeFor(int64_t fileSize);
    // The bucket of a name: over its first 16 characters, h = (h * 31 ^ (c - 32)) mod size.
    static uint32_t hashName(const char* name, int32_t size);

private:
    struct Slot {
        std::string name;
        SpTvdaREF entity;
        int32_t next = 0;
    };
    // 1 found (slot), 2 a free slot of the chain, 3 the chain's last slot.
    int32_t lookup(const std::string& name, int32_t& slot) const;
    bool insertName(const std::string& name, int32_t& slot);
    // False when the name was taken; the entity is entered only under a new name.
    bool enter(SpTvdaAent* entity);
    void renameDuplicate(SpTvdaAent& entity);
    void readStatements(SpTvdaLN& line);
    bool readStatement(SpTvdaLN& line, SpTvdaSET*& openSet);
    void resolveAll();
    void reportEntity(bool error, int32_t message, const SpTvdaAent& entity);

    std::vector<Slot> slots;
    int32_t usedSlots = 0;
    int32_t pageSize = 768;
    int32_t duplicateCounter = 1;
};
