/*
 * Tests the QoS policy codecs in XCDR1 and XCDR2 from three sides. Typed tests send sample values
 * through `encode` and `decode` and cut the bodies short; a golden table fixes the bytes on the
 * wire; a table of handmade inputs fixes error texts and read positions. XCDR2 puts a length word,
 * the DHEADER, before each policy, duration and history union, while XCDR1 writes the members
 * alone. `encode` and `decode` must get the same edition, byte order and leading octet flag for a
 * body to be readable.
 */
#include "infrastructure/qos/qos_codec.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infrastructure/qos/data_policies.hpp"
#include "infrastructure/qos/data_representation.hpp"
#include "infrastructure/qos/destination_order.hpp"
#include "infrastructure/qos/durability.hpp"
#include "infrastructure/qos/durability_service.hpp"
#include "infrastructure/qos/history.hpp"
#include "infrastructure/qos/lifespan.hpp"
#include "infrastructure/qos/liveliness.hpp"
#include "infrastructure/qos/ownership.hpp"
#include "infrastructure/qos/partition.hpp"
#include "infrastructure/qos/presentation.hpp"
#include "infrastructure/qos/reliability.hpp"
#include "infrastructure/qos/time_policies.hpp"
#include "infrastructure/qos/type_consistency.hpp"
#include "infrastructure/time.hpp"
#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "serialize/cdr_test_util.hpp"

namespace zorvane::serialize::cdr {
namespace {

namespace qos = infrastructure::qos;
using infrastructure::Duration;
using infrastructure::kDurationInfinite;
using test::Bytes;
using test::error_text;
using test::hex;

// `decode` consumes this octet without comparing it, so its value matters just for the golden
// bytes.
constexpr std::uint8_t kPad = 0xee;

// The body written by one edition in one byte order, optionally after one octet so that every
// aligned member has to move.
template <class T>
std::vector<std::uint8_t> encode(const T& value, bool xcdr2, bool little, bool after_octet) {
  // The checks in here are EXPECT, since ASSERT can't be used in a function that returns a value.
  // A failed write is recorded and the bytes are still handed back.
  if (xcdr2) {
    Xcdr2Writer w(little, ExtensibilityKind::Appendable, 64);
    if (after_octet) w.write_u8(kPad);
    EXPECT_EQ(error_text(serialize_xcdr2(value, w)), "ok");
    return std::move(w).into_bytes();
  }
  // The representation id and the byte order flag both come from `little`, so the header and the
  // body can't disagree.
  Xcdr1Writer w(little ? kCdrLe : kCdrBe, !little, 64);
  if (after_octet) w.write_u8(kPad);
  EXPECT_EQ(error_text(serialize_xcdr1(value, w)), "ok");
  auto bytes = std::move(w).into_bytes();
  // Dropping the header makes both editions return a bare body. The padding stays right because
  // XCDR1 alignment is counted from the end of the header.
  return {bytes.begin() + kEncapsulationHeaderSize, bytes.end()};
}

// Reads one value (after the octet when asked) and answers it with the position reached.
template <class T>
std::pair<SerializeResult<T>, std::size_t> decode(std::span<const std::uint8_t> body, bool xcdr2,
                                                  bool little, bool after_octet) {
  if (xcdr2) {
    Xcdr2Reader r(body, 0, needs_swap(little), true);
    if (after_octet) {
      EXPECT_TRUE(r.read_u8());
    }
    auto value = deserialize_xcdr2<T>(r);
    // The position is taken after the read, also when it failed, so callers can check how far a
    // refused input was consumed.
    return {std::move(value), r.pos()};
  }
  Xcdr1Reader in(body, needs_swap(little));
  if (after_octet) {
    EXPECT_TRUE(in.read_u8());
  }
  auto value = deserialize_xcdr1<T>(in);
  return {std::move(value), in.pos()};
}

// Values that differ from the defaults in every field, with the edge values of each kind.
template <class T>
std::vector<T> samples();

template <>
std::vector<Duration> samples() {
  // The nanoseconds of the second value are the largest that fit within a second, so normalisation
  // must leave them alone even with negative seconds. The infinite duration has more than that and
  // must still come back unchanged.
  return {{1, 2}, {-5, 999'999'999}, kDurationInfinite};
}
template <>
std::vector<qos::HistoryQosPolicyKind> samples() {
  // A depth of -1 is expected to survive: the codec carries the number and doesn't judge whether
  // it makes sense as a depth.
  return {qos::HistoryQosPolicyKind::keep_last(5), qos::HistoryQosPolicyKind::keep_all(),
          qos::HistoryQosPolicyKind::keep_last(-1)};
}
template <>
std::vector<qos::DeadlineQosPolicy> samples() {
  return {{{3, 4}}, {kDurationInfinite}};
}
template <>
std::vector<qos::LatencyBudgetQosPolicy> samples() {
  return {{{0, 1}}};
}
template <>
std::vector<qos::LifespanQosPolicy> samples() {
  return {{{100, 0}}};
}
template <>
std::vector<qos::TimeBasedFilterQosPolicy> samples() {
  return {{{0, 500'000'000}}};
}
template <>
std::vector<qos::DurabilityQosPolicy> samples() {
  return {{qos::DurabilityQosPolicyKind::TransientLocal},
          {qos::DurabilityQosPolicyKind::Persistent}};
}
template <>
std::vector<qos::OwnershipQosPolicy> samples() {
  return {{qos::OwnershipQosPolicyKind::Exclusive}};
}
template <>
std::vector<qos::DestinationOrderQosPolicy> samples() {
  return {{qos::DestinationOrderQosPolicyKind::BySourceTimestamp}};
}
template <>
std::vector<qos::OwnershipStrengthQosPolicy> samples() {
  // A negative strength and the largest one show that the value is carried as a signed 32-bit
  // number.
  return {{-7}, {std::numeric_limits<std::int32_t>::max()}};
}
template <>
std::vector<qos::UserDataQosPolicy> samples() {
  // The first sample also feeds the truncation test, so the one with content comes first; the
  // second covers a count of zero.
  return {{{1, 2, 3}}, {{}}};
}
template <>
std::vector<qos::TopicDataQosPolicy> samples() {
  return {{{0xff}}};
}
template <>
std::vector<qos::GroupDataQosPolicy> samples() {
  return {{{9, 8, 7, 6, 5}}};
}
template <>
std::vector<qos::PartitionQosPolicy> samples() {
  // The accented letter takes two bytes in UTF-8, so the length on the wire counts bytes, not
  // characters. Names of different lengths also make the padding between them vary.
  return {{{"a", "", "partition-\xc3\xa9"}}, {{}}};
}
template <>
std::vector<qos::PresentationQosPolicy> samples() {
  // The two flags are opposite in both samples, so a codec that swapped them on one side would
  // fail.
  return {{qos::PresentationQosAccessScopeKind::Group, true, false},
          {qos::PresentationQosAccessScopeKind::Topic, false, true}};
}
template <>
std::vector<qos::ReliabilityQosPolicy> samples() {
  return {{qos::ReliabilityQosPolicyKind::Reliable, {0, 100'000'000}},
          {qos::ReliabilityQosPolicyKind::BestEffort, kDurationInfinite}};
}
template <>
std::vector<qos::LivelinessQosPolicy> samples() {
  return {{qos::LivelinessQosPolicyKind::ManualByTopic, {7, 8}},
          {qos::LivelinessQosPolicyKind::ManualByParticipant, kDurationInfinite}};
}
template <>
std::vector<qos::DurabilityServiceQosPolicy> samples() {
  // Both forms of the history union are needed because their sizes differ: KeepAll has no depth on
  // the wire, so the members after it move by four bytes.
  return {{{1, 2}, qos::HistoryQosPolicyKind::keep_all(), 10, 20, 30},
          {{0, 0}, qos::HistoryQosPolicyKind::keep_last(5), -1, 4, -1}};
}
template <>
std::vector<qos::DataRepresentationQosPolicy> samples() {
  using qos::DataRepresentationId;
  // Three distinct entries show that the order of the list is kept. The empty list is a separate
  // case from a default policy, which holds one entry according to the golden table.
  return {
      {{DataRepresentationId::Xcdr2DataRepresentation, DataRepresentationId::XmlDataRepresentation,
        DataRepresentationId::XcdrDataRepresentation}},
      {{}}};
}
template <>
std::vector<qos::TypeConsistencyEnforcementQosPolicy> samples() {
  return {{qos::TypeConsistencyKind::DisallowTypeCoercion, false, true, true, false, true}};
}

// The fixture holds nothing; it exists to carry the type, which the tests see as `TypeParam`.
template <class T>
class QosCodecRoundTrip : public ::testing::Test {};

using CodecTypes = ::testing::Types<
    Duration, qos::HistoryQosPolicyKind, qos::DeadlineQosPolicy, qos::LatencyBudgetQosPolicy,
    qos::LifespanQosPolicy, qos::TimeBasedFilterQosPolicy, qos::DurabilityQosPolicy,
    qos::OwnershipQosPolicy, qos::DestinationOrderQosPolicy, qos::OwnershipStrengthQosPolicy,
    qos::UserDataQosPolicy, qos::TopicDataQosPolicy, qos::GroupDataQosPolicy,
    qos::PartitionQosPolicy, qos::PresentationQosPolicy, qos::ReliabilityQosPolicy,
    qos::LivelinessQosPolicy, qos::DurabilityServiceQosPolicy, qos::DataRepresentationQosPolicy,
    qos::TypeConsistencyEnforcementQosPolicy>;
// A type added to the list also needs its own `samples` specialisation. The general template is
// declared without a body, so forgetting it breaks the build instead of skipping the type.
TYPED_TEST_SUITE(QosCodecRoundTrip, CodecTypes);

TYPED_TEST(QosCodecRoundTrip, BothEditionsBothByteOrders) {
  // Each sample runs through eight combinations: two editions, two byte orders, with and without
  // the leading octet.
  for (const TypeParam& value : samples<TypeParam>()) {
    for (bool xcdr2 : {false, true}) {
      for (bool little : {true, false}) {
        for (bool after_octet : {false, true}) {
          SCOPED_TRACE(::testing::Message()
                       << (xcdr2 ? "XCDR2" : "XCDR1") << (little ? " LE" : " BE")
                       << (after_octet ? " after an octet" : ""));
          const auto body = encode(value, xcdr2, little, after_octet);
          auto [read, pos] = decode<TypeParam>(body, xcdr2, little, after_octet);
          // Must stop the test on failure, because the next check dereferences the result.
          ASSERT_EQ(error_text(read), "ok") << hex(body);
          EXPECT_TRUE(*read == value) << hex(body);
          // Equal values aren't enough: a reader that stopped early, for instance before the end
          // of its DHEADER, would throw off whatever is read next.
          EXPECT_EQ(pos, body.size());
        }
      }
    }
  }
}

// Every byte of a value is needed: no cut-off form reads as a value.
TYPED_TEST(QosCodecRoundTrip, EveryTruncationFails) {
  // `front` requires at least one sample for every type in the list.
  const TypeParam value = samples<TypeParam>().front();
  for (bool xcdr2 : {false, true}) {
    const auto body = encode(value, xcdr2, true, false);
    // Cuts run from no bytes at all to one byte short. An XCDR1 duration of 8 bytes is tried with
    // 0 to 7; the full length is left out because it must succeed.
    for (std::size_t cut = 0; cut < body.size(); ++cut) {
      auto [read, pos] = decode<TypeParam>(std::span(body).first(cut), xcdr2, true, false);
      EXPECT_FALSE(read) << (xcdr2 ? "XCDR2" : "XCDR1") << " cut at " << cut;
    }
  }
}

// A round trip can't notice a mistake made alike in writing and reading, such as a wrong enum
// number or member order. These literal bytes can, and they are what other DDS implementations
// have to understand.
TEST(QosCodecGolden, Bytes) {
  using qos::HistoryQosPolicyKind;
  // In XCDR2 this is a DHEADER of 16: 4 for the kind, 4 for the DHEADER of the nested duration and
  // 8 for its two members. Reliable goes out as 2, and 100'000'000 is 0x05f5e100. XCDR1 drops both
  // length words and leaves 12 bytes.
  const qos::ReliabilityQosPolicy reliable{qos::ReliabilityQosPolicyKind::Reliable,
                                           {0, 100'000'000}};
  // The durability service rows show how the union changes the outer length. With KeepAll it is 12
  // for the duration, 8 for the history and 12 for three integers, 32 or 0x20 in all. KeepLast
  // adds a four-byte depth, which raises the inner DHEADER from 4 to 8 and the outer one to 0x24.
  struct Case {
    const char* what;
    // A DHEADER counts the bytes after itself and isn't rounded up: presentation gives 6, a
    // four-byte scope and two flags, and type consistency gives 9. After a leading octet, three
    // zero bytes come before the DHEADER and belong to no length.
    std::vector<std::uint8_t> body;
    // In the duration rows, 1'500'000'000 ns carries into 1 s and 500'000'000 ns (0x1dcd6500).
    // When the seconds are already at 0x7fffffff the carry has no room, so the result saturates at
    // that second with 999'999'999 ns (0x3b9ac9ff) and doesn't wrap to a negative time.
    std::string expected;
  } cases[] = {
      {"reliability XCDR2 LE", encode(reliable, true, true, false),
       "10 00 00 00 02 00 00 00 08 00 00 00 00 00 00 00 00 e1 f5 05"},
      {"reliability XCDR2 BE", encode(reliable, true, false, false),
       "00 00 00 10 00 00 00 02 00 00 00 08 00 00 00 00 05 f5 e1 00"},
      {"reliability XCDR1 LE", encode(reliable, false, true, false),
       "02 00 00 00 00 00 00 00 00 e1 f5 05"},
      {"durability service with KeepAll",
       encode(qos::DurabilityServiceQosPolicy{{1, 2}, HistoryQosPolicyKind::keep_all(), 10, 20, 30},
              true, true, false),
       "20 00 00 00 08 00 00 00 01 00 00 00 02 00 00 00 04 00 00 00 01 00 00 00 0a 00 00 00 14 "
       "00 00 00 1e 00 00 00"},
      {"durability service with KeepLast 5",
       encode(
           qos::DurabilityServiceQosPolicy{{1, 2}, HistoryQosPolicyKind::keep_last(5), 10, 20, 30},
           true, true, false),
       "24 00 00 00 08 00 00 00 01 00 00 00 02 00 00 00 08 00 00 00 00 00 00 00 05 00 00 00 0a "
       "00 00 00 14 00 00 00 1e 00 00 00"},
      {"history kind XCDR1", encode(HistoryQosPolicyKind::keep_last(5), false, true, false),
       "00 00 00 00 05 00 00 00"},
      {"empty partition", encode(qos::PartitionQosPolicy{}, true, true, false),
       "04 00 00 00 00 00 00 00"},
      {"empty user data", encode(qos::UserDataQosPolicy{}, true, true, false),
       "04 00 00 00 00 00 00 00"},
      {"partition XCDR1 after an octet", encode(qos::PartitionQosPolicy{{"ab"}}, false, true, true),
       "ee 00 00 00 01 00 00 00 03 00 00 00 61 62 00"},
      {"presentation XCDR2",
       encode(qos::PresentationQosPolicy{qos::PresentationQosAccessScopeKind::Topic, true, false},
              true, true, false),
       "06 00 00 00 01 00 00 00 01 00"},
      {"deadline XCDR2 after an octet", encode(qos::DeadlineQosPolicy{{3, 4}}, true, true, true),
       "ee 00 00 00 0c 00 00 00 08 00 00 00 03 00 00 00 04 00 00 00"},
      {"data representation XCDR2", encode(qos::DataRepresentationQosPolicy{}, true, true, false),
       "08 00 00 00 01 00 00 00 00 00 00 00"},
      {"type consistency XCDR2",
       encode(qos::TypeConsistencyEnforcementQosPolicy{}, true, true, false),
       "09 00 00 00 01 00 00 00 01 01 00 00 00"},
      // Durations go out normalised; the infinite one as it stands.
      {"duration carried", encode(Duration{0, 1'500'000'000}, false, true, false),
       "01 00 00 00 00 65 cd 1d"},
      {"duration past 32-bit seconds",
       encode(Duration{0x7fffffff, 1'000'000'000}, false, true, false), "ff ff ff 7f ff c9 9a 3b"},
      {"infinite duration", encode(kDurationInfinite, true, true, false),
       "08 00 00 00 ff ff ff 7f ff ff ff 7f"},
  };
  // The bodies were encoded while the table was built, so a failed write is reported from `encode`
  // without the row's name; the name appears on byte mismatches.
  for (const auto& c : cases) EXPECT_EQ(hex(c.body), c.expected) << c.what;
}

// The read of one type in one edition, as text ("ok" or the error's display form), with the
// position reached.
using ReadOutcome = std::pair<std::string, std::size_t>;

// Hides the type behind one signature, so that reads of different policies can stand in the same
// table.
template <class T>
std::function<ReadOutcome(std::span<const std::uint8_t>)> reader(bool xcdr2) {
  // The flag is captured by value because the returned function outlives this call.
  return [xcdr2](std::span<const std::uint8_t> body) {
    auto [value, pos] = decode<T>(body, xcdr2, true, false);
    return ReadOutcome{error_text(value), pos};
  };
}

TEST(QosCodecRead, RefusalsAndDheaderRules) {
  // The largest `size_t` can't be a real position, so it marks rows where just the text is
  // compared.
  constexpr std::size_t kAnyPos = std::numeric_limits<std::size_t>::max();
  const std::string kInsufficient = "Insufficient data for operation";
  // The positions show where a refusal leaves the reader. An XCDR1 kind of 0 stops at 4, right
  // after the bad word. The XCDR2 history union moves to its end first: 4 for the DHEADER plus 8
  // gives 12, although the discriminator ended at 8.
  struct Case {
    const char* what;
    // The function is bound to a policy and an edition; the byte order is fixed to little endian
    // with no leading octet, so the inputs must be built that way.
    std::function<ReadOutcome(std::span<const std::uint8_t>)> read;
    // A struct member that would start at the end of its DHEADER counts as missing, even if more
    // bytes follow. Presentation with 5 has room for the scope and one flag, so `ordered_access`
    // is reported. The limit is that of the innermost object: a nested duration of 4 lacks
    // `nanosec` although the outer 16 isn't used up.
    Bytes bytes;
    // The opposite case, a DHEADER longer than the known members, is "ok": the extra bytes are
    // skipped. History with 12 holds 8 known bytes and one unknown word, and the reader ends at
    // 16. The union with a DHEADER of 4 fails differently from a struct: its depth is read first
    // and the overrun, 8 against 4, is reported afterwards.
    std::string result;
    // Counts come from the input and may claim far more than is there. The partition row announces
    // 0x10000000 names with four bytes left, and the topic data row has a matching DHEADER (4 +
    // 100 = 104) but three octets of data; both must end as insufficient data.
    std::size_t pos;
  } cases[] = {
      {"reliability kind 0, XCDR2", reader<qos::ReliabilityQosPolicy>(true),
       Bytes().u32(16).u32(0).u32(8).u32(0).u32(0), "Invalid enum discriminant: 0", kAnyPos},
      {"reliability kind 0, XCDR1", reader<qos::ReliabilityQosPolicy>(false),
       Bytes().u32(0).u32(0).u32(0), "Invalid enum discriminant: 0", 4},
      {"reliability kind 3, XCDR1", reader<qos::ReliabilityQosPolicy>(false),
       Bytes().u32(3).u32(0).u32(0), "Invalid enum discriminant: 3", 4},
      {"durability kind 4", reader<qos::DurabilityQosPolicy>(true), Bytes().u32(4).u32(4),
       "Invalid enum discriminant: 4", kAnyPos},
      {"durability kind -1, XCDR1", reader<qos::DurabilityQosPolicy>(false),
       Bytes().u32(0xffffffff), "Invalid enum discriminant: -1", kAnyPos},
      {"liveliness kind 3", reader<qos::LivelinessQosPolicy>(false), Bytes().u32(3),
       "Invalid enum discriminant: 3", kAnyPos},
      {"access scope 3", reader<qos::PresentationQosPolicy>(true),
       Bytes().u32(6).u32(3).u8(0).u8(0), "Invalid enum discriminant: 3", kAnyPos},
      {"type consistency kind 2", reader<qos::TypeConsistencyEnforcementQosPolicy>(false),
       Bytes().u32(2).zeros(5), "Invalid enum discriminant: 2", kAnyPos},
      {"data representation 3", reader<qos::DataRepresentationQosPolicy>(true),
       Bytes().u32(12).u32(2).u32(0).u32(3), "Invalid enum discriminant: 3", kAnyPos},
      {"data representation -1, XCDR1", reader<qos::DataRepresentationQosPolicy>(false),
       Bytes().u32(1).u32(0xffffffff), "Invalid enum discriminant: -1", kAnyPos},
      // The history union: XCDR2 applies the end rule before the refusal.
      {"history discriminator 2 inside DHEADER 8", reader<qos::HistoryQosPolicyKind>(true),
       Bytes().u32(8).u32(2).u32(9), "Invalid union discriminant: 2", 12},
      {"history discriminator 2, DHEADER past the data", reader<qos::HistoryQosPolicyKind>(true),
       Bytes().u32(8).u32(2), kInsufficient, kAnyPos},
      {"history depth overruns DHEADER 4", reader<qos::HistoryQosPolicyKind>(true),
       Bytes().u32(4).u32(0).u32(5),
       "Deserialization error: Object size mismatch: read 8 bytes but DHEADER indicates 4 bytes",
       kAnyPos},
      {"history with trailing bytes", reader<qos::HistoryQosPolicyKind>(true),
       Bytes().u32(12).u32(0).u32(5).u32(9), "ok", 16},
      {"history discriminator -1, XCDR1", reader<qos::HistoryQosPolicyKind>(false),
       Bytes().u32(0xffffffff).u32(5), "Invalid union discriminant: -1", 4},
      {"durability service with a bad history kind", reader<qos::DurabilityServiceQosPolicy>(false),
       Bytes().u32(0).u32(0).u32(7).zeros(12), "Invalid union discriminant: 7", kAnyPos},
      // Members missing from their DHEADER.
      {"presentation with DHEADER 5", reader<qos::PresentationQosPolicy>(true),
       Bytes().u32(5).u32(1).u8(1).u8(0),
       "Deserialization error: Missing field `ordered_access`: DHEADER (5 bytes) exhausted",
       kAnyPos},
      {"duration with DHEADER 4", reader<Duration>(true), Bytes().u32(4).u32(1).u32(2),
       "Deserialization error: Missing field `nanosec`: DHEADER (4 bytes) exhausted", kAnyPos},
      {"reliability with DHEADER 0", reader<qos::ReliabilityQosPolicy>(true), Bytes().u32(0).u32(2),
       "Deserialization error: Missing field `kind`: DHEADER (0 bytes) exhausted", kAnyPos},
      {"nested duration short", reader<qos::ReliabilityQosPolicy>(true),
       Bytes().u32(16).u32(2).u32(4).u32(0).u32(0),
       "Deserialization error: Missing field `nanosec`: DHEADER (4 bytes) exhausted", kAnyPos},
      {"durability with trailing bytes", reader<qos::DurabilityQosPolicy>(true),
       Bytes().u32(8).u32(3).u32(0xdeadbeef), "ok", 12},
      {"durability with a short DHEADER", reader<qos::DurabilityQosPolicy>(true),
       Bytes().u32(4).u32(3), "ok", 8},
      // Counts and texts taken from the input.
      {"partition count far past the data", reader<qos::PartitionQosPolicy>(true),
       Bytes().u32(8).u32(0x10000000).u32(0), kInsufficient, kAnyPos},
      {"partition name not UTF-8", reader<qos::PartitionQosPolicy>(false),
       Bytes().u32(1).u32(2).raw({0xff, 0x00}), "Invalid UTF-8 string in data", kAnyPos},
      {"user data count past the data", reader<qos::UserDataQosPolicy>(false),
       Bytes().u32(100).raw({1, 2, 3}), kInsufficient, kAnyPos},
      {"topic data count past the data", reader<qos::TopicDataQosPolicy>(true),
       Bytes().u32(104).u32(100).raw({1, 2, 3}), kInsufficient, kAnyPos},
  };
  // The trace names the row, since the checks below are the same for all of them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [result, pos] = c.read(c.bytes.data());
    EXPECT_EQ(result, c.result);
    if (c.pos != kAnyPos) {
      EXPECT_EQ(pos, c.pos);
    }
  }
}

TEST(QosCodecRead, KindValuesMapToVariants) {
  // Ties wire numbers to named variants on the reading side alone, without help from the writer.
  // The bytes are little endian, so the swap flag is true just on a big-endian host.
  const Bytes three = Bytes().u32(3);
  Xcdr1Reader persistent(three.data(), !kHostLittleEndian);
  auto durability = deserialize_xcdr1<qos::DurabilityQosPolicy>(persistent);
  ASSERT_TRUE(durability);
  EXPECT_EQ(durability->kind, qos::DurabilityQosPolicyKind::Persistent);

  // The lengths must be right for the kind to be accepted: 16 for the whole policy and 8 for the
  // nested zero duration. The kind between them is 1, which has to come out as BestEffort.
  const auto body = Bytes().u32(16).u32(1).u32(8).u32(0).u32(0);
  Xcdr2Reader best_effort(body.data(), 0, !kHostLittleEndian, true);
  auto reliability = deserialize_xcdr2<qos::ReliabilityQosPolicy>(best_effort);
  ASSERT_TRUE(reliability);
  EXPECT_EQ(reliability->kind, qos::ReliabilityQosPolicyKind::BestEffort);
}

}  // namespace
}  // namespace zorvane::serialize::cdr
