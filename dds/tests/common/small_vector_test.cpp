#include "common/small_vector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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

// Counts the live instances of itself, so that a list shows which elements it made and
// destroyed.
struct Tracked {
  static inline int live = 0;
  int value = 0;
  Tracked() { ++live; }
  explicit Tracked(int v) : value(v) { ++live; }
  Tracked(const Tracked& other) : value(other.value) { ++live; }
  Tracked(Tracked&& other) noexcept : value(std::exchange(other.value, -1)) { ++live; }
  Tracked& operator=(const Tracked&) = default;
  Tracked& operator=(Tracked&& other) noexcept {
    value = std::exchange(other.value, -1);
    return *this;
  }
  ~Tracked() { --live; }
  friend bool operator==(const Tracked& a, const Tracked& b) { return a.value == b.value; }
};

template <std::size_t N>
std::vector<int> values_of(const SmallVector<Tracked, N>& list) {
  std::vector<int> values;
  for (const auto& item : list) values.push_back(item.value);
  return values;
}

// Only the elements in use are alive, inline and on the heap, through every operation; a list
// moved from is empty and usable; copies are equal and independent.
TEST(SmallVector, MakesOnlyTheElementsInUse) {
  ASSERT_EQ(Tracked::live, 0);
  {
    SmallVector<Tracked, 4> list;
    EXPECT_EQ(Tracked::live, 0);
    list.push_back(Tracked(1));
    list.push_back(Tracked(2));
    EXPECT_EQ(Tracked::live, 2);
    list.resize(3);
    EXPECT_EQ(Tracked::live, 3);
    EXPECT_EQ(values_of(list), (std::vector<int>{1, 2, 0}));
    list.resize(1);
    EXPECT_EQ(Tracked::live, 1);

    SmallVector<Tracked, 4> copy(list);
    EXPECT_EQ(Tracked::live, 2);
    EXPECT_TRUE(copy == list);
    copy.push_back(Tracked(9));
    EXPECT_FALSE(copy == list);

    SmallVector<Tracked, 4> moved(std::move(list));
    EXPECT_TRUE(list.empty());  // NOLINT: a list moved from is specified empty
    EXPECT_EQ(values_of(moved), (std::vector<int>{1}));
    EXPECT_EQ(Tracked::live, 3);
    list.push_back(Tracked(5));
    EXPECT_EQ(values_of(list), (std::vector<int>{5}));

    for (int i = 10; i < 15; ++i) copy.push_back(Tracked(i));  // past the inline room
    EXPECT_TRUE(copy.on_heap());
    EXPECT_EQ(Tracked::live, 1 + 1 + 7);
    moved = std::move(copy);
    EXPECT_TRUE(copy.empty() && !copy.on_heap());  // NOLINT
    EXPECT_EQ(values_of(moved), (std::vector<int>{1, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(Tracked::live, 1 + 7);
    moved = list;
    EXPECT_EQ(values_of(moved), (std::vector<int>{5}));
    EXPECT_EQ(Tracked::live, 2);
    moved.clear();
    EXPECT_EQ(Tracked::live, 1);
  }
  EXPECT_EQ(Tracked::live, 0);
}

// An element of the list itself appended, whether the append spills the inline elements to
// the heap or grows the heap: the copy is of the element as it was (a list of received
// states appends a copy of its last one).
TEST(SmallVector, AppendsACopyOfItsOwnElement) {
  SmallVector<std::vector<int>, 2> list;
  list.push_back({1, 2});
  list.push_back({3});
  list.push_back(list[1]);  // spills
  ASSERT_TRUE(list.on_heap());
  for (int i = 0; i < 8; ++i) list.push_back(list[list.size() - 1]);  // grows the heap
  list.emplace_back(list[0]);
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list[0], (std::vector<int>{1, 2}));
  for (std::size_t i = 1; i + 1 < list.size(); ++i) EXPECT_EQ(list[i], (std::vector<int>{3})) << i;
  EXPECT_EQ(list[11], (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace zorvane::common
