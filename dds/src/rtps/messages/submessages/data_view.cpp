#include "rtps/messages/submessages/data_view.hpp"

#include <algorithm>
#include <cstring>

#include "builtin/parameter_list/inline_qos.hpp"
#include "builtin/parameter_list/parameter_id.hpp"
#include "rtps/messages/submessages/data_head_internal.hpp"
#include "serialize/byte_order.hpp"

namespace zorvane::rtps::messages::submessages {

namespace {

using zorvane::builtin::parameter_list::kMaxInlineQosParameters;
using zorvane::builtin::parameter_list::ParameterId;
using zorvane::builtin::parameter_list::pid;

constexpr std::uint16_t kListSentinel = pid(ParameterId::PID_SENTINEL);
constexpr std::uint16_t kListPad = pid(ParameterId::PID_PAD);

// Walks the list as the record's reader does, calling `each(id, value)` for every parameter
// but pads until it answers true; the extent on reaching the sentinel, none for a list that
// reader refuses. Loads each field directly: every DATA with inline QoS passes here.
template <class Each>
std::optional<std::size_t> walk_list(std::span<const std::uint8_t> bytes, bool little_endian,
                                     Each&& each) {
  const std::uint8_t* const data = bytes.data();
  const std::size_t size = bytes.size();
  const bool swap = serialize::needs_swap(little_endian);
  if (size == 0) return std::size_t{0};
  std::size_t at = 0;
  std::size_t read = 0;
  while (size - at >= 2) {
    const auto id = serialize::load_value<std::uint16_t>(data + at, swap);
    at += 2;
    if (id == kListSentinel) {
      if (size - at >= 2) at += 2;
      return at;
    }
    if (read == kMaxInlineQosParameters || size - at < 2) return std::nullopt;
    const std::size_t length = serialize::load_value<std::uint16_t>(data + at, swap);
    at += 2;
    if (size - at < length) return std::nullopt;
    const auto value = bytes.subspan(at, length);
    // Aligned to 4 from the list's start, never past its end.
    at = std::min((at + length + 3) & ~std::size_t{3}, size);
    ++read;
    if (id != kListPad && each(id, value)) return at;
  }
  return std::nullopt;
}

constexpr std::uint16_t kKeyHash = pid(ParameterId::PID_KEY_HASH);
constexpr std::size_t kKeyHashLength = 16;

// The list nearly every DATA of a keyed type carries: a 16-byte key hash, then the sentinel.
// Answers what `walk_list` answers for it (the extent, the key hash kept), without the walk;
// none for any other list, which then takes the walk.
std::optional<std::size_t> key_hash_only_extent(std::span<const std::uint8_t> bytes,
                                                bool little_endian, InlineQosFields& fields) {
  // Parameter head, key hash, sentinel's id; its length field counts when present.
  constexpr std::size_t kSentinelAt = 4 + kKeyHashLength;
  if (bytes.size() < kSentinelAt + 2) return std::nullopt;
  const bool swap = serialize::needs_swap(little_endian);
  const std::uint8_t* const data = bytes.data();
  if (serialize::load_value<std::uint16_t>(data, swap) != kKeyHash ||
      serialize::load_value<std::uint16_t>(data + 2, swap) != kKeyHashLength ||
      serialize::load_value<std::uint16_t>(data + kSentinelAt, swap) != kListSentinel) {
    return std::nullopt;
  }
  fields.key_hash = bytes.subspan(4, kKeyHashLength);
  return bytes.size() >= kSentinelAt + 4 ? kSentinelAt + 4 : kSentinelAt + 2;
}

// The bytes of extra flags, octets_to_inline_qos, reader id, writer id and writer_sn.
constexpr std::size_t kDataHeadSize = 20;

types::EntityId entity_id_at(const std::uint8_t* at) {
  types::EntityId id;
  std::memcpy(id.entity_key.data(), at, 3);
  id.entity_kind.value = at[3];
  return id;
}

// Disposed, unregistered or filtered: what a key-only DATA must say.
constexpr std::uint8_t kKeyOnlyStatuses = 0x7;

}  // namespace

std::optional<std::span<const std::uint8_t>> InlineQosView::find(std::uint16_t wanted) const {
  std::optional<std::span<const std::uint8_t>> found;
  (void)walk_list(list_, little_endian_, [&](std::uint16_t id, std::span<const std::uint8_t> v) {
    if (id != wanted) return false;
    found = v;
    return true;
  });
  return found;
}

std::optional<std::size_t> inline_qos_extent(std::span<const std::uint8_t> bytes,
                                             bool little_endian, InlineQosFields* fields) {
  return walk_list(bytes, little_endian,
                   [fields](std::uint16_t id, std::span<const std::uint8_t> value) {
                     if (fields != nullptr) fields->offer(id, value);
                     return false;
                   });
}

bool DataView::read_from(const SubmessageHeader& header, std::span<const std::uint8_t> body,
                         DataView& out) {
  const bool has_data = header.has_flag(kDataFlag);
  const bool has_key = header.has_flag(kKeyFlag);
  if (has_data && has_key) return false;

  // The fixed fields, loaded directly once their length is known to be there.
  if (body.size() < kDataHeadSize) return false;
  const std::uint8_t* const head = body.data();
  const bool swap = serialize::needs_swap(header.is_little_endian());
  out.extra_flags = serialize::load_value<std::uint16_t>(head, swap);
  out.octets_to_inline_qos = serialize::load_value<std::uint16_t>(head + 2, swap);
  out.reader_id = entity_id_at(head + 4);
  out.writer_id = entity_id_at(head + 8);
  out.writer_sn = types::SequenceNumber{serialize::load_value<std::int32_t>(head + 12, swap),
                                        serialize::load_value<std::uint32_t>(head + 16, swap)};
  if (!is_positive(out.writer_sn)) return false;

  std::size_t p = 4 + std::size_t{out.octets_to_inline_qos};
  out.inline_qos.reset();
  if (header.has_flag(kInlineQosFlag) && p < body.size()) {
    const auto list = body.subspan(p);
    // The fields are found straight into the view, which then only learns its extent.
    InlineQosView& view = out.inline_qos.emplace(list, header.is_little_endian());
    auto extent = key_hash_only_extent(list, header.is_little_endian(), view.fields());
    if (!extent) extent = inline_qos_extent(list, header.is_little_endian(), &view.fields());
    if (!extent) return false;
    view.end_at(*extent);
    p += *extent;
  }
  out.serialized_payload = {};
  if ((has_data || has_key) && p < body.size()) out.serialized_payload = body.subspan(p);

  // As the record's reader: K needs a dispose, unregister or filtered status info.
  if (!has_key) return true;
  std::uint8_t status = 0;
  if (out.inline_qos) {
    const auto& value = out.inline_qos->fields().status_info;
    if (value && value->size() == 4) status = (*value)[3];
  }
  return (status & kKeyOnlyStatuses) != 0;
}

}  // namespace zorvane::rtps::messages::submessages
