// Sequences and arrays of primitive elements held packed: their bytes in both editions and
// byte orders (those the element-by-element writer made), the readers' guards on counts and
// bounds, element access, and the packing `set_value` does.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr_test_util.hpp"
#include "xtypes/allocation_tracking.hpp"
#include "xtypes/classic_test_util.hpp"
#include "xtypes/dynamic_key.hpp"
#include "xtypes/dynamic_sample_util.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;
using serialize::cdr::test::hex;
using E = ExtensibilityKind;
using V = DynamicValue;
using VK = DynamicValueKind;

// An edition and a byte order of a payload.
struct PackedForm {
  // False stands for XCDR2. The edition decides how far 8-byte elements are aligned: to 8 in
  // XCDR1, to 4 in XCDR2.
  bool xcdr1;
  bool big_endian;
};
// The order matters: the table of expected bytes for the int64 sequence below is indexed in step
// with this one.
constexpr PackedForm kPackedForms[] = {{true, false}, {true, true}, {false, false}, {false, true}};

std::string form_text(PackedForm f) {
  return std::string(f.xcdr1 ? "XCDR1" : "XCDR2") + (f.big_endian ? " BE" : " LE");
}

// The payload of `sample`: little-endian as data writers make it, big-endian through the
// writers directly.
std::vector<std::uint8_t> encode_in(const DynamicData& sample, PackedForm f) {
  namespace cdr = serialize::cdr;
  // The little-endian path goes through the public serializer, which picks the header from the
  // edition and the type. The big-endian path has to choose these itself.
  if (!f.big_endian) {
    auto bytes = serialize_dynamic_data(sample, f.xcdr1 ? kXcdr1 : kXcdr2);
    EXPECT_TRUE(bytes) << bytes.error();
    // A failure has been recorded by the line above; the empty result keeps the caller going
    // without reading a value that is not there.
    return bytes ? **bytes : std::vector<std::uint8_t>();
  }
  const ExtensibilityKind ext = sample.dynamic_type()->extensibility();
  if (f.xcdr1) {
    // A mutable type needs the parameter list header, the others the plain one. The header is
    // chosen here, by hand, and must agree with the extensibility of the sample.
    cdr::Xcdr1Writer w(ext == E::Mutable ? cdr::kPlCdrBe : cdr::kCdrBe, true, 64);
    auto r = serialize_struct_xcdr1(w, sample);
    EXPECT_TRUE(r) << r.error();
    return std::move(w).into_bytes();
  }
  cdr::Xcdr2Writer w(false, ext, 64);
  // The XCDR2 writer puts out its header by a call of its own, which has to come before the body.
  w.write_encapsulation_header();
  auto r = serialize_struct_xcdr2(w, sample);
  EXPECT_TRUE(r) << r.error();
  return std::move(w).into_bytes();
}

// K is the value kind and T the C++ type of the items. Callers name T because plain literals such
// as 1 would otherwise be deduced as int. The list is made of one value object per item; it
// becomes packed when `set_value` stores it.
template <VK K, class T>
V seq_of(std::initializer_list<T> items) {
  std::vector<V> values;
  for (T item : items) values.push_back(V::make<K>(item));
  return V::make<VK::Sequence>(std::move(values));
}

// A leading octet, then sequences of 2-, 1-, 2- (char16), 8-byte and 1-byte elements and an
// array of floats, so that every alignment rule shows.
DynamicTypePtr mix_type(E ext) {
  // A bound of 0 leaves a sequence unbounded; "longs" is the one with a bound, of 4. The leading
  // octet puts what follows off its alignment, so a writer that forgot the padding would change
  // the bytes.
  const PlainCollectionHeader h;
  return plain({{1, "lead", prim(IdKind::Byte)},
                {2, "u16s", TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::Uint16))},
                {3, "flags", TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::Boolean))},
                {4, "wide", TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::Char16))},
                {5, "pair", TypeIdentifier::plain_array_small(h, {2}, prim(IdKind::Float32))},
                {6, "longs", TypeIdentifier::plain_sequence_small(h, 4, prim(IdKind::Int64))},
                {7, "bytes", TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::Byte))},
                {8, "text", TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::Char8))}},
               ext);
}

// The items of "wide" are of kind Char8 although the elements are Char16: one value kind serves
// both widths, and the member type sets the size. U+20AC is therefore written in two bytes, ac 20
// in little-endian order. The single -2 in "longs" shows the alignment of 8-byte elements after a
// count.
DynamicData mix_sample(const DynamicTypePtr& type) {
  return with(type, {{"lead", V::make<VK::Byte>(0x11)},
                     {"u16s", seq_of<VK::Uint16, std::uint16_t>({1, 0xBEEF, 3})},
                     {"flags", seq_of<VK::Boolean, bool>({true, false, true})},
                     {"wide", seq_of<VK::Char8, char32_t>({U'a', U'\u20AC'})},
                     {"pair", V::make<VK::Array>(std::vector<V>{V::make<VK::Float32>(1.5f),
                                                                V::make<VK::Float32>(-0.25f)})},
                     {"longs", seq_of<VK::Int64, std::int64_t>({-2})},
                     {"bytes", seq_of<VK::Byte, std::uint8_t>({0xde, 0xad, 0xbe})},
                     {"text", seq_of<VK::Char8, char32_t>({U'h', U'i'})}});
}

// What the element-by-element writer made of `mix_sample` before lists were packed.
struct MixGolden {
  // The extensibility shapes the payload. The final XCDR2 body takes 66 bytes, and the appendable
  // one puts a DHEADER of 0x42 = 66 before the same bytes. XCDR1 has rows for final and mutable
  // types.
  E ext;
  PackedForm form;
  // The text starts with the 4 header bytes, and alignment counts from behind them. In the final
  // XCDR1 row the count of "longs" ends at body offset 44, so 4 zeros follow and the element
  // starts at 48. The XCDR2 row has no such zeros and is 4 bytes shorter.
  const char* bytes;
} const kMixGolden[] = {
    {E::Final,
     {true, false},
     "00 01 00 00 11 00 00 00 03 00 00 00 01 00 ef be 03 00 00 00 03 00 00 00 01 00 01 00 02 00 "
     "00 00 61 00 ac 20 00 00 c0 3f 00 00 80 be 01 00 00 00 00 00 00 00 fe ff ff ff ff ff ff ff "
     "03 00 00 00 de ad be 00 02 00 00 00 68 69"},
    {E::Final,
     {true, true},
     "00 00 00 00 11 00 00 00 00 00 00 03 00 01 be ef 00 03 00 00 00 00 00 03 01 00 01 00 00 00 "
     "00 02 00 61 20 ac 3f c0 00 00 be 80 00 00 00 00 00 01 00 00 00 00 ff ff ff ff ff ff ff fe "
     "00 00 00 03 de ad be 00 00 00 00 02 68 69"},
    {E::Final,
     {false, false},
     "00 07 00 00 11 00 00 00 03 00 00 00 01 00 ef be 03 00 00 00 03 00 00 00 01 00 01 00 02 00 "
     "00 00 61 00 ac 20 00 00 c0 3f 00 00 80 be 01 00 00 00 fe ff ff ff ff ff ff ff 03 00 00 00 "
     "de ad be 00 02 00 00 00 68 69"},
    {E::Final,
     {false, true},
     "00 06 00 00 11 00 00 00 00 00 00 03 00 01 be ef 00 03 00 00 00 00 00 03 01 00 01 00 00 00 "
     "00 02 00 61 20 ac 3f c0 00 00 be 80 00 00 00 00 00 01 ff ff ff ff ff ff ff fe 00 00 00 03 "
     "de ad be 00 00 00 00 02 68 69"},
    {E::Appendable,
     {false, false},
     "00 09 00 00 42 00 00 00 11 00 00 00 03 00 00 00 01 00 ef be 03 00 00 00 03 00 00 00 01 00 "
     "01 00 02 00 00 00 61 00 ac 20 00 00 c0 3f 00 00 80 be 01 00 00 00 fe ff ff ff ff ff ff ff "
     "03 00 00 00 de ad be 00 02 00 00 00 68 69"},
    {E::Appendable,
     {false, true},
     "00 08 00 00 00 00 00 42 11 00 00 00 00 00 00 03 00 01 be ef 00 03 00 00 00 00 00 03 01 00 "
     "01 00 00 00 00 02 00 61 20 ac 3f c0 00 00 be 80 00 00 00 00 00 01 ff ff ff ff ff ff ff fe "
     "00 00 00 03 de ad be 00 00 00 00 02 68 69"},
    {E::Mutable,
     {true, false},
     "00 03 00 00 01 00 01 00 11 00 00 00 02 00 0a 00 03 00 00 00 01 00 ef be 03 00 00 00 03 00 "
     "07 00 03 00 00 00 01 00 01 00 04 00 08 00 02 00 00 00 61 00 ac 20 05 00 08 00 00 00 c0 3f "
     "00 00 80 be 06 00 10 00 01 00 00 00 00 00 00 00 fe ff ff ff ff ff ff ff 07 00 07 00 03 00 "
     "00 00 de ad be 00 08 00 06 00 02 00 00 00 68 69 00 00 02 3f 00 00"},
    {E::Mutable,
     {true, true},
     "00 02 00 00 00 01 00 01 11 00 00 00 00 02 00 0a 00 00 00 03 00 01 be ef 00 03 00 00 00 03 "
     "00 07 00 00 00 03 01 00 01 00 00 04 00 08 00 00 00 02 00 61 20 ac 00 05 00 08 3f c0 00 00 "
     "be 80 00 00 00 06 00 10 00 00 00 01 00 00 00 00 ff ff ff ff ff ff ff fe 00 07 00 07 00 00 "
     "00 03 de ad be 00 00 08 00 06 00 00 00 02 68 69 00 00 3f 02 00 00"},
    {E::Mutable,
     {false, false},
     "00 0b 00 00 76 00 00 00 01 00 00 00 11 00 00 00 02 00 00 40 0a 00 00 00 03 00 00 00 01 00 "
     "ef be 03 00 00 00 03 00 00 40 07 00 00 00 03 00 00 00 01 00 01 00 04 00 00 30 02 00 00 00 "
     "61 00 ac 20 05 00 00 30 00 00 c0 3f 00 00 80 be 06 00 00 40 0c 00 00 00 01 00 00 00 fe ff "
     "ff ff ff ff ff ff 07 00 00 40 07 00 00 00 03 00 00 00 de ad be 00 08 00 00 40 06 00 00 00 "
     "02 00 00 00 68 69"},
    {E::Mutable,
     {false, true},
     "00 0a 00 00 00 00 00 76 00 00 00 01 11 00 00 00 40 00 00 02 00 00 00 0a 00 00 00 03 00 01 "
     "be ef 00 03 00 00 40 00 00 03 00 00 00 07 00 00 00 03 01 00 01 00 30 00 00 04 00 00 00 02 "
     "00 61 20 ac 30 00 00 05 3f c0 00 00 be 80 00 00 40 00 00 06 00 00 00 0c 00 00 00 01 ff ff "
     "ff ff ff ff ff fe 40 00 00 07 00 00 00 07 00 00 00 03 de ad be 00 40 00 00 08 00 00 00 06 "
     "00 00 00 02 68 69"},
};

std::string golden_text(const MixGolden& g) {
  const char* ext = g.ext == E::Final        ? "final "
                    : g.ext == E::Appendable ? "appendable "
                                             : "mutable ";
  return ext + form_text(g.form);
}

TEST(PackedListCodec, BytesAreThoseOfTheElementWiseWriter) {
  // For each row the sample is written, read back, compared and written again. The second writing
  // shows that lists packed by the reader give the same bytes as lists packed by `set_value`.
  for (const MixGolden& g : kMixGolden) {
    const DynamicTypePtr type = mix_type(g.ext);
    ASSERT_NE(type, nullptr);
    const DynamicData sample = mix_sample(type);
    // "lead" is missing here because it is a single octet and no list.
    for (const char* name : {"u16s", "flags", "wide", "pair", "longs", "bytes", "text"}) {
      const V& v = *sample.get_value(name);
      // The list sits under a different value kind for an array than for a sequence, and "pair" is
      // the array, so the kind has to be asked first.
      const DynamicList* list =
          v.kind() == VK::Array ? v.get_if<VK::Array>() : v.get_if<VK::Sequence>();
      // Without this check the byte comparison could pass through the element-by-element path and
      // say nothing about packed lists.
      EXPECT_TRUE(list->packed_kind()) << name;
    }
    const std::vector<std::uint8_t> bytes = encode_in(sample, g.form);
    EXPECT_EQ(hex(bytes), g.bytes) << golden_text(g);
    auto back = deserialize_dynamic_data(bytes, type);
    ASSERT_TRUE(back) << golden_text(g) << ": " << back.error();
    EXPECT_TRUE(*back == sample) << golden_text(g);
    EXPECT_EQ(hex(encode_in(*back, g.form)), g.bytes) << golden_text(g);
  }
  // 8-byte elements after a count: padded to 8 in XCDR1, to 4 (nothing here) in XCDR2.
  auto longs = plain({{1, "v", TypeIdentifier::plain_sequence_small({}, 0, prim(IdKind::Int64))}});
  // With the count as the first thing in the body, the elements would start at offset 4. XCDR1
  // moves them to 8 by four zeros, while XCDR2 leaves them at 4, so its payloads are 24 bytes long
  // and not 28.
  const DynamicData sample = with(longs, {{"v", seq_of<VK::Int64, std::int64_t>({1, -2})}});
  // The entries follow the order of `kPackedForms`: XCDR1 little- and big-endian, then XCDR2
  // little- and big-endian.
  const char* expected[] = {
      "00 01 00 00 02 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 fe ff ff ff ff ff ff ff",
      "00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 01 ff ff ff ff ff ff ff fe",
      "00 07 00 00 02 00 00 00 01 00 00 00 00 00 00 00 fe ff ff ff ff ff ff ff",
      "00 06 00 00 00 00 00 02 00 00 00 00 00 00 00 01 ff ff ff ff ff ff ff fe"};
  for (std::size_t i = 0; i < std::size(kPackedForms); ++i) {
    EXPECT_EQ(hex(encode_in(sample, kPackedForms[i])), expected[i]) << form_text(kPackedForms[i]);
  }
}

TEST(PackedListCodec, BooleansReadAsTheyDidOneByOne) {
  // Any octet but 0 is true, and is written back as 1.
  auto type = plain({{1, "v", TypeIdentifier::plain_sequence_small({}, 0, prim(IdKind::Boolean))}});
  // Behind the header stands a count of 3 and the octets 00, 02 and ff. A reader that copied them
  // as they are would keep 02 and ff, and the bytes written back would differ from 00 01 01.
  auto back = deserialize_dynamic_data(from_hex("00 07 00 00 03 00 00 00 00 02 ff"), type);
  ASSERT_TRUE(back) << back.error();
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  EXPECT_EQ(*back->get_value("v"), (seq_of<VK::Boolean, bool>({false, true, true})));
  EXPECT_EQ(hex(encode_in(*back, {false, false})), "00 07 00 00 03 00 00 00 00 01 01");
}

TEST(PackedListCodec, TruncatedPayloadsFailAsTheElementWiseReaderDid) {
  for (const MixGolden& g : kMixGolden) {
    const DynamicTypePtr type = mix_type(g.ext);
    const std::vector<std::uint8_t> bytes = from_hex(g.bytes);
    // The full length is left out because it must succeed. In the mutable XCDR1 rows the last cuts
    // fall into the four bytes that close the member list, so a payload with complete members but
    // no proper end must fail too.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      auto r = deserialize_dynamic_data(std::span(bytes).first(cut), type);
      ASSERT_FALSE(r) << golden_text(g) << " cut at " << cut;
      // Below 4 bytes even the header is incomplete and has its own message. From 4 on, the cut is
      // noticed in the body, and the message is the same wherever it falls.
      EXPECT_EQ(r.error(), cut < 4 ? "Insufficient data for encapsulation header"
                                   : "Insufficient data for operation")
          << golden_text(g) << " cut at " << cut;
    }
  }
}

// One primitive element type: the value kind it packs into and the i-th test value.
struct ElementCase {
  // This is the element type in the type description. It differs from the value kind below for
  // Char16, whose elements are held as Char8 values.
  IdKind id;
  VK kind;
  // The index goes in and a value that varies with it comes out, so that an element read from the
  // wrong place is likely to differ.
  std::function<V(std::size_t)> value;
};

// The table covers element types of 1, 2, 4 and 8 bytes. Float128 has no row, as its elements are
// not packed.
std::vector<ElementCase> element_cases() {
  return {
      {IdKind::Boolean, VK::Boolean,
       [](std::size_t i) { return V::make<VK::Boolean>(i % 3 == 0); }},
      {IdKind::Byte, VK::Byte,
       [](std::size_t i) { return V::make<VK::Byte>(static_cast<std::uint8_t>(i * 37 + 1)); }},
      {IdKind::Int8, VK::Int8,
       [](std::size_t i) { return V::make<VK::Int8>(static_cast<std::int8_t>(i * 37 - 100)); }},
      {IdKind::Uint8, VK::Uint8,
       [](std::size_t i) { return V::make<VK::Uint8>(static_cast<std::uint8_t>(255 - i)); }},
      {IdKind::Char8, VK::Char8,
       [](std::size_t i) {
         // The remainder keeps the value within one octet: i = 0 gives 200 and i = 1 gives 277 -
         // 256 = 21, so codes above 127 occur as well.
         return V::make<VK::Char8>(static_cast<char32_t>((i * 77 + 200) % 256));
       }},
      {IdKind::Int16, VK::Int16,
       [](std::size_t i) {
         // The subtraction wraps in unsigned arithmetic, and the cast to 16 bits brings the signed
         // value back: -30000 for i = 0, -28991 for i = 1.
         return V::make<VK::Int16>(static_cast<std::int16_t>(i * 1009 - 30000));
       }},
      {IdKind::Uint16, VK::Uint16,
       [](std::size_t i) {
         // The cast keeps the low 16 bits: i = 1 gives 40512, and i = 2 gives 81015 - 65536 =
         // 15479.
         return V::make<VK::Uint16>(static_cast<std::uint16_t>(i * 40503 + 9));
       }},
      {IdKind::Char16, VK::Char8,
       [](std::size_t i) {
         // The mask keeps the value within the two bytes of a Char16, since a larger character
         // would be refused by `set_value`.
         return V::make<VK::Char8>(static_cast<char32_t>((i * 40503) & 0xFFFF));
       }},
      {IdKind::Int32, VK::Int32,
       [](std::size_t i) {
         // The cast keeps the low 32 bits, so negative numbers occur too: i = 1 gives 2654435761 -
         // 4294967296 = -1640531535.
         return V::make<VK::Int32>(static_cast<std::int32_t>(i * 2654435761u));
       }},
      {IdKind::Uint32, VK::Uint32,
       [](std::size_t i) {
         return V::make<VK::Uint32>(static_cast<std::uint32_t>(i * 2654435761u + 7));
       }},
      {IdKind::Float32, VK::Float32,
       [](std::size_t i) { return V::make<VK::Float32>(static_cast<float>(i) * -0.5f + 0.25f); }},
      {IdKind::Int64, VK::Int64,
       [](std::size_t i) {
         // The factor reaches into both 32-bit halves. For i = 1 the result is -4294967294, whose
         // halves are FFFFFFFF and 00000002, so halves written in the wrong order would show.
         return V::make<VK::Int64>(static_cast<std::int64_t>(i) * -0x100000001LL + 3);
       }},
      {IdKind::Uint64, VK::Uint64,
       [](std::size_t i) { return V::make<VK::Uint64>(i * 0x9E3779B97F4A7C15ULL); }},
      {IdKind::Float64, VK::Float64,
       [](std::size_t i) { return V::make<VK::Float64>(static_cast<double>(i) * 1e-3 - 7.5); }},
  };
}

// The packed writer is measured against the element-by-element writer on equal values, and the
// reader against both. No golden bytes are needed, which makes room for many types and lengths.
TEST(PackedListCodec, EveryPrimitiveWidthRoundTripsInEveryForm) {
  const PlainCollectionHeader h;
  for (const ElementCase& c : element_cases()) {
    for (const E ext : {E::Final, E::Appendable, E::Mutable}) {
      // The sequence is the key, so that the key form packs it too; an octet after its count
      // shows where its elements start, even when there are none.
      const DynamicTypePtr type =
          plain({{1, "seq", TypeIdentifier::plain_sequence_large(h, 0, prim(c.id)), kKey},
                 {2, "lead", prim(IdKind::Uint8)},
                 {3, "arr", TypeIdentifier::plain_array_small(h, {3}, prim(c.id))}},
                ext);
      ASSERT_NE(type, nullptr);
      // `insert_value` below takes the member's description and not its name, so the descriptor is
      // kept at hand.
      const StructDescriptor& members = *type->struct_descriptor();
      // Large lists once, in the final form.
      const std::vector<std::size_t> lengths = ext == E::Final
                                                   ? std::vector<std::size_t>{0, 1, 7, 100000}
                                                   : std::vector<std::size_t>{0, 1, 7};
      // Length 0 covers a count without elements, 1 and 7 leave odd sizes before the next member,
      // and 100000 tests a long list.
      for (const std::size_t n : lengths) {
        const std::string where = "element kind " + std::to_string(static_cast<int>(c.id)) + ", " +
                                  std::to_string(n) + " elements, extensibility " +
                                  std::to_string(static_cast<int>(ext));
        std::vector<V> elements;
        for (std::size_t i = 0; i < n; ++i) elements.push_back(c.value(i));
        // The array values start at index n + 1, behind those of the sequence, so that the two
        // lists do not share their indices.
        const std::vector<V> three = {c.value(n + 1), c.value(n + 2), c.value(n + 3)};
        const DynamicData packed = with(type, {{"lead", V::make<VK::Uint8>(0xA5)},
                                               {"seq", V::make<VK::Sequence>(elements)},
                                               {"arr", V::make<VK::Array>(three)}});
        // The kind has to be set for n = 0 as well: an empty list stored by `set_value` is packed
        // in the kind of its element type.
        EXPECT_EQ(packed.get_value("seq")->get_if<VK::Sequence>()->packed_kind(), c.kind) << where;
        EXPECT_EQ(packed.get_value("arr")->get_if<VK::Array>()->packed_kind(), c.kind) << where;
        // Equality does not depend on the form of storage: the stored side is packed and the other
        // is a list of value objects.
        EXPECT_TRUE(*packed.get_value("seq") == V::make<VK::Sequence>(elements)) << where;
        // The same values as one object each, stored without the packing of `set_value`: they
        // take the element-by-element writer.
        DynamicData objects(type);
        objects.insert_value(*members.find_member_by_name("lead"), V::make<VK::Uint8>(0xA5));
        objects.insert_value(*members.find_member_by_name("seq"), V::make<VK::Sequence>(elements));
        objects.insert_value(*members.find_member_by_name("arr"), V::make<VK::Array>(three));
        // If this list were packed too, both sides would take the same writer and the comparison
        // below would prove nothing.
        ASSERT_FALSE(objects.get_value("seq")->get_if<VK::Sequence>()->packed_kind());

        for (const PackedForm f : kPackedForms) {
          const std::vector<std::uint8_t> bytes = encode_in(packed, f);
          // The two writers must agree byte for byte in both editions and both byte orders; the
          // failure text names the form.
          ASSERT_EQ(bytes, encode_in(objects, f)) << where << " " << form_text(f);
          auto back = deserialize_dynamic_data(bytes, type);
          ASSERT_TRUE(back) << where << " " << form_text(f) << ": " << back.error();
          // The reader must build the packed form itself, not a list of value objects that merely
          // compares equal.
          EXPECT_EQ(back->get_value("seq")->get_if<VK::Sequence>()->packed_kind(), c.kind);
          EXPECT_TRUE(*back == packed) << where << " " << form_text(f);
          EXPECT_TRUE(*back == objects) << where << " " << form_text(f);
        }
        auto key = serialize_key_members(packed);
        ASSERT_TRUE(key) << where << ": " << key.error();
        // The key writer has a packed path of its own to check, so its bytes are compared with
        // those made from value objects as well.
        EXPECT_EQ(*key, *serialize_key_members(objects)) << where;
        auto r = key_reader(*key);
        auto back = deserialize_key_members(r, type);
        ASSERT_TRUE(back) << where << ": " << back.error();
        // The key holds "seq" alone, so the other two members have nothing to be compared with.
        EXPECT_TRUE(*back->get_value("seq") == *packed.get_value("seq")) << where;
      }
    }
  }
}

TEST(PackedListCodec, CountsBeyondTheInputOrTheBoundAreRefusedBeforeAnyReservation) {
  const PlainCollectionHeader h;
  // "bytes" and "longs" have no bound, so a false count in them can be refused just by the input
  // left. "few" is bounded to 3.
  const auto type =
      plain({{1, "bytes", TypeIdentifier::plain_sequence_large(h, 0, prim(IdKind::Byte))},
             {2, "longs", TypeIdentifier::plain_sequence_large(h, 0, prim(IdKind::Int64))},
             {3, "few", TypeIdentifier::plain_sequence_small(h, 3, prim(IdKind::Uint16))}});
  ASSERT_NE(type, nullptr);
  using Bytes = serialize::cdr::test::Bytes;
  // The count 0x20000000 of 8-byte elements is 0x100000000 bytes, which is 0 in 32-bit arithmetic;
  // a size check that wrapped would let it pass. In the alignment row the count ends at offset 12
  // with 8 bytes left, but the element starts at 16, where 4 remain. The rows beyond the bound
  // carry the values they announce, so the bound is what refuses them.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> payload;
    // This is the exact error text, or "ok" where the payload must be read.
    const char* result;
  } cases[] = {
      {"octets beyond the input",
       Bytes().raw({0x00, 0x07, 0x00, 0x00}).u32(0xFFFFFFFF).raw({0xde, 0xad}).data(),
       "Insufficient data for operation"},
      {"8-byte elements beyond the input",
       Bytes(false).raw({0x00, 0x00, 0x00, 0x00}).u32(0).u32(0x20000000).u64(1).data(),
       "Insufficient data for operation"},
      // The count fits the bytes left, but not once the element is aligned to 8.
      {"an element cut by its alignment",
       Bytes().raw({0x00, 0x01, 0x00, 0x00}).u32(1).u8(0xAA).zeros(3).u32(1).u64(5).data(),
       "Insufficient data for operation"},
      {"beyond the bound",
       Bytes()
           .raw({0x00, 0x07, 0x00, 0x00})
           .u32(0)
           .u32(0)
           .u32(4)
           .u16(1)
           .u16(2)
           .u16(3)
           .u16(4)
           .data(),
       "sequence length 4 exceeds its bound 3"},
      {"beyond the bound, XCDR1 big-endian",
       Bytes(false).raw({0x00, 0x00, 0x00, 0x00}).u32(0).u32(0).u32(5).zeros(10).data(),
       "sequence length 5 exceeds its bound 3"},
      {"at the bound",
       Bytes().raw({0x00, 0x07, 0x00, 0x00}).u32(0).u32(0).u32(3).u16(1).u16(2).u16(3).data(),
       "ok"},
  };
  for (const Case& c : cases) {
    std::string result;
    // The helper runs the function and returns the size of its largest allocation. The outcome is
    // kept in a variable outside, to be checked after the measurement.
    const std::size_t largest = largest_allocation([&] {
      auto r = deserialize_dynamic_data(c.payload, type);
      result = r ? "ok" : r.error();
    });
    EXPECT_EQ(result, c.result) << c.what;
    // A reader that reserved memory from the count before checking it would ask for about 4 GiB in
    // the first row. The limit of 1024 bytes leaves room for the small allocations of normal
    // reading and of the error text.
    EXPECT_LT(largest, 1024u) << c.what;
  }
}

TEST(DynamicListAccess, PackedElementsByIndex) {
  // The list starts packed and is changed step by step, so the checks below depend on their order.
  DynamicList list = DynamicList::packed<VK::Int32>({1, -2, 3});
  ASSERT_EQ(list.packed_kind(), VK::Int32);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(*list.get(1), i32(-2));
  // The index equal to the size is the first one out of range; it gives an error and not a default
  // value.
  EXPECT_EQ(list.get(3).error().to_string(),
            "Invalid operation: Index 3 is out of range for 3 elements");
  // A value that widens losslessly is taken; any other is refused as its conversion is.
  EXPECT_TRUE(list.set(0, V::make<VK::Int16>(7)));
  // The kind decides, not the number: an Int64 of 1 would fit but is refused, and so is the Uint16
  // of 1 below. A refused call leaves the element as it was, which the comparison after the resize
  // confirms with -2.
  EXPECT_EQ(list.set(1, V::make<VK::Int64>(1)).error().to_string(),
            "Conversion error: Cannot convert Int64 to i32");
  EXPECT_EQ(list.set(1, V::make<VK::Uint16>(1)).error().to_string(),
            "Conversion error: Cannot convert Uint16 to i32");
  EXPECT_EQ(list.set(3, i32(0)).error().to_string(),
            "Invalid operation: Index 3 is out of range for 3 elements");
  // The new element is a zero of the packed kind, so the list becomes 7, -2, 3, 0.
  list.resize(4);
  EXPECT_EQ(list, DynamicList(std::vector<V>{i32(7), i32(-2), i32(3), i32(0)}));
  // The last element differs in its kind alone, Int16 against Int32, and that makes the lists
  // unequal.
  EXPECT_FALSE(list == DynamicList(std::vector<V>{i32(7), i32(-2), i32(3), V::make<VK::Int16>(0)}));
  EXPECT_EQ(V::make<VK::Sequence>(list).to_string(), "[4 items]");

  // Changing the elements in place turns the list into value objects, which take any value.
  list.values()[1] = str("x");
  // Writable access to the elements gives up the packing, since a string has no place among packed
  // int32 values.
  EXPECT_FALSE(list.packed_kind());
  EXPECT_EQ(*list.get(1), str("x"));
  // The same list refused an Int64 while it was packed. As value objects it has no common kind to
  // convert to and takes a Float64.
  EXPECT_TRUE(list.set(2, V::make<VK::Float64>(0.5)));
  EXPECT_EQ(*list.get(2), V::make<VK::Float64>(0.5));

  // Packed kinds differ as their values do; empty lists are equal whatever they hold.
  EXPECT_FALSE(DynamicList::packed<VK::Byte>({1}) == DynamicList::packed<VK::Uint8>({1}));
  // The empty vectors are typed, so both lists have a packed kind and no elements; the kinds
  // differ and must not matter.
  const DynamicList no_octets = DynamicList::packed<VK::Byte>(std::vector<std::uint8_t>());
  EXPECT_EQ(no_octets, DynamicList::packed<VK::Uint8>(std::vector<std::uint8_t>()));
  EXPECT_EQ(no_octets, DynamicList());
  // Booleans are octets 0 and 1.
  const DynamicList flags = DynamicList::packed<VK::Boolean>({0, 2, 1});
  // The 2 becomes 1 when the list is made, so packed booleans can be compared and written as plain
  // octets.
  EXPECT_EQ(hex(flags.packed_bytes()), "00 01 01");
  EXPECT_EQ(*flags.get(1), V::make<VK::Boolean>(true));
  // NaN is unequal to itself in both forms.
  const double nan = std::nan("");
  // Both lists hold the same bit pattern, so a comparison of raw bytes would call them equal.
  // Floating-point elements have to be compared as numbers.
  EXPECT_FALSE(DynamicList::packed<VK::Float64>({nan}) == DynamicList::packed<VK::Float64>({nan}));
  EXPECT_FALSE(DynamicList::packed<VK::Float64>({nan}) ==
               DynamicList(std::vector<V>{V::make<VK::Float64>(nan)}));
}

TEST(DynamicListAccess, SetValuePacksAndChecksLists) {
  const PlainCollectionHeader h;
  // The members differ in element type and length rule: "ints" takes up to 4 elements, "arr"
  // exactly 2, and the others are unbounded.
  const auto type =
      plain({{1, "octets", TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::Byte))},
             {2, "ints", TypeIdentifier::plain_sequence_small(h, 4, prim(IdKind::Int32))},
             {3, "chars", TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::Char8))},
             {4, "wide", TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::Char16))},
             {5, "quads", TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::Float128))},
             {6, "arr", TypeIdentifier::plain_array_small(h, {2}, prim(IdKind::Int16))}});
  ASSERT_NE(type, nullptr);
  // This wraps a list that is already packed, in contrast to `seq_of`, which starts from value
  // objects. Both ways into `set_value` are tested.
  auto seq = [](DynamicList list) { return V::make<VK::Sequence>(std::move(list)); };
  // A list packed in another kind is converted where its elements may be: Uint8 becomes Byte,
  // Int16 becomes Int32. It is refused for a kind that does not convert, for 5 elements against a
  // bound of 4, for a character such as 0x100 that does not fit a Char8, and for an array of 1
  // element instead of 2. A sequence is refused for an array member even with the right elements.
  struct Case {
    const char* member;
    V value;
    // What the sample holds afterwards and the packed kind; none when the value is refused.
    std::optional<V> stored;
    // It is empty for a refused value and also for "quads", which is stored but not packed.
    std::optional<VK> kind;
  } cases[] = {
      {"octets", seq(DynamicList::packed<VK::Uint8>({1, 2})),
       seq_of<VK::Byte, std::uint8_t>({1, 2}), VK::Byte},
      {"octets", seq_of<VK::Uint8, std::uint8_t>({7}), seq_of<VK::Byte, std::uint8_t>({7}),
       VK::Byte},
      {"ints", seq(DynamicList::packed<VK::Int16>({1, -1})),
       seq_of<VK::Int32, std::int32_t>({1, -1}), VK::Int32},
      {"ints", seq(DynamicList::packed<VK::Int32>({1, 2, 3, 4, 5})), std::nullopt, std::nullopt},
      {"ints", seq(DynamicList::packed<VK::Int64>({1})), std::nullopt, std::nullopt},
      {"ints", seq(DynamicList::packed<VK::Uint16>({1})), std::nullopt, std::nullopt},
      {"ints", seq_of<VK::Int32, std::int32_t>({1}), seq_of<VK::Int32, std::int32_t>({1}),
       VK::Int32},
      {"chars", seq(DynamicList::packed<VK::Char8>({U'a', 0x100})), std::nullopt, std::nullopt},
      {"wide", seq(DynamicList::packed<VK::Char8>({U'\u20AC'})),
       seq_of<VK::Char8, char32_t>({U'\u20AC'}), VK::Char8},
      {"wide", seq(DynamicList::packed<VK::Char8>({0x10000})), std::nullopt, std::nullopt},
      // Float128 elements take 16 bytes each: they stay value objects.
      {"quads", seq(DynamicList::packed<VK::Float64>({1.5})), seq_of<VK::Float64, double>({1.5}),
       std::nullopt},
      {"arr", V::make<VK::Array>(DynamicList::packed<VK::Int16>({1})), std::nullopt, std::nullopt},
      {"arr", V::make<VK::Array>(DynamicList::packed<VK::Int8>({1, 2})),
       V::make<VK::Array>(DynamicList::packed<VK::Int16>({1, 2})), VK::Int16},
      {"arr", seq(DynamicList::packed<VK::Int16>({1, 2})), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // A new sample for each row makes an absent member proof that the refused value was not
    // stored.
    DynamicData sample(type);
    const bool taken = sample.set_value(c.member, c.value).has_value();
    ASSERT_EQ(taken, c.stored.has_value()) << c.member << " " << c.value.to_string();
    if (!taken) {
      // A refusal must not leave part of a list behind, for instance the elements converted before
      // the one that failed.
      EXPECT_EQ(sample.get_value(c.member), nullptr) << c.member;
      continue;
    }
    const V& stored = *sample.get_value(c.member);
    EXPECT_EQ(stored, *c.stored) << c.member;
    const DynamicList* list =
        stored.kind() == VK::Array ? stored.get_if<VK::Array>() : stored.get_if<VK::Sequence>();
    // Equality ignores the form of storage, so the packed kind has to be checked apart from the
    // value.
    EXPECT_EQ(list->packed_kind(), c.kind) << c.member;
  }
  // Arrays of primitive elements default to a packed list of zeros.
  auto zeros =
      V::default_for_type(type->struct_descriptor()->find_member_by_name("arr")->member_type);
  ASSERT_TRUE(zeros);
  EXPECT_EQ(zeros->get_if<VK::Array>()->packed_kind(), VK::Int16);
  // The comparison is with two Int16 zeros held as value objects, which fixes the length and the
  // element kind of the default.
  EXPECT_EQ(*zeros, V::make<VK::Array>(std::vector<V>(2, V::make<VK::Int16>(0))));
}

}  // namespace
}  // namespace zorvane::xtypes
