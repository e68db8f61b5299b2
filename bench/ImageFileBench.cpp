// Image files of a 4800 x 3000 picture: the BMP write's rate, and the JPEG write beside libjpeg's
// own cjpeg encoding the same pixels at the same quality (read from a PPM) in one run.
#include "RatioTiming.h"

#include "platform/gui/DeviceBitmap.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 4800, kHeight = 3000;
constexpr int kQuality = 100;

// Smooth shading with a little grain, as a rendered model gives.
std::vector<uint8_t> picture()
{
    // Rows run top to bottom, three bytes a pixel with no padding, which is also the layout a
    // binary PPM body needs.
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    uint32_t seed = 12345;
    for (size_t i = 0, p = 0; p < size_t(kWidth) * kHeight; ++p) {
        // The fixed start value gives identical pixels on every run; the unsigned arithmetic wraps
        // modulo 2^32.
        seed = seed * 1664525u + 1013904223u;
        // The top three bits give a grain of 0 to 7.
        const int x = int(p % kWidth), y = int(p / kWidth), grain = int(seed >> 29);
        rgb[i++] = uint8_t((x * 255 / kWidth + grain) & 255);
        rgb[i++] = uint8_t((y * 255 / kHeight + grain) & 255);
        // The mask wraps instead of clamping: at x + y = 6240 the sum is 156 + 100 = 256, stored
        // as 0.
        rgb[i++] = uint8_t(((x + y) / 40 + 100) & 255);
    }
    return rgb;
}

// The process id keeps benchmarks running at the same time from overwriting each other's files.
fs::path scratch(const char* name)
{
    return fs::temp_directory_path() / ("qvx-image-bench-" + std::to_string(getpid()) + "-" + name);
}

void BM_BmpWrite(benchmark::State& state)
{
    const std::vector<uint8_t> rgb = picture();
    auto dib = qvxgui::dibFromRgb(rgb.data(), kWidth, kHeight, 3);
    const fs::path path = scratch("out.bmp");
    for (auto _ : state) {
        if (qvxgui::writeBmpFile(dib.get(), path.string()) != qvxgui::kBmpWritten) state.SkipWithError("write failed");
    }
    // The 14 bytes are the BMP file header, written ahead of the bitmap's own bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dib->bytes.size() + 14));
    fs::remove(path);
}
BENCHMARK(BM_BmpWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegWriteBesideCjpeg(benchmark::State& state)
{
    if (std::system("command -v cjpeg >/dev/null 2>&1") != 0) {
        state.SkipWithError("cjpeg (libjpeg-turbo-progs) is not installed");
        return;
    }
    const std::vector<uint8_t> rgb = picture();
    auto dib = qvxgui::dibFromRgb(rgb.data(), kWidth, kHeight, 3);
    const fs::path ppm = scratch("in.ppm"), peer = scratch("peer.jpg"), ours = scratch("ours.jpg");
    {
        // The block closes the stream, so the whole PPM is on disk before cjpeg opens it.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
    // The single quotes keep a temporary path with spaces as one shell argument.
    const std::string command = "cjpeg -quality " + std::to_string(kQuality) + " -outfile '" + peer.string() + "' '" + ppm.string() + "'";
    std::string error;
    // The cjpeg side also pays for starting a shell and reading the PPM.
    qvxbench::timeRatio(
        state, 1, "cjpeg_us", [&] { benchmark::DoNotOptimize(std::system(command.c_str())); }, "ours_us",
        [&] { benchmark::DoNotOptimize(qvxgui::writeJpegFile(dib.get(), kQuality, ours.string(), &error)); });
    for (const fs::path& p : {ppm, peer, ours}) fs::remove(p);
}
// Wall time is needed because cjpeg works in a child process, whose processor time is not this
// thread's.
BENCHMARK(BM_JpegWriteBesideCjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
