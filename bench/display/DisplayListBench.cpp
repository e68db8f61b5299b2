// The display lists of the largest corpus STEP file and of a 1,000-body assembly built beside the
// export tessellation of the same bodies (the STL road without its write), in one run: the time of
// each and their ratio (lists over export; the goal is at most 1.3). And shaded frames of the same
// models at 800 x 600 drawn by the frame code into OSMesa, in frames per second, which
// bench/frames_vs_occt.sh sets beside Open CASCADE's vfps under the same Xvfb.
#include "RatioTiming.h"
#include "display/DisplayBenchModels.h"
#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewExtents.h"
#include "display/ViewState.h"
#include "geometry/SpTboxREC.h"
#include "display/render/FrameRender.h"
#include "display/render/GlRenderState.h"
#include "display/render/ModelDisplay.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/TessellationSettings.h"

#include "display/OffscreenView.h"
#include "support/DownZView.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_DisplayListsAgainstExport(benchmark::State& state)
{
    SpTdbMODEL* model = qvxbench::benchModel(int(state.range(0)));
    qvxbench::OffscreenView view(64, 64);
    if (!model || !view.ready) {
        state.SkipWithError("no model or no off-screen context");
        return;
    }
    tessellationSettings.useThreads = true;
    model->getLargestExtents(docData.modelSize);
    docData.surfaceSize = docData.modelSize;
    const float fineness = docData.surfaceFineness;
    int round = 0;
    qvxbench::timeRatio(
        state, 1, "lists_ms",
        [&] {
            // Another fineness each round: every body is tessellated and compiled again.
            docData.surfaceFineness = fineness + ((++round & 1) ? 1e-4f : 0.0f);
            buildModelDisplayLists(*model, false);
            glFinish();
        },
        "export_ms", [&] { qvxbench::exportTessellateModel(*model); });
    // Per query in microseconds: shown in milliseconds.
    state.counters["lists_ms"] = state.counters["lists_ms"] / 1000.0;
    state.counters["export_ms"] = state.counters["export_ms"] / 1000.0;
    state.counters["bodies"] = qvxbench::countBodies(*model);
    docData.surfaceFineness = fineness;
    newModel();
}
BENCHMARK(BM_DisplayListsAgainstExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The triangles a frame draws, read back once through GL feedback.
double frameTriangles()
{
    for (size_t size = size_t(1) << 23; size <= size_t(1) << 28; size *= 4) {
        std::vector<GLfloat> buffer(size);
        glFeedbackBuffer(GLsizei(size), GL_2D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        renderFrame();
        const GLint n = glRenderMode(GL_RENDER);
        if (n < 0) continue;
        double triangles = 0;
        for (GLint i = 0; i < n;) {
            const GLfloat token = buffer[size_t(i++)];
            if (token == GL_POLYGON_TOKEN) {
                const int corners = int(buffer[size_t(i++)]);
                triangles += corners - 2;
                i += 2 * corners;
            } else if (token == GL_PASS_THROUGH_TOKEN) {
                i += 1;
            } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                       token == GL_COPY_PIXEL_TOKEN) {
                i += 2;
            } else {
                i += 4; // lines
            }
        }
        return triangles;
    }
    return 0;
}

void BM_ShadedFrames(benchmark::State& state)
{
    SpTdbMODEL* model = qvxbench::benchModel(int(state.range(0)));
    qvxbench::OffscreenView view(800, 600);
    if (!model || !view.ready) {
        state.SkipWithError("no model or no off-screen context");
        return;
    }
    // Turned to show three sides, the middle of the extents at the view's centre.
    qvxtest::viewWholeModel(*model, kDrawShaded, 30, -40);
    state.counters["triangles"] = frameTriangles();
    int64_t frames = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        renderFrame();
        glFinish();
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["fps"] = seconds > 0 ? double(frames) / seconds : 0.0;
    state.counters["bodies"] = qvxbench::countBodies(*model);
    newModel();
}
BENCHMARK(BM_ShadedFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
