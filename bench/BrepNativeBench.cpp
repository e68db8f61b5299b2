// Writing and reading the native file of one B-rep body of 10,000 plane faces and of 100,000, in
// one run: a grid of quads sharing their vertices and edges, each face on its own plane with
// straight p-curves. The counters give both times and their ratio for ten times the faces, in
// elapsed time and in the process's processor time: on a machine shared with other work a run of
// half a second is preempted far more often than one of thirty milliseconds, which inflates the
// elapsed ratio with time spent waiting for a core.
#include "foundation/SpTdbSTREAM.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTdocDATA.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace {

SpTgeomBSPLcrv* line(const double* a, const double* b, int dim)
{
    return makeLineBspline(a, b, 1, dim, false);
}

// The model's one body: rows x columns unit quads on a gently curved sheet.
void buildGridBody(int rows, int columns)
{
    SpTdbMODEL* m = newModel();
    SpTdbNAMEregistry* names = &m->names;
    const int nx = columns + 1, ny = rows + 1;
    std::vector<SpTdbVERTEX*> v(static_cast<size_t>(nx) * ny);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const double p[3] = {double(i), double(j), 0.01 * std::sin(0.1 * i) * std::cos(0.1 * j)};
            v[static_cast<size_t>(j) * nx + i] = new SpTdbVERTEX(p, names, nullptr);
        }
    auto at = [&](int i, int j) { return v[static_cast<size_t>(j) * nx + i]; };
    // Edges along x (i, j) -> (i + 1, j) and along y (i, j) -> (i, j + 1).
    std::vector<SpTdbEDGE*> ex(static_cast<size_t>(columns) * ny), ey(static_cast<size_t>(nx) * rows);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < columns; ++i)
            ex[static_cast<size_t>(j) * columns + i] =
                new SpTdbEDGE(at(i, j), at(i + 1, j), line(at(i, j)->position, at(i + 1, j)->position, 3), names, nullptr);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < nx; ++i)
            ey[static_cast<size_t>(j) * nx + i] =
                new SpTdbEDGE(at(i, j), at(i, j + 1), line(at(i, j)->position, at(i, j + 1)->position, 3), names, nullptr);

    auto* body = new SpTdbBODY(m, nullptr);
    body->kind = 2;
    auto* shell = new SpTdbSHELL(names, nullptr, 2);
    body->addShell(shell);
    const double uv[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            auto* loop = new SpTdbLOOP(names, nullptr);
            SpTdbEDGE* sides[4] = {ex[static_cast<size_t>(j) * columns + i], ey[static_cast<size_t>(j) * nx + i + 1],
                                   ex[static_cast<size_t>(j + 1) * columns + i], ey[static_cast<size_t>(j) * nx + i]};
            const bool along[4] = {true, true, false, false};
            for (int k = 0; k < 4; ++k) {
                SpTdbEDGE* e = sides[k];
                auto* use = new SpTdbEDGEuse(e, loop, e->firstUse, along[k], names, nullptr, false);
                use->addPcurve(line(uv[k], uv[k + 1], 2));
            }
            const double* o = at(i, j)->position;
            const double du[3] = {1, 0, 0}, dv[3] = {0, 1, 0};
            shell->addFace(new SpTdbFACE(loop, makePlanePatch(o, 1, du, 1, dv), names, nullptr), false);
        }
}

struct Times {
    double writeMs = 0, readMs = 0;
    double writeCpuMs = 0, readCpuMs = 0;
};

// Processor time of the whole process, so that work handed to pool threads is counted too.
double processorMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

Times writeAndRead(int rows, int columns, benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    buildGridBody(rows, columns);
    Times t;
    const double wc = processorMs();
    const auto w0 = Clock::now();
    SpTdbWRITEstream out(nullptr, docData.currentModel);
    if (!docData.writeNativeFile(out, nullptr) || out.failed()) state.SkipWithError("the body could not be written");
    t.writeMs = std::chrono::duration<double, std::milli>(Clock::now() - w0).count();
    t.writeCpuMs = processorMs() - wc;
    const std::vector<uint8_t> bytes(out.buffer().begin(), out.buffer().end());
    newModel();
    const double rc = processorMs();
    const auto r0 = Clock::now();
    SpTdbREADstream in(bytes.data(), bytes.size());
    if (!docData.readNativeFile(in, nullptr) || in.offset() != bytes.size())
        state.SkipWithError("the body could not be read back");
    t.readMs = std::chrono::duration<double, std::milli>(Clock::now() - r0).count();
    t.readCpuMs = processorMs() - rc;
    newModel();
    return t;
}

// The best of three rounds of each size: the machine's other load only ever adds time.
Times bestOf(int rounds, int rows, int columns, benchmark::State& state)
{
    Times best{1e300, 1e300, 1e300, 1e300};
    for (int k = 0; k < rounds; ++k) {
        const Times t = writeAndRead(rows, columns, state);
        best.writeMs = std::min(best.writeMs, t.writeMs);
        best.readMs = std::min(best.readMs, t.readMs);
        best.writeCpuMs = std::min(best.writeCpuMs, t.writeCpuMs);
        best.readCpuMs = std::min(best.readCpuMs, t.readCpuMs);
    }
    return best;
}

// The two sizes' write and read times of one clock and their ratios, named with the clock's tag.
struct Pair {
    double writeMs, readMs;
};
void reportTimes(benchmark::State& state, const std::string& tag, Pair small, Pair large)
{
    state.counters["write_10k" + tag + "_ms"] = small.writeMs;
    state.counters["read_10k" + tag + "_ms"] = small.readMs;
    state.counters["write_100k" + tag + "_ms"] = large.writeMs;
    state.counters["read_100k" + tag + "_ms"] = large.readMs;
    state.counters["write" + tag + "_ratio"] = large.writeMs / small.writeMs;
    state.counters["read" + tag + "_ratio"] = large.readMs / small.readMs;
}

void BM_BrepNativeTenTimesTheFaces(benchmark::State& state)
{
    Times small, large;
    for (auto _ : state) {
        small = bestOf(3, 100, 100, state);
        large = bestOf(3, 250, 400, state);
    }
    reportTimes(state, "", {small.writeMs, small.readMs}, {large.writeMs, large.readMs});
    reportTimes(state, "_cpu", {small.writeCpuMs, small.readCpuMs}, {large.writeCpuMs, large.readCpuMs});
}

} // namespace

BENCHMARK(BM_BrepNativeTenTimesTheFaces)->Unit(benchmark::kMillisecond)->Iterations(1);
