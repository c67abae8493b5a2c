#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "builtin/parameter_list/builtin_parameters.hpp"
#include "builtin/parameter_list/content_filter.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "serialize/error.hpp"

namespace zorvane::rtps::builtin::data {

// What endpoint discovery announces for a data reader: its subscription and, for a reader of a
// content-filtered topic, the filter it subscribes with. A plain value.
struct DiscoveredReaderData {
  zorvane::builtin::topic::SubscriptionBuiltinTopicData subscription;
  std::optional<zorvane::builtin::parameter_list::ContentFilterProperty> content_filter;

  // The subscription's list followed by PID_CONTENT_FILTER_PROPERTY when there is a filter,
  // PL_CDR little-endian. A filter that cannot be encoded is left out; a subscription that
  // cannot be encoded gives an empty (logged) payload.
  zorvane::builtin::parameter_list::SharedBytes to_parameter_list() const;

  // A received announcement, encapsulation header included. The first decodable filter
  // property is kept. A PL_CDR header gives the list's byte order; `big_endian` (the
  // submessage's) is used only for a payload without one. Fails with the list reader's text.
  static serialize::SerializeResult<DiscoveredReaderData> from_parameter_list(
      std::span<const std::uint8_t> bytes, bool big_endian);

  friend bool operator==(const DiscoveredReaderData&, const DiscoveredReaderData&) = default;
};

}  // namespace zorvane::rtps::builtin::data
