// Storage for large arrays that are written once from end to end (millions of mesh facets): taken
// in whole huge pages where the system offers them, so that filling it costs a page fault per
// 2 MB instead of one per 4 KB.
#pragma once
#include <cstddef>
#include <thread>

namespace qvxos {

// Below this size a request is an ordinary allocation.
constexpr size_t kBulkThreshold = size_t(1) << 20;
// The huge page size the large requests are aligned and rounded to.
constexpr size_t kBulkPage = size_t(2) << 20;

// Uninitialised storage for bytes (at least 64-byte aligned); null when none can be had.
// Give it back with releaseBulk only.
void* allocateBulk(size_t bytes);
void releaseBulk(void* block);

// Zeroed storage (at least 16-byte aligned; large blocks as above) for tables that start empty
// and fill slot by slot: large blocks come straight from the system, whose fresh pages are
// cleared once by it and not a second time by us. Null when none can be had. Give it back with
// releaseZeroedBulk and the size it was asked with.
void* allocateZeroedBulk(size_t bytes);
void releaseZeroedBulk(void* block, size_t bytes);

// Zeroed storage straight from the system in small pages, for a buffer sized for the largest case
// that is mostly filled a few pages deep: only the pages written are ever cleared (a huge page
// would clear 2 MB at the first byte, the heap all of it at once). Null when none can be had.
// Give it back with releaseZeroedPages and the size it was asked with.
void* allocateZeroedPages(size_t bytes);
void releaseZeroedPages(void* block, size_t bytes);

// Backs the bytes of a block with pages on a thread of its own while the owner fills the block
// from its start: the system's clearing of fresh pages runs beside the owner's work instead of
// inside it. A hint: where the system or a thread cannot be had, the owner's first writes fault
// the pages in as before. Waits for its thread when destroyed, so the block must outlive it.
class BulkPrefault {
public:
    BulkPrefault(void* bytesStart, size_t bytes);
    ~BulkPrefault();
    BulkPrefault(const BulkPrefault&) = delete;
    BulkPrefault& operator=(const BulkPrefault&) = delete;

private:
    std::thread worker;
};

}  // namespace qvxos
