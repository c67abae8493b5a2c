// Filter field access of the C API's samples: fields read out of the bytes by the declared
// layout in both byte orders, XCDR1 and XCDR2 alignment, the DHEADER, and the failures of
// missing, short and malformed bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dcps/topic/zorvane_data.hpp"
#include "infrastructure/sql_value.hpp"

namespace zorvane::dcps::topic {
namespace {

using infrastructure::AnyValueRef;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::SqlValue;
using serialize::cdr::ExtensibilityKind;
using Octets = std::vector<std::uint8_t>;

constexpr std::uint8_t P = 0xEE;  // padding that reads as a wrong value if a field is misplaced

// The magnitude is taken in unsigned arithmetic, so even the most negative __int128 is negated
// without overflow. Digits come off the low end and each goes to the front: -292 gives "2", "92",
// "292", then the sign. Zero returns early because the loop would leave an empty string.
std::string int_text(__int128 v) {
  if (v == 0) return "0";
  const bool negative = v < 0;
  unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : v;
  std::string digits;
  for (; u != 0; u /= 10) digits.insert(digits.begin(), static_cast<char>('0' + u % 10));
  return negative ? "-" + digits : digits;
}

// A result as comparable text: integers in decimal, strings quoted, errors as their message.
std::string describe(const DdsResult<SqlValue>& r) {
  if (!r) return r.error().message();
  // Integers of each width and sign are expected as __int128, which holds both -81985529216486896
  // and 18446744073709551615, so one printer serves them all.
  if (const auto* i = std::get_if<__int128>(&*r)) return int_text(*i);
  if (const auto* s = std::get_if<std::string>(&*r)) return "'" + *s + "'";
  // This text matches no expected answer, so a value of the wrong kind fails the comparison and
  // shows up in its output.
  return "(another kind of value)";
}

// Puts the 4-octet encapsulation header before the body. The representation id is written high
// octet first whatever the byte order of the body, and the other two octets stay 0, so 0x0007
// gives 00 07 00 00. Offsets named in these tests count from the body, which is payload offset 4.
Octets payload(std::uint16_t representation_id, std::initializer_list<std::uint8_t> body) {
  Octets out(4 + body.size(), 0);
  out[0] = static_cast<std::uint8_t>(representation_id >> 8);
  out[1] = static_cast<std::uint8_t>(representation_id);
  std::copy(body.begin(), body.end(), out.begin() + 4);
  return out;
}

// The order of the list is the order in which the fields lie in the bytes. The number after each
// name is its type code; the rows of EveryTypeCodeInBothByteOrders show how each code from 0 to 9
// reads. The vector is shared and const, so several samples can hold one layout.
FieldDescriptors fields(std::initializer_list<FieldDescriptor> list) {
  return std::make_shared<const std::vector<FieldDescriptor>>(list);
}

// The answer is in the form describe() prints: decimal digits, a string in single quotes, or the
// whole error message.
struct Expect {
  std::string_view field;
  std::string answer;
};

// Uses EXPECT rather than ASSERT, so one wrong field does not hide the answers of the others; the
// context tells apart samples checked in a loop.
void expect_answers(const ZorvaneData& sample, std::initializer_list<Expect> expects,
                    std::string_view context) {
  for (const Expect& e : expects) {
    EXPECT_EQ(describe(sample.sql_field_value(e.field)), e.answer) << context << " " << e.field;
  }
}

// The string ends at body offset 11; the 8-byte field after it aligns to 16 in XCDR1.
TEST(ZorvaneDataFields, XcdrOneLayoutInBothByteOrders) {
  const FieldDescriptors layout = fields({{"id", 1}, {"name", 0}, {"count", 5}});
  // The id takes offsets 0 to 3, the length word 4 to 7 and "ab" with its NUL 8 to 10. Five
  // padding octets fill 11 to 15, so a count read from 11 or 12 would take in 0xEE and not give 9.
  const ZorvaneData little{
      .bytes = payload(0x0001, {7, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0, P, P, P, P, P,  //
                                9, 0, 0, 0, 0, 0, 0, 0}),
      .field_descriptors = layout};
  // The same values at the same offsets with each multi-octet number reversed; the characters and
  // the padding do not change with byte order.
  const ZorvaneData big{.bytes = payload(0x0000, {0, 0, 0, 7, 0, 0, 0, 3, 'a', 'b', 0, P,
                                                  P, P, P, P, 0, 0, 0, 0, 0,   0,   0, 9}),
                        .field_descriptors = layout};
  for (const ZorvaneData* sample : {&little, &big}) {
    expect_answers(*sample, {{"id", "7"}, {"name", "'ab'"}, {"count", "9"}},
                   sample == &little ? "little-endian" : "big-endian");
  }
}

// An appendable XCDR2 body starts after its DHEADER, and 8-byte fields align to 4 there.
TEST(ZorvaneDataFields, XcdrTwoDheaderAndAlignment) {
  const FieldDescriptors layout = fields({{"a", 1}, {"c", 1}, {"b", 5}});
  // The first word, 16, is the number of octets after it. Behind that DHEADER a lies at 4, c at 8
  // and b at 12, which is a multiple of 4 but not of 8: aligning b to 8 would move it to 16, where
  // only 4 octets are left.
  const std::initializer_list<std::uint8_t> body = {16, 0, 0, 0, 1, 0, 0, 0, 2, 0,
                                                    0,  0, 3, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    std::uint16_t id;
    ExtensibilityKind extensibility;
    // An initializer_list only refers to its elements. They live as long as the cases array
    // because it is initialised as an aggregate; copying the rows into a vector from a braced list
    // would leave these lists dangling.
    std::initializer_list<Expect> answers;
  };
  // Where no DHEADER is taken off, each field is read one word early: a is 16, c is 1, and b at
  // offset 8 joins the words 2 and 3 into 2 + 3 * 4294967296 = 12884901890. Offset 8 suits both
  // alignments, so the final XCDR2 row and the XCDR1 row agree.
  const Case cases[] = {
      {0x0009, ExtensibilityKind::Appendable, {{"a", "1"}, {"c", "2"}, {"b", "3"}}},
      {0x0007, ExtensibilityKind::Appendable, {{"a", "1"}, {"c", "2"}, {"b", "3"}}},
      // A final type has no DHEADER: its length word is read as the first field.
      {0x0009, ExtensibilityKind::Final, {{"a", "16"}, {"c", "1"}, {"b", "12884901890"}}},
      // XCDR1 bodies have none whatever the type.
      {0x0001, ExtensibilityKind::Appendable, {{"a", "16"}, {"c", "1"}, {"b", "12884901890"}}},
  };
  for (const Case& c : cases) {
    const ZorvaneData sample{.bytes = payload(c.id, body),
                             .field_descriptors = layout,
                             .extensibility = c.extensibility};
    expect_answers(sample, c.answers, "id " + std::to_string(c.id));
  }
  // Fewer than 8 bytes hold no DHEADER: the body starts at once.
  const ZorvaneData short_body{.bytes = payload(0x0009, {5, 6, 7}),
                               .field_descriptors = fields({{"x", 8}}),
                               .extensibility = ExtensibilityKind::Appendable};
  // The limit of 8 counts the encapsulation header as well: this payload has 4 + 3 octets, so x is
  // the first body octet, 5.
  expect_answers(short_body, {{"x", "5"}}, "short");
}

// A parameter-list body (PL_CDR and PL_CDR2, either byte order) is refused whatever the type
// says, rather than its member headers being read as fields; the plain encodings are walked.
TEST(ZorvaneDataFields, ParameterListBodiesAreRefused) {
  const FieldDescriptors layout = fields({{"a", 1}, {"s", 0}});
  struct Row {
    std::uint16_t id;
    bool refused;
  };
  const Row rows[] = {{0x0000, false}, {0x0001, false}, {0x0002, true},  {0x0003, true},
                      {0x0006, false}, {0x0007, false}, {0x0008, false}, {0x0009, false},
                      {0x000a, true},  {0x000b, true}};
  for (const Row& row : rows) {
    // The lowest bit of the representation id gives the byte order: odd ids are little-endian,
    // even ones big-endian.
    const bool little = (row.id & 1) != 0;
    for (const ExtensibilityKind extensibility :
         {ExtensibilityKind::Final, ExtensibilityKind::Appendable, ExtensibilityKind::Mutable}) {
      // Only XCDR2 ids, here 0x0006 and up, carry a DHEADER, and only for types that are not
      // final. Without the extra word the appendable and mutable rows would lose their first field
      // to it.
      const bool dheader = row.id >= 0x0006 && extensibility != ExtensibilityKind::Final;
      ZorvaneData sample{.bytes = payload(row.id, {}),
                         .field_descriptors = layout,
                         .extensibility = extensibility};
      if (dheader) {
        for (const std::uint8_t b : {0, 0, 0, 10}) sample.bytes->push_back(b);
      }
      // What a member header would be at the start of the body: read as `a`, it would be 12.
      const Octets body = little ? Octets{12, 0, 0, 0, 2, 0, 0, 0, 'z', 0}
                                 : Octets{0, 0, 0, 12, 0, 0, 0, 2, 'z', 0};
      for (const std::uint8_t b : body) sample.bytes->push_back(b);
      // The id is printed in decimal, so a failure for 0x000a reads "id 10"; the extensibility
      // appears as its enumerator's number.
      const std::string context =
          "id " + std::to_string(row.id) + " extensibility " +
          std::to_string(static_cast<int>(extensibility));
      if (row.refused) {
        // The refusal must not mask a wrong name: declared fields give the parse failure, while an
        // undeclared one still gives the not-found text.
        expect_answers(sample,
                       {{"a", "Failed to parse field 'a' from CDR data"},
                        {"s", "Failed to parse field 's' from CDR data"},
                        {"zz", "Field 'zz' not found"}},
                       context);
      } else {
        expect_answers(sample, {{"a", "12"}, {"s", "'z'"}, {"zz", "Field 'zz' not found"}},
                       context);
      }
    }
  }
}

TEST(ZorvaneDataFields, EveryTypeCodeInBothByteOrders) {
  struct Row {
    std::uint32_t code;
    Octets little;
    Octets big;
    std::string answer;
  };
  // The patterns have their top bit set so that signed and unsigned codes of one width part:
  // 0xfedcba98 is -19088744 as code 1 and 4275878552 as code 2. Their octets also differ, so a
  // wrong byte order changes the answer. The row of eight 0xff octets would come out as -1 if code
  // 6 went through a signed 64-bit value. Code 9 answers with the integers 0 and 1.
  const Row rows[] = {
      {0, {4, 0, 0, 0, 'h', 'i', '!', 0}, {0, 0, 0, 4, 'h', 'i', '!', 0}, "'hi!'"},
      {1, {0x98, 0xba, 0xdc, 0xfe}, {0xfe, 0xdc, 0xba, 0x98}, "-19088744"},
      {2, {0x98, 0xba, 0xdc, 0xfe}, {0xfe, 0xdc, 0xba, 0x98}, "4275878552"},
      {3, {0xdc, 0xfe}, {0xfe, 0xdc}, "-292"},
      {4, {0xdc, 0xfe}, {0xfe, 0xdc}, "65244"},
      {5,
       {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe},
       {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10},
       "-81985529216486896"},
      {6,
       {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe},
       {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10},
       "18364758544493064720"},
      {6, Octets(8, 0xff), Octets(8, 0xff), "18446744073709551615"},
      {7, {0xff}, {0xff}, "-1"},
      {7, {0x7f}, {0x7f}, "127"},
      {8, {0xff}, {0xff}, "255"},
      {9, {1}, {1}, "1"},
      {9, {0}, {0}, "0"},
  };
  for (const Row& row : rows) {
    // Two ids for XCDR1 and two for XCDR2; the only field lies at offset 0, where alignment has no
    // effect.
    for (const std::uint16_t id : {0x0000, 0x0001, 0x0006, 0x0007}) {
      // Extensibility is left at its default, and the answers for 0x0006 and 0x0007 hold only
      // while that default puts no DHEADER before the field.
      ZorvaneData sample{.bytes = payload(id, {}),
                         .field_descriptors = fields({{"v", row.code, true}})};
      const Octets& body = (id & 1) != 0 ? row.little : row.big;
      sample.bytes->insert(sample.bytes->end(), body.begin(), body.end());
      EXPECT_EQ(describe(sample.sql_field_value("v")), row.answer)
          << "code " << row.code << " id " << id;
    }
  }
}

// Alignment of each width after one octet, counted from the start of the body.
TEST(ZorvaneDataFields, AlignmentAfterAnOctet) {
  struct Row {
    std::uint32_t code;
    bool xcdr2;
    // Body offset at which the value must begin, once the octet at 0 has been passed and the
    // padding skipped.
    std::size_t offset;
    Octets value;
    std::string answer;
  };
  // A string aligns to 4 because of its length word. Only codes 5 and 6 depend on the encoding:
  // the value starts at 8 in XCDR1 and at 4 in XCDR2.
  const Row rows[] = {
      {7, false, 1, {0x2a}, "42"},
      {9, true, 1, {1}, "1"},
      {3, false, 2, {0x2a, 0}, "42"},
      {4, true, 2, {0x2a, 0}, "42"},
      {1, false, 4, {0x2a, 0, 0, 0}, "42"},
      {2, true, 4, {0x2a, 0, 0, 0}, "42"},
      {0, false, 4, {2, 0, 0, 0, 'z', 0}, "'z'"},
      {0, true, 4, {2, 0, 0, 0, 'z', 0}, "'z'"},
      {5, false, 8, {0x2a, 0, 0, 0, 0, 0, 0, 0}, "42"},
      {6, false, 8, {0x2a, 0, 0, 0, 0, 0, 0, 0}, "42"},
      {5, true, 4, {0x2a, 0, 0, 0, 0, 0, 0, 0}, "42"},
      {6, true, 4, {0x2a, 0, 0, 0, 0, 0, 0, 0}, "42"},
  };
  for (const Row& row : rows) {
    ZorvaneData sample{.bytes = payload(row.xcdr2 ? 0x0007 : 0x0001, {0x11}),
                       .field_descriptors = fields({{"o", 8}, {"x", row.code}})};
    // Fills the gap between the octet and the value with 0xEE: seven octets for offset 8, none for
    // offset 1. A walk that pads too little reads them in place of 42.
    sample.bytes->resize(4 + row.offset, P);
    sample.bytes->insert(sample.bytes->end(), row.value.begin(), row.value.end());
    EXPECT_EQ(describe(sample.sql_field_value("x")), row.answer)
        << "code " << row.code << (row.xcdr2 ? " XCDR2" : " XCDR1");
    EXPECT_EQ(describe(sample.sql_field_value("o")), "17");
  }
}

// Each case goes through both the member lookup and the static one on a type-erased reference,
// which must give the same text.
TEST(ZorvaneDataFields, FailuresAndEdgeCases) {
  const FieldDescriptors id_name = fields({{"id", 1, true}, {"name", 0}});
  const Octets complete = payload(0x0001, {7, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0});
  struct Case {
    std::string_view what;
    ZorvaneData sample;
    std::string_view field;
    std::string answer;
  };
  // The first rows fix the order of the checks: bytes present, then descriptors present, then
  // length. After that the wording tells where the walk stopped: "parse" for the field asked for,
  // "skip" for one in front of it. A length of 0xffffffff added to offset 4 would wrap to 3 in 32
  // bits, so that row needs a bounds check that cannot wrap. A string loses one closing NUL if it
  // has one, so length 0 and a lone NUL both read as empty.
  const Case cases[] = {
      {"nothing", {}, "id", "No CDR bytes available"},
      {"no bytes", {.field_descriptors = id_name}, "id", "No CDR bytes available"},
      {"no layout", {.bytes = complete}, "id", "No field descriptors available"},
      {"no layout, short", {.bytes = Octets{0, 1, 0}}, "id", "No field descriptors available"},
      {"short",
       {.bytes = Octets{0, 1, 0}, .field_descriptors = id_name},
       "id",
       "CDR data too short"},
      {"empty", {.bytes = Octets{}, .field_descriptors = id_name}, "id", "CDR data too short"},
      {"header only",
       {.bytes = payload(1, {}), .field_descriptors = id_name},
       "id",
       "Failed to parse field 'id' from CDR data"},
      // The walk fails before it learns that no such field is declared.
      {"header only, unknown",
       {.bytes = payload(1, {}), .field_descriptors = id_name},
       "zz",
       "Failed to skip field 'id' in CDR data"},
      {"unknown", {.bytes = complete, .field_descriptors = id_name}, "zz", "Field 'zz' not found"},
      {"case differs",
       {.bytes = complete, .field_descriptors = id_name},
       "ID",
       "Field 'ID' not found"},
      {"empty name", {.bytes = complete, .field_descriptors = id_name}, "", "Field '' not found"},
      {"key fields read alike", {.bytes = complete, .field_descriptors = id_name}, "name", "'ab'"},
      {"cut int32",
       {.bytes = payload(1, {7, 0, 0}), .field_descriptors = id_name},
       "id",
       "Failed to parse field 'id' from CDR data"},
      {"cut int64",
       {.bytes = payload(1, {1, 2, 3, 4, 5, 6, 7}), .field_descriptors = fields({{"n", 5}})},
       "n",
       "Failed to parse field 'n' from CDR data"},
      {"padding past the end",
       {.bytes = payload(1, {1}), .field_descriptors = fields({{"o", 8}, {"n", 5}})},
       "n",
       "Failed to parse field 'n' from CDR data"},
      {"string past the end, behind it",
       {.bytes = payload(1, {9, 0, 0, 0, 'a', 'b', 0, 0, 1, 0, 0, 0}),
        .field_descriptors = fields({{"name", 0}, {"id", 1}})},
       "id",
       "Failed to skip field 'name' in CDR data"},
      {"string past the end",
       {.bytes = payload(1, {9, 0, 0, 0, 'a', 'b'}), .field_descriptors = fields({{"name", 0}})},
       "name",
       "Failed to parse field 'name' from CDR data"},
      {"string of 4 GiB",
       {.bytes = payload(1, {0xff, 0xff, 0xff, 0xff, 'a', 0, 0, 0}),
        .field_descriptors = fields({{"name", 0}, {"id", 1}})},
       "id",
       "Failed to skip field 'name' in CDR data"},
      {"no length word",
       {.bytes = payload(1, {1, 0, 0}),
        .field_descriptors = fields({{"o", 8}, {"s", 0}, {"id", 1}})},
       "id",
       "Failed to skip field 's' in CDR data"},
      {"not UTF-8",
       {.bytes = payload(1, {3, 0, 0, 0, 0xff, 0xfe, 0}), .field_descriptors = fields({{"s", 0}})},
       "s",
       "Failed to parse field 's' from CDR data"},
      {"no NUL",
       {.bytes = payload(1, {2, 0, 0, 0, 'a', 'b'}), .field_descriptors = fields({{"s", 0}})},
       "s",
       "'ab'"},
      {"length 0",
       {.bytes = payload(1, {0, 0, 0, 0}), .field_descriptors = fields({{"s", 0}})},
       "s",
       "''"},
      {"NUL alone",
       {.bytes = payload(1, {1, 0, 0, 0, 0}), .field_descriptors = fields({{"s", 0}})},
       "s",
       "''"},
      {"two-byte letter",
       {.bytes = payload(1, {3, 0, 0, 0, 0xc3, 0xa9, 0}), .field_descriptors = fields({{"s", 0}})},
       "s",
       "'\xc3\xa9'"},
      {"bad code asked",
       {.bytes = payload(1, {1, 0, 0, 0}), .field_descriptors = fields({{"x", 10}})},
       "x",
       "Failed to parse field 'x' from CDR data"},
      {"bad code passed",
       {.bytes = payload(1, {1, 0, 0, 0}),
        .field_descriptors = fields({{"x", 0xffffffff}, {"id", 1}})},
       "id",
       "Failed to skip field 'x' in CDR data"},
      {"first of equal names",
       {.bytes = payload(1, {1, 2}), .field_descriptors = fields({{"v", 8}, {"v", 8}})},
       "v",
       "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(c.sample.sql_field_value(c.field)), c.answer) << c.what;
    const auto erased = ZorvaneData::sql_field_value(AnyValueRef(c.sample), c.field);
    EXPECT_EQ(describe(erased), c.answer) << c.what;
    // All the failures in the table share the kind Error and differ only in their text.
    if (!erased) {
      EXPECT_EQ(erased.error().kind(), DdsError::Kind::Error) << c.what;
    }
  }
  // A reference to a value of another type is a misuse by the caller, so it answers BadParameter
  // and not the Error of unreadable bytes.
  const std::string other;
  const auto mismatch = ZorvaneData::sql_field_value(AnyValueRef(other), "id");
  // Must stop the test here, since error() below is meaningful only on a failed result.
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().kind(), DdsError::Kind::BadParameter);
}

// A name is a whole name: "." separates nothing.
TEST(ZorvaneDataFields, DottedNamesAreWholeNames) {
  // The two octets are separate fields, a at offset 0 and a.b at offset 1, so a lookup that cut
  // the name at the dot would not give 2 for a.b.
  const ZorvaneData sample{.bytes = payload(1, {1, 2}),
                           .field_descriptors = fields({{"a", 8}, {"a.b", 8}})};
  expect_answers(
      sample,
      {{"a", "1"}, {"a.b", "2"}, {"a.c", "Field 'a.c' not found"}, {"b", "Field 'b' not found"}},
      "dotted");
  struct Row {
    std::string_view name;
    bool has;
  };
  // The match is exact: "A" differs from "a" in case, and an empty name is no field.
  for (const Row& row : {Row{"a", true}, Row{"a.b", true}, Row{"a.c", false}, Row{"b", false},
                         Row{"A", false}, Row{"", false}}) {
    EXPECT_EQ(sample.sql_has_field(row.name), row.has) << row.name;
  }
  // Without descriptors nothing is a field, bytes or not.
  EXPECT_FALSE(ZorvaneData{.bytes = payload(1, {1})}.sql_has_field("a"));
  EXPECT_FALSE(ZorvaneData{}.sql_has_field(""));
}

}  // namespace
}  // namespace zorvane::dcps::topic
