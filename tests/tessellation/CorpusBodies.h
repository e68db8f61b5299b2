// The bodies of a corpus STEP file, read and prepared as the batch road does before a write, and
// the hooks their export meshes need.
#pragma once
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbMODEL.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "step/StepConversionDriver.h"
#include "step/StepReadFile.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qvxtest {

// The algorithms', tessellation's and STEP conversion's hooks, and the refit of p-curves.
inline void connectStepMeshHooks()
{
    installAlgorithmHooks();
    connectTessellationHooks();
    connectBodyTessellationHooks();
    connectStepConversion();
    installIgesGeometryHooks();
}

// None when the file does not read; made keeps the read's list of results alive.
inline std::vector<SpTdbBODY*> readStepBodies(SpTdbMODEL& model, const std::filesystem::path& path,
                                              std::unique_ptr<SpTrefLIST<SpTdbTOPent>>& made, SpTtolerances& tol)
{
    const std::u16string wide = path.u16string();
    SpTrefLIST<SpTdbTOPent>* list = nullptr;
    bool ownFile = false, third = false;
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    const bool read = readStepFile(&model, wide.c_str(), nullptr, list, ownFile, third, nullptr);
    msgLog = saved;
    made.reset(list);
    std::vector<SpTdbBODY*> bodies;
    if (!read || !list) return bodies;
    for (SpTpLiter<SpTdbTOPent> it(*list); it.advance();)
        if (it.item()->type == kTypeBody && static_cast<SpTdbBODY*>(it.item())->prepareOnce(false, 0, tol))
            bodies.push_back(static_cast<SpTdbBODY*>(it.item()));
    return bodies;
}

} // namespace qvxtest
