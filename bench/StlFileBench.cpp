// STL files of 2,000,000 facets (a torus of loose triangles) read and written, binary and text,
// beside admesh on the same file in the same run: admesh -c (no checks) reads it, and with
// -b/-a also writes it, its write time being the difference. Ratios are admesh's time over ours.
// The write is also timed into /dev/shm, where the safe write's fsync costs nothing, so the rate
// is reported with and without the wait for the disk; a binary file read back (its triangles
// packed as the file has them) is written again both ways, as an STL to STL conversion writes. Beside the wall times, the processor times
// (ours the whole process's, with the pool's threads; admesh's from its own usage) give ratios that
// hold on a loaded machine, where the wall times mostly measure the wait for a core. The same
// number of bytes written plainly (1 MB blocks, one sync at the end, as dd conv=fsync does, then
// renamed into place and the folder synced, as ours is) gives the ceiling the disk and /dev/shm
// set for the write rates.
#include "BenchShapes.h"
#include "RatioTiming.h"
#include "formats/stl/SpTstlLN.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <ctime>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// 1000 x 1000 quads: 2,000,000 triangles.
constexpr int kTorusQuads = 1000;

double loadAverage()
{
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// Everything written before reaches the disk first: admesh's output is not synced, and its
// 100 MB going out during the next round's write was charged to that write alone.
void settleDisk()
{
    ::sync();
}

// Seconds to write bytes in 1 MB blocks to a new file beside the path, sync it once, rename it
// to the path and sync the folder: what the device allows for the durable replacement every
// write of ours makes. Without the rename and the folder's sync (a second journal commit, with its
// flush of the disk's cache) the plain write did less than ours and came out 5-7 % ahead.
double plainWriteSeconds(const fs::path& path, size_t bytes)
{
    const std::vector<char> block(size_t(1) << 20, 'x');
    fs::path temporary = path;
    temporary += ".plain";
    fs::remove(temporary);
    const auto t0 = Clock::now();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return -1.0;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes; done += block.size())
        ok = ::write(fd, block.data(), std::min(block.size(), bytes - done)) > 0;
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = folder >= 0 && ::fsync(folder) == 0 && ok;
    if (folder >= 0) ::close(folder);
    const double seconds = qvxbench::secondsSince(t0);
    fs::remove(temporary);
    fs::remove(path);
    return ok ? seconds : -1.0;
}

struct Timing {
    double wall = 0.0;
    double cpu = 0.0;
};

// The command's wall time and the processor time of its processes (the shell's share is small).
Timing timeCommand(const std::string& command)
{
    const auto t0 = Clock::now();
    const double c0 = qvxbench::childrenCpuSeconds();
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return {-1.0, -1.0};
    return {qvxbench::secondsSince(t0), qvxbench::childrenCpuSeconds() - c0};
}

// False, the benchmark skipped, when admesh is not there to compare with.
bool haveAdmesh(benchmark::State& state)
{
    if (std::system("command -v admesh >/dev/null 2>&1") == 0) return true;
    state.SkipWithError("admesh is not installed");
    return false;
}

// The torus of loose triangles as one polygon of the model; its facet count.
int64_t addTorusPolygon(SpTdbMODEL& model)
{
    auto* polygon = new SpTdbPOLYGON(&model, u"torus");
    SpTfacetLIST list;
    qvxbench::fillTorusFacets(list, kTorusQuads);
    polygon->setFacetList(list);
    return polygon->facetCount();
}

void BM_StlAgainstAdmesh(benchmark::State& state)
{
    const bool binary = state.range(0) != 0;
    if (!haveAdmesh(state)) return;
    std::ostringstream quiet;
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(&quiet);
    const fs::path tmp = fs::temp_directory_path();
    const std::string tag = std::to_string(::getpid()) + (binary ? "-b" : "-a");
    const fs::path ours = tmp / ("qvx-bench-" + tag + ".stl"), theirs = tmp / ("qvx-bench-admesh-" + tag + ".stl");
    SpTtolerances tol;
    SpTdbMODEL model;
    const int64_t facets = addTorusPolygon(model);
    const bool haveShm = fs::is_directory("/dev/shm");
    const fs::path inMemory = fs::path("/dev/shm") / ("qvx-bench-" + tag + ".stl");
    double readOurs = 0, writeOurs = 0, writeInMemory = 0, readAdmesh = 0, writeAdmesh = 0;
    double readOursCpu = 0, writeOursCpu = 0, readAdmeshCpu = 0, writeAdmeshCpu = 0;
    double plainDisk = 0, plainShm = 0, writePacked = 0, writePackedInMemory = 0;
    const fs::path again = tmp / ("qvx-bench-again-" + tag + ".stl");
    for (auto _ : state) {
        // A new file, as the plain write makes: replacing the last round's would add the
        // file system's freeing of its 100 MB to the write.
        fs::remove(ours);
        settleDisk();
        auto t0 = Clock::now();
        double c0 = qvxbench::processSeconds();
        writeStlFile(&model, ours.u16string().c_str(), binary, tol);
        writeOurs += qvxbench::secondsSince(t0);
        writeOursCpu += qvxbench::processSeconds() - c0;
        if (haveShm) {
            t0 = Clock::now();
            writeStlFile(&model, inMemory.u16string().c_str(), binary, tol);
            writeInMemory += qvxbench::secondsSince(t0);
            fs::remove(inMemory);
        }
        SpTdbMODEL scratch;
        bool empty = false;
        t0 = Clock::now();
        c0 = qvxbench::processSeconds();
        SpTdbPOLYGON* read = readStlFile(&scratch, ours.u16string().c_str(), empty);
        readOurs += qvxbench::secondsSince(t0);
        readOursCpu += qvxbench::processSeconds() - c0;
        if (!read || read->facetCount() != facets) state.SkipWithError("the file did not read back whole");
        // The polygon read back holds a binary file's triangles packed: an STL to STL conversion.
        if (binary) {
            settleDisk();
            t0 = Clock::now();
            writeStlFile(&scratch, again.u16string().c_str(), binary, tol);
            writePacked += qvxbench::secondsSince(t0);
            fs::remove(again);
            if (haveShm) {
                t0 = Clock::now();
                writeStlFile(&scratch, inMemory.u16string().c_str(), binary, tol);
                writePackedInMemory += qvxbench::secondsSince(t0);
                fs::remove(inMemory);
            }
        }
        const size_t written = size_t(fs::file_size(ours));
        settleDisk();
        plainDisk += plainWriteSeconds(tmp / ("qvx-bench-plain-" + tag), written);
        if (haveShm) plainShm += plainWriteSeconds(fs::path("/dev/shm") / ("qvx-bench-plain-" + tag), written);
        const Timing admeshRead = timeCommand("admesh -c '" + ours.string() + "'");
        const Timing admeshBoth =
            timeCommand("admesh -c " + std::string(binary ? "-b '" : "-a '") + theirs.string() + "' '" + ours.string() + "'");
        readAdmesh += admeshRead.wall;
        writeAdmesh += admeshBoth.wall - admeshRead.wall;
        readAdmeshCpu += admeshRead.cpu;
        writeAdmeshCpu += admeshBoth.cpu - admeshRead.cpu;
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
    state.counters["read_cpu_s"] = readOursCpu / n;
    state.counters["write_cpu_s"] = writeOursCpu / n;
    state.counters["admesh_read_cpu_s"] = readAdmeshCpu / n;
    state.counters["admesh_write_cpu_s"] = writeAdmeshCpu / n;
    state.counters["read_cpu_ratio"] = readAdmeshCpu / readOursCpu;
    state.counters["write_cpu_ratio"] = writeAdmeshCpu / writeOursCpu;
    state.counters["load"] = loadAverage();
    state.counters["plain_write_GB/s"] = bytes * n / plainDisk / 1e9;
    if (binary) state.counters["write_packed_GB/s"] = bytes * n / writePacked / 1e9;
    if (haveShm) {
        state.counters["write_shm_GB/s"] = bytes * n / writeInMemory / 1e9;
        state.counters["plain_write_shm_GB/s"] = bytes * n / plainShm / 1e9;
        if (binary) state.counters["write_packed_shm_GB/s"] = bytes * n / writePackedInMemory / 1e9;
    }
}

// Takes every byte and keeps none.
class Discard : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int overflow(int ch) override { return traits_type::not_eof(ch); }
};

struct Making {
    double wall = 0.0;
    // The processor time of every thread that makes records (the runs are made on the pool's
    // threads; the calling thread only waits): what a loaded machine's waits for a core leave out.
    double cpu = 0.0;
};

// The time to make the model's binary records with nowhere to put them: the writer's own work,
// which the plain write has ready-made.
Making makingTime(SpTdbMODEL& model, SpTtolerances& tol)
{
    Discard nothing;
    std::ostream out(&nothing);
    const auto t0 = Clock::now();
    const double c0 = qvxbench::processSeconds();
    SpTstlLN line(nullptr, &out, true);
    line.openForWriting(u"making");
    for (int32_t i = 0; i < model.entities.count; ++i) line.writeStlEntity(model.entities.items[i], nullptr, nullptr, tol);
    line.finish();
    return {qvxbench::secondsSince(t0), qvxbench::processSeconds() - c0};
}

// The binary write of full records to disk beside the plain write of as many bytes, in rounds
// whose order alternates (each after the disk has taken everything before it): the medians of the
// rounds' times and of their ratios (plain time over ours; 1 or more: ours is not slower), and the
// quartiles of the ratio, which show the spread a loaded machine gives.
void BM_StlWriteAgainstPlainWrite(benchmark::State& state)
{
    std::ostringstream quiet;
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(&quiet);
    const fs::path tmp = fs::temp_directory_path();
    const std::string tag = std::to_string(::getpid());
    const fs::path ours = tmp / ("qvx-bench-rounds-" + tag + ".stl"), plain = tmp / ("qvx-bench-rounds-plain-" + tag);
    SpTtolerances tol;
    SpTdbMODEL model;
    addTorusPolygon(model);
    std::vector<double> oursSeconds, plainSeconds, ratios, making, makingCpu;
    // Known after the first round, which writes ours first.
    size_t bytes = 0;
    for (auto _ : state) {
        double mine = -1.0, theirs = -1.0;
        auto runOurs = [&] {
            fs::remove(ours);
            settleDisk();
            const auto t0 = Clock::now();
            if (writeStlFile(&model, ours.u16string().c_str(), true, tol)) mine = qvxbench::secondsSince(t0);
            bytes = size_t(fs::file_size(ours));
        };
        auto runPlain = [&] {
            settleDisk();
            theirs = plainWriteSeconds(plain, bytes);
        };
        if (oursSeconds.size() % 2 == 0) {
            runOurs();
            runPlain();
        } else {
            runPlain();
            runOurs();
        }
        if (mine <= 0 || theirs <= 0) {
            state.SkipWithError("a write failed");
            break;
        }
        oursSeconds.push_back(mine);
        plainSeconds.push_back(theirs);
        const Making made = makingTime(model, tol);
        making.push_back(made.wall);
        makingCpu.push_back(made.cpu);
        ratios.push_back(theirs / mine);
    }
    fs::remove(ours);
    msgLog = saved;
    auto quantile = [](std::vector<double> v, size_t num, size_t den) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[(v.size() - 1) * num / den];
    };
    state.counters["write_s"] = quantile(oursSeconds, 1, 2);
    state.counters["plain_s"] = quantile(plainSeconds, 1, 2);
    state.counters["ratio"] = quantile(ratios, 1, 2);
    // The records' making alone, and its share of our whole write's time.
    state.counters["make_s"] = quantile(making, 1, 2);
    state.counters["make_cpu_s"] = quantile(makingCpu, 1, 2);
    state.counters["make_share"] = quantile(making, 1, 2) / quantile(oursSeconds, 1, 2);
    state.counters["ratio_q1"] = quantile(ratios, 1, 4);
    state.counters["ratio_q3"] = quantile(ratios, 3, 4);
    state.counters["load"] = loadAverage();
}

// Our first read in a fresh process (the read alone, timed inside it, and the whole process)
// and admesh -c on the same binary file, in turns whose order alternates: a process started
// right after another takes over memory the system has just had back, which is cheaper to touch
// than memory it has not used for a while. The medians of the rounds give the ratios.
void BM_StlColdReadAgainstAdmesh(benchmark::State& state)
{
    if (!haveAdmesh(state)) return;
    std::ostringstream quiet;
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(&quiet);
    const fs::path file = fs::temp_directory_path() / ("qvx-bench-cold-" + std::to_string(::getpid()) + ".stl");
    int64_t facets = 0;
    {
        SpTtolerances tol;
        SpTdbMODEL model;
        facets = addTorusPolygon(model);
        writeStlFile(&model, file.u16string().c_str(), true, tol);
    }
    msgLog = saved;
    std::vector<double> ourRead, ourReadCpu, ourProcess, ourProcessCpu, admesh, admeshCpu;
    for (auto _ : state) {
        const std::string ours = std::string(QVX_STL_READ_ONCE_EXE) + " '" + file.string() + "'";
        auto runOurs = [&] {
            const double c0 = qvxbench::childrenCpuSeconds();
            const auto t0 = Clock::now();
            std::FILE* pipe = ::popen(ours.c_str(), "r");
            double wall = -1.0, cpu = -1.0;
            long kept = -1;
            if (pipe && std::fscanf(pipe, "%lf %lf %ld", &wall, &cpu, &kept) != 3) kept = -1;
            if (pipe) ::pclose(pipe);
            ourProcess.push_back(qvxbench::secondsSince(t0));
            ourProcessCpu.push_back(qvxbench::childrenCpuSeconds() - c0);
            if (kept != facets) state.SkipWithError("the file did not read back whole");
            ourRead.push_back(wall);
            ourReadCpu.push_back(cpu);
        };
        auto runAdmesh = [&] {
            const Timing t = timeCommand("admesh -c '" + file.string() + "'");
            admesh.push_back(t.wall);
            admeshCpu.push_back(t.cpu);
        };
        if (ourRead.size() % 2 == 0) {
            runOurs();
            runAdmesh();
        } else {
            runAdmesh();
            runOurs();
        }
    }
    fs::remove(file);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["facets"] = double(facets);
    state.counters["read_s"] = median(ourRead);
    state.counters["read_cpu_s"] = median(ourReadCpu);
    state.counters["process_s"] = median(ourProcess);
    state.counters["process_cpu_s"] = median(ourProcessCpu);
    state.counters["admesh_s"] = median(admesh);
    state.counters["admesh_cpu_s"] = median(admeshCpu);
    state.counters["read_ratio"] = median(admesh) / median(ourRead);
    state.counters["process_ratio"] = median(admesh) / median(ourProcess);
    state.counters["read_cpu_ratio"] = median(admeshCpu) / median(ourReadCpu);
    state.counters["load"] = loadAverage();
}

} // namespace

// Argument 1: binary; 0: text (sizes beyond 2 GB are counted in 64 bits throughout).
BENCHMARK(BM_StlAgainstAdmesh)->Arg(1)->Arg(0)->Iterations(2)->Unit(benchmark::kSecond);
// Rounds of one write each way, in alternating order.
BENCHMARK(BM_StlWriteAgainstPlainWrite)->Iterations(15)->Unit(benchmark::kSecond);
// Rounds of one cold read each, ours and admesh's in alternating order.
BENCHMARK(BM_StlColdReadAgainstAdmesh)->Iterations(7)->Unit(benchmark::kSecond);
