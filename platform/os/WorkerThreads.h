// The program's worker threads, kept across operations: a task pool borrows threads here for as
// long as it has items and gives them back, so that a short operation pays no thread start.
#pragma once
#include <vector>

// Runs serve(owner) on a parked thread, starting one when none is free; false when no thread can
// be had. The call returns at once; serve runs later on that thread.
bool requestWorkerThread(void (*serve)(void*), void* owner);
// Runs serve(owner) on up to count threads at once, their wake-ups sent together; answers how many
// requests were taken (the first that cannot be had ends the call). A parked thread woken for it
// first runs on a processor of its own while one is free (neither the caller's nor one another
// worker serves on), then on any the process may use.
int requestWorkerThreads(void (*serve)(void*), void* owner, int count);

// Takes back the requests for this owner that no thread has begun yet, answering how many.
int withdrawWorkerRequests(void* owner);

// Starts threads until the reservoir holds count, each new one running warm (when given) before it
// parks, and returns once every thread started has parked: for a process about to run pools that
// should find their threads made. The number of threads started.
int prestartWorkerThreads(int count, void (*warm)());

// The place of a woken thread: the first processor from `from` on (in turn, wrapping) that usable
// marks, that is not callerCpu and not in taken; -1 when there is none.
int nextFreeProcessor(const std::vector<char>& usable, int callerCpu, const std::vector<int>& taken, int from);

// Tests: from now on (on) or no longer, note the processor each placed thread woke on; answers
// and forgets those noted so far.
std::vector<int> recordWorkerPlaces(bool on);
