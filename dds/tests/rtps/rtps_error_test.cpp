/*
 * Pins the printed form of RTPS errors: number, name and text for the codes listed, the plain and
 * diagnostic strings, the rule for default messages, and the conversion of errors from the
 * serialization and DDS layers. The loop over the codes builds its expected text from code_name
 * and default_message, the same functions it checks, so it proves that the parts agree and not
 * that they have the right values. The literal strings elsewhere hold those values still, and a
 * deliberate change to a name, number or text has to be made there too.
 */
#include "rtps/rtps_error.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string_view>

namespace zorvane::rtps {
namespace {

TEST(RtpsError, EveryCodeDisplaysItsNumberNameAndMessage) {
  const RtpsErrorCode codes[] = {
      RtpsErrorCode::Io,
      RtpsErrorCode::BufferTooShortForRtpsHeader,
      RtpsErrorCode::InvalidRtpsMagic,
      RtpsErrorCode::InvalidRtpsHeader,
      RtpsErrorCode::InvalidSubmessageHeader,
      RtpsErrorCode::InvalidSubmessageBody,
      RtpsErrorCode::UnsupportedSubmessageType,
      RtpsErrorCode::SerializationError,
      RtpsErrorCode::DeserializationError,
      RtpsErrorCode::InvalidDestinationGuid,
      RtpsErrorCode::InvalidEntityKind,
      RtpsErrorCode::DowncastError,
      RtpsErrorCode::DataNotSet,
      RtpsErrorCode::LockError,
      RtpsErrorCode::ThreadJoinError,
      RtpsErrorCode::ArcUpgradeError,
      RtpsErrorCode::RtpsEntityNotFound,
      RtpsErrorCode::MatchedEntityNotFound,
      RtpsErrorCode::BuiltinEndpointNotFound,
      RtpsErrorCode::MatchedEntityAlreadyExists,
      RtpsErrorCode::DataReaderCacheNotSet,
      RtpsErrorCode::WriterCacheNotSet,
      RtpsErrorCode::NotInitialized,
      RtpsErrorCode::QosIncompatible,
      RtpsErrorCode::PartitionIncompatible,
      RtpsErrorCode::InternalLogicError,
      RtpsErrorCode::TopicKindIncompatible,
      RtpsErrorCode::DdsError,
      RtpsErrorCode::NotSent,
      RtpsErrorCode::Unknown,
  };
  // The set keeps views and not copies, so this relies on code_name returning text that outlives
  // the loop.
  std::set<std::string_view> names;
  for (const auto code : codes) {
    const auto number = static_cast<unsigned>(code);
    SCOPED_TRACE(number);
    // Each code has a name and a text of its own; unknown numbers would fall back to Unknown.
    EXPECT_TRUE(names.insert(code_name(code)).second);
    EXPECT_FALSE(default_message(code).empty());
    // An error built without a message has to print exactly like its parts put together: number,
    // name, then default text.
    EXPECT_EQ(
        RtpsError::with_default_message(code).to_string(),
        fmt::format("RTPS Error [{}] {}: {}", number, code_name(code), default_message(code)));
  }
  // A few rows of the table as they stand.
  struct Row {
    RtpsErrorCode code;
    // Written out in full, so a renumbered code or a reworded message fails here even where the
    // loop above still passes.
    const char* display;
  } rows[] = {
      {RtpsErrorCode::Io, "RTPS Error [100] Io: IO Error"},
      {RtpsErrorCode::ArcUpgradeError,
       "RTPS Error [302] ArcUpgradeError: Failed to upgrade Weak reference to Arc"},
      {RtpsErrorCode::MatchedEntityNotFound,
       "RTPS Error [401] MatchedEntityNotFound: Matched remote entity not found"},
      {RtpsErrorCode::TopicKindIncompatible,
       "RTPS Error [503] TopicKindIncompatible: TopicKind mismatch between writer and reader"},
      {RtpsErrorCode::DdsError, "RTPS Error [600] DdsError: DDS error"},
      {RtpsErrorCode::NotSent, "RTPS Error [700] NotSent: Message not sent"},
      {RtpsErrorCode::Unknown, "RTPS Error [999] Unknown: Unknown"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(RtpsError::with_default_message(row.code).to_string(), row.display);
  }
}

TEST(RtpsError, DisplayAndDiagnosticForms) {
  EXPECT_EQ(
      RtpsError(RtpsErrorCode::BufferTooShortForRtpsHeader, "Buffer is too short for RTPS header")
          .to_string(),
      "RTPS Error [101] BufferTooShortForRtpsHeader: Buffer is too short for RTPS header");
  // The caller's text replaces the default one, while number and name still come from the code.
  EXPECT_EQ(RtpsError(RtpsErrorCode::Unknown, "UnSupported").to_string(),
            "RTPS Error [999] Unknown: UnSupported");
  // The message is the five characters a "b"; the diagnostic form wraps it in quotes and escapes
  // the two inside it.
  EXPECT_EQ(RtpsError(RtpsErrorCode::DataReaderCacheNotSet, "a \"b\"").debug_string(),
            R"(RtpsError { code: DataReaderCacheNotSet, message: "a \"b\"" })");
}

TEST(RtpsError, DefaultMessageOnlyWhenAbsent) {
  EXPECT_EQ(RtpsError::with_default_message(RtpsErrorCode::DataReaderCacheNotSet).message(),
            "DataReader cache not set");
  // An empty message counts as given: it stays empty and does not bring the default text back.
  EXPECT_EQ(RtpsError::with_default_message(RtpsErrorCode::DataReaderCacheNotSet, "").message(),
            "");
}

TEST(RtpsError, ConversionsFromOtherLayers) {
  // The serialization error's own text becomes the message, with 0x0a padded to four hex digits.
  // Its kind is not kept in the code: this error and the insufficient data one below both become
  // Io.
  const RtpsError io = RtpsError::from(serialize::SerializeError::invalid_encapsulation(0x0a));
  EXPECT_EQ(io.code(), RtpsErrorCode::Io);
  EXPECT_EQ(io.message(), "Invalid encapsulation ID: 0x000A");
  EXPECT_EQ(RtpsError::from(serialize::SerializeError::insufficient_data()).code(),
            RtpsErrorCode::Io);

  using infrastructure::DdsError;
  const RtpsError dds = RtpsError::from(DdsError(DdsError::Kind::OutOfResources));
  // The text of the DDS kind is the message here, in place of the default "DDS error" for code
  // 600.
  EXPECT_EQ(dds.to_string(), "RTPS Error [600] DdsError: Out of resources");
}

}  // namespace
}  // namespace zorvane::rtps
