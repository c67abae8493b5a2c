#pragma once

// The samples discovery_peer writes and reads: `interop::Msg`, a final struct of a key
// `long id` and a `string message`, in the byte forms other products send for it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtps/entities/history/data_reader_history.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "types/instance_handle.hpp"

namespace discovery_peer {

// Lower-case hex of `bytes`.
std::string hex(std::span<const std::uint8_t> bytes);

// Sample `id` with message "msg-<id>", serialized as XCDR1 little-endian.
std::vector<std::uint8_t> encode_msg(std::int32_t id);
// Sample `id` with `message`, which holds no NUL, serialized the same way.
std::vector<std::uint8_t> encode_msg(std::int32_t id, std::string_view message);
// The message of `size` letters that sample `id` carries in the size mode (sized_message.h).
std::string sized_message(std::int32_t id, std::size_t size);
// Its key hash: the id big-endian, then twelve zero bytes.
zorvane::types::InstanceHandle msg_key_hash(std::int32_t id);

// "sample id <id> message <text>" for a payload in XCDR1 or XCDR2 of either byte order, else
// "sample undecodable <hex of its first 32 bytes>".
std::string sample_line(std::span<const std::uint8_t> payload);
// The size mode's compact form of the same: "sample id <id> size <n> ok" when the message is
// the id's sized message of its length, else "sample id <id> size <n> bad <first wrong
// offset>"; undecodable payloads as above.
std::string sized_sample_line(std::span<const std::uint8_t> payload);

// A data reader history that takes every change and keeps none: once it has accepted a change
// the reader's cache keeps no reference either, so the change lives until its listener returns.
class AcceptAllHistory final : public zorvane::rtps::entities::history::DataReaderHistory {
 public:
  std::int32_t max_samples() override { return -1; }
  bool is_coherent_access() override { return false; }
  zorvane::infrastructure::DdsResult<bool> check_batch_limits(
      const std::map<zorvane::types::InstanceHandle, std::size_t>&) override {
    return true;
  }
  zorvane::infrastructure::DdsResult<void> stamp_change(
      zorvane::rtps::entities::history::CacheChange&) override {
    return {};
  }
  zorvane::infrastructure::DdsResult<zorvane::rtps::entities::history::DataReaderAddResult>
  add_change(const zorvane::rtps::entities::history::SharedCacheChange&, bool) override {
    return zorvane::rtps::entities::history::DataReaderAddResult{};
  }
};

// Removes from `writer`'s history every change numbered `acked` or lower: every reader has it,
// so nothing of it will be sent again, and a long run keeps its memory flat.
void drop_acknowledged(zorvane::rtps::entities::writer::RtpsWriter& writer, std::int64_t acked);

}  // namespace discovery_peer
