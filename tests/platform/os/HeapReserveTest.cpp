// A thread whose heap was filled, with freed memory kept, takes its next mebibyte of blocks
// without page faults; a thread without the fill faults in every page (the system's fault count
// of each thread is the witness).
#include "platform/os/HeapReserve.h"
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBytes = size_t(1) << 20;
constexpr size_t kBlock = size_t(64) << 10;

long threadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Faults the calling thread takes to allocate and write kBytes in kBlock blocks (freed after).
long faultsToTakeBlocks()
{
    std::vector<void*> blocks;
    const long before = threadFaults();
    for (size_t taken = 0; taken < kBytes; taken += kBlock) {
        auto* block = static_cast<volatile char*>(std::malloc(kBlock));
        for (size_t at = 0; at < kBlock; at += 4096) block[at] = 1;
        blocks.push_back(const_cast<char*>(block));
    }
    const long faults = threadFaults() - before;
    for (void* block : blocks) std::free(block);
    return faults;
}

// In a process of its own (the allocator settings are the whole process's, and a later thread would
// take over an exited one's heap): the faults of a new thread taking its blocks, with or without
// its heap filled first. -1 when the process gave no answer.
long faultsOnNewThread(bool filled)
{
    int results[2];
    if (pipe(results) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        qvxos::keepFreedHeapMemory();
        long faults = -1;
        std::thread([&] {
            if (filled) qvxos::fillThreadHeap(kBytes);
            faults = faultsToTakeBlocks();
        }).join();
        _exit(write(results[1], &faults, sizeof faults) == sizeof faults ? 0 : 1);
    }
    close(results[1]);
    long faults = -1;
    if (pid < 0 || read(results[0], &faults, sizeof faults) != sizeof faults) faults = -1;
    close(results[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return faults;
}

TEST(HeapReserve, AFilledThreadHeapTakesItsNextBlocksWithoutPageFaults)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring allocators of their own";
#endif
    // 256 pages written: a fresh heap faults in nearly every one, a filled one hardly any.
    EXPECT_GE(faultsOnNewThread(false), 200);
    const long filled = faultsOnNewThread(true);
    EXPECT_GE(filled, 0);
    EXPECT_LE(filled, 8);
}

} // namespace
