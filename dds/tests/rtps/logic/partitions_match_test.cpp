// Partition names as DDS matches them: plain names by equality, patterns (fnmatch) against the
// other side's plain names, never two patterns, and the empty list as the default partition.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtps/logic/partitions_match.hpp"

namespace zorvane::rtps::logic {
namespace {

struct PartitionCase {
  std::vector<std::string> reader;
  std::vector<std::string> writer;
  bool matched;
};

TEST(PartitionsMatch, Table) {
  const std::vector<PartitionCase> cases = {
      {{}, {}, true},
      {{"a"}, {"a"}, true},
      {{"a"}, {"b"}, false},
      {{"a", "b"}, {"c", "b"}, true},
      {{"Sensor"}, {"sensor"}, false},
      // Reader patterns.
      {{"sensor*"}, {"sensors"}, true},
      {{"sensor*"}, {"sensor"}, true},
      {{"*s"}, {"xs"}, true},
      {{"*s"}, {"xy"}, false},
      {{"a?c"}, {"abc"}, true},
      {{"a?c"}, {"ac"}, false},
      {{"[bc]x"}, {"cx"}, true},
      {{"[bc]x"}, {"dx"}, false},
      // Writer patterns match the reader's names the same way.
      {{"sensors"}, {"sensor*"}, true},
      {{"abc"}, {"a?c"}, true},
      {{"other"}, {"sensor*"}, false},
      // Two patterns never meet, not even the same one.
      {{"sensor*"}, {"sensor*"}, false},
      {{"*"}, {"a*"}, false},
      {{"*", "a"}, {"a*"}, true},
      // The empty list is the one empty name.
      {{}, {"a"}, false},
      {{"a"}, {}, false},
      {{}, {""}, true},
      {{""}, {}, true},
      {{}, {"*"}, true},
      {{"*"}, {}, true},
      {{}, {"?"}, false},
      {{"*"}, {"anything"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reader) + " / " + ::testing::PrintToString(c.writer));
    EXPECT_EQ(partitions_match(c.reader, c.writer), c.matched);
  }
}

}  // namespace
}  // namespace zorvane::rtps::logic
