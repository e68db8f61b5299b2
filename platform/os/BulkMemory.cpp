// Large blocks aligned and rounded to the huge page size and marked for huge pages; small ones
// from the ordinary allocator. Both are freed by free(), so a block needs no size to go back.
#include "platform/os/BulkMemory.h"

#include <sys/mman.h>

#include <cstdlib>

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

}  // namespace qvxos
