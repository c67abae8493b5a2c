/*
 * Converts a data reader's announcement to and from a parameter list, adding the optional content
 * filter to what the subscription type encodes itself. Writing appends the filter to the
 * subscription's finished list; reading goes over the same bytes twice, once for the raw
 * parameters and once for the subscription. A failure of either reading fails the whole call,
 * whereas a missing filter does not.
 */
#include "rtps/builtin/data/discovered_reader_data.hpp"

#include <vector>

#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/parameter_list.hpp"

namespace zorvane::rtps::builtin::data {

namespace {

namespace pl = zorvane::builtin::parameter_list;
using Bytes = std::span<const std::uint8_t>;

// The size test comes first, so a short payload is never indexed and is read as a list without
// header.
bool starts_with_pl_cdr_header(Bytes bytes) {
  return bytes.size() >= 4 && bytes[0] == 0x00 && (bytes[1] == 0x02 || bytes[1] == 0x03);
}

// The payload's own header decides its byte order, so that a big-endian payload inside a
// little-endian submessage (or the reverse) still yields its filter.
serialize::SerializeResult<std::vector<pl::Parameter>> read_parameters(Bytes bytes,
                                                                       bool big_endian) {
  if (starts_with_pl_cdr_header(bytes)) return pl::parse_pl_cdr_payload(bytes);
  return pl::parse_parameter_list(big_endian, bytes);
}

}  // namespace

pl::SharedBytes DiscoveredReaderData::to_parameter_list() const {
  const pl::SharedBytes list = subscription.to_builtin_parameters().to_parameter_list();
  // An empty list means the subscription could not be encoded; a filter appended to it would
  // announce a filter without its subscription.
  if (!content_filter || list->empty()) return list;
  const pl::Parameter property{
      pl::pid(pl::ParameterId::PID_CONTENT_FILTER_PROPERTY),
      pl::ParameterValue::make<pl::ParameterValueKind::ContentFilterProperty>(*content_filter)};
  // False selects little-endian, matching the list it is joined to.
  auto extra = pl::serialize_parameter_list(false, std::span(&property, 1));
  if (!extra) return list;
  return std::make_shared<const std::vector<std::uint8_t>>(
      pl::append_parameter_list(*list, Bytes(*extra), true));
}

serialize::SerializeResult<DiscoveredReaderData> DiscoveredReaderData::from_parameter_list(
    Bytes bytes, bool big_endian) {
  auto parameters = read_parameters(bytes, big_endian);
  if (!parameters) return tl::unexpected(std::move(parameters.error()));
  auto subscription =
      zorvane::builtin::topic::SubscriptionBuiltinTopicData::from_parameter_list(bytes);
  if (!subscription) return tl::unexpected(std::move(subscription.error()));
  DiscoveredReaderData data{std::move(*subscription), std::nullopt};
  for (const pl::Parameter& parameter : *parameters) {
    // The pointer is null when the value holds another kind, so a filter parameter that did not
    // decode is passed over and a later one can still be taken.
    const auto* property = parameter.value.get_if<pl::ParameterValueKind::ContentFilterProperty>();
    if (parameter.pid == pl::pid(pl::ParameterId::PID_CONTENT_FILTER_PROPERTY) && property) {
      data.content_filter = *property;
      break;
    }
  }
  return data;
}

}  // namespace zorvane::rtps::builtin::data
