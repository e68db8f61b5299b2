// Two ways of answering the same queries timed in one run: per-query times and their ratio.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include <sys/resource.h>

namespace qvxbench {

// Processor seconds of the calling thread: what a loaded machine's other work does not count in.
inline double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Processor seconds of the whole process, every thread counted.
inline double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Wall seconds since the time point.
inline double secondsSince(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Processor seconds of the children this process has waited for (a peer program's run).
inline double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& v) { return double(v.tv_sec) + 1e-6 * double(v.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Each iteration runs slow() then fast() over the same queries; counters slow_us and fast_us
// (named by the caller) per query, and "ratio", slow time over fast time.
template <class Slow, class Fast>
void timeRatio(benchmark::State& state, int queries, const char* slowName, Slow slow, const char* fastName, Fast fast)
{
    using Clock = std::chrono::steady_clock;
    double slowSeconds = 0.0, fastSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        slow();
        const auto t1 = Clock::now();
        fast();
        const auto t2 = Clock::now();
        slowSeconds += std::chrono::duration<double>(t1 - t0).count();
        fastSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double count = static_cast<double>(state.iterations()) * queries;
    state.counters[slowName] = 1e6 * slowSeconds / count;
    state.counters[fastName] = 1e6 * fastSeconds / count;
    state.counters["ratio"] = fastSeconds > 0.0 ? slowSeconds / fastSeconds : 0.0;
}

// timeRatio of an inline run against a pooled one ("inline_us", "pool_us", "ratio"), with what a
// loaded machine's wall times hide: the process's processor time in each ("inline_cpu_us",
// "pool_cpu_us", every thread), the calling thread's in the pooled run ("owner_cpu_us"), and
// "bound", the speed-up the pooled run would reach with `cores` cores of its own if the owner's
// time were all serial and the threads' time spread evenly.
template <class Inline, class Pool>
void timePoolAgainstInline(benchmark::State& state, int cores, Inline inlineRun, Pool poolRun)
{
    double cpu[2] = {0.0, 0.0}, owner = 0.0;
    timeRatio(
        state, 1, "inline_us",
        [&] {
            const double p0 = processSeconds();
            inlineRun();
            cpu[0] += processSeconds() - p0;
        },
        "pool_us",
        [&] {
            const double p0 = processSeconds(), o0 = threadSeconds();
            poolRun();
            owner += threadSeconds() - o0;
            cpu[1] += processSeconds() - p0;
        });
    const double n = static_cast<double>(state.iterations());
    state.counters["inline_cpu_us"] = 1e6 * cpu[0] / n;
    state.counters["pool_cpu_us"] = 1e6 * cpu[1] / n;
    state.counters["owner_cpu_us"] = 1e6 * owner / n;
    const double spread = owner + std::max(0.0, cpu[1] - owner) / std::max(1, cores);
    state.counters["bound"] = spread > 0.0 ? cpu[0] / spread : 0.0;
}

} // namespace qvxbench
