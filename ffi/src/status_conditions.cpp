// Status conditions from C: a record of an entity's status condition for each of the six entity
// kinds, the entity's status-change bits, and the record's enabled statuses and trigger value.

#include <memory>

#include "cells.hpp"
#include "condition_cells.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "endpoint_records.hpp"
#include "entry.hpp"

using namespace zorvane::ffi;
using zorvane::infrastructure::STATUS_MASK_ALL;
using zorvane::infrastructure::StatusCondition;
using zorvane::infrastructure::StatusMask;

namespace {

// The kind numbers a record keeps.
enum class EntityKind : std::uint8_t { Reader, Writer, Participant, Publisher, Subscriber, Topic };

// A new record of the entity's status condition through `condition_out`.
template <class CellType, class Handle>
std::int32_t get_statuscondition(Handle* entity, std::string_view name, EntityKind kind,
                                 ZorvaneStatusCondition** condition_out) {
  // The lambda is generic because each cell type holds a different value; `entity_of` brings them
  // to something that can be called like a pointer to the entity.
  return on_cell<CellType>(
      entity, name, {{condition_out, "condition_out"}}, [&](const auto& value) {
        auto condition = entity_of(value)->get_statuscondition();
        // The record is made only on success, so an error leaves `*condition_out` untouched. Every
        // successful call makes a new record with its own shared StatusCondition, even for the
        // same entity, and each has to be released with zorvane_statuscondition_delete.
        if (condition) {
          *condition_out =
              make_handle<ZorvaneStatusCondition, StatusConditionCell>(StatusConditionRecord{
                  static_cast<std::uint8_t>(kind), std::make_shared<StatusCondition>(*condition)});
        }
        return to_return_code(condition);
      });
}

// Asks the entity itself for its changed statuses, so the caller needs no status condition record
// for it. The enabled statuses of such a record play no part in this call.
template <class CellType, class Handle>
std::int32_t get_status_changes(Handle* entity, std::string_view name, std::uint32_t* mask_out) {
  return on_cell<CellType>(entity, name, {{mask_out, "mask_out"}}, [&](const auto& value) {
    auto changes = entity_of(value)->get_status_changes();
    // The mask is written only on success; after an error `*mask_out` keeps its old content.
    if (changes) *mask_out = changes->to_bits();
    return to_return_code(changes);
  });
}

// Opens a record and gives `body` its condition. The record is const, but the condition it points
// to is not, which is what lets zorvane_statuscondition_set_enabled_statuses change it. The
// pointer is followed without a test because `get_statuscondition` always fills it.
template <class Body>
std::int32_t on_record(ZorvaneStatusCondition* condition, std::initializer_list<Required> outputs,
                       Body&& body) {
  return on_cell<StatusConditionCell>(
      condition, "condition", outputs,
      [&](const StatusConditionRecord& record) -> std::int32_t { return body(*record.condition); });
}

}  // namespace

extern "C" {

// The cell type and the EntityKind are passed separately and nothing ties them together, so each
// of these six functions has to pair them correctly. The number stored follows the order of the
// enum, from 0 for a reader to 5 for a topic, and inserting a kind in the middle would shift the
// later ones.
std::int32_t zorvane_datareader_get_statuscondition(ZorvaneDataReader* reader,
                                                    ZorvaneStatusCondition** condition_out) {
  return get_statuscondition<DataReaderCell>(reader, "reader", EntityKind::Reader, condition_out);
}

// The record for a writer is of the same C type as that for a reader, so the calls on status
// conditions below work for either without knowing the entity.
std::int32_t zorvane_datawriter_get_statuscondition(ZorvaneDataWriter* writer,
                                                    ZorvaneStatusCondition** condition_out) {
  return get_statuscondition<DataWriterCell>(writer, "writer", EntityKind::Writer, condition_out);
}

// The participant's own status condition, not a collection of those of the entities it contains.
std::int32_t zorvane_participant_get_statuscondition(ZorvaneDomainParticipant* participant,
                                                     ZorvaneStatusCondition** condition_out) {
  return get_statuscondition<ParticipantCell>(participant, "participant", EntityKind::Participant,
                                              condition_out);
}

std::int32_t zorvane_publisher_get_statuscondition(ZorvanePublisher* publisher,
                                                   ZorvaneStatusCondition** condition_out) {
  return get_statuscondition<PublisherCell>(publisher, "publisher", EntityKind::Publisher,
                                            condition_out);
}

std::int32_t zorvane_subscriber_get_statuscondition(ZorvaneSubscriber* subscriber,
                                                    ZorvaneStatusCondition** condition_out) {
  return get_statuscondition<SubscriberCell>(subscriber, "subscriber", EntityKind::Subscriber,
                                             condition_out);
}

// The record keeps only the kind number and the condition, not the topic handle given here.
std::int32_t zorvane_topic_get_statuscondition(ZorvaneTopic* topic,
                                               ZorvaneStatusCondition** condition_out) {
  return get_statuscondition<TopicCell>(topic, "topic", EntityKind::Topic, condition_out);
}

// Bit n of the mask stands for one status kind, so several changes can be reported by one call. A
// mask of 0 with ZorvaneOk means no change, which differs from an error, where the mask is not
// written.
std::int32_t zorvane_datareader_get_status_changes(ZorvaneDataReader* reader,
                                                   std::uint32_t* mask_out) {
  return get_status_changes<DataReaderCell>(reader, "reader", mask_out);
}

std::int32_t zorvane_datawriter_get_status_changes(ZorvaneDataWriter* writer,
                                                   std::uint32_t* mask_out) {
  return get_status_changes<DataWriterCell>(writer, "writer", mask_out);
}

std::int32_t zorvane_participant_get_status_changes(ZorvaneDomainParticipant* participant,
                                                    std::uint32_t* mask_out) {
  return get_status_changes<ParticipantCell>(participant, "participant", mask_out);
}

std::int32_t zorvane_publisher_get_status_changes(ZorvanePublisher* publisher,
                                                  std::uint32_t* mask_out) {
  return get_status_changes<PublisherCell>(publisher, "publisher", mask_out);
}

std::int32_t zorvane_subscriber_get_status_changes(ZorvaneSubscriber* subscriber,
                                                   std::uint32_t* mask_out) {
  return get_status_changes<SubscriberCell>(subscriber, "subscriber", mask_out);
}

// A topic goes through the same helper as the other five kinds, so its null checks, error codes
// and untouched output on failure match theirs.
std::int32_t zorvane_topic_get_status_changes(ZorvaneTopic* topic, std::uint32_t* mask_out) {
  return get_status_changes<TopicCell>(topic, "topic", mask_out);
}

std::int32_t zorvane_statuscondition_set_enabled_statuses(ZorvaneStatusCondition* condition,
                                                          std::uint32_t mask) {
  // The list of outputs is empty because this call only takes a value in; the condition handle is
  // still checked.
  return on_record(condition, {}, [&](StatusCondition& status) {
    // Bits outside STATUS_MASK_ALL are dropped rather than refused, so 0xffffffff enables exactly
    // the known statuses. A mask of 0 is passed on as it is and enables none, unlike the state
    // masks of the batch reads, where 0 means any.
    return to_return_code(
        status.set_enabled_statuses(StatusMask{mask & STATUS_MASK_ALL.to_bits()}));
  });
}

std::int32_t zorvane_statuscondition_get_enabled_statuses(ZorvaneStatusCondition* condition,
                                                          std::uint32_t* mask_out) {
  return on_record(condition, {{mask_out, "mask_out"}}, [&](StatusCondition& status) {
    *mask_out = status.get_enabled_statuses().to_bits();
    // The getter answers a plain value and not a result, so there is no error to convert here.
    return std::int32_t{ZorvaneOk};
  });
}

std::int32_t zorvane_statuscondition_get_trigger_value(ZorvaneStatusCondition* condition,
                                                       std::uint8_t* value_out) {
  return on_record(condition, {{value_out, "value_out"}}, [&](StatusCondition& status) {
    auto triggered = status.get_trigger_value();
    // Written as 1 or 0 and only on success, the same convention as
    // zorvane_readcondition_get_trigger_value.
    if (triggered) *value_out = *triggered ? 1 : 0;
    return to_return_code(triggered);
  });
}

std::int32_t zorvane_statuscondition_delete(ZorvaneStatusCondition* condition) {
  // Releases the record alone. The entity is not asked to remove anything, unlike
  // zorvane_readcondition_delete, which first has the reader delete its condition.
  return free_handle<StatusConditionCell>(condition);
}

}  // extern "C"
