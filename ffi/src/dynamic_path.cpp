#include "dynamic_path.hpp"

#include <cstdint>

#include "common/utf.hpp"

namespace zorvane::ffi {

using xtypes::DynamicData;
using xtypes::DynamicValue;
using ValueKind = xtypes::DynamicValueKind;

namespace {

struct Segment {
  std::string_view name;
  std::optional<std::uint64_t> index;
};

// "+"? digits, fitting in 64 bits; anything else is no index.
std::optional<std::uint64_t> index_of(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The segment `text`, whose first "[" is at `open` (npos for none).
Segment segment_of(std::string_view text, std::size_t open) {
  if (open == std::string_view::npos) return {text, std::nullopt};
  const std::string_view name = text.substr(0, open);
  if (text.back() != ']' || text.size() < open + 2) return {name, std::nullopt};
  return {name, index_of(text.substr(open + 1, text.size() - open - 2))};
}

// The element `index` of the list `value` is; null when it is no sequence or array or is
// shorter.
const DynamicValue* element_of(const DynamicValue& value, std::uint64_t index,
                               std::optional<DynamicValue>& scratch) {
  const auto* list = value.kind() == ValueKind::Sequence ? value.get_if<ValueKind::Sequence>()
                                                         : value.get_if<ValueKind::Array>();
  if (list == nullptr || index >= list->size()) return nullptr;
  if (const auto* objects = list->value_objects()) return &(*objects)[index];
  auto element = list->get(index);
  if (!element) return nullptr;
  return &scratch.emplace(std::move(*element));
}

// The segment from `start` whose first stop `at` is a bracket or a byte above ASCII: the rest
// of it scanned the same way, `at` left at its end and `ascii` cleared for such a byte. A call
// of its own, so that the scan of a plain segment saves none of the registers it needs.
[[gnu::noinline]] Segment rest_of_segment(const char* start, const char*& at, bool& ascii) {
  const char* open = nullptr;
  for (char c = *at; c != '\0' && c != '.'; c = *at) {
    if (c != '[') {
      ascii = false;
    } else if (open == nullptr) {
      open = at;
    }
    ++at;
    while (!kPathStops[static_cast<unsigned char>(*at)]) ++at;
  }
  const std::string_view text(start, static_cast<std::size_t>(at - start));
  return open == nullptr ? Segment{text, std::nullopt}
                         : segment_of(text, static_cast<std::size_t>(open - start));
}

// The value of the member named `name`: by `packed` (the name packed, null when it does not fit)
// in the packed names of a small structure, with no call and no name text read; else as
// `get_value` finds it.
const DynamicValue* member_named(const DynamicData& data, std::string_view name,
                                 const xtypes::PackedName* packed) {
  if (const auto* members = data.struct_descriptor(); members != nullptr && packed != nullptr) {
    if (const auto* member = members->find_member_by_packed_name(*packed)) {
      return data.own_value(member->slot);
    }
  }
  return data.get_value(name);
}

// What a walk that stopped at `at` leaves: none when the text is not UTF-8 (`ascii` tells
// whether what came before was all ASCII), else null, whatever lies after `at`.
[[gnu::noinline]] std::optional<const DynamicValue*> checked_rest(const char* at, bool ascii,
                                                                  const char* path) {
  for (; *at != '\0'; ++at) ascii = ascii && static_cast<unsigned char>(*at) < 0x80;
  if (!ascii && !common::is_valid_utf8(path)) return std::nullopt;
  return nullptr;
}

// The walk of every path form from `at` in `data` (the text before it all ASCII), as
// `resolve_member_path` answers. A call of its own, so that the plain walk inlined before it
// saves none of the registers this one needs.
[[gnu::noinline]] std::optional<const DynamicValue*> walk(const DynamicData& data,
                                                          const xtypes::MemberDescriptor* first,
                                                          const char* path, const char* at,
                                                          std::optional<DynamicValue>& scratch) {
  // Paths are mostly ASCII names: the segments are split by a scan that stops only at the
  // bytes that matter, and only a text with a byte above ASCII goes through the full UTF-8
  // check.
  bool ascii = true;
  const DynamicData* current = &data;
  const DynamicValue* reached = nullptr;
  while (true) {
    const char* start = at;
    // The bytes up to the first stop packed on the way, as `PackedName::of` packs them.
    std::uint64_t packed = 0;
    unsigned shift = 0;
    for (unsigned char byte; !kPathStops[byte = static_cast<unsigned char>(*at)];
         ++at, shift += 8) {
      packed |= std::uint64_t{byte} << (shift & 63);
    }
    const auto prefix = static_cast<std::size_t>(at - start);
    Segment segment{std::string_view(start, prefix), std::nullopt};
    if (*at != '\0' && *at != '.') segment = rest_of_segment(start, at, ascii);
    // The packed bytes are the name's when it ends at the first stop and fits.
    const xtypes::PackedName packed_name{packed, static_cast<std::uint32_t>(prefix)};
    const bool fits = segment.name.size() == prefix && prefix <= xtypes::PackedName::kMaxSize;
    reached = first != nullptr
                  ? current->member_value(*first)
                  : member_named(*current, segment.name, fits ? &packed_name : nullptr);
    first = nullptr;
    if (reached != nullptr && segment.index)
      reached = element_of(*reached, *segment.index, scratch);
    if (reached == nullptr || *at == '\0') break;
    ++at;
    current = reached->struct_data();
    if (current == nullptr) {
      reached = nullptr;
      break;
    }
  }
  // What the walk did not reach is still checked.
  if (reached == nullptr) return checked_rest(at, ascii, path);
  if (!ascii && !common::is_valid_utf8(path)) return std::nullopt;
  return reached;
}

}  // namespace

std::string_view first_member_name(std::string_view path) {
  const std::string_view text = path.substr(0, path.find('.'));
  return segment_of(text, text.find('[')).name;
}

std::optional<const DynamicValue*> resolve_member_path(const DynamicData& data,
                                                       const xtypes::MemberDescriptor* first,
                                                       const char* path,
                                                       std::optional<DynamicValue>& scratch) {
  if (first != nullptr) return walk(data, first, path, path, scratch);
  return finish_member_path(walk_plain_segments(data, path), path, scratch);
}

std::optional<const DynamicValue*> finish_member_path(const PlainWalk& plain, const char* path,
                                                      std::optional<DynamicValue>& scratch) {
  // What the plain walk met was ASCII.
  if (plain.rest == nullptr) return plain.value;
  if (plain.data == nullptr) return checked_rest(plain.rest, true, path);
  return walk(*plain.data, nullptr, path, plain.rest, scratch);
}

}  // namespace zorvane::ffi
