// The numbers of parts by address: each part keeps the number it was first given, through the
// table's growth, and a part never added has none.
#include "tessellation/PartNumbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

// Addresses as parts come: one block of neighbours (a model's parts allocated in turn), and
// scattered ones; each added a second time under another number, against an ordered map; with
// room made beforehand for none, fewer or more parts than come.
TEST(PartNumbers, EachPartKeepsItsFirstNumberThroughGrowth)
{
    for (const size_t room : {size_t(0), size_t(10), size_t(3500), size_t(9000)}) {
        SCOPED_TRACE(room);
        std::vector<double> block(3000);
        std::vector<const void*> parts;
        for (const double& x : block) parts.push_back(&x);
        std::vector<std::vector<int>> scattered(500, std::vector<int>(3));
        for (const auto& v : scattered) parts.push_back(v.data());
        std::shuffle(parts.begin(), parts.end(), std::mt19937(3));
        SpTpartNUMBERS numbers;
        numbers.reserve(room);
        std::map<const void*, int32_t> expected;
        for (size_t i = 0; i < parts.size(); ++i) {
            bool added = false;
            EXPECT_EQ(numbers.add(parts[i], int32_t(i), added), int32_t(i));
            EXPECT_TRUE(added);
            expected[parts[i]] = int32_t(i);
            // Met again (a seam, an edge of two faces): the first number stands.
            EXPECT_EQ(numbers.add(parts[i / 2], -7, added), expected[parts[i / 2]]);
            EXPECT_FALSE(added);
        }
        EXPECT_EQ(numbers.size(), parts.size());
        for (const auto& [part, number] : expected) ASSERT_EQ(numbers.find(part), number);
        const double outside = 0.0;
        EXPECT_EQ(numbers.find(&outside), -1);
        EXPECT_EQ(SpTpartNUMBERS().find(&outside), -1);
    }
}
