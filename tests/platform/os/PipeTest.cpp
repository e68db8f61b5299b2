// Pipe helpers: whole transfers across partial writes on a non-blocking end, end of input,
// and a closed reader reported as an error rather than a signal.
#include "platform/os/Pipe.h"
#include <gtest/gtest.h>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct PipePair {
    int ends[2] = {invalidPipeHandle, invalidPipeHandle};
    PipePair() { EXPECT_TRUE(openPipe(ends)); }
    ~PipePair()
    {
        closePipeEnd(ends[0]);
        closePipeEnd(ends[1]);
    }
};

std::vector<unsigned char> pattern(size_t n)
{
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 131 + i / 251);
    return bytes;
}

} // namespace

TEST(Pipe, WholeBufferCrossesANonBlockingPipeWrittenInPieces)
{
    PipePair p;
    // A non-blocking write end takes only what fits (64 KiB by default), so 3 MiB needs many writes.
    ASSERT_EQ(fcntl(p.ends[1], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(fcntl(p.ends[0], F_SETFL, O_NONBLOCK), 0);
    const auto sent = pattern(3 << 20);
    std::vector<unsigned char> got(sent.size());
    bool readFailed = true;
    size_t received = 0;
    std::thread reader([&] { received = readAll(p.ends[0], got.data(), got.size(), &readFailed); });
    size_t written = 0;
    EXPECT_TRUE(writeAll(p.ends[1], sent.data(), sent.size(), &written));
    EXPECT_EQ(written, sent.size());
    reader.join();
    EXPECT_FALSE(readFailed);
    EXPECT_EQ(received, sent.size());
    EXPECT_EQ(got, sent);
}

TEST(Pipe, EndOfInputStopsTheReadWithWhatArrived)
{
    PipePair p;
    const auto sent = pattern(100);
    ASSERT_TRUE(writeAll(p.ends[1], sent.data(), sent.size(), nullptr));
    closePipeEnd(p.ends[1]);
    EXPECT_EQ(p.ends[1], invalidPipeHandle);
    std::vector<unsigned char> got(1000);
    bool failed = true;
    EXPECT_EQ(readAll(p.ends[0], got.data(), got.size(), &failed), 100u);
    EXPECT_FALSE(failed) << "end of input is not an error";
    EXPECT_EQ(readAll(p.ends[0], got.data(), got.size(), &failed), 0u) << "and it does not wait again";
}

TEST(Pipe, ClosedReaderFailsTheWriteAndBadHandlesFail)
{
    ignoreBrokenPipeSignal();
    PipePair p;
    closePipeEnd(p.ends[0]);
    const auto sent = pattern(10);
    size_t written = 99;
    EXPECT_FALSE(writeAll(p.ends[1], sent.data(), sent.size(), &written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(writeAll(invalidPipeHandle, sent.data(), sent.size(), nullptr));
    bool failed = false;
    unsigned char byte;
    EXPECT_EQ(readAll(invalidPipeHandle, &byte, 1, &failed), 0u);
    EXPECT_TRUE(failed);
}

// What the answer promises is checked by the system itself: a non-blocking write of that many
// bytes with nobody reading goes in whole, and the bytes read afterwards are the ones written.
TEST(Pipe, APipeSaidToHoldABufferTakesItWithoutAReader)
{
    for (const size_t n : {size_t(1), size_t(65536), size_t(65537), size_t(300000), size_t(1) << 20}) {
        SCOPED_TRACE(n);
        PipePair p;
        ASSERT_TRUE(pipeHoldsWithoutReader(p.ends[1], n));
        ASSERT_EQ(fcntl(p.ends[1], F_SETFL, O_NONBLOCK), 0);
        const auto sent = pattern(n);
        EXPECT_EQ(write(p.ends[1], sent.data(), n), ssize_t(n));
        closePipeEnd(p.ends[1]);
        std::vector<unsigned char> got(n);
        bool failed = true;
        EXPECT_EQ(readAll(p.ends[0], got.data(), n, &failed), n);
        EXPECT_EQ(got, sent);
    }
    // Beyond a mebibyte the writer waits for its reader, whatever the system would allow.
    PipePair p;
    EXPECT_FALSE(pipeHoldsWithoutReader(p.ends[1], (size_t(1) << 20) + 1));
    EXPECT_FALSE(pipeHoldsWithoutReader(invalidPipeHandle, 1));
}
