// The entity-holding argument items.
#include "display/pick/SpTargITEM.h"

#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdrawPATH.h"

SpTentARGitem::SpTentARGitem(SpTdbENTITY* entity, int32_t id, int32_t number)
    : SpTentARGitem(kItemEntity, entity, id, number)
{
}

SpTentARGitem::SpTentARGitem(int32_t itemKind, SpTdbENTITY* entity, int32_t id, int32_t number)
    : SpTargITEM(itemKind), subId(id), subNumber(number), picked(entity)
{
    SpTrCOUNT::addRef(picked);
}

SpTentARGitem::~SpTentARGitem()
{
    SpTrCOUNT::release(picked);
}

SpTpickENTpt::SpTpickENTpt(SpTdbENTITY* entity, int32_t id, int32_t number, int32_t kindOfPick, SpTdrawPATH* path)
    : SpTentARGitem(kItemPickPoint, entity, id, number), pickKind(kindOfPick), pickPath(path)
{
    SpTrCOUNT::addRef(pickPath);
}

SpTpickENTpt::~SpTpickENTpt()
{
    SpTrCOUNT::release(pickPath);
}

SpTviewMATRIX* SpTpickENTpt::pathTransform() const
{
    return makePathTransform(pickPath);
}
