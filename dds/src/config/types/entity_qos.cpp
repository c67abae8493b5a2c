/*
 * Ties each configuration QoS record to its runtime counterpart through a compile-time layout per
 * entity, and sends reading, merging and conversion through that layout. An entry pairs a
 * configuration member, a runtime member and a document key, so the three operations work from one
 * list of policies. A document value is read into a record of optionals, may be merged over a base
 * record, and is then turned into runtime QoS by `from_config`. Publishers and subscribers share
 * one layout over `GroupQos`. The layouts are constants, so calls share no changing state.
 */
#include "config/types/entity_qos.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "config/types/entity_layout_internal.hpp"
#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::config::types {

// A namespace of its own: the short names below must not meet those of other files of a
// unity batch.
namespace entity_layouts {
namespace {

using P = DomainParticipantQos;
using G = GroupQos;
using T = TopicQos;
using W = DataWriterQos;
using R = DataReaderQos;
using RP = rt::DomainParticipantQos;
using RG = rt::GroupQos;
using RT = rt::TopicQos;
using RW = rt::DataWriterQos;
using RR = rt::DataReaderQos;

// Both set "property": the derived list laid over the base's by name. A derived policy without
// a list leaves the base's list as it is.
void inherit_properties(P& out, const P& base) {
  // With nothing to inherit, `out` keeps the derived policy, set or not.
  if (!base.property) return;
  // Two levels are optional: the policy and the list inside it. Either one missing takes the
  // base's whole policy, and the test also guards the dereference in the loop below.
  if (!out.property || !out.property->value) {
    out.property = base.property;
    return;
  }
  // A base policy may itself lack a list, which counts as an empty one. Starting from a copy of
  // the base keeps its entries first and in order: base [a=1, b=2] under derived [b=3, c=4] gives
  // [a=1, b=3, c=4].
  std::vector<PropertyEntry> merged = base.property->value.value_or(std::vector<PropertyEntry>{});
  for (PropertyEntry& entry : *out.property->value) {
    // The search also covers entries appended by earlier rounds, so a name repeated in the derived
    // list ends up once, with its last value. If the base repeats a name, just the first of them
    // is changed.
    const auto same = std::find_if(merged.begin(), merged.end(),
                                   [&](const PropertyEntry& e) { return e.name == entry.name; });
    if (same == merged.end()) {
      // Appending may move the vector's storage, so `same` must be looked up afresh for each
      // entry.
      merged.push_back(std::move(entry));
    } else {
      same->value = std::move(entry.value);
      same->propagate = entry.propagate;
    }
  }
  // Must come after the loop, which reads and moves out of the very list replaced here.
  out.property->value = std::move(merged);
}

// The third argument on `property` makes `inherit_properties` its merge; the other two policies
// keep the default. `base_name` is not a policy and so has no entry.
constexpr auto kParticipant =
    entity_layout<P, RP>("DomainParticipantQos", policy<&P::user_data, &RP::user_data>("user_data"),
                         policy<&P::entity_factory, &RP::entity_factory>("entity_factory"),
                         policy<&P::property, &RP::property, &inherit_properties>("property"));

// Written against `GroupQos`, not the two derived records, so that one list of member pointers
// fits both. Only the name varies.
constexpr auto group_layout(std::string_view name) {
  return entity_layout<G, RG>(name, policy<&G::presentation, &RG::presentation>("presentation"),
                              policy<&G::partition, &RG::partition>("partition"),
                              policy<&G::group_data, &RG::group_data>("group_data"),
                              policy<&G::entity_factory, &RG::entity_factory>("entity_factory"));
}
constexpr auto kPublisher = group_layout(PublisherQos::type_name());
constexpr auto kSubscriber = group_layout(SubscriberQos::type_name());

// A policy added to `TopicQos` needs an entry here to be read, merged and converted. Keep the
// entries in the record's member order, which the array form of a document follows, and keep the
// key in step with both member pointers.
constexpr auto kTopic = entity_layout<T, RT>(
    "TopicQos", policy<&T::topic_data, &RT::topic_data>("topic_data"),
    policy<&T::durability, &RT::durability>("durability"),
    policy<&T::durability_service, &RT::durability_service>("durability_service"),
    policy<&T::deadline, &RT::deadline>("deadline"),
    policy<&T::latency_budget, &RT::latency_budget>("latency_budget"),
    policy<&T::liveliness, &RT::liveliness>("liveliness"),
    policy<&T::reliability, &RT::reliability>("reliability"),
    policy<&T::destination_order, &RT::destination_order>("destination_order"),
    policy<&T::history, &RT::history>("history"),
    policy<&T::resource_limits, &RT::resource_limits>("resource_limits"),
    policy<&T::transport_priority, &RT::transport_priority>("transport_priority"),
    policy<&T::lifespan, &RT::lifespan>("lifespan"),
    policy<&T::ownership, &RT::ownership>("ownership"),
    policy<&T::data_representation, &RT::data_representation>("data_representation"));

// Not interchangeable with the topic's layout in array form: `durability` directly follows
// `base_name` here, but comes after `topic_data` there.
constexpr auto kWriter = entity_layout<W, RW>(
    "DataWriterQos", policy<&W::durability, &RW::durability>("durability"),
    policy<&W::durability_service, &RW::durability_service>("durability_service"),
    policy<&W::deadline, &RW::deadline>("deadline"),
    policy<&W::latency_budget, &RW::latency_budget>("latency_budget"),
    policy<&W::liveliness, &RW::liveliness>("liveliness"),
    policy<&W::reliability, &RW::reliability>("reliability"),
    policy<&W::destination_order, &RW::destination_order>("destination_order"),
    policy<&W::history, &RW::history>("history"),
    policy<&W::resource_limits, &RW::resource_limits>("resource_limits"),
    policy<&W::transport_priority, &RW::transport_priority>("transport_priority"),
    policy<&W::lifespan, &RW::lifespan>("lifespan"),
    policy<&W::user_data, &RW::user_data>("user_data"),
    policy<&W::ownership, &RW::ownership>("ownership"),
    policy<&W::ownership_strength, &RW::ownership_strength>("ownership_strength"),
    policy<&W::writer_data_lifecycle, &RW::writer_data_lifecycle>("writer_data_lifecycle"),
    policy<&W::data_representation, &RW::data_representation>("data_representation"),
    policy<&W::writer_reliability_extension, &RW::writer_reliability_extension>(
        "writer_reliability_extension"),
    policy<&W::data_frag, &RW::data_frag>("data_frag"));

// Entries pair members by pointer and not by position, so the runtime record may order its last
// policies differently without harm to the conversion.
constexpr auto kReader = entity_layout<R, RR>(
    "DataReaderQos", policy<&R::durability, &RR::durability>("durability"),
    policy<&R::deadline, &RR::deadline>("deadline"),
    policy<&R::latency_budget, &RR::latency_budget>("latency_budget"),
    policy<&R::liveliness, &RR::liveliness>("liveliness"),
    policy<&R::reliability, &RR::reliability>("reliability"),
    policy<&R::destination_order, &RR::destination_order>("destination_order"),
    policy<&R::lifespan_reference, &RR::lifespan_reference>("lifespan_reference"),
    policy<&R::history, &RR::history>("history"),
    policy<&R::resource_limits, &RR::resource_limits>("resource_limits"),
    policy<&R::user_data, &RR::user_data>("user_data"),
    policy<&R::ownership, &RR::ownership>("ownership"),
    policy<&R::time_based_filter, &RR::time_based_filter>("time_based_filter"),
    policy<&R::reader_data_lifecycle, &RR::reader_data_lifecycle>("reader_data_lifecycle"),
    policy<&R::reader_reliability_extension, &RR::reader_reliability_extension>(
        "reader_reliability_extension"),
    policy<&R::data_representation, &RR::data_representation>("data_representation"),
    policy<&R::type_consistency_enforcement, &RR::type_consistency_enforcement>(
        "type_consistency_enforcement"));

// A publisher or subscriber read into its shared part.
template <class Group, class Layout>
ReadResult<Group> read_group(ValueSource& source, const Layout& layout) {
  Group out;
  // The layout's members belong to `GroupQos`, so the reader fills the base part of `out`. The
  // name is passed separately and is that of the concrete record, publisher or subscriber.
  auto read = read_record_into(source, layout.shape.name, layout.shape.members,
                               static_cast<GroupQos*>(&out));
  // On failure the partly filled `out` is dropped and just the error goes back.
  if (!read) return tl::unexpected(std::move(read.error()));
  return out;
}

}  // namespace
}  // namespace entity_layouts

DomainParticipantQos DomainParticipantQos::merge_with_base(const DomainParticipantQos& derived,
                                                           const DomainParticipantQos& base) {
  return entity_layouts::kParticipant.merge(derived, base);
}

DomainParticipantQos DomainParticipantQos::merge_with_optional_base(
    const std::optional<DomainParticipantQos>& base, const DomainParticipantQos& derived) {
  // The parameters are in the opposite order to `merge_with_base`, which takes two records of one
  // type: swapping them there would still compile, but let the base win.
  return base ? merge_with_base(derived, *base) : derived;
}

GroupQos GroupQos::merge_policies(const GroupQos& derived, const GroupQos& base) {
  // The publisher layout serves subscribers too, since the two differ in nothing but the name,
  // which plays no part in the merged values.
  return entity_layouts::kPublisher.merge(derived, base);
}

TopicQos TopicQos::merge_with_base(const TopicQos& derived, const TopicQos& base) {
  return entity_layouts::kTopic.merge(derived, base);
}

DataWriterQos DataWriterQos::merge_with_base(const DataWriterQos& derived,
                                             const DataWriterQos& base) {
  // A writer that sets `history`, over a base that sets `history` and `deadline`, gets its own
  // history and the base's deadline. What neither sets stays absent.
  return entity_layouts::kWriter.merge(derived, base);
}

DataReaderQos DataReaderQos::merge_with_base(const DataReaderQos& derived,
                                             const DataReaderQos& base) {
  return entity_layouts::kReader.merge(derived, base);
}

template <>
ReadResult<DomainParticipantQos> deserialize<DomainParticipantQos>(ValueSource& source) {
  // Reading needs just the `shape` half of the layout; the runtime members play no part until
  // conversion.
  return read_record(source, entity_layouts::kParticipant.shape);
}

template <>
ReadResult<PublisherQos> deserialize<PublisherQos>(ValueSource& source) {
  // The shape describes `GroupQos`, so `read_group` is needed to give back the concrete record.
  return entity_layouts::read_group<PublisherQos>(source, entity_layouts::kPublisher);
}

template <>
ReadResult<SubscriberQos> deserialize<SubscriberQos>(ValueSource& source) {
  return entity_layouts::read_group<SubscriberQos>(source, entity_layouts::kSubscriber);
}

template <>
ReadResult<TopicQos> deserialize<TopicQos>(ValueSource& source) {
  return read_record(source, entity_layouts::kTopic.shape);
}

template <>
ReadResult<DataWriterQos> deserialize<DataWriterQos>(ValueSource& source) {
  return read_record(source, entity_layouts::kWriter.shape);
}

template <>
ReadResult<DataReaderQos> deserialize<DataReaderQos>(ValueSource& source) {
  return read_record(source, entity_layouts::kReader.shape);
}

}  // namespace zorvane::config::types

namespace zorvane::infrastructure::qos {

// Defined here because the layouts sit in an unnamed namespace and cannot be reached from another
// translation unit. The record is taken by value, so the caller's own stays as it was. Unqualified
// names here are the runtime records.
DomainParticipantQos DomainParticipantQos::from_config(config::types::DomainParticipantQos config) {
  return config::types::entity_layouts::kParticipant.to_runtime<DomainParticipantQos>(config);
}

PublisherQos PublisherQos::from_config(config::types::PublisherQos config) {
  // The layout knows just the runtime `GroupQos`; the template argument picks the concrete type to
  // return.
  return config::types::entity_layouts::kPublisher.to_runtime<PublisherQos>(config);
}

SubscriberQos SubscriberQos::from_config(config::types::SubscriberQos config) {
  return config::types::entity_layouts::kSubscriber.to_runtime<SubscriberQos>(config);
}

TopicQos TopicQos::from_config(config::types::TopicQos config) {
  return config::types::entity_layouts::kTopic.to_runtime<TopicQos>(config);
}

DataWriterQos DataWriterQos::from_config(config::types::DataWriterQos config) {
  return config::types::entity_layouts::kWriter.to_runtime<DataWriterQos>(config);
}

DataReaderQos DataReaderQos::from_config(config::types::DataReaderQos config) {
  return config::types::entity_layouts::kReader.to_runtime<DataReaderQos>(config);
}

}  // namespace zorvane::infrastructure::qos
