/*
 * Converts liveliness messages to and from a fixed-layout payload and answers filter questions
 * about their fields. Writing and reading share one set of offsets, so the layout has to change
 * for both at once. The filter functions split a dotted path and pass whatever follows `kind.` to
 * the kind's own functions. They tell known names from unknown ones, but no path yields a value.
 */
#include "builtin/topic/participant_message_data.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "fatal.hpp"
#include "serialize/byte_order.hpp"

namespace zorvane::builtin::topic {

namespace sql = zorvane::infrastructure;
using infrastructure::DdsResult;

namespace {

// Offsets of the liveliness payload.
constexpr std::size_t kPrefixOffset = 4;
// Each offset is the previous one plus the size of its field: 4 + 12 prefix octets = 16, + 4 kind
// octets = 20, + 4 length octets = 24. The last is also the size of the smallest valid payload.
constexpr std::size_t kKindOffset = 16;
constexpr std::size_t kLengthOffset = 20;
constexpr std::size_t kDataOffset = 24;

}  // namespace

serialize::SharedBytes ParticipantMessageData::to_bytes() const {
  // The length field has 32 bits; without this check the cast below would silently cut a larger
  // size.
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
    fatal("ParticipantMessageData: data of 2^32 octets or more");
  }
  const std::size_t n = data.size();
  // Five data octets need (4 - 1) % 4 = 3 more, for 32 in total; the outer modulo turns the 4 that
  // a multiple of four would give into 0.
  const std::size_t padding = (4 - n % 4) % 4;
  std::vector<std::uint8_t> out(kDataOffset + n + padding, 0);
  out[1] = 0x01;  // CDR little-endian; options stay zero
  std::copy(participant_guid_prefix.begin(), participant_guid_prefix.end(),
            out.begin() + kPrefixOffset);
  std::copy(kind.value.begin(), kind.value.end(), out.begin() + kKindOffset);
  serialize::store_value(out.data() + kLengthOffset, static_cast<std::uint32_t>(n),
                         serialize::needs_swap(true));
  std::copy(data.begin(), data.end(), out.begin() + kDataOffset);
  return serialize::SharedBytes(std::move(out));
}

serialize::SerializeResult<ParticipantMessageData> ParticipantMessageData::from_bytes(
    std::span<const std::uint8_t> bytes) {
  // This makes every fixed-offset read below stay in bounds and keeps the subtraction for
  // `available` from wrapping. Exactly 24 octets pass, as a message with empty data.
  if (bytes.size() < kDataOffset) {
    return serialize::deserialization_failure(
        fmt::format("ParticipantMessageData requires at least 24 bytes, got {}", bytes.size()));
  }
  // The identifier is read big-endian on every host, because it is what tells the byte order of
  // the length: octets 00 01 give 0x0001, little-endian.
  const auto id = serialize::load_value<std::uint16_t>(bytes.data(), serialize::needs_swap(false));
  if (id != 0x0000 && id != 0x0001) {
    return serialize::deserialization_failure(
        fmt::format("ParticipantMessageData: invalid encapsulation kind 0x{:04x}", id));
  }
  const bool little_endian = id == 0x0001;
  const std::uint32_t n = serialize::load_value<std::uint32_t>(
      bytes.data() + kLengthOffset, serialize::needs_swap(little_endian));
  // The length is checked against what the slice holds before anything is copied.
  const std::size_t available = bytes.size() - kDataOffset;
  // Comparing with the remainder avoids adding to an untested length. With 30 octets in all, 6 are
  // available: a length of 7 fails, while 5 is accepted and the last octet ignored.
  if (n > available) {
    return serialize::deserialization_failure(
        fmt::format("ParticipantMessageData: data field requires {} bytes, but only {} available",
                    n, available));
  }
  ParticipantMessageData message;
  std::copy_n(bytes.begin() + kPrefixOffset, message.participant_guid_prefix.size(),
              message.participant_guid_prefix.begin());
  std::copy_n(bytes.begin() + kKindOffset, message.kind.value.size(), message.kind.value.begin());
  message.data.assign(bytes.begin() + kDataOffset, bytes.begin() + kDataOffset + n);
  return message;
}

DdsResult<sql::SqlValue> ParticipantMessageDataKind::sql_field_value(sql::AnyValueRef value,
                                                                     std::string_view path) {
  // The pointer serves only as a type check, since no path reads the octets.
  if (value.get<ParticipantMessageDataKind>() == nullptr) return sql::sql_type_mismatch_error();
  if (path == "0") return sql::sql_unsupported_field_type_error();
  return sql::sql_field_not_found_error(path);
}

bool ParticipantMessageDataKind::sql_has_field(std::string_view path) { return path == "0"; }

DdsResult<sql::SqlValue> ParticipantMessageData::sql_field_value(sql::AnyValueRef value,
                                                                 std::string_view path) {
  const auto* message = value.get<ParticipantMessageData>();
  if (message == nullptr) return sql::sql_type_mismatch_error();
  const sql::FieldPath p = sql::split_field_path(path);
  if (p.nested) {
    // `kind.0` arrives at the kind as `0` and is refused as unsupported, while `kind.1` is
    // reported as not found.
    if (p.head == "kind") {
      return ParticipantMessageDataKind::sql_field_value(sql::AnyValueRef(message->kind), p.rest);
    }
    if (p.head == "participant_guid_prefix" || p.head == "data") {
      return sql::sql_no_nested_field_error(p.rest);
    }
    return sql::sql_not_nested_type_error(p.head);
  }
  if (path == "participant_guid_prefix" || path == "kind") {
    return sql::sql_unsupported_field_type_error();
  }
  if (path == "data") return sql::sql_octet_list_error();
  return sql::sql_field_not_found_error(path);
}

// Has to accept the same names that `sql_field_value` recognises; `data` and `kind.0` are true
// here although reading them gives an error.
bool ParticipantMessageData::sql_has_field(std::string_view path) {
  const sql::FieldPath p = sql::split_field_path(path);
  if (p.nested) return p.head == "kind" && ParticipantMessageDataKind::sql_has_field(p.rest);
  return path == "participant_guid_prefix" || path == "kind" || path == "data";
}

}  // namespace zorvane::builtin::topic
