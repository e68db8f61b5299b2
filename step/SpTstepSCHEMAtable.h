// The entity-name table "stepschema": keywords with their type codes and modes, hashed for the
// reader (SpTstepSCHEMAtable) and by code for the writer (SpTstepNAMEtable).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTstr.h"

// Modes of the marks '-', '=' and '+'.
enum SpTstepMODE : uint8_t { stepModeSkip = 1, stepModeGeneric = 2, stepModeTyped = 3 };

struct SpTstepSCHEMAentry {
    std::unique_ptr<char[]> keyword;
    uint8_t mode = 0;
    uint16_t typeCode = 0;
    int32_t next = 0;
    uint32_t totalInFile = 0;
    int32_t topLevel = 0;
    int32_t converted = 0;
};

class SpTstepSCHEMAtable {
public:
    static constexpr int32_t bucketCount = 512;
    static constexpr int32_t blockSize = 768;
    // The first keyword line gives this code plus one.
    static constexpr int32_t codeBeforeFirst = 13;

    SpTstepSCHEMAtable();
    ~SpTstepSCHEMAtable();
    SpTstepSCHEMAtable(const SpTstepSCHEMAtable&) = delete;
    SpTstepSCHEMAtable& operator=(const SpTstepSCHEMAtable&) = delete;

    // From the program folder; false when the file is missing or malformed.
    bool load(const char* fileName);
    bool loadFile(const std::string& path);

    // Enters one keyword with its mode and code (as a keyword line of the file does).
    void define(const char* keyword, uint8_t mode, int32_t code);

    static uint32_t hash(const char* keyword);
    // 1 found, 2 absent with a free entry at index, 3 absent and index is the chain's last entry.
    int32_t lookup(const char* keyword, int32_t& index);
    int32_t insert(const char* keyword, int32_t& index);

    SpTstepSCHEMAentry& entry(int32_t index);
    // The entry of a code (of the last keyword of its line); null for codes without one.
    SpTstepSCHEMAentry* entryOfCode(int32_t code) const;

    int32_t used = bucketCount;
    SpTbasicARRAY<SpTstepSCHEMAentry*> blocks{4};
    int32_t capacity = 0;
    SpTbasicARRAY<SpTstepSCHEMAentry*> byCode{361};

private:
    void clear();
};

// The writer's keywords by type code.
class SpTstepNAMEtable {
public:
    static constexpr int32_t codeCount = 873;
    static constexpr int32_t firstPartCode = 340;
    static constexpr int32_t partCodeCount = 19;
    // The codes whose keywords the complex-instance part codes 340 to 358 carry, in order.
    static const int32_t partSourceCodes[partCodeCount];

    bool load(const char* fileName);
    bool loadFile(const std::string& path);
    // Null for codes without a keyword.
    const char* keyword(int32_t code) const;
    // False for a code outside the table.
    bool define(int32_t code, const char* keyword);

private:
    SpTstr names[codeCount];
};

// Both tables read the same lines: the mark's mode and the keywords of each line by code.
// Calls back for every keyword; false when the file breaks a rule or the callback refuses.
bool readStepSchemaFile(const std::string& path, bool (*onKeyword)(void* table, const std::string& keyword,
                                                                     uint8_t mode, int32_t code),
                        void* table);
