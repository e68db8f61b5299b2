// A frame's text laid out into stroke points: 1,000 Japanese characters in the IPA outline font
// (font 5) against 1,000 Latin characters in the Hershey stroke font (font 0), which has no
// Japanese glyphs, in one run; both through the font manager as the annotations draw them.
#include "display/render/StrokeFonts.h"
#include "foundation/FilePaths.h"
#include "modeldb/SpTdbDRAWINGbase.h"
#include "RatioTiming.h"

#include <benchmark/benchmark.h>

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

size_t drawLines(std::vector<SpTtextSTRING>& lines)
{
    SpTpolylineSET set(1 << 16);
    for (SpTtextSTRING& t : lines) fontManager.drawTextString(t, set, 2);
    return size_t(set.pointCount());
}

void BM_JapaneseOutlineFrameAgainstStrokeFrame(benchmark::State& state)
{
    setProgramFolder(SpTwstr::fromUtf8(QVX_DATA_DIR "/").buffer);
    if (!fontManager.fontAvailable(5) || !fontManager.fontAvailable(0)) {
        state.SkipWithError("fonts missing in data/");
        return;
    }
    // Hiragana and the first kanji of the unified block; printable ASCII.
    std::vector<SpTtextSTRING> japanese = textLines(0x3042, 80, 5);
    std::vector<SpTtextSTRING> latin = textLines(0x21, 94, 0);
    size_t outlinePoints = 0, strokePoints = 0;
    qvxbench::timeRatio(
        state, 1000, "outline_us", [&] { outlinePoints = drawLines(japanese); }, "stroke_us",
        [&] { strokePoints = drawLines(latin); });
    state.counters["outline_points"] = double(outlinePoints);
    state.counters["stroke_points"] = double(strokePoints);
}
BENCHMARK(BM_JapaneseOutlineFrameAgainstStrokeFrame)->Unit(benchmark::kMillisecond);

} // namespace
