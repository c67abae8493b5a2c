// The type support offered for C API samples of an unregistered type: it reads nothing.
#include "dcps/topic/zorvane_data_type_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dcps/topic/zorvane_data.hpp"
#include "topic/result_text.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::dcps::topic {
namespace {

using infrastructure::AnyValueRef;
using Octets = std::vector<std::uint8_t>;
using test::error_text;

// Two groups of answers: questions about the type and its key succeed with empty or fixed values,
// while calls that would convert a sample or key fail with one common text.
TEST(ZorvaneDataTypeSupport, AnswersAndRefusals) {
  const ZorvaneDataTypeSupport support;
  EXPECT_EQ(support.type_id(), typeid(ZorvaneData));
  EXPECT_EQ(support.type_name(), "ZorvaneData");
  EXPECT_FALSE(support.has_key());
  EXPECT_EQ(support.extensibility(), serialize::cdr::ExtensibilityKind::Appendable);
  EXPECT_FALSE(support.type_identifier() || support.type_object());
  EXPECT_TRUE(support.collect_type_objects().empty());

  // The sample does carry a header and one octet, so the empty key below does not come from absent
  // bytes.
  const ZorvaneData sample{.bytes = Octets{0, 1, 0, 0, 1}};
  const AnyValueRef ref(sample);
  auto key = support.serialize_key(ref);
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->empty());
  auto key_payload = support.serialize_key_payload(ref, {1, 1});
  ASSERT_TRUE(key_payload);
  // With no key the payload is still four octets, the size of an encapsulation header, and all of
  // them are zero.
  EXPECT_EQ(Octets(key_payload->begin(), key_payload->end()), (Octets{0, 0, 0, 0}));
  EXPECT_TRUE(support.instance_handle(ref).is_nil());

  const std::string text = "ZorvaneDataTypeSupport: Use registered TypeSupport";
  const Octets payload{0, 1, 0, 0, 1, 2, 3, 4};
  // A single segment holding the whole payload, so both deserialize calls are offered the same
  // octets.
  const std::vector<xtypes::TypeSupport::Bytes> segments{payload};
  // Starts with one octet so that the check after serialize_into can show that the refused call
  // neither cleared the buffer nor appended to it.
  Octets out{5};
  EXPECT_EQ(error_text(support.serialize(ref, nullptr)), text);
  EXPECT_EQ(error_text(support.deserialize(payload, nullptr)), text);
  EXPECT_EQ(error_text(support.deserialize_segments(segments, nullptr)), text);
  EXPECT_EQ(error_text(support.serialize_into(ref, out, nullptr)), text);
  EXPECT_EQ(out, Octets{5});
  EXPECT_EQ(error_text(support.deserialize_key(Octets{1, 2})), text);
  EXPECT_EQ(error_text(support.deserialize_key_payload(payload)), text);
  EXPECT_EQ(error_text(support.serialize_key_and_sample(ref)), text);
}

}  // namespace
}  // namespace zorvane::dcps::topic
