// Merging facet lists into indexed meshes: a tessellated torus of 62,500 to 1,000,000 loose
// triangles (every vertex repeated by each facet that uses it), with the complexity fit over the
// facet count, which should come out linear.
#include "BenchShapes.h"
#include "modeldb/SpTfacetLIST.h"
#include "modeldb/SpTpolyMESH.h"
#include "tessellation/MeshExport.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void BM_MergeFacetListIntoMesh(benchmark::State& state)
{
    const int n = int(state.range(0));
    SpTfacetLIST list;
    qvxbench::fillTorusFacets(list, n);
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
