#include "rtps/rtps_error.hpp"

#include <gtest/gtest.h>

namespace zorvane::rtps {
namespace {

TEST(RtpsError, EveryCodeDisplaysItsNumberNameAndMessage) {
  struct Case {
    RtpsErrorCode code;
    const char* name;
    const char* default_text;
  } cases[] = {
      {RtpsErrorCode::Io, "Io", "IO Error"},
      {RtpsErrorCode::BufferTooShortForRtpsHeader, "BufferTooShortForRtpsHeader",
       "Buffer is too short for RTPS header"},
      {RtpsErrorCode::InvalidRtpsMagic, "InvalidRtpsMagic", "Invalid RTPS magic number"},
      {RtpsErrorCode::InvalidRtpsHeader, "InvalidRtpsHeader", "Invalid RTPS header"},
      {RtpsErrorCode::InvalidSubmessageHeader, "InvalidSubmessageHeader",
       "Invalid RTPS submessage header"},
      {RtpsErrorCode::InvalidSubmessageBody, "InvalidSubmessageBody",
       "Invalid RTPS submessage body"},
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
      {RtpsErrorCode::ArcUpgradeError, "ArcUpgradeError",
       "Failed to upgrade Weak reference to Arc"},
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto number = static_cast<unsigned>(c.code);
    EXPECT_EQ(code_name(c.code), c.name);
    EXPECT_EQ(default_message(c.code), c.default_text);
    const RtpsError made = RtpsError::with_default_message(c.code);
    EXPECT_EQ(made.message(), c.default_text);
    EXPECT_EQ(made.to_string(),
              "RTPS Error [" + std::to_string(number) + "] " + c.name + ": " + c.default_text);
  }
}

TEST(RtpsError, DisplayAndDiagnosticForms) {
  EXPECT_EQ(
      RtpsError(RtpsErrorCode::BufferTooShortForRtpsHeader, "Buffer is too short for RTPS header")
          .to_string(),
      "RTPS Error [101] BufferTooShortForRtpsHeader: Buffer is too short for RTPS header");
  EXPECT_EQ(RtpsError(RtpsErrorCode::Unknown, "UnSupported").to_string(),
            "RTPS Error [999] Unknown: UnSupported");
  EXPECT_EQ(RtpsError(RtpsErrorCode::DataReaderCacheNotSet, "a \"b\"").debug_string(),
            R"(RtpsError { code: DataReaderCacheNotSet, message: "a \"b\"" })");
}

TEST(RtpsError, DefaultMessageOnlyWhenAbsent) {
  EXPECT_EQ(RtpsError::with_default_message(RtpsErrorCode::DataReaderCacheNotSet).message(),
            "DataReader cache not set");
  EXPECT_EQ(RtpsError::with_default_message(RtpsErrorCode::DataReaderCacheNotSet, "").message(),
            "");
}

TEST(RtpsError, ConversionsFromOtherLayers) {
  const RtpsError io = RtpsError::from(serialize::SerializeError::invalid_encapsulation(0x0a));
  EXPECT_EQ(io.code(), RtpsErrorCode::Io);
  EXPECT_EQ(io.message(), "Invalid encapsulation ID: 0x000A");
  EXPECT_EQ(RtpsError::from(serialize::SerializeError::insufficient_data()).code(),
            RtpsErrorCode::Io);

  using dcps::infrastructure::DdsError;
  const RtpsError dds = RtpsError::from(DdsError(DdsError::Kind::OutOfResources));
  EXPECT_EQ(dds.to_string(), "RTPS Error [600] DdsError: Out of resources");
}

}  // namespace
}  // namespace zorvane::rtps
