/*
 * Gives RTPS errors their names, default texts and printed forms. One constant table maps each
 * code to both strings; the lookup functions and the error class go through it, so a code is
 * described in a single place. Errors from the serialization and DCPS layers are turned into RTPS
 * errors here by keeping their display text.
 */
#include "rtps/rtps_error.hpp"

#include <fmt/format.h>

#include "common/debug_format.hpp"

namespace zorvane::rtps {

namespace {

// The views refer to string literals, which live as long as the program, so they can be handed out
// without copying.
struct CodeTexts {
  RtpsErrorCode code;
  std::string_view name;
  std::string_view text;
};

// A new code needs a row here to get its own name and text. The Unknown row must stay last,
// because the lookup falls back to the last row.
constexpr CodeTexts kCodes[] = {
    {RtpsErrorCode::Io, "Io", "IO Error"},
    {RtpsErrorCode::BufferTooShortForRtpsHeader, "BufferTooShortForRtpsHeader",
     "Buffer is too short for RTPS header"},
    {RtpsErrorCode::InvalidRtpsMagic, "InvalidRtpsMagic", "Invalid RTPS magic number"},
    {RtpsErrorCode::InvalidRtpsHeader, "InvalidRtpsHeader", "Invalid RTPS header"},
    {RtpsErrorCode::InvalidSubmessageHeader, "InvalidSubmessageHeader",
     "Invalid RTPS submessage header"},
    {RtpsErrorCode::InvalidSubmessageBody, "InvalidSubmessageBody", "Invalid RTPS submessage body"},
    {RtpsErrorCode::UnsupportedSubmessageType, "UnsupportedSubmessageType",
     "Unsupported RTPS submessage type"},
    {RtpsErrorCode::SerializationError, "SerializationError", "Serialization Error"},
    {RtpsErrorCode::DeserializationError, "DeserializationError", "Deserialization Error"},
    {RtpsErrorCode::InvalidDestinationGuid, "InvalidDestinationGuid", "Invalid Destination Guid"},
    {RtpsErrorCode::InvalidEntityKind, "InvalidEntityKind", "Invalid entity kind"},
    {RtpsErrorCode::DowncastError, "DowncastError", "Failed to downcast RTPS entity"},
    {RtpsErrorCode::DataNotSet, "DataNotSet", "Data Not Set"},
    {RtpsErrorCode::LockError, "LockError", "Failed to acquire lock"},
    {RtpsErrorCode::ThreadJoinError, "ThreadJoinError", "Failed to join thread"},
    {RtpsErrorCode::ArcUpgradeError, "ArcUpgradeError", "Failed to upgrade Weak reference to Arc"},
    {RtpsErrorCode::RtpsEntityNotFound, "RtpsEntityNotFound", "RTPS entity not found"},
    {RtpsErrorCode::MatchedEntityNotFound, "MatchedEntityNotFound",
     "Matched remote entity not found"},
    {RtpsErrorCode::BuiltinEndpointNotFound, "BuiltinEndpointNotFound",
     "Builtin endpoint not found"},
    {RtpsErrorCode::MatchedEntityAlreadyExists, "MatchedEntityAlreadyExists",
     "Matched remote entity already exists"},
    {RtpsErrorCode::DataReaderCacheNotSet, "DataReaderCacheNotSet", "DataReader cache not set"},
    {RtpsErrorCode::WriterCacheNotSet, "WriterCacheNotSet", "Writer Cache not set"},
    {RtpsErrorCode::NotInitialized, "NotInitialized", "Not Initialized"},
    {RtpsErrorCode::QosIncompatible, "QosIncompatible", "QoS policies are incompatible"},
    {RtpsErrorCode::PartitionIncompatible, "PartitionIncompatible",
     "Partition policies are incompatible"},
    {RtpsErrorCode::InternalLogicError, "InternalLogicError", "Internal Logic Error"},
    {RtpsErrorCode::TopicKindIncompatible, "TopicKindIncompatible",
     "TopicKind mismatch between writer and reader"},
    {RtpsErrorCode::DdsError, "DdsError", "DDS error"},
    {RtpsErrorCode::NotSent, "NotSent", "Message not sent"},
    {RtpsErrorCode::Unknown, "Unknown", "Unknown"},
};

// Searches the table from the front, so rows need not be in numeric order and gaps between codes
// do not matter.
const CodeTexts& texts(RtpsErrorCode code) {
  for (const auto& entry : kCodes) {
    if (entry.code == code) return entry;
  }
  // Reached for a value with no row, such as 110 cast to the enum, which then gets the name and
  // text of Unknown.
  return kCodes[std::size(kCodes) - 1];
}

}  // namespace

std::string_view code_name(RtpsErrorCode code) { return texts(code).name; }

std::string_view default_message(RtpsErrorCode code) { return texts(code).text; }

RtpsError RtpsError::with_default_message(RtpsErrorCode code, std::optional<std::string> message) {
  // Tests whether a message is present, not whether it has characters, so an empty string is kept.
  if (message) return RtpsError(code, std::move(*message));
  return RtpsError(code, std::string(default_message(code)));
}

RtpsError RtpsError::from(const serialize::SerializeError& error) {
  // Only the text of the source error is carried over; its type is gone, and every such error has
  // code Io whatever its cause.
  return RtpsError(RtpsErrorCode::Io, error.to_string());
}

RtpsError RtpsError::from(const infrastructure::DdsError& error) {
  return RtpsError(RtpsErrorCode::DdsError, error.to_string());
}

std::string RtpsError::to_string() const {
  // The number comes from the stored code and the name from the table, so an unlisted 110 prints
  // as "[110] Unknown" and the number is not lost.
  return fmt::format("RTPS Error [{}] {}: {}", static_cast<std::uint16_t>(code_), code_name(code_),
                     message_);
}

std::string RtpsError::debug_string() const {
  // Leaves out the number, so codes without a row all look like Unknown in this form. The message
  // goes through quoted_literal, which sets it apart from the text around it.
  return fmt::format("RtpsError {{ code: {}, message: {} }}", code_name(code_),
                     common::quoted_literal(message_));
}

}  // namespace zorvane::rtps
