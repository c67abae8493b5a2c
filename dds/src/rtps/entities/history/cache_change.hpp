#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "infrastructure/time.hpp"
#include "rtps/entities/history/change_kind.hpp"
#include "rtps/entities/history/data_payload.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/guid.hpp"
#include "types/instance_handle.hpp"
#include "types/rtps_time.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::entities::history {

// The coherent-set information of a change; all absent outside coherent sets.
struct PresentationInfo {
  std::optional<types::SequenceNumber> coherent_set;
  std::optional<types::SequenceNumber> group_seq_num;
  std::optional<types::SequenceNumber> group_coherent_set;

  friend bool operator==(const PresentationInfo&, const PresentationInfo&) = default;
};

// One sample as the RTPS layer carries it: a write, dispose or unregistration of one instance
// by one writer, numbered by the writer. Filled by its maker (writer history or receive path),
// then shared (`SharedCacheChange`) and never modified again.
//
// Fragmentation: `fragmented` exactly when `total_fragments` and `fragment_size` are not 0;
// then `total_fragments` = ceil(payload length / fragment_size) and `fragment_set` holds
// 1..=total_fragments in increasing order.
struct CacheChange {
  ChangeKind kind = ChangeKind::Alive;
  types::Guid writer_guid;
  types::SequenceNumber sequence_number = types::SEQUENCENUMBER_UNKNOWN;
  DataPayload data_payload;
  PresentationInfo presentation_info;
  types::InstanceHandle instance_handle;
  std::optional<types::RtpsTime> source_timestamp;
  std::optional<types::RtpsTime> reception_timestamp;
  bool fragmented = false;
  std::vector<std::uint32_t> fragment_set;
  std::uint32_t total_fragments = 0;
  std::uint32_t fragment_size = 0;
  std::optional<std::int32_t> writer_ownership_strength;
  std::optional<infrastructure::Duration> lifespan_duration;

  // Kind Alive, zero GUID, SEQUENCENUMBER_UNKNOWN, an empty owned payload, nothing else set.
  CacheChange() = default;
  // Copies `payload` into an owned buffer and decides fragmentation as
  // `update_fragmentation`.
  CacheChange(ChangeKind kind, const types::Guid& writer_guid,
              const types::InstanceHandle& instance_handle, types::SequenceNumber sequence_number,
              std::span<const std::uint8_t> payload,
              std::optional<types::RtpsTime> source_timestamp, std::uint32_t max_message_size,
              std::uint32_t fragment_size);

  // Prepares a pooled change for a new sample: sets the given fields, clears every other one
  // and leaves an empty owned payload (an owned buffer keeps its capacity).
  void reset(ChangeKind kind, const types::Guid& writer_guid,
             const types::InstanceHandle& instance_handle, types::SequenceNumber sequence_number,
             std::optional<types::RtpsTime> source_timestamp);
  // The payload as shared bytes: the shared buffer itself, or a copy of the owned bytes.
  serialize::SharedBytes data_bytes() const;
  // The owned buffer, for writing in place. On a shared payload it is a programming error that
  // ends the process.
  std::vector<std::uint8_t>& data_mut();
  // Fragmented when both limits are non-zero and the payload is longer than
  // `max_message_size`, cut into `fragment_size` pieces.
  void update_fragmentation(std::uint32_t max_message_size, std::uint32_t fragment_size);

  friend bool operator==(const CacheChange&, const CacheChange&) = default;
};

// A stored change: shared by every holder, read-only.
using SharedCacheChange = std::shared_ptr<const CacheChange>;

// Diagnostic form: "CacheChange { kind: Alive, writer_guid: ..., sequence_number: ..., ... }"
// with the fields in declaration order.
std::string debug_string(const CacheChange& change);

}  // namespace zorvane::rtps::entities::history
