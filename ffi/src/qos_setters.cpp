// The setters of the QoS objects' policies. Each policy has one body, shared by the exports of
// every QoS object kind that holds it.

#include <string>
#include <vector>

#include "cells.hpp"
#include "entry.hpp"
#include "qos_policies.hpp"

using namespace zorvane::ffi;
namespace policy = zorvane::infrastructure::qos;

namespace {

// `apply` (record) answers 0, or 11 for a value it refuses before changing anything.
template <class CellType, class Handle, class Apply>
std::int32_t set_policy(Handle* qos_object, Apply&& apply) {
  // The list of required outputs is empty because a setter writes only to the record. Setters that
  // take pointers test them in their own bodies, where the length or count is known too. What
  // `apply` answers is the result of the body.
  return on_cell<CellType>(qos_object, "qos", {}, apply);
}

// Builds the body shared by policies whose codes run without gaps from 0 to `last`. `Kind` must be
// given explicitly, since it appears in no parameter, and `last` must match its highest valid
// number: kind_of casts any code in that range without looking at the enum.
template <class Kind, class Store>
auto set_kind(std::int32_t code, std::int32_t last, Store store) {
  return [=](auto& record) -> std::int32_t {
    const auto kind = kind_of<Kind>(code, last);
    // Leaving before `store` runs is what keeps the record unchanged on a refused code. With
    // `last` 3, for example, codes -1 and 4 both stop here.
    if (!kind) return ZorvaneBadParameter;
    store(record, *kind);
    return ZorvaneOk;
  };
}

// The blocking time is stored with either kind, best effort included, so it can be read back in
// both cases.
auto reliability(std::int32_t code, std::int64_t max_blocking_time_ns) {
  return [=](auto& record) -> std::int32_t {
    // The code is mapped by hand below instead of being cast, so it needs this test of its own;
    // without it, a code such as 5 would be taken as Reliable.
    if (code != 0 && code != 1) return ZorvaneBadParameter;
    // Kind and time are replaced in one assignment, after the only test that can refuse. A
    // negative time is stored as zero rather than refused.
    record.reliability = {code == 0 ? policy::ReliabilityQosPolicyKind::BestEffort
                                    : policy::ReliabilityQosPolicyKind::Reliable,
                          duration_from_ns(max_blocking_time_ns)};
    return ZorvaneOk;
  };
}

// Code 3 is the highest accepted, so four kinds can be set.
auto durability(std::int32_t code) {
  return set_kind<policy::DurabilityQosPolicyKind>(
      code, 3, [](auto& record, auto kind) { record.durability.kind = kind; });
}

// Only the kind can be refused; the depth is stored as given, zero and negative numbers included.
auto history(std::int32_t code, std::int32_t depth) {
  return [=](auto& record) -> std::int32_t {
    // This comes before the assignment, so a bad code leaves both the old kind and the old depth
    // in place.
    if (code != 0 && code != 1) return ZorvaneBadParameter;
    // The depth is kept with either kind; keep all reads it back as 0.
    record.history.kind = {code == 0 ? policy::HistoryQosPolicyKind::Tag::KeepLast
                                     : policy::HistoryQosPolicyKind::Tag::KeepAll,
                           depth};
    return ZorvaneOk;
  };
}

// Two kinds, 0 and 1; the cast in kind_of ties them to the enum's numbering.
auto ownership(std::int32_t code) {
  return set_kind<policy::OwnershipQosPolicyKind>(
      code, 1, [](auto& record, auto kind) { record.ownership.kind = kind; });
}

auto destination_order(std::int32_t code) {
  return set_kind<policy::DestinationOrderQosPolicyKind>(
      code, 1, [](auto& record, auto kind) { record.destination_order.kind = kind; });
}

// The lease is captured here, while the kind arrives from set_kind after its test. A refused code,
// such as 3, therefore leaves the old lease in place as well as the old kind.
auto liveliness(std::int32_t code, std::int64_t lease_duration_ns) {
  return set_kind<policy::LivelinessQosPolicyKind>(code, 2, [=](auto& record, auto kind) {
    // The whole policy is replaced, with the values in the order kind, then lease.
    record.liveliness = {kind, duration_from_ns(lease_duration_ns)};
  });
}

auto resource_limits(std::int32_t max_samples, std::int32_t max_instances,
                     std::int32_t max_samples_per_instance) {
  return [=](auto& record) -> std::int32_t {
    // The braces fill the limits by position: samples, instances, samples per instance. All three
    // are plain integers, so a swap would compile unnoticed. The numbers are not compared with
    // each other or tested here.
    record.resource_limits = {max_samples, max_instances, max_samples_per_instance};
    return ZorvaneOk;
  };
}

// A policy of one duration, reached by `member`.
template <class Member>
auto duration(std::int64_t ns, Member member) {
  return [=](auto& record) -> std::int32_t {
    // No count is refused: -5 becomes zero, and 2147483647000000000 or more becomes infinite.
    // `member` has to return a reference into the record for this assignment to reach it.
    member(record) = duration_from_ns(ns);
    return ZorvaneOk;
  };
}
// The `-> auto&` is needed: without it the lambda would return a copy, and `duration` would assign
// to that copy and leave the record as it was. The two selectors below rely on the same thing.
auto deadline(std::int64_t ns) {
  return duration(
      ns, [](auto& record) -> auto& { return record.deadline.period; });
}
auto latency_budget(std::int64_t ns) {
  return duration(
      ns, [](auto& record) -> auto& { return record.latency_budget.duration; });
}
// The record type stays generic, so the writer and topic exports can share this body.
auto lifespan(std::int64_t ns) {
  return duration(
      ns, [](auto& record) -> auto& { return record.lifespan.duration; });
}

auto data_representation(std::int32_t code) {
  return [=](auto& record) -> std::int32_t {
    // The accepted codes have a gap, as 1 is refused, so the range test in set_kind does not fit
    // here.
    if (code != 0 && code != 2) return ZorvaneBadParameter;
    // The whole list is replaced by a single entry, which is then the one the getter finds in
    // front. Setting 0 and then 2 leaves only 2.
    record.data_representation.value = {static_cast<policy::DataRepresentationId>(code)};
    return ZorvaneOk;
  };
}

// 100 naming `data` when bytes are announced but missing.
template <class CellType, class Handle>
std::int32_t set_user_data(Handle* qos_object, const std::uint8_t* data, std::size_t length) {
  return on_cell<CellType>(qos_object, "qos", {}, [&](auto& record) -> std::int32_t {
    // The test depends on the length: a null `data` with length 0 is accepted and empties the
    // stored bytes, since the range assigned is then empty. It has to come before the assignment,
    // which reads `length` bytes.
    if (length > 0 && data == nullptr) return null_argument("data");
    // The bytes are copied and replace the old ones, so the caller's buffer is not needed after
    // the call.
    record.user_data.value.assign(data, data + length);
    return ZorvaneOk;
  });
}

// Every int32_t value is accepted, and the body is shared by the writer and the topic.
auto transport_priority(std::int32_t value) {
  return [=](auto& record) -> std::int32_t {
    record.transport_priority.value = value;
    return ZorvaneOk;
  };
}

// The new list replaces the old one only once every entry was copied.
std::int32_t set_partition(ZorvaneGroupQos* qos_object, const char* const* partitions,
                           std::size_t count) {
  return on_cell<GroupQosCell>(qos_object, "qos", {},
                               [&](policy::GroupQos& record) -> std::int32_t {
                                 // A count of zero clears the names without looking at
                                 // `partitions`, so a null list is fine in that case. This must
                                 // stay ahead of the null test below.
                                 if (count == 0) {
                                   record.partition.name.clear();
                                   return ZorvaneOk;
                                 }
                                 if (partitions == nullptr) return null_argument("partitions");
                                 std::vector<std::string> names;
                                 // Reserving up front avoids moving the strings about as the list
                                 // grows.
                                 names.reserve(count);
                                 for (std::size_t i = 0; i < count; ++i) {
                                   // A null entry answers ZorvaneNullPointer, while an entry that
                                   // text_in does not accept answers ZorvaneBadParameter, so a
                                   // caller can tell the two apart.
                                   if (partitions[i] == nullptr) return ZorvaneNullPointer;
                                   const auto name = text_in(partitions[i]);
                                   if (!name) return ZorvaneBadParameter;
                                   // The text is copied into a string of its own, so the record
                                   // does not refer to the caller's memory.
                                   names.emplace_back(*name);
                                 }
                                 // Every early return above drops only the local list. Given two
                                 // entries of which the second is null, the first is copied and
                                 // then discarded, and the record keeps its old names.
                                 record.partition.name = std::move(names);
                                 return ZorvaneOk;
                               });
}

}  // namespace

extern "C" {

// Kind 0 is best effort and 1 is reliable; the closure is built first, but the code is tested only
// once it runs on the record.
std::int32_t zorvane_datawriter_qos_set_reliability(ZorvaneDataWriterQos* qos, std::int32_t kind,
                                                    std::int64_t max_blocking_time_ns) {
  return set_policy<DataWriterQosCell>(qos, reliability(kind, max_blocking_time_ns));
}
std::int32_t zorvane_datareader_qos_set_reliability(ZorvaneDataReaderQos* qos, std::int32_t kind,
                                                    std::int64_t max_blocking_time_ns) {
  return set_policy<DataReaderQosCell>(qos, reliability(kind, max_blocking_time_ns));
}
// The topic record takes the same closure, as its `reliability` field accepts the same assignment.
std::int32_t zorvane_topic_qos_set_reliability(ZorvaneTopicQos* qos, std::int32_t kind,
                                               std::int64_t max_blocking_time_ns) {
  return set_policy<TopicQosCell>(qos, reliability(kind, max_blocking_time_ns));
}

// A refused code comes back as ZorvaneBadParameter from the closure, not from this function.
std::int32_t zorvane_datawriter_qos_set_durability(ZorvaneDataWriterQos* qos, std::int32_t kind) {
  return set_policy<DataWriterQosCell>(qos, durability(kind));
}
std::int32_t zorvane_datareader_qos_set_durability(ZorvaneDataReaderQos* qos, std::int32_t kind) {
  return set_policy<DataReaderQosCell>(qos, durability(kind));
}
std::int32_t zorvane_topic_qos_set_durability(ZorvaneTopicQos* qos, std::int32_t kind) {
  return set_policy<TopicQosCell>(qos, durability(kind));
}

// Kind 0 with depth 10 keeps the last 10; with kind 1 the depth is stored but the getter reports
// 0.
std::int32_t zorvane_datawriter_qos_set_history(ZorvaneDataWriterQos* qos, std::int32_t kind,
                                                std::int32_t depth) {
  return set_policy<DataWriterQosCell>(qos, history(kind, depth));
}
std::int32_t zorvane_datareader_qos_set_history(ZorvaneDataReaderQos* qos, std::int32_t kind,
                                                std::int32_t depth) {
  return set_policy<DataReaderQosCell>(qos, history(kind, depth));
}
std::int32_t zorvane_topic_qos_set_history(ZorvaneTopicQos* qos, std::int32_t kind,
                                           std::int32_t depth) {
  return set_policy<TopicQosCell>(qos, history(kind, depth));
}

// Sets the kind only; the strength is a separate value with its own setter, and neither call
// changes the other.
std::int32_t zorvane_datawriter_qos_set_ownership(ZorvaneDataWriterQos* qos, std::int32_t kind) {
  return set_policy<DataWriterQosCell>(qos, ownership(kind));
}
std::int32_t zorvane_datareader_qos_set_ownership(ZorvaneDataReaderQos* qos, std::int32_t kind) {
  return set_policy<DataReaderQosCell>(qos, ownership(kind));
}
std::int32_t zorvane_topic_qos_set_ownership(ZorvaneTopicQos* qos, std::int32_t kind) {
  return set_policy<TopicQosCell>(qos, ownership(kind));
}

std::int32_t zorvane_datawriter_qos_set_destination_order(ZorvaneDataWriterQos* qos,
                                                          std::int32_t kind) {
  return set_policy<DataWriterQosCell>(qos, destination_order(kind));
}
std::int32_t zorvane_datareader_qos_set_destination_order(ZorvaneDataReaderQos* qos,
                                                          std::int32_t kind) {
  return set_policy<DataReaderQosCell>(qos, destination_order(kind));
}
std::int32_t zorvane_topic_qos_set_destination_order(ZorvaneTopicQos* qos, std::int32_t kind) {
  return set_policy<TopicQosCell>(qos, destination_order(kind));
}

// Kinds 0 to 2 are accepted, and a lease of INT64_MAX is stored as infinite, matching what the
// getter gives for it.
std::int32_t zorvane_datawriter_qos_set_liveliness(ZorvaneDataWriterQos* qos, std::int32_t kind,
                                                   std::int64_t lease_duration_ns) {
  return set_policy<DataWriterQosCell>(qos, liveliness(kind, lease_duration_ns));
}
std::int32_t zorvane_datareader_qos_set_liveliness(ZorvaneDataReaderQos* qos, std::int32_t kind,
                                                   std::int64_t lease_duration_ns) {
  return set_policy<DataReaderQosCell>(qos, liveliness(kind, lease_duration_ns));
}
std::int32_t zorvane_topic_qos_set_liveliness(ZorvaneTopicQos* qos, std::int32_t kind,
                                              std::int64_t lease_duration_ns) {
  return set_policy<TopicQosCell>(qos, liveliness(kind, lease_duration_ns));
}

// The arguments are passed on by position, so their order must match resource_limits.
std::int32_t zorvane_datawriter_qos_set_resource_limits(ZorvaneDataWriterQos* qos,
                                                        std::int32_t max_samples,
                                                        std::int32_t max_instances,
                                                        std::int32_t max_samples_per_instance) {
  return set_policy<DataWriterQosCell>(
      qos, resource_limits(max_samples, max_instances, max_samples_per_instance));
}
std::int32_t zorvane_datareader_qos_set_resource_limits(ZorvaneDataReaderQos* qos,
                                                        std::int32_t max_samples,
                                                        std::int32_t max_instances,
                                                        std::int32_t max_samples_per_instance) {
  return set_policy<DataReaderQosCell>(
      qos, resource_limits(max_samples, max_instances, max_samples_per_instance));
}
std::int32_t zorvane_topic_qos_set_resource_limits(ZorvaneTopicQos* qos, std::int32_t max_samples,
                                                   std::int32_t max_instances,
                                                   std::int32_t max_samples_per_instance) {
  return set_policy<TopicQosCell>(
      qos, resource_limits(max_samples, max_instances, max_samples_per_instance));
}

// A count taken from the deadline getter can be passed back here, as INT64_MAX turns into infinite
// again.
std::int32_t zorvane_datawriter_qos_set_deadline(ZorvaneDataWriterQos* qos,
                                                 std::int64_t period_ns) {
  return set_policy<DataWriterQosCell>(qos, deadline(period_ns));
}
std::int32_t zorvane_datareader_qos_set_deadline(ZorvaneDataReaderQos* qos,
                                                 std::int64_t period_ns) {
  return set_policy<DataReaderQosCell>(qos, deadline(period_ns));
}
std::int32_t zorvane_topic_qos_set_deadline(ZorvaneTopicQos* qos, std::int64_t period_ns) {
  return set_policy<TopicQosCell>(qos, deadline(period_ns));
}

// Exported for the writer and the reader, with no topic form among these setters.
std::int32_t zorvane_datawriter_qos_set_latency_budget(ZorvaneDataWriterQos* qos,
                                                       std::int64_t duration_ns) {
  return set_policy<DataWriterQosCell>(qos, latency_budget(duration_ns));
}
std::int32_t zorvane_datareader_qos_set_latency_budget(ZorvaneDataReaderQos* qos,
                                                       std::int64_t duration_ns) {
  return set_policy<DataReaderQosCell>(qos, latency_budget(duration_ns));
}

// Exported for the writer and the topic; the reader has a lifespan reference to set instead.
std::int32_t zorvane_datawriter_qos_set_lifespan(ZorvaneDataWriterQos* qos,
                                                 std::int64_t duration_ns) {
  return set_policy<DataWriterQosCell>(qos, lifespan(duration_ns));
}
std::int32_t zorvane_topic_qos_set_lifespan(ZorvaneTopicQos* qos, std::int64_t duration_ns) {
  return set_policy<TopicQosCell>(qos, lifespan(duration_ns));
}
// Calls `duration` directly, as this is the only export that needs this selector; its `auto&`
// return matters here too.
std::int32_t zorvane_datareader_qos_set_time_based_filter(ZorvaneDataReaderQos* qos,
                                                          std::int64_t min_separation_ns) {
  return set_policy<DataReaderQosCell>(
      qos, duration(
               min_separation_ns,
               [](auto& record) -> auto& { return record.time_based_filter.minimum_separation; }));
}

// Takes one code, so a list of several representations cannot be set through this call.
std::int32_t zorvane_datawriter_qos_set_data_representation(ZorvaneDataWriterQos* qos,
                                                            std::int32_t kind) {
  return set_policy<DataWriterQosCell>(qos, data_representation(kind));
}
std::int32_t zorvane_datareader_qos_set_data_representation(ZorvaneDataReaderQos* qos,
                                                            std::int32_t kind) {
  return set_policy<DataReaderQosCell>(qos, data_representation(kind));
}
std::int32_t zorvane_topic_qos_set_data_representation(ZorvaneTopicQos* qos, std::int32_t kind) {
  return set_policy<TopicQosCell>(qos, data_representation(kind));
}

std::int32_t zorvane_datawriter_qos_set_user_data(ZorvaneDataWriterQos* qos,
                                                  const std::uint8_t* data, std::size_t length) {
  return set_user_data<DataWriterQosCell>(qos, data, length);
}
std::int32_t zorvane_datareader_qos_set_user_data(ZorvaneDataReaderQos* qos,
                                                  const std::uint8_t* data, std::size_t length) {
  return set_user_data<DataReaderQosCell>(qos, data, length);
}
// The shared body needs nothing from the record but `user_data.value`, which is why it serves the
// participant as well.
std::int32_t zorvane_participant_qos_set_user_data(ZorvaneDomainParticipantQos* qos,
                                                   const std::uint8_t* data, std::size_t length) {
  return set_user_data<ParticipantQosCell>(qos, data, length);
}

std::int32_t zorvane_datawriter_qos_set_ownership_strength(ZorvaneDataWriterQos* qos,
                                                           std::int32_t value) {
  // This lambda has no declared return type, so the constant is converted to int32_t explicitly,
  // as in the other setters written in place.
  return set_policy<DataWriterQosCell>(qos, [=](policy::DataWriterQos& record) {
    record.ownership_strength.value = value;
    return std::int32_t{ZorvaneOk};
  });
}
std::int32_t zorvane_datawriter_qos_set_transport_priority(ZorvaneDataWriterQos* qos,
                                                           std::int32_t value) {
  return set_policy<DataWriterQosCell>(qos, transport_priority(value));
}
std::int32_t zorvane_topic_qos_set_transport_priority(ZorvaneTopicQos* qos, std::int32_t value) {
  return set_policy<TopicQosCell>(qos, transport_priority(value));
}
std::int32_t zorvane_datawriter_qos_set_writer_data_lifecycle(ZorvaneDataWriterQos* qos,
                                                              std::uint8_t autodispose) {
  return set_policy<DataWriterQosCell>(qos, [=](policy::DataWriterQos& record) {
    // Any nonzero byte counts as true, not just 1.
    record.writer_data_lifecycle.autodispose_unregistered_instances = autodispose != 0;
    return std::int32_t{ZorvaneOk};
  });
}
// The writer clamps the size when it is created.
std::int32_t zorvane_datawriter_qos_set_data_frag(ZorvaneDataWriterQos* qos,
                                                  std::int32_t max_size) {
  return set_policy<DataWriterQosCell>(qos, [=](policy::DataWriterQos& record) {
    // No size is refused at this point, zero and negative numbers included.
    record.data_frag.max_size = max_size;
    return std::int32_t{ZorvaneOk};
  });
}

std::int32_t zorvane_datareader_qos_set_reader_data_lifecycle(ZorvaneDataReaderQos* qos,
                                                              std::int64_t autopurge_nowriter_ns,
                                                              std::int64_t autopurge_disposed_ns) {
  return set_policy<DataReaderQosCell>(qos, [=](policy::DataReaderQos& record) {
    // Filled by position, the delay for no writer first and the one for disposed samples second;
    // both have the same type, so a swap would go unnoticed by the compiler.
    record.reader_data_lifecycle = {duration_from_ns(autopurge_nowriter_ns),
                                    duration_from_ns(autopurge_disposed_ns)};
    return std::int32_t{ZorvaneOk};
  });
}
std::int32_t zorvane_datareader_qos_set_lifespan_reference(ZorvaneDataReaderQos* qos,
                                                           std::int32_t kind) {
  // Goes through set_kind directly, with 1 as the highest code, so a refused code leaves the old
  // reference in place.
  return set_policy<DataReaderQosCell>(
      qos, set_kind<policy::LifespanReferenceQosPolicyKind>(
               kind, 1, [](auto& record, auto value) { record.lifespan_reference.kind = value; }));
}

// The publisher and subscriber handles are both passed on as group handles without a cast, so one
// body on GroupQosCell serves the two.
std::int32_t zorvane_publisher_qos_set_partition(ZorvanePublisherQos* qos,
                                                 const char* const* partitions, std::size_t count) {
  return set_partition(qos, partitions, count);
}
std::int32_t zorvane_subscriber_qos_set_partition(ZorvaneSubscriberQos* qos,
                                                  const char* const* partitions,
                                                  std::size_t count) {
  return set_partition(qos, partitions, count);
}

}  // extern "C"
