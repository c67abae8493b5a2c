// What discovery knows now: the remote participants a participant found and the remote
// endpoints a writer or reader is matched with, as handle lists and as records.

#include <algorithm>
#include <vector>

#include "builtin_records.hpp"
#include "c_records.hpp"
#include "cells.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "endpoint_records.hpp"
#include "entry.hpp"
#include "last_error.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::domain::DomainParticipant;
using zorvane::infrastructure::DdsResult;
using zorvane::types::InstanceHandle;

namespace {

// The full count always; as many handles as the capacity holds, and a short buffer is no
// error. A failed source writes nothing.
std::int32_t handles_out(const DdsResult<std::vector<InstanceHandle>>& handles,
                         std::uint8_t* buffer, std::size_t capacity, std::size_t* count_out) {
  // Returns before count_out is touched, so after an error the caller's count still holds its old
  // value.
  if (!handles) return error_to_return_code(handles.error());
  *count_out = handles->size();
  // A null buffer asks for the count alone, and capacity is then ignored. A caller can ask first,
  // allocate, and call again.
  if (buffer != nullptr) {
    // With 5 handles and a capacity of 3, three are copied and the count says 5. A count above the
    // capacity is the caller's only sign that the list was cut.
    const std::size_t copied = std::min(capacity, handles->size());
    // Capacity counts handles, not bytes: each takes 16 bytes, so a capacity of 3 needs a buffer
    // of 48 bytes, with the third handle at offset 32.
    for (std::size_t i = 0; i < copied; ++i) handle_out((*handles)[i], buffer + 16 * i);
  }
  return ZorvaneOk;
}

// A new record cell of what the source answered, or its error's code.
template <class CellType, class Handle, class Record>
std::int32_t record_out(DdsResult<Record> record, Handle** data_out) {
  // On error data_out is left untouched, so only a return of 0 means that there is a record to use
  // and free.
  if (!record) return error_to_return_code(record.error());
  *data_out = make_handle<Handle, CellType>(std::move(*record));
  return ZorvaneOk;
}

}  // namespace

extern "C" {

// Each call asks the participant afresh. The number may grow between a call for the count and the
// call that fetches the handles, so the count of the second call has to be compared with the
// capacity again.
std::int32_t zorvane_participant_get_discovered_participants(ZorvaneDomainParticipant* participant,
                                                             std::uint8_t* handles,
                                                             std::size_t capacity,
                                                             std::size_t* count_out) {
  // Only count_out is required. The handles pointer is left out of the list because null is
  // allowed for it.
  return on_cell<ParticipantCell>(participant, "participant", {{count_out, "count_out"}},
                                  [&](const std::shared_ptr<DomainParticipant>& p) {
                                    return handles_out(p->get_discovered_participants(), handles,
                                                       capacity, count_out);
                                  });
}

std::int32_t zorvane_datawriter_get_matched_subscriptions(ZorvaneDataWriter* writer,
                                                          std::uint8_t* handles,
                                                          std::size_t capacity,
                                                          std::size_t* count_out) {
  return on_writer(writer, {{count_out, "count_out"}}, [&](auto& entity) {
    // The writer's answer goes straight into handles_out, so the rules for a null buffer, a short
    // buffer and an error are the same as for participants.
    return handles_out(entity.get_matched_subscriptions(), handles, capacity, count_out);
  });
}

std::int32_t zorvane_datareader_get_matched_publications(ZorvaneDataReader* reader,
                                                         std::uint8_t* handles,
                                                         std::size_t capacity,
                                                         std::size_t* count_out) {
  return on_reader(reader, {{count_out, "count_out"}}, [&](auto& entity) {
    // The reader's counterpart of the call above: it lists matched publications where a writer
    // lists matched subscriptions.
    return handles_out(entity.get_matched_publications(), handles, capacity, count_out);
  });
}

// An unknown participant answers PreconditionNotMet (24).
std::int32_t zorvane_participant_get_discovered_participant_data(
    ZorvaneDomainParticipant* participant, const std::uint8_t* handle,
    ZorvaneParticipantBuiltinTopicData** data_out) {
  return on_cell<ParticipantCell>(
      participant, "participant", {{handle, "handle"}, {data_out, "data_out"}},
      [&](const std::shared_ptr<DomainParticipant>& p) {
        // The record moves into a new cell that belongs to the caller, and every successful call
        // makes another one to free.
        return record_out<ParticipantDataCell>(
            p->get_discovered_participant_data(defined_handle_in(handle)), data_out);
      });
}

// A handle that is not matched answers BadParameter (11).
std::int32_t zorvane_datawriter_get_matched_subscription_data(
    ZorvaneDataWriter* writer, const std::uint8_t* handle,
    ZorvaneSubscriptionBuiltinTopicData** data_out) {
  return on_writer(writer, {{handle, "handle"}, {data_out, "data_out"}}, [&](auto& entity) {
    // The cell type named here has to fit the handle type of data_out, because the same cell type
    // is needed to open the handle again later.
    return record_out<SubscriptionDataCell>(
        entity.get_matched_subscription_data(defined_handle_in(handle)), data_out);
  });
}

std::int32_t zorvane_datareader_get_matched_publication_data(
    ZorvaneDataReader* reader, const std::uint8_t* handle,
    ZorvanePublicationBuiltinTopicData** data_out) {
  return on_reader(reader, {{handle, "handle"}, {data_out, "data_out"}}, [&](auto& entity) {
    // The handle is one that get_matched_publications can list. If the match ended in the
    // meantime, the reader's error comes back and no cell is made.
    return record_out<PublicationDataCell>(
        entity.get_matched_publication_data(defined_handle_in(handle)), data_out);
  });
}

}  // extern "C"
