// Bulk memory: every size gives writable storage with its alignment (zeroed storage reads zero),
// and a large block filled end to end takes far fewer page faults than the same bytes in small
// pages.
#include "platform/os/BulkMemory.h"
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Faults taken while every byte of the block is written.
long faultsToFill(char* block, size_t bytes)
{
    const long before = minorFaults();
    std::memset(block, 0x5a, bytes);
    return minorFaults() - before;
}

bool hugePagesOnRequest()
{
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(in, modes);
    return modes.find("[madvise]") != std::string::npos;
}

// Fresh small pages to compare with, whatever the allocator keeps from earlier blocks; null when
// none can be mapped.
char* smallPages(size_t bytes)
{
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    ::madvise(mapped, bytes, MADV_NOHUGEPAGE);
    return static_cast<char*>(mapped);
}

} // namespace

TEST(BulkMemory, EverySizeIsWritableAndAligned)
{
    const size_t facetBlock = size_t(16384) * 120;
    for (size_t bytes : {size_t(0), size_t(1), size_t(120), qvxos::kBulkThreshold - 1, qvxos::kBulkThreshold,
                         facetBlock, qvxos::kBulkPage + 1, 5 * qvxos::kBulkPage}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<char*>(qvxos::allocateBulk(bytes));
        ASSERT_NE(block, nullptr);
        const size_t alignment = bytes >= qvxos::kBulkThreshold ? qvxos::kBulkPage : 64;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        block[0] = 1;
        if (bytes > 0) block[bytes - 1] = 2;
        qvxos::releaseBulk(block);
    }
    // A size no system can give is refused, not wrapped round to a small block.
    EXPECT_EQ(qvxos::allocateBulk(SIZE_MAX), nullptr);
    qvxos::releaseBulk(nullptr);
}

TEST(BulkMemory, ZeroedBlocksReadZeroAtEverySize)
{
    for (size_t bytes : {size_t(0), size_t(1), size_t(120), qvxos::kBulkThreshold - 1, qvxos::kBulkThreshold,
                         qvxos::kBulkPage + 1, 5 * qvxos::kBulkPage}) {
        SCOPED_TRACE(bytes);
        // Dirty storage of the same size handed back first, so that a block the allocator reuses
        // would show it.
        void* dirty = std::malloc(bytes + 1);
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xa5, bytes + 1);
        std::free(dirty);
        auto* block = static_cast<unsigned char*>(qvxos::allocateZeroedBulk(bytes));
        ASSERT_NE(block, nullptr);
        const size_t alignment = bytes >= qvxos::kBulkThreshold ? qvxos::kBulkPage : 16;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        const size_t n = std::max<size_t>(bytes, 1);
        EXPECT_EQ(std::count(block, block + n, 0), std::ptrdiff_t(n));
        block[n - 1] = 1;
        qvxos::releaseZeroedBulk(block, bytes);
    }
    EXPECT_EQ(qvxos::allocateZeroedBulk(SIZE_MAX), nullptr);
    qvxos::releaseZeroedBulk(nullptr, 0);
}

TEST(BulkMemory, LargeBlockFillsWithFewPageFaults)
{
    if (!hugePagesOnRequest()) GTEST_SKIP() << "huge pages are not given on request here";
    const size_t bytes = 8 * qvxos::kBulkPage;
    char* mapped = smallPages(bytes);
    ASSERT_NE(mapped, nullptr);
    const long plainFaults = faultsToFill(mapped, bytes);
    ::munmap(mapped, bytes);
    auto* bulk = static_cast<char*>(qvxos::allocateBulk(bytes));
    ASSERT_NE(bulk, nullptr);
    const long bulkFaults = faultsToFill(bulk, bytes);
    qvxos::releaseBulk(bulk);
    // Small pages: one fault per 4 KB (4,096 here); huge pages: one per 2 MB.
    EXPECT_LT(bulkFaults * 4, plainFaults) << bulkFaults << " faults against " << plainFaults;
    auto* zeroed = static_cast<char*>(qvxos::allocateZeroedBulk(bytes));
    ASSERT_NE(zeroed, nullptr);
    const long zeroedFaults = faultsToFill(zeroed, bytes);
    qvxos::releaseZeroedBulk(zeroed, bytes);
    EXPECT_LT(zeroedFaults * 4, plainFaults) << zeroedFaults << " faults against " << plainFaults;
}
