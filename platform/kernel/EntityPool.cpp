// The entity pool's free lists and slabs.
#include "platform/kernel/EntityPool.h"

#include <mutex>
#include <new>

#include <sys/mman.h>

namespace kernel_detail {

bool EntityPool::nextSlab()
{
    if (cursor_ && current_ + 1 < slabs_.size()) {
        cursor_ = slabs_[++current_];
    } else {
        // Mapped with its pages in place: one call instead of a fault per page.
        void* m = mmap(nullptr, slabBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (m == MAP_FAILED) return false;
        slabs_.push_back(static_cast<char*>(m));
        current_ = slabs_.size() - 1;
        cursor_ = slabs_.back();
    }
    left_ = slabBytes_;
    return true;
}

bool EntityPool::reserve()
{
    std::lock_guard<SpinLock> guard(lock_);
    return !slabs_.empty() || nextSlab();
}

void* EntityPool::allocate(std::size_t size)
{
    const std::size_t cls = classOf(size);
    if (cls >= kClasses || cls * kGrain > slabBytes_) return nullptr;
    const std::size_t bytes = cls * kGrain;
    std::lock_guard<SpinLock> guard(lock_);
    if (void* f = free_[cls]) {
        free_[cls] = *static_cast<void**>(f);
        inUse_ += bytes;
        return f;
    }
    if (left_ < bytes && !nextSlab()) throw std::bad_alloc();
    void* out = cursor_;
    cursor_ += bytes;
    left_ -= bytes;
    inUse_ += bytes;
    return out;
}

bool EntityPool::release(void* p, std::size_t size)
{
    const std::size_t cls = classOf(size);
    if (cls >= kClasses || cls * kGrain > slabBytes_) return false;
    std::lock_guard<SpinLock> guard(lock_);
    *static_cast<void**>(p) = free_[cls];
    free_[cls] = p;
    inUse_ -= cls * kGrain;
    if (inUse_ == 0 && !slabs_.empty()) {
        for (void*& f : free_) f = nullptr;
        current_ = 0;
        cursor_ = slabs_.front();
        left_ = slabBytes_;
    }
    return true;
}

std::size_t EntityPool::bytesInUse()
{
    std::lock_guard<SpinLock> guard(lock_);
    return inUse_;
}

std::size_t EntityPool::slabCount()
{
    std::lock_guard<SpinLock> guard(lock_);
    return slabs_.size();
}

} // namespace kernel_detail
