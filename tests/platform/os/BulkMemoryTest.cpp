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

// Faults taken while one byte of every small page is written (beside the sanitizers' own
// bookkeeping, which would fault pages of its own).
__attribute__((no_sanitize("address", "thread"))) long faultsToTouch(char* block, size_t bytes)
{
    const long before = minorFaults();
    for (size_t at = 0; at < bytes; at += 4096)
        static_cast<volatile char*>(block)[at] = 1;
    return minorFaults() - before;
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

// Faults to fill a mapping aligned to a huge page and asked for huge pages directly: a machine
// whose memory is fragmented has none free for a while and takes small-page faults here too.
long hugePageControlFaults(size_t bytes)
{
    void* raw = ::mmap(nullptr, bytes + qvxos::kBulkPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return -1;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + qvxos::kBulkPage - 1) & ~(uintptr_t(qvxos::kBulkPage) - 1);
    char* aligned = reinterpret_cast<char*>(start);
    ::madvise(aligned, bytes, MADV_HUGEPAGE);
    const long faults = faultsToFill(aligned, bytes);
    ::munmap(raw, bytes + qvxos::kBulkPage);
    return faults;
}

bool prefaultOffered()
{
    void* probe = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool offered = probe != MAP_FAILED && ::madvise(probe, 4096, MADV_POPULATE_WRITE) == 0;
    if (probe != MAP_FAILED) ::munmap(probe, 4096);
    return offered;
}

} // namespace

TEST(BulkMemory, APrefaultedBlockFillsWithoutFaultsAndKeepsItsBytes)
{
    if (!prefaultOffered()) GTEST_SKIP() << "the system backs no pages on request here";
    const size_t bytes = 8 * qvxos::kBulkPage;
    char* block = smallPages(bytes);
    char* other = smallPages(bytes);
    ASSERT_TRUE(block && other);
    // What the owner wrote before the helper ran stays as it was.
    std::memset(block, 0x5a, 8192);
    { qvxos::BulkPrefault backing(block + 100, bytes - 100); }
    EXPECT_EQ(std::count(block, block + 8192, 0x5a), 8192);
    const long backed = faultsToTouch(block, bytes);
    const long unbacked = faultsToTouch(other, bytes);
    // 4,096 small pages: one fault each unbacked, none once backed.
    EXPECT_LT(backed * 64, unbacked) << backed << " faults against " << unbacked;
    ::munmap(block, bytes);
    ::munmap(other, bytes);
}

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
    const long control = hugePageControlFaults(bytes);
    if (control < 0 || control * 4 >= plainFaults)
        GTEST_SKIP() << "no huge pages free just now: " << control << " faults against " << plainFaults;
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
