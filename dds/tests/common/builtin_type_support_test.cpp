// The type supports of the publication, subscription and participant records: what they write,
// how they choose a decoder for a payload, the XCDR2 layouts they try, keys and handles.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "builtin/topic/builtin_serializer.hpp"
#include "builtin/topic/endpoint_members_internal.hpp"
#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "builtin/topic/participant_type_support.hpp"
#include "builtin/topic/publication_type_support.hpp"
#include "builtin/topic/publication_xcdr.hpp"
#include "builtin/topic/subscription_type_support.hpp"
#include "builtin/topic/subscription_xcdr.hpp"
#include "builtin/topic/topic_builtin_topic_data.hpp"
#include "endpoint_test_records.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "types/instance_handle.hpp"
#include "xtypes/md5.hpp"
#include "xtypes/own_type_traits.hpp"

namespace zorvane::builtin::topic {
namespace {

namespace cdr = serialize::cdr;
namespace xcdr = endpoint_xcdr;
using infrastructure::AnyValueRef;
using infrastructure::DdsError;
using xtypes::BoxedSample;
using xtypes::RepresentationRequest;
using xtypes::TypeSupport;
using Bytes = std::vector<std::uint8_t>;
using Pub = PublicationBuiltinTopicData;
using Sub = SubscriptionBuiltinTopicData;

// The tests share these three const objects, which is why `all_supports` can hand out plain
// pointers to them.
const PublicationBuiltinTopicDataTypeSupport kPubSupport;
const SubscriptionBuiltinTopicDataTypeSupport kSubSupport;
const ParticipantBuiltinTopicDataTypeSupport kParticipantSupport;

std::vector<const TypeSupport*> all_supports() {
  return {&kPubSupport, &kSubSupport, &kParticipantSupport};
}

// Errors of the general kind are reduced to their bare message, the others go through `to_string`,
// such as "Insufficient data for operation". Success gives a text of its own, so a call that
// unexpectedly succeeds fails the comparison readably instead of reading a missing error.
template <class T>
std::string error_text(const infrastructure::DdsResult<T>& r) {
  if (r) return "<ok>";
  return r.error().kind() == DdsError::Kind::Error ? r.error().message() : r.error().to_string();
}

// Null stands for a failed read, so a test can assert on the pointer before following it. The
// pointer comes from the boxed sample in `r`, so callers keep the result in a variable while they
// use it.
template <class Record>
const Record* decoded(const infrastructure::DdsResult<BoxedSample>& r) {
  return r ? r->get<Record>() : nullptr;
}

TEST(BuiltinTypeSupport, SerializeWritesEveryDiscoveryRecordAsItsParameterList) {
  const Pub pub = test_support::full_publication();
  const Sub sub = test_support::full_subscription();
  ParticipantBuiltinTopicData participant;
  participant.user_data.value = {4, 5};
  TopicBuiltinTopicData topic;
  topic.name = "T";
  // The order must match `lists` below, since the two are compared by index. The topic record has
  // no support among the three, yet each of them must write it.
  const std::vector<AnyValueRef> samples{AnyValueRef(pub), AnyValueRef(sub),
                                         AnyValueRef(participant), AnyValueRef(topic)};
  auto bytes_of = [](const zorvane::builtin::parameter_list::SharedBytes& list) {
    return Bytes(list->begin(), list->end());
  };
  const std::vector<Bytes> lists{
      bytes_of(pub.to_parameter_list()),
      bytes_of(sub.to_builtin_parameters().to_parameter_list()),
      bytes_of(participant.to_parameter_list()),
      bytes_of(topic.to_builtin_parameters().to_parameter_list()),
  };
  // The same request makes a key payload start with 00 0b, as `EndpointKeysAndHandles` shows. For
  // whole samples it must change nothing: a discovery record goes out as its parameter list either
  // way.
  const RepresentationRequest xcdr2_mutable{1, 2};
  for (const TypeSupport* support : all_supports()) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
      auto plain = support->serialize(samples[i], nullptr);
      auto requested = support->serialize(samples[i], &xcdr2_mutable);
      ASSERT_TRUE(plain && requested) << support->type_name() << " " << i;
      const Bytes bytes(plain->begin(), plain->end());
      EXPECT_EQ(bytes, lists[i]) << support->type_name() << " " << i;
      // 00 03 is the encapsulation identifier of a little-endian parameter list, and the two
      // octets after it are the options.
      EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x00, 0x03, 0x00, 0x00}));
      EXPECT_EQ(*requested, *plain);

      // The old content must be gone afterwards: the result has to equal the list exactly, so
      // `serialize_into` replaces what the vector held and does not append to it.
      std::vector<std::uint8_t> out{9, 9, 9};
      ASSERT_TRUE(support->serialize_into(samples[i], out, &xcdr2_mutable));
      EXPECT_EQ(out, lists[i]);
    }
  }
}

TEST(BuiltinTypeSupport, ForeignSamplesAreBadParameters) {
  // A GUID is a known type but not a discovery record, so no support may write it.
  const types::Guid foreign = test_support::test_guid();
  for (const TypeSupport* support : all_supports()) {
    auto bytes = support->serialize(AnyValueRef(foreign), nullptr);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().kind(), DdsError::Kind::BadParameter);
    // A refused sample must leave the caller's buffer as it was, so the type has to be checked
    // before the old content is dropped.
    std::vector<std::uint8_t> out{1, 2, 3};
    auto into = support->serialize_into(AnyValueRef(foreign), out, nullptr);
    ASSERT_FALSE(into);
    EXPECT_EQ(into.error().kind(), DdsError::Kind::BadParameter);
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
    auto pair = support->serialize_key_and_sample(AnyValueRef(foreign));
    ASSERT_FALSE(pair);
    EXPECT_EQ(pair.error().kind(), DdsError::Kind::BadParameter);
    // A handle has no room for an error, so a sample of the wrong type gives the nil handle
    // instead.
    EXPECT_TRUE(support->instance_handle(AnyValueRef(foreign)).is_nil());
  }
  const Sub sub;
  // Writing is open to all discovery records, as the test above shows, but key operations accept
  // just the support's own record. A subscription is therefore refused here although `serialize`
  // on the same support takes it.
  EXPECT_TRUE(kPubSupport.instance_handle(AnyValueRef(sub)).is_nil());
  EXPECT_EQ(error_text(kPubSupport.serialize_key(AnyValueRef(sub))),
            "Type mismatch: expected "
            "zorvane::common::builtin::topic::publication_builtin_topic_data::"
            "PublicationBuiltinTopicData, but received incompatible type for key serialization");
  const Pub pub = test_support::full_publication();
  EXPECT_EQ(error_text(kSubSupport.serialize_key(AnyValueRef(pub))),
            "Type mismatch: expected "
            "zorvane::common::builtin::topic::subscription_builtin_topic_data::"
            "SubscriptionBuiltinTopicData, but received incompatible type for key serialization");
  // The key payload has a shorter text than `serialize_key`, without the type names.
  EXPECT_EQ(error_text(kPubSupport.serialize_key_payload(AnyValueRef(sub), {2, 0})),
            "Type mismatch for key payload serialization");
}

TEST(BuiltinTypeSupport, ParameterListsGoToTheListReaderWhateverIsAsked) {
  const Pub pub = test_support::full_publication();
  const auto list = pub.to_parameter_list();
  const Bytes le(list->begin(), list->end());
  const RepresentationRequest xcdr2{1, 2};
  // The payload starts with 00 03 while the request asks for XCDR2. The identifier in the payload
  // decides, otherwise the list would be read as an XCDR2 body.
  auto d = kPubSupport.deserialize(le, &xcdr2);
  ASSERT_TRUE(decoded<Pub>(d)) << error_text(d);
  // The expected record is what `from_parameter_list` makes of the same octets. The test thus pins
  // which reader is chosen and leaves what a list carries to other tests.
  EXPECT_EQ(*decoded<Pub>(d), *Pub::from_parameter_list(le));

  ParticipantBuiltinTopicData participant;
  participant.user_data.value = {8};
  const auto plist = participant.to_parameter_list();
  auto p = kParticipantSupport.deserialize(Bytes(plist->begin(), plist->end()), &xcdr2);
  ASSERT_TRUE(decoded<ParticipantBuiltinTopicData>(p)) << error_text(p);
  EXPECT_EQ(decoded<ParticipantBuiltinTopicData>(p)->user_data.value, Bytes{8});
}

TEST(BuiltinTypeSupport, EncapsulationChecks) {
  // Used both for a payload too short to have a header and for one whose identifier does not fit
  // the request.
  const RepresentationRequest xcdr1{2, 0};
  for (const TypeSupport* support : all_supports()) {
    const Bytes one{0x00};
    // One octet cannot hold the four-octet header. The error differs with the request: without one
    // it is the length error, with one it is the missing-data error on the next line.
    EXPECT_EQ(error_text(support->deserialize(one, nullptr)), "Invalid data length");
    EXPECT_EQ(error_text(support->deserialize(one, &xcdr1)), "Insufficient data for operation");
    // Neither 0x0004 nor 0x000c is accepted by any of the three supports. The message prints the
    // identifier with four upper-case hex digits.
    EXPECT_EQ(error_text(support->deserialize(Bytes{0x00, 0x04, 0x00, 0x00, 1, 2}, nullptr)),
              "Invalid encapsulation ID: 0x0004");
    EXPECT_EQ(error_text(support->deserialize(Bytes{0x00, 0x0c, 0x00, 0x00, 1, 2}, nullptr)),
              "Invalid encapsulation ID: 0x000C");
    // An XCDR1 request does not read an XCDR2 payload.
    EXPECT_EQ(error_text(support->deserialize(Bytes{0x00, 0x07, 0x00, 0x00, 1, 2}, &xcdr1)),
              "Invalid encapsulation ID: 0x0007");
  }
}

// The publication as the per-member layout: each value behind a byte count, optional members
// as a presence octet and the value. `extra` bytes follow each value inside its count.
template <class Record>
Bytes per_member_body(const Record& record, std::size_t extra = 0) {
  // The body is little-endian and has no encapsulation header. Tests put one in front with
  // `with_header`, or hand the body directly to a layout reader.
  cdr::Xcdr2Writer w(true, cdr::ExtensibilityKind::Mutable, 256);
  xcdr::each_member(xcdr::members_of<Record>(), [&](const auto& m, std::size_t) {
    using M = std::decay_t<decltype(m)>;
    // The count is known only once the value is written, so its place is reserved here and filled
    // by `finish_dheader`. The two calls must stay paired around each member.
    const std::size_t count = w.reserve_dheader();
    // An absent optional member still takes its turn: a presence octet 0 and nothing else, so its
    // count is 1. The value may be dereferenced only behind this check.
    if constexpr (M::kOptional) {
      w.write_u8(m.of(record) ? 1 : 0);
      if (m.of(record)) (void)M::Codec::write2(*m.of(record), w);
    } else {
      (void)M::Codec::write2(m.of(record), w);
    }
    // The filler has to come before `finish_dheader` so that the count includes it: with `extra`
    // at 5, each count is 5 more than its value needs.
    for (std::size_t i = 0; i < extra; ++i) w.write_u8(0xee);
    w.finish_dheader(count);
    // True lets the walk over the members go on; `plain_body` returns false to end it early.
    return true;
  });
  return std::move(w).into_bytes();
}

// The values back to back; `stop_after` ends the body after that member.
template <class Record>
Bytes plain_body(const Record& record, std::string_view stop_after = {}) {
  cdr::Xcdr2Writer w(true, cdr::ExtensibilityKind::Mutable, 256);
  xcdr::each_member(xcdr::members_of<Record>(), [&](const auto& m, std::size_t) {
    using M = std::decay_t<decltype(m)>;
    // Presence octet and value as in the per-member layout, but with no count around them. A
    // reader of this layout cannot skip a member; it has to decode each one to find the next.
    if constexpr (M::kOptional) {
      w.write_u8(m.of(record) ? 1 : 0);
      if (m.of(record)) (void)M::Codec::write2(*m.of(record), w);
    } else {
      (void)M::Codec::write2(m.of(record), w);
    }
    // The member is written before its name is compared, so the body ends behind `stop_after` and
    // still contains it.
    return m.name != stop_after;
  });
  return std::move(w).into_bytes();
}

TEST(BuiltinTypeSupport, Xcdr2LayoutsAreTriedInTurn) {
  const Pub pub = test_support::full_publication();
  // Both bodies hold the same record, so wherever either is accepted the result must equal `pub`.
  const Bytes plain = plain_body(pub);
  const Bytes per_member = per_member_body(pub);

  // 00 07: mutable fails, plain succeeds; per-member is never tried.
  auto d =
      kPubSupport.deserialize(test_support::with_header({0x00, 0x07, 0x00, 0x00}, plain), nullptr);
  ASSERT_TRUE(decoded<Pub>(d)) << error_text(d);
  EXPECT_EQ(*decoded<Pub>(d), pub);
  // The same per-member body is accepted under 00 09 below. That it fails here shows that 00 07
  // leaves this layout out.
  auto not_tried = kPubSupport.deserialize(
      test_support::with_header({0x00, 0x07, 0x00, 0x00}, per_member), nullptr);
  EXPECT_FALSE(not_tried);

  // 00 09: the per-member layout is tried before the plain one.
  for (const Bytes& body : {per_member, plain}) {
    // Under 00 09 both bodies must give the same record. The plain one gets there by failing the
    // layouts that come before it.
    auto r =
        kPubSupport.deserialize(test_support::with_header({0x00, 0x09, 0x00, 0x00}, body), nullptr);
    ASSERT_TRUE(decoded<Pub>(r)) << error_text(r);
    EXPECT_EQ(*decoded<Pub>(r), pub);
  }
  const Sub sub = test_support::full_subscription();
  // With a request given, the fallback must work just as it does without one, here for a body
  // under 00 0b that is not in the mutable layout.
  const RepresentationRequest delimited{1, 2};
  auto s = kSubSupport.deserialize(
      test_support::with_header({0x00, 0x0b, 0x00, 0x00}, per_member_body(sub)), &delimited);
  ASSERT_TRUE(decoded<Sub>(s)) << error_text(s);
  EXPECT_EQ(*decoded<Sub>(s), sub);

  // The mutable layout itself, in both byte orders.
  for (bool little : {true, false}) {
    cdr::Xcdr2Writer w(little, cdr::ExtensibilityKind::Mutable, 64);
    // Here the writer puts its own header in front, so the identifier matches the byte order it
    // was made with. The reader has to take the order from there, as nothing else tells it.
    w.write_encapsulation_header();
    ASSERT_TRUE(cdr::serialize_xcdr2(sub, w));
    auto m = kSubSupport.deserialize(std::move(w).into_bytes(), nullptr);
    ASSERT_TRUE(decoded<Sub>(m)) << error_text(m);
    EXPECT_EQ(*decoded<Sub>(m), sub);
  }

  // Everything fails: the mutable layout's error. 20 octets read as a DHEADER of 20 and one
  // member that overruns it.
  const Bytes bad{0x14, 0x00, 0x00, 0x00, 0x23, 0x00, 0x00, 0x40, 0x10, 0x00,
                  0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
                  0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
  // The member has four octets of header, four of length and sixteen of value, which makes the 24
  // of the message against the 20 announced. Reporting the first layout's error tells more than
  // the error of the last fallback would.
  auto e =
      kPubSupport.deserialize(test_support::with_header({0x00, 0x0b, 0x00, 0x00}, bad), nullptr);
  EXPECT_EQ(error_text(e),
            "Deserialization error: Object size mismatch: read 24 bytes but DHEADER indicates 20 "
            "bytes");
}

TEST(BuiltinTypeSupport, PerMemberCountsAndPlainLayoutEnds) {
  const Pub pub = test_support::full_publication();
  const auto& members = xcdr::members_of<Pub>();
  // Calls the two layout readers directly, past the choice made by the type support, so an error
  // here belongs to one layout and is not hidden by a fallback.
  auto read = [&](const Bytes& body, bool per_member) {
    cdr::Xcdr2Reader r(body, 0, serialize::needs_swap(true), true);
    return per_member ? xcdr::read_per_member<Pub>(r, members) : xcdr::read_plain<Pub>(r, members);
  };
  // Counts larger than the value skip the rest.
  EXPECT_EQ(read(per_member_body(pub, 5), true), pub);
  // A count running past the body.
  Bytes past = per_member_body(pub);
  // The first count is little-endian in octets 0 to 3, so octet 2 alone adds 255 * 65536 =
  // 16711680 to it, far more than the body holds.
  past[2] = 0xff;
  EXPECT_EQ(read(past, true).error().to_string(), "Insufficient data for operation");
  // Smaller counts are ignored.
  Bytes smaller = per_member_body(pub);
  // The low octet of the first count becomes 1. The reader goes on from where the value ended and
  // not from where the count points, so the record still comes out whole.
  smaller[0] = 1;
  EXPECT_EQ(read(smaller, true), pub);

  // Ending after group_data: the presence octets read as absent, data_representation fails.
  auto early = read(plain_body(pub, "group_data"), false);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().to_string(), "Insufficient data for operation");
  auto after = read(plain_body(pub, "data_representation"), false);
  ASSERT_TRUE(after) << after.error().to_string();
  // Optional members past the end of the body count as absent instead of failing the read.
  // `data_representation` is not optional, which is why the shorter body above failed.
  EXPECT_FALSE(after->type_identifier);
  EXPECT_FALSE(after->type_object);
  EXPECT_EQ(after->key_hash, pub.key_hash);
}

TEST(BuiltinTypeSupport, SegmentsAreReadInPlaceOrJoined) {
  const Pub pub = test_support::full_publication();
  const Bytes payload =
      test_support::with_header({0x00, 0x01, 0x00, 0x00}, test_support::xcdr1_body(pub));
  const std::span<const std::uint8_t> all(payload);
  // The first segment holds the whole four-octet header and ten octets of the body, so the cut
  // falls within the data and not between header and body.
  const std::vector<std::span<const std::uint8_t>> split{all.first(14), all.subspan(14)};
  auto d = kPubSupport.deserialize_segments(split, nullptr);
  ASSERT_TRUE(decoded<Pub>(d)) << error_text(d);
  EXPECT_EQ(*decoded<Pub>(d), pub);

  // One octet is less than the header, so not even the identifier can be read from the first
  // segment alone. The result must be the same as for the other cut.
  const std::vector<std::span<const std::uint8_t>> tiny_first{all.first(1), all.subspan(1)};
  auto j = kPubSupport.deserialize_segments(tiny_first, nullptr);
  ASSERT_TRUE(decoded<Pub>(j)) << error_text(j);
  EXPECT_EQ(*decoded<Pub>(j), pub);

  // No segments at all give the same error as a payload that is too short when nothing is
  // requested.
  EXPECT_EQ(error_text(kPubSupport.deserialize_segments({}, nullptr)), "Invalid data length");
}

TEST(BuiltinTypeSupport, EndpointKeysAndHandles) {
  const types::Guid g = test_support::test_guid();
  // The plain key form: twelve prefix octets, three of entity key and one of entity kind, sixteen
  // in all, with nothing in between.
  Bytes guid_octets(g.prefix.begin(), g.prefix.end());
  guid_octets.insert(guid_octets.end(), {0xa1, 0xa2, 0xa3, 0x02});
  // The nested XCDR2 form of the same GUID. The leading 0x14 counts the 20 octets after it: 12 of
  // prefix, the 4 of the inner count and the 4 of the entity id. With its own count the form is 24
  // octets long.
  Bytes guid_form{0x14, 0x00, 0x00, 0x00};
  guid_form.insert(guid_form.end(), g.prefix.begin(), g.prefix.end());
  guid_form.insert(guid_form.end(), {0x04, 0x00, 0x00, 0x00, 0xa1, 0xa2, 0xa3, 0x02});

  Pub pub = test_support::full_publication();
  pub.key = zorvane::builtin::parameter_list::BuiltinTopicKey::from_guid(g);
  auto key = kPubSupport.serialize_key(AnyValueRef(pub));
  ASSERT_TRUE(key);
  // The key is the full GUID with the entity id, which is more than the three words of `key` could
  // supply.
  EXPECT_EQ(Bytes(key->begin(), key->end()), guid_octets);
  const auto handle = kPubSupport.instance_handle(AnyValueRef(pub));
  EXPECT_TRUE(handle.is_defined);
  // The handle is the MD5 of the key octets and not the octets themselves, so both sides have to
  // hash the same sixteen octets to agree.
  EXPECT_EQ(handle.value, xtypes::md5(guid_octets));

  auto pair = kPubSupport.serialize_key_and_sample(AnyValueRef(pub));
  ASSERT_TRUE(pair);
  // The combined call must give exactly what the two separate calls give.
  EXPECT_EQ(pair->first, *key);
  EXPECT_EQ(pair->second, *kPubSupport.serialize(AnyValueRef(pub), nullptr));

  struct Case {
    RepresentationRequest request;
    Bytes expected;
  };
  // Each request selects a header and a form: {2, 0} the bare GUID octets, {0, 0} the nested form,
  // and the last two the nested form inside one more count. That count is 0x18, the 24 octets of
  // `guid_form`.
  const std::vector<Case> cases{
      {{2, 0}, test_support::with_header({0x00, 0x00, 0x00, 0x00}, guid_octets)},
      {{0, 0}, test_support::with_header({0x00, 0x07, 0x00, 0x00}, guid_form)},
      {{1, 2},
       test_support::with_header({0x00, 0x0b, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00}, guid_form)},
      {{1, 1},
       test_support::with_header({0x00, 0x09, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00}, guid_form)},
  };
  for (const Case& c : cases) {
    auto payload = kPubSupport.serialize_key_payload(AnyValueRef(pub), c.request);
    ASSERT_TRUE(payload);
    EXPECT_EQ(Bytes(payload->begin(), payload->end()), c.expected);
    for (const TypeSupport* support : {static_cast<const TypeSupport*>(&kPubSupport),
                                       static_cast<const TypeSupport*>(&kSubSupport)}) {
      // No request is passed here, so the header in the payload alone tells which form follows.
      // The key forms are the same for both endpoint kinds, so both supports must read each of
      // them.
      auto back = support->deserialize_key_payload(c.expected);
      ASSERT_TRUE(back) << error_text(back);
      if (support == &kPubSupport) {
        // A key payload fills `endpoint_guid` and nothing else. `key` and `participant_key` stay
        // at their defaults, so they cannot be used on a sample made from a key.
        Pub expected;
        expected.endpoint_guid = g;
        EXPECT_EQ(*back->get<Pub>(), expected);
      } else {
        Sub expected;
        expected.endpoint_guid = g;
        EXPECT_EQ(*back->get<Sub>(), expected);
      }
    }
  }
  // Four octets of header, four of outer count and 24 of the nested GUID.
  EXPECT_EQ(kPubSupport.serialize_key_payload(AnyValueRef(pub), {1, 2})->size(), 32u);

  // `deserialize_key` takes the bare sixteen octets without a header. The other members come out
  // as defaults, and one octet less is an error.
  auto from_key = kSubSupport.deserialize_key(guid_octets);
  ASSERT_TRUE(from_key);
  EXPECT_EQ(from_key->get<Sub>()->endpoint_guid, g);
  EXPECT_EQ(from_key->get<Sub>()->reliability, Sub{}.reliability);
  EXPECT_FALSE(kSubSupport.deserialize_key(Bytes(guid_octets.begin(), guid_octets.end() - 1)));
}

TEST(BuiltinTypeSupport, KeyPayloadFailures) {
  const types::Guid g = test_support::test_guid();
  Bytes guid_form{0x14, 0x00, 0x00, 0x00};
  guid_form.insert(guid_form.end(), g.prefix.begin(), g.prefix.end());
  guid_form.insert(guid_form.end(), {0x04, 0x00, 0x00, 0x00, 0xa1, 0xa2, 0xa3, 0x02});
  // Builds a payload with `d` as the outer count, whatever the real length, and `extra` zero
  // octets behind the GUID. The right count for the GUID alone would be 24.
  auto dheader = [&](std::uint8_t d, std::size_t extra) {
    Bytes p = test_support::with_header({0x00, 0x09, 0x00, 0x00, d, 0x00, 0x00, 0x00}, guid_form);
    p.resize(p.size() + extra, 0);
    return p;
  };
  EXPECT_EQ(error_text(kPubSupport.deserialize_key_payload(Bytes{0, 0, 0})),
            "serializedKey payload shorter than its encapsulation header");
  EXPECT_EQ(error_text(kPubSupport.deserialize_key_payload(Bytes{0, 4, 0, 0, 1})),
            "Invalid encapsulation ID: 0x0004");
  // The GUID is read in full, 24 octets, and then compared with the 20 announced: a count that is
  // too small is an error here, unlike in the per-member layout.
  EXPECT_EQ(error_text(kPubSupport.deserialize_key_payload(dheader(20, 0))),
            "Deserialization error: Object size mismatch: read 24 bytes but DHEADER indicates 20 "
            "bytes");
  // The count promises 30 octets but 24 follow.
  EXPECT_EQ(error_text(kPubSupport.deserialize_key_payload(dheader(30, 0))),
            "Insufficient data for operation");
  // Now 24 + 6 octets make up the 30. A tail behind the GUID is accepted as long as the count
  // covers it and the payload contains it.
  auto ok = kPubSupport.deserialize_key_payload(dheader(30, 6));
  ASSERT_TRUE(ok) << error_text(ok);
  EXPECT_EQ(ok->get<Pub>()->endpoint_guid, g);
  // One octet cannot hold the outer count, so the read fails before any field is started and the
  // message names none.
  EXPECT_EQ(error_text(kPubSupport.deserialize_key_payload(Bytes{0, 9, 0, 0, 1})),
            "Insufficient data for operation");
  // This form has no outer count, so reading starts with the GUID itself and the message names its
  // field.
  EXPECT_EQ(error_text(kPubSupport.deserialize_key_payload(Bytes{0, 1, 0, 0, 1, 2, 3})),
            "Failed to deserialize field endpoint_guid: Insufficient data for operation");
  // The four octets are used up by the GUID's own count, and nothing is left for the prefix.
  EXPECT_EQ(error_text(kPubSupport.deserialize_key_payload(Bytes{0, 7, 0, 0, 1, 2, 3, 4})),
            "Failed to deserialize field endpoint_guid: Insufficient data for operation");
}

TEST(BuiltinTypeSupport, Constants) {
  EXPECT_EQ(kPubSupport.type_name(), "PublicationBuiltinTopicData");
  EXPECT_EQ(kSubSupport.type_name(), "SubscriptionBuiltinTopicData");
  EXPECT_EQ(kParticipantSupport.type_name(), "ParticipantBuiltinTopicData");
  EXPECT_EQ(kPubSupport.type_id(), typeid(Pub));
  EXPECT_EQ(kSubSupport.type_id(), typeid(Sub));
  EXPECT_EQ(kParticipantSupport.type_id(), typeid(ParticipantBuiltinTopicData));
  EXPECT_TRUE(kPubSupport.has_key());
  EXPECT_TRUE(kSubSupport.has_key());
  // The participant record does have a member called `key`, but its type declares no key field.
  EXPECT_FALSE(kParticipantSupport.has_key());
  for (const TypeSupport* support : all_supports()) {
    EXPECT_EQ(support->extensibility(), cdr::ExtensibilityKind::Mutable);
    EXPECT_EQ(support->reserved_zero(), 0u);
    auto pairs = support->collect_type_objects();
    ASSERT_FALSE(pairs.empty());
    // The first pair must be the type's own identifier and object; whatever else is collected
    // comes after it.
    EXPECT_EQ(pairs.front().first, support->type_identifier());
    EXPECT_EQ(pairs.front().second, support->type_object());
  }
  EXPECT_EQ(kPubSupport.type_identifier(), xtypes::type_identifier<Pub>());
}

// The participant support: no key, and only the user data in its XCDR forms.
TEST(ParticipantTypeSupport, HasNoKey) {
  ParticipantBuiltinTopicData p;
  // Filled in, so the refusals below cannot be blamed on an empty key.
  p.key = zorvane::builtin::parameter_list::BuiltinTopicKey{1, 2, 3};
  const std::string no_key = "No key field defined for this type";
  EXPECT_EQ(error_text(kParticipantSupport.serialize_key(AnyValueRef(p))), no_key);
  // Sixteen octets here, and a header with sixteen more on the next line, are lengths that the
  // endpoint supports accept. The refusal must come from the type and not from the size.
  EXPECT_EQ(error_text(kParticipantSupport.deserialize_key(Bytes(16, 1))), no_key);
  EXPECT_EQ(error_text(kParticipantSupport.deserialize_key_payload(Bytes(20, 0))), no_key);
  EXPECT_EQ(error_text(kParticipantSupport.serialize_key_payload(AnyValueRef(p), {2, 0})), no_key);
  EXPECT_EQ(error_text(kParticipantSupport.serialize_key_and_sample(AnyValueRef(p))), no_key);
  EXPECT_TRUE(kParticipantSupport.instance_handle(AnyValueRef(p)).is_nil());
}

TEST(ParticipantTypeSupport, ReadsTheUserDataOfEveryXcdrForm) {
  // A count of 3 and the three octets.
  const Bytes user_data_xcdr1{3, 0, 0, 0, 7, 8, 9};
  // The same list with one more count in front: 7 octets follow it, 4 for the inner count and 3 of
  // data.
  const Bytes user_data_xcdr2{7, 0, 0, 0, 3, 0, 0, 0, 7, 8, 9};
  const Bytes expected{7, 8, 9};
  auto user_data_of = [](const infrastructure::DdsResult<BoxedSample>& r) {
    auto* p = decoded<ParticipantBuiltinTopicData>(r);
    // On failure this gives octets that differ from `expected`, so the comparison reports it
    // instead of a null pointer being followed.
    return p ? p->user_data.value : Bytes{0xde, 0xad};
  };

  // XCDR1: other members are skipped; without 0x002c the read fails.
  Bytes xcdr1 = test_support::join_xcdr1({test_support::xcdr1_member(0x0050, Bytes(16, 1)),
                                          test_support::xcdr1_member(0x002c, user_data_xcdr1)});
  EXPECT_EQ(user_data_of(kParticipantSupport.deserialize(
                test_support::with_header({0x00, 0x01, 0x00, 0x00}, xcdr1), nullptr)),
            expected);
  Bytes without = test_support::join_xcdr1({test_support::xcdr1_member(0x0050, Bytes(16, 1))});
  EXPECT_EQ(error_text(kParticipantSupport.deserialize(
                test_support::with_header({0x00, 0x01, 0x00, 0x00}, without), nullptr)),
            "Deserialization error: Missing required field: user_data");
  const Bytes payload = test_support::with_header({0x00, 0x01, 0x00, 0x00}, xcdr1);
  const std::span<const std::uint8_t> all(payload);
  // The cut falls two octets into the body, so the first member is split between the segments.
  const std::vector<std::span<const std::uint8_t>> segments{all.first(6), all.subspan(6)};
  EXPECT_EQ(user_data_of(kParticipantSupport.deserialize_segments(segments, nullptr)), expected);

  // XCDR2: mutable, appendable and bare user data.
  const Bytes mutable_body =
      test_support::join_xcdr2({test_support::xcdr2_member(0x0005, Bytes{1, 0, 0, 0, 0, 0, 0, 0}),
                                test_support::xcdr2_member(0x002c, user_data_xcdr2)});
  // Wraps the list in the count of an enclosing record: 4 + 4 + 3 = 11 octets. Only the low octet
  // is computed, which is enough for a body this short.
  Bytes appendable{static_cast<std::uint8_t>(user_data_xcdr2.size()), 0, 0, 0};
  appendable.insert(appendable.end(), user_data_xcdr2.begin(), user_data_xcdr2.end());
  // All nine pairs of body and identifier must work. The identifier therefore does not fix the
  // layout; the reader tries them until one fits.
  for (const Bytes& body : {mutable_body, appendable, user_data_xcdr2}) {
    for (std::uint8_t id : {0x07, 0x09, 0x0b}) {
      EXPECT_EQ(user_data_of(kParticipantSupport.deserialize(
                    test_support::with_header({0x00, id, 0x00, 0x00}, body), nullptr)),
                expected)
          << int(id);
    }
  }
  // All three fail: the mutable layout's error.
  const Bytes no_user_data =
      test_support::join_xcdr2({test_support::xcdr2_member(0x0005, Bytes{1, 0, 0, 0, 0, 0, 0, 0})});
  // The body is sound as a mutable one and just lacks the user data, so the error names the
  // missing field and not the failure of a later layout.
  EXPECT_EQ(error_text(kParticipantSupport.deserialize(
                test_support::with_header({0x00, 0x0b, 0x00, 0x00}, no_user_data), nullptr)),
            "Deserialization error: Missing required field: user_data");
  auto key_zero = kParticipantSupport.deserialize(
      test_support::with_header({0x00, 0x0b, 0x00, 0x00}, mutable_body), nullptr);
  // The read succeeds, yet `key` stays at its default: of the members in the body, the user data
  // alone reaches the record.
  ASSERT_TRUE(key_zero);
  EXPECT_EQ(key_zero->get<ParticipantBuiltinTopicData>()->key,
            zorvane::builtin::parameter_list::BuiltinTopicKey{});
}

}  // namespace
}  // namespace zorvane::builtin::topic
