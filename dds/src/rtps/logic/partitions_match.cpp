/*
 * Two partition lists meet as soon as one reader name and one writer name match, so each pair is
 * tried until the first hit. An empty list is replaced by one empty name beforehand, which spares
 * the search a special case.
 */
#include "rtps/logic/partitions_match.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <string_view>

namespace zorvane::rtps::logic {

namespace {

bool is_partition_pattern(std::string_view name) {
  return name.find_first_of("*?[") != std::string_view::npos;
}

bool partition_names_match(const std::string& reader, const std::string& writer) {
  const bool reader_pattern = is_partition_pattern(reader);
  const bool writer_pattern = is_partition_pattern(writer);
  // Tested before `fnmatch`, which would read one of two patterns as plain text and let "a*" match
  // "a*".
  if (reader_pattern && writer_pattern) return false;
  if (reader_pattern) return fnmatch(reader.c_str(), writer.c_str(), 0) == 0;
  if (writer_pattern) return fnmatch(writer.c_str(), reader.c_str(), 0) == 0;
  return reader == writer;
}

// The default partition stands for an empty list.
const std::string kDefaultPartition;

std::span<const std::string> or_default(std::span<const std::string> names) {
  if (names.empty()) return {&kDefaultPartition, 1};
  return names;
}

}  // namespace

bool partitions_match(std::span<const std::string> reader, std::span<const std::string> writer) {
  // A reader without partitions meets a writer in "*", since `fnmatch` lets "*" match the empty
  // name.
  const auto readers = or_default(reader);
  const auto writers = or_default(writer);
  return std::ranges::any_of(readers, [&](const std::string& r) {
    return std::ranges::any_of(writers,
                               [&](const std::string& w) { return partition_names_match(r, w); });
  });
}

}  // namespace zorvane::rtps::logic
