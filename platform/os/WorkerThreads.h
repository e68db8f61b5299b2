// The program's worker threads, kept across operations: a task pool borrows threads here for as
// long as it has items and gives them back, so that a short operation pays no thread start.
#pragma once

// Runs serve(owner) on a parked thread, starting one when none is free; false when no thread can
// be had. The call returns at once; serve runs later on that thread.
bool requestWorkerThread(void (*serve)(void*), void* owner);
// Runs serve(owner) on up to count threads at once, their wake-ups sent together; answers how many
// requests were taken (the first that cannot be had ends the call).
int requestWorkerThreads(void (*serve)(void*), void* owner, int count);

// Takes back the requests for this owner that no thread has begun yet, answering how many.
int withdrawWorkerRequests(void* owner);

// Starts threads until the reservoir holds count, each new one running warm (when given) before it
// parks, and returns once every thread started has parked: for a process about to run pools that
// should find their threads made. The number of threads started.
int prestartWorkerThreads(int count, void (*warm)());
