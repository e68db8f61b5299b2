// Show Only A Group on a model of 10,000 top-level entities (the 1,000-cylinder assembly and
// 9,000 points) at 800 x 600 in OSMesa: the filter with its display list and the first frame after
// it, beside a plain frame of the whole model, both in one run (the goal: the filter and its
// frame within one plain frame plus 10 ms).
#include "display/DisplaySettings.h"
#include "display/render/FrameRender.h"
#include "display/render/ShowOnlyFilters.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbPOINT.h"

#include "display/OffscreenView.h"
#include "support/DownZView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPoints = 9000;

double secondsOf(const std::function<void()>& work)
{
    const auto t0 = Clock::now();
    work();
    glFinish();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Back to the whole model, nothing hidden, as before the filter.
void showWholeModel(SpTdbMODEL& model)
{
    resetModelDisplayItems();
    for (int32_t i = 1; i < model.entities.count; ++i)
        if (SpTdbTOPent* e = model.entities.items[i]) e->removePathState(nullptr, "blnkPth", true);
    model.rebuildDisplayList();
}

void BM_ShowOnlyAGroupAgainstThePlainFrame(benchmark::State& state)
{
    SpTdbMODEL* model = qvxbench::benchModel(1);
    qvxbench::OffscreenView view(800, 600);
    if (!model || !view.ready) {
        state.SkipWithError("no model or off-screen context");
        return;
    }
    auto* group = new SpTdbGROUP(&model->names, u"Some", 200);
    model->addGroup(group);
    for (int i = 0; i < kPoints; ++i) {
        auto* point = new SpTdbTOPpt(double(i % 100), double(i / 100), 50.0, model, nullptr);
        if (i % 90 == 0) group->addMember(point);
    }
    // A hundred of the parts join the hundred points.
    int parts = 0;
    for (int32_t i = 1; i < model->entities.count && parts < 100; ++i)
        if (SpTdbTOPent* e = model->entities.items[i]; e && e->definitionMembers()) group->addMember(e), ++parts;
    qvxtest::viewWholeModel(*model, kDrawShaded);
    double plain = 0, filtered = 0;
    for (auto _ : state) {
        plain += secondsOf([] { renderFrame(); });
        filtered += secondsOf([&] {
            showOnlyGroup(*model, group, kShowGroup);
            model->rebuildDisplayList();
            renderFrame();
        });
        state.PauseTiming();
        showWholeModel(*model);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["plain_frame_ms"] = 1000.0 * plain / n;
    state.counters["filter_and_frame_ms"] = 1000.0 * filtered / n;
    state.counters["over_frame_ms"] = 1000.0 * (filtered - plain) / n;
}
BENCHMARK(BM_ShowOnlyAGroupAgainstThePlainFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
