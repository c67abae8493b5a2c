#pragma once

// How every configuration record is read, written once: a record is described by its name
// and its members in declaration order (key, field, reader, absence rule); the one algorithm
// reads it in object form (keys in the source's order, unknown keys skipped, a repeated key
// refused) or array form (members by position). Scalars, lists, optional values and kinds
// have one reader each. Everything works on any `ValueSource`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "config/types/value_source.hpp"

namespace zorvane::config::types {

// The read operation of each configuration record and kind, specialised by its file.
template <class T>
ReadResult<T> deserialize(ValueSource& source);

ReadResult<std::int32_t> read_i32(ValueSource& source);
ReadResult<std::uint32_t> read_u32(ValueSource& source);
ReadResult<bool> read_bool(ValueSource& source);
ReadResult<std::string> read_string(ValueSource& source);

// A kind: one of `spellings` as a string, or as the one key of a map whose value is null
// (or {} inside a named entity QoS record); answers the spelling's position.
ReadResult<std::size_t> read_kind_index(ValueSource& source,
                                        std::span<const std::string_view> spellings);

// The spellings of a kind in declaration order, specialised beside each kind: a member's
// position is its identity.
template <class Kind>
struct KindSpellings;

template <class Kind>
ReadResult<Kind> read_kind(ValueSource& source) {
  auto index = read_kind_index(source, KindSpellings<Kind>::value);
  if (!index) return tl::unexpected(std::move(index.error()));
  return static_cast<Kind>(*index);
}

template <class T>
ReadResult<T> read_as(ValueSource& source);

// A sequence whose every element reads as T, by default with the reader of its type.
template <class T, ReadResult<T> (*ReadElement)(ValueSource&) = &read_as<T>>
ReadResult<std::vector<T>> read_list(ValueSource& source) {
  auto head = source.next();
  if (!head) return tl::unexpected(std::move(head.error()));
  if (head->kind != ValueKind::Array) return invalid_type(*head, "a sequence");
  std::vector<T> out;
  while (true) {
    auto more = source.next_element();
    if (!more) return tl::unexpected(std::move(more.error()));
    if (!*more) return out;
    auto element = ReadElement(source);
    if (!element) return tl::unexpected(std::move(element.error()));
    out.push_back(std::move(*element));
  }
}

// Null holds nothing; any other value reads as T.
template <class T>
ReadResult<std::optional<T>> read_optional(ValueSource& source) {
  auto head = source.peek();
  if (!head) return tl::unexpected(std::move(head.error()));
  if ((*head)->kind == ValueKind::Null) {
    (void)source.next();
    return std::optional<T>();
  }
  auto value = read_as<T>(source);
  if (!value) return tl::unexpected(std::move(value.error()));
  return std::optional<T>(std::move(*value));
}

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The reader a field of type T takes unless its member names another one.
template <class T>
ReadResult<T> read_as(ValueSource& source) {
  if constexpr (std::is_same_v<T, std::int32_t>) {
    return read_i32(source);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return read_u32(source);
  } else if constexpr (std::is_same_v<T, bool>) {
    return read_bool(source);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return read_string(source);
  } else if constexpr (IsVector<T>::value) {
    return read_list<typename T::value_type>(source);
  } else if constexpr (IsOptional<T>::value) {
    return read_optional<typename T::value_type>(source);
  } else if constexpr (std::is_enum_v<T>) {
    return read_kind<T>(source);
  } else {
    return deserialize<T>(source);
  }
}

// What a member left out becomes. Required: refused in both forms. Optional: holds nothing
// when left out of a map or given null, but its array element must be there. Defaulted: left
// out of a map or off the end of an array it keeps the record's default; null is refused by
// its reader. OptionalOrDefaulted: may be left out anywhere and null holds nothing.
enum class Absence : std::uint8_t { Required, Optional, Defaulted, OptionalOrDefaulted };

// A member with its record's type erased, so that one algorithm reads every record.
struct MemberReader {
  std::string_view key;
  Absence absence;
  ReadStatus (*read)(ValueSource& source, void* record);
};

template <class Pointer>
struct FieldOf;
template <class Record, class Field>
struct FieldOf<Field Record::*> {
  using RecordType = Record;
  using FieldType = Field;
};

template <auto Field, auto Read>
ReadStatus read_field(ValueSource& source, void* record) {
  using Record = typename FieldOf<decltype(Field)>::RecordType;
  auto value = Read(source);
  if (!value) return tl::unexpected(std::move(value.error()));
  static_cast<Record*>(record)->*Field = std::move(*value);
  return {};
}

template <class Record>
struct Member {
  MemberReader reader;
};

// A member whose field reads with `Read`, by default the reader of its type.
template <auto Field, auto Read = &read_as<typename FieldOf<decltype(Field)>::FieldType>>
constexpr Member<typename FieldOf<decltype(Field)>::RecordType> member(
    std::string_view key, Absence absence = Absence::Defaulted) {
  return {{key, absence, &read_field<Field, Read>}};
}

template <class Record, std::size_t N>
struct RecordShape {
  std::string_view name;  // the type name of "struct <name>"
  std::array<MemberReader, N> members;
  Record (*defaults)();  // the record before any member is read
};

template <class Record>
Record value_initialised() {
  return Record{};
}

template <class Record, class... Members>
constexpr RecordShape<Record, sizeof...(Members)> shape(std::string_view name, Members... members) {
  static_assert((std::is_same_v<Members, Member<Record>> && ...));
  static_assert(sizeof...(Members) <= 64, "the reader marks seen members in 64 bits");
  return {name, {members.reader...}, &value_initialised<Record>};
}

// The same, with defaults that are computed when the record is read (from the environment).
template <class Record, class... Members>
constexpr RecordShape<Record, sizeof...(Members)> shape_with_defaults(std::string_view name,
                                                                      Record (*defaults)(),
                                                                      Members... members) {
  auto out = shape<Record>(name, members...);
  out.defaults = defaults;
  return out;
}

ReadStatus read_record_into(ValueSource& source, std::string_view name,
                            std::span<const MemberReader> members, void* record);

template <class Record, std::size_t N>
ReadResult<Record> read_record(ValueSource& source, const RecordShape<Record, N>& shape) {
  Record record = shape.defaults();
  if (auto read = read_record_into(source, shape.name, shape.members, &record); !read) {
    return tl::unexpected(std::move(read.error()));
  }
  return record;
}

}  // namespace zorvane::config::types
