// The entity makers by type code and the native reader's entity factory.
#include "modeldb/EntityFactory.h"

#include "foundation/SpTdbSTREAM.h"
#include "modeldb/EntityTypes.h"

namespace {
SpTentityMAKER makers[kTypeTableSize] = {};
}

void registerEntityMaker(int32_t typeCode, SpTentityMAKER maker)
{
    if (isEntityTypeCode(typeCode)) makers[typeCode] = maker;
}

SpTentityMAKER entityMakerOf(int32_t typeCode)
{
    return isEntityTypeCode(typeCode) ? makers[typeCode] : nullptr;
}

SpTdbENTITY* makeEntityOfType(int32_t typeCode, int32_t subtype)
{
    if (!isEntityTypeCode(typeCode) || !makers[typeCode]) return nullptr;
    if (typeCode == kTypeDimension && (subtype < 0 || subtype >= kDimensionSubtypes)) return nullptr;
    return makers[typeCode](subtype);
}

SpTdbENTITY* SpTdbREADstream::readEntity()
{
    int32_t code = 0;
    if (!readValue(code)) return nullptr;
    if (const int32_t* map = typeCodeMap()) code = code >= 0 && code < kTypeTableSize ? map[code] : kTypeNone;
    int32_t subtype = 0;
    if (code == kTypeDimension && !readValue(subtype)) return nullptr;
    return makeEntityOfType(code, subtype);
}
