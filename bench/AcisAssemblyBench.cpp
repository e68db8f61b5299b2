// ACIS assemblies as part files with a ".saa" index: the screw placed 1,000 times written beside the
// part written once plus the index alone ("ratio", goal at most 1.2), and read back beside the part
// read once plus 1,000 instances placed by hand ("ratio", goal at most 1.2; "part_reads" counts the
// reads of the part file, goal 1); and the SAT read and write of screw and trj6_as1 through child
// copies of the program beside the same in process ("ratio", goal at most 1.3), with the load.
#include "BatchRoadModels.h"
#include "RatioTiming.h"

#include "acis/AcisModelExport.h"
#include "acis/SpTacisLIST.h"
#include "app/driver/AcisAssemblyFiles.h"
#include "app/driver/ChildTranslation.h"
#include "app/driver/FileDispatch.h"
#include "app/driver/ModelFileServices.h"
#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/TranslatorOptions.h"
#include "measure/FaceMassProperties.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "platform/os/ChildHelper.h"
#include "platform/os/PlatformOs.h"
#include "platform/os/SafeFileWrite.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

constexpr int kPlacements = 1000;

struct Scratch {
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "qvx-acisasmbench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Scratch()
    {
        if (!path.empty()) fs::remove_all(path);
    }
    std::u16string at(const std::string& name) const { return (path / name).u16string(); }
    fs::path path;
};

double load()
{
    double value[1] = {0};
    return getloadavg(value, 1) == 1 ? value[0] : -1.0;
}

std::vector<SpTdbTOPent*> topEntities(SpTdbMODEL& model)
{
    std::vector<SpTdbTOPent*> out;
    for (int32_t i = 0; i < model.entities.count; ++i)
        if (model.entities.items[i]) out.push_back(model.entities.items[i]);
    return out;
}

// The model's top entities become the members of a part, placed kPlacements times along x under
// one root.
void placeAsParts(SpTdbMODEL& model)
{
    auto* part = new SpTdbINSTgroup(&model.names, u"Part");
    for (SpTdbTOPent* e : topEntities(model)) {
        part->addMember(e);
        model.releaseEntitySlot(e);
    }
    auto* row = new SpTdbINSTgroup(&model.names, u"Row");
    for (int k = 0; k < kPlacements; ++k) {
        auto* instance = new SpTdbINSTANCE(part, &model, nullptr);
        instance->setTransform(new SpTviewMATRIX(SpTviewMATRIX::makeTranslation(100.0 * k, 0, 0)));
        row->addMember(instance);
        model.releaseEntitySlot(instance);
    }
    new SpTdbINSTANCE(row, &model, u"Top");
}

void BM_AcisPartPlacedThousandTimes(benchmark::State& state)
{
    qvxbench::QuietLog quiet;
    SpTdbMODEL model;
    if (!qvxbench::readCorpusAsBatch(model, "screw.step")) return state.SkipWithError("corpus file missing");
    const std::vector<SpTdbTOPent*> partEntities = topEntities(model);
    placeAsParts(model);
    Scratch scratch;
    const TranslatorOptions saved = translatorOptions;
    bool ok = true;
    const bool reading = state.range(0) == 1;
    if (!reading) {
        qvxbench::timeRatio(
            state, 1, "assembly_us",
            [&] {
                translatorOptions.saaStructureOnly = 0;
                ok &= writeAcisAssemblyFiles(&model, scratch.at("asm.sat").c_str());
            },
            "part_and_index_us",
            [&] {
                // Put in place together, as the assembly's files are.
                qvxos::SafeFileSet files;
                ok &= writeAcisFilledFile(
                    scratch.at("part.sat").c_str(), true,
                    [&](SpTacisLIST& holder) { fillAcisListFromEntities(holder, partEntities, &model, false); },
                    &files);
                translatorOptions.saaStructureOnly = 1;
                ok &= writeAcisAssemblyFiles(&model, scratch.at("index.sat").c_str(), &files);
                ok &= files.commit();
            });
    } else {
        ok &= writeAcisAssemblyFiles(&model, scratch.at("asm.sat").c_str());
        fs::copy_file(scratch.path / "asm_Part.sat", scratch.path / "alone.sat");
        const std::u16string index = scratch.at("asm.saa"), part = scratch.at("alone.sat");
        quiet.text.str("");
        qvxbench::timeRatio(
            state, 1, "index_us",
            [&] {
                SpTdbMODEL back;
                ok &= readFileByType(&back, index.c_str(), nullptr);
            },
            "part_and_instances_us",
            [&] {
                SpTdbMODEL back;
                ok &= readFileByType(&back, part.c_str(), nullptr);
                placeAsParts(back);
            });
        // Reads of the part through the index, per read of the index.
        const std::string log = quiet.text.str();
        size_t partReads = 0;
        for (size_t at = log.find("Reading file"); at != std::string::npos; at = log.find("Reading file", at + 1))
            partReads += log.substr(at, log.find('\n', at) - at).find("asm_Part.sat") != std::string::npos;
        state.counters["part_reads"] = double(partReads) / double(state.iterations());
    }
    translatorOptions = saved;
    state.counters["load"] = load();
    state.SetLabel(reading ? "read" : "write");
    if (!ok) state.SkipWithError("a write or read failed");
}
BENCHMARK(BM_AcisPartPlacedThousandTimes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The corpus model's SAT read and written through children forked by the child helper ("child_us")
// and in process ("inprocess_us").
void BM_AcisChildRoad(benchmark::State& state, const char* name)
{
    qvxbench::QuietLog quiet;
    // The program's services, as a child copy has them: without the measure hooks the in-process
    // write would skip the inside-out check a child makes on every solid.
    connectModelFileServices();
    connectMeasureHooks();
    SpTdbMODEL source;
    if (!qvxbench::readCorpusAsBatch(source, name)) return state.SkipWithError("corpus file missing");
    Scratch scratch;
    const std::u16string sat = scratch.at("model.sat"), out = scratch.at("out.sat");
    bool ok = writeAcisModelFile(&source, sat.c_str());
    childTranslationProgram = QVX_QUARVEX_EXE;
    ok &= startChildTranslationHelperProgram();
    // Each side's read and write apart: which of the two children costs what.
    double readSeconds[2] = {0, 0}, writeSeconds[2] = {0, 0};
    auto road = [&](bool inProcess) {
        acisInProcessRoad = inProcess;
        const auto t0 = std::chrono::steady_clock::now();
        SpTdbMODEL* model = newModel();
        ok &= readFileByType(model, sat.c_str(), nullptr);
        readSeconds[inProcess] += qvxbench::secondsSince(t0);
        const auto t1 = std::chrono::steady_clock::now();
        ok &= writeModelByType(docData.currentModel, out.c_str(), false);
        writeSeconds[inProcess] += qvxbench::secondsSince(t1);
    };
    // Untimed: the helper's first fork.
    road(false);
    readSeconds[0] = writeSeconds[0] = 0;
    qvxbench::timeRatio(state, 1, "child_us", [&] { road(false); }, "inprocess_us", [&] { road(true); });
    const double n = double(state.iterations());
    state.counters["child_read_us"] = 1e6 * readSeconds[0] / n;
    state.counters["child_write_us"] = 1e6 * writeSeconds[0] / n;
    state.counters["inprocess_read_us"] = 1e6 * readSeconds[1] / n;
    state.counters["inprocess_write_us"] = 1e6 * writeSeconds[1] / n;
    // The floor of a forked child: a batch run that reads and writes nothing (it ends at the
    // missing input), waited for. A child road pays it twice per read and write. Here the requests
    // come one right after another: a spare not ready yet is waited for.
    const std::vector<std::string> nothing = {QVX_QUARVEX_EXE, "-log", (scratch.path / "floor.log").string(), "-o",
                                              (scratch.path / "floor.qvx").string()};
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < state.iterations(); ++i) qvxos::waitForProcess(qvxos::forkThroughHelper(nothing, {}, -1));
    state.counters["floor_us"] = 1e6 * qvxbench::secondsSince(t0) / n;
    // The same child as on the road, where requests come a child's work apart: its spare has had
    // the time to get ready (a pause before each request, not timed), and its log is new and goes
    // after it, as the road's parent removes its child's log.
    fs::remove(scratch.path / "floor.log");
    double readySeconds = 0;
    for (int64_t i = 0; i < state.iterations(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto t1 = std::chrono::steady_clock::now();
        qvxos::waitForProcess(qvxos::forkThroughHelper(nothing, {}, -1));
        fs::remove(scratch.path / "floor.log");
        readySeconds += qvxbench::secondsSince(t1);
    }
    state.counters["floor_ready_us"] = 1e6 * readySeconds / n;
    qvxos::stopChildHelper();
    acisInProcessRoad = true;
    childTranslationProgram.clear();
    nativeModelIo = SpTnativeMODELio();
    newModel();
    state.counters["load"] = load();
    if (!ok) state.SkipWithError("a read or write failed");
}
BENCHMARK_CAPTURE(BM_AcisChildRoad, screw, "screw.step")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_AcisChildRoad, trj6_as1, "trj6_as1-ec-214.stp")->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
