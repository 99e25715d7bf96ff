// The keys of the open mappings: repeated keys found in the innermost one
// only, forgotten when it closes, and the work bounded for wide, deep and
// repetitive documents alike.
#include "config/key_stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tessaloom::config {
namespace {

TEST(KeyStackTest, RepeatsInTheInnermostMappingOnly) {
  KeyStack k;
  k.open();
  EXPECT_EQ(k.add("a", 1), std::nullopt);
  EXPECT_EQ(k.add("b", 2), std::nullopt);
  EXPECT_EQ(k.add("a", 3), 1u);  // the first occurrence's number
  k.open();
  EXPECT_EQ(k.add("a", 4), std::nullopt);  // an outer key is no repeat
  EXPECT_EQ(k.add("a", 5), 4u);
  k.close();
  EXPECT_EQ(k.add("b", 6), 2u);  // the outer keys are still there
  EXPECT_EQ(k.add("", 7), std::nullopt);
  EXPECT_EQ(k.add("", 8), 7u);
  EXPECT_EQ(k.add(std::string("a\0b", 3), 9), std::nullopt);
  EXPECT_EQ(k.add(std::string("a\0c", 3), 10), std::nullopt);
  k.close();
  k.open();
  EXPECT_EQ(k.add("a", 11), std::nullopt);  // a closed mapping's keys are gone
}

// Past a few keys a mapping is searched through its index; the index forgets
// the keys of a closed mapping too, also when a wide mapping holds wide ones.
TEST(KeyStackTest, WideMappingsInsideWideMappings) {
  KeyStack k;
  k.open();
  for (uint32_t i = 0; i < 50; ++i) ASSERT_EQ(k.add("k" + std::to_string(i), i), std::nullopt);
  for (int round = 0; round < 3; ++round) {
    k.open();
    for (uint32_t i = 0; i < 30; ++i) ASSERT_EQ(k.add("k" + std::to_string(i), 100 + i), std::nullopt) << i;
    EXPECT_EQ(k.add("k29", 0), 129u);
    k.close();
  }
  for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(k.add("k" + std::to_string(i), 0), i);
  EXPECT_EQ(k.add("k50", 0), std::nullopt);
}

// The work counted in key comparisons stays within n log n for every shape
// (a search and an insertion each descend a balanced tree at most twice its
// best height); a quadratic search would take n * n / 2.
TEST(KeyStackTest, WorkStaysNearLinear) {
  const size_t n = 100000;
  const double bound = static_cast<double>(n) * (2 * std::log2(static_cast<double>(n)) + 10);
  struct Shape {
    const char* name;
    void (*build)(KeyStack&, size_t);
  };
  const Shape shapes[] = {
      {"one wide mapping",
       [](KeyStack& k, size_t n) {
         k.open();
         for (size_t i = 0; i < n; ++i) k.add("key" + std::to_string(i), 0);
       }},
      {"a deep nest of the same key",
       [](KeyStack& k, size_t n) {
         for (size_t i = 0; i < n; ++i) {
           k.open();
           k.add("a", 0);
         }
       }},
      {"many sibling mappings",
       [](KeyStack& k, size_t n) {
         k.open();
         for (size_t i = 0; i < n / 10; ++i) {
           k.open();
           for (int j = 0; j < 10; ++j) k.add("k" + std::to_string(j), 0);
           k.close();
         }
       }},
      {"one key repeated",
       [](KeyStack& k, size_t n) {
         k.open();
         for (size_t i = 0; i < n; ++i) k.add(i % 2 ? "x" : "y", 0);
       }},
  };
  for (const auto& s : shapes) {
    KeyStack k;
    s.build(k, n);
    EXPECT_LE(static_cast<double>(k.comparisons()), bound) << s.name << ": " << k.comparisons();
  }
}

}  // namespace
}  // namespace tessaloom::config
