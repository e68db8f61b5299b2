// The message log's hooks, filled from the model database and the document record.
#include "app/startup/LogHooks.h"

#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTstr.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"

#include <array>
#include <string>

namespace {

bool entityName(const SpTdbENTITY* entity, SpTwstr& out)
{
    if (!entity || !entity->name) return false;
    out = SpTwstr(std::u16string(entity->getName()));
    return true;
}

int32_t entityType(const SpTdbENTITY* entity)
{
    return entity ? entity->type : 0;
}

// The type-name table in wide text, made once; "" outside it.
const char16_t* entityTypeName(int32_t code)
{
    static const std::array<std::u16string, kTypeTableSize> names = [] {
        std::array<std::u16string, kTypeTableSize> wide;
        for (int32_t i = 0; i < kTypeTableSize; ++i) wide[size_t(i)] = utf8ToUtf16(typeNameOf(i));
        return wide;
    }();
    return code >= 0 && code < kTypeTableSize ? names[size_t(code)].c_str() : u"";
}

int32_t entitySource(const SpTdbENTITY* entity, int32_t& number, int32_t& nodeId)
{
    number = nodeId = -1;
    return entity ? entity->getSourceId(number, nodeId) : -1;
}

SpTlengthUNITS* currentUnits()
{
    return docData.currentModel ? &docData.currentModel->units : nullptr;
}

} // namespace

void connectLogHooks()
{
    SpTmsgLOGhooks hooks = SpTmsgLOG::getHooks();
    hooks.currentUnits = currentUnits;
    hooks.entityName = entityName;
    hooks.entityType = entityType;
    hooks.entityTypeName = entityTypeName;
    hooks.entitySource = entitySource;
    SpTmsgLOG::setHooks(hooks);
}
