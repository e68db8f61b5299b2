// Blocks written behind the caller: every handed block reaches the stream whole and in order,
// whatever the sizes handed, and a stream that refuses a write makes the finish fail.
#include "platform/os/WriteBehind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// Takes bytes up to a limit and refuses the rest, as a full disk does.
class LimitedBuffer : public std::streambuf {
public:
    explicit LimitedBuffer(size_t limit) : limit(limit) {}
    std::string taken;

protected:
    std::streamsize xsputn(const char* data, std::streamsize n) override
    {
        const size_t room = limit - taken.size();
        const size_t take = std::min(room, size_t(n));
        taken.append(data, take);
        return std::streamsize(take);
    }
    int overflow(int ch) override { return xsputn(reinterpret_cast<const char*>(&ch), 1) == 1 ? ch : traits_type::eof(); }

private:
    size_t limit;
};

// Fills the block with a pattern that depends on the byte's place in the whole output, so a block
// lost, doubled or swapped shows.
void fill(char* block, size_t n, size_t from)
{
    for (size_t i = 0; i < n; ++i) block[i] = char('a' + (from + i) % 23);
}

std::string expectedBytes(size_t n)
{
    std::string s(n, ' ');
    fill(s.data(), n, 0);
    return s;
}

TEST(WriteBehind, HandedBlocksReachTheStreamWholeAndInOrder)
{
    // Block sizes handed in turn: full blocks, partial ones, an empty one, a single byte.
    const struct {
        const char* name;
        std::vector<size_t> hands;
    } cases[] = {
        {"full blocks", {4096, 4096, 4096, 4096, 4096}},
        {"partial and empty", {4096, 17, 0, 4095, 1, 3000, 4096}},
        {"one block", {100}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        size_t total = 0;
        {
            qvxos::WriteBehind behind(out, 4096);
            for (size_t n : c.hands) {
                ASSERT_LE(n, behind.blockSize());
                fill(behind.block(), n, total);
                behind.hand(n);
                total += n;
            }
            EXPECT_TRUE(behind.finish()) << c.name;
        }
        EXPECT_EQ(out.str(), expectedBytes(total)) << c.name;
    }
}

TEST(WriteBehind, ARefusedWriteFailsTheFinish)
{
    LimitedBuffer sink(10000);
    std::ostream out(&sink);
    qvxos::WriteBehind behind(out, 4096);
    size_t total = 0;
    for (int i = 0; i < 5; ++i) {
        fill(behind.block(), 4096, total);
        behind.hand(4096);
        total += 4096;
    }
    EXPECT_FALSE(behind.finish());
    EXPECT_EQ(sink.taken, expectedBytes(10000));
}

}  // namespace
