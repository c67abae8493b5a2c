// QoS objects of the C API: create with the defaults, destroy, and the library-wide defaults.

#include "cells.hpp"
#include "entry.hpp"

using namespace zorvane::ffi;
namespace policy = zorvane::infrastructure::qos;

namespace {

// `Handle` is deduced from the argument but `CellType` is named by hand, and make_handle casts
// between them unchecked. A wrong pairing still compiles, so create and destroy for one handle
// type must name the same cell.
template <class CellType, class Handle>
std::int32_t create_default(Handle** qos_out) {
  return entry([&] {
    if (auto code = check_required({{qos_out, "qos_out"}})) return code;
    // Taken now: the writer and reader defaults read the environment each time.
    *qos_out = make_handle<Handle, CellType>(decltype(CellType::value){});
    return std::int32_t{ZorvaneOk};
  });
}

template <class CellType, class Handle>
std::int32_t destroy(Handle* qos) {
  return entry([&] {
    // Null and a handle that does not open get different codes, so null is tested first. A topic
    // QoS passed as a writer QoS fails on its tag and is not freed.
    if (qos == nullptr) return std::int32_t{ZorvaneNullPointer};
    auto* cell = open<CellType>(qos);
    if (cell == nullptr) return std::int32_t{ZorvaneBadParameter};
    // The wiped tag stays readable while the storage is in quarantine, so a second destroy soon
    // after is refused instead of freeing twice.
    free_cell(cell);
    return std::int32_t{ZorvaneOk};
  });
}

}  // namespace

extern "C" {

std::int32_t zorvane_datawriter_qos_create_default(ZorvaneDataWriterQos** qos_out) {
  return create_default<DataWriterQosCell>(qos_out);
}
std::int32_t zorvane_datareader_qos_create_default(ZorvaneDataReaderQos** qos_out) {
  return create_default<DataReaderQosCell>(qos_out);
}
std::int32_t zorvane_topic_qos_create_default(ZorvaneTopicQos** qos_out) {
  return create_default<TopicQosCell>(qos_out);
}
std::int32_t zorvane_participant_qos_create_default(ZorvaneDomainParticipantQos** qos_out) {
  return create_default<ParticipantQosCell>(qos_out);
}
// Shares GroupQosCell with the subscriber version below; a change to that cell affects both.
std::int32_t zorvane_publisher_qos_create_default(ZorvanePublisherQos** qos_out) {
  return create_default<GroupQosCell>(qos_out);
}
std::int32_t zorvane_subscriber_qos_create_default(ZorvaneSubscriberQos** qos_out) {
  return create_default<GroupQosCell>(qos_out);
}

std::int32_t zorvane_datawriter_qos_destroy(ZorvaneDataWriterQos* qos) {
  return destroy<DataWriterQosCell>(qos);
}
std::int32_t zorvane_datareader_qos_destroy(ZorvaneDataReaderQos* qos) {
  return destroy<DataReaderQosCell>(qos);
}
std::int32_t zorvane_topic_qos_destroy(ZorvaneTopicQos* qos) { return destroy<TopicQosCell>(qos); }
std::int32_t zorvane_participant_qos_destroy(ZorvaneDomainParticipantQos* qos) {
  return destroy<ParticipantQosCell>(qos);
}
std::int32_t zorvane_publisher_qos_destroy(ZorvanePublisherQos* qos) {
  return destroy<GroupQosCell>(qos);
}
std::int32_t zorvane_subscriber_qos_destroy(ZorvaneSubscriberQos* qos) {
  return destroy<GroupQosCell>(qos);
}

// Answers a representation number, not a return code. The policy's default list is read on each
// call and its first entry decides: 2 for XCDR2, otherwise 0. The emptiness test must come first,
// as front() on an empty list is undefined.
std::int32_t zorvane_default_data_representation(void) {
  const policy::DataRepresentationQosPolicy defaults;
  return !defaults.value.empty() &&
                 defaults.value.front() == policy::DataRepresentationId::Xcdr2DataRepresentation
             ? 2
             : 0;
}

// A fixed value that depends on no earlier call or setting.
std::int32_t zorvane_default_extensibility(void) { return 1; }

}  // extern "C"
