// The type support of pre-serialized samples: what it decodes with and without something that
// reads the bytes, its refusals, and keys and handles read through a dynamic type support.
#include "dcps/topic/raw_type_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "topic/reading_types.hpp"
#include "topic/result_text.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::dcps::topic {
namespace {

using infrastructure::AnyValueRef;
using infrastructure::DdsError;
using serialize::cdr::ExtensibilityKind;
using xtypes::RepresentationRequest;
using Octets = std::vector<std::uint8_t>;
using test::error_text;
using test::failure_of;
using test::octets;

// Every encoding call is expected to refuse with exactly this text. It is compared whole, and
// error_text() answers "(success)" for a call that goes through, so a wrongly accepted call fails
// the comparison too.
const std::string kWriteSerialized = "RawTypeSupport: use write_serialized() instead";

// Each call builds a fresh list. A test that compares field_descriptors by pointer has to keep one
// result and pass that same one on, since two calls give equal contents at different addresses.
FieldDescriptors layout() {
  return std::make_shared<const std::vector<FieldDescriptor>>(
      std::vector<FieldDescriptor>{{"id", 7, true}, {"value", 5, false}});
}

// Neither a field layout nor a dynamic type support is given here, so decoding still succeeds but
// yields samples without bytes, and keys stay empty although has_key is true.
TEST(RawTypeSupport, WithNothingToReadTheBytes) {
  const RawTypeSupport raw(
      {.type_name = "Blob", .has_key = true, .extensibility = ExtensibilityKind::Mutable});
  EXPECT_EQ(raw.type_name(), "Blob");
  EXPECT_EQ(raw.type_id(), typeid(ZorvaneData));
  EXPECT_TRUE(raw.has_key());
  EXPECT_EQ(raw.extensibility(), ExtensibilityKind::Mutable);
  EXPECT_TRUE(raw.collect_type_objects().empty());
  EXPECT_FALSE(raw.type_identifier() || raw.type_object());

  const Octets payload{0, 1, 0, 0, 1, 2, 3, 4};
  // The pieces hold 3 + 0 + 5 = 8 octets, the same as payload. The first cut falls inside the
  // four-octet encapsulation header, and an empty piece sits in the middle.
  const Octets a{0, 1, 0}, b{}, c{0, 1, 2, 3, 4};
  const std::vector<xtypes::TypeSupport::Bytes> segments{a, b, c};
  const Octets empty;
  std::vector<infrastructure::DdsResult<xtypes::BoxedSample>> results;
  results.push_back(raw.deserialize(payload, nullptr));
  // An empty payload decodes as well: nothing looks at the bytes, so there is no header check to
  // fail.
  results.push_back(raw.deserialize(empty, nullptr));
  results.push_back(raw.deserialize_segments(segments, nullptr));
  for (const auto& decoded : results) {
    ASSERT_TRUE(decoded);
    const ZorvaneData* sample = decoded->get<ZorvaneData>();
    ASSERT_NE(sample, nullptr);
    // The bytes are left unset even for the eight-octet payload, while the extensibility still
    // comes from the attributes.
    EXPECT_FALSE(sample->bytes);
    EXPECT_EQ(sample->field_descriptors, nullptr);
    EXPECT_EQ(sample->extensibility, ExtensibilityKind::Mutable);
  }

  const ZorvaneData with_bytes{.bytes = payload};
  const int other = 3;
  // An int stands beside a real ZorvaneData to show that the sample's type makes no difference
  // here: both give a successful but empty key and a nil handle.
  for (const AnyValueRef sample : {AnyValueRef(with_bytes), AnyValueRef(other)}) {
    auto key = raw.serialize_key(sample);
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->empty());
    EXPECT_TRUE(raw.instance_handle(sample).is_nil());
  }
  // Unlike serialize_key(), which answers an empty key, the calls that must decode a key or write
  // a key payload fail with PreconditionNotMet when there is no dynamic type support to do the
  // work.
  EXPECT_EQ(failure_of(raw.deserialize_key(Octets{1, 2})), DdsError::Kind::PreconditionNotMet);
  EXPECT_EQ(failure_of(raw.deserialize_key_payload(Octets{0, 1, 0, 0})),
            DdsError::Kind::PreconditionNotMet);
  EXPECT_EQ(failure_of(raw.serialize_key_payload(AnyValueRef(with_bytes), {})),
            DdsError::Kind::PreconditionNotMet);
}

// The refusal does not depend on the attributes: the keyed support holds a dynamic type support
// that can encode Reading, and it still refuses, with and without a representation request.
TEST(RawTypeSupport, NeverEncodes) {
  const test::ReadingTypes types;
  const RawTypeSupport bare({.type_name = "Blob"});
  const RawTypeSupport keyed({.type_name = "Reading", .dynamic_type_support = types.support});
  const ZorvaneData sample{.bytes = Octets{0, 1, 0, 0}};
  for (const RawTypeSupport* raw : {&bare, &keyed}) {
    const RepresentationRequest request{2, 0};
    EXPECT_EQ(error_text(raw->serialize(AnyValueRef(sample), nullptr)), kWriteSerialized);
    EXPECT_EQ(error_text(raw->serialize(AnyValueRef(sample), &request)), kWriteSerialized);
    // The buffer starts with two marker octets, so a refusal that first cleared it or appended to
    // it would show in the comparison after the call.
    Octets out{9, 9};
    EXPECT_EQ(error_text(raw->serialize_into(AnyValueRef(sample), out, &request)),
              kWriteSerialized);
    EXPECT_EQ(out, (Octets{9, 9}));
    EXPECT_EQ(error_text(raw->serialize_key_and_sample(AnyValueRef(sample))), kWriteSerialized);
  }
}

// A field layout alone is enough for decoded samples to keep their bytes; no dynamic type support
// is given here, and the payload is stored without being interpreted.
TEST(RawTypeSupport, DecodedSamplesShareTheLayout) {
  const FieldDescriptors fields = layout();
  const RawTypeSupport raw({.type_name = "Described",
                            .field_descriptors = fields,
                            .extensibility = ExtensibilityKind::Appendable});
  const Octets payload{0, 1, 0, 0, 7, 0, 0, 0};
  auto decoded = raw.deserialize(payload, nullptr);
  ASSERT_TRUE(decoded);
  const ZorvaneData* sample = decoded->get<ZorvaneData>();
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->bytes, payload);
  EXPECT_EQ(sample->field_descriptors, fields);  // the same list, not a copy
  EXPECT_EQ(sample->extensibility, ExtensibilityKind::Appendable);
  EXPECT_EQ(raw.field_descriptors(), fields);

  // Joined segments decode as the whole payload.
  const std::span<const std::uint8_t> all(payload);
  // The cuts give 3, 0 and 5 octets, which must join in order to the original eight. Dropping the
  // empty piece or starting the last one at the wrong offset would change the result.
  const std::vector<xtypes::TypeSupport::Bytes> segments{all.first(3), all.subspan(3, 0),
                                                         all.subspan(3)};
  auto joined = raw.deserialize_segments(segments, nullptr);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->get<ZorvaneData>()->bytes, payload);
}

// With the dynamic type support of the type object, keys and handles come out of the bytes,
// and key payloads it writes in every format read back.
TEST(RawTypeSupport, KeysThroughTheDynamicTypeSupport) {
  const test::ReadingTypes types;
  const xtypes::DynamicTypeSupport& dynamic = *types.support;
  const RawTypeSupport raw({.type_name = "Reading",
                            .type_object = types.reading,
                            .type_identifier = types.reading_id,
                            .dynamic_type_support = types.support,
                            .has_key = true,
                            .extensibility = ExtensibilityKind::Appendable});
  // The four octets of this id all differ, so a key read in the wrong byte order would not match
  // the one the dynamic type support computes.
  const xtypes::DynamicData reading = types.sample(0x01020304, 5);
  const RepresentationRequest xcdr2{1, 1};
  // The cast gives both list elements one type; a bare nullptr beside &xcdr2 would leave the
  // range-for unable to deduce the element type.
  for (const RepresentationRequest* request :
       {static_cast<const RepresentationRequest*>(nullptr), &xcdr2}) {
    auto payload = dynamic.serialize(AnyValueRef(reading), request);
    ASSERT_TRUE(payload) << payload.error().message();
    auto decoded = raw.deserialize(payload->view(), nullptr);
    ASSERT_TRUE(decoded);
    const ZorvaneData* sample = decoded->get<ZorvaneData>();
    ASSERT_NE(sample, nullptr);
    // The stored bytes are the whole payload, header included. The key calls below depend on that,
    // because the header tells the decoder which format the body is in.
    EXPECT_EQ(sample->bytes, octets(*payload));

    // The raw support gets only the sample's bytes, while the expected key comes from the original
    // DynamicData. Equal octets show that the id survived the trip through the payload.
    auto key = raw.serialize_key(AnyValueRef(*sample));
    ASSERT_TRUE(key) << key.error().message();
    EXPECT_EQ(octets(*key), octets(*dynamic.serialize_key(AnyValueRef(reading))));
    EXPECT_FALSE(key->empty());
    // The key payload of the application's bytes is that of the sample they hold.
    auto key_payload = raw.serialize_key_payload(AnyValueRef(*sample), xcdr2);
    // The key payload is requested as xcdr2 in both rounds, so in the round with the null request
    // the sample's format need not be that of the key payload written from it.
    ASSERT_TRUE(key_payload) << key_payload.error().message();
    EXPECT_EQ(octets(*key_payload),
              octets(*dynamic.serialize_key_payload(AnyValueRef(reading), xcdr2)));
    const auto handle = raw.instance_handle(AnyValueRef(*sample));
    EXPECT_TRUE(handle.is_defined);
    EXPECT_EQ(handle, dynamic.instance_handle(AnyValueRef(reading)));
  }
  // Another id is another instance.
  const xtypes::DynamicData nine = types.sample(9, 5);
  auto other = dynamic.serialize(AnyValueRef(nine), nullptr);
  ASSERT_TRUE(other);
  // This sample is put together by hand with nothing but bytes, as an application would do it. The
  // handle must not need the layout or extensibility that a decoded sample carries.
  const ZorvaneData other_sample{.bytes = octets(*other)};
  EXPECT_NE(raw.instance_handle(AnyValueRef(other_sample)),
            dynamic.instance_handle(AnyValueRef(reading)));

  // Bytes it cannot decode, or none: the empty key and the nil handle.
  for (const ZorvaneData& unreadable :
       {ZorvaneData{.bytes = Octets{0, 1}}, ZorvaneData{.bytes = Octets{0x7f, 0x7f, 0, 0, 1}},
        ZorvaneData{}}) {
    // The three cases are a payload shorter than the header, a header the decoder does not accept,
    // and no bytes at all. Each counts as success with an empty key, so a caller learns of
    // unreadable bytes only by checking for the empty key or nil handle.
    auto key = raw.serialize_key(AnyValueRef(unreadable));
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->empty());
    EXPECT_TRUE(raw.instance_handle(AnyValueRef(unreadable)).is_nil());
  }

  // The key form back into a key sample, and key payloads of every format round trip.
  auto key = dynamic.serialize_key(AnyValueRef(reading));
  auto key_sample = raw.deserialize_key(key->view());
  ASSERT_TRUE(key_sample) << key_sample.error().message();
  // A decoded key is boxed as DynamicData, not ZorvaneData. The loop below therefore also checks
  // that serialize_key_payload() takes a dynamic sample directly, without bytes to decode first.
  const xtypes::DynamicData* key_data = key_sample->get<xtypes::DynamicData>();
  ASSERT_NE(key_data, nullptr);
  EXPECT_EQ(octets(*dynamic.serialize_key(AnyValueRef(*key_data))), octets(*key));
  for (const RepresentationRequest request :
       {RepresentationRequest{2, 0}, RepresentationRequest{0, 0}, RepresentationRequest{1, 1},
        RepresentationRequest{1, 2}}) {
    // The trace names the failing pair, such as "1/2", since the assertions below are the same in
    // every round.
    SCOPED_TRACE(std::to_string(request.representation) + "/" +
                 std::to_string(request.extensibility));
    auto payload = raw.serialize_key_payload(AnyValueRef(*key_data), request);
    ASSERT_TRUE(payload) << payload.error().message();
    EXPECT_EQ(octets(*payload),
              octets(*dynamic.serialize_key_payload(AnyValueRef(*key_data), request)));
    auto back = raw.deserialize_key_payload(payload->view());
    ASSERT_TRUE(back) << back.error().message();
    // The samples are compared by their key form, because a key payload carries only the id and
    // the member "at" has nothing to be compared with.
    EXPECT_EQ(octets(*dynamic.serialize_key(back->ref())), octets(*key));
  }

  // The type's own pair only, though the dynamic type support also lists Point.
  const auto pairs = raw.collect_type_objects();
  // The size must hold before pairs[0] is read, hence an assertion that ends the test.
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, types.reading_id);
  EXPECT_EQ(pairs[0].second, types.reading);
  EXPECT_EQ(dynamic.collect_type_objects().size(), 2u);
  EXPECT_EQ(raw.type_identifier(), types.reading_id);
  EXPECT_EQ(raw.type_object(), types.reading);

  // Either half alone lists nothing.
  EXPECT_TRUE(RawTypeSupport({.type_object = types.reading}).collect_type_objects().empty());
  EXPECT_TRUE(RawTypeSupport({.type_identifier = types.reading_id}).collect_type_objects().empty());
}

}  // namespace
}  // namespace zorvane::dcps::topic
