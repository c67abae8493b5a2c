#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace zorvane::serialize {

// The one error of the serialization layer. Kept small (the payload text lives behind a
// shared pointer) because every primitive read answers a result holding it.
class SerializeError {
 public:
  enum class Kind : std::uint8_t {
    InsufficientData,
    InvalidEncapsulation,
    InvalidString,
    InvalidCharacter,
    InvalidWideCharacter,
    SerializationError,
    DeserializationError,
    InvalidExtensibility,
    InvalidMemberHeader,
    TypeHashMismatch,
    InvalidEnumDiscriminant,
    InvalidUnionDiscriminant,
    SliceConversionError,
    InvalidMemberId,
  };
  using TypeHash = std::array<std::uint8_t, 14>;

  static SerializeError insufficient_data() { return SerializeError(Kind::InsufficientData); }
  static SerializeError invalid_encapsulation(std::uint16_t id);
  static SerializeError invalid_string() { return SerializeError(Kind::InvalidString); }
  static SerializeError invalid_character() { return SerializeError(Kind::InvalidCharacter); }
  static SerializeError invalid_wide_character() {
    return SerializeError(Kind::InvalidWideCharacter);
  }
  static SerializeError serialization(std::string text);
  static SerializeError deserialization(std::string text);
  static SerializeError invalid_extensibility() {
    return SerializeError(Kind::InvalidExtensibility);
  }
  static SerializeError invalid_member_header() {
    return SerializeError(Kind::InvalidMemberHeader);
  }
  static SerializeError type_hash_mismatch(const TypeHash& expected, const TypeHash& received);
  static SerializeError invalid_enum_discriminant(std::int32_t value);
  static SerializeError invalid_union_discriminant(std::int32_t value);
  static SerializeError slice_conversion() { return SerializeError(Kind::SliceConversionError); }
  static SerializeError invalid_member_id(std::uint32_t id);

  Kind kind() const { return kind_; }
  // The representation identifier, member id or (as two's complement) discriminant.
  std::uint32_t number() const { return number_; }
  // The text of `SerializationError` and `DeserializationError`; empty otherwise.
  std::string_view text() const;
  TypeHash expected_hash() const;
  TypeHash received_hash() const;

  // Display form, e.g. "Insufficient data for operation", "Invalid encapsulation ID: 0x000A".
  std::string to_string() const;
  // Diagnostic form: the variant name, with its payload in parentheses when it has one.
  std::string debug_string() const;

  friend bool operator==(const SerializeError& a, const SerializeError& b);

 private:
  explicit SerializeError(Kind kind, std::uint32_t number = 0,
                          std::shared_ptr<const std::string> payload = nullptr)
      : kind_(kind), number_(number), payload_(std::move(payload)) {}

  Kind kind_;
  std::uint32_t number_;
  // Text of the two text variants, or the 28 bytes of the two hashes.
  std::shared_ptr<const std::string> payload_;
};

std::string_view kind_name(SerializeError::Kind kind);

template <class T>
using SerializeResult = tl::expected<T, SerializeError>;

inline tl::unexpected<SerializeError> insufficient_data() {
  return tl::unexpected(SerializeError::insufficient_data());
}

// A failed read with a decoder's own text (kind `DeserializationError`, `text()` is `text`).
inline tl::unexpected<SerializeError> deserialization_failure(std::string text) {
  return tl::unexpected(SerializeError::deserialization(std::move(text)));
}

}  // namespace zorvane::serialize
