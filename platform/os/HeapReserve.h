// The allocator of a short-lived copy of a long-running program (a forked child copy) set up as the
// long-running one has it: freed memory kept, large blocks taken from the heap, and a thread's heap
// filled ahead of its work.
#pragma once
#include <cstddef>

namespace qvxos {

// Freed memory stays with the allocator and blocks up to 32 MiB come from the heap, as the
// allocator's own rule sets it once a process has freed a block that large: a fresh process would
// otherwise map, fault in and unmap every block above 128 KiB again.
void keepFreedHeapMemory();

// Takes bytes of heap on the calling thread, writes every page and gives them back: with the memory
// kept (keepFreedHeapMemory), the thread's own heap then holds that much in place for its next
// allocations, which take no page faults.
void fillThreadHeap(size_t bytes);

}  // namespace qvxos
