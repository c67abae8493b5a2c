// Dynamic-type topics, writers and readers of the C API, and the type support handle they share.
// The writer and reader handles hold the entity alone: destroying one leaves the entity in its
// publisher or subscriber, working.

#include "c_records.hpp"
#include "cells.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "dynamic_cells.hpp"
#include "entry.hpp"
#include "infrastructure/status_kind.hpp"
#include "read_masks.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::publication::DataWriter;
using zorvane::dcps::subscription::DataReader;
using zorvane::infrastructure::DdsError;
using zorvane::infrastructure::STATUS_MASK_ALL;
using zorvane::infrastructure::StatusKind;
using zorvane::xtypes::DynamicData;

namespace {

using DynamicWriterCell = Cell<HandleKind::DynamicWriter, std::shared_ptr<DataWriter>>;
using DynamicReaderCell = Cell<HandleKind::DynamicReader, std::shared_ptr<DataReader>>;

// The QoS record of an optional QoS object: none for NULL, 11 for a handle of another kind.
template <class QosCell, class Qos>
bool qos_of(const Qos* qos, std::optional<decltype(QosCell::value)>& out) {
  // NULL is a valid answer here: `out` stays empty and creation goes on without a QoS record. Only
  // a non-null handle that `open` rejects makes this false.
  if (qos == nullptr) return true;
  const auto* cell = open<QosCell>(qos);
  if (cell == nullptr) return false;
  // The record is copied out of the cell, so the caller keeps its QoS handle and may use it for
  // further entities or destroy it.
  out = cell->value;
  return true;
}

// An endpoint of dynamic data: parent, topic, type support and `out` checked in order, then
// `create` (parent, topic, support, QoS) and its entity stored.
template <class ParentCell, class Cell, class QosCell, class Parent, class Qos, class Handle,
          class Create>
std::int32_t create_endpoint(Parent* parent, std::string_view parent_name, ZorvaneTopic* topic,
                             const ZorvaneDynamicTypeSupport* type_support, const Qos* qos,
                             Handle** out, Create&& create) {
  return entry([&]() -> std::int32_t {
    // Null arguments are sorted out before any handle is opened, so the code returned here
    // concerns a missing argument. A handle of the wrong kind is left to the test after the `open`
    // calls.
    if (auto code = check_required({{parent, parent_name},
                                    {topic, "topic"},
                                    {type_support, "type_support"},
                                    {out, "out"}})) {
      return code;
    }
    auto* parent_cell = open<ParentCell>(parent);
    auto* topic_cell = open<TopicCell>(topic);
    const auto* support = open<DynamicTypeSupportCell>(type_support);
    // The optional takes its type from the QoS cell named by the caller, so one template serves
    // both the writer's and the reader's records.
    std::optional<decltype(QosCell::value)> record;
    // One test covers all four handles and gives one code. The QoS comes last because `qos_of`
    // also fills `record`; with a NULL `qos` it returns true and `record` stays empty.
    if (!parent_cell || !topic_cell || !support || !qos_of<QosCell>(qos, record)) {
      return ZorvaneBadParameter;
    }
    // Only the topic entity is taken from the topic cell. The type name stored beside it is not
    // compared with the type support here. `record` is moved, so it must not be used after this
    // call.
    auto created =
        create(*parent_cell->value, topic_cell->value.topic, support->value, std::move(record));
    // The handle is made only once there is an entity to put in it, so on this return `*out` still
    // holds what the caller had there.
    if (!created) return error_to_return_code(created.error());
    *out = make_handle<Handle, Cell>(std::move(*created));
    return ZorvaneOk;
  });
}

}  // namespace

extern "C" {

// The handle's reference only: whatever else uses the type support keeps it.
void zorvane_dynamic_type_support_destroy(ZorvaneDynamicTypeSupport* type_support) {
  if (auto* cell = open<DynamicTypeSupportCell>(type_support)) free_cell(cell);
}

// Does its own checks instead of using `create_endpoint`, since it starts from a name rather than
// a topic handle. The result is a `TopicCell`, the same kind that `create_endpoint` opens, so the
// topic can be passed straight to the dynamic writer and reader calls below.
std::int32_t zorvane_create_topic_dynamic(ZorvaneDomainParticipant* participant,
                                          const char* topic_name,
                                          const ZorvaneDynamicTypeSupport* type_support,
                                          const ZorvaneTopicQos* qos, ZorvaneTopic** out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{participant, "participant"},
                                    {topic_name, "topic_name"},
                                    {type_support, "type_support"},
                                    {out, "out"}})) {
      return code;
    }
    const auto name = text_in(topic_name);
    auto* cell = open<ParticipantCell>(participant);
    const auto* support = open<DynamicTypeSupportCell>(type_support);
    std::optional<zorvane::infrastructure::qos::TopicQos> record;
    // A name that `text_in` refuses gives the same code as a handle of the wrong kind. This test
    // must stay ahead of the creation call, which dereferences the name, the participant cell and
    // the support cell.
    if (!name || !cell || !support || !qos_of<TopicQosCell>(qos, record)) {
      return ZorvaneBadParameter;
    }
    // The topic's type comes from the type support alone: the caller passes no type name, and the
    // one kept in the new handle is read from `support` after creation succeeds.
    auto created = cell->value->create_topic_dynamic(*name, support->value, std::move(record),
                                                     nullptr, STATUS_MASK_ALL);
    if (!created) return error_to_return_code(created.error());
    *out = make_handle<ZorvaneTopic, TopicCell>(
        TopicHandle{std::string(support->value->type_name()), std::move(*created)});
    return ZorvaneOk;
  });
}

std::int32_t zorvane_create_datawriter_dynamic(ZorvanePublisher* publisher, ZorvaneTopic* topic,
                                               const ZorvaneDynamicTypeSupport* type_support,
                                               const ZorvaneDataWriterQos* qos,
                                               ZorvaneDynamicWriter** out) {
  // The explicit template arguments are the cell to open for the parent, the cell that stores the
  // new entity and the cell of the QoS. The remaining types follow from the arguments.
  return create_endpoint<PublisherCell, DynamicWriterCell, DataWriterQosCell>(
      publisher, "publisher", topic, type_support, qos, out,
      [](auto& parent, const auto& on, const auto& support, auto record) {
        return parent.create_datawriter_with_type(on, support, std::move(record), nullptr,
                                                  STATUS_MASK_ALL);
      });
}

std::int32_t zorvane_create_datareader_dynamic(ZorvaneSubscriber* subscriber, ZorvaneTopic* topic,
                                               const ZorvaneDynamicTypeSupport* type_support,
                                               const ZorvaneDataReaderQos* qos,
                                               ZorvaneDynamicReader** out) {
  // Takes the same path as the writer; only the cells, the parent's name in messages and the
  // creating method differ.
  return create_endpoint<SubscriberCell, DynamicReaderCell, DataReaderQosCell>(
      subscriber, "subscriber", topic, type_support, qos, out,
      [](auto& parent, const auto& on, const auto& support, auto record) {
        return parent.create_datareader(on, support, std::move(record), nullptr, STATUS_MASK_ALL);
      });
}

void zorvane_dynamic_writer_destroy(ZorvaneDynamicWriter* writer) {
  if (auto* cell = open<DynamicWriterCell>(writer)) free_cell(cell);
}

void zorvane_dynamic_reader_destroy(ZorvaneDynamicReader* reader) {
  if (auto* cell = open<DynamicReaderCell>(reader)) free_cell(cell);
}

std::int32_t zorvane_dynamic_writer_get_qos(const ZorvaneDynamicWriter* writer,
                                            ZorvaneDataWriterQos** qos_out) {
  return on_cell<DynamicWriterCell>(writer, "writer", {{qos_out, "qos_out"}}, [&](auto& entity) {
    auto qos = entity->get_qos();
    // Each call makes a new handle that the caller owns. Moving the record out empties only the
    // record and not the result around it, so the return code below still reports success. On
    // failure `*qos_out` is not written.
    if (qos) *qos_out = make_handle<ZorvaneDataWriterQos, DataWriterQosCell>(std::move(*qos));
    return to_return_code(qos);
  });
}

std::int32_t zorvane_dynamic_reader_get_qos(const ZorvaneDynamicReader* reader,
                                            ZorvaneDataReaderQos** qos_out) {
  return on_cell<DynamicReaderCell>(reader, "reader", {{qos_out, "qos_out"}}, [&](auto& entity) {
    auto qos = entity->get_qos();
    if (qos) *qos_out = make_handle<ZorvaneDataReaderQos, DataReaderQosCell>(std::move(*qos));
    return to_return_code(qos);
  });
}

// Reading the status resets its change counts, as an application read does.
std::int32_t zorvane_dynamic_writer_publication_matched_count(const ZorvaneDynamicWriter* writer,
                                                              std::int32_t* out) {
  return on_cell<DynamicWriterCell>(writer, "writer", {{out, "out"}}, [&](auto& entity) {
    // A failed status read is passed on through the return code and leaves `*out` as it was. The
    // value given is the number of readers matched at present, so it can fall as well as rise.
    auto status = entity->get_publication_matched_status();
    if (status) *out = status->current_count;
    return to_return_code(status);
  });
}

std::int32_t zorvane_dynamic_reader_subscription_matched_count(const ZorvaneDynamicReader* reader,
                                                               std::int32_t* out) {
  return on_cell<DynamicReaderCell>(
      reader, "reader", {{out, "out"}}, [&](auto& entity) -> std::int32_t {
        // The status read below returns a plain status with no error in it, so a deleted reader
        // has to be caught first. The changed flag is cleared before the status is read: a change
        // flagged between the two steps stays flagged, while the reverse order would wipe it.
        if (entity->is_deleted()) return ZorvaneAlreadyDeleted;
        (void)entity->set_status_changed(StatusKind::SUBSCRIPTION_MATCHED, false);
        *out = entity->read_reset_subscription_matched_status().current_count;
        return ZorvaneOk;
      });
}

// The data is only read; it stays the caller's.
std::int32_t zorvane_dynamic_writer_write(const ZorvaneDynamicWriter* writer,
                                          const ZorvaneDynamicData* data) {
  return on_cell<DynamicWriterCell>(
      writer, "writer", {{data, "data"}}, [&](auto& entity) -> std::int32_t {
        // Opened inside the writer's callback, so a bad writer handle is reported before a bad
        // data handle.
        const auto* cell = open<DynamicDataCell>(data);
        if (cell == nullptr) return ZorvaneBadParameter;
        // The nil handle names no instance, which leaves the writer to find it from the key in the
        // data.
        return to_return_code(entity->write(cell->value, zorvane::types::HANDLE_NIL));
      });
}

// A notice without data is taken too: its information written, 27 answered.
std::int32_t zorvane_dynamic_reader_take(const ZorvaneDynamicReader* reader,
                                         ZorvaneDynamicData** out_data, CSampleInfo* info_out) {
  // `info_out` is missing from the required list because it may be NULL; the sample information is
  // then dropped.
  return on_cell<DynamicReaderCell>(
      reader, "reader", {{out_data, "out_data"}}, [&](auto& entity) -> std::int32_t {
        const ReadMasks masks = not_read_masks();
        // Asks for one sample at most, so a caller drains the reader by calling again.
        auto taken = entity->take_filtered(1, zorvane::types::HANDLE_NIL, masks.sample_states,
                                           masks.view_states, masks.instance_states, nullptr, false,
                                           false, true);
        if (!taken) {
          // An empty reader is an ordinary outcome: it gets the same code as the empty list below
          // and does not go through `error_to_return_code`.
          if (taken.error().kind() == DdsError::Kind::NoData) return ZorvaneNoData;
          return error_to_return_code(taken.error());
        }
        // `info_out` is untouched on this path, whereas a notice without data fills it before
        // returning the same code. A caller that must tell the two apart can preset the record and
        // see whether it changed.
        if (taken->empty()) return ZorvaneNoData;
        const auto& sample = taken->front();
        // Written before the validity test and the decoding, so the caller has the information
        // even when no data handle follows.
        if (info_out != nullptr) *info_out = to_c(sample.info);
        if (!sample.info.valid_data) return ZorvaneNoData;
        auto decoded = sample.template decode<DynamicData>();
        // The sample has already left the reader at this point, so calling again after a decoding
        // error moves on to the next one. `*out_data` is not written.
        if (!decoded) return error_to_return_code(decoded.error());
        *out_data = make_handle<ZorvaneDynamicData, DynamicDataCell>(std::move(*decoded));
        return ZorvaneOk;
      });
}

}  // extern "C"
