#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "rtps/entities/history/cache_change.hpp"
#include "rtps/messages/creation/heartbeat.hpp"
#include "rtps/rtps_error.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/entity_id.hpp"
#include "types/guid_prefix.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::messages::creation {

// [INFO_DST, INFO_TS (`timestamp`), DATA_FRAG, optional HEARTBEAT] from the change's writer,
// written into `out` in place of what it held. The DATA_FRAG carries fragments
// `fragment_starting_num` .. + `fragments_in_submessage` - 1 of a `sample_size`-byte sample, as
// `fragment` (see `fragment_window`), and no inline QoS. On failure `out` is empty.
RtpsResult<void> create_data_frag_message(
    const entities::history::CacheChange& change, const types::GuidPrefix& destination,
    const types::EntityId& reader_id, const types::EntityId& writer_id,
    std::uint32_t fragment_starting_num, std::uint16_t fragments_in_submessage,
    std::uint16_t fragment_size, std::uint32_t sample_size, serialize::SharedBytes fragment,
    const std::optional<PiggybackHeartbeat>& heartbeat, const types::RtpsTime& timestamp,
    std::vector<std::uint8_t>& out);

// The fragment size a DATA_FRAG carries for a writer's fragment size: 1 to 65000 as it is,
// larger values 65000, 0 or less 65000 (a fragment must never be empty, and the field is 16 bits).
std::uint16_t data_frag_fragment_size(std::int64_t writer_fragment_size);

// How many fragments of `fragment_size` bytes one DATA_FRAG message holds within
// `max_message_size` after its header, INFO_DST, INFO_TS and the DATA_FRAG's fixed fields:
// at least 1 (a single fragment goes out even when the maximum is smaller), at most 65535.
std::uint16_t fragments_per_message(std::uint32_t max_message_size, std::uint16_t fragment_size);

// Where fragments `start` .. start + count - 1 lie in a sample of `sample_size` bytes: the byte
// offset, the length (the last fragment ends at the sample's end) and the count, cut to the
// fragments the sample has. Nothing when `start` is 0, `fragment_size` is 0 or the first
// fragment lies past the sample.
struct FragmentWindow {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::uint16_t count = 0;

  friend bool operator==(const FragmentWindow&, const FragmentWindow&) = default;
};
std::optional<FragmentWindow> fragment_window(std::size_t sample_size, std::uint16_t fragment_size,
                                              std::uint32_t start, std::uint16_t count);

// The bytes of a window of the change's payload: a slice of a shared payload, a copy of just
// the window of an owned one.
serialize::SharedBytes fragment_bytes(const entities::history::CacheChange& change,
                                      const FragmentWindow& window);

}  // namespace zorvane::rtps::messages::creation
