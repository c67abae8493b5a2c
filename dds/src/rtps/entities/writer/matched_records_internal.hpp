#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "rtps/rtps_error.hpp"
#include "types/guid.hpp"

namespace zorvane::rtps::entities::writer {

// Queries both writers answer alike over their matched-reader records (`ReaderProxy` or
// `ReaderLocator`, each with `remote_reader_guid` and `subscription_data`). The caller holds
// the list's lock.

inline auto of_reader(const types::Guid& reader) {
  return [&reader](const auto& record) { return record.remote_reader_guid == reader; };
}

template <class Record>
bool has_record_of(const std::vector<Record>& records, const types::Guid& reader) {
  return std::ranges::any_of(records, of_reader(reader));
}

// A copy of the reader's first record.
template <class Record>
std::optional<Record> first_record_of(const std::vector<Record>& records,
                                      const types::Guid& reader) {
  auto it = std::ranges::find_if(records, of_reader(reader));
  if (it == records.end()) return std::nullopt;
  return *it;
}

// The reader of every record, in list order.
template <class Record>
std::vector<types::Guid> record_guids(const std::vector<Record>& records) {
  std::vector<types::Guid> guids;
  guids.reserve(records.size());
  for (const auto& record : records) guids.push_back(record.remote_reader_guid);
  return guids;
}

// The subscription of the reader's first record; code 401 with an empty message for none.
template <class Record>
RtpsResult<zorvane::builtin::topic::SubscriptionBuiltinTopicData> subscription_of(
    const std::vector<Record>& records, const types::Guid& reader) {
  auto it = std::ranges::find_if(records, of_reader(reader));
  if (it == records.end()) return rtps_fail(RtpsErrorCode::MatchedEntityNotFound, "");
  return it->subscription_data;
}

}  // namespace zorvane::rtps::entities::writer
