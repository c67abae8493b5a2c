// The writer history's map reuses the nodes it let go, and only its own: a copy of the map is
// guarded by another lock, so sharing spare nodes with it would be a data race.

#include "rtps/entities/writer/recycled_nodes.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace zorvane::rtps::entities::writer {
namespace {

using Map = std::map<int, std::string, std::less<int>,
                     RecyclingAllocator<std::pair<const int, std::string>>>;

const void* node_of(const Map& map, int key) { return &*map.find(key); }

TEST(RecycledNodes, AMapReusesItsOwnNodesAndNeverACopysOnes) {
  Map original;
  for (int i = 0; i < 4; ++i) original.emplace(i, std::string(40, static_cast<char>('a' + i)));
  Map copy = original;
  EXPECT_EQ(copy, original);

  // The node let go comes back to the same map for the next entry.
  const void* freed = node_of(original, 0);
  original.erase(0);
  original.emplace(10, "ten");
  EXPECT_EQ(node_of(original, 10), freed);

  // A node the original lets go is not handed to the copy.
  const void* spare = node_of(original, 1);
  original.erase(1);
  copy.emplace(11, "eleven");
  EXPECT_NE(node_of(copy, 11), spare);
  std::set<const void*> copy_nodes;
  for (const auto& entry : copy) copy_nodes.insert(&entry);
  for (const auto& entry : original) EXPECT_FALSE(copy_nodes.contains(&entry)) << entry.first;

  // Every entry keeps its value through the reuse.
  EXPECT_EQ(original.at(10), "ten");
  EXPECT_EQ(original.at(3), std::string(40, 'd'));
  EXPECT_EQ(copy.at(0), std::string(40, 'a'));
  EXPECT_EQ(copy.at(11), "eleven");
}

// A map moved from, or moved into another, goes on taking and letting go nodes.
TEST(RecycledNodes, MapsMovedFromAndIntoKeepTheirSpareNodes) {
  Map original;
  for (int i = 0; i < 3; ++i) original.emplace(i, std::to_string(i));
  Map moved = std::move(original);
  original.clear();  // NOLINT(bugprone-use-after-move): a moved-from map is valid and reused
  original.emplace(5, "five");
  original.erase(5);
  original.emplace(6, "six");
  EXPECT_EQ(original.at(6), "six");

  Map assigned;
  assigned = std::move(moved);
  moved.clear();  // NOLINT(bugprone-use-after-move)
  moved.emplace(7, "seven");
  assigned.erase(0);
  assigned.emplace(8, "eight");
  EXPECT_EQ(moved.at(7), "seven");
  EXPECT_EQ(assigned.size(), 3u);
  EXPECT_EQ(assigned.at(8), "eight");
}

}  // namespace
}  // namespace zorvane::rtps::entities::writer
