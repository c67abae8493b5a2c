// Arbitrary bytes decoded as publication, subscription and topic announcements. Decoding never
// crashes, the records own what they hold (they are used after the input is gone), and a
// decoded record encodes to a list that decodes to the same record, apart from what the lists
// never carry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "builtin/parameter_list/parameter_list.hpp"
#include "builtin/parameter_list/wire_duration.hpp"
#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/topic_builtin_topic_data.hpp"
#include "rtps/builtin/data/discovered_reader_data.hpp"

namespace {

namespace qos = zorvane::infrastructure::qos;
using zorvane::builtin::topic::PublicationBuiltinTopicData;
using zorvane::builtin::topic::SubscriptionBuiltinTopicData;
using zorvane::builtin::topic::TopicBuiltinTopicData;
using zorvane::rtps::builtin::data::DiscoveredReaderData;
using Bytes = std::span<const std::uint8_t>;

void check(bool condition) {
  if (!condition) std::abort();
}

// A list holds at most this many parameters besides the locators; beyond the reader's limit
// the re-encoded list is cut short, which is not a decoding fault.
constexpr std::size_t kOtherParameters = 32;

template <class Record>
bool fits_one_list(const Record& r) {
  return r.unicast_locator_list.size() + r.multicast_locator_list.size() + kOtherParameters <=
         zorvane::builtin::parameter_list::kMaxReadParameters;
}

// A duration as the list carries it: a rounded fraction, saturating at the wire's infinity.
void through_wire(zorvane::infrastructure::Duration& d) {
  using namespace zorvane::builtin::parameter_list;
  d = duration_from_wire(duration_to_wire(d));
}

template <class Record>
void durations_through_wire(Record& r) {
  through_wire(r.deadline.period);
  through_wire(r.latency_budget.duration);
  through_wire(r.liveliness.lease_duration);
  through_wire(r.reliability.max_blocking_time);
}

// What the round trip keeps of an endpoint record: no participant key (read back as the one
// of the endpoint's own prefix), no type object, an empty representation list written as
// XCDR, and the type information made from the identifier when the record had none.
template <class Record>
void as_announced(Record& r, const Record& decoded_again) {
  constexpr zorvane::types::EntityId kParticipantId{{0x00, 0x00, 0x01}, {0xc1}};
  r.participant_key = zorvane::builtin::parameter_list::BuiltinTopicKey::from_guid(
      zorvane::types::Guid{r.endpoint_guid.prefix, kParticipantId});
  r.type_object.reset();
  durations_through_wire(r);
  if (r.data_representation.value.empty()) {
    r.data_representation.value = {qos::DataRepresentationId::XcdrDataRepresentation};
  }
  if (!r.type_identifier) {
    r.type_information.reset();
  } else if (!r.type_information) {
    r.type_information = decoded_again.type_information;
  }
}

void publication(Bytes input_bytes) {
  auto input = std::make_unique<std::vector<std::uint8_t>>(input_bytes.begin(), input_bytes.end());
  auto record = PublicationBuiltinTopicData::from_parameter_list(*input);
  input.reset();
  if (!record || !fits_one_list(*record)) return;
  const auto encoded = record->to_parameter_list();
  check(encoded != nullptr);
  if (encoded->empty()) return;
  auto again = PublicationBuiltinTopicData::from_parameter_list(*encoded);
  check(again.has_value());
  PublicationBuiltinTopicData expected = *record;
  as_announced(expected, *again);
  through_wire(expected.lifespan.duration);
  through_wire(expected.durability_service.service_cleanup_delay);
  expected.key_hash.reset();
  expected.type_max_size_serialized.reset();
  check(*again == expected);
}

// The filter reader takes one pair of enclosing quotes off each expression parameter.
void strip_quotes(std::string& text) {
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    text = text.substr(1, text.size() - 2);
  }
}

void subscription(Bytes input_bytes, bool big_endian) {
  auto input = std::make_unique<std::vector<std::uint8_t>>(input_bytes.begin(), input_bytes.end());
  auto data = DiscoveredReaderData::from_parameter_list(*input, big_endian);
  input.reset();
  if (!data || !fits_one_list(data->subscription)) return;
  const auto encoded = data->to_parameter_list();
  check(encoded != nullptr);
  if (encoded->empty()) return;
  auto again = DiscoveredReaderData::from_parameter_list(*encoded, false);
  check(again.has_value());
  DiscoveredReaderData expected = *data;
  as_announced(expected.subscription, again->subscription);
  through_wire(expected.subscription.time_based_filter.minimum_separation);
  if (expected.content_filter) {
    for (auto& p : expected.content_filter->expression_parameters) strip_quotes(p);
  }
  check(*again == expected);
}

void topic(Bytes input_bytes) {
  auto input = std::make_unique<std::vector<std::uint8_t>>(input_bytes.begin(), input_bytes.end());
  auto record = TopicBuiltinTopicData::from_parameter_list(*input);
  input.reset();
  if (!record) return;
  const auto encoded = record->to_builtin_parameters().to_parameter_list();
  check(encoded != nullptr);
  if (encoded->empty()) return;
  auto again = TopicBuiltinTopicData::from_parameter_list(*encoded);
  TopicBuiltinTopicData expected = *record;
  durations_through_wire(expected);
  through_wire(expected.lifespan.duration);
  through_wire(expected.durability_service.service_cleanup_delay);
  check(again.has_value() && *again == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes(data, size);
  publication(bytes);
  subscription(bytes, false);
  subscription(bytes, true);
  topic(bytes);
  return 0;
}
