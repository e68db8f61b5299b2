// SAT and SAB restore and save of a polyhedral sphere (one plane face per mesh facet, edges and
// vertices shared, the body ezdxf's body_from_mesh makes), against ezdxf's load of the same files
// in the same run.
#include "BenchMeshes.h"
#include "RatioTiming.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/KernelInternals.h"
#include "platform/kernel/MeshBody.h"
#include "support/ShellRun.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <malloc.h>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using qvxbench::Mesh;
using qvxbench::sphere;

// Heap and entity pools together.
std::size_t memoryInUse() { return mallinfo2().uordblks + kernel_detail::entity_pool_bytes(); }

// ezdxf's load of the file in processor time, timed inside python so that its start-up does not
// count.
double ezdxfLoadSeconds(const std::string& path)
{
    const std::string script =
        "import sys,time\n"
        "from ezdxf.acis import api\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "d=d if d.startswith((b'ACIS BinaryFile',b'ASM BinaryFile')) else d.decode('latin-1')\n"
        "t=time.process_time();b=api.load(d);print(time.process_time()-t)\n";
    const std::string out = qvxtest::runShell("/usr/bin/python3 -c \"" + script + "\" " + path);
    try {
        return std::stod(out);
    } catch (...) {
        return 0.0;
    }
}

void BM_SatSphereAgainstEzdxf(benchmark::State& state)
{
    const int count = int(state.range(0)), stacks = int(state.range(1));
    const auto dir = std::filesystem::temp_directory_path();
    const std::string satPath = (dir / "qvx_bench_sphere.sat").string(), sabPath = (dir / "qvx_bench_sphere.sab").string();
    {
        ENTITY_LIST list;
        const Mesh mesh = sphere(count, stacks, 100);
        list.add(kerneltest::bodyFromMesh(mesh.points, mesh.faces));
        api_save_version(21, 8);
        for (const auto& [path, text] : {std::pair{satPath, 1}, std::pair{sabPath, 0}}) {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            api_save_entity_list(f, text, list);
            std::fclose(f);
        }
        api_del_entity_list(list);
    }
    // Best of the rounds: the first one also maps the entity pool's slabs.
    double restore[2] = {1e30, 1e30}, save[2] = {1e30, 1e30}, heapPerByte = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const std::string& path = k == 0 ? satPath : sabPath;
            std::FILE* f = std::fopen(path.c_str(), "rb");
            const std::size_t heap0 = memoryInUse();
            ENTITY_LIST list;
            double t0 = qvxbench::threadSeconds();
            const outcome r = api_restore_entity_list(f, k == 0, list);
            restore[k] = std::min(restore[k], qvxbench::threadSeconds() - t0);
            heapPerByte = double(memoryInUse() - heap0) / double(std::filesystem::file_size(path));
            std::fclose(f);
            if (!r.ok()) state.SkipWithError(r.error_message());
            std::FILE* out = std::fopen("/dev/null", "wb");
            t0 = qvxbench::threadSeconds();
            api_save_entity_list(out, k == 0, list);
            save[k] = std::min(save[k], qvxbench::threadSeconds() - t0);
            std::fclose(out);
            api_del_entity_list(list);
        }
    }
    const double ezdxfSat = ezdxfLoadSeconds(satPath), ezdxfSab = ezdxfLoadSeconds(sabPath);
    state.counters["faces"] = double(count) * stacks;
    state.counters["restore_sat_ms"] = 1e3 * restore[0];
    state.counters["restore_sab_ms"] = 1e3 * restore[1];
    state.counters["save_sat_ms"] = 1e3 * save[0];
    state.counters["save_sab_ms"] = 1e3 * save[1];
    state.counters["ezdxf_sat_ms"] = 1e3 * ezdxfSat;
    state.counters["ezdxf_sab_ms"] = 1e3 * ezdxfSab;
    state.counters["ratio_sat"] = ezdxfSat / (restore[0]);
    state.counters["ratio_sab"] = ezdxfSab / (restore[1]);
    state.counters["sat_over_sab"] = restore[0] / restore[1];
    state.counters["sab_memory_per_byte"] = heapPerByte;
    std::filesystem::remove(satPath);
    std::filesystem::remove(sabPath);
}

} // namespace

BENCHMARK(BM_SatSphereAgainstEzdxf)->Args({100, 50})->Args({500, 400})->Iterations(3)->Unit(benchmark::kMillisecond);
