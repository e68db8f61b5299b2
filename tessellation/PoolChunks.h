// A pass over numbered items handed to a task pool in runs of consecutive items: items of a few
// microseconds cost more to hand over one by one than to run.
#pragma once
#include "foundation/SpTworkPOOL.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// About four runs per pool thread, so that a slow run still leaves the others to share.
inline size_t chunkLength(const SpTworkPOOL* pool, size_t count, size_t least)
{
    const size_t runs = pool && pool->isThreaded() ? 4 * size_t(std::max(1, pool->maxThreads())) : 1;
    return std::max(least, (count + runs - 1) / runs);
}

// Calls work(begin, end) over [0, count) in runs of at most chunk items, on the pool's threads
// when it is threaded, else in order on this one; returns once every run has finished. meanwhile()
// runs on this thread while the threads work (after the runs without them).
template <class Work, class Meanwhile>
void forEachChunk(SpTworkPOOL* pool, size_t count, size_t chunk, const Work& work, const Meanwhile& meanwhile)
{
    struct Run {
        const Work* work;
        size_t begin, end;
    };
    chunk = std::max<size_t>(chunk, 1);
    if (!pool || !pool->isThreaded() || count <= chunk) {
        if (count > 0) work(size_t(0), count);
        meanwhile();
        return;
    }
    std::vector<Run> runs;
    runs.reserve((count + chunk - 1) / chunk);
    for (size_t begin = 0; begin < count; begin += chunk) runs.push_back({&work, begin, std::min(count, begin + chunk)});
    const SpTtaskCALLBACK call = [](SpTworkPOOL*, void* item, SpTworkITEM*) {
        const auto* run = static_cast<const Run*>(item);
        (*run->work)(run->begin, run->end);
    };
    for (Run& run : runs) pool->submit(call, &run);
    pool->startHeld();
    meanwhile();
    pool->waitAll();
}

template <class Work>
void forEachChunk(SpTworkPOOL* pool, size_t count, size_t chunk, const Work& work)
{
    forEachChunk(pool, count, chunk, work, [] {});
}
