// The entity pool on small slabs: blocks of a class are distinct and aligned, a freed block comes
// back for its class, sizes beyond the classes are refused, and once every block is back carving
// starts over at the first slab without mapping more. A reserved pool has its first slab's pages
// in memory before the first block is asked for.
#include "platform/kernel/EntityPool.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

using kernel_detail::EntityPool;

TEST(EntityPool, CarvesReusesAndStartsOverWhenEmpty)
{
    EntityPool pool(4096);
    std::vector<void*> blocks;
    std::set<std::uintptr_t> seen;
    for (int i = 0; i < 100; ++i) {
        void* p = pool.allocate(40); // the 48-byte class: 85 blocks to a slab
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        std::memset(p, 0xAB, 40);
        EXPECT_TRUE(seen.insert(reinterpret_cast<std::uintptr_t>(p)).second);
        blocks.push_back(p);
    }
    EXPECT_EQ(pool.slabCount(), 2u);
    EXPECT_EQ(pool.bytesInUse(), 100u * 48);

    EXPECT_TRUE(pool.release(blocks[10], 40));
    void* big = pool.allocate(100);
    EXPECT_NE(big, blocks[10]);
    EXPECT_EQ(pool.allocate(33), blocks[10]);
    EXPECT_EQ(pool.allocate(600), nullptr);
    EXPECT_FALSE(pool.release(blocks[0], 600));

    for (void* p : blocks) pool.release(p, 40);
    pool.release(big, 100);
    EXPECT_EQ(pool.bytesInUse(), 0u);
    EXPECT_EQ(pool.allocate(40), blocks[0]);
    for (int i = 1; i < 100; ++i) pool.allocate(40);
    EXPECT_EQ(pool.slabCount(), 2u);
}

TEST(EntityPool, AReservedSlabIsInMemoryAndTheFirstBlocksComeFromIt)
{
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t slab = 16 * std::size_t(page);
    EntityPool pool(slab);
    EXPECT_EQ(pool.slabCount(), 0u);
    ASSERT_TRUE(pool.reserve());
    ASSERT_TRUE(pool.reserve()); // a second call maps nothing more
    EXPECT_EQ(pool.slabCount(), 1u);
    EXPECT_EQ(pool.bytesInUse(), 0u);
    // The first block starts the slab; the system says whether each of its pages is resident.
    auto* first = static_cast<char*>(pool.allocate(16));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(first) % std::uintptr_t(page), 0u);
    std::vector<unsigned char> resident(slab / std::size_t(page));
    ASSERT_EQ(mincore(first, slab, resident.data()), 0);
    for (std::size_t i = 0; i < resident.size(); ++i) EXPECT_TRUE(resident[i] & 1) << "page " << i;
    // The rest of the slab serves the next blocks: 16 pages hold this many 16-byte blocks.
    for (std::size_t i = 1; i < slab / 16; ++i) ASSERT_NE(pool.allocate(16), nullptr);
    EXPECT_EQ(pool.slabCount(), 1u);
    ASSERT_NE(pool.allocate(16), nullptr);
    EXPECT_EQ(pool.slabCount(), 2u);
}
