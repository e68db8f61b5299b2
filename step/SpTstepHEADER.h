// The HEADER entities FILE_NAME and FILE_SCHEMA: the texts that name the sending system and
// this program's own files, and the application protocol of the file.
#pragma once
#include <cstdint>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTstr.h"
#include "step/SpTstepAent.h"

constexpr int32_t stepFileNameCode = 306;
constexpr int32_t stepFileSchemaCode = 307;

class SpTstepFILEname : public SpTstepAent {
public:
    SpTstepFILEname() : SpTstepAent(stepFileNameCode) {}
    void readParameters(SpTstepLN& in) override;
    // Sets the translator options' sending-system code and flag from the two texts.
    void detectSendingSystem() const;
    // Written by this program: the preprocessor version begins with its name.
    bool isOwnFile() const;
    // The HEADER record, without an instance number; authorization is always ''.
    void writeRecord(SpTstepLN& out) const;

    SpTstr name;
    SpTstr timeStamp;
    SpTbasicARRAY<SpTstr> author{3};
    SpTbasicARRAY<SpTstr> organization{3};
    SpTstr preprocessorVersion;
    SpTstr originatingSystem;
};

class SpTstepFILEschema : public SpTstepAent {
public:
    SpTstepFILEschema() : SpTstepAent(stepFileSchemaCode) {}
    void readParameters(SpTstepLN& in) override;
    // 214, 203 or 238 from the last schema name that tells; 203 when none does.
    int32_t schemaCode() const;

    SpTbasicARRAY<SpTstr> schemas{3};
};
