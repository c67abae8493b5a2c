/*
 * Packs a removed change or a writer's entity id into a command's kind and byte payload, and reads
 * them back. Each builder and its parser share one byte layout, so a change to field order or
 * width must be made in both. The parsers return nothing when the kind or size does not match.
 */
#include "rtps/entities/ports/sending_command.hpp"

#include <algorithm>

#include "rtps/types/endian_io.hpp"

namespace zorvane::rtps::entities::ports {
namespace {

constexpr std::uint8_t kRemovedFlag = 1;
// Flag byte, sequence number as two 32-bit halves, then entity id (three key bytes and the kind):
// 13 bytes.
constexpr std::size_t kRemovedChangeSize = 1 + 8 + 4;

}  // namespace

SendingCommand removed_change_command(const RemovedChange& removed) {
  SendingCommand command{kRemovedChangeCommand, {}};
  command.payload.reserve(kRemovedChangeSize);
  command.payload.push_back(kRemovedFlag);
  // The signed high half travels as its unsigned bit pattern; the parser casts it back, so
  // negative values survive.
  types::append_endian_u32(command.payload,
                           static_cast<std::uint32_t>(removed.sequence_number.high), true);
  types::append_endian_u32(command.payload, removed.sequence_number.low, true);
  command.payload.insert(command.payload.end(), removed.writer_id.entity_key.begin(),
                         removed.writer_id.entity_key.end());
  command.payload.push_back(removed.writer_id.entity_kind.value);
  return command;
}

SendingCommand heartbeat_command(const types::EntityId& writer_id) {
  SendingCommand command;
  command.kind = kHeartbeatCommand;
  command.payload.assign(writer_id.entity_key.begin(), writer_id.entity_key.end());
  command.payload.push_back(writer_id.entity_kind.value);
  return command;
}

std::optional<types::EntityId> parse_heartbeat_command(const SendingCommand& command) {
  if (command.kind != kHeartbeatCommand || command.payload.size() != 4) return std::nullopt;
  types::EntityId id;
  for (std::size_t i = 0; i < 3; ++i) id.entity_key[i] = command.payload[i];
  id.entity_kind.value = command.payload[3];
  return id;
}

std::optional<RemovedChange> parse_removed_change_command(const SendingCommand& command) {
  const auto& bytes = command.payload;
  // Longer payloads pass and their extra bytes are ignored, unlike the heartbeat parser, which
  // wants exactly 4. The size check must come before the reads below, which dereference their
  // results unchecked.
  if (command.kind != kRemovedChangeCommand || bytes.size() < kRemovedChangeSize ||
      bytes[0] != kRemovedFlag) {
    return std::nullopt;
  }
  std::span<const std::uint8_t> rest(bytes.data() + 1, bytes.size() - 1);
  RemovedChange removed;
  removed.sequence_number.high = static_cast<std::int32_t>(*types::take_endian_u32(rest, true));
  removed.sequence_number.low = *types::take_endian_u32(rest, true);
  // The two reads above used up 8 of the 12 bytes after the flag, so `rest` now starts at the
  // entity key.
  std::copy_n(rest.begin(), 3, removed.writer_id.entity_key.begin());
  removed.writer_id.entity_kind.value = rest[3];
  return removed;
}

}  // namespace zorvane::rtps::entities::ports
