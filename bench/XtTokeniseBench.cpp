// The XT readers' token rate: a generated text transmit file of 200 MB (points, lines, circles,
// edges, faces and B-spline vertex lists of schema 13006, cut into 80-column lines as writers
// cut them) and its binary twin, each read from its header through every field of every node
// by the schema. Rates are in MB of file per second of the reading thread's processor time, so
// that a loaded machine does not lower them; allocations are counted per value read.
#include "AllocationCount.h"
#include "RatioTiming.h"
#include "xt/SpTpsLIBRARY.h"
#include "xt/SpTxtBINln.h"
#include "xt/SpTxtLN.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr double kTargetBytes = 200e6;
// A group's six nodes hold 6 + 9 + 11 + 10 + 14 + 24 field values (a vector is one), six types,
// six indices and one count.
constexpr double valuesPerNode = (6 + 9 + 11 + 10 + 14 + 24 + 6 * 2 + 1) / 6.0;

// Node records, written once as text and once as binary.
class Writer {
public:
    explicit Writer(bool binaryForm) : binary(binaryForm) {}

    void integer(int32_t v, int bytes)
    {
        if (!binary) return token(std::to_string(v));
        for (int i = bytes - 1; i >= 0; --i)
            out += char((uint32_t(v) >> (8 * i)) & 0xFF);
    }
    // Binary indices are stored one up, beyond one short as the negated remainder and the
    // count of 32767s.
    void index(int32_t v)
    {
        if (!binary) return token(std::to_string(v));
        const int32_t stored = v + 1;
        if (stored <= 32767) return integer(stored, 2);
        const int32_t high = stored / 32767;
        const int32_t low = stored - high * 32767;
        if (low == 0) {
            integer(-32767, 2);
            return integer(high - 1, 2);
        }
        integer(-low, 2);
        integer(high, 2);
    }
    void real(double v)
    {
        if (!binary) {
            char text[32];
            std::snprintf(text, sizeof text, "%.15G", v);
            return token(text);
        }
        const uint64_t u = std::bit_cast<uint64_t>(v);
        for (int i = 7; i >= 0; --i)
            out += char((u >> (8 * i)) & 0xFF);
    }
    void vector(double x, double y, double z)
    {
        real(x);
        real(y);
        real(z);
    }
    void sense(char c)
    {
        if (binary) {
            out += c;
            return;
        }
        // Characters stand without a blank after them.
        out += c;
        column += 1;
        breakLine();
    }
    void header()
    {
        const std::string key = "SCH_1300166_13006";
        if (!binary) {
            out += "**END_OF_HEADER" + std::string(65, '*') + "\n";
            out += "T51 : TRANSMIT FILE created by modeller version 130016617 " + key + " 0 ";
            column = 0;
            return;
        }
        out += "**END_OF_HEADER" + std::string(53, '*') + "  PS" + std::string(26, ' ');
        integer(int32_t(key.size()), 4);
        out += key;
        integer(0, 4);
    }

    // One group of nodes: a point, a line, a circle, an edge, a face and a list of 24 B-spline
    // vertex reals, numbered from `first`.
    void group(int32_t first, double t)
    {
        nodeStart(29, first);
        integer(first, 4);
        for (int i = 0; i < 4; ++i)
            index(first + i);
        vector(t, 0.25 * t, -1.5 + t);
        for (int code : {30, 31}) {
            nodeStart(code, first + code - 29);
            curveHeader(first + code - 29);
            vector(t, t * 0.5, 0.125);
            vector(0.0, 0.6, 0.8);
            if (code == 31) {
                vector(1.0, 0.0, 0.0);
                real(0.01 + t * 1e-6);
            }
        }
        nodeStart(16, first + 3);
        integer(first + 3, 4);
        index(0);
        real(nullReal);
        for (int i = 0; i < 7; ++i)
            index(first + i);
        nodeStart(14, first + 4);
        integer(first + 4, 4);
        index(0);
        real(nullReal);
        for (int i = 0; i < 5; ++i)
            index(first + i);
        sense('+');
        for (int i = 0; i < 5; ++i)
            index(first + i);
        nodeStart(45, first + 5, 24);
        for (int i = 0; i < 24; ++i)
            real(t + 0.001 * i);
    }
    void terminator()
    {
        integer(1, 2);
        if (!binary) out += " 0 \n";
    }

    std::string out;

private:
    void nodeStart(int32_t code, int32_t index, int32_t count = -1)
    {
        integer(code, 2);
        if (count >= 0) integer(count, 4);
        this->index(index);
    }
    void curveHeader(int32_t id)
    {
        integer(id, 4);
        for (int i = 0; i < 5; ++i)
            index(id + i);
        sense('+');
    }
    void token(const std::string& text)
    {
        out += text;
        out += ' ';
        column += int(text.size()) + 1;
        breakLine();
    }
    // Lines of 80 characters, cut wherever they fall, as writers cut them.
    void breakLine()
    {
        if (column < 80) return;
        out.insert(out.size() - size_t(column - 80), "\n");
        column -= 80;
    }

    bool binary;
    int column = 0;
};

std::string generated(bool binary)
{
    const fs::path path = fs::path(fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path()) /
                          ("qvx-xt-bench-" + std::to_string(::getpid()) + (binary ? ".x_b" : ".x_t"));
    Writer w(binary);
    w.header();
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    int64_t written = 0;
    for (int32_t first = 1; written < int64_t(kTargetBytes); first += 6) {
        w.group(first, 1e-3 * (first % 1000));
        if (w.out.size() > (1u << 20)) {
            std::fwrite(w.out.data(), 1, w.out.size(), f);
            written += int64_t(w.out.size());
            w.out.clear();
        }
    }
    w.terminator();
    std::fwrite(w.out.data(), 1, w.out.size(), f);
    std::fclose(f);
    return path.string();
}

// Every node's fields by the schema, as the node loop reads a node of a type kept by nothing;
// the number of nodes.
int64_t tokenise(SpTxtLN& reader, SpTpsLIBRARY& library)
{
    SpTpsSCHEMA* schema = nullptr;
    int32_t userFieldSize = 0;
    if (!reader.readHeader(library, schema, userFieldSize)) return -1;
    int64_t nodes = 0;
    for (;;) {
        int32_t type = 0;
        reader.readNodeType(type);
        if (type == 1) break;
        const SpTpsNODEdef* entry = schema->entryFor(type);
        if (!entry) return -1;
        int32_t count = -1;
        if (entry->variable) reader.readVariableCount(count);
        int32_t index = 0;
        reader.readNodeIndex(index);
        reader.skipXtNodeFields(*entry, count);
        ++nodes;
    }
    return nodes;
}

void BM_XtTokenise(benchmark::State& state)
{
    const bool binary = state.range(0) != 0;
    static std::unique_ptr<SpTpsLIBRARY> library = loadSchemaLibraryFile(std::string(QVX_DATA_DIR) + "/sormel");
    if (!library) {
        state.SkipWithError("the schema library is not built");
        return;
    }
    const std::string path = generated(binary);
    const double bytes = double(fs::file_size(path));
    double seconds = 0.0;
    int64_t nodes = 0;
    long allocated = 0;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
        std::unique_ptr<SpTxtLN> reader = binary ? std::make_unique<SpTxtBINln>(f) : std::make_unique<SpTxtLN>(f);
        const long before = countedAllocations();
        const double t0 = qvxbench::threadSeconds();
        nodes = tokenise(*reader, *library);
        seconds += qvxbench::threadSeconds() - t0;
        allocated += countedAllocations() - before;
        std::fclose(f);
    }
    fs::remove(path);
    if (nodes <= 0) {
        state.SkipWithError("the generated file did not read");
        return;
    }
    const double runs = double(state.iterations());
    state.counters["MB"] = bytes / 1e6;
    state.counters["MB/s"] = bytes * runs / seconds / 1e6;
    state.counters["values"] = double(nodes) * valuesPerNode;
    state.counters["allocs/value"] = double(allocated) / runs / (double(nodes) * valuesPerNode);
}

BENCHMARK(BM_XtTokenise)->Arg(0)->Arg(1)->ArgNames({"binary"})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
