// Face units of a model for progress stages.
#include "display/ModelFaceUnits.h"

#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"

namespace {

int64_t countFaceUnits(const SpTdbTOPent& entity, bool countSurfaces)
{
    switch (entity.type) {
    case kTypeBody: {
        int32_t kind = 0, shells = 0, first = 0, faces = 0;
        entity.getBodyCounts(kind, shells, first, faces);
        return faces;
    }
    case kTypePolygon:
        return 1;
    case kTypeSurface:
        return countSurfaces ? 1 : 0;
    case kTypeAssembly: {
        int64_t n = 0;
        if (SpTrefLIST<SpTdbTOPent>* members = entity.definitionMembers())
            for (SpTpLiter<SpTdbTOPent> it(*members); it.advance();)
                if (it.item()) n += countFaceUnits(*it.item(), countSurfaces);
        return n;
    }
    default:
        return 0;
    }
}

} // namespace

int64_t countModelFaceUnits(SpTdbMODEL& model, bool countSurfaces, bool)
{
    int64_t n = 0;
    for (int32_t i = 0; i < model.entities.count; ++i)
        if (const SpTdbTOPent* e = model.entities.items[i]) n += countFaceUnits(*e, countSurfaces);
    return n;
}
