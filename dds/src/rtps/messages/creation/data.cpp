#include "rtps/messages/creation/data.hpp"

#include <algorithm>
#include <array>

#include "builtin/parameter_list/parameter_id.hpp"
#include "common/env.hpp"
#include "rtps/messages/creation/creation_internal.hpp"

namespace zorvane::rtps::messages::creation {

namespace {

namespace pl = zorvane::builtin::parameter_list;
using entities::history::ChangeKind;
using pl::ParameterId;
using pl::pid;

// The longest value a parameter's 16-bit length can carry once padded to 4.
constexpr std::size_t kMaxParameterValue = 0xfffc;

bool is_alive(ChangeKind kind) {
  return kind == ChangeKind::Alive || kind == ChangeKind::AliveFiltered;
}

std::uint8_t status_info_flags(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::NotAliveDisposed:
      return 1;
    case ChangeKind::NotAliveUnregistered:
      return 2;
    case ChangeKind::NotAliveDisposedUnregistered:
      return 3;
    default:
      return 0;
  }
}

void add_parameter(pl::InlineQos& qos, ParameterId id, std::span<const std::uint8_t> value) {
  // Filled in place: a parameter is large enough for its moves to count per sent DATA.
  const std::size_t at = qos.parameters.size();
  qos.parameters.resize(at + 1);
  pl::InlineQosParameter& parameter = qos.parameters[at];
  parameter.pid = pid(id);
  parameter.length = static_cast<std::uint16_t>(value.size());
  parameter.value.assign(value);
}

void add_sequence_number(pl::InlineQos& qos, ParameterId id, const types::SequenceNumber& sn) {
  const auto high = static_cast<std::uint32_t>(sn.high);
  const std::array<std::uint8_t, 8> value{std::uint8_t(high),         std::uint8_t(high >> 8),
                                          std::uint8_t(high >> 16),   std::uint8_t(high >> 24),
                                          std::uint8_t(sn.low),       std::uint8_t(sn.low >> 8),
                                          std::uint8_t(sn.low >> 16), std::uint8_t(sn.low >> 24)};
  add_parameter(qos, id, value);
}

// Into `qos`, empty: the list is built where the DATA holds it, not moved there.
void add_change_inline_qos(const entities::history::CacheChange& change,
                           const std::optional<pl::ContentFilterInfo>& filter_info,
                           pl::InlineQos& qos) {
  const auto& handle = change.instance_handle;
  const bool has_key = handle.is_defined || std::any_of(handle.value.begin(), handle.value.end(),
                                                        [](std::uint8_t b) { return b != 0; });
  if (has_key) add_parameter(qos, ParameterId::PID_KEY_HASH, handle.value);
  if (const std::uint8_t status = status_info_flags(change.kind); status != 0) {
    add_parameter(qos, ParameterId::PID_STATUS_INFO, std::array<std::uint8_t, 4>{0, 0, 0, status});
  }
  if (filter_info) {
    const std::vector<std::uint8_t> value = filter_info->to_bytes(false);
    if (value.size() <= kMaxParameterValue) {
      add_parameter(qos, ParameterId::PID_CONTENT_FILTER_INFO, value);
    }
  }
  const auto& presentation = change.presentation_info;
  if (presentation.coherent_set) {
    add_sequence_number(qos, ParameterId::PID_COHERENT_SET, *presentation.coherent_set);
  }
  if (presentation.group_seq_num) {
    add_sequence_number(qos, ParameterId::PID_GROUP_SEQ_NUM, *presentation.group_seq_num);
  }
  if (presentation.group_coherent_set) {
    add_sequence_number(qos, ParameterId::PID_GROUP_COHERENT_SET, *presentation.group_coherent_set);
  }
}

// The DATA of `change` and its flags; the payload is left to the caller.
FlaggedBody<submessages::Data> data_body(const entities::history::CacheChange& change,
                                         const types::EntityId& reader_id,
                                         const types::EntityId& writer_id, bool with_inline_qos,
                                         const std::optional<pl::ContentFilterInfo>& filter_info) {
  FlaggedBody<submessages::Data> out;
  submessages::Data& data = out.body;
  data.reader_id = reader_id;
  data.writer_id = writer_id;
  data.writer_sn = change.sequence_number;
  if (change.data_payload.size() != 0) {
    out.flags |= is_alive(change.kind) ? submessages::kDataFlag : submessages::kKeyFlag;
  }
  if (with_inline_qos) {
    add_change_inline_qos(change, filter_info, data.inline_qos.emplace());
    if (data.inline_qos->parameters.empty()) {
      data.inline_qos.reset();
    } else {
      out.flags |= submessages::kInlineQosFlag;
    }
  }
  return out;
}

// A DATA written from the change's own payload bytes, so that sending it makes no shared copy
// of them.
struct ChangeData {
  static constexpr std::uint8_t kId = submessages::Data::kId;
  const submessages::Data& data;
  std::span<const std::uint8_t> payload;

  std::size_t wire_size() const { return data.wire_size(payload); }
  void write_to(submessages::BodyWriter& out) const { data.write_to(out, payload); }
};

}  // namespace

Submessage build_data_submessage(const entities::history::CacheChange& change,
                                 const types::EntityId& reader_id, const types::EntityId& writer_id,
                                 bool with_inline_qos,
                                 const std::optional<pl::ContentFilterInfo>& filter_info) {
  FlaggedBody<submessages::Data> data =
      data_body(change, reader_id, writer_id, with_inline_qos, filter_info);
  data.body.serialized_payload = change.data_bytes();
  return Submessage::from_body(std::move(data.body), data.flags);
}

// Written straight into `out`: one message per sent change, no message record built.
RtpsResult<void> create_data_message(
    const entities::history::CacheChange& change, const types::GuidPrefix& destination,
    const types::EntityId& reader_id, const types::EntityId& writer_id,
    const std::optional<PiggybackHeartbeat>& heartbeat, bool with_inline_qos,
    const std::optional<pl::ContentFilterInfo>& filter_info, std::vector<std::uint8_t>& out) {
  const FlaggedBody<submessages::Data> data =
      data_body(change, reader_id, writer_id, with_inline_qos, filter_info);
  const ChangeData body{data.body, change.data_payload.bytes()};
  const std::size_t data_size = body.wire_size();
  std::optional<FlaggedBody<submessages::Heartbeat>> behind;
  // A DATA longer than a submessage length can say runs to the end of its message.
  if (heartbeat && data_size <= 0xffff) {
    behind = heartbeat_body(reader_id, writer_id, heartbeat->count, heartbeat->first_sn,
                            heartbeat->last_sn, heartbeat->final, heartbeat->liveliness);
  }
  const std::size_t size =
      kTimedMessageSize + 4 + data_size + (behind ? 4 + behind->body.wire_size() : 0);
  DirectMessage message(out, size, change.writer_guid.prefix);
  message.add(submessages::InfoDestination{destination});
  // The change's own time, as the packed sends give it: a write with a time stamp keeps it.
  message.add(change.source_timestamp ? submessages::InfoTimestamp{change.source_timestamp}
                                      : current_timestamp());
  message.add(body, data.flags);
  if (behind) message.add(behind->body, behind->flags);
  return message.finish();
}

RtpsResult<std::vector<serialize::SharedBytes>> create_data_messages(
    const types::GuidPrefix& sender, const types::GuidPrefix& destination,
    const types::EntityId& reader_id, const types::EntityId& writer_id,
    std::span<const entities::history::SharedCacheChange> changes, bool with_inline_qos) {
  if (changes.empty()) return std::vector<serialize::SharedBytes>{};
  MessageSplitter splitter(addressed_message(sender, destination),
                           static_cast<std::size_t>(common::max_message_size()), false);
  const submessages::InfoTimestamp now = current_timestamp();
  for (const auto& change : changes) {
    // Each DATA behind its change's own time, as a direct send gives it: a repair of a change
    // written with a time stamp keeps it.
    auto added = splitter.add(
        build_data_submessage(*change, reader_id, writer_id, with_inline_qos, std::nullopt),
        change->source_timestamp ? submessages::InfoTimestamp{change->source_timestamp} : now);
    if (!added) return tl::unexpected(std::move(added.error()));
  }
  return splitter.finish();
}

}  // namespace zorvane::rtps::messages::creation
