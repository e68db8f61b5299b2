// Regenerating 10,000 linear dimensions after the dimension digits change: every dimension is
// rebuilt from its generation record. The goal is under 1 s for all of them.
#include "measure/DimensionFrame.h"
#include "measure/DistanceDimensions.h"
#include "modeldb/NativeFile.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kDimensions = 10000;

void BM_RegenerateTenThousandDimensions(benchmark::State& state)
{
    registerDimensionCommands();
    SpTdbMODEL* model = newModel();
    docData.modelSize = 1000;
    SpTclickREC click;
    for (int i = 0; i < kDimensions; ++i) {
        const double P1[3] = {double(i), 0, 0}, P2[3] = {double(i) + 10.0 + i % 7, 5, 0};
        click.label[0] = i + 5.0;
        click.label[1] = 40.0 + i % 13;
        SpTdbLINEARdimension* d = generateTwoPointDim(P1, P2, click, nullptr, -1, model);
        d->generation.reset(new SpT2ptGENinfo(P1, P2, click.label, click.view, click.up));
    }
    SpTdbLINEARdimension* last = nullptr;
    for (int32_t i = 0; i < model->entities.count; ++i)
        if (auto* e = model->entities.items[i]; e && e->type == kTypeDimension) last = static_cast<SpTdbLINEARdimension*>(e);
    int32_t digits = 2;
    for (auto _ : state) {
        digits = digits == 2 ? 3 : 2;
        setNativeDimensionDigits(digits);
        model->regenerateDimensionTexts();
    }
    // The last one's text carries the digits in force: every dimension was rebuilt.
    const std::string text = last ? last->texts.items[0].text.toUtf8() : std::string();
    if (text.size() < 4 || text[text.size() - 1 - digits] != '.') state.SkipWithError("not regenerated");
    state.counters["goal_s"] = 1.0;
    newModel();
}

} // namespace

BENCHMARK(BM_RegenerateTenThousandDimensions)->Unit(benchmark::kMillisecond)->Iterations(5);
