// The pool entities are allocated from: free lists per 16-byte size class up to 512 bytes, carved
// from slabs that are never given back. Freed blocks are reused by the next allocations, and once
// every block is back the slabs are carved again from the first, so the records of a file read
// after another lie in memory in the order they were made. Kernel internals.
#pragma once
#include <atomic>
#include <cstddef>
#include <vector>

namespace kernel_detail {

class EntityPool {
public:
    static constexpr std::size_t kGrain = 16, kClasses = 32;
    explicit EntityPool(std::size_t slabBytes = std::size_t(1) << 20) : slabBytes_(slabBytes) {}
    EntityPool(const EntityPool&) = delete;
    EntityPool& operator=(const EntityPool&) = delete;
    // Slabs stay mapped: blocks may outlive the pool's owner at process exit.
    ~EntityPool() = default;
    // Maps the first slab now if none is mapped: the first entity then finds its pages in place.
    // False when the mapping fails (the first allocation tries again).
    bool reserve();
    // Null when the size is beyond the largest class (the caller uses the heap then).
    void* allocate(std::size_t size);
    // Takes back a block of that size; false when it was not the pool's (beyond the classes).
    bool release(void* p, std::size_t size);
    std::size_t bytesInUse();
    std::size_t slabCount();

private:
    struct SpinLock {
        std::atomic_flag flag = ATOMIC_FLAG_INIT;
        void lock()
        {
            while (flag.test_and_set(std::memory_order_acquire)) {
            }
        }
        void unlock() { flag.clear(std::memory_order_release); }
    };
    static std::size_t classOf(std::size_t size) { return (size + kGrain - 1) / kGrain; }
    bool nextSlab();

    SpinLock lock_;
    std::size_t slabBytes_;
    void* free_[kClasses] = {};
    std::vector<char*> slabs_;
    std::size_t current_ = 0; // the slab being carved
    char* cursor_ = nullptr;
    std::size_t left_ = 0;
    std::size_t inUse_ = 0;
};

} // namespace kernel_detail
