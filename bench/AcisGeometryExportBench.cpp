// The corpus screw's face surfaces and edge curves converted into kernel geometry against the STEP
// writer's geometry records of the same surfaces and curves, in one run (the goal: the kernel
// conversion in at most half the STEP time). Each curve goes out alone, as a free curve would.
#include "CorpusStepRead.h"
#include "RatioTiming.h"
#include "acis/AcisCurveExport.h"
#include "acis/AcisSurfaceExport.h"
#include "acis/SpTacisLIST.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "platform/kernel/Kernel.h"
#include "step/SpTwriteSTEP.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ScrewGeometry {
    ScrewGeometry()
    {
        installAlgorithmHooks();
        startAcisKernel();
        // The STEP read finds its entity-name table in the program folder.
        setProgramFolder(utf8ToUtf16(QVX_DATA_DIR).c_str());
        if (!qvxbench::readCorpusStep(model, "screw.step")) return;
        for (int32_t i = 1; i < model.entities.count; ++i) {
            SpTdbTOPent* e = model.entities.items[i];
            if (!e || e->type != kTypeBody) continue;
            auto* body = static_cast<SpTdbBODY*>(e);
            body->prepareOnce(false, 0, toleranceSettings);
            SpTdbBREPiter walk;
            walk.startOnBody(body);
            for (SpTdbFACE* f = walk.currentFace(); f; f = walk.nextFace())
                if (f->surface) surfaces.push_back(f->surface);
            walk.startOnBody(body);
            while (SpTdbEDGE* edge = walk.nextEdge())
                if (edge->curve) curves.push_back(edge->curve);
            size = SpTdbBODY::largestExtent(body);
        }
    }
    SpTdbMODEL model;
    std::vector<SpTgeomBSPLsrf*> surfaces;
    std::vector<SpTgeomBSPLcrv*> curves;
    double size = 1;
};

ScrewGeometry& screw()
{
    static ScrewGeometry s;
    return s;
}

void BM_ScrewGeometryAcisAgainstStep(benchmark::State& state)
{
    ScrewGeometry& g = screw();
    if (g.surfaces.empty()) return state.SkipWithError("corpus screw.step not read");
    const std::string schema = (std::filesystem::path(QVX_DATA_DIR) / "stepschema").string();
    std::size_t written = 0;
    auto step = [&] {
        std::ostringstream out;
        SpTwriteSTEP w(&out, stepProtocolAp214, schema.c_str());
        for (SpTgeomBSPLsrf* s : g.surfaces) {
            bool reversed = false;
            w.writeSurface(*s, nullptr, false, reversed);
        }
        for (SpTgeomBSPLcrv* c : g.curves) w.writeCurve(*c, nullptr, 2, true, false);
        written = out.str().size();
    };
    auto acis = [&] {
        ENTITY_LIST made;
        for (SpTgeomBSPLsrf* s : g.surfaces)
            if (SURFACE* k = toAcisSurface(*s, false, nullptr, g.size)) made.add(k);
        for (SpTgeomBSPLcrv* c : g.curves) {
            SPAinterval range;
            if (CURVE* k = toAcisCurve(*c, range, nullptr, false)) made.add(k);
        }
        api_del_entity_list(made);
    };
    qvxbench::timeRatio(state, int(g.surfaces.size() + g.curves.size()), "step_us", step, "acis_us", acis);
    state.counters["surfaces"] = double(g.surfaces.size());
    state.counters["curves"] = double(g.curves.size());
    state.counters["step_bytes"] = double(written);
}
BENCHMARK(BM_ScrewGeometryAcisAgainstStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
