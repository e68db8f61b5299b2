// Vertex markers on 1,000 cylinders, each in its own part, at 800 x 600 in OSMesa: the time to
// build the point model and put the markers into the overlay lists (goal: at most 1 s), and the
// frames drawn with the markers against the plain frames of the same run (goal: at most 1.5x).
#include "display/DisplaySettings.h"
#include "display/pick/SpToper.h"
#include "display/pick/SpTpickDRAWvtices.h"
#include "display/render/FrameRender.h"
#include "modeldb/SpTdbMODEL.h"

#include "display/OffscreenView.h"
#include "support/DownZView.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kRounds = 10;
using Clock = std::chrono::steady_clock;

// An argument-waiting operation that only owns the markers' point model.
class WaitingOperation : public SpToper {
public:
    WaitingOperation() : SpToper(0, 1) {}
    bool execute() override { return false; }
};

double secondsForFrames()
{
    renderFrame();
    glFinish();
    const auto t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        renderFrame();
        glFinish();
    }
    return std::chrono::duration<double>(Clock::now() - t0).count() / kRounds;
}

// The point model built and the item put into both overlay lists, as a waiting argument does.
double secondsToActivate(SpToper& operation)
{
    const auto t0 = Clock::now();
    SpTrefHOLDER<SpTpickDRAWvtices> item(createVertexMarkerItem(&operation));
    appendDrawItem(displaySettings.overlayDrawItems, item.get());
    appendDrawItem(displaySettings.overlayPickItems, item.get());
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_VertexMarkersOnTheCylinderAssembly(benchmark::State& state)
{
    SpTdbMODEL* model = qvxbench::benchModel(1);
    qvxbench::OffscreenView view(800, 600);
    if (!model || !view.ready) {
        state.SkipWithError("no model or off-screen context");
        return;
    }
    qvxtest::viewWholeModel(*model, kDrawShaded);
    double plain = 0, marked = 0, activation = 0, points = 0;
    for (auto _ : state) {
        plain += secondsForFrames();
        WaitingOperation operation;
        activation += secondsToActivate(operation);
        points = operation.ownedModel ? operation.ownedModel->entities.count : 0;
        marked += secondsForFrames();
        dropVertexMarkers();
        forgetVertexPointModel(operation.ownedModel);
    }
    const double n = double(state.iterations());
    state.counters["frame_ms"] = 1000.0 * plain / n;
    state.counters["activation_ms"] = 1000.0 * activation / n;
    state.counters["marked_frame_ratio"] = marked / plain;
    state.counters["points"] = points;
}
BENCHMARK(BM_VertexMarkersOnTheCylinderAssembly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
