// The registry of per-type services and the display hooks.
#include "modeldb/EntityServices.h"

#include "modeldb/EntityTypes.h"

namespace {
SpTentitySERVICES servicesByType[kTypeTableSize + 1];
}

SpTdisplayHOOKS displayHooks;

SpTentitySERVICES& entityServices(int32_t typeCode)
{
    if (typeCode < 0 || typeCode >= kTypeTableSize) return servicesByType[kTypeTableSize];
    return servicesByType[typeCode];
}
