// The reader side of user traffic: a DATA of a remote writer becomes one change, handed to
// every local reader it reaches.

#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "builtin/parameter_list/parameter_id.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/entities/reader/stateless_reader.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_reception_internal.hpp"
#include "serialize/byte_order.hpp"

namespace zorvane::rtps::logic {

namespace {

namespace pl = zorvane::builtin::parameter_list;
using entities::history::CacheChange;
using entities::history::ChangeKind;

constexpr std::uint8_t kStatusInfoDisposed = 0x1;
constexpr std::uint8_t kStatusInfoUnregistered = 0x2;
constexpr std::uint8_t kStatusInfoFiltered = 0x4;

using messages::submessages::InlineQosFields;

// The fields of a list read into its record, found as the in-place walk finds them.
InlineQosFields fields_of(const pl::InlineQos& qos) {
  InlineQosFields fields;
  for (const auto& parameter : qos.parameters) fields.offer(parameter.pid, parameter.value.view());
  return fields;
}

const InlineQosFields& fields_of(const messages::submessages::InlineQosView& qos) {
  return qos.fields();
}

// A field's value when it has exactly `length` bytes.
std::optional<std::span<const std::uint8_t>> sized(const InlineQosFields::Value& value,
                                                   std::size_t length) {
  if (!value || value->size() != length) return std::nullopt;
  return value;
}

std::uint32_t word_at(std::span<const std::uint8_t> value, std::size_t at, bool little_endian) {
  return serialize::load_value<std::uint32_t>(value.data() + at,
                                              serialize::needs_swap(little_endian));
}

std::optional<types::SequenceNumber> sequence_number_of(const InlineQosFields::Value& value,
                                                        bool little_endian) {
  const auto found = sized(value, 8);
  if (!found) return std::nullopt;
  return types::SequenceNumber{static_cast<std::int32_t>(word_at(*found, 0, little_endian)),
                               word_at(*found, 4, little_endian)};
}

ChangeKind kind_of_status(std::uint8_t status) {
  const bool disposed = (status & kStatusInfoDisposed) != 0;
  const bool unregistered = (status & kStatusInfoUnregistered) != 0;
  if (disposed && unregistered) return ChangeKind::NotAliveDisposedUnregistered;
  if (unregistered) return ChangeKind::NotAliveUnregistered;
  if (disposed) return ChangeKind::NotAliveDisposed;
  return (status & kStatusInfoFiltered) != 0 ? ChangeKind::AliveFiltered : ChangeKind::Alive;
}

// What the inline QoS says of the change: its kind, instance and coherent sets.
void apply_inline_qos(CacheChange& change, const InlineQosFields& qos, bool little_endian) {
  if (const auto key = sized(qos.key_hash, 16)) {
    std::memcpy(change.instance_handle.value.data(), key->data(), 16);
    change.instance_handle.is_defined = true;
  }
  if (const auto status = sized(qos.status_info, 4)) change.kind = kind_of_status((*status)[3]);
  // Most lists carry no coherent-set field: their three reads are passed over at once.
  if (!qos.coherent_set && !qos.group_seq_num && !qos.group_coherent_set) return;
  auto& presentation = change.presentation_info;
  presentation.coherent_set = sequence_number_of(qos.coherent_set, little_endian);
  presentation.group_seq_num = sequence_number_of(qos.group_seq_num, little_endian);
  presentation.group_coherent_set = sequence_number_of(qos.group_coherent_set, little_endian);
}

template <class Qos>
CacheChange change_of(const types::Guid& writer, types::SequenceNumber sn,
                      serialize::SharedBytes payload, const std::optional<Qos>& inline_qos,
                      bool little_endian, const std::optional<types::RtpsTime>& source_timestamp) {
  CacheChange change;
  change.writer_guid = writer;
  change.sequence_number = sn;
  change.data_payload.value = std::move(payload);
  if (inline_qos) apply_inline_qos(change, fields_of(*inline_qos), little_endian);
  change.source_timestamp = source_timestamp;
  return change;
}

// A DATA read into its record: the record's payload goes with the message, so it is copied.
serialize::SharedBytes payload_of(const messages::submessages::Data& data,
                                  const serialize::SharedBytes& /*message*/) {
  return serialize::SharedBytes::copy_of(data.serialized_payload.view());
}

// A DATA viewed in place: its payload is a slice of the message while the message is not much
// larger than it, else a copy, so that a change kept long does not pin a large datagram.
serialize::SharedBytes payload_of(const messages::submessages::DataView& data,
                                  const serialize::SharedBytes& message) {
  const auto payload = data.serialized_payload;
  if (payload.empty()) return {};
  if (!payload_may_pin(payload.size(), message.size())) {
    return serialize::SharedBytes::copy_of(payload);
  }
  return message.slice(static_cast<std::size_t>(payload.data() - message.data()), payload.size());
}

// A change no matched-writer record orders: straight to the reader's cache, its failures
// dropped.
void add_to_reader_cache(entities::reader::RtpsReader& reader, CacheChange&& change) {
  entities::history::AcceptedChanges visible;
  {
    auto cache = reader.reader_cache()->lock();
    if (!cache->add_change_to(std::move(change), true, visible)) return;
  }
  for (auto& accepted : visible) reader.notify_new_change(std::move(accepted));
}

// A DATA read into its record or viewed in place: the change it makes goes to every reader
// it reaches, and the writer is alive.
template <class Body>
RtpsResult<void> receive_whole(const entities::participant::RtpsParticipant& participant,
                               const MessageHeader& header, bool little_endian, const Body& data,
                               const messages::ReceiverState& state,
                               const serialize::SharedBytes& message, MessageMarks* marks) {
  const types::Guid writer{header.guid_prefix, data.writer_id};
  std::optional<ScopedReaders> own;
  std::optional<ScopedReaders>& readers = marks != nullptr ? marks->route : own;
  const auto& endpoints = participant.local_endpoints();
  if (!readers || marks->route_writer != writer || marks->route_reader != data.reader_id ||
      marks->route_epoch != endpoints.route_epoch()) {
    readers.reset();
    // Read before the lookup: a change during it makes the next DATA look again.
    const std::uint64_t epoch = endpoints.route_epoch();
    auto found = UserLogic::find_readers(participant, writer, data.reader_id);
    if (!found) return tl::unexpected(std::move(found.error()));
    if (found->empty()) return {};
    readers.emplace(std::move(*found));
    if (marks != nullptr) {
      marks->route_writer = writer;
      marks->route_reader = data.reader_id;
      marks->route_epoch = epoch;
    }
  }

  CacheChange change = change_of(writer, data.writer_sn, payload_of(data, message), data.inline_qos,
                                 little_endian, timestamp_of(state));
  // Each reader but the last gets a copy; the last takes the change itself.
  const auto& targets = readers->readers();
  for (std::size_t i = 0; i + 1 < targets.size(); ++i) {
    CacheChange copy = change;
    deliver_received_change(*targets[i], std::move(copy));
  }
  deliver_received_change(*targets[targets.size() - 1], std::move(change));

  // Every DATA of a writer shows it alive; within one message, the first of a run of its DATA
  // has said so already for the others, microseconds later.
  if (marks != nullptr) {
    if (marks->asserted_writer == writer) return {};
    marks->asserted_writer.reset();
  }
  const auto wlp = participant.wlp_logic();
  if (!wlp) return {};
  auto alive = wlp->assert_remote_writer_alive(writer);
  if (alive && marks != nullptr) marks->asserted_writer = writer;
  return alive;
}

}  // namespace

CacheChange received_change(const types::Guid& writer, types::SequenceNumber sn,
                            const serialize::SharedBytes& payload,
                            const std::optional<pl::InlineQos>& inline_qos, bool little_endian,
                            const std::optional<types::RtpsTime>& source_timestamp) {
  return change_of(writer, sn, payload, inline_qos, little_endian, source_timestamp);
}

std::optional<types::RtpsTime> timestamp_of(const messages::ReceiverState& state) {
  if (!state.have_timestamp) return std::nullopt;
  return state.timestamp;
}

void deliver_received_change(entities::reader::RtpsReader& reader, CacheChange&& change,
                             entities::reader::FragmentBookkeeping fragments) {
  // A reliable reader finds the terms with the writer's record it orders the change by.
  if (auto* stateful = reader.as_stateful()) {
    if (!stateful->receive_matched_change(change, fragments)) {
      add_to_reader_cache(reader, std::move(change));
    }
    return;
  }
  const auto terms = reader.matched_writer_delivery_terms(change.writer_guid);
  if (!terms) return add_to_reader_cache(reader, std::move(change));
  change.writer_ownership_strength = terms->ownership_strength;
  change.lifespan_duration = terms->lifespan;
  if (auto* stateless = reader.as_stateless()) {
    (void)stateless->receive_change(std::move(change));
  }
}

RtpsResult<void> receive_data(UserLogic& logic, const MessageHeader& header,
                              const messages::submessages::SubmessageHeader& sub,
                              const messages::submessages::Data& data,
                              const messages::ReceiverState& state) {
  auto participant = logic.participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  return receive_whole(**participant, header, sub.is_little_endian(), data, state, {}, nullptr);
}

RtpsResult<void> receive_data(const entities::participant::RtpsParticipant& participant,
                              const MessageHeader& header,
                              const messages::submessages::SubmessageHeader& sub,
                              const messages::submessages::DataView& data,
                              const messages::ReceiverState& state,
                              const serialize::SharedBytes& message, MessageMarks& marks) {
  return receive_whole(participant, header, sub.is_little_endian(), data, state, message, &marks);
}

RtpsResult<void> UserLogic::handle_data(const MessageHeader& header,
                                        const messages::submessages::Data& data,
                                        const messages::ReceiverState& state) {
  // Without its submessage header the inline QoS is read in the order our writers use.
  const messages::submessages::SubmessageHeader sub{messages::submessages::DATA,
                                                    messages::submessages::kEndiannessFlag, 0};
  return receive_data(*this, header, sub, data, state);
}

}  // namespace zorvane::rtps::logic
