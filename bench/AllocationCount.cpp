// Every allocation of a benchmark executable goes through this operator new and is counted.
#include "AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// One counter per thread, each on its own cache lines, so the pool's threads counting their
// allocations neither pass one line between them nor pay a locked add: a thread owning its
// counter bumps it with a plain store, and a read sums them. Threads past the last own counter
// share one, added to atomically.
constexpr unsigned kOwnCounters = 63;

struct alignas(128) Counter {
    std::atomic<long> count{0};
};

Counter counters[kOwnCounters + 1];
std::atomic<unsigned> threadsSeen{0};
thread_local Counter* ownCounter = nullptr;
thread_local bool sharedCounter = false;

void countOne()
{
    if (!ownCounter) {
        const unsigned n = threadsSeen.fetch_add(1, std::memory_order_relaxed);
        sharedCounter = n >= kOwnCounters;
        ownCounter = &counters[sharedCounter ? kOwnCounters : n];
    }
    std::atomic<long>& c = ownCounter->count;
    if (sharedCounter) c.fetch_add(1, std::memory_order_relaxed);
    else c.store(c.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

} // namespace

long countedAllocations()
{
    long total = 0;
    for (const Counter& c : counters) total += c.count.load(std::memory_order_relaxed);
    return total;
}

void* operator new(std::size_t n)
{
    countOne();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
