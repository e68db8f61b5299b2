// Reading IGES sample files into a file context (no conversion): bearing.iges, the spring and
// occ22470. bench/iges_vs_occt.sh sets these beside Open CASCADE's whole read of the same files.
#include "foundation/SpTmsgLOG.h"
#include "iges/SpTigesFILEctx.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

void BM_IgesRead(benchmark::State& state, const char* name)
{
    const std::filesystem::path path = std::filesystem::path(QVX_CORPUS_DIR) / "iges" / name;
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("sample file absent");
        return;
    }
    const std::u16string wide = utf8ToUtf16(path.string());
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    size_t entities = 0;
    for (auto _ : state) {
        // The whole read as the open command does it: estimate, open, read.
        const int32_t estimate = estimateIgesEntityCount(wide.c_str());
        std::ifstream in(path, std::ios::binary);
        SpTigesFILEctx context(in, wide.c_str(), estimate);
        entities = size_t(context.entityCount());
        benchmark::DoNotOptimize(entities);
    }
    msgLog = saved;
    state.counters["entities"] = double(entities);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

BENCHMARK_CAPTURE(BM_IgesRead, bearing, "bearing.iges")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IgesRead, spring, "bug22869_Spring.igs")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IgesRead, occ22470, "occ22470.igs")->Unit(benchmark::kMillisecond);

} // namespace
