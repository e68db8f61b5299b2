// The locks of the shared caches: a small fixed table, so that no curve or surface grows a mutex.
#include "geometry/SharedCaches.h"

#include <cstdint>
#include <functional>

std::recursive_mutex& sharedCacheLock(const void* owner)
{
    // Enough stripes that threads filling different objects seldom wait for each other.
    static std::recursive_mutex locks[64];
    return locks[std::hash<const void*>{}(owner) % 64];
}
