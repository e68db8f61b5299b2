// The hole list window's rows: what the list asks for when a thousand rows are shown (every
// column's text and image of every row), and the text export of the same list.
#include "modeldb/SpTdbFACE.h"
#include "repair/SpTholeLISTdata.h"
#include "repair/SpTholeLISTrows.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A thousand counterbores in a row: two sections each, as a plate's list would hold.
std::unique_ptr<SpTholeLISTdata> thousandRows()
{
    auto list = std::make_unique<SpTholeLISTdata>();
    for (int32_t i = 0; i < 1000; ++i) {
        auto entry = std::make_unique<SpTholeLISTentry>();
        entry->id = i + 1;
        entry->position = i;
        entry->axis[2] = -1.0;
        SpTholeSTEProw wide, bore;
        wide.point[0] = bore.point[0] = 10.0 * i;
        wide.point[2] = 10.0;
        bore.point[2] = 7.0;
        wide.radius = 6.0, wide.depth = 3.0;
        bore.radius = 3.0, bore.depth = 7.0;
        entry->steps = {wide, bore};
        list->entries.push_back(std::move(entry));
        list->holes.append(nullptr);
    }
    return list;
}

void BM_HoleListFillThousandRows(benchmark::State& state)
{
    SpTholeLISTrows rows(nullptr, thousandRows(), nullptr);
    for (auto _ : state) {
        size_t characters = 0;
        int32_t images = 0;
        for (int32_t r = 0; r < rows.rowCount(); ++r) {
            for (int32_t c = 0; c < 5; ++c) characters += rows.columnText(r, c).size();
            images += rows.selectionImage(r) + rows.noteImage(r);
        }
        benchmark::DoNotOptimize(characters);
        benchmark::DoNotOptimize(images);
    }
}
BENCHMARK(BM_HoleListFillThousandRows)->Unit(benchmark::kMillisecond);

void BM_HoleListExportThousandRows(benchmark::State& state)
{
    SpTholeLISTrows rows(nullptr, thousandRows(), nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(rows.exportText());
}
BENCHMARK(BM_HoleListExportThousandRows)->Unit(benchmark::kMillisecond);

} // namespace
