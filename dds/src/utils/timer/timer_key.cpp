/*
 * Builds timer keys by setting the kind and letting a Packer append the identifiers from offset 0,
 * which leaves the unused tail zero. With a fixed layout per kind and a zero tail, equality,
 * ordering and hashing can work on the raw bytes. Factories that accept several kinds check the
 * kind before packing, because the kind alone tells which identifiers the bytes hold.
 * `local_entity` goes the other way and reads the leading bytes back.
 */
#include "utils/timer/timer_key.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "common/siphash.hpp"
#include "fatal.hpp"
#include "serialize/byte_order.hpp"

namespace zorvane::utils::timer {

namespace {

using types::EntityId;
using types::Guid;
using types::GuidPrefix;
using types::SequenceNumber;

// Appends identifiers to the packed bytes of a key.
class Packer {
 public:
  explicit Packer(std::array<std::uint8_t, 31>& bytes) : bytes_(bytes) {}

  Packer& entity_id(const EntityId& id) {
    put(id.entity_key);
    return byte(id.entity_kind.value);
  }
  Packer& guid(const Guid& g) {
    put(g.prefix);
    return entity_id(g.entity_id);
  }
  Packer& prefix(const GuidPrefix& p) { return put(p); }
  // Big-endian with the sign bit flipped, so that byte order is numeric order of `high`.
  Packer& sequence(SequenceNumber sn) {
    // A `high` of -1 becomes 0x7FFFFFFF and 0 becomes 0x80000000, so -1 sorts before 0 when bytes
    // are compared; without the flip it would be 0xFFFFFFFF and sort last.
    return be32(static_cast<std::uint32_t>(sn.high) ^ 0x80000000u).be32(sn.low);
  }
  Packer& be32(std::uint32_t v) {
    serialize::store_value(bytes_.data() + at_, v, serialize::needs_swap(false));
    at_ += 4;
    return *this;
  }
  Packer& byte(std::uint8_t b) {
    bytes_[at_++] = b;
    return *this;
  }
  template <class Bytes>
  Packer& put(const Bytes& b) {
    std::copy(b.begin(), b.end(), bytes_.begin() + at_);
    at_ += b.size();
    return *this;
  }

 private:
  std::array<std::uint8_t, 31>& bytes_;
  // Offset of the next free byte. A layout must fit in 31 bytes; the longest, kind 5, takes 4 + 16
  // + 8 = 28.
  std::size_t at_ = 0;
};

void require_kind(std::uint8_t kind, std::initializer_list<std::uint8_t> allowed) {
  if (std::find(allowed.begin(), allowed.end(), kind) == allowed.end())
    fatal(fmt::format("timer key kind {} built with the identifiers of another kind", kind));
}

}  // namespace

TimerKey TimerKey::entity(std::uint8_t kind, const EntityId& entity) {
  require_kind(kind, {0, 1, 20, 21});
  TimerKey key;
  key.kind_ = kind;
  Packer(key.bytes_).entity_id(entity);
  return key;
}

TimerKey TimerKey::entity_guid(std::uint8_t kind, const EntityId& entity, const Guid& guid) {
  require_kind(kind, {2, 3, 4, 6, 7, 19});
  TimerKey key;
  key.kind_ = kind;
  Packer(key.bytes_).entity_id(entity).guid(guid);
  return key;
}

TimerKey TimerKey::entity_guid_sequence(const EntityId& entity, const Guid& guid,
                                        SequenceNumber sn) {
  TimerKey key;
  key.kind_ = 5;
  Packer(key.bytes_).entity_id(entity).guid(guid).sequence(sn);
  return key;
}

TimerKey TimerKey::guid(std::uint8_t kind, const Guid& guid) {
  require_kind(kind, {8, 9, 14, 17, 18});
  TimerKey key;
  key.kind_ = kind;
  Packer(key.bytes_).guid(guid);
  return key;
}

TimerKey TimerKey::number(std::uint32_t value) {
  TimerKey key;
  key.kind_ = 12;
  Packer(key.bytes_).be32(value);
  return key;
}

TimerKey TimerKey::prefix(const GuidPrefix& prefix, const std::array<std::uint8_t, 4>& qualifier) {
  TimerKey key;
  key.kind_ = 13;
  Packer(key.bytes_).prefix(prefix).put(qualifier);
  return key;
}

TimerKey TimerKey::thread_monitor() {
  TimerKey key;
  key.kind_ = kThreadMonitorReport;
  return key;
}

TimerKey TimerKey::entity_guid_byte(const EntityId& entity, const Guid& guid, std::uint8_t byte) {
  return entity_guid_byte(16, entity, guid, byte);
}

TimerKey TimerKey::entity_guid_byte(std::uint8_t kind, const EntityId& entity, const Guid& guid,
                                    std::uint8_t byte) {
  require_kind(kind, {10, 11, 16});
  TimerKey key;
  key.kind_ = kind;
  Packer(key.bytes_).entity_id(entity).guid(guid).byte(byte);
  return key;
}

std::optional<EntityId> TimerKey::local_entity() const {
  // Kinds 10, 11, 16, 19 and 20 also begin with an EntityId but answer nullopt. TimerTask matches
  // this result when it removes an entity's timers, so timers of those kinds stay.
  if (kind_ > 7 && kind_ != 21) return std::nullopt;
  EntityId id;
  std::copy_n(bytes_.begin(), 3, id.entity_key.begin());
  id.entity_kind.value = bytes_[3];
  return id;
}

std::size_t TimerKey::hash() const {
  std::array<std::uint8_t, 32> all{};
  // The kind is hashed too, since keys of kinds 2 and 3 with the same identifiers are different
  // keys.
  all[0] = kind_;
  std::copy(bytes_.begin(), bytes_.end(), all.begin() + 1);
  return common::table_hash(all);
}

}  // namespace zorvane::utils::timer
