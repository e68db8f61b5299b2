// STL files of 2,000,000 facets (a torus of loose triangles) read and written, binary and text,
// beside admesh on the same file in the same run: admesh -c (no checks) reads it, and with
// -b/-a also writes it, its write time being the difference. Ratios are admesh's time over ours.
// The write is also timed into /dev/shm, where the safe write's fsync costs nothing, so the rate
// is reported with and without the wait for the disk.
#include "BenchShapes.h"
#include "formats/stl/SpTstlLN.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// 1000 x 1000 quads: 2,000,000 triangles.
constexpr int kTorusQuads = 1000;

double secondsOf(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

double timeCommand(const std::string& command)
{
    const auto t0 = Clock::now();
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return -1.0;
    return secondsOf(t0);
}

void BM_StlAgainstAdmesh(benchmark::State& state)
{
    const bool binary = state.range(0) != 0;
    if (std::system("command -v admesh >/dev/null 2>&1") != 0) {
        state.SkipWithError("admesh is not installed");
        return;
    }
    std::ostringstream quiet;
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(&quiet);
    const fs::path tmp = fs::temp_directory_path();
    const std::string tag = std::to_string(::getpid()) + (binary ? "-b" : "-a");
    const fs::path ours = tmp / ("qvx-bench-" + tag + ".stl"), theirs = tmp / ("qvx-bench-admesh-" + tag + ".stl");
    SpTtolerances tol;
    SpTdbMODEL model;
    auto* polygon = new SpTdbPOLYGON(&model, u"torus");
    {
        SpTfacetLIST list;
        qvxbench::fillTorusFacets(list, kTorusQuads);
        polygon->setFacetList(list);
    }
    const int64_t facets = polygon->facetCount();
    const bool haveShm = fs::is_directory("/dev/shm");
    const fs::path inMemory = fs::path("/dev/shm") / ("qvx-bench-" + tag + ".stl");
    double readOurs = 0, writeOurs = 0, writeInMemory = 0, readAdmesh = 0, writeAdmesh = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        writeStlFile(&model, ours.u16string().c_str(), binary, tol);
        writeOurs += secondsOf(t0);
        if (haveShm) {
            t0 = Clock::now();
            writeStlFile(&model, inMemory.u16string().c_str(), binary, tol);
            writeInMemory += secondsOf(t0);
            fs::remove(inMemory);
        }
        SpTdbMODEL scratch;
        bool empty = false;
        t0 = Clock::now();
        SpTdbPOLYGON* read = readStlFile(&scratch, ours.u16string().c_str(), empty);
        readOurs += secondsOf(t0);
        if (!read || read->facetCount() != facets) state.SkipWithError("the file did not read back whole");
        const double admeshRead = timeCommand("admesh -c '" + ours.string() + "'");
        const double admeshBoth =
            timeCommand("admesh -c " + std::string(binary ? "-b '" : "-a '") + theirs.string() + "' '" + ours.string() + "'");
        readAdmesh += admeshRead;
        writeAdmesh += admeshBoth - admeshRead;
    }
    const double bytes = double(fs::file_size(ours)), n = double(state.iterations());
    fs::remove(ours);
    fs::remove(theirs);
    msgLog = saved;
    state.counters["facets"] = double(facets);
    state.counters["MB"] = bytes / 1e6;
    state.counters["read_s"] = readOurs / n;
    state.counters["write_s"] = writeOurs / n;
    state.counters["admesh_read_s"] = readAdmesh / n;
    state.counters["admesh_write_s"] = writeAdmesh / n;
    state.counters["read_ratio"] = readAdmesh / readOurs;
    state.counters["write_ratio"] = writeAdmesh / writeOurs;
    state.counters["write_GB/s"] = bytes * n / writeOurs / 1e9;
    if (haveShm) state.counters["write_shm_GB/s"] = bytes * n / writeInMemory / 1e9;
}

} // namespace

// Argument 1: binary; 0: text (sizes beyond 2 GB are counted in 64 bits throughout).
BENCHMARK(BM_StlAgainstAdmesh)->Arg(1)->Arg(0)->Iterations(2)->Unit(benchmark::kSecond);
