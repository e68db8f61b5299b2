// Models of the display benchmarks.
#include "display/DisplayBenchModels.h"

#include "CorpusStepRead.h"

#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "tessellation/ExportTessellation.h"
#include "tessellation/SolidBodies.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <functional>
#include <unordered_set>

namespace qvxbench {

namespace {

void forEachBody(SpTdbMODEL& model, const std::function<void(SpTdbBODY*)>& visit)
{
    std::unordered_set<SpTdbTOPent*> seen;
    std::function<void(SpTdbTOPent*)> walk = [&](SpTdbTOPent* e) {
        if (!e || !seen.insert(e).second) return;
        if (e->type == kTypeBody) visit(static_cast<SpTdbBODY*>(e));
        if (e->type != kTypeAssembly) return;
        const auto* instance = static_cast<SpTdbINSTANCE*>(e);
        if (instance->definition)
            for (SpTpLiter<SpTdbTOPent> m(instance->definition->members); m.advance();) walk(m.item());
    };
    for (int32_t i = 0; i < model.entities.count; ++i) walk(model.entities[i]);
}

} // namespace

bool readLargestStep(SpTdbMODEL& model)
{
    return readPreparedStep(model, "linkrods.step");
}

bool readPreparedStep(SpTdbMODEL& model, const char* name)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    if (!readCorpusStep(model, name)) return false;
    forEachBody(model, [](SpTdbBODY* body) { body->prepareOnce(false, 0, toleranceSettings); });
    return countBodies(model) > 0;
}

void buildCylinderAssembly(SpTdbMODEL& model, int bodies)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    SpTtolerances tol;
    for (int i = 0; i < bodies; ++i) {
        // Each cylinder its own size, so that no two share anything.
        SpTdbBODY* body = qvxtest::closedCylinder(model, 1.0 + 0.001 * i, 2.0 + 0.002 * i, tol);
        auto* part = new SpTdbINSTgroup(&model.names, nullptr);
        part->addMember(body);
        model.releaseEntitySlot(body);
        auto* instance = new SpTdbINSTANCE(part, &model, nullptr);
        instance->setTransform(new SpTviewMATRIX(SpTviewMATRIX::makeTranslation(3.0 * (i % 32), 3.0 * (i / 32), 0)));
    }
}

int countBodies(SpTdbMODEL& model)
{
    int n = 0;
    forEachBody(model, [&](SpTdbBODY*) { ++n; });
    return n;
}

void exportTessellateModel(SpTdbMODEL& model)
{
    forEachBody(model, [](SpTdbBODY* body) {
        buildExportTessellation(body, SpTdbBODY::largestExtent(body), toleranceSettings);
        freeExportTessellation(body);
    });
}

} // namespace qvxbench
