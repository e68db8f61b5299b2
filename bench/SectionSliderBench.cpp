// The cross-section dialog's Automatic Update while the slider is dragged over screw.step: the
// dialog's logic alone (no window, no GL), each slider step moving the plane across the view
// direction and cutting the model again, as a drag does. Counter: updates_per_s (the goal is at
// least 10) and ms_per_update, over 20 steps across the middle of the slider's range.
#include "CorpusStepRead.h"

#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbMODEL.h"
#include "operations/section/SpTclipDIALOG.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
// Slider positions 40 to 59, one step each, as a drag across the middle passes them.
constexpr int kFirst = 40, kSteps = 20;

void BM_AutomaticUpdateWhileDragging(benchmark::State& state)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    connectBodyTessellationHooks();
    SpTdbMODEL model;
    if (!qvxbench::readCorpusStep(model, "screw.step")) {
        state.SkipWithError("screw.step not read");
        return;
    }
    SpTtolerances tol(toleranceSettings);
    for (int32_t i = 0; i < model.entities.count; ++i)
        if (SpTdbTOPent* e = model.entities.items[i]; e && e->type == kTypeBody)
            static_cast<SpTdbBODY*>(e)->prepareOnce(false, 0, tol);
    SpTboxREC box, surfaces;
    model.computeBoundingBoxes(box, surfaces);
    // The planes across z, as the plane-section benchmark cuts it.
    const double normal[3] = {0, 0, -1};
    double seconds = 0.0;
    int64_t updates = 0, segments = 0;
    for (auto _ : state) {
        SpTclipDIALOG dialog(&model, box, nullptr, normal);
        dialog.moveSlider(kFirst - 1);
        dialog.setUpdateMode(1);
        const auto start = Clock::now();
        for (int p = kFirst; p < kFirst + kSteps; ++p, ++updates) {
            dialog.moveSlider(p);
            for (const SpTclipSEGset& set : dialog.intersections) segments += int64_t(set.segments.size());
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["updates_per_s"] = seconds > 0 ? double(updates) / seconds : 0.0;
    state.counters["ms_per_update"] = updates > 0 ? 1000.0 * seconds / double(updates) : 0.0;
    state.counters["segments_per_update"] = updates > 0 ? double(segments) / double(updates) : 0.0;
}

} // namespace

BENCHMARK(BM_AutomaticUpdateWhileDragging)->Iterations(3)->Unit(benchmark::kMillisecond);
