#pragma once

// Member paths of dynamic data: "pos.x", "list[2].x". A segment's index counts only when it is
// an unsigned decimal ("+" allowed) closing the segment; any other bracket text leaves the
// segment meaning its bare member name.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type.hpp"
#include "xtypes/dynamic_value.hpp"

namespace zorvane::ffi {

// The member the path's first segment names, which the path's value lies in.
std::string_view first_member_name(std::string_view path);

// The value at the NUL-terminated path, found in place by one pass over the text that also
// tells an ASCII text from one to check in full as UTF-8: none when the text is not UTF-8
// (whatever the path reaches), else the value, null when a member is absent, a later segment
// meets a value that is no structure, or an index meets no sequence or array or lies past its
// end. `first`, when not null, is the
// member of `data`'s own structure named by `first_member_name(path)`. An element of a packed
// list has no value object: it is made in `scratch`, which the answer then points to.
std::optional<const xtypes::DynamicValue*> resolve_member_path(
    const xtypes::DynamicData& data, const xtypes::MemberDescriptor* first, const char* path,
    std::optional<xtypes::DynamicValue>& scratch);

// The bytes a scan of a path stops at, by what they end: the path (NUL), a plain segment (".")
// or the plain part of one ("[" and every byte above ASCII); 0 for the others.
enum PathStop : std::uint8_t { kNoStop, kEndOfPath, kEndOfSegment, kEndOfPlain };
inline constexpr std::array<std::uint8_t, 256> kPathStops = [] {
  std::array<std::uint8_t, 256> stops{};
  stops['\0'] = kEndOfPath;
  stops['.'] = kEndOfSegment;
  stops['['] = kEndOfPlain;
  for (std::size_t byte = 0x80; byte < stops.size(); ++byte) stops[byte] = kEndOfPlain;
  return stops;
}();

// How far the walk of a path's plain segments went: `rest` null when it reached the path's
// end, with `value` what the path names (null when absent); else `rest` is where it stopped,
// in `data` (null when the path goes on past an absent value or one that is no structure).
struct PlainWalk {
  const xtypes::DynamicValue* value = nullptr;
  const xtypes::DynamicData* data = nullptr;
  const char* rest = nullptr;
};

// The walk of the path's leading plain segments: ASCII names of at most
// `PackedName::kMaxSize` bytes, no index, each a member of a structure with packed names, found
// by the name packed as it is scanned, the value read in its slot. Inline, so that the reads
// of the most common paths make no call (GCC calls it in large units otherwise);
// `finish_member_path` answers the rest.
[[gnu::always_inline]] inline PlainWalk walk_plain_segments(const xtypes::DynamicData& data,
                                                            const char* path) {
  const char* at = path;
  const xtypes::DynamicData* current = &data;
  while (true) {
    const auto* members = current->struct_descriptor();
    if (members == nullptr || !members->packed_names_made) return {nullptr, current, at};
    const char* start = at;
    std::uint64_t packed = 0;
    unsigned shift = 0;
    std::uint8_t stop;
    for (unsigned char byte; (stop = kPathStops[byte = static_cast<unsigned char>(*at)]) == kNoStop;
         ++at, shift += 8) {
      packed |= std::uint64_t{byte} << (shift & 63);
    }
    const auto size = static_cast<std::size_t>(at - start);
    if (stop == kEndOfPlain || size > xtypes::PackedName::kMaxSize)
      return {nullptr, current, start};
    const std::uint32_t slot =
        members->find_slot_by_packed_name({packed, static_cast<std::uint32_t>(size)});
    if (slot == xtypes::StructDescriptor::kNoSlot) return {nullptr, current, start};
    const xtypes::DynamicValue* reached = current->own_value(slot);
    if (stop == kEndOfPath) return {reached, nullptr, nullptr};
    ++at;
    current = reached == nullptr ? nullptr : reached->struct_data();
    if (current == nullptr) return {nullptr, nullptr, at};
  }
}

// The answer of `resolve_member_path` for the path whose plain walk went as far as `plain`.
std::optional<const xtypes::DynamicValue*> finish_member_path(
    const PlainWalk& plain, const char* path, std::optional<xtypes::DynamicValue>& scratch);

}  // namespace zorvane::ffi
