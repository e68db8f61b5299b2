// Picking on the largest corpus STEP model at 800 x 600 in OSMesa, beside the plain frame in the
// same run: one click's selection pass and hit choice (goal: at most 2 frames), and a selection
// rectangle over the whole view with the buffer grown to fit (goal: at most 3 frames).
#include "display/DisplaySettings.h"
#include "display/paths/PickFilters.h"
#include "display/pick/SelectionHitBuffer.h"
#include "display/render/FrameRender.h"
#include "modeldb/SpTdbMODEL.h"

#include "display/OffscreenView.h"
#include "support/DownZView.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kRounds = 10;
using Clock = std::chrono::steady_clock;

double secondsForFrames()
{
    renderFrame();
    glFinish();
    const auto t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        renderFrame();
        glFinish();
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The pass and the choice, as a click or a rectangle runs them; the records found.
double secondsForPicks(SelectionHitBuffer& hits, int32_t width, int32_t height, int32_t& records)
{
    const auto t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        hits.reset();
        records = runGLSelection(400, 300, hits, width, nullptr, height);
        chooseSelectionHit(hits, records, true);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_PicksAgainstThePlainFrame(benchmark::State& state)
{
    SpTdbMODEL* model = qvxbench::benchModel(0);
    qvxbench::OffscreenView view(800, 600);
    if (!model || !view.ready) {
        state.SkipWithError("no model or off-screen context");
        return;
    }
    qvxtest::viewWholeModel(*model, kDrawShaded);
    // The passes name faces, as a face argument has them do.
    pickFilterHooks.bodySelectionMode = [](SpTdrawPATH*, int32_t& mode, int32_t& naming) { mode = 2, naming = 1; };
    SelectionHitBuffer click, box;
    box.ensureCapacity(model->countAllItems());
    double frames = 0, clicks = 0, boxes = 0;
    int32_t clickRecords = 0, boxRecords = 0;
    for (auto _ : state) {
        frames += secondsForFrames();
        clicks += secondsForPicks(click, 5, -1, clickRecords);
        boxes += secondsForPicks(box, 800, 600, boxRecords);
    }
    pickFilterHooks = SpTpickFILTERhooks{};
    state.counters["frame_ms"] = 1000.0 * frames / (double(state.iterations()) * kRounds);
    state.counters["click_ratio"] = clicks / frames;
    state.counters["box_ratio"] = boxes / frames;
    state.counters["click_records"] = clickRecords;
    state.counters["box_records"] = boxRecords;
}
BENCHMARK(BM_PicksAgainstThePlainFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
