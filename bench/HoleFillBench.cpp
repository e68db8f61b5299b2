// Recognising and filling the holes of a perforated plate: a square grid of through bores of
// radius 1, 5 apart, cut by Open CASCADE's DRAW (a cut of the plate by the grid of cylinders)
// from a plate 2 thick, read from STEP and prepared outside the timing. 25, 100 and 400 holes;
// "ratio" is a plate's mean time over that of the plate with a quarter of its holes (linear
// growth gives 4); the goal is under 2 s for 100 holes.
#include "PerforatedPlate.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "measure/FaceMassProperties.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbMODEL.h"
#include "repair/HoleRecognition.h"
#include "repair/SpTahole.h"
#include "step/StepConversionDriver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Seconds to find and fill every hole of the plate; filled gets how many were filled.
double secondsToFill(const std::filesystem::path& file, int* filled)
{
    SpTreadPLATE plate;
    if (!readPlate(file, plate)) return -1;
    SpTdbBODY* body = plate.body;
    SpTtolerances tol;
    const auto start = Clock::now();
    SpTbasicARRAY<SpTahole*> holes;
    body->findHoles(holes, false, tol, false);
    const double size = SpTdbBODY::largestExtent(body);
    *filled = 0;
    for (int32_t i = 0; i < holes.count; ++i) *filled += holes.items[i]->fill(tol, size) == -1 ? 1 : 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (int32_t i = 0; i < holes.count; ++i) delete holes.items[i];
    return seconds;
}

void BM_HoleFillPerforatedPlate(benchmark::State& state)
{
    installAlgorithmHooks();
    connectMeasureHooks();
    connectHoleHooks();
    connectStepConversion();
    static std::map<int, double> meanSeconds;
    const int side = static_cast<int>(state.range(0));
    const std::filesystem::path file = perforatedPlate(side);
    if (file.empty()) {
        state.SkipWithError("occt-draw is not installed");
        return;
    }
    int filled = 0;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const double s = secondsToFill(file, &filled);
        if (s < 0) {
            state.SkipWithError("the plate was not read");
            return;
        }
        state.SetIterationTime(s);
        total += s;
        ++runs;
    }
    meanSeconds[side] = total / runs;
    state.counters["holes"] = side * side;
    state.counters["filled"] = filled;
    if (meanSeconds.count(side / 2)) state.counters["ratio"] = meanSeconds[side] / meanSeconds[side / 2];
}

} // namespace

BENCHMARK(BM_HoleFillPerforatedPlate)->Arg(5)->Arg(10)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
