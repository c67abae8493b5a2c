#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>  // declares std::hash

#include "types/entity_id.hpp"
#include "types/guid.hpp"
#include "types/guid_prefix.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::utils::timer {

// The 32-byte name of one timer of a participant: a kind byte, then the identifiers of the
// timer's owner. Which identifiers a key carries depends on its kind:
//   0, 1, 20, 21          EntityId
//   2, 3, 4, 6, 7, 19     EntityId, Guid
//   5                     EntityId, Guid, SequenceNumber
//   8, 9, 14, 17, 18      Guid
//   12                    unsigned 32-bit number
//   13                    GuidPrefix, four bytes (zero unless given)
//   15                    nothing
//   10, 11, 16            EntityId, 16 bytes, one byte
// The EntityId of kinds 0 to 7 and 21 is the local entity owning the timer; removing an
// entity's timers finds them by it. Kinds 10 and 11 (a data reader's autopurge timers) carry the
// reader's entity id, then an instance handle: its 16 value bytes as a Guid and its defined
// flag as the byte, so that each instance has a timer of its own; the reader's GUID prefix is
// that of the participant owning the timer service. Keys are ordered by kind, then by their
// identifiers in the order above (ids and GUIDs by their bytes, sequence numbers by value, numbers
// numerically).
//
// The identifiers are packed so that comparing the packed bytes gives that order; building a
// key of a kind with the wrong constructor is a programming error and ends the process.
class TimerKey {
 public:
  // Kinds that the foundation itself names; other users name theirs where they are built.
  static constexpr std::uint8_t kWriterHeartbeat = 1;
  static constexpr std::uint8_t kWriterLifespan = 8;
  static constexpr std::uint8_t kThreadMonitorReport = 15;

  static TimerKey entity(std::uint8_t kind, const types::EntityId& entity);  // 0, 1, 20, 21
  static TimerKey entity_guid(std::uint8_t kind, const types::EntityId& entity,
                              const types::Guid& guid);  // 2, 3, 4, 6, 7, 19
  static TimerKey entity_guid_sequence(const types::EntityId& entity, const types::Guid& guid,
                                       types::SequenceNumber sn);    // 5
  static TimerKey guid(std::uint8_t kind, const types::Guid& guid);  // 8, 9, 14, 17, 18
  static TimerKey number(std::uint32_t value);                       // 12
  static TimerKey prefix(const types::GuidPrefix& prefix,
                         const std::array<std::uint8_t, 4>& qualifier = {});  // 13
  static TimerKey thread_monitor();                                           // 15
  static TimerKey entity_guid_byte(const types::EntityId& entity, const types::Guid& guid,
                                   std::uint8_t byte);  // 16
  static TimerKey entity_guid_byte(std::uint8_t kind, const types::EntityId& entity,
                                   const types::Guid& guid,
                                   std::uint8_t byte);  // 10, 11, 16

  std::uint8_t kind() const { return kind_; }
  // The owning local entity: present for kinds 0 to 7 and 21 only.
  std::optional<types::EntityId> local_entity() const;

  std::size_t hash() const;

  friend bool operator==(const TimerKey&, const TimerKey&) = default;
  friend std::strong_ordering operator<=>(const TimerKey&, const TimerKey&) = default;

 private:
  TimerKey() = default;

  std::uint8_t kind_ = 0;
  std::array<std::uint8_t, 31> bytes_{};
};

static_assert(sizeof(TimerKey) == 32);

}  // namespace zorvane::utils::timer

template <>
struct std::hash<zorvane::utils::timer::TimerKey> {
  std::size_t operator()(const zorvane::utils::timer::TimerKey& key) const noexcept {
    return key.hash();
  }
};
