// Merging facet lists into indexed meshes: a tessellated torus of 62,500 to 1,000,000 loose
// triangles (every vertex repeated by each facet that uses it), with the complexity fit over the
// facet count, which should come out linear.
#include "modeldb/SpTfacetLIST.h"
#include "modeldb/SpTpolyMESH.h"
#include "tessellation/MeshExport.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// n x n quads of a torus, two triangles each, with their normals.
void fillTorus(SpTfacetLIST& list, int n)
{
    list.blockSize = SpTfacetLIST::kMaxBlockSize;
    auto at = [n](int i, int j, double* p) {
        const double a = 2.0 * M_PI * i / n, b = 2.0 * M_PI * j / n, r = 3.0 + std::cos(b);
        p[0] = r * std::cos(a);
        p[1] = r * std::sin(a);
        p[2] = std::sin(b);
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double c[12];
            at(i, j, c);
            at(i + 1, j, c + 3);
            at(i + 1, j + 1, c + 6);
            at(i, j + 1, c + 9);
            const double second[9] = {c[0], c[1], c[2], c[6], c[7], c[8], c[9], c[10], c[11]};
            addFacet(list, c, 3, nullptr);
            addFacet(list, second, 3, nullptr);
        }
}

void BM_MergeFacetListIntoMesh(benchmark::State& state)
{
    const int n = int(state.range(0));
    SpTfacetLIST list;
    fillTorus(list, n);
    for (auto _ : state) {
        SpTpolyMESH mesh;
        facetListToMesh(mesh, list);
        benchmark::DoNotOptimize(mesh.facetCount);
        state.counters["vertices"] = mesh.vertexCount();
    }
    state.SetComplexityN(list.facetCount);
    state.SetItemsProcessed(int64_t(state.iterations()) * list.facetCount);
}

} // namespace

// 2 n^2 facets: 62,500 up to 1,000,000.
BENCHMARK(BM_MergeFacetListIntoMesh)
    ->Arg(177)->Arg(250)->Arg(354)->Arg(500)->Arg(708)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
