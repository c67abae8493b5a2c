/*
 * Checks how a TypeObject is written to, hashed from and read back from its little-endian XCDR2
 * form. Small builders make type objects. A golden table pairs them with their exact bytes, and
 * most tests either replay that table or patch single bytes of a serialized object and compare the
 * reader's result or error text. The Form class writes by hand the forms the serializer would not
 * produce. Patched offsets are absolute, so a change to a builder or to the layout shifts the
 * numbers in many tests at once.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "serialize/byte_order.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "serialize/cdr_test_util.hpp"
#include "xtypes/canonical_form_internal.hpp"
#include "xtypes/classic_test_util.hpp"
#include "xtypes/md5.hpp"
#include "xtypes/type_codec.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_xcdr2_reader.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"
#include "xtypes/type_test_util.hpp"

// Its own namespace: the helpers here share names with those of other type tests.
namespace zorvane::xtypes::type_object_xcdr2_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = TypeIdentifier::Kind;
using serialize::cdr::ExtensibilityKind;
using serialize::cdr::Xcdr2Writer;
using serialize::cdr::test::hex;
using test::complete;
using test::from_hex;
using test::minimal;
using V = AnnotationParameterValue;
using VK = AnnotationParameterValue::Kind;

std::string hash_hex(const EquivalenceHash& h) { return hex(h); }

// Takes the leading bytes of the MD5 digest, as many as an EquivalenceHash holds: 14, as the
// literal hashes in the golden table show. This gives an expected hash that does not pass through
// the hashing code under test.
EquivalenceHash md5_prefix(const Bytes& bytes) {
  const auto d = md5(bytes);
  EquivalenceHash h;
  std::copy_n(d.begin(), h.size(), h.begin());
  return h;
}

// Folds success and failure into one string, so a test can compare with a single equality. A read
// that succeeds by mistake then shows up as "ok" in the failure message instead of reaching for an
// error that is not there.
std::string read_error(const Bytes& bytes) {
  auto r = deserialize_type_object_xcdr2(bytes);
  return r ? std::string("ok") : std::string(r.error().text());
}

// The two empty slots are the builtin and the custom annotations; on the wire each becomes a
// presence byte of 0 in front of the name.
CompleteTypeDetail type_named(std::string name) { return {std::move(name), std::nullopt, {}}; }
CompleteMemberDetail named(std::string name) { return {std::move(name), std::nullopt, {}}; }
TypeIdentifier prim(Kind k) { return TypeIdentifier(k); }

// Members are built field by field: g++ 12 warns falsely about nested aggregate temporaries
// that hold identifiers.
template <class M>
M member(std::uint32_t id, std::uint16_t flags, TypeIdentifier type) {
  // The flags passed here are the held values, not the wire values: a held 0 goes out as 0x0001.
  // FlagConversions below lists the mapping.
  M m;
  m.common.member_id = id;
  m.common.member_flags = {flags};
  m.common.member_type_id = std::move(type);
  return m;
}
// Minimal members carry a 32-bit hash in place of the name. The hash is passed in, so that tests
// can use plain numbers where the name does not matter.
MinimalStructMember hashed_member(std::uint32_t id, std::uint16_t flags, TypeIdentifier type,
                                  std::uint32_t hash) {
  auto m = member<MinimalStructMember>(id, flags, std::move(type));
  m.name_hash = hash;
  return m;
}
CompleteStructMember named_member(std::uint32_t id, std::uint16_t flags, TypeIdentifier type,
                                  CompleteMemberDetail detail) {
  auto m = member<CompleteStructMember>(id, flags, std::move(type));
  m.detail = std::move(detail);
  return m;
}
// Shared by the minimal and complete bitfields, which have the same common part. The caller fills
// in what differs: a name hash for the minimal one, a detail with the name for the complete one.
template <class F>
F bitfield(std::uint16_t position, std::uint16_t flags, std::uint8_t bitcount, Kind holder) {
  F f;
  f.common.position = position;
  f.common.flags = {flags};
  f.common.bitcount = bitcount;
  f.common.holder_type = TypeIdentifier(holder);
  return f;
}
MinimalBitfield hashed_field(std::uint16_t position, std::uint16_t flags, std::uint8_t bitcount,
                             Kind holder, std::uint32_t hash) {
  auto f = bitfield<MinimalBitfield>(position, flags, bitcount, holder);
  f.name_hash = hash;
  return f;
}
// Sets the common part and the case labels; the name hash or detail is left to the caller, which
// reaches the member through back() once it is in the list.
template <class M>
M union_member(std::uint32_t id, std::uint16_t flags, Kind type, std::vector<std::int32_t> labels) {
  auto m = member<M>(id, flags, TypeIdentifier(type));
  m.common.label_seq = std::move(labels);
  return m;
}

// Gives the bytes 01, 02 and so on up to 0E. As they all differ, a hash that is shifted, cut short
// or reversed in a form is visible in the hex.
EquivalenceHash counting_hash() {
  EquivalenceHash h;
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<std::uint8_t>(i + 1);
  return h;
}

// ---- The objects of the golden table ----

TypeObject alias_of_int32() { return minimal(MinimalAliasType{{}, {{0}, prim(Kind::Int32)}}); }

// The base object for most patching tests, 39 bytes long. Offset 0 holds the form's length word
// (35), 4 and 5 the two kind bytes, 6 the struct flags, 8 the header's word (1), 12 the base type,
// 16 the member list's word (19), 20 the member count, 24 the member's word (11), 28 the member
// id, 32 the member flags, 34 the type and 35 the name hash.
TypeObject minimal_struct_x() {
  MinimalStructType t;
  // Held 1 is appendable and is written as 0x0002, the 02 00 at offset 6.
  t.struct_flags = {1};
  t.member_seq.push_back(hashed_member(0, 0, prim(Kind::Int32), name_hash("x")));
  return minimal(t);
}

// The header here is 10 bytes, from offset 12 to 21: an absent base type, two absent annotation
// slots, one byte of padding, the name length 2 at offset 16, then "S" and its zero byte.
// HugeCountsFailWithoutAllocating patches that length.
TypeObject complete_struct_s() {
  CompleteStructType t;
  t.struct_flags = {1};
  t.header.detail = type_named("S");
  t.add_member(named_member(0, 0, prim(Kind::Int32), named("x")));
  return complete(t);
}

// Each literal is a 14-byte record: a nested length word, 6 bytes for value and flags, and 4 for
// the name hash. Two bytes of padding bring the second record's word back to a multiple of 4. The
// default flag on "A" is written as 0x0040.
TypeObject minimal_enum_ab() {
  MinimalEnumeratedType t;
  t.header.common.bit_bound = 32;
  t.literal_seq.push_back({{0, {1}}, name_hash("A")});
  t.literal_seq.push_back({{1, {0}}, name_hash("B")});
  return minimal(t);
}

// With no members the list still has its length word of 4, which covers a count of 0. The unset
// struct flags go out as 0x0001, not as zero.
TypeObject empty_struct() { return minimal(MinimalStructType{}); }

// Positions 0 and 3 leave a gap, so the test would notice a flag written by its index in the list
// instead of by its position.
TypeObject minimal_bitmask() {
  MinimalBitmaskType t;
  t.header.bit_bound = 8;
  t.flag_seq.push_back({{0, {0}}, name_hash("A")});
  t.flag_seq.push_back({{3, {0}}, name_hash("B")});
  return minimal(t);
}

TypeObject complete_bitmask() {
  CompleteBitmaskType t;
  t.header.common.bit_bound = 8;
  t.header.detail = type_named("M");
  t.add_flag({{3, {0}}, named("B")});
  return complete(t);
}

// The second field starts at bit 3, right after the 3 bits of the first. Its 12 bits need the
// wider Uint16 holder.
TypeObject minimal_bitset() {
  MinimalBitsetType t;
  t.field_seq.push_back(hashed_field(0, 0, 3, Kind::Uint8, name_hash("x")));
  t.field_seq.push_back(hashed_field(3, 0, 12, Kind::Uint16, name_hash("A")));
  return minimal(t);
}

TypeObject complete_bitset() {
  CompleteBitsetType t;
  t.header = type_named("BS");
  t.field_seq.push_back(bitfield<CompleteBitfield>(0, 0, 1, Kind::Boolean));
  t.field_seq.back().detail = named("f");
  return complete(t);
}

// Covers a member with two labels and a default member with none, whose label count is written as
// 0. The flags add up on the wire: the key discriminator gives 0x0021 and the default member
// 0x0041, in both cases the flag's own bit plus the 1 that stands for a held 0.
TypeObject minimal_union() {
  MinimalUnionType t;
  t.union_flags = {2};
  t.discriminator = {{MemberFlag::kKey}, prim(Kind::Int32)};
  t.member_seq.push_back(union_member<MinimalUnionMember>(1, 0, Kind::Int16, {1, 2}));
  t.member_seq.back().name_hash = name_hash("A");
  t.member_seq.push_back(
      union_member<MinimalUnionMember>(2, MemberFlag::kDefault, Kind::String8, {}));
  t.member_seq.back().name_hash = name_hash("B");
  return minimal(t);
}

// The deepest nesting in the table: member list, member, builtin record, annotation list,
// annotation, parameter list, parameter, each of the last six inside the length word of the one
// before or beside it.
TypeObject complete_union() {
  CompleteUnionType t;
  t.union_flags = {5};  // appendable, nested
  t.discriminator = {{0}, prim(Kind::Int32)};
  t.header = type_named("U");
  CompleteMemberDetail detail = named("a");
  detail.ann_builtin = AppliedBuiltinMemberAnnotations{"m", std::nullopt, std::nullopt, {}};
  // The parameter's name hash 0x11223344 appears in the form as 11 22 33 44, high byte first,
  // while the Int64 value after it is little-endian: 08 07 06 05 04 03 02 01.
  detail.ann_custom.push_back(
      {TypeIdentifier::minimal(counting_hash()),
       {{0x11223344, V::make<VK::Int64Value>(std::int64_t{0x0102030405060708})}}});
  t.member_seq.push_back(union_member<CompleteUnionMember>(7, 0, Kind::Int32, {-1}));
  t.member_seq.back().detail = detail;
  return complete(t);
}

// One row: an object, the form it must produce, and its hash. The pointers refer to string
// literals, so rows can be copied freely.
struct Golden {
  const char* what;
  TypeObject object;
  const char* bytes;
  const char* hash;  // null: the MD5 prefix of the bytes
};

// Rows are built afresh on each call. An object here may hold only what its form carries, since
// the tests also read the bytes back and expect an equal object; a builtin type annotation, for
// example, would be lost on the way. Three rows spell out their hash, which ties the result to
// fixed values and not just to md5().
std::vector<Golden> golden_table() {
  return {
      {"minimal alias of int32", alias_of_int32(),
       "0F 00 00 00 F1 30 00 00 00 00 00 00 03 00 00 00 01 00 04",
       "84 A5 F8 8B 44 F2 F6 3D 67 07 8F 5A 91 5A"},
      {"minimal appendable struct", minimal_struct_x(),
       "23 00 00 00 F1 51 02 00 01 00 00 00 00 00 00 00 13 00 00 00 01 00 00 00 0B 00 00 00 "
       "00 00 00 00 01 00 04 9D D4 E4 61",
       "F5 0F EF 17 7A 97 AC 14 35 CC 12 AD AF 04"},
      {"complete appendable struct", complete_struct_s(),
       "30 00 00 00 F2 51 02 00 0A 00 00 00 00 00 00 00 02 00 00 00 53 00 00 00 18 00 00 00 "
       "01 00 00 00 10 00 00 00 00 00 00 00 01 00 04 00 02 00 00 00 78 00 00 00",
       "87 E2 C6 FF F0 9C 06 26 22 92 89 45 5F 7D"},
      {"minimal enum", minimal_enum_ab(),
       "3A 00 00 00 F1 40 00 00 02 00 00 00 20 00 00 00 2A 00 00 00 02 00 00 00 0E 00 00 00 "
       "06 00 00 00 00 00 00 00 40 00 7F C5 62 70 00 00 0E 00 00 00 06 00 00 00 01 00 00 00 "
       "00 00 9D 5E D6 78",
       nullptr},
      {"empty member list", empty_struct(),
       "14 00 00 00 F1 51 01 00 01 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00", nullptr},
      {"minimal bitmask", minimal_bitmask(),
       "34 00 00 00 F1 41 00 00 2C 00 00 00 00 00 00 00 02 00 00 00 08 00 00 00 1C 00 00 00 "
       "02 00 00 00 08 00 00 00 00 00 00 00 7F C5 62 70 08 00 00 00 03 00 00 00 9D 5E D6 78",
       nullptr},
      {"complete bitmask", complete_bitmask(),
       "34 00 00 00 F2 41 00 00 2C 00 00 00 00 00 00 00 0A 00 00 00 08 00 00 00 02 00 00 00 "
       "4D 00 00 00 14 00 00 00 01 00 00 00 0C 00 00 00 03 00 00 00 02 00 00 00 42 00 00 00",
       nullptr},
      {"minimal bitset", minimal_bitset(),
       "36 00 00 00 F1 53 00 00 2E 00 00 00 00 00 00 00 00 00 00 00 22 00 00 00 02 00 00 00 "
       "0A 00 00 00 00 00 00 00 03 0D 9D D4 E4 61 00 00 0A 00 00 00 03 00 00 00 0C 06 7F C5 "
       "62 70",
       nullptr},
      {"complete bitset", complete_bitset(),
       "38 00 00 00 F2 53 00 00 30 00 00 00 00 00 00 00 0B 00 00 00 00 00 00 00 03 00 00 00 "
       "42 53 00 00 18 00 00 00 01 00 00 00 10 00 00 00 00 00 00 00 01 01 00 00 02 00 00 00 "
       "66 00 00 00",
       nullptr},
      {"minimal union", minimal_union(),
       "48 00 00 00 F1 52 04 00 00 00 00 00 03 00 00 00 21 00 04 00 34 00 00 00 02 00 00 00 "
       "18 00 00 00 01 00 00 00 01 00 03 00 02 00 00 00 01 00 00 00 02 00 00 00 7F C5 62 70 "
       "10 00 00 00 02 00 00 00 41 00 70 00 00 00 00 00 9D 5E D6 78",
       nullptr},
      {"complete union with member annotations", complete_union(),
       "90 00 00 00 F2 52 0A 00 0A 00 00 00 00 00 00 00 02 00 00 00 55 00 00 00 05 00 00 00 "
       "01 00 04 00 00 00 00 00 6C 00 00 00 01 00 00 00 64 00 00 00 07 00 00 00 01 00 04 00 "
       "01 00 00 00 FF FF FF FF 02 00 00 00 61 00 01 00 0D 00 00 00 01 00 00 00 02 00 00 00 "
       "6D 00 00 00 00 01 00 00 34 00 00 00 01 00 00 00 2C 00 00 00 F1 01 02 03 04 05 06 07 "
       "08 09 0A 0B 0C 0D 0E 01 18 00 00 00 01 00 00 00 10 00 00 00 11 22 33 44 05 00 00 00 "
       "08 07 06 05 04 03 02 01",
       nullptr},
  };
}

TEST(TypeObjectXcdr2, GoldenBytesHashAndReadBack) {
  for (const auto& g : golden_table()) {
    SCOPED_TRACE(g.what);
    const Bytes expected = from_hex(g.bytes);
    const Bytes written = serialize_type_object_xcdr2(g.object);
    // Compared as hex text, so that a mismatch prints both byte strings.
    EXPECT_EQ(hex(written), hex(expected));
    const EquivalenceHash hash = compute_equivalence_hash(g.object);
    if (g.hash) {
      EXPECT_EQ(hash_hex(hash), hex(from_hex(g.hash)));
    } else {
      // Hashes the golden bytes, not the written ones, so a wrong serializer cannot supply its own
      // expected value.
      EXPECT_EQ(hash_hex(hash), hash_hex(md5_prefix(expected)));
    }
    // Each row is hashed in the buffer the rows before it, longer and shorter, were written to.
    const CanonicalForm form = canonical_form(g.object);
    EXPECT_EQ(form.size, expected.size());
    // The bare minimal form goes through its own overload of canonical_form and must agree with
    // the hash of the object that wraps it. Bare complete forms are covered by the next test.
    if (g.object.is_minimal()) {
      EXPECT_EQ(canonical_form(std::get<MinimalTypeObject>(g.object.value)).hash, hash);
    }

    auto read = deserialize_type_object_xcdr2(expected);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_TRUE(read->first == g.object);
    // Rebuilds the little-endian length word by hand. The top byte is widened before its shift,
    // because moving a promoted int by 24 could reach the sign bit. For the appendable minimal
    // struct the word is 0x23, so the reader must report 4 + 35 = 39 bytes consumed.
    const std::size_t first_word =
        expected[0] | expected[1] << 8 | expected[2] << 16 | std::size_t{expected[3]} << 24;
    EXPECT_EQ(read->second, 4 + first_word);
    EXPECT_EQ(read->second, expected.size());
  }
}

// A bare complete form hashes as the type object holding it; and every form hashes the same
// however often it was hashed before, with other forms between.
TEST(TypeObjectXcdr2, BareFormsAndRepeatedFormsHashAsTheirBytes) {
  // The second round repeats each hash after the whole table has gone through, so state left over
  // from a longer or shorter form would show as a difference from the first round.
  for (int round = 0; round < 2; ++round) {
    for (const auto& g : golden_table()) {
      SCOPED_TRACE(g.what);
      const Bytes expected = from_hex(g.bytes);
      const EquivalenceHash hash = md5_prefix(expected);
      EXPECT_EQ(hash_hex(compute_equivalence_hash(g.object)), hash_hex(hash));
      // The variant has to be opened here: the two alternatives select different overloads, and
      // the object itself would select a third.
      const CanonicalForm form = g.object.is_minimal()
                                     ? canonical_form(std::get<MinimalTypeObject>(g.object.value))
                                     : canonical_form(std::get<CompleteTypeObject>(g.object.value));
      EXPECT_EQ(hash_hex(form.hash), hash_hex(hash));
      EXPECT_EQ(form.size, expected.size());
      if (!g.object.is_minimal()) {
        EXPECT_EQ(compute_equivalence_hash(std::get<CompleteTypeObject>(g.object.value)), hash);
      }
    }
  }
}

// Content the form leaves out must not move the hash; what it carries must.
TEST(TypeObjectXcdr2, HashIgnoresWhatTheFormLeavesOut) {
  // Demands equal bytes and an equal hash. With EXPECT_FALSE it is therefore enough that one of
  // the two differs.
  auto same = [](const TypeObject& a, const TypeObject& b) {
    return serialize_type_object_xcdr2(a) == serialize_type_object_xcdr2(b) &&
           compute_equivalence_hash(a) == compute_equivalence_hash(b);
  };
  auto minimal_of = [](const TypeObject& o) -> const MinimalTypeObject& {
    return std::get<MinimalTypeObject>(o.value);
  };

  TypeObject alias = alias_of_int32();
  // An alias's own flags are written as zero whatever they hold, unlike the flags of its body.
  std::get<MinimalAliasType>(std::get<MinimalTypeObject>(alias.value)).alias_flags = {2};
  EXPECT_TRUE(same(alias, alias_of_int32()));

  TypeObject enumeration = minimal_enum_ab();
  auto& e = std::get<MinimalEnumeratedType>(std::get<MinimalTypeObject>(enumeration.value));
  e.enum_flags = {1};
  // The second literal started with flags 0. Since the default bit is the one literal flag that is
  // written, 0xFE gives the same two zero bytes.
  e.literal_seq[1].common.flags = {0xFE};  // every bit but the default bit
  EXPECT_TRUE(same(enumeration, minimal_enum_ab()));

  TypeObject bitmask = minimal_bitmask();
  auto& m = std::get<MinimalBitmaskType>(std::get<MinimalTypeObject>(bitmask.value));
  m.bitmask_flags = {2};
  // Neither the bitmask's flags nor those of its single flags reach the bytes.
  m.flag_seq[0].common.flags = {0x3F};
  EXPECT_TRUE(same(bitmask, minimal_bitmask()));

  TypeObject bitset = complete_bitset();
  auto& s = std::get<CompleteBitsetType>(std::get<CompleteTypeObject>(bitset.value));
  s.bitset_flags = {1};
  s.field_seq[0].common.flags = {0x10};
  // Builtin annotations on a type are dropped and its presence byte stays 0. Those on a member are
  // written, as the complete union in the golden table shows.
  s.header.ann_builtin = AppliedBuiltinTypeAnnotations{true, true, 3};
  EXPECT_TRUE(same(bitset, complete_bitset()));

  TypeObject structure = complete_struct_s();
  std::get<CompleteStructType>(std::get<CompleteTypeObject>(structure.value))
      .header.detail.ann_builtin = AppliedBuiltinTypeAnnotations{std::nullopt, true, 1};
  EXPECT_TRUE(same(structure, complete_struct_s()));

  TypeObject mutable_struct = minimal_struct_x();
  // The counterpart to the cases above: struct flags are part of the form. Going from held 1 to
  // held 2 changes the wire value from 0x0002 to 0x0004, and with it the hash.
  std::get<MinimalStructType>(std::get<MinimalTypeObject>(mutable_struct.value)).struct_flags = {2};
  EXPECT_FALSE(same(mutable_struct, minimal_struct_x()));
  EXPECT_NE(minimal_of(mutable_struct), minimal_of(minimal_struct_x()));
}

// ---- Identifiers ----

Bytes identifier_bytes(const TypeIdentifier& id) {
  // Starts at offset 0 of a fresh buffer, which matters because identifiers contain padding: a
  // large string puts its 32-bit bound at offset 4, after three zero bytes.
  Xcdr2Writer w(true, ExtensibilityKind::Final, 32);
  write_type_identifier_xcdr2(w, id);
  return std::move(w).into_bytes();
}

// Builds hostile or unusual forms with explicit fields; alignment is counted from byte 0,
// as in the form.
class Form {
 public:
  // The calls chain, and each write goes through the stream writer, which adds the alignment
  // padding. Callers therefore list fields without counting pad bytes.
  Form() : w_(true, ExtensibilityKind::Final, 64) {}
  Form& u8(std::uint8_t v) {
    w_.write_u8(v);
    return *this;
  }
  Form& u16(std::uint16_t v) {
    w_.write_u16(v);
    return *this;
  }
  Form& u32(std::uint32_t v) {
    w_.write_u32(v);
    return *this;
  }
  Form& raw(const Bytes& b) {
    w_.write_bytes(b);
    return *this;
  }
  // Reserves a length word, aligned to 4, and remembers it. Words close in reverse order of
  // opening, so records nest like brackets.
  Form& open() {
    open_.push_back(w_.reserve_dheader());
    return *this;
  }
  // Fills the innermost open word with the number of bytes written since. There must be an open
  // word, as back() on an empty vector is undefined.
  Form& close() {
    w_.finish_dheader(open_.back());
    open_.pop_back();
    return *this;
  }
  // Lets a callback write in the middle of a chain, which is how the two alias helpers below take
  // their variable part.
  Form& apply(const std::function<void(Form&)>& f) {
    f(*this);
    return *this;
  }
  // Closes whatever is still open, innermost first, so callers can leave out the trailing close()
  // calls. The outer length words then match the content even when that content is cut short, as
  // in the truncated hash case.
  Bytes done() {
    while (!open_.empty()) close();
    return Bytes(w_.bytes().begin(), w_.bytes().end());
  }

 private:
  Xcdr2Writer w_;
  std::vector<std::size_t> open_;
};

// A minimal alias whose related type is whatever `related` writes.
Bytes minimal_alias_of(const std::function<void(Form&)>& related) {
  // The related type starts at offset 18: 4 bytes of form word, two kind bytes, two flag bytes,
  // the empty header's word, the body's word and its two flag bytes. Offsets patched into these
  // forms follow from this.
  return Form().open().u8(0xF1).u8(0x30).u16(0).open().close().open().u16(1).apply(related).done();
}

// A complete alias of int32 whose header holds whatever `detail` writes.
Bytes complete_alias_with(const std::function<void(Form&)>& detail) {
  // The detail starts at offset 12, right after the header's length word, and must supply two
  // presence bytes with their content and then the name. The two zero bytes after the int32 body
  // mark its own annotation slots as absent.
  return Form()
      .open()
      .u8(0xF2)
      .u8(0x30)
      .u16(0)
      .open()
      .apply(detail)
      .close()
      .open()
      .u16(1)
      .u8(0x04)
      .u8(0)
      .u8(0)
      .done();
}

// The reference points into the object passed in, so that object has to outlive it. An object of
// another kind makes std::get throw.
const CommonAliasBody& minimal_alias_body(const TypeObject& o) {
  return std::get<MinimalAliasType>(std::get<MinimalTypeObject>(o.value)).body;
}
const CompleteTypeDetail& complete_alias_header(const TypeObject& o) {
  return std::get<CompleteAliasType>(std::get<CompleteTypeObject>(o.value)).header;
}

TEST(TypeObjectXcdr2, IdentifierEncodingsAndReadBack) {
  const PlainCollectionHeader use_default{EquivalenceKind::Minimal, {1}};
  // The identifier read back equals the one written except in one row: a small string of bound 0
  // has the same bytes, 70 00, as the unbounded string, and those read as the latter. Small
  // collections write bounds and dimensions as single bytes, large ones as aligned 32-bit words.
  struct Case {
    const char* what;
    TypeIdentifier id;
    const char* bytes;
    TypeIdentifier read_back;  // the identifier that reading gives
  } cases[] = {
      {"none", TypeIdentifier(), "00", TypeIdentifier()},
      {"char16", prim(Kind::Char16), "11", prim(Kind::Char16)},
      {"unbounded string as bound 0", prim(Kind::String8), "70 00", prim(Kind::String8)},
      {"unbounded wide string as bound 0", prim(Kind::String16), "72 00", prim(Kind::String16)},
      {"small string of bound 0", TypeIdentifier::string8_small(0), "70 00", prim(Kind::String8)},
      {"small wide string", TypeIdentifier::string16_small(5), "72 05",
       TypeIdentifier::string16_small(5)},
      {"large string, bound aligned", TypeIdentifier::string8_large(0x01020304),
       "71 00 00 00 04 03 02 01", TypeIdentifier::string8_large(0x01020304)},
      {"small sequence, flags counted from 1",
       TypeIdentifier::plain_sequence_small(use_default, 10, prim(Kind::Int32)),
       "80 F1 02 00 0A 04",
       TypeIdentifier::plain_sequence_small(use_default, 10, prim(Kind::Int32))},
      {"large sequence",
       TypeIdentifier::plain_sequence_large({EquivalenceKind::Both, {2}}, 300, prim(Kind::Byte)),
       "81 F3 03 00 2C 01 00 00 02",
       TypeIdentifier::plain_sequence_large({EquivalenceKind::Both, {2}}, 300, prim(Kind::Byte))},
      {"small array 2x3",
       TypeIdentifier::plain_array_small({EquivalenceKind::Both, {0}}, {2, 3}, prim(Kind::Int32)),
       "90 F3 01 00 02 00 00 00 02 03 04",
       TypeIdentifier::plain_array_small({EquivalenceKind::Both, {0}}, {2, 3}, prim(Kind::Int32))},
      {"large array of a complete type",
       TypeIdentifier::plain_array_large({EquivalenceKind::Complete, {0}}, {1, 0x10000},
                                         TypeIdentifier::complete(counting_hash())),
       "91 F2 01 00 02 00 00 00 01 00 00 00 00 00 01 00 F2 01 02 03 04 05 06 07 08 09 0A 0B "
       "0C 0D 0E",
       TypeIdentifier::plain_array_large({EquivalenceKind::Complete, {0}}, {1, 0x10000},
                                         TypeIdentifier::complete(counting_hash()))},
      {"small map, external key",
       TypeIdentifier::plain_map_small({EquivalenceKind::Both, {6}}, 0x33, prim(Kind::Int32), {4},
                                       prim(Kind::Int16)),
       "A0 F3 07 00 33 04 05 00 03",
       TypeIdentifier::plain_map_small({EquivalenceKind::Both, {6}}, 0x33, prim(Kind::Int32), {4},
                                       prim(Kind::Int16))},
      {"large map",
       TypeIdentifier::plain_map_large({EquivalenceKind::Both, {0}}, 0x100, prim(Kind::String8),
                                       {0}, prim(Kind::Uint64)),
       "A1 F3 01 00 00 01 00 00 70 00 01 00 08",
       TypeIdentifier::plain_map_large({EquivalenceKind::Both, {0}}, 0x100, prim(Kind::String8),
                                       {0}, prim(Kind::Uint64))},
      {"minimal hash", TypeIdentifier::minimal(counting_hash()),
       "F1 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E", TypeIdentifier::minimal(counting_hash())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Checks the bytes from offset 0. The expected text goes through from_hex and back, so its
    // spelling in the table does not matter.
    EXPECT_EQ(hex(identifier_bytes(c.id)), hex(from_hex(c.bytes)));
    // Read back as an annotation's type, which starts at offset 28, aligned like offset 0.
    const Bytes form = complete_alias_with([&](Form& f) {
      // Writes no builtin annotations, then a present list with one annotation. The presence bytes
      // sit at 12 and 13, the list's word at 16, the count at 20 and the annotation's word at 24,
      // so the identifier lands on 28. The 0 after it says that the annotation has no parameters.
      f.u8(0).u8(1).open().u32(1).open().raw(from_hex(c.bytes)).u8(0).close().close();
      // The type name follows the annotations. Its length of 2 counts the terminating zero.
      f.u32(2).raw({'T', 0});
    });
    auto read = deserialize_type_object_xcdr2(form);
    ASSERT_TRUE(read) << read.error().to_string();
    const auto& annotations = complete_alias_header(read->first).ann_custom;
    ASSERT_EQ(annotations.size(), 1u);
    EXPECT_TRUE(annotations[0].annotation_typeid == c.read_back);
  }
}

TEST(TypeObjectXcdr2, IdentifierReadingQuirksAndErrors) {
  // Returns a copy of the identifier, as the object it came from goes away with the lambda. A
  // failed read gives an empty optional, which compares unequal to an identifier and so fails the
  // expectation.
  auto related = [](const std::function<void(Form&)>& id) {
    auto read = deserialize_type_object_xcdr2(minimal_alias_of(id));
    return read ? std::optional(minimal_alias_body(read->first).related_type) : std::nullopt;
  };
  EXPECT_EQ(related([](Form& f) { f.u8(0x70).u8(5); }), TypeIdentifier::string8_small(5));
  // An unknown equivalence byte in a header reads as minimal.
  EXPECT_EQ(
      related([](Form& f) { f.u8(0x80).u8(0x00).u16(1).u8(5).u8(4); }),
      TypeIdentifier::plain_sequence_small({EquivalenceKind::Minimal, {0}}, 5, prim(Kind::Int32)));

  // The first four rows fail on the kind byte alone, though nothing follows it. The last one has a
  // supported kind but 13 of the 14 hash bytes, so it runs into the end of the buffer.
  struct Case {
    const char* what;
    std::function<void(Form&)> id;
    const char* error;
  } cases[] = {
      {"strongly connected component", [](Form& f) { f.u8(0xB0); },
       "unsupported TypeIdentifier kind: 0xB0"},
      {"discriminator 0x0E", [](Form& f) { f.u8(0x0E); }, "unsupported TypeIdentifier kind: 0x0E"},
      {"both-kind hash", [](Form& f) { f.u8(0xF3); }, "unsupported TypeIdentifier kind: 0xF3"},
      {"compact unbounded string", [](Form& f) { f.u8(0x20); },
       "unsupported TypeIdentifier kind: 0x20"},
      {"truncated hash", [](Form& f) { f.u8(0xF1).raw(Bytes(13, 1)); },
       "unexpected end of TypeObject buffer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_error(minimal_alias_of(c.id)), c.error);
  }
}

// ---- Flags ----

TEST(TypeObjectXcdr2, FlagConversions) {
  // Held type flags keep the extensibility rule as a number in the low two bits, while the wire
  // gives each rule its own bit: 0, 1 and 2 become 1, 2 and 4. The bits 4 and 8 move up by one
  // place, so held 4 becomes 8 + 1 = 0x09. Held 3 names no rule and is written like 0, and the
  // higher bits are dropped.
  struct TypeCase {
    std::uint16_t held, wire;
  } to_wire_type[] = {{0, 0x01}, {1, 0x02}, {2, 0x04},     {3, 0x01},
                      {4, 0x09}, {8, 0x11}, {0xFFF2, 0x04}};
  for (auto c : to_wire_type) EXPECT_EQ(type_flag_to_xcdr2({c.held}), c.wire) << c.held;
  // Two or three rule bits at once, as in 0x0006 and 0x0007, name no rule and read as 0, as does
  // no bit at all. The other bits move back down: 0x001A is 0x10 + 0x08 + 0x02 and reads as 8 + 4
  // + 1 = 13.
  TypeCase from_wire_type[] = {{0, 0x0000}, {0, 0x0001}, {1, 0x0002}, {2, 0x0004}, {0, 0x0006},
                               {0, 0x0007}, {6, 0x000C}, {8, 0x0010}, {0, 0xFFE0}, {13, 0x001A}};
  for (auto c : from_wire_type) EXPECT_EQ(type_flag_from_xcdr2(c.wire).value, c.held) << c.wire;

  // Member flags use another scheme: the rule in the low two bits is written one higher and the
  // remaining bits stay in place. Held 0x7E is 0x7C plus rule 2, so it goes out as 0x7C + 3 =
  // 0x7F.
  struct MemberCase {
    std::uint16_t held, wire;
  } member_both_ways[] = {{0, 0x01},    {1, 0x02},    {2, 0x03},
                          {0x20, 0x21}, {0x7E, 0x7F}, {0x8008, 0x8009}};
  for (auto c : member_both_ways) {
    EXPECT_EQ(member_flag_to_xcdr2({c.held}), c.wire) << c.held;
    EXPECT_EQ(member_flag_from_xcdr2(c.wire).value, c.held) << c.wire;
  }
  EXPECT_EQ(member_flag_from_xcdr2(0x0000).value, 0);     // 00 reads as discard
  EXPECT_EQ(member_flag_from_xcdr2(0x0023).value, 0x22);  // trim, bit 0x20 kept
  // A held 3 names no rule: written as discard, never carried into the external bit, so the
  // bytes stay the same once read and written again.
  for (std::uint16_t held : {std::uint16_t{0x0003}, std::uint16_t{0x00AB}}) {
    const std::uint16_t wire = member_flag_to_xcdr2({held});
    // Adding 1 to a rule of 3 would give 4, which is the external bit. Instead 0xAB keeps its
    // upper bits 0xA8 and gets rule 1, making 0xA9; that reads as 0xA8 and is written as 0xA9
    // again.
    EXPECT_EQ(wire, (held & 0xFFFC) | 1) << held;
    EXPECT_EQ(member_flag_to_xcdr2(member_flag_from_xcdr2(wire)), wire) << held;
  }

  // Collection flags follow the member scheme but are held in 8 bits, and only the low three
  // count. Held 6 is external plus rule 2 and becomes 4 + 3 = 7.
  struct SmallCase {
    std::uint8_t held;
    std::uint16_t wire;
  } collection_both_ways[] = {{0, 0x01}, {1, 0x02}, {2, 0x03}, {4, 0x05}, {6, 0x07}};
  for (auto c : collection_both_ways) {
    EXPECT_EQ(collection_flag_to_xcdr2({c.held}), c.wire) << int{c.held};
    EXPECT_EQ(collection_flag_from_xcdr2(c.wire).value, c.held) << c.wire;
  }
  EXPECT_EQ(collection_flag_to_xcdr2({0xF8}), 0x01);  // bits above 2 are not written
  EXPECT_EQ(collection_flag_to_xcdr2({3}), 0x01);     // no rule: discard, external stays clear
  EXPECT_EQ(collection_flag_to_xcdr2({7}), 0x05);
  EXPECT_EQ(collection_flag_from_xcdr2(0xFFF8).value, 0);
  EXPECT_EQ(collection_flag_from_xcdr2(0x0000).value, 0);

  // Literal flags carry a single bit, held as 1 and written as 0x40. Other bits are lost in both
  // directions; 0xFFBF is the wire value with just that bit clear.
  EXPECT_EQ(literal_flag_to_xcdr2({1}), 0x40);
  EXPECT_EQ(literal_flag_to_xcdr2({0xFE}), 0);
  EXPECT_EQ(literal_flag_from_xcdr2(0x0040).value, 1);
  EXPECT_EQ(literal_flag_from_xcdr2(0xFFBF).value, 0);
}

// The same rules where the reader meets them in a form.
TEST(TypeObjectXcdr2, FlagsInAForm) {
  const Bytes golden = serialize_type_object_xcdr2(minimal_struct_x());
  auto struct_of = [](const Bytes& b) {
    auto read = deserialize_type_object_xcdr2(b);
    EXPECT_TRUE(read) << read.error().to_string();
    return std::get<MinimalStructType>(std::get<MinimalTypeObject>(read->first.value));
  };
  struct Case {
    std::uint16_t struct_wire, member_wire, struct_held, member_held;
  } cases[] = {{0x0006, 0x0000, 0, 0}, {0x000C, 0x0023, 6, 0x22}, {0x0002, 0x0002, 1, 1}};
  for (auto c : cases) {
    Bytes b = golden;
    // Offset 6 is the low byte of the struct flags and 32 that of the member flags. The high bytes
    // are already zero and the values in the table are below 0x100, so one byte each is enough.
    b[6] = static_cast<std::uint8_t>(c.struct_wire);
    b[32] = static_cast<std::uint8_t>(c.member_wire);
    const auto t = struct_of(b);
    EXPECT_EQ(t.struct_flags.value, c.struct_held);
    EXPECT_EQ(t.member_seq[0].common.member_flags.value, c.member_held);
  }
}

// ---- Annotation values ----

// A complete alias whose type detail has one annotation with one parameter: the value's kind
// byte lands at offset 48, and the parameter's length word (offset 40) bounds the value.
TypeObject alias_with_value(const AnnotationParameterValue& value) {
  // The offsets follow from the short fixed parts: presence bytes at 12 and 13, annotation list
  // word at 16 and count at 20, annotation word at 24, the empty identifier at 28, the parameters'
  // presence at 29, their list word at 32 and count at 36, the parameter's word at 40, its name
  // hash at 44 and the value at 48. Another identifier here would move them.
  CompleteAliasType t;
  t.header = type_named("T");
  t.header.ann_custom.push_back({TypeIdentifier(), {{0xA1B2C3D4, value}}});
  t.body = {{0}, prim(Kind::Int32)};
  return complete(t);
}

TEST(TypeObjectXcdr2, AnnotationValues) {
  // The expected text starts at the kind byte and shows the padding after it. Eight-byte values
  // align to 4, not 8: the Int64 payload begins at offset 52. A string's length counts its zero
  // byte, so "hi" has 3; a wide string counts UTF-16 units without a terminator, so one plain
  // character and one surrogate pair also give 3.
  struct Case {
    AnnotationParameterValue value;
    const char* from_kind_byte;
  } cases[] = {
      {V::make<VK::BooleanValue>(true), "01 01"},
      {V::make<VK::ByteValue>(std::uint8_t{0xAB}), "02 ab"},
      {V::make<VK::Int16Value>(std::int16_t{-2}), "03 00 fe ff"},
      {V::make<VK::Uint16Value>(std::uint16_t{0x1234}), "06 00 34 12"},
      {V::make<VK::Int32Value>(std::int32_t{-2}), "04 00 00 00 fe ff ff ff"},
      {V::make<VK::Uint32Value>(std::uint32_t{0x12345678}), "07 00 00 00 78 56 34 12"},
      {V::make<VK::Int64Value>(std::int64_t{0x0102030405060708}),
       "05 00 00 00 08 07 06 05 04 03 02 01"},
      {V::make<VK::Uint64Value>(std::uint64_t{0xFFFFFFFFFFFFFFFE}),
       "08 00 00 00 fe ff ff ff ff ff ff ff"},
      {V::make<VK::Float32Value>(1.0f), "09 00 00 00 00 00 80 3f"},
      {V::make<VK::Float64Value>(1.0), "0a 00 00 00 00 00 00 00 00 00 f0 3f"},
      {V::make<VK::CharValue>('a'), "10 61"},
      {V::make<VK::WcharValue>(u'\u20AC'), "11 00 ac 20"},
      {V::make<VK::StringValue>(std::string("hi")), "20 00 00 00 03 00 00 00 68 69 00"},
      {V::make<VK::WstringValue>(std::string("\u00E9\U0001F600")),
       "21 00 00 00 03 00 00 00 e9 00 3d d8 00 de"},
      {V::make<VK::EnumValue>(std::int32_t{5}), "40 00 00 00 05 00 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from_kind_byte);
    const TypeObject object = alias_with_value(c.value);
    const Bytes b = serialize_type_object_xcdr2(object);
    ASSERT_GT(b.size(), 48u);
    // The parameter ends its own length after offset 44. An Int32 value has 4 bytes of name hash,
    // 1 of kind, 3 of padding and 4 of payload, so the word says 12, the parameter ends at 56 and
    // the value is the 8 bytes from 48.
    const std::size_t param_end = 44 + (b[40] | b[41] << 8);
    // This table is compared as plain text, without from_hex, so its rows must be spelled as hex()
    // prints them: lower case with single spaces.
    EXPECT_EQ(hex(std::span(b).subspan(48, param_end - 48)), c.from_kind_byte);
    auto read = deserialize_type_object_xcdr2(b);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_TRUE(read->first == object);
  }

  // Only the kind byte at offset 48 is changed; the rest stays a well-formed Int32 value, which
  // leaves the kind as the sole reason to fail.
  Bytes b = serialize_type_object_xcdr2(alias_with_value(V::make<VK::Int32Value>(1)));
  for (std::uint8_t kind : {0x0B, 0x0C, 0x0D, 0x41}) {
    b[48] = kind;
    EXPECT_EQ(read_error(b),
              fmt::format("unsupported AnnotationParameterValue kind: 0x{:02X}", int{kind}));
  }
}

// ---- Reading: the rest of its rules ----

TEST(TypeObjectXcdr2, TopLevelErrors) {
  // Fewer than four bytes cannot hold the length word and count as an early end. Once the word is
  // readable, a length greater than what follows is a different error: here 5 bytes are announced
  // and 1 is present.
  EXPECT_EQ(read_error({}), "unexpected end of TypeObject buffer");
  EXPECT_EQ(read_error({0x05, 0, 0}), "unexpected end of TypeObject buffer");
  EXPECT_EQ(read_error({0x05, 0, 0, 0, 0xF1}), "TypeObject DHEADER overruns buffer");

  Bytes b = serialize_type_object_xcdr2(minimal_struct_x());
  b[4] = 0xF3;
  EXPECT_EQ(read_error(b), "unknown TypeObject EquivalenceKind: 0xF3");
  b[4] = 0x05;
  EXPECT_EQ(read_error(b), "unknown TypeObject EquivalenceKind: 0x05");
  // The first kind byte has to be valid again, or the reader would stop there and not get to the
  // second one at offset 5.
  b[4] = 0xF1;
  for (std::uint8_t kind : {0x50, 0x60, 0x61, 0x62, 0x00}) {
    b[5] = kind;
    EXPECT_EQ(read_error(b), "unsupported TypeObject kind") << int{kind};
  }
}

TEST(TypeObjectXcdr2, ConsumedCountIgnoresWhatFollows) {
  // The five extra bytes lie beyond the form's length word of 35, so the reader must report 4 + 35
  // = 39 and leave them to its caller.
  Bytes b = serialize_type_object_xcdr2(minimal_struct_x());
  b.insert(b.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x00});
  auto read = deserialize_type_object_xcdr2(b);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(read->second, 39u);
  EXPECT_TRUE(read->first == minimal_struct_x());
}

TEST(TypeObjectXcdr2, UnusedBytesInsideLengthWordsAreSkipped) {
  // The struct header names 4 bytes where the base type uses 1.
  Bytes header = serialize_type_object_xcdr2(minimal_struct_x());
  // The header grows from 1 byte to 4 and now ends at 16, where the member list starts anyway.
  // Bytes 13 to 15 were padding before, so nothing moves, and the 0xEE filler would show up if the
  // reader looked at it.
  header[8] = 4;
  header[13] = header[14] = header[15] = 0xEE;
  // The member list and the form name 4 bytes more than the members use.
  Bytes list = serialize_type_object_xcdr2(minimal_struct_x());
  // Both words have to grow, the form's from 35 to 39 and the list's from 19 to 23. A list
  // reaching past its form would be an error of its own.
  list[0] += 4;
  list[16] += 4;
  list.insert(list.end(), {0xEE, 0xEE, 0xEE, 0xEE});
  // The same for the form alone: bytes after the body inside the form are ignored.
  Bytes form = serialize_type_object_xcdr2(minimal_struct_x());
  form[0] += 2;
  form.insert(form.end(), {0xEE, 0xEE});
  for (const Bytes* b : {&header, &list, &form}) {
    auto read = deserialize_type_object_xcdr2(*b);
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_TRUE(read->first == minimal_struct_x());
    EXPECT_EQ(read->second, b->size());
  }
}

// Eleven members fill 199 bytes; one more byte makes a 200-byte input.
Bytes eleven_member_struct() {
  // Each member takes a 4-byte word and 11 bytes of content, and the next starts after one byte of
  // padding. That makes 24 bytes before the first member, ten strides of 16 and a last member of
  // 15: 199.
  MinimalStructType t;
  for (std::uint32_t i = 0; i < 11; ++i)
    t.member_seq.push_back(hashed_member(i, 0, prim(Kind::Int32), 0));
  Bytes b = serialize_type_object_xcdr2(minimal(t));
  // The extra byte lies outside the form's length word. It makes the size of the input, 200,
  // differ from that of the form.
  b.push_back(0);
  return b;
}

TEST(TypeObjectXcdr2, SequenceCountsAgainstTheInput) {
  Bytes b = eleven_member_struct();
  ASSERT_EQ(b.size(), 200u);
  ASSERT_EQ(b[20], 11);
  // The count at offset 20 is little-endian, so 1000 goes in as E8 03.
  b[20] = 1000 & 0xFF;
  b[21] = 1000 >> 8;
  EXPECT_EQ(read_error(b), "TypeObject sequence count exceeds buffer");
  b[20] = 100;
  b[21] = 0;
  EXPECT_EQ(read_error(b), "unexpected end of TypeObject buffer");
  // The limit is the size of the whole input, not the bytes left or the number of members that
  // could fit. A count of 200 equals it, passes the check and fails later when the members run
  // out; 201 is refused at once.
  b[20] = 200;
  EXPECT_EQ(read_error(b), "unexpected end of TypeObject buffer");
  b[20] = 201;
  EXPECT_EQ(read_error(b), "TypeObject sequence count exceeds buffer");
}

TEST(TypeObjectXcdr2, StringsAreReadLeniently) {
  // The length is given apart from the bytes, so that the two can disagree. A failed read comes
  // back as text starting with "error: ", which keeps each check below to one comparison.
  auto name = [](std::uint32_t length, Bytes raw) {
    auto read = deserialize_type_object_xcdr2(
        complete_alias_with([&](Form& f) { f.u8(0).u8(0).u32(length).raw(raw); }));
    return read ? complete_alias_header(read->first).type_name
                : "error: " + std::string(read.error().text());
  };
  EXPECT_EQ(name(0, {}), "");
  EXPECT_EQ(name(1, {'Z'}), "");  // the last byte is dropped unseen
  // The last byte is taken off as the terminator before decoding, which leaves 0xFF alone; it is
  // not valid UTF-8 and becomes one U+FFFD.
  EXPECT_EQ(name(2, {0xFF, 0}), "\uFFFD");
  // The terminator is not checked for being zero, so the "c" disappears as well.
  EXPECT_EQ(name(3, {'a', 'b', 'c'}), "ab");
  // A truncated sequence is one replacement; a byte that cannot start one is another.
  EXPECT_EQ(name(5, {0xE2, 0x82, 0xAC, 'x', 0}), "\u20ACx");
  EXPECT_EQ(name(5, {0xE2, 0x82, 'x', 0x80, 0}), "\uFFFDx\uFFFD");
  // 0xE2 0x82 is the valid start of a longer sequence and gives one replacement. 0xED cannot be
  // followed by 0xA0, which would encode a surrogate, so those two bytes are replaced one by one.
  EXPECT_EQ(name(6, {0xE2, 0x82, 'x', 0xED, 0xA0, 0}), "\uFFFDx\uFFFD\uFFFD");
  EXPECT_EQ(name(4, {0xF0, 0x9F, 0x98, 0}), "\uFFFD");

  // Unpaired surrogates of a wide string each become U+FFFD.
  Bytes b = serialize_type_object_xcdr2(
      alias_with_value(V::make<VK::WstringValue>(std::string("\U0001F600!"))));
  // Three units: the high and low half of the surrogate pair and "!". The count sits at offset 52
  // and the units start at 56, two bytes each.
  ASSERT_EQ(b[52], 3);
  b[56] = 0x41;  // the high half becomes 'A'; the low half is left alone
  b[57] = 0x00;
  auto read = deserialize_type_object_xcdr2(b);
  ASSERT_TRUE(read) << read.error().to_string();
  const auto& value = complete_alias_header(read->first).ann_custom[0].param_seq[0].value;
  // Picks the alternative by its index, so this line depends on the order of the variant's
  // alternatives.
  EXPECT_EQ(std::get<13>(value.value), "A\uFFFD!");
}

TEST(TypeObjectXcdr2, PresenceBytesAndBuiltinTypeAnnotations) {
  // Presence 2 counts as present: the builtin record is skipped whole, whatever it holds.
  auto read = deserialize_type_object_xcdr2(complete_alias_with([](Form& f) {
    // The three bytes are not a valid builtin record. The read succeeds because the reader jumps
    // over them by their length word and goes on with the custom annotations' presence byte and
    // the name.
    f.u8(2).open().raw({'a', 'b', 'c'}).close().u8(0).u32(2).raw({'T', 0});
  }));
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(complete_alias_header(read->first).type_name, "T");
  EXPECT_FALSE(complete_alias_header(read->first).ann_builtin);

  // A present annotation list with count 0 reads as empty.
  read = deserialize_type_object_xcdr2(complete_alias_with([](Form& f) {
    f.u8(0).u8(1).open().u32(0).close().u32(2).raw({'T', 0});
  }));
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_TRUE(complete_alias_header(read->first).ann_custom.empty());
}

TEST(TypeObjectXcdr2, ReadingNormalises) {
  // Writes and reads again. The tests below compare the result with a second object in which the
  // expected differences are set by hand.
  auto read_back = [](const TypeObject& o) {
    auto read = deserialize_type_object_xcdr2(serialize_type_object_xcdr2(o));
    EXPECT_TRUE(read) << read.error().to_string();
    return read ? read->first : TypeObject{};
  };

  // Each part of this struct that has two spellings is given the one reading does not return. An
  // empty base type writes the same single zero byte as an absent one, a type's builtin
  // annotations are left out, an empty builtin record on a member reads as absent, and a small
  // string of bound 0 becomes the unbounded string.
  CompleteStructType written;
  written.struct_flags = {2};
  written.header.base_type = TypeIdentifier();
  written.header.detail = type_named("N");
  written.header.detail.ann_builtin = AppliedBuiltinTypeAnnotations{true, std::nullopt, 2};
  CompleteMemberDetail empty_builtin = named("s");
  empty_builtin.ann_builtin = AppliedBuiltinMemberAnnotations{};
  written.add_member(named_member(1, 0, TypeIdentifier::string8_small(0), empty_builtin));
  CompleteStructType expected = written;
  expected.header.base_type.reset();
  expected.header.detail.ann_builtin.reset();
  expected.member_seq[0].detail.ann_builtin.reset();
  expected.member_seq[0].common.member_type_id = prim(Kind::String8);
  EXPECT_TRUE(read_back(complete(written)) == complete(expected));

  // Flags of the bitset and of its fields come back as 0. Float32 and String8 are replaced by the
  // empty identifier as holder types, while Char16 survives; the third field is there to show that
  // difference.
  MinimalBitsetType bitset;
  bitset.bitset_flags = {1};
  bitset.field_seq.push_back(hashed_field(0, 3, 4, Kind::Float32, 1));
  bitset.field_seq.push_back(hashed_field(4, 0, 4, Kind::String8, 2));
  bitset.field_seq.push_back(hashed_field(8, 0, 4, Kind::Char16, 3));
  MinimalBitsetType bitset_read = bitset;
  bitset_read.bitset_flags = {0};
  bitset_read.field_seq[0].common.flags = {0};
  bitset_read.field_seq[0].common.holder_type = TypeIdentifier();
  bitset_read.field_seq[1].common.holder_type = TypeIdentifier();
  EXPECT_TRUE(read_back(minimal(bitset)) == minimal(bitset_read));

  // The alias's own flags are lost, but the body's held 2 is kept: both are called flags and only
  // the second is carried.
  MinimalAliasType alias{{1}, {{2}, prim(Kind::Int8)}};
  EXPECT_TRUE(read_back(minimal(alias)) == minimal(MinimalAliasType{{0}, {{2}, prim(Kind::Int8)}}));
}

// ---- Failure sweeps ----

TEST(TypeObjectXcdr2, EveryPrefixFails) {
  for (const auto& g : golden_table()) {
    SCOPED_TRACE(g.what);
    const Bytes full = from_hex(g.bytes);
    for (std::size_t k = 0; k < full.size(); ++k) {
      Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(k));
      EXPECT_EQ(read_error(prefix), k < 4 ? "unexpected end of TypeObject buffer"
                                          : "TypeObject DHEADER overruns buffer")
          << k;
      // Below four bytes there is no full length word to rewrite.
      if (k < 4) continue;
      // With the form's word cut to fit, the first inner field that no longer fits fails.
      const auto n = static_cast<std::uint32_t>(k - 4);
      // Writes the new length little-endian over the old one. At k = 4 the form is empty and the
      // read of the kind byte fails; at larger k the outer word fits, so the failure has to come
      // from a field or a length word further in.
      for (int i = 0; i < 4; ++i) prefix[i] = static_cast<std::uint8_t>(n >> (8 * i));
      const std::string error = read_error(prefix);
      EXPECT_TRUE(error == "unexpected end of TypeObject buffer" ||
                  error == "TypeObject DHEADER overruns buffer")
          << k << ": " << error;
    }
  }
}

TEST(TypeObjectXcdr2, HugeCountsFailWithoutAllocating) {
  // Sets four bytes to 0xFF, which turns the word at that offset into 4294967295. The reader has
  // to compare such a number with the input before it reserves memory for it.
  auto patched = [](Bytes b, std::size_t at) {
    for (int i = 0; i < 4; ++i) b[at + i] = 0xFF;
    return b;
  };
  const Bytes small_struct = serialize_type_object_xcdr2(minimal_struct_x());
  const Bytes named_struct = serialize_type_object_xcdr2(complete_struct_s());
  const Bytes union_form = serialize_type_object_xcdr2(minimal_union());
  const Bytes wide =
      serialize_type_object_xcdr2(alias_with_value(V::make<VK::WstringValue>(std::string("abc"))));
  // The identifier starts at offset 18 with its kind, the equivalence byte and two flag bytes. Two
  // bytes of padding follow, so the dimension count is the word at 24 that the table patches.
  const Bytes array = minimal_alias_of([](Form& f) { f.u8(0x90).u8(0xF1).u16(1).u32(0); });
  const Bytes large_array = minimal_alias_of([](Form& f) { f.u8(0x91).u8(0xF1).u16(1).u32(0); });
  // The message depends on what is counted. Length words are reported as overruns and element
  // counts as exceeding the buffer, while string lengths, narrow or wide, are reported as an early
  // end.
  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"form length word", patched(small_struct, 0), "TypeObject DHEADER overruns buffer"},
      {"header length word", patched(small_struct, 8), "TypeObject DHEADER overruns buffer"},
      {"member count", patched(small_struct, 20), "TypeObject sequence count exceeds buffer"},
      {"type name length", patched(named_struct, 16), "unexpected end of TypeObject buffer"},
      {"label count", patched(union_form, 40), "TypeObject sequence count exceeds buffer"},
      {"wide string count", patched(wide, 52), "unexpected end of TypeObject buffer"},
      {"small array dimensions", patched(array, 24), "TypeObject sequence count exceeds buffer"},
      {"large array dimensions", patched(large_array, 24),
       "TypeObject sequence count exceeds buffer"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.bytes), c.error) << c.what;
}

// ---- Depth and length-word bounds ----

Bytes nested_sequences(int levels) {
  // Wraps int32 in the given number of small sequences. The element type is the last field of a
  // sequence, so each one simply begins where the header and bound of the one around it end.
  return minimal_alias_of([&](Form& f) {
    for (int i = 0; i < levels; ++i) f.u8(0x80).u8(0xF1).u16(1).u8(0);
    f.u8(0x04);
  });
}

TEST(TypeObjectXcdr2, IdentifierNestingIsBounded) {
  // The innermost int32 counts as a level too. With the limit of 64 named in the message, 63
  // sequences around it are the deepest form accepted, and one more fails.
  EXPECT_EQ(read_error(nested_sequences(kMaxTypeNesting - 1)), "ok");
  EXPECT_EQ(read_error(nested_sequences(kMaxTypeNesting)),
            "TypeIdentifier nesting exceeds 64 levels");
  // A depth far beyond the limit has to give the same error, which means the reader stops at the
  // limit and does not recurse as deep as the input asks.
  EXPECT_EQ(read_error(nested_sequences(100000)), "TypeIdentifier nesting exceeds 64 levels");
  // Through map keys and in an annotation's type too.
  const Bytes keys = minimal_alias_of([](Form& f) {
    // Each map holds int32 as its first type, then the key flags, then the key type, which is the
    // next map. The nesting therefore runs through the last slot instead of through the element.
    for (int i = 0; i < 100000; ++i) f.u8(0xA0).u8(0xF1).u16(1).u8(0).u8(0x04).u16(1);
    f.u8(0x04);
  });
  EXPECT_EQ(read_error(keys), "TypeIdentifier nesting exceeds 64 levels");
  const Bytes annotation = complete_alias_with([](Form& f) {
    f.u8(0).u8(1).open().u32(1).open();
    for (int i = 0; i < 100000; ++i) f.u8(0x80).u8(0xF1).u16(1).u8(0);
    f.u8(0x04).u8(0).close().close().u32(2).raw({'T', 0});
  });
  EXPECT_EQ(read_error(annotation), "TypeIdentifier nesting exceeds 64 levels");
}

TEST(TypeObjectXcdr2, LengthWordsBoundWhatTheyEnclose) {
  // In these cases the lengths contradict each other, not the size of the buffer. Each enclosing
  // record reports its own name, so the text shows which bound was hit.
  const Bytes golden = serialize_type_object_xcdr2(minimal_struct_x());
  struct Case {
    const char* what;
    std::function<void(Bytes&)> patch;
    const char* error;
  } cases[] = {
      {"header shorter than its base type", [](Bytes& b) { b[8] = 0; },
       "struct header overruns its length word"},
      {"member shorter than its fields", [](Bytes& b) { b[24] = 8; },
       "struct member overruns its length word"},
      {"member ends past its list",
       [](Bytes& b) {
         // A length of 15 makes the member end at 28 + 15 = 43, while its list ends at 39. The
         // four extra bytes keep 43 inside the buffer; without them the buffer's end would be the
         // first bound passed.
         b[24] = 0x0F;
         b.insert(b.end(), 4, 0);
       },
       "struct member list overruns its length word"},
      {"list ends past the form",
       [](Bytes& b) {
         // The form now ends at offset 35, but its member list still reaches 39.
         b[0] -= 4;
         b.insert(b.end(), 4, 0);
       },
       "TypeObject overruns its length word"},
      {"member list word of zero", [](Bytes& b) { b[16] = 0; },
       "struct member list overruns its length word"},
  };
  for (const auto& c : cases) {
    Bytes b = golden;
    c.patch(b);
    EXPECT_EQ(read_error(b), c.error) << c.what;
  }

  // Records nested in an annotation: a parameter that claims less than its value.
  Bytes annotated = serialize_type_object_xcdr2(alias_with_value(V::make<VK::Int64Value>(1)));
  // The parameter's 16 bytes are 4 of name hash, 1 of kind, 3 of padding and 8 of value. Claiming
  // 12 ends it in the middle of the value.
  annotated[40] -= 4;
  EXPECT_EQ(read_error(annotated), "annotation parameter overruns its length word");
}

// ---- As a member of an XCDR2 stream ----

TEST(TypeObjectXcdr2, StreamMembersInBothByteOrders) {
  for (bool little : {true, false}) {
    for (const auto& g : golden_table()) {
      SCOPED_TRACE(std::string(g.what) + (little ? " LE" : " BE"));
      Xcdr2Writer w(little, ExtensibilityKind::Final, 64);
      // Two bytes of other data move the position to 2, so the form has to be preceded by padding.
      // It starts at 4, a multiple of 4, and its inner alignment therefore stays as in a buffer of
      // its own.
      w.write_u16(6);
      serialize::cdr::serialize_xcdr2(g.object, w);
      // A marker directly behind the form, without padding. Reading it back at the end proves that
      // the reader left the stream exactly at the form's end.
      w.write_u8(0x77);
      const Bytes form = from_hex(g.bytes);
      // Padding to 4, then the form as it is, little-endian whatever the stream's order.
      EXPECT_EQ(hex(w.bytes().subspan(2, 2)), "00 00");
      EXPECT_EQ(hex(w.bytes().subspan(4, form.size())), hex(form));

      // The reader swaps for the stream's byte order. The form inside must not be swapped with it,
      // so the big-endian round would fail if the setting carried over.
      serialize::cdr::Xcdr2Reader r(w.bytes(), 0, serialize::needs_swap(little), true);
      ASSERT_TRUE(r.read_u16());
      auto read = serialize::cdr::read_type_object_xcdr2(r);
      ASSERT_TRUE(read) << read.error().to_string();
      EXPECT_TRUE(*read == g.object);
      EXPECT_EQ(r.read_u8().value_or(0), 0x77);
    }
  }
}

TEST(TypeObjectXcdr2, StreamMemberPositionAndErrors) {
  using serialize::SerializeError;
  // A form whose length word names 40 bytes (the struct's 35 and 5 ignored ones), behind one
  // byte of something else.
  Bytes form = serialize_type_object_xcdr2(minimal_struct_x());
  form[0] = 40;
  form.insert(form.end(), 5, 0xEE);
  // One byte of data and three of padding put the form at offset 4. It covers its word and 40
  // bytes, so it ends at 48, before the three trailing bytes.
  Bytes stream = {0xAA, 0, 0, 0};
  stream.insert(stream.end(), form.begin(), form.end());
  stream.insert(stream.end(), {1, 2, 3});

  // Hands out a reader that stands at offset 1, which leaves the step to the next multiple of 4 to
  // the function under test.
  auto reader = [](const Bytes& b) {
    serialize::cdr::Xcdr2Reader r(b, 0, serialize::needs_swap(true), true);
    (void)r.read_u8();
    return r;
  };
  auto r = reader(stream);
  auto read = serialize::cdr::read_type_object_xcdr2(r);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_TRUE(*read == minimal_struct_x());
  // The position follows the length word, not the last field used: the five ignored bytes are
  // skipped and the three after the form are left.
  EXPECT_EQ(r.pos(), 48u);

  Bytes bad = stream;
  // Offset 8 in the stream is offset 4 in the form, its first kind byte.
  bad[8] = 0xF3;
  r = reader(bad);
  read = serialize::cdr::read_type_object_xcdr2(r);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), SerializeError::Kind::DeserializationError);
  EXPECT_EQ(read.error().text(), "unknown TypeObject EquivalenceKind: 0xF3");
  // The outer length was valid, so the stream has moved past the form even though its content was
  // refused.
  EXPECT_EQ(r.pos(), 48u);

  // Keeps the length word, which promises 40 bytes, and 30 bytes after it. A form that the stream
  // cannot supply in full is reported as missing data, not as a faulty form.
  Bytes short_stream(stream.begin(), stream.begin() + 8 + 30);
  r = reader(short_stream);
  read = serialize::cdr::read_type_object_xcdr2(r);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), SerializeError::Kind::InsufficientData);

  // After the padding there are two bytes left, too few for the length word itself.
  Bytes no_word = {0xAA, 0, 0, 0, 1, 2};
  r = reader(no_word);
  read = serialize::cdr::read_type_object_xcdr2(r);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), SerializeError::Kind::InsufficientData);
}

}  // namespace
}  // namespace zorvane::xtypes::type_object_xcdr2_test
