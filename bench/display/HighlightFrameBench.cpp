// One face of one occurrence highlighted in the 1,000-cylinder assembly at 800 x 600 in OSMesa:
// the highlight makes the model draw entity by entity; that frame beside the plain frame from the
// whole-model list, both in one run (the goal: at most 3 times the plain frame).
#include "display/DisplaySettings.h"
#include "display/ViewExtents.h"
#include "display/render/FrameRender.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdrawPATH.h"

#include "display/OffscreenView.h"
#include "support/DownZView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kFrames = 20;

double secondsForFrames()
{
    using Clock = std::chrono::steady_clock;
    renderFrame();
    glFinish();
    const auto t0 = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
        renderFrame();
        glFinish();
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Pixels that differ from the corner's (the background), read back from the last frame: proof
// that the frames draw the model.
double drawnPixels()
{
    std::vector<GLubyte> rgba(800 * 600 * 4);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    double n = 0;
    for (size_t i = 4; i < rgba.size(); i += 4) n += rgba[i] != rgba[0] || rgba[i + 1] != rgba[1] || rgba[i + 2] != rgba[2];
    return n;
}

// The first face of the body in the first top-level instance, and that instance's path.
SpTdbFACE* firstOccurrenceFace(SpTdbMODEL& model, SpTdrawPATH& path)
{
    for (int32_t i = 0; i < model.entities.count; ++i) {
        SpTdbTOPent* top = model.entities.items[i];
        SpTrefLIST<SpTdbTOPent>* members = top ? top->definitionMembers() : nullptr;
        if (!members || !members->head) continue;
        auto* body = static_cast<SpTdbBODY*>(members->head->value);
        if (!body->shells.head || !body->shells.head->value->faces.head) continue;
        path.push(top);
        return body->shells.head->value->faces.head->value;
    }
    return nullptr;
}

void BM_OneHighlightedFaceAgainstThePlainFrame(benchmark::State& state)
{
    // The view shows the model current when it is made.
    SpTdbMODEL* model = qvxbench::benchModel(1);
    qvxbench::OffscreenView view(800, 600);
    SpTdrawPATH path;
    SpTdbFACE* face = model && view.ready ? firstOccurrenceFace(*model, path) : nullptr;
    if (!face) {
        state.SkipWithError("no model, face or off-screen context");
        return;
    }
    // Seen down z, the middle of the extents at the view's centre.
    qvxtest::viewWholeModel(*model, kDrawShaded);
    const int32_t before = highlightedEntityCount;
    double plain = 0, highlighted = 0;
    for (auto _ : state) {
        plain += secondsForFrames();
        face->pick(new SpTdrawPATH(&path), 1, -1, -1);
        highlighted += secondsForFrames();
        face->deselectOnPath(&path, -1, -1);
    }
    state.counters["drawn_pixels"] = drawnPixels();
    if (highlightedEntityCount != before) state.SkipWithError("the highlight count did not come back");
    const double frames = double(state.iterations()) * kFrames;
    state.counters["plain_frame_ms"] = 1000.0 * plain / frames;
    state.counters["highlight_frame_ms"] = 1000.0 * highlighted / frames;
    state.counters["ratio"] = highlighted / plain;
}
BENCHMARK(BM_OneHighlightedFaceAgainstThePlainFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
