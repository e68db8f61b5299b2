// The runs a pass over numbered items is cut into: even runs, and runs that shrink towards the
// end of the pass; and a pooled pass over them meets every item once.
#include "platform/os/CpuInfo.h"
#include "tessellation/PoolChunks.h"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// Pretends the machine has a given number of cores for one test.
class CoreCount {
public:
    explicit CoreCount(int n) { overrideProcessorCores(n); }
    ~CoreCount() { overrideProcessorCores(0); }
};

std::vector<size_t> lengthsOf(const std::vector<size_t>& ends)
{
    std::vector<size_t> lengths;
    for (size_t r = 0; r < ends.size(); ++r) lengths.push_back(ends[r] - (r == 0 ? 0 : ends[r - 1]));
    return lengths;
}

std::vector<size_t> repeated(size_t length, size_t times, std::vector<size_t> before = {})
{
    before.insert(before.end(), times, length);
    return before;
}

} // namespace

TEST(PoolChunks, EvenRunsHoldChunkItemsAndTheLastTheRest)
{
    const struct {
        size_t count, chunk;
        std::vector<size_t> ends;
    } cases[] = {
        {7, 3, {3, 6, 7}},
        {6, 3, {3, 6}},
        {2, 5, {2}},
        {0, 4, {}},
        {3, 0, {1, 2, 3}}, // a chunk of none is taken as one
    };
    for (const auto& c : cases) EXPECT_EQ(evenRunEnds(c.count, c.chunk), c.ends) << c.count << " by " << c.chunk;
}

// Four cores: six threads, so each run takes a twelfth of what is left, rounded up.
TEST(PoolChunks, TaperedRunsShrinkToTheLeastAtTheEndOfThePass)
{
    CoreCount cores(4);
    SpTworkPOOL pool(true);
    ASSERT_EQ(pool.maxThreads(), 6);
    const struct {
        size_t count, least;
        std::vector<size_t> lengths;
    } cases[] = {
        // 30 left: 3; 27: 3; 24 down to 13: 2 each (6 runs); then twelve of one.
        {30, 1, repeated(1, 12, {3, 3, 2, 2, 2, 2, 2, 2})},
        // Never below the least: seven of four, and the two left.
        {30, 4, {4, 4, 4, 4, 4, 4, 4, 2}},
        {1, 1, {1}},
        {0, 1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lengthsOf(taperedRunEnds(&pool, c.count, c.least)), c.lengths) << c.count << ", least " << c.least;
    EXPECT_EQ(taperedRunEnds(nullptr, 30, 1), std::vector<size_t>{30}) << "without threads: one run";
}

TEST(PoolChunks, APooledPassMeetsEveryItemOnceAndRunsMeanwhileOnTheCaller)
{
    CoreCount cores(4);
    SpTworkPOOL pool(true);
    constexpr size_t count = 500;
    std::unique_ptr<std::atomic<int>[]> met(new std::atomic<int>[count]);
    for (size_t i = 0; i < count; ++i) met[i] = 0;
    int meanwhile = 0;
    forEachRun(
        &pool, taperedRunEnds(&pool, count, 1),
        [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) ++met[i];
        },
        [&] { ++meanwhile; });
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(met[i].load(), 1) << i;
    EXPECT_EQ(meanwhile, 1);
}
