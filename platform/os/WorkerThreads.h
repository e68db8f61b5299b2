// The program's worker threads, kept across operations: a task pool borrows threads here for as
// long as it has items and gives them back, so that a short operation pays no thread start.
#pragma once

// Runs serve(owner) on a parked thread, starting one when none is free; false when no thread can
// be had. The call returns at once; serve runs later on that thread.
bool requestWorkerThread(void (*serve)(void*), void* owner);

// Takes back the requests for this owner that no thread has begun yet, answering how many.
int withdrawWorkerRequests(void* owner);
