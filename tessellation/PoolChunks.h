// A pass over numbered items handed to a task pool in runs of consecutive items: items of a few
// microseconds cost more to hand over one by one than to run.
#pragma once
#include "foundation/SpTworkPOOL.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// About four runs per pool thread, so that a slow run still leaves the others to share.
inline size_t chunkLength(const SpTworkPOOL* pool, size_t count, size_t least)
{
    const size_t runs = pool && pool->isThreaded() ? 4 * size_t(std::max(1, pool->maxThreads())) : 1;
    return std::max(least, (count + runs - 1) / runs);
}

// The ends of the runs of a pass over [0, count): runs of chunk items (the last one shorter).
inline std::vector<size_t> evenRunEnds(size_t count, size_t chunk)
{
    chunk = std::max<size_t>(chunk, 1);
    std::vector<size_t> ends;
    ends.reserve((count + chunk - 1) / chunk);
    for (size_t end = chunk; end < count + chunk; end += chunk) ends.push_back(std::min(end, count));
    return ends;
}

// The ends of runs that shrink towards the end of the pass: each takes a twice-the-threads-th of
// the items not yet given out, and at least least. The threads that finish early then find short
// runs left, not one thread working through a long run while the others wait for the pass to end
// (runs of coarse items, a face's grid of 100 microseconds or more, are started in queue order).
inline std::vector<size_t> taperedRunEnds(const SpTworkPOOL* pool, size_t count, size_t least)
{
    const size_t share = pool && pool->isThreaded() ? 2 * size_t(std::max(1, pool->maxThreads())) : 1;
    std::vector<size_t> ends;
    for (size_t end = 0; end < count;) {
        const size_t left = count - end;
        end += std::min(left, std::max(least, (left + share - 1) / share));
        ends.push_back(end);
    }
    return ends;
}

// The runs [0, ends[0]), [ends[0], ends[1]), ... of work(begin, end), started when made: handed to
// the pool's threads when it is threaded and there are two runs or more, else run whole on this
// thread at once. The caller goes on while the threads work and waits for them (wait) before the
// runs go; work must outlive them.
template <class Work>
class SpTpooledRUNS {
public:
    SpTpooledRUNS(SpTworkPOOL* pool, const std::vector<size_t>& ends, const Work& work)
    {
        if (!pool || !pool->isThreaded() || ends.size() <= 1) {
            if (!ends.empty() && ends.back() > 0) work(size_t(0), ends.back());
            return;
        }
        threads = pool;
        runs.reserve(ends.size());
        for (size_t r = 0; r < ends.size(); ++r) runs.push_back({&work, r == 0 ? 0 : ends[r - 1], ends[r]});
        const SpTtaskCALLBACK call = [](SpTworkPOOL*, void* item, SpTworkITEM*) {
            const auto* run = static_cast<const Run*>(item);
            (*run->work)(run->begin, run->end);
        };
        for (Run& run : runs) pool->submit(call, &run);
        pool->startHeld();
    }
    // Runs left by a caller's exception still read work and the runs: they are waited for, and
    // their own failure gives way to the one already on its way.
    ~SpTpooledRUNS()
    {
        try {
            wait();
        } catch (...) {
        }
    }
    SpTpooledRUNS(const SpTpooledRUNS&) = delete;
    SpTpooledRUNS& operator=(const SpTpooledRUNS&) = delete;

    // Returns once every run has finished; rethrows the first exception a run let escape.
    void wait()
    {
        if (threads) std::exchange(threads, nullptr)->waitAll();
    }

private:
    struct Run {
        const Work* work;
        size_t begin, end;
    };
    std::vector<Run> runs;
    SpTworkPOOL* threads = nullptr;
};

// Calls work over the runs ending at ends (SpTpooledRUNS) and returns once every run has
// finished. meanwhile() runs on this thread while the threads work (after the runs without them).
template <class Work, class Meanwhile>
void forEachRun(SpTworkPOOL* pool, const std::vector<size_t>& ends, const Work& work, const Meanwhile& meanwhile)
{
    SpTpooledRUNS<Work> runs(pool, ends, work);
    meanwhile();
    runs.wait();
}

// forEachRun over runs of at most chunk items.
template <class Work, class Meanwhile>
void forEachChunk(SpTworkPOOL* pool, size_t count, size_t chunk, const Work& work, const Meanwhile& meanwhile)
{
    forEachRun(pool, evenRunEnds(count, chunk), work, meanwhile);
}

template <class Work>
void forEachChunk(SpTworkPOOL* pool, size_t count, size_t chunk, const Work& work)
{
    forEachChunk(pool, count, chunk, work, [] {});
}
