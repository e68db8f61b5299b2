// Polygon stitching of a 2,000,000-facet STL torus cut in four files (by facet centroid quadrant,
// split here from the file's bytes), read and merged into one indexed mesh, beside admesh merging
// the whole file's vertices at the same tolerance (--exact --nearby) in the same run. Wall and
// processor times of both, the load average, and the ratio admesh over ours.
#include "RatioTiming.h"
#include "TorusStl.h"
#include "formats/stl/SpTstlLN.h"
#include "foundation/SpTmsgLOG.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "repair/SpTstitchPOLYGONS.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTorusQuads = 1000;

// The binary file's 50-byte facet records sorted into four files by the quadrant of their
// centroid about the z axis, written once beside it.
std::array<fs::path, 4> cutInFour(const fs::path& whole)
{
    std::array<fs::path, 4> files;
    bool made = true;
    for (int q = 0; q < 4; ++q) {
        files[q] = whole.parent_path() / ("quarter" + std::to_string(q) + ".stl");
        made = made && fs::exists(files[q]);
    }
    if (made) return files;
    std::ifstream in(whole, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::array<std::vector<char>, 4> parts;
    for (size_t at = 84; at + 50 <= bytes.size(); at += 50) {
        float c[12];
        std::memcpy(c, bytes.data() + at, 48);
        const double x = c[3] + c[6] + c[9], y = c[4] + c[7] + c[10];
        parts[(x < 0 ? 1 : 0) + (y < 0 ? 2 : 0)].insert(parts[(x < 0 ? 1 : 0) + (y < 0 ? 2 : 0)].end(),
                                                        bytes.begin() + long(at), bytes.begin() + long(at) + 50);
    }
    for (int q = 0; q < 4; ++q) {
        // Renamed when whole: an interrupted cut is not taken for a made one next time.
        const fs::path part = files[q].string() + ".part";
        {
            std::ofstream out(part, std::ios::binary);
            char header[80] = {};
            out.write(header, 80);
            const uint32_t n = uint32_t(parts[q].size() / 50);
            out.write(reinterpret_cast<const char*>(&n), 4);
            out.write(parts[q].data(), std::streamsize(parts[q].size()));
        }
        fs::rename(part, files[q]);
    }
    return files;
}

// FNV-1a over the merged mesh's index runs and coordinate bits.
uint32_t meshDigest(const SpTpolyMESH& mesh)
{
    uint32_t h = 2166136261u;
    const auto mix = [&h](const void* data, size_t size) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 16777619u;
    };
    mix(mesh.indices.items, sizeof(int32_t) * size_t(std::max(mesh.indices.count, 0)));
    mix(mesh.coords.items, sizeof(double) * size_t(std::max(mesh.coords.count, 0)));
    return h;
}

// One stitch of the four quarter files as the command does it, read to merged mesh.
struct StitchRun {
    double wall = 0.0, cpu = 0.0, readCpu = 0.0, stitchCpu = 0.0, tolerance = 0.0;
    int32_t open = -1;
    bool manifold = false;
    uint32_t digest = 0;
};

StitchRun stitchQuarters(const std::array<fs::path, 4>& quarters)
{
    StitchRun run;
    const SpTmsgLOG saved(msgLog);
    msgLog = SpTmsgLOG(nullptr);
    const auto t0 = Clock::now();
    const double c0 = qvxbench::processSeconds();
    {
        SpTdbMODEL model;
        std::vector<SpTdbPOLYGON*> polygons;
        for (const fs::path& file : quarters) {
            bool empty = false;
            polygons.push_back(readStlFile(&model, file.u16string().c_str(), empty));
        }
        run.readCpu = qvxbench::processSeconds() - c0;
        const double c2 = qvxbench::processSeconds();
        SpTstitchPOLYGONS record;
        initPolygonStitch(record, polygons, nullptr);
        run.tolerance = defaultPolygonTolerance(record);
        run.manifold = stitchPolygons(record, run.tolerance);
        run.open = countOpenPolygonEdges(record);
        run.stitchCpu = qvxbench::processSeconds() - c2;
        // The check of the result is the benchmark's own work: not timed.
        const auto t1 = Clock::now();
        const double c1 = qvxbench::processSeconds();
        run.digest = meshDigest(record.merged);
        run.wall -= qvxbench::secondsSince(t1);
        run.cpu -= qvxbench::processSeconds() - c1;
    }
    run.wall += qvxbench::secondsSince(t0);
    run.cpu += qvxbench::processSeconds() - c0;
    msgLog = saved;
    return run;
}

void putStitchCounters(benchmark::State& state, const StitchRun& sum, const StitchRun& last)
{
    const double n = double(state.iterations());
    state.counters["ours_s"] = sum.wall / n;
    state.counters["ours_cpu_s"] = sum.cpu / n;
    state.counters["read_cpu_s"] = sum.readCpu / n;
    state.counters["stitch_cpu_s"] = sum.stitchCpu / n;
    state.counters["tolerance"] = last.tolerance;
    state.counters["open_edges"] = last.open;
    state.counters["manifold"] = last.manifold ? 1 : 0;
    // Low 24 bits of the merged mesh's digest (a counter is a double): equal across builds when
    // the merge is unchanged.
    state.counters["mesh_digest"] = double(last.digest & 0xFFFFFFu);
    double load[1] = {-1.0};
    getloadavg(load, 1);
    state.counters["load1"] = load[0];
}

void addRun(StitchRun& sum, const StitchRun& run)
{
    sum.wall += run.wall;
    sum.cpu += run.cpu;
    sum.readCpu += run.readCpu;
    sum.stitchCpu += run.stitchCpu;
}

std::array<fs::path, 4> torusQuarters()
{
    const fs::path folder = fs::temp_directory_path() / "qvx-bench-polystitch";
    return cutInFour(qvxbench::writeTorusStl(folder, kTorusQuads));
}

void BM_PolygonStitchTorusInFourVsAdmesh(benchmark::State& state)
{
    if (std::system("command -v admesh >/dev/null 2>&1") != 0) {
        state.SkipWithError("admesh is not installed");
        return;
    }
    const fs::path whole = qvxbench::writeTorusStl(fs::temp_directory_path() / "qvx-bench-polystitch", kTorusQuads);
    const std::array<fs::path, 4> quarters = torusQuarters();
    StitchRun sum, last;
    double theirs = 0.0, theirsCpu = 0.0;
    for (auto _ : state) {
        last = stitchQuarters(quarters);
        addRun(sum, last);
        char command[512];
        std::snprintf(command, sizeof command, "admesh --exact --nearby --tolerance=%.9g --iterations=1 '%s' >/dev/null 2>&1",
                      last.tolerance, whole.c_str());
        const auto t1 = Clock::now();
        const double c1 = qvxbench::childrenCpuSeconds();
        if (std::system(command) != 0) state.SkipWithError("admesh failed");
        theirs += qvxbench::secondsSince(t1);
        theirsCpu += qvxbench::childrenCpuSeconds() - c1;
    }
    const double n = double(state.iterations());
    putStitchCounters(state, sum, last);
    state.counters["admesh_s"] = theirs / n;
    state.counters["admesh_cpu_s"] = theirsCpu / n;
    state.counters["ratio"] = sum.wall > 0.0 ? theirs / sum.wall : 0.0;
    state.counters["cpu_ratio"] = sum.cpu > 0.0 ? theirsCpu / sum.cpu : 0.0;
}

// Ours alone, several times over the same files: for a profiler's samples.
void BM_PolygonStitchTorusInFour(benchmark::State& state)
{
    const std::array<fs::path, 4> quarters = torusQuarters();
    StitchRun sum, last;
    for (auto _ : state) {
        last = stitchQuarters(quarters);
        addRun(sum, last);
    }
    putStitchCounters(state, sum, last);
}

} // namespace

BENCHMARK(BM_PolygonStitchTorusInFourVsAdmesh)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PolygonStitchTorusInFour)->Unit(benchmark::kSecond)->Iterations(5)->UseRealTime();
