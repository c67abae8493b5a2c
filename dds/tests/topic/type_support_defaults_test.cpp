// The common defaults of the type-support slots, over a fake support that records what its
// own slots were handed and answers what the test sets.
#include "xtypes/type_support_defaults.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "topic/result_text.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::xtypes {
namespace {

using infrastructure::AnyValueRef;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail_with;
using serialize::SharedBytes;
using Octets = std::vector<std::uint8_t>;
using dcps::topic::test::error_text;

// Serializes to `payload` and, when `keyed`, keys to `key` (each a failure when unset); records
// the input of `deserialize` and of a keyed `deserialize_key`. Every other slot is a default,
// and so are the key slots of a recorder that is not keyed.
class Recorder final : public TypeSupportDefaults {
 public:
  // Decides whether the key slots below answer for themselves or fall through to the defaults
  // under test.
  bool keyed = false;
  std::optional<Octets> payload;
  std::optional<Octets> key;
  // The records are mutable because the slots that fill them are const.
  mutable std::vector<Octets> decoded;
  mutable std::vector<Octets> decoded_keys;
  // Holds the addresses as received, so a test can tell whether the caller's own request was
  // passed on; they are compared and never followed.
  mutable std::vector<const RepresentationRequest*> requests;

  const std::type_info& type_id() const override { return typeid(int); }
  std::string_view type_name() const override { return "Recorder"; }
  DdsResult<SharedBytes> serialize(AnyValueRef, Request request) const override {
    // Recorded before the payload is checked, so a call that fails leaves its trace as well.
    requests.push_back(request);
    if (!payload) return fail_with("no payload");
    return SharedBytes(*payload);
  }
  DdsResult<BoxedSample> deserialize(Bytes data, Request) const override {
    decoded.emplace_back(data.begin(), data.end());
    return BoxedSample::of(1);
  }
  DdsResult<SharedBytes> serialize_key(AnyValueRef sample) const override {
    // The qualified name calls the default directly. An unqualified call would be dispatched back
    // to this override and recurse without end.
    if (!keyed) return TypeSupportDefaults::serialize_key(sample);
    if (!key) return fail_with("no key");
    return SharedBytes(*key);
  }
  DdsResult<BoxedSample> deserialize_key(Bytes data) const override {
    if (!keyed) return TypeSupportDefaults::deserialize_key(data);
    decoded_keys.emplace_back(data.begin(), data.end());
    return BoxedSample::of(2);
  }
  bool has_key() const override { return keyed; }
  serialize::cdr::ExtensibilityKind extensibility() const override {
    return serialize::cdr::ExtensibilityKind::Final;
  }
  std::optional<TypeIdentifier> type_identifier() const override { return std::nullopt; }
  std::optional<TypeObject> type_object() const override { return std::nullopt; }
  TypeObjectPairs collect_type_objects() const override { return {}; }
};

// Something for AnyValueRef to refer to; Recorder ignores the sample, so its value does not
// matter.
const int kSample = 0;

TEST(TypeSupportDefaults, SegmentsAreJoinedInOrder) {
  const Recorder r;
  const Octets a{1, 2, 3}, b{}, c{4, 5, 6, 7, 8};
  const std::vector<TypeSupport::Bytes> segments{a, b, c};
  // Recorder has no deserialize_segments of its own, so the default runs and must call deserialize
  // once with the joined bytes. The empty segment in the middle adds nothing, and an empty list
  // still leads to one call, with no bytes.
  ASSERT_TRUE(r.deserialize_segments(segments, nullptr));
  ASSERT_TRUE(r.deserialize_segments({}, nullptr));
  EXPECT_EQ(r.decoded, (std::vector<Octets>{{1, 2, 3, 4, 5, 6, 7, 8}, {}}));
  const Octets joined = join_segments(segments);
  EXPECT_EQ(joined, (Octets{1, 2, 3, 4, 5, 6, 7, 8}));
  // The capacity is exactly 3 + 0 + 5, so the joined buffer carries no slack.
  EXPECT_EQ(joined.capacity(), 8u);
}

TEST(TypeSupportDefaults, KeyPayloadHeaderIsSkipped) {
  Recorder r;
  r.keyed = true;
  struct Case {
    Octets payload;
    Octets key;
  };
  // The header is four bytes. A payload of exactly four leaves an empty key, and of six bytes the
  // last two are the key.
  const std::vector<Case> cases = {
      {{}, {}},
      {{7, 8, 9}, {7, 8, 9}},  // shorter than a header: passed whole
      {{0, 1, 0, 0}, {}},
      {{0, 1, 0, 0, 5, 6}, {5, 6}},
  };
  for (const Case& c : cases) ASSERT_TRUE(r.deserialize_key_payload(c.payload));
  // Checked before the loop, which indexes both vectors by the same i.
  ASSERT_EQ(r.decoded_keys.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(r.decoded_keys[i], cases[i].key);
}

TEST(TypeSupportDefaults, KeyPayloadIsAZeroHeaderAndTheKey) {
  Recorder r;
  r.keyed = true;
  r.key = Octets{0xAA, 0xBB};
  // The header stays four zero bytes whatever representation is asked for.
  for (const RepresentationRequest request :
       {RepresentationRequest{2, 0}, RepresentationRequest{1, 2}, RepresentationRequest{0, 0}}) {
    auto payload = r.serialize_key_payload(AnyValueRef(kSample), request);
    ASSERT_TRUE(payload);
    EXPECT_EQ(Octets(payload->begin(), payload->end()), (Octets{0, 0, 0, 0, 0xAA, 0xBB}));
  }
  // With no key to be had, the failure of serialize_key must come through unchanged, with no
  // payload of a bare header.
  r.key.reset();
  EXPECT_EQ(error_text(r.serialize_key_payload(AnyValueRef(kSample), {})), "no key");
}

TEST(TypeSupportDefaults, SerializeIntoReplacesTheBufferOnlyOnSuccess) {
  Recorder r;
  Octets out(64, 0xEE);
  // Taken before the call: 5 bytes fit into the 64 already there, so the address must not change.
  const auto* storage = out.data();
  r.payload = Octets{0, 1, 0, 0, 9};
  const RepresentationRequest request{1, 1};
  ASSERT_TRUE(r.serialize_into(AnyValueRef(kSample), out, &request));
  EXPECT_EQ(out, (Octets{0, 1, 0, 0, 9}));
  EXPECT_EQ(out.data(), storage);  // the storage is kept
  // The very same pointer must reach serialize, not a copy of the request.
  EXPECT_EQ(r.requests.back(), &request);

  Octets small{1};
  // The opposite case: 100 bytes do not fit into a buffer of one, so it has to grow.
  r.payload = Octets(100, 3);
  ASSERT_TRUE(r.serialize_into(AnyValueRef(kSample), small, nullptr));
  EXPECT_EQ(small, Octets(100, 3));

  r.payload.reset();
  // Contents that must survive the failed call: the buffer may be touched only once serialize has
  // succeeded.
  Octets kept{4, 5};
  EXPECT_EQ(error_text(r.serialize_into(AnyValueRef(kSample), kept, nullptr)), "no payload");
  EXPECT_EQ(kept, (Octets{4, 5}));
}

TEST(TypeSupportDefaults, KeylessAnswers) {
  // With keyed left false the key slots are the defaults, and each fallible one gives the same
  // error, including those that reach it through another slot.
  const Recorder r;
  const std::string no_key = "No key field defined for this type";
  EXPECT_EQ(error_text(r.serialize_key(AnyValueRef(kSample))), no_key);
  EXPECT_EQ(error_text(r.deserialize_key(Octets{1})), no_key);
  EXPECT_EQ(error_text(r.deserialize_key_payload(Octets{0, 1, 0, 0, 1})), no_key);
  EXPECT_EQ(error_text(r.serialize_key_payload(AnyValueRef(kSample), {})), no_key);
  EXPECT_EQ(error_text(r.serialize_key_and_sample(AnyValueRef(kSample))), no_key);
  EXPECT_TRUE(r.requests.empty());  // the key failed first
  // instance_handle has no error to return, so a type without a key answers with a nil handle that
  // is marked as not defined.
  EXPECT_TRUE(r.instance_handle(AnyValueRef(kSample)).is_nil());
  EXPECT_FALSE(r.instance_handle(AnyValueRef(kSample)).is_defined);
}

TEST(TypeSupportDefaults, KeyAndSampleTakeTheFirstFailure) {
  Recorder r;
  r.keyed = true;
  r.key = Octets{1};
  r.payload = Octets{0, 1, 0, 0};
  auto both = r.serialize_key_and_sample(AnyValueRef(kSample));
  ASSERT_TRUE(both);
  EXPECT_EQ(Octets(both->first.begin(), both->first.end()), Octets{1});
  EXPECT_EQ(Octets(both->second.begin(), both->second.end()), (Octets{0, 1, 0, 0}));
  EXPECT_EQ(r.requests.back(), nullptr);  // no representation asked

  r.payload.reset();
  EXPECT_EQ(error_text(r.serialize_key_and_sample(AnyValueRef(kSample))), "no payload");
  // Now key and payload are both unset, and the key's error is the one reported, which shows that
  // the key is serialized first.
  r.key.reset();
  EXPECT_EQ(error_text(r.serialize_key_and_sample(AnyValueRef(kSample))), "no key");
}

}  // namespace
}  // namespace zorvane::xtypes
