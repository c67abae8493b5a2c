/*
 * Builds, compares and renders the serialization layer's error value. Factories store a scalar
 * detail in the number, or a text or pair of hashes in the payload. The accessors look at the kind
 * before they touch the payload, because one string serves both texts and raw hash bytes. Both
 * renderings go through those accessors and the table of names, so a new kind needs a name and a
 * case here as well as its enumerator.
 */
#include "serialize/error.hpp"

#include <fmt/format.h>

#include "common/debug_format.hpp"

namespace zorvane::serialize {

namespace {

// Indexed by the enumerator's numeric value, so the entries must keep the order of `Kind`:
// `InvalidMemberId` is 13 and finds the fourteenth name. An enumerator inserted in the middle
// needs its name at the same place.
constexpr std::string_view kNames[] = {
    "InsufficientData",     "InvalidEncapsulation",    "InvalidString",
    "InvalidCharacter",     "InvalidWideCharacter",    "SerializationError",
    "DeserializationError", "InvalidExtensibility",    "InvalidMemberHeader",
    "TypeHashMismatch",     "InvalidEnumDiscriminant", "InvalidUnionDiscriminant",
    "SliceConversionError", "InvalidMemberId",
};

// The bytes come out as decimal numbers, so a hash starting 0x01, 0xff prints as "[1, 255, ...".
std::string hash_list(const SerializeError::TypeHash& hash) {
  return fmt::format("[{}]", fmt::join(hash.begin(), hash.end(), ", "));
}

}  // namespace

std::string_view kind_name(SerializeError::Kind kind) {
  return kNames[static_cast<std::size_t>(kind)];
}

SerializeError SerializeError::invalid_encapsulation(std::uint16_t id) {
  return SerializeError(Kind::InvalidEncapsulation, id);
}
SerializeError SerializeError::serialization(std::string text) {
  return SerializeError(Kind::SerializationError, 0,
                        std::make_shared<const std::string>(std::move(text)));
}
SerializeError SerializeError::deserialization(std::string text) {
  return SerializeError(Kind::DeserializationError, 0,
                        std::make_shared<const std::string>(std::move(text)));
}
// Both hashes share one string: bytes 0 to 13 are the expected one, 14 to 27 the received one. The
// two hash accessors rely on this order. Zero bytes survive, since the string is built from
// iterator ranges and not from a C string.
SerializeError SerializeError::type_hash_mismatch(const TypeHash& expected,
                                                  const TypeHash& received) {
  std::string bytes(expected.begin(), expected.end());
  bytes.append(received.begin(), received.end());
  return SerializeError(Kind::TypeHashMismatch, 0,
                        std::make_shared<const std::string>(std::move(bytes)));
}
// A negative value wraps into the unsigned number, -1 becoming 4294967295; the renderings cast it
// back to signed before printing.
SerializeError SerializeError::invalid_enum_discriminant(std::int32_t value) {
  return SerializeError(Kind::InvalidEnumDiscriminant, static_cast<std::uint32_t>(value));
}
SerializeError SerializeError::invalid_union_discriminant(std::int32_t value) {
  return SerializeError(Kind::InvalidUnionDiscriminant, static_cast<std::uint32_t>(value));
}
SerializeError SerializeError::invalid_member_id(std::uint32_t id) {
  return SerializeError(Kind::InvalidMemberId, id);
}

// The view points into the shared payload, so it is valid only while this error or a copy of it
// still holds that string.
std::string_view SerializeError::text() const {
  if ((kind_ == Kind::SerializationError || kind_ == Kind::DeserializationError) && payload_) {
    return *payload_;
  }
  return {};
}

// For other kinds the answer is fourteen zero bytes, not a failure, so check `kind()` first.
SerializeError::TypeHash SerializeError::expected_hash() const {
  TypeHash hash{};
  if (kind_ == Kind::TypeHashMismatch && payload_) {
    std::copy_n(payload_->begin(), hash.size(), hash.begin());
  }
  return hash;
}

SerializeError::TypeHash SerializeError::received_hash() const {
  TypeHash hash{};
  if (kind_ == Kind::TypeHashMismatch && payload_) {
    // Skips the expected hash, which takes up the first 14 bytes.
    std::copy_n(payload_->begin() + hash.size(), hash.size(), hash.begin());
  }
  return hash;
}

std::string SerializeError::to_string() const {
  auto signed_number = static_cast<std::int32_t>(number_);
  switch (kind_) {
    case Kind::InsufficientData:
      return "Insufficient data for operation";
    case Kind::InvalidEncapsulation:
      return fmt::format("Invalid encapsulation ID: 0x{:04X}", number_);
    case Kind::InvalidString:
      return "Invalid UTF-8 string in data";
    case Kind::InvalidCharacter:
      return "Invalid character in data";
    case Kind::InvalidWideCharacter:
      return "Invalid wide character in data";
    case Kind::SerializationError:
      return fmt::format("Serialization error: {}", text());
    case Kind::DeserializationError:
      return fmt::format("Deserialization error: {}", text());
    case Kind::InvalidExtensibility:
      return "Invalid extensibility";
    case Kind::InvalidMemberHeader:
      return "Invalid member header";
    case Kind::TypeHashMismatch:
      return fmt::format("Type hash mismatch: expected {}, got {}", hash_list(expected_hash()),
                         hash_list(received_hash()));
    case Kind::InvalidEnumDiscriminant:
      return fmt::format("Invalid enum discriminant: {}", signed_number);
    case Kind::InvalidUnionDiscriminant:
      return fmt::format("Invalid union discriminant: {}", signed_number);
    case Kind::SliceConversionError:
      return "Slice conversion error";
    case Kind::InvalidMemberId:
      // Unpadded lowercase hex: the smallest refused id, 2^28, prints as 0x10000000.
      return fmt::format("EMHEADER member_id exceeds 28 bits: 0x{:x}", number_);
  }
  // Reached only by a value that is no enumerator. With no `default` above, a compiler can warn
  // about a kind left without a case.
  return {};
}

// Numbers are decimal here, unlike the hex of `to_string`: encapsulation 10 gives
// "InvalidEncapsulation(10)" rather than "0x000A".
std::string SerializeError::debug_string() const {
  std::string name(kind_name(kind_));
  switch (kind_) {
    case Kind::InvalidEncapsulation:
    case Kind::InvalidMemberId:
      return fmt::format("{}({})", name, number_);
    case Kind::InvalidEnumDiscriminant:
    case Kind::InvalidUnionDiscriminant:
      return fmt::format("{}({})", name, static_cast<std::int32_t>(number_));
    case Kind::SerializationError:
    case Kind::DeserializationError:
      return fmt::format("{}({})", name, common::quoted_literal(text()));
    case Kind::TypeHashMismatch:
      return fmt::format("{}({}, {})", name, hash_list(expected_hash()),
                         hash_list(received_hash()));
    default:
      return name;
  }
}

bool operator==(const SerializeError& a, const SerializeError& b) {
  if (a.kind_ != b.kind_ || a.number_ != b.number_) return false;
  // With a payload missing on either side, comparing the pointers gives true only when both are
  // null, and keeps the next line from dereferencing null.
  if (!a.payload_ || !b.payload_) return a.payload_ == b.payload_;
  // Compares contents, so errors built separately from the same text are equal.
  return *a.payload_ == *b.payload_;
}

}  // namespace zorvane::serialize
