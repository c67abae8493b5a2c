/*
 * Pins the classic encoding of type objects byte by byte and checks that the reader and the writer
 * agree on it. The table from goldens() feeds two tests: one writes each object and reads it back,
 * the other cuts its bytes at every offset and expects the error text of the field that was cut.
 * Smaller tests cover single records, annotation values and input that the writer would not
 * produce itself. The last part builds large objects from nested collections and full annotations
 * and requires an exact round trip. Reads are compared through outcome(), which folds success and
 * failure into one string.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "serialize/cdr_test_util.hpp"
#include "xtypes/classic_test_util.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_classic_reader.hpp"
#include "xtypes/type_object_classic_writer.hpp"
#include "xtypes/type_test_util.hpp"

// g++ 12 reports the identifiers inside brace-initialized lists of records as possibly
// uninitialized on the unwinding path of their construction (a false positive).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Its own namespace: the helpers here share names with those of other type tests.
namespace zorvane::xtypes::type_object_classic_test {
namespace {

using serialize::cdr::test::hex;
using test::complete;
using test::from_hex;
using test::minimal;
using Bytes = std::vector<std::uint8_t>;
using Kind = TypeIdentifier::Kind;
using ValueKind = AnnotationParameterValue::Kind;
using V = AnnotationParameterValue;

// In an encoding each of these identifiers is a single byte: 03, 04, 0d and 07 in this order. That
// is why the field tables below give an identifier a width of one.
const TypeIdentifier kInt16(Kind::Int16);
const TypeIdentifier kInt32(Kind::Int32);
const TypeIdentifier kUint8(Kind::Uint8);
const TypeIdentifier kUint32(Kind::Uint32);

// These texts are compared in full, so a change of wording in the reader must be made here too.
// Several occur more than once in one table, for example kNoId for both the discriminator and the
// member type of a union, and there the offset tells them apart.
constexpr const char* kTO = "Empty data for TypeObject";
constexpr const char* kMTO = "Empty data for MinimalTypeObject";
constexpr const char* kCTO = "Empty data for CompleteTypeObject";
constexpr const char* kTypeFlag = "Insufficient data for TypeFlag";
constexpr const char* kMemberFlag = "Insufficient data for MemberFlag";
constexpr const char* kNoId = "Empty data for TypeIdentifier";
constexpr const char* kCTD = "Insufficient data for CompleteTypeDetail";
constexpr const char* kCTDName = "Insufficient data for CompleteTypeDetail type_name";
constexpr const char* kCMD = "Insufficient data for CompleteMemberDetail";
constexpr const char* kCMDName = "Insufficient data for CompleteMemberDetail name";
constexpr const char* kAnnFlag = "Insufficient data for annotations flag";
constexpr const char* kCustom = "Insufficient data for custom annotations count";

// A detail without annotations still writes a presence byte and a custom count. For "S" that is 02
// 00 00 00 53 00 for the name with its terminator, 00 for no builtin annotations and 00 00 00 00
// for no custom ones, 11 bytes together.
CompleteTypeDetail type_detail(std::string name) { return {std::move(name), std::nullopt, {}}; }
CompleteMemberDetail member_detail(std::string name) { return {std::move(name), std::nullopt, {}}; }

// "ok <count>" or the error text, so that a failed comparison shows both.
template <class T>
std::string outcome(const serialize::SerializeResult<std::pair<T, std::size_t>>& result) {
  // The count is the number of bytes the read consumed, so "ok 9" for 11 bytes of input means that
  // two were left over.
  return result ? "ok " + std::to_string(result->second) : std::string(result.error().text());
}

// A golden encoding with, for the truncation sweep, the end offset of each field in order and
// the text a read gives when the input stops before that end.
struct Golden {
  const char* what;
  // Must equal what the reader makes of the bytes, and must write exactly those bytes.
  TypeObject object;
  // Hex text of the form without the four header bytes, because the offsets in fields count from
  // the first byte of the object itself.
  const char* bytes;
  // Ends are exclusive and must rise, since the sweep takes the first one beyond the cut. With {2,
  // kMTO} followed by {4, kTypeFlag}, an input of 2 or 3 bytes gives kTypeFlag. The last end must
  // be the length of the encoding.
  std::vector<std::pair<std::size_t, const char*>> fields;
};

// Numbers are written low byte first and packed without padding: in the first entry the member
// count starts at offset 5, right after the one byte that says there is no base type. Fields that
// the reader checks together share one row, so a row can span several values.
std::vector<Golden> goldens() {
  std::vector<Golden> g;
  g.push_back({"minimal struct, nothing in it",
               minimal(MinimalStructType{}),
               "f1 51 00 00 00 00 00 00 00",
               {{1, kTO},
                {2, kMTO},
                {4, kTypeFlag},
                {5, "Insufficient data for MinimalStructHeader"},
                {9, "Insufficient data for member_seq length"}}});
  // The member begins at offset 9 with 4 bytes of id and 2 of flags, which form one row ending at
  // 15. Then come 04 for int32 and the name hash: 0x9DD4E461 goes out as 61 e4 d4 9d.
  g.push_back({"minimal struct with member x",
               minimal(MinimalStructType{
                   TypeFlag{1}, {}, {MinimalStructMember{{0, {}, kInt32}, name_hash("x")}}}),
               "f1 51 01 00 00 01 00 00 00 00 00 00 00 00 00 04 61 e4 d4 9d",
               {{1, kTO},
                {2, kMTO},
                {4, kTypeFlag},
                {5, "Insufficient data for MinimalStructHeader"},
                {9, "Insufficient data for member_seq length"},
                {15, "Insufficient data for CommonStructMember"},
                {16, kNoId},
                {20, "Insufficient data for MinimalStructMember name_hash"}}});
  // In the complete form the base type comes first, then the type detail, and only then the member
  // count. The member has a detail with its name where the minimal form has a hash, so both
  // details end with the same two rows for the annotations.
  g.push_back(
      {"complete struct S with member x",
       complete(CompleteStructType{TypeFlag{1},
                                   {std::nullopt, type_detail("S")},
                                   {CompleteStructMember{{0, {}, kInt32}, member_detail("x")}}}),
       "f2 51 01 00 00 02 00 00 00 53 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 04 02 00 00 "
       "00 78 00 00 00 00 00 00",
       {{1, kTO},
        {2, kCTO},
        {4, kTypeFlag},
        {5, "Insufficient data for CompleteStructHeader"},
        {9, kCTD},
        {11, kCTDName},
        {12, kAnnFlag},
        {16, kCustom},
        {20, "Insufficient data for member_seq length"},
        {26, "Insufficient data for CommonStructMember"},
        {27, kNoId},
        {31, kCMD},
        {33, kCMDName},
        {34, kAnnFlag},
        {38, kCustom}}});
  // The header holds the bit bound 32 as 20 00. Each literal takes 9 bytes: 4 of value, 1 of flags
  // and 4 of name hash. The flags are a single byte here, while a struct member has two.
  g.push_back(
      {"minimal enum A B",
       minimal(MinimalEnumeratedType{TypeFlag{0},
                                     {{32}},
                                     {MinimalEnumeratedLiteral{{0, {1}}, name_hash("A")},
                                      MinimalEnumeratedLiteral{{1, {0}}, name_hash("B")}}}),
       "f1 54 00 00 20 00 02 00 00 00 00 00 00 00 01 70 62 c5 7f 01 00 00 00 00 78 d6 5e 9d",
       {{1, kTO},
        {2, kMTO},
        {4, kTypeFlag},
        {6, "Insufficient data for CommonEnumeratedHeader"},
        {10, "Insufficient data for literal_seq length"},
        {15, "Insufficient data for CommonEnumeratedLiteral"},
        {19, "Insufficient data for MinimalEnumeratedLiteral name_hash"},
        {24, "Insufficient data for CommonEnumeratedLiteral"},
        {28, "Insufficient data for MinimalEnumeratedLiteral name_hash"}}});
  // An alias has no list and no header, so the body follows the type flags directly: two bytes of
  // member flags and the identifier of the aliased type.
  g.push_back({"minimal alias of int32",
               minimal(MinimalAliasType{TypeFlag{0}, {{}, kInt32}}),
               "f1 53 00 00 00 00 04",
               {{1, kTO}, {2, kMTO}, {4, kTypeFlag}, {6, kMemberFlag}, {7, kNoId}}});
  // Each flag takes 8 bytes: 2 of position, 2 of flags and 4 of hash. The hashes are literal
  // values, so 0x11223344 shows the byte order plainly as 44 33 22 11.
  g.push_back({"minimal bitmask",
               minimal(MinimalBitmaskType{
                   TypeFlag{0},
                   {8},
                   {MinimalBitflag{{0, {0}}, 0x11223344}, MinimalBitflag{{3, {0}}, 0xA1B2C3D4}}}),
               "f1 59 00 00 08 00 02 00 00 00 00 00 00 00 44 33 22 11 03 00 00 00 d4 c3 b2 a1",
               {{1, kTO},
                {2, kMTO},
                {4, kTypeFlag},
                {6, "Insufficient data for CommonEnumeratedHeader"},
                {10, "Insufficient data for flag_seq length"},
                {14, "Insufficient data for CommonBitflag"},
                {18, "Insufficient data for MinimalBitflag name_hash"},
                {22, "Insufficient data for CommonBitflag"},
                {26, "Insufficient data for MinimalBitflag name_hash"}}});
  // The header combines the bit bound and the type detail. The bound 10 00 is read first and has
  // its own error text, so the detail starts at offset 6.
  g.push_back(
      {"complete bitmask",
       complete(CompleteBitmaskType{
           TypeFlag{2}, {{16}, type_detail("M")}, {CompleteBitflag{{1, {0}}, member_detail("f")}}}),
       "f2 59 02 00 10 00 02 00 00 00 4d 00 00 00 00 00 00 01 00 00 00 01 00 00 00 02 00 00 "
       "00 66 00 00 00 00 00 00",
       {{1, kTO},
        {2, kCTO},
        {4, kTypeFlag},
        {6, "Insufficient data for CommonEnumeratedHeader"},
        {10, kCTD},
        {12, kCTDName},
        {13, kAnnFlag},
        {17, kCustom},
        {21, "Insufficient data for flag_seq length"},
        {25, "Insufficient data for CommonBitflag"},
        {29, kCMD},
        {31, kCMDName},
        {32, kAnnFlag},
        {36, kCustom}}});
  // The common part of a bitfield is 5 bytes: 2 of position, 2 of flags and 1 of bit count. The
  // holder type follows as one more byte. The second field starts at bit 3, just behind the three
  // bits of the first.
  g.push_back(
      {"minimal bitset",
       minimal(MinimalBitsetType{TypeFlag{0},
                                 {MinimalBitfield{{0, {0}, 3, kUint8}, 0x01020304},
                                  MinimalBitfield{{3, {0}, 5, kUint8}, 0x05060708}}}),
       "f1 55 00 00 02 00 00 00 00 00 00 00 03 0d 04 03 02 01 03 00 00 00 05 0d 08 07 06 05",
       {{1, kTO},
        {2, kMTO},
        {4, kTypeFlag},
        {8, "Insufficient data for field_seq length"},
        {13, "Insufficient data for CommonBitfield"},
        {14, kNoId},
        {18, "Insufficient data for MinimalBitfield name_hash"},
        {23, "Insufficient data for CommonBitfield"},
        {24, kNoId},
        {28, "Insufficient data for MinimalBitfield name_hash"}}});
  // Here the type detail stands directly before the field count, with no bound in between. The
  // minimal form has nothing at that place, so its count follows the type flags at once.
  g.push_back(
      {"complete bitset",
       complete(CompleteBitsetType{TypeFlag{0},
                                   type_detail("B"),
                                   {CompleteBitfield{{0, {0}, 7, kUint8}, member_detail("a")}}}),
       "f2 55 00 00 02 00 00 00 42 00 00 00 00 00 00 01 00 00 00 00 00 00 00 07 0d 02 00 00 "
       "00 61 00 00 00 00 00 00",
       {{1, kTO},
        {2, kCTO},
        {4, kTypeFlag},
        {8, kCTD},
        {10, kCTDName},
        {11, kAnnFlag},
        {15, kCustom},
        {19, "Insufficient data for field_seq length"},
        {24, "Insufficient data for CommonBitfield"},
        {25, kNoId},
        {29, kCMD},
        {31, kCMDName},
        {32, kAnnFlag},
        {36, kCustom}}});
  // The discriminator comes before the member count. In the member, kDefault goes out as 40 00.
  // The two labels are 8 bytes checked as a whole: a cut anywhere from 22 to 29 gives the same
  // text, even when the first label is complete.
  g.push_back(
      {"minimal union",
       minimal(MinimalUnionType{
           TypeFlag{0},
           {{0}, kInt32},
           {MinimalUnionMember{{1, {MemberFlag::kDefault}, kInt16, {1, 2}}, 0x0A0B0C0D}}}),
       "f1 52 00 00 00 00 04 01 00 00 00 01 00 00 00 40 00 03 02 00 00 00 01 00 00 00 02 00 "
       "00 00 0d 0c 0b 0a",
       {{1, kTO},
        {2, kMTO},
        {4, kTypeFlag},
        {6, kMemberFlag},
        {7, kNoId},
        {11, "Insufficient data for union member_seq length"},
        {17, "Insufficient data for CommonUnionMember"},
        {18, kNoId},
        {22, "Insufficient data for label_seq length"},
        {30, "Insufficient data for label_seq"},
        {34, "Insufficient data for MinimalUnionMember name_hash"}}});
  // Annotations on both details: nested on the type, min, hash_id and a custom annotation on the
  // member; the discriminator comes before the type detail.
  g.push_back(
      {"complete union with annotations",
       complete(CompleteUnionType{
           TypeFlag{2},
           {{0}, kInt32},
           {"U", AppliedBuiltinTypeAnnotations{std::nullopt, true, std::nullopt}, {}},
           {CompleteUnionMember{
               {0, {0}, kInt16, {7}},
               {"a",
                AppliedBuiltinMemberAnnotations{std::nullopt, V::make<ValueKind::Int32Value>(-1),
                                                std::nullopt, "h"},
                {AppliedAnnotation{kUint8,
                                   {{0x11223344, V::make<ValueKind::CharValue>('z')}}}}}}}}),
       "f2 52 02 00 00 00 04 02 00 00 00 55 00 01 00 01 01 00 00 00 00 00 01 00 00 00 00 00 00 00 "
       "00 00 03 01 00 00 00 07 00 00 00 02 00 00 00 61 00 01 00 01 05 ff ff ff ff 00 01 02 00 00 "
       "00 68 00 01 00 00 00 0d 01 00 00 00 44 33 22 11 0b 7a",
       {{1, kTO},
        {2, kCTO},
        {4, kTypeFlag},
        {6, kMemberFlag},
        {7, kNoId},
        {11, kCTD},
        {13, kCTDName},
        {14, kAnnFlag},
        {15, "Insufficient data for verbatim flag"},
        {16, "Insufficient data for nested flag"},
        {17, "Missing nested value"},
        {18, "Insufficient data for data_representation flag"},
        {22, kCustom},
        {26, "Insufficient data for union member_seq length"},
        {32, "Insufficient data for CommonUnionMember"},
        {33, kNoId},
        {37, "Insufficient data for label_seq length"},
        {41, "Insufficient data for label_seq"},
        {45, kCMD},
        {47, kCMDName},
        {48, kAnnFlag},
        {49, "Insufficient data for optional string flag"},
        {50, "Insufficient data for min flag"},
        {51, "Empty data for AnnotationParameterValue"},
        {55, "Missing int32 value"},
        {56, "Insufficient data for max flag"},
        {57, "Insufficient data for optional string flag"},
        {61, "Insufficient data for string length"},
        {63, "Insufficient data for string"},
        {67, kCustom},
        {68, kNoId},
        {72, "Insufficient data for param_seq length"},
        {76, "Insufficient data for param name_hash"},
        {77, "Empty data for AnnotationParameterValue"},
        {78, "Missing char value"}}});
  // A verbatim value of false is still present, so it is written as 01 00 and not as a bare 00.
  // After it come 00 for the absent nested value and 01 03 00 for the data representation. The
  // alias body follows the type detail, unlike the union discriminator, which precedes it.
  g.push_back(
      {"complete alias with verbatim and data representation",
       complete(CompleteAliasType{TypeFlag{0},
                                  {"A", AppliedBuiltinTypeAnnotations{false, std::nullopt, 3}, {}},
                                  {{0}, kUint32}}),
       "f2 53 00 00 02 00 00 00 41 00 01 01 00 00 01 03 00 00 00 00 00 00 00 07",
       {{1, kTO},
        {2, kCTO},
        {4, kTypeFlag},
        {8, kCTD},
        {10, kCTDName},
        {11, kAnnFlag},
        {12, "Insufficient data for verbatim flag"},
        {13, "Missing verbatim value"},
        {14, "Insufficient data for nested flag"},
        {15, "Insufficient data for data_representation flag"},
        {17, "Missing data_representation value"},
        {21, kCustom},
        {23, kMemberFlag},
        {24, kNoId}}});
  return g;
}

// Writing is checked first without and then with the four header bytes. Comparing hex text makes a
// mismatch readable in the failure message.
TEST(TypeObjectClassic, GoldenBytesWriteAndReadBack) {
  for (const Golden& g : goldens()) {
    SCOPED_TRACE(g.what);
    const Bytes expected = from_hex(g.bytes);
    EXPECT_EQ(hex(g.object.serialize_without_header()), hex(expected));
    EXPECT_EQ(hex(g.object.serialize()), "00 01 00 00 " + hex(expected));

    // Two foreign bytes follow the object. The reader must stop at the end of the object and leave
    // them out of its count, because the input may be longer than what it describes.
    Bytes with_junk = expected;
    with_junk.insert(with_junk.end(), {0xAA, 0xBB});
    auto read = TypeObject::deserialize(with_junk);
    // This has to be an ASSERT: the next line dereferences the result, which holds no object after
    // a failure.
    ASSERT_EQ(outcome(read), "ok " + std::to_string(expected.size()));
    EXPECT_TRUE(read->first == g.object);
  }
}

// Tests each length from zero up to one byte short. The full length is left out because it
// succeeds, which the golden test covers.
TEST(TypeObjectClassic, EveryPrefixFailsWithTheTextOfTheFirstFieldCut) {
  for (const Golden& g : goldens()) {
    SCOPED_TRACE(g.what);
    const Bytes full = from_hex(g.bytes);
    // If the last row ended early, the search below would find nothing for the final cuts and
    // expected would stay null.
    ASSERT_EQ(g.fields.back().first, full.size()) << "field table must cover every byte";
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
      const char* expected = nullptr;
      // Finds the first field that is not complete in cut bytes. For the empty struct a cut at 3
      // passes the ends 1 and 2 and stops at 4, giving kTypeFlag. A cut at exactly 4 leaves that
      // field whole, so the text comes from the next row.
      for (const auto& [end, text] : g.fields) {
        if (end > cut) {
          expected = text;
          break;
        }
      }
      // An exact-size copy, so that the sanitizer build sees any read past the end.
      const Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_EQ(outcome(TypeObject::deserialize(prefix)), expected) << "cut at " << cut;
    }
  }
}

TEST(TypeObjectClassic, RecordGoldenBytes) {
  // Writes one record alone into an empty buffer, without the kind bytes that surround it in an
  // object.
  auto bytes = [](const auto& record) {
    Bytes out;
    write_classic(record, out);
    return hex(out);
  };
  // After the name come 01 for builtin annotations present, 01 01 for verbatim present and true,
  // 00 and 00 for nested and data representation, and the zero custom count.
  EXPECT_EQ(bytes(CompleteTypeDetail{"S", AppliedBuiltinTypeAnnotations{true, {}, {}}, {}}),
            "02 00 00 00 53 00 01 01 01 00 00 00 00 00 00");
  // Builtin annotations that are present but hold nothing go out as absent.
  EXPECT_EQ(bytes(CompleteTypeDetail{"S", AppliedBuiltinTypeAnnotations{}, {}}),
            bytes(type_detail("S")));
  EXPECT_EQ(bytes(CompleteMemberDetail{"m", AppliedBuiltinMemberAnnotations{}, {}}),
            bytes(member_detail("m")));
  // A default identifier is a value in its own right and writes as 00. With a base holding it, the
  // header is therefore 01 00, while a header without a base is the single byte 00. The two must
  // not be confused.
  EXPECT_EQ(bytes(MinimalStructHeader{TypeIdentifier()}), "01 00");
  EXPECT_EQ(bytes(MinimalStructHeader{}), "00");
  // Labels are a count followed by four bytes each, so two labels take 12 bytes after the member
  // type.
  EXPECT_EQ(bytes(CommonUnionMember{0, {}, kInt32, {1, 2}}),
            "00 00 00 00 00 00 04 02 00 00 00 01 00 00 00 02 00 00 00");
  // An empty string still has its terminator, so its length is 1: presence 01, then 01 00 00 00,
  // then 00. This keeps it distinct from an absent string.
  EXPECT_EQ(bytes(std::optional<std::string>("")), "01 01 00 00 00 00");
  EXPECT_EQ(bytes(std::optional<std::string>()), "00");
}

// The first byte names the kind and fixes how the rest is read. The numeric widths follow the
// kind, from one byte for a char to eight for a 64-bit integer. Narrow and wide strings are
// encoded alike and differ in the kind byte alone, 0d against 0e.
TEST(TypeObjectClassic, AnnotationValuesOfEveryKind) {
  struct Case {
    V value;
    // Also the expected output of hex(), so it must be lower case with single spaces.
    const char* bytes;
  } cases[] = {
      {V::make<ValueKind::BooleanValue>(true), "01 01"},
      {V::make<ValueKind::ByteValue>(std::uint8_t{0xAB}), "02 ab"},
      {V::make<ValueKind::Int16Value>(std::int16_t{-2}), "03 fe ff"},
      {V::make<ValueKind::Uint16Value>(std::uint16_t{0x1234}), "04 34 12"},
      {V::make<ValueKind::Int32Value>(-2), "05 fe ff ff ff"},
      {V::make<ValueKind::Uint32Value>(0x01020304u), "06 04 03 02 01"},
      {V::make<ValueKind::Int64Value>(std::int64_t{-2}), "07 fe ff ff ff ff ff ff ff"},
      {V::make<ValueKind::Uint64Value>(std::uint64_t{0x0102030405060708}),
       "08 08 07 06 05 04 03 02 01"},
      {V::make<ValueKind::Float32Value>(1.0f), "09 00 00 80 3f"},
      {V::make<ValueKind::Float64Value>(-2.0), "0a 00 00 00 00 00 00 00 c0"},
      {V::make<ValueKind::CharValue>('z'), "0b 7a"},
      {V::make<ValueKind::WcharValue>(u'\u20ac'), "0c ac 20"},
      {V::make<ValueKind::StringValue>(std::string("wide")), "0d 05 00 00 00 77 69 64 65 00"},
      {V::make<ValueKind::WstringValue>(std::string("wide")), "0e 05 00 00 00 77 69 64 65 00"},
      {V::make<ValueKind::EnumValue>(7), "0f 07 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Bytes out;
    write_classic(c.value, out);
    EXPECT_EQ(hex(out), c.bytes);
    // The extra byte must stay unread. A value that took one byte too many would report a count
    // equal to the whole buffer and fail the comparison, which expects one less.
    out.push_back(0xEE);
    auto read = read_classic<V>(out);
    ASSERT_EQ(outcome(read), "ok " + std::to_string(out.size() - 1));
    EXPECT_TRUE(read->first == c.value);
  }
}

// The first byte selects the minimal or the complete form and the second the kind of type, and
// each has its own error text. A huge label count fails as label_seq even with one whole label
// present, since the labels are checked together.
TEST(TypeObjectClassic, ReadEdgeCases) {
  struct Case {
    const char* bytes;
    std::string outcome;
  } cases[] = {
      {"", "Empty data for TypeObject"},
      {"f3", "Unknown TypeObject kind: 0xF3"},
      {"00", "Unknown TypeObject kind: 0x00"},
      {"f1 30", "Unsupported MinimalTypeObject kind: 0x30"},
      {"f1 40 00 00", "Unsupported MinimalTypeObject kind: 0x40"},
      {"f2 40", "Unsupported CompleteTypeObject kind: 0x40"},
      {"f2 41", "Unsupported CompleteTypeObject kind: 0x41"},
      {"f1 51 00 00 00 00 00 00 00 aa bb", "ok 9"},
      {"f1 51 00 00 00 ff ff ff ff", "Insufficient data for CommonStructMember"},
      {"f1 52 00 00 00 00 04 01 00 00 00 00 00 00 00 00 00 04 ff ff ff ff 01 00 00 00",
       "Insufficient data for label_seq"},
      {"f1 51 00 00 00 01 00 00 00 00 00 00 00 00 00 0e",
       "Unsupported TypeIdentifier "
       "discriminator: 0x0E"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(TypeObject::deserialize(from_hex(c.bytes))), c.outcome) << c.bytes;
  }

  // A presence byte of 2 counts as present.
  auto based = TypeObject::deserialize(from_hex("f1 51 00 00 02 04 00 00 00 00"));
  // The 10 bytes are 2 for form and kind, 2 of type flags, the presence byte, 04 for int32 and the
  // zero member count.
  ASSERT_EQ(outcome(based), "ok 10");
  // The writer uses 01 for presence, so this object would not write back to the same bytes.
  // Equality of the objects is what counts here.
  EXPECT_TRUE(based->first == minimal(MinimalStructType{{}, {kInt32}, {}}));

  // 00 and 10 lie directly outside the valid range 01 to 0f, and 80 has the top bit set. The same
  // text is both the input and the end of the message. That works because these values have no
  // letters: the reader prints hex in upper case.
  for (const char* d : {"00", "10", "80"}) {
    EXPECT_EQ(outcome(read_classic<V>(from_hex(d))),
              std::string("Unknown AnnotationParameterValue discriminator: 0x") + d);
  }
}

TEST(TypeObjectClassic, ReadsStringsLeniently) {
  struct Case {
    const char* detail;
    std::string name;
    // Covers the whole detail and not just the name: 4 bytes of length, the string bytes, 1
    // presence byte and 4 of custom count. Lengths 0, 2 and 3 therefore give 9, 11 and 12.
    std::size_t used;
  } cases[] = {
      {"00 00 00 00 00 00 00 00 00", "", 9},
      {"02 00 00 00 61 62 00 00 00 00 00", "a", 11},
      // Malformed bytes become U+FFFD each; the last byte is skipped unchecked.
      {"03 00 00 00 ff fe 00 00 00 00 00 00", "\xEF\xBF\xBD\xEF\xBF\xBD", 12},
      {"03 00 00 00 61 00 07 00 00 00 00 00", std::string("a\0", 2), 12},
  };
  // The last byte counted by the length is dropped whatever it is. In 61 62 the 62 is lost and the
  // name is "a". In 61 00 07 the 07 is lost and the inner zero stays, so the expected name needs
  // an explicit length of 2.
  for (const Case& c : cases) {
    auto read = read_classic<CompleteTypeDetail>(from_hex(c.detail));
    ASSERT_EQ(outcome(read), "ok " + std::to_string(c.used)) << c.detail;
    EXPECT_EQ(read->first.type_name, c.name);
  }

  // Flags and values are true when non-zero.
  auto flagged =
      read_classic<CompleteTypeDetail>(from_hex("02 00 00 00 53 00 05 03 07 00 00 00 00 00 00"));
  ASSERT_EQ(outcome(flagged), "ok 15");
  // The bytes 05, 03 and 07 are the outer presence, the verbatim presence and the verbatim value.
  // The parentheses around the expected record are needed because the preprocessor would otherwise
  // split the macro arguments at the commas inside the braces.
  EXPECT_EQ(flagged->first.ann_builtin, (AppliedBuiltinTypeAnnotations{true, {}, {}}));

  // A present record whose fields are all absent reads as such; writing drops it.
  auto empty = read_classic<CompleteTypeDetail>(from_hex("01 00 00 00 00 01 00 00 00 00 00 00 00"));
  ASSERT_EQ(outcome(empty), "ok 13");
  // Comparing with a default record and not with an absent one shows that the reader keeps the
  // difference.
  EXPECT_EQ(empty->first.ann_builtin, AppliedBuiltinTypeAnnotations{});
  Bytes again;
  write_classic(empty->first, again);
  // The output is 10 bytes where the input had 13: the three inner flags are gone and the outer
  // presence byte is 00. Such input does not survive a read and a write byte for byte.
  EXPECT_EQ(hex(again), "01 00 00 00 00 00 00 00 00 00");
}

// Each record the reader and the writer are defined for (a missing one fails to link), read
// back from its bytes of a default value; nothing at all is not a record.
template <class... Records>
void every_record_round_trips() {
  // The lambda is called once per listed type by the fold expression at the end. A failed ASSERT
  // returns from the lambda alone, so the remaining types are still tested.
  auto one = []<class R>(const R& record) {
    SCOPED_TRACE(typeid(R).name());
    Bytes out;
    write_classic(record, out);
    // Taken before the extra byte is added, because the read must consume what was written and
    // nothing more.
    const std::size_t size = out.size();
    out.push_back(0xEE);
    auto read = read_classic<R>(out);
    ASSERT_EQ(outcome(read), "ok " + std::to_string(size));
    EXPECT_TRUE(read->first == record);
    EXPECT_FALSE(read_classic<R>(Bytes{}));
  };
  (one(Records{}), ...);
}

// A default struct type has no members, so a member record is exercised here through its own
// entry. A record that gains a reader and a writer has to be added to this list to be covered.
TEST(TypeObjectClassic, EveryRecordReadsBackWhatItWrites) {
  every_record_round_trips<
      MinimalTypeObject, CompleteTypeObject, MinimalStructType, MinimalEnumeratedType,
      MinimalUnionType, MinimalAliasType, MinimalBitmaskType, MinimalBitsetType, CompleteStructType,
      CompleteEnumeratedType, CompleteUnionType, CompleteAliasType, CompleteBitmaskType,
      CompleteBitsetType, MinimalStructHeader, CompleteStructHeader, CommonEnumeratedHeader,
      MinimalEnumeratedHeader, CompleteEnumeratedHeader, CommonStructMember, MinimalStructMember,
      CompleteStructMember, CommonEnumeratedLiteral, MinimalEnumeratedLiteral,
      CompleteEnumeratedLiteral, CommonDiscriminatorMember, CommonUnionMember, MinimalUnionMember,
      CompleteUnionMember, CommonAliasBody, CommonBitflag, MinimalBitflag, CompleteBitflag,
      CommonBitfield, MinimalBitfield, CompleteBitfield, CompleteTypeDetail, CompleteMemberDetail,
      AppliedBuiltinTypeAnnotations, AppliedBuiltinMemberAnnotations, AppliedAnnotation,
      AppliedAnnotationParameter, AnnotationParameterValue, std::optional<std::string>>();
}

// Round trips over rich objects of every kind in both forms.

const PlainCollectionHeader kCompleteHeader{EquivalenceKind::Complete, {4}};

// Steps of 17 make the bytes of one hash differ from each other, so a shifted or swapped byte
// shows up. For first = 1 they run 1, 18, 35 and so on. Different arguments give different hashes,
// which keeps the identifiers in one object distinct.
EquivalenceHash hash_of(std::uint8_t first) {
  EquivalenceHash h;
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<std::uint8_t>(first + 17 * i);
  return h;
}

// sequence<array<map<wstring<9>, hashed>, 3 x 70000>, 5>
TypeIdentifier nested_collection(const TypeIdentifier& inner) {
  // The size 70000 does not fit in 16 bits, so the array uses the large form while the other
  // bounds stay small. The map takes its value type before its key type, the reverse of the
  // notation above, and has a bound of 2.
  return TypeIdentifier::plain_sequence_small(
      kCompleteHeader, 5,
      TypeIdentifier::plain_array_large(
          kCompleteHeader, {3, 70000},
          TypeIdentifier::plain_map_small(kCompleteHeader, 2, inner, {1},
                                          TypeIdentifier::string16_small(9))));
}

// U+1F600 takes a surrogate pair in UTF-16; the form carries the UTF-8 bytes.
const std::string kWide = "wide \xF0\x9F\x98\x80 \xC3\xA9";

std::vector<AppliedAnnotationParameter> every_value() {
  // One parameter for each value kind, mostly at the edge of its range. The smallest 32-bit
  // integer is written as a subtraction because 2147483648 does not fit in an int. The wide
  // character is half of a surrogate pair, which must pass through as a plain 16-bit unit.
  return {
      {1, V::make<ValueKind::BooleanValue>(false)},
      {2, V::make<ValueKind::ByteValue>(std::uint8_t{0xFF})},
      {3, V::make<ValueKind::Int16Value>(std::int16_t{-32768})},
      {4, V::make<ValueKind::Uint16Value>(std::uint16_t{65535})},
      {5, V::make<ValueKind::Int32Value>(std::int32_t{-2147483647 - 1})},
      {6, V::make<ValueKind::Uint32Value>(0xFFFFFFFFu)},
      {7, V::make<ValueKind::Int64Value>(std::int64_t{-9000000000})},
      {8, V::make<ValueKind::Uint64Value>(std::uint64_t{18000000000000000000u})},
      {9, V::make<ValueKind::Float32Value>(-0.5f)},
      {10, V::make<ValueKind::Float64Value>(1e300)},
      {11, V::make<ValueKind::CharValue>('\x7f')},
      {12, V::make<ValueKind::WcharValue>(u'\xD83D')},
      {13, V::make<ValueKind::StringValue>(std::string(""))},
      {14, V::make<ValueKind::WstringValue>(kWide)},
      {0x9DD4E461, V::make<ValueKind::EnumValue>(-3)},
  };
}

// Nested is false but present, which must not turn into absent on the way. The second custom
// annotation has no parameters, so the reader meets an empty list right after a long one.
CompleteTypeDetail rich_type(std::string name) {
  return {std::move(name),
          AppliedBuiltinTypeAnnotations{true, false, 0x0003},
          {AppliedAnnotation{TypeIdentifier::complete(hash_of(9)), every_value()},
           AppliedAnnotation{TypeIdentifier::minimal(hash_of(3)), {}}}};
}

// Sets all four builtin fields: two strings around two values. The minimum is a double and the
// maximum a wide string, which is possible because each value has its own kind byte.
CompleteMemberDetail rich_member(std::string name) {
  return {std::move(name),
          AppliedBuiltinMemberAnnotations{"m/s", V::make<ValueKind::Float64Value>(-1.5),
                                          V::make<ValueKind::WstringValue>(kWide), "id"},
          {AppliedAnnotation{kInt32, {{42, V::make<ValueKind::StringValue>(kWide)}}}}};
}

// With just the maximum set, the builtin part is 01 00 00 01 03 09 00 00: present, no unit, no
// minimum, an Int16 maximum of 9, no last string. A reader that mixed up the order of the flags
// would put the value in the wrong field.
CompleteMemberDetail sparse_member(std::string name) {
  return {std::move(name),
          AppliedBuiltinMemberAnnotations{std::nullopt, std::nullopt,
                                          V::make<ValueKind::Int16Value>(std::int16_t{9}),
                                          std::nullopt},
          {}};
}

// Each of the six kinds of type appears in the minimal and in the complete form, followed by a
// complete struct with default contents. The values are chosen to test the encoding and need not
// make a sensible type.
std::vector<TypeObject> rich_objects() {
  const TypeIdentifier deep = nested_collection(TypeIdentifier::minimal(hash_of(1)));
  const TypeIdentifier wide = TypeIdentifier::string16_large(100000);
  std::vector<TypeObject> all;
  // Both members have id 7. The encoding carries duplicates as they are, in the given order, and
  // neither direction rejects them.
  all.push_back(minimal(
      MinimalStructType{TypeFlag{0x000E},
                        {TypeIdentifier::minimal(hash_of(2))},
                        {{{7, {MemberFlag::kKey | MemberFlag::kMustUnderstand}, deep}, 0xDEADBEEF},
                         {{7, {MemberFlag::kOptional | 1}, wide}, name_hash("dup")}}}));
  // The second member has an empty name and sparse annotations directly after a full one, so
  // values left over from the first would be noticed.
  all.push_back(complete(CompleteStructType{
      TypeFlag{2},
      {TypeIdentifier::complete(hash_of(4)), rich_type("ns::Rich")},
      {{{0, {2}, nested_collection(TypeIdentifier::complete(hash_of(5)))}, rich_member("a")},
       {{1, {}, TypeIdentifier(Kind::Float128)}, sparse_member("")}}}));
  // Literal values are signed: -1 and 2147483647 must both come back unchanged.
  all.push_back(minimal(
      MinimalEnumeratedType{TypeFlag{3}, {{16}}, {{{-1, {1}}, 1}, {{2147483647, {0x80}}, 2}}}));
  // The second literal has a name outside ASCII. Its length counts UTF-8 bytes and the terminator,
  // 12 + 1 = 13, and not its 8 characters.
  all.push_back(complete(
      CompleteEnumeratedType{TypeFlag{1},
                             {{8}, rich_type("Color")},
                             {{{0, {1}}, rich_member("RED")}, {{5, {}}, member_detail(kWide)}}}));
  // The first member has no labels at all and the second has three, one of them negative, so the
  // label count is tested at zero and above.
  all.push_back(minimal(MinimalUnionType{
      TypeFlag{1},
      {{MemberFlag::kKey}, TypeIdentifier(Kind::Char8)},
      {{{0, {}, deep, {}}, 1}, {{1, {MemberFlag::kDefault}, wide, {-5, 0, 2147483647}}, 2}}}));
  all.push_back(complete(CompleteUnionType{
      TypeFlag{2},
      {{1}, TypeIdentifier::complete(hash_of(6))},
      rich_type("U"),
      {{{3, {}, TypeIdentifier::string8_small(0), {1, 2, 3}}, rich_member("s")}}}));
  all.push_back(minimal(MinimalAliasType{TypeFlag{0x0100}, {{MemberFlag::kExternal}, deep}}));
  all.push_back(complete(CompleteAliasType{TypeFlag{0}, rich_type("Alias"), {{1}, wide}}));
  // Position 63 comes before position 0, because the list is kept in the order given and is not
  // sorted.
  all.push_back(minimal(MinimalBitmaskType{TypeFlag{0}, {64}, {{{63, {}}, 9}, {{0, {1}}, 8}}}));
  all.push_back(complete(CompleteBitmaskType{
      TypeFlag{4}, {{32}, rich_type("Mask")}, {{{31, {}}, rich_member("hi")}}}));
  // The fields of 1 and 63 bits fill 64 bits without a gap, using the largest bit count in these
  // tests.
  all.push_back(minimal(MinimalBitsetType{TypeFlag{0},
                                          {{{0, {}, 1, TypeIdentifier(Kind::Boolean)}, 1},
                                           {{1, {}, 63, TypeIdentifier(Kind::Uint64)}, 2}}}));
  all.push_back(complete(
      CompleteBitsetType{TypeFlag{0},
                         rich_type("Bits"),
                         {{{0, {}, 12, TypeIdentifier(Kind::Uint16)}, rich_member("f")}}}));
  all.push_back(complete(CompleteStructType{}));
  return all;
}

// Unlike the golden test, this one has no fixed bytes to compare with: it shows that reading and
// writing are inverse to each other, while the tables above show that the bytes themselves are
// right.
TEST(TypeObjectClassic, RoundTripIsExact) {
  for (const TypeObject& object : rich_objects()) {
    const Bytes bytes = object.serialize_without_header();
    // The first two bytes, such as f2 51, tell the form and kind of the object that failed.
    SCOPED_TRACE(hex(Bytes(bytes.begin(), bytes.begin() + 2)));
    // These bytes look like the start of another minimal struct, so a reader that went on past its
    // own object would find something plausible to read.
    Bytes with_junk = bytes;
    with_junk.insert(with_junk.end(), {0xF1, 0x51, 0x00});
    auto read = TypeObject::deserialize(with_junk);
    ASSERT_EQ(outcome(read), "ok " + std::to_string(bytes.size()));
    EXPECT_TRUE(read->first == object);
    // Writing the result again also catches a field that the comparison of objects might overlook.
    EXPECT_EQ(read->first.serialize_without_header(), bytes);
    EXPECT_EQ(read->first.kind(), object.kind());

    // The header form is the same bytes behind 00 01 00 00.
    const Bytes with_header = object.serialize();
    // The size must be known before the next line steps four bytes into the buffer.
    ASSERT_EQ(with_header.size(), bytes.size() + 4);
    EXPECT_EQ(Bytes(with_header.begin() + 4, with_header.end()), bytes);
  }
}

}  // namespace
}  // namespace zorvane::xtypes::type_object_classic_test

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
