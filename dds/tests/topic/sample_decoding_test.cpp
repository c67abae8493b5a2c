// Decoding received payloads into samples of a given type: no payload, no type support, and a
// type support whose samples are of another type.
#include "dcps/topic/sample_decoding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "builtin/topic/participant_message_data.hpp"
#include "builtin/topic/participant_message_data_type_support.hpp"
#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/publication_type_support.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "dcps/topic/raw_type_support.hpp"
#include "dcps/topic/zorvane_data.hpp"
#include "dcps/topic/zorvane_data_type_support.hpp"
#include "topic/reading_types.hpp"

namespace zorvane::dcps::topic {
namespace {

namespace builtin = zorvane::builtin::topic;
using infrastructure::AnyValueRef;
using infrastructure::DdsError;
using Octets = std::vector<std::uint8_t>;
using Bytes = std::span<const std::uint8_t>;
using SupportPtr = std::shared_ptr<const xtypes::TypeSupport>;

// Two roads lead to this text: decoding a ZorvaneData with no type support, and decoding it with a
// ZorvaneDataTypeSupport.
const std::string kUseRegistered = "ZorvaneDataTypeSupport: Use registered TypeSupport";

// Kind and text at once.
std::string failure_debug(const auto& result) {
  return result ? std::string("(success)") : result.error().debug_string();
}

// Expected errors go through the same debug_string() as actual ones, so the tests do not depend on
// how it lays out kind and text.
std::string error_debug(const std::string& text) { return DdsError::error(text).debug_string(); }

// The twelve prefix octets all differ, so an octet lost or moved in the round trip breaks the
// equality check.
builtin::ParticipantMessageData message() {
  builtin::ParticipantMessageData m;
  m.participant_guid_prefix = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  m.kind.value = {0, 0, 0, 1};
  m.data = {7, 7, 7};
  return m;
}

// The missing payload has to be noticed before the type support is looked at. Otherwise the calls
// with nullptr would answer the errors that WithoutATypeSupport expects for ZorvaneData and
// DynamicData, instead of NoData.
TEST(SampleDecoding, NoPayloadIsNoData) {
  const SupportPtr raw = std::make_shared<RawTypeSupport>(RawTypeSupport::Attributes{});
  const std::string no_data = DdsError(DdsError::Kind::NoData).debug_string();
  EXPECT_EQ(failure_debug(deserialize_sample<ZorvaneData>(std::nullopt, nullptr)), no_data);
  EXPECT_EQ(failure_debug(deserialize_sample<ZorvaneData>(std::nullopt, raw)), no_data);
  EXPECT_EQ(failure_debug(deserialize_sample<xtypes::DynamicData>(std::nullopt, nullptr)), no_data);
  EXPECT_EQ(
      failure_debug(deserialize_sample<builtin::ParticipantMessageData>(std::nullopt, nullptr)),
      no_data);
}

// Without a type support each type decodes itself; a raw sample cannot.
TEST(SampleDecoding, WithoutATypeSupport) {
  const Octets payload{0, 1, 0, 0};
  EXPECT_EQ(failure_debug(deserialize_sample<ZorvaneData>(Bytes(payload), nullptr)),
            error_debug(kUseRegistered));
  EXPECT_EQ(failure_debug(from_serialized<ZorvaneData>(payload)), error_debug(kUseRegistered));
  // A DynamicData gets its members from a type known only at run time, so the C++ type alone
  // cannot tell how to read the bytes.
  EXPECT_EQ(failure_debug(deserialize_sample<xtypes::DynamicData>(Bytes(payload), nullptr)),
            error_debug("DynamicData cannot be decoded without its type"));

  const builtin::ParticipantMessageData sent = message();
  // The bytes are written by the record's type support but read back without one, so the record's
  // own decoder must agree with that encoder on the format.
  const auto bytes =
      builtin::ParticipantMessageDataTypeSupport().serialize(AnyValueRef(sent), nullptr);
  ASSERT_TRUE(bytes);
  auto got = deserialize_sample<builtin::ParticipantMessageData>(bytes->view(), nullptr);
  ASSERT_TRUE(got) << got.error().to_string();
  EXPECT_EQ(*got, sent);

  builtin::PublicationBuiltinTopicData publication;
  publication.topic_name = "Square";
  publication.type_name = "Shape";
  const auto list = builtin::PublicationBuiltinTopicDataTypeSupport().serialize(
      AnyValueRef(publication), nullptr);
  ASSERT_TRUE(list);
  auto decoded = from_serialized<builtin::PublicationBuiltinTopicData>(list->view());
  ASSERT_TRUE(decoded) << decoded.error().to_string();
  EXPECT_EQ(decoded->topic_name, "Square");
  EXPECT_EQ(decoded->type_name, "Shape");
  // A record's own decoder's failure is answered.
  EXPECT_FALSE(from_serialized<builtin::SubscriptionBuiltinTopicData>(Octets{0x7f}));
  EXPECT_FALSE(from_serialized<builtin::ParticipantBuiltinTopicData>(Octets{}));
}

TEST(SampleDecoding, ThroughATypeSupport) {
  const test::ReadingTypes types;
  const xtypes::DynamicData reading = types.sample(4, 2);
  const auto payload = types.support->serialize(AnyValueRef(reading), nullptr);
  ASSERT_TRUE(payload);

  auto dynamic = deserialize_sample<xtypes::DynamicData>(payload->view(), types.support);
  ASSERT_TRUE(dynamic) << dynamic.error().to_string();
  EXPECT_EQ(*dynamic, reading);

  // No field layout is given; the dynamic type support is what makes this raw support keep the
  // bytes compared below.
  const SupportPtr raw = std::make_shared<RawTypeSupport>(
      RawTypeSupport::Attributes{.type_name = "Reading", .dynamic_type_support = types.support});
  auto sample = deserialize_sample<ZorvaneData>(payload->view(), raw);
  ASSERT_TRUE(sample) << sample.error().to_string();
  EXPECT_EQ(sample->bytes, Octets(payload->begin(), payload->end()));

  // The support's samples are of another type.
  EXPECT_EQ(
      failure_debug(deserialize_sample<builtin::ParticipantMessageData>(payload->view(), raw)),
      error_debug("Type downcast failed"));
  // The mismatch in the other direction: this support yields DynamicData, and nothing turns that
  // into the ZorvaneData asked for, even though the payload itself decodes.
  EXPECT_EQ(failure_debug(deserialize_sample<ZorvaneData>(payload->view(), types.support)),
            error_debug("Type downcast failed"));
  // The support's own failure comes back as it is.
  const SupportPtr offered = std::make_shared<ZorvaneDataTypeSupport>();
  EXPECT_EQ(failure_debug(deserialize_sample<ZorvaneData>(payload->view(), offered)),
            error_debug(kUseRegistered));
  // Two octets are fewer than the four of the encapsulation header, so decoding stops before any
  // member is read.
  const Octets too_short{0, 1};
  EXPECT_EQ(failure_debug(deserialize_sample<xtypes::DynamicData>(Bytes(too_short), types.support)),
            error_debug("Insufficient data for encapsulation header"));

  // Dynamic samples come unboxed from their own support: the same sample or the same failure
  // as its boxed road, at every cut of the payload.
  for (std::size_t n = 0; n <= payload->size(); ++n) {
    // The cuts run from zero octets to the whole payload, both included. At n = 0 the payload is
    // present but empty, which is not the std::nullopt that gives NoData.
    const Bytes cut = payload->view().subspan(0, n);
    auto unboxed = deserialize_sample<xtypes::DynamicData>(cut, types.support);
    auto boxed = types.support->deserialize(cut, nullptr);
    // Both roads must agree on the outcome before either is opened: the branch below tests only
    // unboxed, yet reads the value or the error of both.
    ASSERT_EQ(unboxed.has_value(), boxed.has_value()) << n;
    if (unboxed) {
      EXPECT_EQ(*unboxed, *boxed->get<xtypes::DynamicData>()) << n;
    } else {
      EXPECT_EQ(unboxed.error().debug_string(), boxed.error().debug_string()) << n;
    }
  }
}

}  // namespace
}  // namespace zorvane::dcps::topic
