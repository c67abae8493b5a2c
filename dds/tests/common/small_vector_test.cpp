#include "common/small_vector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane::common {
namespace {

std::vector<std::string> items_of(const SmallVector<std::string, 2>& list) {
  return {list.begin(), list.end()};
}

// Elements keep their order whether they sit inline, move to the heap on growth or on a
// reserve past the inline room; a reserve within it changes nothing; clear starts inline again.
TEST(SmallVector, KeepsItsElementsThroughSpillAndReserve) {
  SmallVector<std::string, 2> list;
  list.push_back("a");
  list.reserve(2);
  EXPECT_FALSE(list.on_heap());
  list.reserve(5);
  EXPECT_TRUE(list.on_heap());
  EXPECT_EQ(items_of(list), (std::vector<std::string>{"a"}));
  for (const char* s : {"b", "c", "d", "e", "f"}) list.push_back(s);
  EXPECT_EQ(items_of(list), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));

  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(list.on_heap());
  list.push_back("x");
  list.push_back("y");
  EXPECT_FALSE(list.on_heap());
  list.push_back("z");
  EXPECT_TRUE(list.on_heap());
  EXPECT_EQ(items_of(list), (std::vector<std::string>{"x", "y", "z"}));
}

}  // namespace
}  // namespace zorvane::common
