// Auto Fill Holes and the hole list in the default options ("All auto fillable holes", which
// trial-fills every hole) on the perforated plate of 100 holes; the goal is under 3 s each. The
// counters give the topology backups taken and restored (a trial fill restores the body from its
// backup) and whether the body kept every face it had, that is, was never read again.
#include "PerforatedPlate.h"
#include "algorithms/AlgorithmSetup.h"
#include "display/pick/SpTargITEM.h"
#include "foundation/SpTtolerances.h"
#include "measure/FaceMassProperties.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbSHELL.h"
#include "repair/HoleOperations.h"
#include "repair/HoleRecognition.h"
#include "repair/SpTholeFILLplan.h"
#include "repair/SpTholeLISTdata.h"
#include "repair/SpTholeOPTIONS.h"
#include "step/StepConversionDriver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

std::set<const SpTdbFACE*> facesOf(SpTdbBODY* body)
{
    std::set<const SpTdbFACE*> faces;
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();) faces.insert(f.item());
    return faces;
}

void connectHoleBench()
{
    installAlgorithmHooks();
    connectMeasureHooks();
    connectHoleHooks();
    connectStepConversion();
}

// Runs the timed work once per iteration on a freshly read plate; the counters of the last run.
template <class Work>
void runOnPlate(benchmark::State& state, Work&& work)
{
    connectHoleBench();
    const std::filesystem::path file = perforatedPlate(10);
    if (file.empty()) {
        state.SkipWithError("occt-draw is not installed");
        return;
    }
    for (auto _ : state) {
        SpTreadPLATE plate;
        if (!readPlate(file, plate)) {
            state.SkipWithError("the plate was not read");
            return;
        }
        const SpTholeBACKUPcount before = holeBackupCount;
        const auto start = Clock::now();
        work(state, plate.body);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["backups"] = double(holeBackupCount.made - before.made);
        state.counters["restored"] = double(holeBackupCount.restored - before.restored);
    }
}

void BM_AutoFillHolesDefaultOptions(benchmark::State& state)
{
    holeOptions = SpTholeOPTIONS();
    runOnPlate(state, [](benchmark::State& s, SpTdbBODY* body) {
        SpTautoFILLholes fill;
        SpTrefHOLDER<SpTentARGitem> pick(new SpTentARGitem(body, -1, -1));
        getArgResultList(fill.resultStore, 0).append(pick.get());
        fill.execute();
        s.counters["faces"] = double(body->countFaces());
    });
}

void BM_HoleListDefaultOptions(benchmark::State& state)
{
    holeOptions = SpTholeOPTIONS();
    runOnPlate(state, [](benchmark::State& s, SpTdbBODY* body) {
        const std::set<const SpTdbFACE*> before = facesOf(body);
        SpTholeLISTdata list;
        list.buildFromBody(body, holeOptions, toleranceSettings);
        s.counters["listed"] = double(list.entries.size());
        s.counters["sameFaces"] = facesOf(body) == before ? 1 : 0;
    });
}

} // namespace

BENCHMARK(BM_AutoFillHolesDefaultOptions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HoleListDefaultOptions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
