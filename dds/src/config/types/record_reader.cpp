/*
 * Pulls scalars, kinds and whole records out of a ValueSource. A reader takes the head of the next
 * value, checks its type and then, for a map or an array, walks the contents until the source
 * reports the end. Records are filled through an untyped pointer by the member table, whose order
 * fixes both the array positions and the bits that mark members as seen. The first error ends the
 * read, and the record may be partly filled by then.
 */
#include "config/types/record_reader.hpp"

#include <limits>

#include <fmt/format.h>

namespace zorvane::config::types {

namespace {

template <class Int>
ReadResult<Int> read_integer(ValueSource& source, std::string_view expected) {
  auto head = source.next();
  if (!head) return tl::unexpected(std::move(head.error()));
  if (head->kind != ValueKind::Integer) return invalid_type(*head, expected);
  // The bounds are those of Int, so -1 read as u32 is an invalid value, while a float such as 5.0
  // was already refused above as an invalid type.
  const auto value =
      head->integer_within(std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max());
  if (!value) return invalid_value(*head, expected);
  return static_cast<Int>(*value);
}

}  // namespace

ReadResult<std::int32_t> read_i32(ValueSource& source) {
  return read_integer<std::int32_t>(source, "i32");
}

ReadResult<std::uint32_t> read_u32(ValueSource& source) {
  return read_integer<std::uint32_t>(source, "u32");
}

ReadResult<bool> read_bool(ValueSource& source) {
  auto head = source.next();
  if (!head) return tl::unexpected(std::move(head.error()));
  if (head->kind != ValueKind::Bool) return invalid_type(*head, "a boolean");
  return head->boolean;
}

ReadResult<std::string> read_string(ValueSource& source) {
  auto head = source.next();
  if (!head) return tl::unexpected(std::move(head.error()));
  if (head->kind != ValueKind::String) return invalid_type(*head, "a string");
  return std::string(head->text);
}

ReadResult<std::size_t> read_kind_index(ValueSource& source,
                                        std::span<const std::string_view> spellings) {
  auto position_of = [&](std::string_view text) -> ReadResult<std::size_t> {
    for (std::size_t i = 0; i < spellings.size(); ++i) {
      if (spellings[i] == text) return i;
    }
    return unknown_variant(text, spellings);
  };
  auto head = source.next();
  if (!head) return tl::unexpected(std::move(head.error()));
  if (head->kind == ValueKind::String) return position_of(head->text);
  if (head->kind != ValueKind::Object) return invalid_type(*head, "string or map");
  const ValueHead map = *head;
  auto key = source.next_key();
  if (!key) return tl::unexpected(std::move(key.error()));
  if (!*key) return invalid_value(map, "map with a single key");
  // The spelling is checked before the value, so an unknown key is reported even when its value is
  // wrong too. The result is an index and does not depend on the key's text once the source moves
  // on.
  auto position = position_of(**key);
  if (!position) return position;
  auto value = source.next();
  if (!value) return tl::unexpected(std::move(value.error()));
  bool unit = value->kind == ValueKind::Null;
  // Asking for a key here also consumes the end of the inner {}. Without that, the next_key below
  // would answer for the inner map instead of the outer one.
  if (value->kind == ValueKind::Object && source.empty_object_as_null()) {
    auto inner = source.next_key();
    if (!inner) return tl::unexpected(std::move(inner.error()));
    unit = !inner->has_value();
  }
  if (!unit) return invalid_type(*value, "null");
  // The outer map must end here; this read also leaves the source just past it for the caller.
  auto end = source.next_key();
  if (!end) return tl::unexpected(std::move(end.error()));
  if (*end) return invalid_value(map, "map with a single key");
  return position;
}

namespace {

const MemberReader* find_member(std::span<const MemberReader> members, std::string_view key,
                                std::size_t& index) {
  // Without a match, index ends up equal to the member count, so it is usable only when the result
  // is not null.
  for (index = 0; index < members.size(); ++index) {
    if (members[index].key == key) return &members[index];
  }
  return nullptr;
}

ReadStatus read_object(ValueSource& source, std::span<const MemberReader> members, void* record) {
  std::uint64_t seen = 0;
  while (true) {
    auto key = source.next_key();
    if (!key) return tl::unexpected(std::move(key.error()));
    if (!*key) break;
    std::size_t index = 0;
    const MemberReader* member = find_member(members, **key, index);
    if (member == nullptr) {
      if (auto skipped = source.skip(); !skipped) return skipped;
      continue;
    }
    // Member 2 gets bit 4, for example. A shift by 64 or more is undefined, so a table may hold at
    // most 64 members; shape() asserts this, but a direct call of read_record_into has to respect
    // it itself.
    const std::uint64_t bit = std::uint64_t{1} << index;
    if (seen & bit) return duplicate_field(member->key);
    seen |= bit;
    if (auto read = member->read(source, record); !read) return read;
  }
  // Only Required members are refused when left out; the others keep what the record held before
  // the read.
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!(seen & (std::uint64_t{1} << i)) && members[i].absence == Absence::Required) {
      return missing_field(members[i].key);
    }
  }
  return {};
}

ReadStatus read_array(ValueSource& source, std::string_view name,
                      std::span<const MemberReader> members, void* record) {
  std::size_t given = 0;
  while (true) {
    auto more = source.next_element();
    if (!more) return tl::unexpected(std::move(more.error()));
    if (!*more) break;
    if (given == members.size()) {
      // The count of the error is the whole array's.
      std::size_t total = given;
      // The surplus element is already announced, hence the test at the end. With 9 members and 11
      // elements, total goes from 9 to 10 to 11 and the error says 11.
      do {
        if (auto skipped = source.skip(); !skipped) return skipped;
        ++total;
        more = source.next_element();
        if (!more) return tl::unexpected(std::move(more.error()));
      } while (*more);
      return invalid_length(total, "fewer elements in array");
    }
    if (auto read = members[given].read(source, record); !read) return read;
    ++given;
  }
  // Missing elements are accepted only if each of them may be left off the end. Four elements for
  // the nine members of a profile give "invalid length 4, expected struct QosProfile with 9
  // elements".
  for (std::size_t i = given; i < members.size(); ++i) {
    const Absence absence = members[i].absence;
    if (absence == Absence::Required || absence == Absence::Optional) {
      return invalid_length(given, fmt::format("struct {} with {} elements", name, members.size()));
    }
  }
  return {};
}

}  // namespace

// The record must be of the type the members were built for. The name serves only the error texts.
ReadStatus read_record_into(ValueSource& source, std::string_view name,
                            std::span<const MemberReader> members, void* record) {
  auto head = source.next();
  if (!head) return tl::unexpected(std::move(head.error()));
  if (head->kind == ValueKind::Object) return read_object(source, members, record);
  if (head->kind == ValueKind::Array) return read_array(source, name, members, record);
  return invalid_type(*head, fmt::format("struct {}", name));
}

}  // namespace zorvane::config::types
