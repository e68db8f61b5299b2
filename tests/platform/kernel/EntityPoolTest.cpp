// The entity pool on small slabs: blocks of a class are distinct and aligned, a freed block comes
// back for its class, sizes beyond the classes are refused, and once every block is back carving
// starts over at the first slab without mapping more.
#include "platform/kernel/EntityPool.h"

#include <gtest/gtest.h>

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
