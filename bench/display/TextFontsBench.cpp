// A frame of text drawn off screen by OSMesa at 800 x 600, as the annotations draw their text
// lines: 1,000 Japanese characters in the IPA outline font (font 5) against 1,000 Latin
// characters in the Hershey stroke font (font 0), which has no Japanese glyphs, in one run; the
// Japanese frame drawn from its laid-out points as well; and the floor of either frame: its
// segments pre-built in one single-precision array, drawn in one call.
#include "display/OffscreenView.h"
#include "display/render/AnnotationGl.h"
#include "display/render/StrokeFonts.h"
#include "foundation/FilePaths.h"
#include "modeldb/SpTdbDRAWINGbase.h"
#include "modeldb/TextDrawingHook.h"
#include "support/DownZView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

// 20 lines of 50 characters cycling through a run of the given codes.
std::vector<SpTtextSTRING> textLines(char16_t first, int32_t span, int32_t font)
{
    std::vector<SpTtextSTRING> lines(20);
    for (int32_t l = 0; l < 20; ++l) {
        std::u16string text;
        for (int32_t i = 0; i < 50; ++i) text.push_back(char16_t(first + (l * 50 + i) % span));
        SpTtextSTRING& t = lines[size_t(l)];
        t.text = SpTwstr(text);
        t.font = font;
        t.pointSize = 12;
        t.origin[1] = 20.0 * l;
    }
    return lines;
}

// The points the lines' layout gives.
size_t layoutPoints(std::vector<SpTtextSTRING>& lines)
{
    SpTpolylineSET set(1 << 16);
    for (SpTtextSTRING& t : lines) fontManager.drawTextString(t, set, 2);
    return size_t(set.pointCount());
}

// The segments of a strip of points from first on, end to end; at(j, p) gives point j.
template <class At>
void appendSegments(std::vector<float>& out, int32_t first, int32_t count, At at)
{
    double p[3];
    for (int32_t i = first; i + 1 < first + count; ++i)
        for (int32_t j = i; j <= i + 1; ++j) {
            at(j, p);
            out.insert(out.end(), {float(p[0]), float(p[1]), float(p[2])});
        }
}

// The frames' segments as their lines draw them, in model space.
std::vector<float> outlineSegments(std::vector<SpTtextSTRING>& lines)
{
    std::vector<float> out;
    SpTttFONT::LineStrips strips;
    for (SpTtextSTRING& t : lines) {
        if (!outlineTextStrips(t, kTextFromOrigin, strips)) continue;
        const double* m = strips.lineMatrix;
        const auto at = [&](int32_t j, double* p) {
            const double u = strips.points[2 * size_t(j)], v = strips.points[2 * size_t(j) + 1];
            for (int k = 0; k < 3; ++k) p[k] = m[k] * u + m[4 + k] * v + m[12 + k];
        };
        for (size_t s = 0; s < strips.counts.size(); ++s) appendSegments(out, strips.firsts[s], strips.counts[s], at);
    }
    return out;
}

std::vector<float> strokeSegments(std::vector<SpTtextSTRING>& lines)
{
    std::vector<float> out;
    for (SpTtextSTRING& t : lines) {
        SpTpolylineSET set(1 << 12);
        fontManager.drawTextString(t, set, kTextFromOrigin);
        const auto at = [&set](int32_t j, double* p) { std::copy(set.point(j), set.point(j) + 3, p); };
        set.forEachStrip([&](int32_t first, int32_t count) { appendSegments(out, first, count, at); });
    }
    return out;
}

// One frame of pre-built segments in one draw, finished.
void drawSegmentFrame(const std::vector<float>& segments)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, segments.data());
    glDrawArrays(GL_LINES, 0, GLsizei(segments.size() / 3));
    glPopClientAttrib();
    glFinish();
}

// One frame of the lines, finished.
void drawFrame(std::vector<SpTtextSTRING>& lines)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (SpTtextSTRING& t : lines) drawTextString(t, false);
    glFinish();
}

void BM_JapaneseOutlineFrameAgainstStrokeFrame(benchmark::State& state)
{
    setProgramFolder(SpTwstr::fromUtf8(QVX_DATA_DIR "/").buffer);
    newModel();
    qvxbench::OffscreenView view(800, 600);
    if (!view.ready || !fontManager.fontAvailable(5) || !fontManager.fontAvailable(0)) {
        state.SkipWithError("no off-screen context or fonts missing in data/");
        return;
    }
    // A model unit a pixel: the 12-point lines, 16 pixels high and 20 apart, fill the frame.
    viewState.halfHeight = 300.0f;
    viewState.projectionDepth = -100.0f;
    qvxtest::lookAt(400, 200, 0);
    // Hiragana and the first kanji of the unified block; printable ASCII.
    std::vector<SpTtextSTRING> japanese = textLines(0x3042, 80, 5);
    std::vector<SpTtextSTRING> latin = textLines(0x21, 94, 0);
    // The glyphs are read and flattened before the timing.
    drawFrame(japanese);
    drawFrame(latin);
    // The floors: llvmpipe compiles its vertex fetch for each new array format on first use.
    const std::vector<float> outlineFloor = outlineSegments(japanese), strokeFloor = strokeSegments(latin);
    drawSegmentFrame(outlineFloor);
    drawSegmentFrame(strokeFloor);
    // Beside them the outline frame drawn from its laid-out points, as the font layer drew it
    // before it drew glyphs whole.
    using Clock = std::chrono::steady_clock;
    double seconds[5] = {0, 0, 0, 0, 0};
    const auto glyphDrawing = drawTextHook;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        drawFrame(japanese);
        const auto t1 = Clock::now();
        drawFrame(latin);
        const auto t2 = Clock::now();
        drawTextHook = nullptr;
        drawFrame(japanese);
        drawTextHook = glyphDrawing;
        const auto t3 = Clock::now();
        drawSegmentFrame(outlineFloor);
        const auto t4 = Clock::now();
        drawSegmentFrame(strokeFloor);
        const auto t5 = Clock::now();
        seconds[0] += std::chrono::duration<double>(t1 - t0).count();
        seconds[1] += std::chrono::duration<double>(t2 - t1).count();
        seconds[2] += std::chrono::duration<double>(t3 - t2).count();
        seconds[3] += std::chrono::duration<double>(t4 - t3).count();
        seconds[4] += std::chrono::duration<double>(t5 - t4).count();
    }
    const double frames = double(state.iterations());
    state.counters["outline_us"] = 1e6 * seconds[0] / frames;
    state.counters["stroke_us"] = 1e6 * seconds[1] / frames;
    state.counters["outline_points_us"] = 1e6 * seconds[2] / frames;
    state.counters["ratio"] = seconds[1] > 0 ? seconds[0] / seconds[1] : 0.0;
    state.counters["ratio_points"] = seconds[1] > 0 ? seconds[2] / seconds[1] : 0.0;
    state.counters["floor_outline_us"] = 1e6 * seconds[3] / frames;
    state.counters["floor_stroke_us"] = 1e6 * seconds[4] / frames;
    state.counters["ratio_floor"] = seconds[4] > 0 ? seconds[3] / seconds[4] : 0.0;
    state.counters["outline_segments"] = double(outlineFloor.size() / 6);
    state.counters["stroke_segments"] = double(strokeFloor.size() / 6);
    state.counters["outline_points"] = double(layoutPoints(japanese));
    state.counters["stroke_points"] = double(layoutPoints(latin));
    newModel();
}
BENCHMARK(BM_JapaneseOutlineFrameAgainstStrokeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
