// 10,000 log lines into the message pane against the same lines into a log file: the pane takes
// each line into its buffer and updates its text control once per turn of the event loop. Needs
// a display: run the benchmark under xvfb-run (bench/window_start.sh does).
#include "RatioTiming.h"

#include "app/view/CStringView.h"
#include "foundation/SpTmsgLOG.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

constexpr int kLines = 10000;

bool openDisplay()
{
    static const bool opened = [] {
        if (!std::getenv("DISPLAY")) return false;
        static char name[] = "quarvex_bench";
        char* argv[] = {name, nullptr};
        int argc = 1;
        wxApp::SetInstance(new wxApp);
        return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }();
    return opened;
}

void writeLines(SpTmsgLOG& log)
{
    for (int i = 0; i < kLines; ++i)
        log.appendNarrowText("[Info]:line ").appendInt(i).appendNarrowText(" of the benchmark, as a reader logs it").endLine();
}

void BM_MessagePaneLines(benchmark::State& state)
{
    if (!openDisplay()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane");
    auto* pane = new CStringView(frame);
    frame->SetSize(750, 300);
    frame->Show();
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qvx-pane-bench.log";
    qvxbench::timeRatio(
        state, kLines, "pane_us",
        [&] {
            pane->clearText();
            msgLog.setBuffered(true);
            writeLines(msgLog);
            // The lines are shown: the control has taken them.
            while (wxTheApp->HasPendingEvents()) wxTheApp->ProcessPendingEvents();
            msgLog.setBuffered(false);
        },
        "file_us",
        [&] {
            std::ofstream out(file, std::ios::binary);
            SpTmsgLOG fileLog(&out);
            writeLines(fileLog);
            out.flush();
        });
    frame->Destroy();
    std::filesystem::remove(file);
}
BENCHMARK(BM_MessagePaneLines)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
