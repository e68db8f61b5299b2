// Moving the view of the largest corpus STEP assembly at 800 x 600 in OSMesa: a rotate drag of 60
// mouse moves beside 60 plain frames (the goal: the drag at most 1.1 times the frames, so no
// rebuild or extra pass runs during a drag), and one rubber-band move beside one frame (the goal:
// at most 0.2 of a frame, so no move redraws the model). The moves come as a burst that the view
// flushes once when it goes idle; a move flushed on its own is counted beside them.
#include "display/DisplaySettings.h"
#include "display/pick/ViewNavigation.h"
#include "display/render/FrameRender.h"

#include "display/OffscreenView.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kMoves = 60;

// The model shaded, fitted in the isometric view; null without a model or a context.
SpTdbMODEL* isometricModel(benchmark::State& state, qvxbench::OffscreenView& view)
{
    SpTdbMODEL* model = newModel();
    if (!qvxbench::readPreparedStep(*model, qvxbench::kLargestAssembly) || !view.ready) {
        state.SkipWithError("no model or no off-screen context");
        return nullptr;
    }
    displaySettings.flags = kDrawShaded;
    buildModelDisplayLists(*model, false);
    model->rebuildDisplayList();
    fitViewToExtents();
    setStandardView(kViewIsometric, false);
    return model;
}

void BM_RotateDragAgainstFrames(benchmark::State& state)
{
    qvxbench::OffscreenView view(800, 600);
    SpTdbMODEL* model = isometricModel(state, view);
    if (!model) return;
    using Clock = std::chrono::steady_clock;
    double dragSeconds = 0, frameSeconds = 0;
    for (auto _ : state) {
        // Frames as the view's paint draws them, then the drag's moves, each finished; each
        // timing starts after a frame that is not counted, as the first after a pause is slower.
        redrawView();
        glFinish();
        auto t0 = Clock::now();
        for (int i = 0; i < kMoves; ++i) {
            redrawView();
            glFinish();
        }
        frameSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        viewState.mouseFlags = 0;
        beginLeftDrag(kButtonLeft, 400, 300);
        rotateDrag(401, 300);
        redrawView();
        glFinish();
        t0 = Clock::now();
        for (int i = 0; i < kMoves; ++i) {
            // Back and forth, so the model stays in view.
            rotateDrag(400 + (i % 10 < 5 ? i % 10 : 10 - i % 10) * 4, 300 + (i % 3));
            glFinish();
        }
        dragSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        endLeftDrag();
    }
    const double moves = double(state.iterations()) * kMoves;
    state.counters["drag_move_ms"] = 1e3 * dragSeconds / moves;
    state.counters["frame_ms"] = 1e3 * frameSeconds / moves;
    state.counters["ratio"] = frameSeconds > 0 ? dragSeconds / frameSeconds : 0.0;
    newModel();
}
BENCHMARK(BM_RotateDragAgainstFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RubberBandMoveAgainstFrame(benchmark::State& state)
{
    qvxbench::OffscreenView view(800, 600);
    SpTdbMODEL* model = isometricModel(state, view);
    if (!model) return;
    using Clock = std::chrono::steady_clock;
    double bandSeconds = 0, singleSeconds = 0, frameSeconds = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        redrawView();
        glFinish();
        auto t0 = Clock::now();
        redrawView();
        glFinish();
        frameSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        viewState.mouseFlags = 0;
        armBoxZoom();
        beginLeftDrag(kButtonLeft, 100, 100);
        dragZoomBand(110, 110);
        glFinish();
        t0 = Clock::now();
        for (int i = 0; i < kMoves; ++i) dragZoomBand(200 + 5 * i, 150 + 3 * i);
        glWindowContext.flushRubberBand();
        glFinish();
        bandSeconds += std::chrono::duration<double>(Clock::now() - t0).count() / kMoves;
        t0 = Clock::now();
        for (int i = 0; i < kMoves; ++i) {
            dragZoomBand(500 - 5 * i, 350 - 3 * i);
            glWindowContext.flushRubberBand();
        }
        glFinish();
        singleSeconds += std::chrono::duration<double>(Clock::now() - t0).count() / kMoves;
        // Ended by the right button: no zoom.
        rightButtonDown(kButtonLeft | kButtonRight);
        endDragModes();
        endLeftDrag();
        ++rounds;
    }
    state.counters["band_move_us"] = 1e6 * bandSeconds / double(rounds);
    state.counters["flushed_move_us"] = 1e6 * singleSeconds / double(rounds);
    state.counters["frame_us"] = 1e6 * frameSeconds / double(rounds);
    state.counters["ratio"] = frameSeconds > 0 ? bandSeconds / frameSeconds : 0.0;
    newModel();
}
BENCHMARK(BM_RubberBandMoveAgainstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
