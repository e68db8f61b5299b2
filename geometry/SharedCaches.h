// Caches that curves and surfaces fill on first use while several threads may evaluate them:
// built once under a lock chosen by the owner's address and published whole. The lock is
// recursive because one cache's builder may fill another of the same owner.
#pragma once
#include <atomic>
#include <mutex>

std::recursive_mutex& sharedCacheLock(const void* owner);

template <class T>
T* loadSharedCache(T* const& slot)
{
    return std::atomic_ref<T*>(const_cast<T*&>(slot)).load(std::memory_order_acquire);
}

template <class T>
void publishSharedCache(T*& slot, T* value)
{
    std::atomic_ref<T*>(slot).store(value, std::memory_order_release);
}

// The cached object, built by build() when the slot is empty; one thread builds, the others wait.
template <class T, class Build>
T* sharedCacheOnce(T*& slot, const void* owner, Build build)
{
    if (T* ready = loadSharedCache(slot)) return ready;
    std::lock_guard<std::recursive_mutex> guard(sharedCacheLock(owner));
    if (T* ready = loadSharedCache(slot)) return ready;
    T* made = build();
    publishSharedCache(slot, made);
    return made;
}
