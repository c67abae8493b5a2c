#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

#include "infrastructure/error.hpp"
#include "serialize/error.hpp"

namespace zorvane::rtps {

// The numbered reasons of RTPS failures, grouped by hundreds: 1xx message parsing and
// (de)serialization, 2xx entity kinds and missing data, 3xx locks, threads and released
// shared objects, 4xx lookups, 5xx matching and internal consistency, 600 a DCPS error
// carried through, 700 a message not sent.
enum class RtpsErrorCode : std::uint16_t {
  Io = 100,
  BufferTooShortForRtpsHeader = 101,
  InvalidRtpsMagic = 102,
  InvalidRtpsHeader = 103,
  InvalidSubmessageHeader = 104,
  InvalidSubmessageBody = 105,
  UnsupportedSubmessageType = 106,
  SerializationError = 107,
  DeserializationError = 108,
  InvalidDestinationGuid = 109,
  InvalidEntityKind = 200,
  DowncastError = 201,
  DataNotSet = 202,
  LockError = 300,
  ThreadJoinError = 301,
  ArcUpgradeError = 302,
  RtpsEntityNotFound = 400,
  MatchedEntityNotFound = 401,
  BuiltinEndpointNotFound = 402,
  MatchedEntityAlreadyExists = 403,
  DataReaderCacheNotSet = 404,
  WriterCacheNotSet = 405,
  NotInitialized = 406,
  QosIncompatible = 500,
  PartitionIncompatible = 501,
  InternalLogicError = 502,
  TopicKindIncompatible = 503,
  DdsError = 600,
  NotSent = 700,
  Unknown = 999,
};

// The member's name ("BufferTooShortForRtpsHeader"), also its diagnostic form.
std::string_view code_name(RtpsErrorCode code);
// The text of an error made without a message ("Buffer is too short for RTPS header").
std::string_view default_message(RtpsErrorCode code);

// The one error of the RTPS layer: a code and an owned text. A plain value, moved to the
// caller.
class RtpsError {
 public:
  RtpsError(RtpsErrorCode code, std::string message) : code_(code), message_(std::move(message)) {}

  // An absent message takes the code's default text; a present empty one stays empty.
  static RtpsError with_default_message(RtpsErrorCode code,
                                        std::optional<std::string> message = std::nullopt);
  // A read error of the wire readers: code `Io`, the read error's display text.
  static RtpsError from(const serialize::SerializeError& error);
  // Code `DdsError`, the DCPS error's display text.
  static RtpsError from(const infrastructure::DdsError& error);

  RtpsErrorCode code() const { return code_; }
  const std::string& message() const { return message_; }

  // "RTPS Error [101] BufferTooShortForRtpsHeader: <message>".
  std::string to_string() const;
  // "RtpsError { code: BufferTooShortForRtpsHeader, message: \"...\" }".
  std::string debug_string() const;

  friend bool operator==(const RtpsError&, const RtpsError&) = default;

 private:
  RtpsErrorCode code_;
  std::string message_;
};

template <class T>
using RtpsResult = tl::expected<T, RtpsError>;

inline tl::unexpected<RtpsError> rtps_fail(RtpsErrorCode code, std::string message) {
  return tl::unexpected(RtpsError(code, std::move(message)));
}

}  // namespace zorvane::rtps
