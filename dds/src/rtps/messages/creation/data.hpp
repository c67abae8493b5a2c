#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "builtin/parameter_list/content_filter.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/messages/creation/heartbeat.hpp"
#include "rtps/messages/submessage.hpp"
#include "rtps/rtps_error.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/entity_id.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::messages::creation {

// The DATA of one change. D for a non-empty alive payload, K for a non-empty not-alive one
// (a key), neither for an empty one. With `with_inline_qos`: PID_KEY_HASH when the change has
// an instance handle, PID_STATUS_INFO for a not-alive kind, PID_CONTENT_FILTER_INFO when
// `filter_info` is given (left out when too long for a parameter), then the change's
// coherent-set numbers; Q only when one of them was written.
Submessage build_data_submessage(
    const entities::history::CacheChange& change, const types::EntityId& reader_id,
    const types::EntityId& writer_id, bool with_inline_qos,
    const std::optional<zorvane::builtin::parameter_list::ContentFilterInfo>& filter_info);

// The DATA of one change as `build_data_submessage` gives it, written straight from the change
// into a message (`DirectMessage::add(data, data.flags())`): no record of the inline QoS or of
// the payload is made. It refers to `change`, which must outlive it.
class DirectData {
 public:
  static constexpr std::uint8_t kId = submessages::DATA;

  DirectData(const entities::history::CacheChange& change, const types::EntityId& reader_id,
             const types::EntityId& writer_id, bool with_inline_qos,
             const std::optional<zorvane::builtin::parameter_list::ContentFilterInfo>& filter_info =
                 std::nullopt);

  // D, K and Q as the submessage gets them besides E.
  std::uint8_t flags() const { return flags_; }
  std::size_t wire_size() const { return size_; }
  void write_to(submessages::BodyWriter& out) const;

 private:
  const entities::history::CacheChange& change_;
  types::EntityId reader_id_;
  types::EntityId writer_id_;
  // The PID_CONTENT_FILTER_INFO value, when one goes.
  std::optional<std::vector<std::uint8_t>> filter_;
  // The inline QoS list with its sentinel; 0 for none.
  std::size_t qos_size_ = 0;
  // Without a filter value the list is written here once, as it goes (key hash, status and
  // the three coherent-set numbers with the sentinel fill it at most); the sizing walk is the
  // writing one, so a send does not walk the change's parameters twice.
  static constexpr std::size_t kQosRoom = 68;
  std::array<std::uint8_t, kQosRoom> qos_;
  bool qos_written_ = false;
  std::size_t size_ = 0;
  std::uint8_t flags_ = 0;
};

// [INFO_DST, INFO_TS (now), DATA, optional HEARTBEAT] from the change's writer, written into
// `out` in place of what it held (its capacity is reused). The heartbeat is left out behind a
// DATA too long for a submessage length (over 65535 bytes), which must end its message. On
// failure `out` is empty.
RtpsResult<void> create_data_message(
    const entities::history::CacheChange& change, const types::GuidPrefix& destination,
    const types::EntityId& reader_id, const types::EntityId& writer_id,
    const std::optional<PiggybackHeartbeat>& heartbeat, bool with_inline_qos,
    const std::optional<zorvane::builtin::parameter_list::ContentFilterInfo>& filter_info,
    std::vector<std::uint8_t>& out);

// The DATAs of the changes in order, as few messages [INFO_DST, INFO_TS, DATA...] as the
// maximum message size (read once per call) allows; a DATA over the maximum goes out alone.
// Each DATA is behind an INFO_TS of its change's source time (the time of the call for a change
// without one), repeated only where the time changes. No changes give no message.
RtpsResult<std::vector<serialize::SharedBytes>> create_data_messages(
    const types::GuidPrefix& sender, const types::GuidPrefix& destination,
    const types::EntityId& reader_id, const types::EntityId& writer_id,
    std::span<const entities::history::SharedCacheChange> changes, bool with_inline_qos);

}  // namespace zorvane::rtps::messages::creation
