// Write Image File at five times an 800 x 600 view of screw.step as the window does it: the model
// drawn off screen by the frame code through OSMesa (lists of its own, lines five wide) into a
// 4000 x 3000 picture, written as a JPEG at quality 100; beside it, in the same run, one shaded
// frame of the 800 x 600 view and the JPEG write of the same picture alone. Counters: write_ms,
// frame_ms, jpeg_ms and `ratio`, write over 5 frames plus the JPEG (goal at most 1); frame5_ms,
// one off-screen frame at the picture's size without the write, for scale; floor_ms, an OSMesa
// context of the picture's size made, cleared once (colour and depth, nothing drawn) and let go,
// as each picture pays before it draws: floor_frames is that over 5 frames, floor_budget over the
// goal's whole budget (5 frames plus the JPEG).
#include "display/DisplayBenchModels.h"
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/offscreen/OffscreenRender.h"
#include "display/render/FrameRender.h"
#include "modeldb/SpTdbMODEL.h"
#include "platform/gui/DeviceBitmap.h"

#include "display/OffscreenView.h"
#include "support/DownZView.h"

#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kViewWidth = 800, kViewHeight = 600, kMultiple = 5;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The view drawn off screen at the multiple with lines as wide, as RGBA rows.
bool drawMultiple(SpTdbMODEL& model, const double* modelView, std::vector<uint8_t>& rgba)
{
    const double lineWidth = viewState.lineWidth;
    viewState.lineWidth = kMultiple;
    const bool drawn =
        renderModelOffscreen(model, kViewWidth * kMultiple, kViewHeight * kMultiple, rgba, modelView);
    viewState.lineWidth = lineWidth;
    return drawn;
}

// What every picture costs before a line is drawn: a context of its size (the formats of the
// off-screen pictures) made current on the caller's rows, cleared and finished, then let go.
bool clearEmptyContext(std::vector<uint8_t>& rgba)
{
    constexpr int width = kViewWidth * kMultiple, height = kViewHeight * kMultiple;
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 8, 0, nullptr);
    if (!context) return false;
    rgba.resize(size_t(width) * size_t(height) * 4);
    const bool current = OSMesaMakeCurrent(context, rgba.data(), GL_UNSIGNED_BYTE, width, height);
    if (current) {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
    }
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(context);
    return current;
}

bool writeJpeg(const std::vector<uint8_t>& rgba, const std::string& path)
{
    const auto dib = qvxgui::dibFromRgb(rgba.data(), kViewWidth * kMultiple, kViewHeight * kMultiple, 4);
    std::string error;
    return dib && qvxgui::writeJpegFile(dib.get(), 100, path, &error);
}

void BM_ImageMultipleFiveAgainstFrames(benchmark::State& state)
{
    SpTdbMODEL* model = newModel();
    qvxbench::OffscreenView view(kViewWidth, kViewHeight);
    if (!view.ready || !qvxbench::readPreparedStep(*model, "screw.step")) {
        state.SkipWithError("no screw.step or no off-screen context");
        return;
    }
    qvxtest::viewWholeModel(*model, kDrawShaded, 30, -40);
    double modelView[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qvx-multiple-" + std::to_string(getpid()) + ".jpg")).string();
    std::vector<uint8_t> rgba;
    double write = 0, frame = 0, jpeg = 0, frame5 = 0, floor = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        if (!drawMultiple(*model, modelView, rgba) || !writeJpeg(rgba, path)) state.SkipWithError("the write failed");
        write += msSince(t);
        t = Clock::now();
        renderFrame();
        glFinish();
        frame += msSince(t);
        t = Clock::now();
        writeJpeg(rgba, path);
        jpeg += msSince(t);
        t = Clock::now();
        drawMultiple(*model, modelView, rgba);
        frame5 += msSince(t);
        t = Clock::now();
        if (!clearEmptyContext(rgba)) state.SkipWithError("no empty context");
        floor += msSince(t);
        glWindowContext.makeCurrent();
    }
    const double n = double(state.iterations());
    state.counters["write_ms"] = write / n;
    state.counters["frame_ms"] = frame / n;
    state.counters["jpeg_ms"] = jpeg / n;
    state.counters["frame5_ms"] = frame5 / n;
    state.counters["ratio"] = write / (kMultiple * frame + jpeg);
    state.counters["floor_ms"] = floor / n;
    state.counters["floor_frames"] = floor / (kMultiple * frame);
    state.counters["floor_budget"] = floor / (kMultiple * frame + jpeg);
    std::filesystem::remove(path);
    newModel();
}
BENCHMARK(BM_ImageMultipleFiveAgainstFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
