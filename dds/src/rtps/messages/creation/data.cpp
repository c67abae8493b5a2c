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

std::array<std::uint8_t, 8> sequence_number_value(const types::SequenceNumber& sn) {
  const auto high = static_cast<std::uint32_t>(sn.high);
  return {std::uint8_t(high),         std::uint8_t(high >> 8),   std::uint8_t(high >> 16),
          std::uint8_t(high >> 24),   std::uint8_t(sn.low),      std::uint8_t(sn.low >> 8),
          std::uint8_t(sn.low >> 16), std::uint8_t(sn.low >> 24)};
}

// The PID_CONTENT_FILTER_INFO value of `filter_info`; none when too long for a parameter.
std::optional<std::vector<std::uint8_t>> filter_value(
    const std::optional<pl::ContentFilterInfo>& filter_info) {
  if (!filter_info) return std::nullopt;
  std::vector<std::uint8_t> value = filter_info->to_bytes(false);
  if (value.size() > kMaxParameterValue) return std::nullopt;
  return value;
}

// Calls `visit(id, value)` for each parameter of the change's inline QoS in wire order:
// PID_KEY_HASH when the change has an instance handle, PID_STATUS_INFO for a not-alive kind,
// PID_CONTENT_FILTER_INFO with `filter` when given, then the coherent-set numbers. The one list
// both the DATA record and the DATA written in place are made from.
template <class Visit>
void for_each_change_parameter(const entities::history::CacheChange& change,
                               const std::optional<std::vector<std::uint8_t>>& filter,
                               Visit&& visit) {
  const auto& handle = change.instance_handle;
  const bool has_key = handle.is_defined || std::any_of(handle.value.begin(), handle.value.end(),
                                                        [](std::uint8_t b) { return b != 0; });
  if (has_key) visit(ParameterId::PID_KEY_HASH, std::span<const std::uint8_t>(handle.value));
  if (const std::uint8_t status = status_info_flags(change.kind); status != 0) {
    const std::array<std::uint8_t, 4> value{0, 0, 0, status};
    visit(ParameterId::PID_STATUS_INFO, std::span<const std::uint8_t>(value));
  }
  if (filter) visit(ParameterId::PID_CONTENT_FILTER_INFO, std::span<const std::uint8_t>(*filter));
  const auto& presentation = change.presentation_info;
  const auto number = [&](ParameterId id, const types::SequenceNumber& sn) {
    const std::array<std::uint8_t, 8> value = sequence_number_value(sn);
    visit(id, std::span<const std::uint8_t>(value));
  };
  if (presentation.coherent_set) number(ParameterId::PID_COHERENT_SET, *presentation.coherent_set);
  if (presentation.group_seq_num) {
    number(ParameterId::PID_GROUP_SEQ_NUM, *presentation.group_seq_num);
  }
  if (presentation.group_coherent_set) {
    number(ParameterId::PID_GROUP_COHERENT_SET, *presentation.group_coherent_set);
  }
}

// Into `qos`, empty: the list is built where the DATA holds it, not moved there.
void add_change_inline_qos(const entities::history::CacheChange& change,
                           const std::optional<pl::ContentFilterInfo>& filter_info,
                           pl::InlineQos& qos) {
  // Filled in place: a parameter is large enough for its moves to count per sent DATA.
  const auto add = [&](ParameterId id, std::span<const std::uint8_t> value) {
    const std::size_t at = qos.parameters.size();
    qos.parameters.resize(at + 1);
    pl::InlineQosParameter& parameter = qos.parameters[at];
    parameter.pid = pid(id);
    parameter.length = static_cast<std::uint16_t>(value.size());
    parameter.value.assign(value);
  };
  for_each_change_parameter(change, filter_value(filter_info), add);
}

constexpr std::size_t round_up_4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// The inline QoS list of the change with its sentinel, nothing when it has no parameter: the
// one encoder of the list, into a DATA's own room (`QosRoomWriter`) or straight into its
// message (a `BodyWriter`).
template <class Out>
void write_inline_qos(const entities::history::CacheChange& change,
                      const std::optional<std::vector<std::uint8_t>>& filter, Out& out) {
  const std::size_t start = out.written();
  for_each_change_parameter(change, filter, [&](ParameterId id, std::span<const std::uint8_t> v) {
    const std::size_t length = round_up_4(v.size());
    out.u16(pid(id));
    out.u16(static_cast<std::uint16_t>(length));
    out.bytes(v);
    out.zeros(length - v.size());
  });
  if (out.written() == start) return;
  out.u16(pid(ParameterId::PID_SENTINEL));
  out.u16(0);
}

// Little-endian, as the submessage's E flag says, into a room the list cannot pass (key hash,
// status and the three coherent-set numbers with the sentinel fill it at most): no bound is
// checked per field, as a send writes the list once per DATA.
class QosRoomWriter {
 public:
  explicit QosRoomWriter(std::uint8_t* room) : at_(room), begin_(room) {}
  void u16(std::uint16_t value) {
    at_[0] = static_cast<std::uint8_t>(value);
    at_[1] = static_cast<std::uint8_t>(value >> 8);
    at_ += 2;
  }
  void bytes(std::span<const std::uint8_t> value) {
    std::copy(value.begin(), value.end(), at_);
    at_ += value.size();
  }
  void zeros(std::size_t n) { at_ = std::fill_n(at_, n, std::uint8_t{0}); }
  std::size_t written() const { return static_cast<std::size_t>(at_ - begin_); }

 private:
  std::uint8_t* at_;
  std::uint8_t* begin_;
};

std::uint8_t payload_flag(const entities::history::CacheChange& change) {
  if (change.data_payload.size() == 0) return 0;
  return is_alive(change.kind) ? submessages::kDataFlag : submessages::kKeyFlag;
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
  out.flags |= payload_flag(change);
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

DirectData::DirectData(const entities::history::CacheChange& change,
                       const types::EntityId& reader_id, const types::EntityId& writer_id,
                       bool with_inline_qos,
                       const std::optional<pl::ContentFilterInfo>& filter_info)
    : change_(change), reader_id_(reader_id), writer_id_(writer_id), flags_(payload_flag(change)) {
  if (with_inline_qos) {
    filter_ = filter_value(filter_info);
    if (filter_) {
      for_each_change_parameter(change, filter_, [&](ParameterId, std::span<const std::uint8_t> v) {
        qos_size_ += 4 + round_up_4(v.size());
      });
      if (qos_size_ != 0) qos_size_ += 4;  // the sentinel
    } else {
      QosRoomWriter out(qos_.data());
      write_inline_qos(change, filter_, out);
      qos_size_ = out.written();
      qos_written_ = true;
    }
    if (qos_size_ != 0) flags_ |= submessages::kInlineQosFlag;
  }
  const std::size_t payload = change.data_payload.size();
  size_ = 20 + qos_size_ + payload + submessages::padding_after(payload);
}

void DirectData::write_to(submessages::BodyWriter& out) const {
  // No extra flags; the inline QoS right behind the fixed fields.
  out.u16(0);
  out.u16(16);
  out.entity_id(reader_id_);
  out.entity_id(writer_id_);
  out.sequence_number(change_.sequence_number);
  if (qos_written_) {
    out.bytes(std::span<const std::uint8_t>(qos_.data(), qos_size_));
  } else if (qos_size_ != 0) {
    write_inline_qos(change_, filter_, out);
  }
  submessages::write_data_payload(out, change_.data_payload.bytes());
}

// Written straight into `out`: one message per sent change, no message record built.
RtpsResult<void> create_data_message(
    const entities::history::CacheChange& change, const types::GuidPrefix& destination,
    const types::EntityId& reader_id, const types::EntityId& writer_id,
    const std::optional<PiggybackHeartbeat>& heartbeat, bool with_inline_qos,
    const std::optional<pl::ContentFilterInfo>& filter_info, std::vector<std::uint8_t>& out) {
  const DirectData data(change, reader_id, writer_id, with_inline_qos, filter_info);
  const std::size_t data_size = data.wire_size();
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
  message.add(data, data.flags());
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
