// Reads one STL file in a process of its own and prints the read's wall and processor seconds
// and the facets it kept: a first read, with none of the memory a longer-lived process reuses.
#include "formats/stl/SpTstlLN.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTstr.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s file.stl\n", argv[0]);
        return 2;
    }
    std::ostringstream quiet;
    msgLog = SpTmsgLOG(&quiet);
    SpTdbMODEL model;
    bool empty = false;
    const std::u16string path = utf8ToUtf16(argv[1]);
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = processCpuSeconds();
    SpTdbPOLYGON* polygon = readStlFile(&model, path.c_str(), empty);
    const double cpu = processCpuSeconds() - c0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.6f %.6f %d\n", wall, cpu, polygon ? polygon->facetCount() : 0);
    return polygon ? 0 : 1;
}
