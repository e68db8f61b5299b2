// Reading an XT text file into its resolved node graph, against parsing a STEP file of the same
// size: a generated file of about 2 million nodes (the hand-written block of the XT tests
// repeated, each copy's node indices moved past the previous copy's) read by the read entry,
// and linkrods repeated until its STEP twin is as large, parsed into the linked instance table.
// Both in processor time of the reading thread (the whole process's and wall time beside it);
// the ratio is ours over the STEP parse, with the memory the node graph holds per byte of file,
// over all rounds and over the rounds that start from memory handed back to the system (the
// fresh pages each reader then has the system clear).
#include "RatioTiming.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "platform/os/BulkMemory.h"
#include "platform/os/SafeFileWrite.h"
#include "step/SpTstepREADctx.h"
#include "step/StepReadFile.h"
#include "xt/SpTpsLIBRARY.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtLN.h"
#include "xt/XtReadFile.h"
#include "RepeatedStep.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kTargetNodes = 2000000;

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct Value {
    char letter;
    std::string text;
    int32_t pointer;
};

struct Node {
    int32_t code;
    int32_t variableCount;
    int32_t index;
    std::vector<Value> values;
};

std::string realText(double v)
{
    if (v == nullReal) return "?";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15G", v);
    return buffer;
}

// The block's nodes value by value, by the schema its header names.
std::vector<Node> blockNodes(const fs::path& path, int32_t& highestIndex)
{
    std::vector<Node> out;
    auto library = loadSchemaLibraryFile(std::string(QVX_DATA_DIR) + "/sormel");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!library || !file) return out;
    SpTxtLN reader(file.get());
    SpTpsSCHEMA* schema = nullptr;
    int32_t userFieldSize = 0;
    if (!reader.readHeader(*library, schema, userFieldSize)) return out;
    highestIndex = 0;
    for (;;) {
        Node node{};
        reader.readNodeType(node.code);
        if (node.code == 1) break;
        const SpTpsNODEdef* entry = schema->entryFor(node.code);
        node.variableCount = -1;
        if (entry->variable) reader.readVariableCount(node.variableCount);
        reader.readNodeIndex(node.index);
        highestIndex = std::max(highestIndex, node.index);
        for (int32_t i = 0; i < entry->fieldCount; ++i) {
            const SpTpsFIELDdef& field = entry->fields[size_t(i)];
            if (!field.transmitted) continue;
            const int32_t n = entry->valueCount(field, i, node.variableCount);
            for (int32_t j = 0; j < n; ++j) {
                SpTxtVALUE v;
                reader.readFieldValue(field, v, node.code);
                Value value{char(field.typeLetter), {}, -1};
                switch (field.typeLetter) {
                case 'c': value.text = std::string(1, v.character); break;
                case 'l': value.text = v.logical ? "T" : "F"; break;
                case 'p': value.pointer = v.integer; break;
                case 'f': value.text = realText(v.reals[0]); break;
                case 'v':
                case 'h':
                    value.text = v.reals[0] == nullReal ? "?"
                                                        : realText(v.reals[0]) + " " + realText(v.reals[1]) + " " +
                                                              realText(v.reals[2]);
                    break;
                default: value.text = v.integer == xtUnsetInt ? "?" : std::to_string(v.integer); break;
                }
                node.values.push_back(value);
            }
        }
        out.push_back(std::move(node));
    }
    return out;
}

// The block's nodes repeated until the file holds the target count, each copy's indices (and
// the references between its nodes) moved past the previous copy's; cut into 80-column lines.
fs::path xtGraphFile(int64_t& nodes)
{
    const fs::path target = fs::path(fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path()) / "qvx-xt-graph.x_t";
    int32_t highest = 0;
    const std::vector<Node> block = blockNodes(fs::path(QVX_DATA_DIR) / ".." / "tests" / "xt" / "data" / "block.x_t", highest);
    if (block.empty()) return {};
    const int64_t copies = (kTargetNodes + int64_t(block.size()) - 1) / int64_t(block.size());
    nodes = copies * int64_t(block.size());
    if (fs::exists(target)) return target;
    qvxos::SafeFileWriter file(target.string());
    if (!file.open()) return {};
    std::ostream& out = file.stream();
    out << "**END_OF_HEADER" << std::string(65, '*') << "\n"
        << "T51 : TRANSMIT FILE created by modeller version 130016617 SCH_1300166_13006 0 \n";
    std::string line;
    auto put = [&](const std::string& token) {
        line += token;
        line += ' ';
        while (line.size() >= 80) {
            out.write(line.data(), 80);
            out.put('\n');
            line.erase(0, 80);
        }
    };
    for (int64_t copy = 0; copy < copies; ++copy) {
        const int64_t shift = copy * highest;
        for (const Node& node : block) {
            put(std::to_string(node.code));
            if (node.variableCount >= 0) put(std::to_string(node.variableCount));
            put(std::to_string(node.index + shift));
            std::string chars;
            for (const Value& v : node.values) {
                if (v.letter == 'c') {
                    chars += v.text;
                    continue;
                }
                if (!chars.empty()) put(chars), chars.clear();
                put(v.letter == 'p' ? std::to_string(v.pointer > 0 ? v.pointer + shift : v.pointer) : v.text);
            }
            if (!chars.empty()) put(chars);
        }
    }
    put("1");
    put("0");
    out << line << "\n";
    return file.commit() ? target : fs::path();
}

void BM_XtNodeGraphAgainstStepParse(benchmark::State& state)
{
    int64_t nodes = 0;
    const fs::path xt = xtGraphFile(nodes);
    if (xt.empty()) {
        state.SkipWithError("XT file not written");
        return;
    }
    const double size = double(fs::file_size(xt));
    const fs::path sample = fs::path(QVX_CORPUS_DIR) / "step" / "linkrods.step";
    const int copies = int(std::ceil(size / double(fs::file_size(sample))));
    const fs::path step = repeatedStepFile(sample, fs::temp_directory_path() / ("qvx-linkrods-x" + std::to_string(copies) + ".step"), copies);
    if (step.empty()) {
        state.SkipWithError("STEP file not written");
        return;
    }
    const std::u16string xtWide = utf8ToUtf16(xt.string());
    const std::u16string stepWide = utf8ToUtf16(step.string());
    const std::string stepSchema = (fs::path(QVX_DATA_DIR) / "stepschema").string();
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    double xtSeconds = 0, stepSeconds = 0, heldPerByte = 0;
    // Odd rounds start both reads from memory handed back to the system, as a read in a fresh
    // process does; even rounds read into what the round before left in the heap.
    double coldXt = 0, coldStep = 0;
    // Every thread of the process, for work a reader hands to threads of its own.
    double xtProcess = 0, stepProcess = 0;
    double xtWall = 0, stepWall = 0;
    int64_t round = 0;
    for (auto _ : state) {
        const bool cold = round++ % 2 == 0;
        if (cold) malloc_trim(0);
        const size_t before = heapInUse();
        double t0 = qvxbench::threadSeconds();
        double p0 = qvxbench::processSeconds();
        auto w0 = std::chrono::steady_clock::now();
        {
            SpTxtFILEcontext context;
            if (!readXtFile(context, xtWide.c_str())) {
                state.SkipWithError("XT read failed");
                break;
            }
            const double t = qvxbench::threadSeconds() - t0;
            xtProcess += qvxbench::processSeconds() - p0;
            xtWall += qvxbench::secondsSince(w0);
            xtSeconds += t;
            if (cold) coldXt += t;
            // A large node table is mapped beside the heap: counted by its slots.
            const size_t tableBytes = size_t(context.nodeTable.allocated) * sizeof(SpTxtENTITY*);
            heldPerByte = double(heapInUse() - before + (tableBytes >= qvxos::kBulkThreshold ? tableBytes : 0)) / size;
            benchmark::DoNotOptimize(context.nodeTable.count);
        }
        if (cold) malloc_trim(0);
        t0 = qvxbench::threadSeconds();
        p0 = qvxbench::processSeconds();
        w0 = std::chrono::steady_clock::now();
        SpTstepREADctx context(estimateInstanceCount(stepWide.c_str()));
        std::ifstream in(step, std::ios::binary);
        if (!context.readStream(in, stepWide.c_str(), stepSchema.c_str())) {
            state.SkipWithError("STEP parse failed");
            break;
        }
        const double t = qvxbench::threadSeconds() - t0;
        stepProcess += qvxbench::processSeconds() - p0;
        stepWall += qvxbench::secondsSince(w0);
        stepSeconds += t;
        if (cold) coldStep += t;
        benchmark::DoNotOptimize(context.instances.count);
    }
    msgLog = saved;
    const double n = double(state.iterations());
    state.counters["nodes"] = double(nodes);
    state.counters["xt_MB"] = size / 1e6;
    state.counters["step_MB"] = double(fs::file_size(step)) / 1e6;
    state.counters["xt_cpu_s"] = xtSeconds / n;
    state.counters["step_cpu_s"] = stepSeconds / n;
    // Per byte of file: the goal is at most 0.8.
    state.counters["ratio"] = (xtSeconds / size) / (stepSeconds / double(fs::file_size(step)));
    state.counters["heap/byte"] = heldPerByte;
    state.counters["wall_ratio"] = (xtWall / size) / (stepWall / double(fs::file_size(step)));
    state.counters["process_ratio"] = (xtProcess / size) / (stepProcess / double(fs::file_size(step)));
    // The same per byte over the cold rounds alone.
    state.counters["cold_ratio"] = coldStep > 0 ? (coldXt / size) / (coldStep / double(fs::file_size(step))) : 0;
}

} // namespace

BENCHMARK(BM_XtNodeGraphAgainstStepParse)->Unit(benchmark::kMillisecond)->Iterations(4);
