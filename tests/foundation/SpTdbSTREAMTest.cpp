// Native read and write streams: byte-exact round trips over files and memory, overruns,
// truncated data, the memory buffer's growth, and its pages touched only where written.
#include "foundation/SpTdbSTREAM.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// int32 0x01020304, float64 1.5, int16 -2, byte 7, written as the format stores them.
void writeSample(SpTdbWRITEstream& out)
{
    out.writeValue(std::int32_t{0x01020304});
    out.writeValue(1.5);
    out.writeValue(std::int16_t{-2});
    out.writeValue(std::uint8_t{7});
}

const Bytes kSampleBytes = {
    0x04, 0x03, 0x02, 0x01,                         // int32, little-endian
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F, // 1.5 = 0x3FF8000000000000
    0xFE, 0xFF,                                     // int16 -2
    0x07,
};

void expectSample(SpTdbREADstream& in)
{
    std::int32_t i = 0;
    double d = 0;
    std::int16_t s = 0;
    std::uint8_t b = 0;
    EXPECT_TRUE(in.readValue(i));
    EXPECT_TRUE(in.readValue(d));
    EXPECT_TRUE(in.readValue(s));
    EXPECT_TRUE(in.readValue(b));
    EXPECT_EQ(i, 0x01020304);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(b, 7);
    EXPECT_FALSE(in.overrun());
    EXPECT_EQ(in.offset(), in.size());
    EXPECT_EQ(in.bytesLeft(), 0u);
}

// A file in $TMPDIR created exclusively, removed at the end of the test.
class TempFile {
public:
    TempFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvxstreamXXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd >= 0)
            ::close(fd);
        path = pattern;
    }
    ~TempFile() { std::filesystem::remove(path); }
    void write(const Bytes& bytes) const
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    Bytes read() const
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::string path;
};

// A source that can neither seek nor tell its length, as a pipe.
class PipeLikeBuf : public std::streambuf {
public:
    explicit PipeLikeBuf(std::string data) : data_(std::move(data))
    {
        setg(data_.data(), data_.data(), data_.data() + data_.size());
    }

private:
    std::string data_;
};

} // namespace

TEST(SpTdbSTREAM, MemoryRoundTripIsByteExact)
{
    SpTdbWRITEstream out(nullptr, nullptr);
    writeSample(out);
    EXPECT_FALSE(out.failed());
    const auto packed = out.buffer();
    EXPECT_EQ(Bytes(packed.begin(), packed.end()), kSampleBytes);

    SpTdbREADstream in(packed.data(), packed.size());
    EXPECT_TRUE(in.isMemory());
    expectSample(in);
}

TEST(SpTdbSTREAM, FileRoundTripIsByteExact)
{
    TempFile file;
    {
        std::ofstream os(file.path, std::ios::binary | std::ios::trunc);
        SpTdbWRITEstream out(&os, nullptr);
        writeSample(out);
        EXPECT_FALSE(out.failed());
        EXPECT_TRUE(out.buffer().empty());
    }
    EXPECT_EQ(file.read(), kSampleBytes);

    std::ifstream is(file.path, std::ios::binary);
    SpTdbREADstream in(&is);
    EXPECT_FALSE(in.isMemory());
    EXPECT_EQ(in.size(), kSampleBytes.size());
    expectSample(in);
}

TEST(SpTdbSTREAM, MemoryOverrunKeepsTheDestinationAndConsumesNothing)
{
    const std::uint8_t data[] = {1, 2, 3, 4, 5, 6, 7};
    SpTdbREADstream in(data, sizeof data);
    std::uint32_t first = 0;
    ASSERT_TRUE(in.readValue(first));
    EXPECT_EQ(first, 0x04030201u);

    // 3 bytes remain; 4 are asked for.
    std::uint32_t value = 0xDEADBEEF;
    EXPECT_FALSE(in.readValue(value));
    EXPECT_TRUE(in.overrun());
    EXPECT_EQ(value, 0xDEADBEEFu) << "a preset default stays";
    EXPECT_EQ(in.offset(), 4u);

    std::uint8_t rest[3] = {};
    EXPECT_TRUE(in.readBytes(rest, 3));
    EXPECT_EQ(rest[0], 5);
    EXPECT_EQ(rest[2], 7);
    EXPECT_EQ(in.offset(), in.size());
    EXPECT_TRUE(in.overrun()); // the flag stays for the caller to see
}

TEST(SpTdbSTREAM, TruncatedFileOverrunsWithoutReadingOn)
{
    TempFile file;
    file.write({0x2A, 0, 0, 0, 0x99});
    std::ifstream is(file.path, std::ios::binary);
    SpTdbREADstream in(&is);
    std::int32_t count = 0;
    ASSERT_TRUE(in.readValue(count));
    EXPECT_EQ(count, 42);
    EXPECT_EQ(in.bytesLeft(), 1u);
    EXPECT_FALSE(in.hasRoomFor(count, 8)); // the stored count cannot be backed by the data

    double d = 3.0;
    EXPECT_FALSE(in.readValue(d));
    EXPECT_TRUE(in.overrun());
    EXPECT_EQ(d, 3.0);
    std::uint8_t last = 0;
    EXPECT_TRUE(in.readValue(last));
    EXPECT_EQ(last, 0x99);
}

TEST(SpTdbSTREAM, StreamOfUnknownLengthKeepsTheUnreadPart)
{
    PipeLikeBuf buf(std::string("\x01\x02\x03", 3));
    std::istream is(&buf);
    SpTdbREADstream in(&is);
    EXPECT_EQ(in.bytesLeft(), SpTdbREADstream::kUnknownSize);
    std::uint8_t out[5] = {9, 9, 9, 9, 9};
    EXPECT_FALSE(in.readBytes(out, 5));
    EXPECT_TRUE(in.overrun());
    const std::uint8_t expected[5] = {1, 2, 3, 9, 9};
    EXPECT_TRUE(std::equal(out, out + 5, expected));
    EXPECT_EQ(in.offset(), 3u);
}

TEST(SpTdbSTREAM, HasRoomForRefusesNegativeAndOverflowingCounts)
{
    const std::uint8_t data[16] = {};
    SpTdbREADstream in(data, sizeof data);
    struct Case {
        std::int64_t count;
        std::uint64_t itemSize;
        bool fits;
    };
    const Case cases[] = {
        {2, 8, true},   {3, 8, false},  {16, 1, true}, {17, 1, false}, {0, 8, true},
        {-1, 8, false}, {1, 0, true},   {INT64_MAX, 8, false},
        {std::int64_t{1} << 62, 4, false}, // product wraps to 0 in 64 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(in.hasRoomFor(c.count, c.itemSize), c.fits) << c.count << " x " << c.itemSize;
}

TEST(SpTdbSTREAM, EmptyAndNullBuffersOverrunAtOnce)
{
    SpTdbREADstream in(nullptr, 100);
    EXPECT_EQ(in.size(), 0u);
    std::int32_t v = 5;
    EXPECT_FALSE(in.readValue(v));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(in.overrun());
}

TEST(SpTdbSTREAM, ContextIsKept)
{
    SpTdbREADstream in(nullptr, 0);
    const std::int32_t map[3] = {0, 1, 2};
    auto* model = reinterpret_cast<SpTdbMODEL*>(&in); // opaque here; only the pointer is kept
    in.setContext(model, 230, map);
    EXPECT_EQ(in.model(), model);
    EXPECT_EQ(in.version(), 230);
    EXPECT_EQ(in.typeCodeMap(), map);
}

TEST(SpTdbSTREAM, MemoryBufferStartsAt5MiBAndDoubles)
{
    constexpr std::size_t MiB = 1u << 20;
    struct Case {
        std::size_t write;
        std::uint64_t capacity;
    };
    const Case cases[] = {{0, 5 * MiB}, {5 * MiB, 5 * MiB}, {6 * MiB, 10 * MiB}, {11 * MiB, 20 * MiB}};
    for (const Case& c : cases) {
        SpTdbWRITEstream out(nullptr, nullptr);
        EXPECT_EQ(out.capacity(), 5 * MiB);
        const std::vector<std::uint8_t> block(c.write, 0xA5);
        EXPECT_TRUE(out.writeBytes(block.data(), block.size()));
        EXPECT_EQ(out.capacity(), c.capacity) << c.write;
        EXPECT_EQ(out.used(), c.write);
        EXPECT_FALSE(out.failed());
        if (c.write) {
            EXPECT_EQ(out.buffer()[c.write - 1], 0xA5);
        }
    }
}

namespace {

// Pages of [data, data + bytes) the system has in memory.
std::size_t residentPages(const std::uint8_t* data, std::size_t bytes)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data) / page * page;
    const std::size_t length = bytes + (reinterpret_cast<std::uintptr_t>(data) - start);
    std::vector<unsigned char> in((length + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(start), length, in.data()) != 0) return in.size();
    std::size_t count = 0;
    for (unsigned char c : in) count += c & 1;
    return count;
}

} // namespace

// The 5 MiB come cleared from the system and only the pages written are ever touched, also where
// the allocator holds a written block of that size that it would hand out (and clear) instead:
// one is made and freed first, after a memory stream of the same size came and went.
TEST(SpTdbSTREAM, AMemoryStreamTouchesOnlyThePagesItWrites)
{
    constexpr std::size_t MiB = 1u << 20;
    {
        SpTdbWRITEstream earlier(nullptr, nullptr);
        writeSample(earlier);
    }
    void* written = std::malloc(5 * MiB);
    ASSERT_NE(written, nullptr);
    std::memset(written, 1, 5 * MiB);
    void* after = std::malloc(64); // keeps the freed block from joining the heap's end
    asm volatile("" : : "r"(written), "r"(after) : "memory");
    std::free(written);

    SpTdbWRITEstream out(nullptr, nullptr);
    writeSample(out);
    ASSERT_EQ(out.capacity(), 5 * MiB);
    EXPECT_LE(residentPages(out.buffer().data(), 5 * MiB), 2u);
    // Growing keeps what was written.
    const std::vector<std::uint8_t> big(6 * MiB, 0xA5);
    ASSERT_TRUE(out.writeBytes(big.data(), big.size()));
    EXPECT_EQ(Bytes(out.buffer().begin(), out.buffer().begin() + kSampleBytes.size()), kSampleBytes);
    EXPECT_EQ(out.buffer()[out.used() - 1], 0xA5);
    std::free(after);
}

TEST(SpTdbSTREAM, FailedGrowthSetsErrorAndKeepsTheBuffer)
{
    constexpr std::size_t MiB = 1u << 20;
    SpTdbWRITEstream out(nullptr, nullptr);
    out.setCapacityLimit(8 * MiB);
    writeSample(out);
    const std::vector<std::uint8_t> big(6 * MiB, 1);
    qvxtest::LogToString log;
    EXPECT_FALSE(out.writeBytes(big.data(), big.size()));
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(log.str(), "[Error]:Memory allocation failed\n");
    EXPECT_EQ(out.capacity(), 5 * MiB);
    EXPECT_EQ(Bytes(out.buffer().begin(), out.buffer().end()), kSampleBytes);

    // Smaller writes still go in; the error stays for the caller.
    EXPECT_TRUE(out.writeValue(std::uint8_t{8}));
    EXPECT_EQ(out.used(), kSampleBytes.size() + 1);
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(log.str(), "[Error]:Memory allocation failed\n"); // once per failed write
}

TEST(SpTdbSTREAM, FailedReflectsTheOutputStream)
{
    std::ostringstream good;
    SpTdbWRITEstream ok(&good, nullptr);
    writeSample(ok);
    EXPECT_FALSE(ok.failed());
    EXPECT_EQ(good.str().size(), kSampleBytes.size());

    std::ofstream closed; // never opened: every write fails
    SpTdbWRITEstream bad(&closed, nullptr);
    EXPECT_FALSE(bad.writeValue(std::int32_t{1}));
    EXPECT_TRUE(bad.failed());
}

TEST(SpTdbSTREAM, PositionMapsPerBucket)
{
    SpTdbREADstream in(nullptr, 0);
    for (int bucket : {-1, 128, 255})
        EXPECT_EQ(in.positionMap(bucket), nullptr) << bucket;
    SpTbasicARRAY<std::int16_t>* first = in.positionMap(0);
    SpTbasicARRAY<std::int16_t>* last = in.positionMap(127);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_NE(first, last);
    EXPECT_EQ(first->count, 0);
    EXPECT_EQ(first->growStep, 6);
    first->append(3);
    EXPECT_EQ(first->allocated, 6);
    EXPECT_EQ(in.positionMap(0)->count, 1);
    EXPECT_EQ(last->count, 0);
}

TEST(SpTdbSTREAM, UnopenedFileReadsNothingAndStaysFailed)
{
    std::ifstream missing("/nonexistent-dir/none.qvx", std::ios::binary);
    SpTdbREADstream in(&missing);
    std::int32_t v = 7;
    EXPECT_FALSE(in.readValue(v));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(in.overrun());
    EXPECT_TRUE(missing.fail());
}
