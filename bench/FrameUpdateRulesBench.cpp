// The update rules of every command of the main frame's menus and toolbar for one idle event:
// enabled state and check mark, with the program's commands registered and a model open.
#include "app/frame/CMainFrame.h"
#include "app/frame/FrameMenus.h"
#include "measure/MeasureFrame.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/OperationsSetup.h"
#include "operations/framework/CommandTable.h"
#include "BatchRoadModels.h"

#include <benchmark/benchmark.h>

namespace {

// The toolbar's buttons that have no menu item.
constexpr int32_t kToolbarOnly[] = {32804, 32788, 32805, 32806, 32808, 32820, 32829, 32843, 32844, 32845, 33101};

void BM_FrameUpdateRulesOneIdleEvent(benchmark::State& state)
{
    connectOperations();
    registerMeasureCommands();
    CMainFrame::registerFrameCommands();
    qvxbench::connectMeasureRoad();
    qvxbench::QuietLog quiet;
    if (!qvxbench::readCorpusAsBatch(*newModel(), "screw.step")) {
        state.SkipWithError("corpus file step/screw.step is missing");
        return;
    }
    for (auto _ : state) {
        int32_t on = 0;
        bool checked = false;
        for (const SpTmenuITEM& item : frameMenuItems()) {
            on += isFrameCommandEnabled(item.id);
            on += frameCommandCheck(item.id, checked) && checked;
        }
        for (int32_t id : kToolbarOnly) on += isFrameCommandEnabled(id) + frameCommandCheck(id, checked);
        benchmark::DoNotOptimize(on);
    }
}
BENCHMARK(BM_FrameUpdateRulesOneIdleEvent)->Unit(benchmark::kMicrosecond);

} // namespace
