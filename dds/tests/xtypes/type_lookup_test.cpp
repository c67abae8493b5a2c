// Type-lookup requests and replies through their payloads, and the paging of dependency lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "serialize/cdr/primitives.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "serialize/cdr_test_util.hpp"
#include "xtypes/md5.hpp"
#include "xtypes/type_lookup.hpp"
#include "xtypes/type_object_generator.hpp"
#include "xtypes/type_test_util.hpp"

namespace zorvane::xtypes {
namespace {

using Bytes = std::vector<std::uint8_t>;
using serialize::cdr::ExtensibilityKind;
using serialize::cdr::LengthHint;
using serialize::cdr::Xcdr2Writer;
using serialize::cdr::test::hex;
using GetTypes = TypeLookupCall::GetTypes;
using GetTypeDependencies = TypeLookupCall::GetTypeDependencies;
using Types = TypeLookupReturn::Types;
using test::with_size;
using Dependencies = TypeLookupReturn::Dependencies;

// The identity takes 24 bytes on the wire: 12 of prefix, 4 of entity id and 8 of sequence number.
// With the 4-byte encapsulation header, the next field starts at offset 28, and the offsets
// patched in the tests below count on that.
SampleIdentity identity() {
  SampleIdentity id;
  for (std::uint8_t i = 0; i < 12; ++i) id.writer_guid.prefix[i] = i + 1;
  id.writer_guid.entity_id.entity_key = {0x00, 0x00, 0x01};
  id.writer_guid.entity_id.entity_kind.value = 0xC2;
  id.sequence_number = {0, 5};
  return id;
}

// The hash counts up from the seed, so 0xA0 gives a0 to ad. The cast lets it wrap past 255.
// Different seeds give different hashes, which is all these tests need.
TypeIdentifier hashed(std::uint8_t seed, bool complete = false) {
  EquivalenceHash hash{};
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(seed + i);
  return complete ? TypeIdentifier::complete(hash) : TypeIdentifier::minimal(hash);
}

// The default name "svc" takes 8 bytes: a length of 4 and four characters with the terminator. The
// call therefore starts at offset 36, and the first identifier of a GetTypes list at 60. Another
// name length would move the offsets that the tests patch.
TypeLookupRequest request_of(TypeLookupCall::GetTypes call, std::string name = "svc") {
  TypeLookupRequest request;
  request.instance_name = std::move(name);
  request.request_id = identity();
  request.call.value = std::move(call);
  return request;
}

TypeLookupRequest request_of(TypeLookupCall::GetTypeDependencies call) {
  TypeLookupRequest request;
  request.instance_name = "svc";
  request.request_id = identity();
  request.call.value = std::move(call);
  return request;
}

// The exception word sits at offset 28 and the return value starts at 32, so its discriminator is
// at 36. The default of 0 matches the word that reply_by_hand writes.
TypeLookupReply reply_of(TypeLookupReturn result, std::uint32_t remote_exception = 0) {
  TypeLookupReply reply;
  reply.result = std::move(result);
  reply.related_request_id = identity();
  reply.remote_exception = remote_exception;
  return reply;
}

// Success becomes the text "ok", so one string comparison covers both outcomes and a mismatch
// prints the actual error.
std::string request_error(const Bytes& payload) {
  auto r = TypeLookupRequest::deserialize(payload);
  return r ? std::string("ok") : r.error().debug_string();
}

std::string reply_error(const Bytes& payload) {
  auto r = TypeLookupReply::deserialize(payload);
  return r ? std::string("ok") : r.error().debug_string();
}

// `bytes` is taken by value, so the caller's payload stays intact for the next case. The copy
// overwrites in place and does not grow the payload: `at` plus the length of `with` must stay
// within it.
Bytes patched(Bytes bytes, std::size_t at, const Bytes& with) {
  std::copy(with.begin(), with.end(), bytes.begin() + at);
  return bytes;
}

struct FailureCase {
  const char* what;
  Bytes payload;
  std::string error;
};

// Nothing of a cut payload is returned.
void expect_every_prefix_fails(const Bytes& payload, std::string (*error_of)(const Bytes&)) {
  // n stops one short of the full size, so the longest prefix tried lacks just the last byte.
  for (std::size_t n = 0; n < payload.size(); ++n) {
    EXPECT_NE(error_of(Bytes(payload.begin(), payload.begin() + n)), "ok") << n;
  }
}

// One argument or result member as a test writes it by hand.
struct Member {
  // `value` writes what follows the member header; write_members supplies the header from `id`.
  std::uint32_t id;
  std::function<void(Xcdr2Writer&)> value;
};

Member type_ids_member(std::vector<TypeIdentifier> ids) {
  // The lambda captures the list by copy because it runs later, inside write_members, when this
  // function's argument is gone.
  return {kTypeIdsMemberId, [ids](Xcdr2Writer& w) { write_type_identifier_seq(w, ids); }};
}

Member byte_list_member(std::uint32_t id, Bytes bytes) {
  // The bare count also serves as the member's length word, as both give the number of bytes that
  // follow. This is why write_members can use the same length hint for these lists as for lists
  // that start with a DHEADER.
  return {id, [bytes](Xcdr2Writer& w) {
            w.write_u32(static_cast<std::uint32_t>(bytes.size()));
            w.write_bytes(bytes);
          }};
}

// The guid goes out as single bytes and reads the same in either byte order. The two sequence
// number words are swapped in a big-endian envelope.
void write_identity(Xcdr2Writer& w) {
  const SampleIdentity id = identity();
  w.write_bytes(id.writer_guid.prefix);
  w.write_bytes(id.writer_guid.entity_id.entity_key);
  w.write_u8(id.writer_guid.entity_id.entity_kind.value);
  w.write_i32(id.sequence_number.high);
  w.write_u32(id.sequence_number.low);
}

// The function returns void because ASSERT_TRUE needs that. A failed assertion leaves only this
// function, with the DHEADER unfinished; the caller goes on to build its payload, but the test is
// already marked as failed.
void write_members(Xcdr2Writer& w, const std::vector<Member>& members) {
  const std::size_t header = w.reserve_dheader();
  for (const Member& m : members)
    ASSERT_TRUE(w.write_member(m.id, false, LengthHint::Dheader, m.value));
  w.finish_dheader(header);
}

// A request envelope in either byte order around members chosen by the test.
Bytes request_by_hand(bool little_endian, std::uint32_t discriminator,
                      const std::vector<Member>& members) {
  Xcdr2Writer w(little_endian, ExtensibilityKind::Final, 0);
  w.write_encapsulation_header();
  write_identity(w);
  serialize::cdr::write_string(w, "svc");
  // The call's DHEADER covers the discriminator and the members, so it is reserved before them and
  // filled in last. The members' own DHEADER is nested inside it.
  const std::size_t call = w.reserve_dheader();
  w.write_u32(discriminator);
  write_members(w, members);
  w.finish_dheader(call);
  return std::move(w).into_bytes();
}

Bytes reply_by_hand(bool little_endian, std::uint32_t discriminator, std::int32_t result_code,
                    const std::vector<Member>& members) {
  Xcdr2Writer w(little_endian, ExtensibilityKind::Final, 0);
  w.write_encapsulation_header();
  write_identity(w);
  w.write_u32(0);
  // Two length words are open at once here. `ret` spans the discriminator and everything after it,
  // `result` the result code and the members, so `result` is finished first.
  const std::size_t ret = w.reserve_dheader();
  w.write_u32(discriminator);
  const std::size_t result = w.reserve_dheader();
  w.write_i32(result_code);
  write_members(w, members);
  w.finish_dheader(result);
  w.finish_dheader(ret);
  return std::move(w).into_bytes();
}

// The member order matters: types come before complete_to_minimal, as the byte comparison with
// TypeLookupReply::serialize requires.
std::vector<Member> types_members(const Types& types) {
  return {{kTypesMemberId,
           [types](Xcdr2Writer& w) { write_type_identifier_type_object_pair_seq(w, types.types); }},
          {kCompleteToMinimalMemberId, [types](Xcdr2Writer& w) {
             write_type_identifier_pair_seq(w, types.complete_to_minimal);
           }}};
}

Types sample_types(int objects) {
  test::TypeObjectGenerator generator(110, /*canonical=*/true);
  Types types;
  for (int i = 0; i < objects; ++i) {
    TypeIdentifierTypeObjectPair pair;
    // Even entries get minimal identifiers and odd ones complete, so two objects are enough to
    // cover both kinds. The identifiers come from i and not from the objects' contents, so reading
    // a reply back cannot depend on the two agreeing.
    pair.type_identifier = hashed(static_cast<std::uint8_t>(i), i % 2 == 1);
    pair.type_object = generator.next();
    types.types.push_back(std::move(pair));
    TypeIdentifierPair ids;
    // Both identifiers of a pair carry the same hash bytes and differ only in kind, so swapping
    // them on the way through would show up in a comparison.
    ids.type_identifier1 = hashed(static_cast<std::uint8_t>(i), true);
    ids.type_identifier2 = hashed(static_cast<std::uint8_t>(i));
    types.complete_to_minimal.push_back(std::move(ids));
  }
  return types;
}

TEST(TypeLookupConstants, MemberIdsAndDiscriminatorsAreTheHashedNames) {
  const struct {
    const char* name;
    std::uint32_t id;
  } cases[] = {
      {"type_ids", kTypeIdsMemberId},
      {"continuation_point", kContinuationPointMemberId},
      {"types", kTypesMemberId},
      {"complete_to_minimal", kCompleteToMinimalMemberId},
      {"dependent_typeids", kDependentTypeidsMemberId},
      {"getTypes", kTypeLookupGetTypesHash},
      {"getDependencies", kTypeLookupGetDependenciesHash},
  };
  for (const auto& c : cases) {
    const auto d = md5(std::string_view(c.name));
    // The first four digest bytes are read as a little-endian word. d[3] is widened first, because
    // a byte of 0x80 or more shifted by 24 would not fit in an int.
    const std::uint32_t hash = (d[0] | d[1] << 8 | d[2] << 16 | std::uint32_t{d[3]} << 24);
    // Member ids have 28 bits, so the top four are masked off. On the wire those bits carry the
    // must-understand flag and length code: the type_ids header 65 60 53 5c is 0x5c536065, whose
    // id is 0x0c536065.
    EXPECT_EQ(hash & 0x0FFFFFFF, c.id) << c.name;
  }
}

TEST(TypeLookupRequest, GoldenBytes) {
  // These are 36 bytes: the encapsulation header, the identity with sequence number 5, and the
  // name with its length of 4.
  const std::string envelope =
      "00 07 00 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 00 01 c2 00 00 00 00 05 00 00 00 "
      "04 00 00 00 73 76 63 00 ";
  // The length words nest. In the first case the list is 0x13 = 19 bytes, a count and one 15-byte
  // identifier. Adding the member header and its length word gives 0x1b = 27 for the arguments,
  // and adding the discriminator and the arguments' own length word gives 0x23 = 35 for the call.
  const struct {
    TypeLookupRequest request;
    std::string bytes;
  } cases[] = {
      {request_of(GetTypes{{hashed(0xA0)}}),
       envelope + "23 00 00 00 d3 52 82 01 1b 00 00 00 65 60 53 5c 13 00 00 00 01 00 00 00 "
                  "f1 a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad"},
      // No identifiers: the list is still there, with count 0.
      {request_of(GetTypes{}),
       envelope + "14 00 00 00 d3 52 82 01 0c 00 00 00 65 60 53 5c 04 00 00 00 00 00 00 00"},
      // An empty continuation point is still a member, with count 0.
      {request_of(GetTypeDependencies{}),
       envelope + "1c 00 00 00 31 fb aa 05 14 00 00 00 65 60 53 5c 04 00 00 00 00 00 00 00 "
                  "d2 e3 08 55 00 00 00 00"},
  };
  for (const auto& c : cases) {
    const Bytes bytes = c.request.serialize();
    EXPECT_EQ(hex(bytes), c.bytes);
    auto read = TypeLookupRequest::deserialize(bytes);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(*read, c.request);
  }
}

TEST(TypeLookupRequest, RoundTrips) {
  // A plain sequence identifier has a different length from the hashed ones. Placed between others
  // in one list, it shows that the reader finds where each element ends.
  const TypeIdentifier sequence = TypeIdentifier::plain_sequence_small(
      PlainCollectionHeader{}, 7, TypeIdentifier(TypeIdentifier::Kind::Int32));
  // The last case has a one-byte continuation point, which must come back as one byte and not
  // padded to kContinuationPointLength.
  const TypeLookupRequest cases[] = {
      request_of(GetTypes{}, ""),
      request_of(GetTypes{{hashed(1), hashed(2, true), sequence, TypeIdentifier()}}, "lookup"),
      request_of(GetTypeDependencies{{hashed(3, true)}, Bytes(kContinuationPointLength, 0x11)}),
      request_of(GetTypeDependencies{{}, {0x02}}),
  };
  for (const auto& request : cases) {
    auto read = TypeLookupRequest::deserialize(request.serialize());
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(*read, request);
  }
}

TEST(TypeLookupRequest, BigEndianEnvelopeReadsWithSwappedWords) {
  const std::vector<TypeIdentifier> ids = {hashed(9), hashed(10, true)};
  const TypeLookupRequest expected = request_of(GetTypeDependencies{ids, {0x00, 0x01}});
  const std::vector<Member> members = {type_ids_member(ids),
                                       byte_list_member(kContinuationPointMemberId, {0x00, 0x01})};
  // The hand-made little-endian form is the writer's, so the big-endian one differs only in
  // byte order.
  ASSERT_EQ(request_by_hand(true, kTypeLookupGetDependenciesHash, members), expected.serialize());

  const Bytes big = request_by_hand(false, kTypeLookupGetDependenciesHash, members);
  // The second byte tells the byte orders apart: 06 for this big-endian envelope, 07 for the
  // little-endian one in the golden bytes.
  ASSERT_EQ(big[1], 0x06);
  auto read = TypeLookupRequest::deserialize(big);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, expected);
}

TEST(TypeLookupRequest, ArgumentMembersAsTheyCome) {
  // Five bytes end off a 4-byte boundary, so skipping this member must also step over the padding
  // before the next member header.
  const Member unknown = byte_list_member(0x0123456, {1, 2, 3, 4, 5});
  const Member point = byte_list_member(kContinuationPointMemberId, {0x07});
  const struct {
    const char* what;
    std::uint32_t discriminator;
    std::vector<Member> members;
    TypeLookupCall expected;
  } cases[] = {
      {"unknown member skipped",
       kTypeLookupGetTypesHash,
       {unknown, type_ids_member({hashed(1)}), unknown},
       {GetTypes{{hashed(1)}}}},
      {"repeated member replaces the earlier",
       kTypeLookupGetTypesHash,
       {type_ids_member({hashed(1)}), type_ids_member({hashed(2)})},
       {GetTypes{{hashed(2)}}}},
      {"absent members leave empty lists",
       kTypeLookupGetDependenciesHash,
       {},
       {GetTypeDependencies{}}},
      {"continuation point is no argument of GetTypes",
       kTypeLookupGetTypesHash,
       {point},
       {GetTypes{}}},
      {"point before identifiers",
       kTypeLookupGetDependenciesHash,
       {point, type_ids_member({hashed(4)})},
       {GetTypeDependencies{{hashed(4)}, {0x07}}}},
  };
  for (const auto& c : cases) {
    auto read = TypeLookupRequest::deserialize(request_by_hand(true, c.discriminator, c.members));
    ASSERT_TRUE(read) << c.what << ": " << read.error().to_string();
    // Only the call is compared, since the envelope is the same in all five cases.
    EXPECT_EQ(read->call, c.expected) << c.what;
  }
}

TEST(TypeLookupRequest, Failures) {
  // Offsets into this payload: 32 is the first character of the name, 40 the discriminator, 44 the
  // arguments' length word and 60 the first identifier. The arguments really take 27 bytes, which
  // is the count the length mismatch below reports.
  const Bytes good = request_of(GetTypes{{hashed(1)}}).serialize();
  const FailureCase cases[] = {
      {"three bytes", {0x00, 0x07, 0x00}, "InsufficientData"},
      {"encapsulation 4", patched(good, 0, {0x00, 0x04}), "InvalidEncapsulation(4)"},
      {"discriminator 42", patched(good, 40, {0x2a, 0, 0, 0}),
       R"(DeserializationError("Unknown TypeLookup call discriminator: 0x0000002a"))"},
      {"name not UTF-8", patched(good, 32, {0xff}), "InvalidString"},
      {"bad identifier", patched(good, 60, {0x55}),
       R"(DeserializationError("Unsupported TypeIdentifier discriminator: 0x55"))"},
      // An arguments length word shorter than the members in it.
      {"members overrun their length word", patched(good, 44, {0x0a}),
       R"(DeserializationError("Object size mismatch: read 27 bytes but DHEADER indicates 10 bytes"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(request_error(c.payload), c.error) << c.what;
  expect_every_prefix_fails(good, request_error);
}

// Points longer than this system writes are refused when read, not carried into paging.
TEST(TypeLookupRequest, RefusesContinuationPointsLongerThan32Bytes) {
  // 32 bytes is the longest point accepted and 33 the first refused. Both are all zeros, so the
  // length alone decides.
  EXPECT_EQ(request_error(request_of(GetTypeDependencies{{}, Bytes(32, 0)}).serialize()), "ok");
  EXPECT_EQ(
      request_error(request_of(GetTypeDependencies{{}, Bytes(33, 0)}).serialize()),
      R"(DeserializationError("TypeLookup continuation point of 33 bytes exceeds 32 bytes"))");
}

TEST(TypeLookupReply, RoundTrips) {
  Dependencies dependencies;
  for (std::uint8_t i = 0; i < 3; ++i)
    dependencies.dependent_typeids.push_back(with_size(hashed(i), 100u + i));
  dependencies.continuation_point = Bytes(kContinuationPointLength, 0);
  // With the last byte set to 1 the point has the form point_of gives for page 1, where the number
  // is stored big-endian at the end.
  dependencies.continuation_point.back() = 1;
  const TypeLookupReply cases[] = {
      reply_of({Types{}}),
      reply_of({sample_types(6)}, 7),
      reply_of({Dependencies{}}),
      reply_of({dependencies}, 0xFFFFFFFF),
  };
  for (const auto& reply : cases) {
    auto read = TypeLookupReply::deserialize(reply.serialize());
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(*read, reply);
  }
}

TEST(TypeLookupReply, BigEndianEnvelopeKeepsTheLittleEndianTypeObjects) {
  const Types types = sample_types(3);
  // The little-endian payload built by hand must first equal the real writer's output. After that,
  // a failure in the big-endian read points to byte order and not to a wrong layout in the helper.
  ASSERT_EQ(reply_by_hand(true, kTypeLookupGetTypesHash, 0, types_members(types)),
            reply_of({types}).serialize());
  auto read = TypeLookupReply::deserialize(
      reply_by_hand(false, kTypeLookupGetTypesHash, 0, types_members(types)));
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, reply_of({types}));
}

TEST(TypeLookupReply, ResultCodeIsNotLookedAt) {
  const Types types = sample_types(1);
  // A result code of -3 reads exactly like 0: the types are still returned, and the code leaves no
  // trace in the value compared.
  auto read = TypeLookupReply::deserialize(
      reply_by_hand(true, kTypeLookupGetTypesHash, -3, types_members(types)));
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, reply_of({types}));
}

TEST(TypeLookupReply, Failures) {
  const Bytes good = reply_of({sample_types(2)}).serialize();
  // The 47-byte cut ends inside the result code, which occupies offsets 44 to 47.
  const FailureCase cases[] = {
      {"three bytes", {0x00, 0x07, 0x00}, "InsufficientData"},
      {"fixed part cut", Bytes(good.begin(), good.begin() + 47), "InsufficientData"},
      {"discriminator 42", patched(good, 36, {0x2a, 0, 0, 0}),
       R"(DeserializationError("Unknown TypeLookup return discriminator: 0x0000002a"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(reply_error(c.payload), c.error) << c.what;
  // The first type object's kind byte, after its length word and its form byte.
  EXPECT_THAT(reply_error(patched(good, 85, {0x77})),
              ::testing::StartsWith("DeserializationError("));
  expect_every_prefix_fails(good, reply_error);
}

// A count of 2^32 - 1 with next to nothing behind it must fail on the data, not on an
// allocation sized by the count.
TEST(TypeLookupLists, HugeCountsFailWithoutReserving) {
  // The payload is taken by value and its four count bytes become FF, which reads as 2^32 - 1 in
  // either byte order.
  auto with_count = [](Bytes payload, std::size_t at) {
    for (std::size_t i = 0; i < 4; ++i) payload[at + i] = 0xFF;
    return payload;
  };
  // With the name "svc", a request's identifier count is at 56. In a reply the first list's count
  // is at 60, and with that list empty the count of complete_to_minimal follows at 72.
  const Bytes cases[] = {
      with_count(request_of(GetTypes{}).serialize(), 56),
      with_count(reply_of({Types{}}).serialize(), 60),
      with_count(reply_of({Types{}}).serialize(), 72),
      with_count(reply_of({Dependencies{}}).serialize(), 60),
  };
  EXPECT_EQ(request_error(cases[0]), R"(DeserializationError("Empty data for TypeIdentifier"))");
  // The loop starts at 1 because case 0 is a request, already checked above with its exact error.
  for (std::size_t i = 1; i < std::size(cases); ++i) EXPECT_NE(reply_error(cases[i]), "ok") << i;
}

std::vector<TypeIdentifierWithSize> numbered(std::size_t count) {
  std::vector<TypeIdentifierWithSize> all;
  for (std::size_t i = 0; i < count; ++i) {
    // The size is the entry's index. Beyond 256 entries the one-byte seeds wrap and hashes repeat,
    // as for entries 0 and 256, but the sizes still tell the entries apart.
    all.push_back(with_size(hashed(static_cast<std::uint8_t>(i)), static_cast<std::uint32_t>(i)));
  }
  return all;
}

Bytes point_of(std::uint64_t page) {
  Bytes point(kContinuationPointLength, 0);
  // The page number goes big-endian into the last 8 bytes, so page 2 puts 02 at index 31 and zeros
  // elsewhere.
  for (int i = 0; i < 8; ++i) point[31 - i] = static_cast<std::uint8_t>(page >> (8 * i));
  return point;
}

TEST(TypeLookupPaging, PagesAndContinuationPoints) {
  // 75 x this wraps to 1 in 64 bits: a product taken before the bound check lands on entry 1.
  constexpr std::uint64_t kWrapsToOne = 0x2FC962FC962FC963;
  static_assert(kWrapsToOne * 75 == 1);
  // The FF lies outside the last 8 bytes, so this point must read as page 2. If all nine bytes
  // counted, the number would be far larger.
  Bytes nine_bytes(9, 0);
  nine_bytes[0] = 0xFF;
  nine_bytes[8] = 0x02;
  // A page holds up to 75 entries and starts at page times 75. For 200 entries, page 2 covers 150
  // to 199 and has no next point; page 3 would start at 225, past the end, and gives an empty
  // page. An empty next point tells the requester to stop, so a bad point also ends its loop.
  const struct {
    const char* what;
    std::size_t count;
    Bytes point;
    std::size_t first;
    std::size_t size;
    Bytes next;
  } cases[] = {
      {"74 in one page", 74, {}, 0, 74, {}},
      {"short list ignores the point", 74, {0x05}, 0, 74, {}},
      {"75 in one page", 75, {}, 0, 75, {}},
      {"76: first page", 76, {}, 0, 75, point_of(1)},
      {"76: second page", 76, point_of(1), 75, 1, {}},
      {"200: page 1", 200, point_of(1), 75, 75, point_of(2)},
      {"200: single byte 02", 200, {0x02}, 150, 50, {}},
      {"only the last 8 bytes count", 200, nine_bytes, 150, 50, {}},
      {"page beyond the list", 200, {0x03}, 0, 0, {}},
      {"page times 75 would wrap", 200, point_of(kWrapsToOne), 0, 0, {}},
      {"point longer than 32 bytes", 200, Bytes(33, 0), 0, 0, {}},
  };
  for (const auto& c : cases) {
    const auto page = page_dependent_typeids(numbered(c.count), c.point);
    const auto all = numbered(c.count);
    // The expected page is cut from the full list by `first` and `size`, so entries from the wrong
    // range fail even when their number is right.
    const std::vector<TypeIdentifierWithSize> expected(all.begin() + c.first,
                                                       all.begin() + c.first + c.size);
    EXPECT_EQ(page.dependent_typeids, expected) << c.what;
    EXPECT_EQ(page.continuation_point, c.next) << c.what;
  }
}

TEST(TypeLookupPaging, FollowingThePointsGivesEveryEntryOnce) {
  const auto all = numbered(300);
  std::vector<TypeIdentifierWithSize> collected;
  Bytes point;
  int replies = 0;
  // An empty point means both "start" and "finished", so the loop must run once before testing it.
  do {
    auto page = page_dependent_typeids(all, point);
    collected.insert(collected.end(), page.dependent_typeids.begin(), page.dependent_typeids.end());
    point = std::move(page.continuation_point);
    // The bound stops the test if a continuation point keeps leading to another page.
    ASSERT_LT(++replies, 10);
  } while (!point.empty());
  // 300 is exactly four pages of 75, so the fourth full page must already come with an empty
  // point; a fifth, empty reply would be an error.
  EXPECT_EQ(replies, 4);
  EXPECT_EQ(collected, all);
}

}  // namespace
}  // namespace zorvane::xtypes
