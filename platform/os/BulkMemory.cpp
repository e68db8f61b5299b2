// Large blocks aligned and rounded to the huge page size and marked for huge pages; small ones
// from the ordinary allocator. Plain bulk blocks are freed by free(), so they need no size to go
// back; zeroed ones are mapped pages and go back by their size. Zeroed small pages are plain
// mappings.
#include "platform/os/BulkMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace qvxos {

void* allocateBulk(size_t bytes)
{
    if (bytes == 0) bytes = 1;
    if (bytes < kBulkThreshold) return std::aligned_alloc(64, (bytes + 63) / 64 * 64);
    if (bytes > size_t(-1) - kBulkPage) return nullptr;
    const size_t rounded = (bytes + kBulkPage - 1) / kBulkPage * kBulkPage;
    void* block = std::aligned_alloc(kBulkPage, rounded);
    // Only a hint: where huge pages are off the block is filled a small page at a time.
    if (block) ::madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

void releaseBulk(void* block)
{
    std::free(block);
}

namespace {

size_t wholeHugePages(size_t bytes)
{
    return (bytes + kBulkPage - 1) / kBulkPage * kBulkPage;
}

}  // namespace

void* allocateZeroedBulk(size_t bytes)
{
    if (bytes == 0) bytes = 1;
    if (bytes < kBulkThreshold) return std::calloc(1, bytes);
    if (bytes > size_t(-1) - 2 * kBulkPage) return nullptr;
    const size_t rounded = wholeHugePages(bytes);
    // One huge page more than needed, so that an aligned start falls inside; the ends go back.
    const size_t span = rounded + kBulkPage;
    void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto base = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t start = (base + kBulkPage - 1) / kBulkPage * kBulkPage;
    if (start > base) ::munmap(mapped, start - base);
    const size_t tail = span - (start - base) - rounded;
    if (tail > 0) ::munmap(reinterpret_cast<void*>(start + rounded), tail);
    auto* block = reinterpret_cast<void*>(start);
    ::madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

void releaseZeroedBulk(void* block, size_t bytes)
{
    if (!block) return;
    if (bytes < kBulkThreshold) return std::free(block);
    ::munmap(block, wholeHugePages(bytes));
}

void* allocateZeroedPages(size_t bytes)
{
    void* mapped = ::mmap(nullptr, bytes ? bytes : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    // Where huge pages are on for everything, this block still takes small ones.
    ::madvise(mapped, bytes ? bytes : 1, MADV_NOHUGEPAGE);
    return mapped;
}

void releaseZeroedPages(void* block, size_t bytes)
{
    if (block) ::munmap(block, bytes ? bytes : 1);
}

BulkPrefault::BulkPrefault(void* bytesStart, size_t bytes)
{
    // Whole small pages only: the system refuses a start inside one.
    constexpr uintptr_t page = 4096;
    const auto from = (reinterpret_cast<uintptr_t>(bytesStart) + page - 1) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(bytesStart) + bytes) / page * page;
    if (!bytesStart || to <= from) return;
    try {
        // The system clears and maps each page as if written, and leaves its contents alone.
        worker = std::thread([from, to] { ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE); });
    } catch (const std::system_error&) {
        // No thread: the owner's writes fault the pages in.
    }
}

BulkPrefault::~BulkPrefault()
{
    if (worker.joinable()) worker.join();
}

}  // namespace qvxos
