/*
 * Splits an older-layout type-object value into the payloads of its XCDR1 parameters, then scans
 * each payload for strings that look like type names. `parse` settles the byte order, by the
 * leading header or by trial, and that same order serves both the split and the scan. The scan is
 * a heuristic over 4-byte steps, with one `seen` set shared by the whole value, so its results are
 * candidates and not decoded fields.
 */
#include "xtypes/type_object_v1.hpp"

#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <unordered_set>

#include "serialize/byte_order.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"

namespace zorvane::xtypes {
namespace {

using serialize::cdr::ParameterHeader;
using serialize::cdr::Xcdr1Reader;

// Tested after each push, so 1024 members pass and the 1025th fails.
constexpr std::size_t kMaxMembers = 1024;
// A name's length word counts its final zero.
constexpr std::uint32_t kMinNameLength = 2;
// With the zero counted, the longest accepted name has 255 characters.
constexpr std::uint32_t kMaxNameLength = 256;

bool is_name_start(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The name whose length word is at `p`, if the bytes there look like one.
std::optional<std::string_view> name_at(std::span<const std::uint8_t> member, std::size_t p,
                                        bool little_endian) {
  // The load is not bounds-checked here: the caller must leave at least 4 bytes at `p`.
  const auto w =
      serialize::load_value<std::uint32_t>(member.data() + p, serialize::needs_swap(little_endian));
  if (w < kMinNameLength || w > kMaxNameLength) return std::nullopt;
  if (std::uint64_t{p} + 4 + w > member.size()) return std::nullopt;
  auto text = member.subspan(p + 4, w);
  if (text.back() != 0 || !is_name_start(text.front())) return std::nullopt;
  // A space, control byte or inner zero rejects the text, while `::` passes.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] < 0x21 || text[i] > 0x7e) return std::nullopt;
  }
  return std::string_view(reinterpret_cast<const char*>(text.data()), text.size() - 1);
}

void collect_names(std::span<const std::uint8_t> member, bool little_endian,
                   std::vector<std::string>& names, std::unordered_set<std::string>& seen) {
  std::size_t p = 0;
  // The size test comes first because `size() - 4` would wrap for a shorter member.
  while (member.size() >= 4 && p <= member.size() - 4) {
    auto name = name_at(member, p, little_endian);
    if (!name) {
      p += 4;
      continue;
    }
    // For `Foo` at 0 the next position is (0 + 4 + 3 + 1 + 3) & ~3 = 8.
    if (seen.emplace(*name).second) names.emplace_back(*name);
    // Past the final zero, to the next multiple of 4.
    p = (p + 4 + name->size() + 1 + 3) & ~std::size_t{3};
  }
}

}  // namespace

serialize::SerializeResult<std::vector<std::vector<std::uint8_t>>> TypeObjectV1::decode_members(
    std::span<const std::uint8_t> bytes, bool little_endian) {
  Xcdr1Reader in(bytes, serialize::needs_swap(little_endian));
  std::vector<std::vector<std::uint8_t>> members;
  while (in.remaining() >= 4) {
    auto header = in.read_parameter_header();
    // Ending here is no failure: the members read so far are kept.
    if (!header || header->form == ParameterHeader::Form::ListEnd) break;
    if (!in.fits(header->length, 1)) {
      return serialize::deserialization_failure(
          fmt::format("v1 TypeObject: member length {} overruns payload (little_endian={})",
                      header->length, little_endian));
    }
    auto value = in.read_octets(header->length);
    if (!value) break;  // cannot happen after the check above
    members.push_back(std::move(*value));
    if (members.size() > kMaxMembers)
      return serialize::deserialization_failure("v1 TypeObject: too many members");
  }
  if (members.empty())
    return serialize::deserialization_failure("v1 TypeObject: no members decoded");
  return members;
}

serialize::SerializeResult<std::pair<TypeObjectV1, std::size_t>> TypeObjectV1::parse(
    std::span<const std::uint8_t> value) {
  TypeObjectV1 object;
  serialize::SerializeResult<std::vector<std::vector<std::uint8_t>>> members;
  // Read as big-endian whatever the payload's order; a value under 4 bytes gets 0xffff and so
  // counts as having no header.
  const unsigned id = value.size() >= 4 ? serialize::load_value<std::uint16_t>(
                                              value.data(), serialize::needs_swap(false))
                                        : 0xffff;
  if (id <= 3) {
    object.little_endian = (id & 1) != 0;
    members = decode_members(value.subspan(4), object.little_endian);
  } else {
    members = decode_members(value, true);
    // `members` is replaced only when big-endian succeeds, so if both orders fail the
    // little-endian error is the one returned.
    if (!members) {
      auto big = decode_members(value, false);
      if (big) {
        object.little_endian = false;
        members = std::move(big);
      }
    }
  }
  if (!members) return tl::unexpected(std::move(members.error()));

  std::unordered_set<std::string> seen;
  for (const auto& member : *members) {
    collect_names(member, object.little_endian, object.type_names, seen);
  }
  object.raw.assign(value.begin(), value.end());
  return std::pair(std::move(object), value.size());
}

}  // namespace zorvane::xtypes
