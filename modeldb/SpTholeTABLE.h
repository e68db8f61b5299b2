// Stored hole tables (SpTholeTABLE): a named list of holes a body keeps, each row naming one face
// of the hole by its registered name, with the hole's id and axis flag; and their native record.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTstr.h"

#include <cstdint>

class SpTdbBODY;
class SpTdbENTITY;
class SpTdbNAMEregistry;
class SpTdbREADstream;
class SpTdbWRITEstream;

struct SpTholeINFO {
    SpTwstr faceName;
    int32_t faceNumber = 0;
    int32_t id = 0;
    uint8_t reversed = 0;
    // The face the stored name now names in the registry; null when it names something else.
    SpTdbENTITY* findFace(SpTdbNAMEregistry* registry) const;
};

class SpTholeTABLE : public SpTrCOUNT {
public:
    SpTholeTABLE() = default;
    explicit SpTholeTABLE(const char16_t* tableName) : name(tableName) {}

    // Two absent names are equal; an absent and a present one are not.
    bool nameEquals(const char16_t* text) const;
    bool write(SpTdbWRITEstream& out) const;
    bool read(SpTdbREADstream& in);

    SpTbasicARRAY<SpTholeINFO> rows{10};
    SpTwstr name;
    int32_t further = 0;
    SpTdbBODY* body = nullptr;
};
