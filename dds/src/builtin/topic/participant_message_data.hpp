#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "infrastructure/error.hpp"
#include "infrastructure/sql_value.hpp"
#include "serialize/cdr/generated_codec.hpp"
#include "serialize/error.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/guid_prefix.hpp"
#include "xtypes/own_type_traits.hpp"

namespace zorvane::serialize::cdr {
class Xcdr1Reader;
class Xcdr2Reader;
class Xcdr1Writer;
class Xcdr2Writer;
}  // namespace zorvane::serialize::cdr

namespace zorvane::builtin::topic {

// The kind of a liveliness message: four octets that every encoding carries as stored, never
// byte-swapped. Any four octets are accepted on reading.
struct ParticipantMessageDataKind {
  std::array<std::uint8_t, 4> value{};

  // Filter field access: the one unnamed member is addressed as `0` and is refused; every
  // other path is unknown.
  static infrastructure::DdsResult<infrastructure::SqlValue> sql_field_value(
      infrastructure::AnyValueRef value, std::string_view path);
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const ParticipantMessageDataKind&,
                         const ParticipantMessageDataKind&) = default;
};

// Writers with automatic liveliness.
inline constexpr ParticipantMessageDataKind kAutomaticLivelinessUpdate{{0x00, 0x00, 0x00, 0x01}};
// Writers with manual-by-participant liveliness, and a participant's `assert_liveliness`.
inline constexpr ParticipantMessageDataKind kManualLivelinessUpdate{{0x00, 0x00, 0x00, 0x02}};

// The sample of the participant-message topic of writer liveliness: who asserts liveliness,
// of which kind, and opaque data (empty when this system sends it). A plain value that owns
// its data; every decoder copies out of its input.
struct ParticipantMessageData {
  types::GuidPrefix participant_guid_prefix{};
  ParticipantMessageDataKind kind{};
  std::vector<std::uint8_t> data;

  static constexpr std::string_view type_name() { return "ParticipantMessageData"; }

  // The liveliness payload: 00 01 00 00, prefix, kind, the little-endian data length, the
  // data, zero octets up to a multiple of 4. Data of 2^32 octets or more is a caller fault.
  serialize::SharedBytes to_bytes() const;
  // Reads the liveliness payload (encapsulation 00 00 or 00 01 selects the order of the
  // length; the options and any octets after the data are ignored). Fails with a
  // `DeserializationError` before anything is copied when the header or the data do not fit.
  static serialize::SerializeResult<ParticipantMessageData> from_bytes(
      std::span<const std::uint8_t> bytes);

  // Filter field access: `data` gives the octet-list text, `participant_guid_prefix` and
  // `kind` are refused, `kind.` continues into the kind; no path yields a value.
  static infrastructure::DdsResult<infrastructure::SqlValue> sql_field_value(
      infrastructure::AnyValueRef value, std::string_view path);
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const ParticipantMessageData&, const ParticipantMessageData&) = default;
};

}  // namespace zorvane::builtin::topic

namespace zorvane::serialize::cdr {

// XCDR1 body: prefix, kind, then the octet sequence (count aligned to 4). Fails only for
// 2^32 or more data octets.
SerializeResult<void> serialize_xcdr1(const zorvane::builtin::topic::ParticipantMessageData& value,
                                      Xcdr1Writer& w);
// XCDR2 body: a DHEADER, prefix, kind, the octet sequence; the DHEADER is written whatever
// extensibility the encapsulation header names.
SerializeResult<void> serialize_xcdr2(const zorvane::builtin::topic::ParticipantMessageData& value,
                                      Xcdr2Writer& w);

// Reads the XCDR1 body; the data count is checked against the input before anything is
// copied.
template <>
SerializeResult<zorvane::builtin::topic::ParticipantMessageData>
deserialize_xcdr1<zorvane::builtin::topic::ParticipantMessageData>(Xcdr1Reader& in);
// Reads the XCDR2 body behind its DHEADER: a member past the DHEADER's end fails with the
// missing-field text, an overrun with the size-mismatch text, trailing octets are skipped.
template <>
SerializeResult<zorvane::builtin::topic::ParticipantMessageData>
deserialize_xcdr2<zorvane::builtin::topic::ParticipantMessageData>(Xcdr2Reader& r);

}  // namespace zorvane::serialize::cdr

template <>
struct zorvane::xtypes::DescribedType<zorvane::builtin::topic::ParticipantMessageData>
    : OwnTypeTag<OwnType::ParticipantMessageData> {};
