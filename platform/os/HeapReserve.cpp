// glibc's tuning calls and a fill of the calling thread's heap in blocks below the mapping
// threshold.
#include "platform/os/HeapReserve.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qvxos {

namespace {

// The largest mapping threshold glibc's rising rule reaches on 64-bit systems, and its trim
// threshold, which the rule keeps at twice that.
constexpr int kMappingThreshold = 32 << 20;
constexpr int kTrimThreshold = 64 << 20;
// Fill blocks stay below the default mapping threshold, so that they come from the heap whether or
// not the threshold was raised.
constexpr size_t kFillBlock = 64 << 10;

}  // namespace

void keepFreedHeapMemory()
{
    ::mallopt(M_MMAP_THRESHOLD, kMappingThreshold);
    ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

void fillThreadHeap(size_t bytes)
{
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    std::vector<void*> blocks;
    blocks.reserve(bytes / kFillBlock + 1);
    for (size_t taken = 0; taken < bytes; taken += kFillBlock) {
        void* block = std::malloc(kFillBlock);
        if (!block) break;
        // Written through a volatile pointer: a block never read could otherwise be left out.
        for (size_t at = 0; at < kFillBlock; at += page) static_cast<volatile char*>(block)[at] = 0;
        blocks.push_back(block);
    }
    for (void* block : blocks) std::free(block);
}

}  // namespace qvxos
