/*
 * Builds the diagnostic text of each entity's QoS as one line of named fields. Every form hands
 * alternating names and values to `record`, which renders each value through the `debug_string`
 * overload for its type, so a policy's own text nests inside the entity's. The publisher and
 * subscriber forms go through `group` first, as they share the same fields. The order of the
 * arguments is the order of the output, and a policy that is not listed does not appear.
 */
#include "infrastructure/qos/entity_qos.hpp"

#include <string_view>
#include <tuple>
#include <utility>

namespace zorvane::infrastructure::qos {

namespace {

// "Name { field: <text>, field: <text> }" from alternating field names and values.
template <class... Fields>
std::string record(std::string_view name, const Fields&... fields) {
  std::string out(name);
  out += " { ";
  bool first = true;
  // Generic, so that the overload is chosen anew for each field's type. `first` is captured by
  // reference and shared by the calls, which puts a separator before every field but the first.
  auto add = [&](std::string_view field, const auto& value) {
    // Here and not at namespace scope: there they would make every `qos::debug_string` call of
    // a file built in the same unity batch ambiguous.
    using infrastructure::debug_string;
    using qos::debug_string;
    if (!first) out += ", ";
    first = false;
    out += field;
    out += ": ";
    out += debug_string(value);
  };
  // Pairs the arguments by index: four arguments give I = 0, 1 and so the calls (0, 1) and (2, 3).
  // The comma fold runs left to right, which keeps the field order. Arguments must come in pairs,
  // since halving the count drops an unpaired last one. The tuple holds references only and is
  // used up within this expression.
  [&]<std::size_t... I>(std::index_sequence<I...>, const auto& tuple) {
    (add(std::get<2 * I>(tuple), std::get<2 * I + 1>(tuple)), ...);
  }
  (std::make_index_sequence<sizeof...(Fields) / 2>(), std::forward_as_tuple(fields...));
  out += " }";
  return out;
}

// Takes the label separately because the two callers differ in nothing else.
std::string group(std::string_view name, const GroupQos& q) {
  return record(name, "presentation", q.presentation, "partition", q.partition, "group_data",
                q.group_data, "entity_factory", q.entity_factory);
}

}  // namespace

std::string debug_string(const DomainParticipantQos& q) {
  // `property` is rendered by the overload in the outer namespace, which lists both its text and
  // its binary entries.
  return record("DomainParticipantQos", "user_data", q.user_data, "entity_factory",
                q.entity_factory, "property", q.property);
}

std::string debug_string(const PublisherQos& q) { return group("PublisherQos", q); }
std::string debug_string(const SubscriberQos& q) { return group("SubscriberQos", q); }

std::string debug_string(const TopicQos& q) {
  // The quoted names are plain text with no tie to the members, so renaming or adding a policy
  // means editing this list too.
  return record("TopicQos", "topic_data", q.topic_data, "durability", q.durability,
                "durability_service", q.durability_service, "deadline", q.deadline,
                "latency_budget", q.latency_budget, "liveliness", q.liveliness, "reliability",
                q.reliability, "destination_order", q.destination_order, "history", q.history,
                "resource_limits", q.resource_limits, "transport_priority", q.transport_priority,
                "lifespan", q.lifespan, "ownership", q.ownership, "data_representation",
                q.data_representation);
}

std::string debug_string(const DataWriterQos& q) {
  // Beyond the policies shared with the topic form, this has user data, ownership strength, the
  // writer lifecycle and reliability extension, and the fragment size; it has no topic data.
  return record("DataWriterQos", "durability", q.durability, "durability_service",
                q.durability_service, "deadline", q.deadline, "latency_budget", q.latency_budget,
                "liveliness", q.liveliness, "reliability", q.reliability, "destination_order",
                q.destination_order, "history", q.history, "resource_limits", q.resource_limits,
                "transport_priority", q.transport_priority, "lifespan", q.lifespan, "user_data",
                q.user_data, "ownership", q.ownership, "ownership_strength", q.ownership_strength,
                "writer_data_lifecycle", q.writer_data_lifecycle, "data_representation",
                q.data_representation, "writer_reliability_extension",
                q.writer_reliability_extension, "data_frag", q.data_frag);
}

std::string debug_string(const DataReaderQos& q) {
  // Prints `lifespan_reference` where the writer form has `lifespan`, and has no durability
  // service, transport priority or ownership strength.
  return record("DataReaderQos", "durability", q.durability, "deadline", q.deadline,
                "latency_budget", q.latency_budget, "liveliness", q.liveliness, "reliability",
                q.reliability, "destination_order", q.destination_order, "lifespan_reference",
                q.lifespan_reference, "history", q.history, "resource_limits", q.resource_limits,
                "user_data", q.user_data, "ownership", q.ownership, "time_based_filter",
                q.time_based_filter, "reader_data_lifecycle", q.reader_data_lifecycle,
                "data_representation", q.data_representation, "type_consistency_enforcement",
                q.type_consistency_enforcement, "reader_reliability_extension",
                q.reader_reliability_extension);
}

}  // namespace zorvane::infrastructure::qos
