// The scope of one STL or VRML write.
#include "formats/MeshWriteScope.h"

#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbENTITY.h"
#include "tessellation/TessellationSettings.h"

namespace {

bool bearsMeshes(const SpTdbTOPent* entity)
{
    const int32_t type = entity->type;
    return type == kTypeSurface || type == kTypeBody || type == kTypePolygon || type == kTypeAssembly;
}

} // namespace

SpTmeshWRITEscope::SpTmeshWRITEscope(SpTdbMODEL* model, bool stl) : stl(stl)
{
    beginMeshWrite();
    if (!model) return;
    std::vector<SpTdbTOPent*> hidden;
    for (int32_t i = 0; i < model->entities.count; ++i) {
        SpTdbTOPent* entity = model->entities.items[i];
        if (!entity || !bearsMeshes(entity)) continue;
        if (!entity->blanked) return;
        hidden.push_back(entity);
    }
    for (SpTdbTOPent* entity : hidden) entity->blanked = 0;
    shownForWrite = std::move(hidden);
}

SpTmeshWRITEscope::~SpTmeshWRITEscope()
{
    for (SpTdbTOPent* entity : shownForWrite) entity->blanked = 1;
    endMeshWrite(stl);
}

bool SpTmeshWRITEscope::complete() const
{
    return !meshWriteFailed();
}
