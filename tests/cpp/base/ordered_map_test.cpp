#include <gtest/gtest.h>

#include <string>

#include "platform/base/hash.hpp"
#include "platform/base/ordered_map.hpp"

namespace tessel {
namespace {

TEST(OrderedMap, KeepsInsertionOrderAcrossGrowth) {
    OrderedMap<int> map;
    for (int i = 0; i < 1000; ++i) map[std::to_string((i * 7919) % 1000)] = i;
    ASSERT_EQ(map.size(), 1000u);
    int i = 0;
    for (const auto& [key, value] : map) {
        EXPECT_EQ(key, std::to_string((i * 7919) % 1000));
        EXPECT_EQ(value, i);
        ++i;
    }
    EXPECT_EQ(map.position("0"), 0u);
    EXPECT_EQ(map.find("missing"), nullptr);
}

TEST(OrderedMap, DistinguishesCaseAndEmptyKey) {
    OrderedMap<int> map;
    map["Smith"] = 1;
    map["smith"] = 2;
    map[""] = 3;
    EXPECT_EQ(*map.find("Smith"), 1);
    EXPECT_EQ(*map.find("smith"), 2);
    EXPECT_EQ(*map.find(""), 3);
    OrderedMap<int> copy = map;
    copy["smith"] = 5;
    EXPECT_EQ(*map.find("smith"), 2);
    EXPECT_EQ(*copy.find("smith"), 5);
}

TEST(SeededHash, SeedsDifferPerTable) {
    SeededHash a, b;
    EXPECT_NE(a("some key"), b("some key"));
    HashSeed fixed{1, 2};
    EXPECT_EQ(SeededHash(fixed)("x"), SeededHash(fixed)("x"));
}

}  // namespace
}  // namespace tessel
