// Samples of a type holding every kind of value, written and read back in both editions and
// each extensibility; mutable members in another order; every truncation of the payloads; one
// member read alone against the whole read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr_test_util.hpp"
#include "xtypes/dynamic_codec_fixture.hpp"
#include "xtypes/dynamic_sample_util.hpp"
#include "xtypes/dynamic_serialization.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;
using serialize::SerializeError;
using serialize::SerializeResult;
using serialize::cdr::LengthHint;
using serialize::cdr::Xcdr1Reader;
using serialize::cdr::Xcdr1Writer;
using serialize::cdr::Xcdr2Reader;
using serialize::cdr::Xcdr2Writer;
using serialize::cdr::test::hex;
using V = DynamicValue;
using VK = DynamicValueKind;
using E = ExtensibilityKind;

// One combination of extensibility and edition under test. `header_id` is the second byte the
// encapsulation header must show for it, after a zero byte; only EveryKindInEveryForm compares it,
// the other tests take the kind and the format.
struct Form {
  E kind;
  SerializationFormat format;
  std::uint8_t header_id;
};

// Final and appendable share 0x01 in XCDR1, so that header alone cannot tell them apart; in XCDR2
// each extensibility has its own id. All of these are little-endian; BigEndianBodies covers the
// other order.
const Form kForms[] = {
    {E::Final, kXcdr1, 0x01}, {E::Appendable, kXcdr1, 0x01}, {E::Mutable, kXcdr1, 0x03},
    {E::Final, kXcdr2, 0x07}, {E::Appendable, kXcdr2, 0x09}, {E::Mutable, kXcdr2, 0x0b},
};

std::string form_name(const Form& f) {
  return std::string(serialize::cdr::to_string(f.kind)) +
         (f.format.is_xcdr1() ? " XCDR1" : " XCDR2");
}

// A failed write is recorded without stopping the test and comes back as an empty vector, so a
// caller that indexes the result has to check its size first. The double dereference goes through
// the result and then its pointer, copying the buffer out.
std::vector<std::uint8_t> encode(const DynamicData& sample, SerializationFormat format) {
  auto bytes = serialize_dynamic_data(sample, format);
  EXPECT_TRUE(bytes) << bytes.error();
  return bytes ? **bytes : std::vector<std::uint8_t>();
}

TEST(DynamicDataRoundTrip, EveryKindInEveryForm) {
  for (const Form& form : kForms) {
    RichType rich(form.kind);
    ASSERT_NE(rich.type(), nullptr);
    const DynamicData sample = rich.full_sample();
    const auto bytes = encode(sample, form.format);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(hex(std::span(bytes).first(4)),
              hex(std::vector<std::uint8_t>{0, form.header_id, 0, 0}))
        << form_name(form);
    auto decoded = deserialize_dynamic_data(bytes, rich.type());
    ASSERT_TRUE(decoded) << form_name(form) << ": " << decoded.error();
    EXPECT_EQ(*decoded, sample) << form_name(form);
    // Writing what was read gives the same bytes.
    EXPECT_EQ(hex(encode(*decoded, form.format)), hex(bytes)) << form_name(form);
  }
}

TEST(DynamicDataRoundTrip, BigEndianBodies) {
  for (E kind : {E::Final, E::Appendable, E::Mutable}) {
    RichType rich(kind);
    const DynamicData sample = rich.full_sample();
    // `serialize_dynamic_data` writes little-endian, so the big-endian payloads are made by
    // driving the writers directly. The two take the order differently: `false` here selects
    // big-endian, whereas the XCDR1 writer below gets `true` with its big-endian ids. This writer
    // emits its header only on request, which has to come before the body.
    Xcdr2Writer w2(false, kind, 256);
    w2.write_encapsulation_header();
    ASSERT_TRUE(serialize_struct_xcdr2(w2, sample));
    auto read2 = deserialize_dynamic_data(w2.bytes(), rich.type());
    ASSERT_TRUE(read2) << read2.error();
    EXPECT_EQ(*read2, sample);

    // The constructor already puts the header in the buffer, so no header call follows. The id
    // must match the body: a mutable structure is written as a parameter list and announced as
    // one, the others as plain CDR.
    Xcdr1Writer w1(kind == E::Mutable ? serialize::cdr::kPlCdrBe : serialize::cdr::kCdrBe, true,
                   256);
    ASSERT_TRUE(serialize_struct_xcdr1(w1, sample));
    auto read1 = deserialize_dynamic_data(w1.bytes(), rich.type());
    ASSERT_TRUE(read1) << read1.error();
    EXPECT_EQ(*read1, sample);
  }
}

TEST(DynamicDataRoundTrip, MissingMembersComeBackAsDefaults) {
  for (const Form& form : kForms) {
    RichType rich(form.kind);
    DynamicData sparse(rich.type());
    ASSERT_TRUE(sparse.set_value("i32", V::make<VK::Int32>(3)));
    const auto bytes = encode(sparse, form.format);
    auto decoded = deserialize_dynamic_data(bytes, rich.type());
    ASSERT_TRUE(decoded) << form_name(form) << ": " << decoded.error();
    // Only optional members may stay absent after the read; any other member must hold a value
    // although the sample set nothing but `i32`.
    for (const MemberDescriptor& m : rich.type()->struct_descriptor()->members) {
      EXPECT_EQ(decoded->get_value(m.name.view()) == nullptr, m.is_optional)
          << form_name(form) << " " << m.name.str();
    }
    EXPECT_EQ(*decoded->get_value("i32"), V::make<VK::Int32>(3));
    EXPECT_EQ(*decoded->get_value("e16"), V::make_enum("SMALL", 1));
    const DynamicData* inner = decoded->get_value("inner")->struct_data();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(*inner->get_value("id"), V::make<VK::Int32>(0));
    EXPECT_EQ(*inner->get_value("name"), V::make<VK::String>(std::string()));
    // `sparse` left its members unset while `decoded` holds explicit defaults; equal bytes mean
    // the writer fills in the same defaults the reader hands back.
    EXPECT_EQ(hex(encode(*decoded, form.format)), hex(bytes)) << form_name(form);
  }
}

// The callbacks given to `write_member` have to return the writer's own error type, while
// `serialize_value` reports text. Call it only with a failed result, since a success has no error
// to take.
SerializeError wrapped(TextResult<void> r) { return SerializeError::serialization(r.error()); }

// The members of a mutable sample in reverse declaration order, as another writer may send.
std::vector<std::uint8_t> reversed_xcdr2(const DynamicData& sample) {
  Xcdr2Writer w(true, E::Mutable, 256);
  w.write_encapsulation_header();
  // The size of the body is unknown until the members are written, so its place is reserved here
  // and filled by `finish_dheader` after the last one.
  const std::size_t dheader = w.reserve_dheader();
  const auto& members = sample.dynamic_type()->struct_descriptor()->members;
  for (auto m = members.rbegin(); m != members.rend(); ++m) {
    const DynamicValue* v = sample.get_value(m->name.view());
    if (v == nullptr) continue;
    auto r = w.write_member(m->member_id, m->is_must_understand, LengthHint::None,
                            [&](Xcdr2Writer& x) -> SerializeResult<void> {
                              auto written = serialize_value(x, *v, m->member_type);
                              if (!written) return tl::unexpected(wrapped(written));
                              return {};
                            });
    EXPECT_TRUE(r);
  }
  w.finish_dheader(dheader);
  return std::move(w).into_bytes();
}

std::vector<std::uint8_t> reversed_xcdr1(const DynamicData& sample) {
  Xcdr1Writer w(serialize::cdr::kPlCdrLe, false, 256);
  const auto& members = sample.dynamic_type()->struct_descriptor()->members;
  for (auto m = members.rbegin(); m != members.rend(); ++m) {
    const DynamicValue* v = sample.get_value(m->name.view());
    if (v == nullptr) continue;
    auto r = w.write_member(m->member_id, m->is_must_understand,
                            [&](Xcdr1Writer& x) -> SerializeResult<void> {
                              auto written = serialize_value(x, *v, m->member_type);
                              if (!written) return tl::unexpected(wrapped(written));
                              return {};
                            });
    EXPECT_TRUE(r);
  }
  // A parameter list carries no total size, so a reader finds its end by this sentinel; it has to
  // be the last thing written.
  w.write_sentinel();
  return std::move(w).into_bytes();
}

TEST(DynamicDataRoundTrip, MutableMembersInAnyOrder) {
  RichType rich(E::Mutable);
  const DynamicData sample = rich.full_sample();
  for (const auto& bytes : {reversed_xcdr2(sample), reversed_xcdr1(sample)}) {
    auto decoded = deserialize_dynamic_data(bytes, rich.type());
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, sample);
  }
}

TEST(DynamicDataRoundTrip, EveryTruncationFailsAlike) {
  for (const Form& form : kForms) {
    RichType rich(form.kind);
    const auto bytes = encode(rich.full_sample(), form.format);
    // The loop stops one byte short of the whole payload, so even losing the last byte must fail,
    // for instance in the sentinel that ends an XCDR1 parameter list.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + n);
      auto r = deserialize_dynamic_data(cut, rich.type());
      ASSERT_FALSE(r) << form_name(form) << " at " << n;
      // The header takes four bytes: n = 3 is still short of it, while n = 4 has a complete header
      // and fails in the body.
      EXPECT_EQ(r.error(), n < 4 ? "Insufficient data for encapsulation header"
                                 : "Insufficient data for operation")
          << form_name(form) << " at " << n;
    }
  }
}

// One member read alone answers what the whole read holds for it (both absent, or equal).
void expect_member_reads(std::span<const std::uint8_t> bytes, const DynamicTypePtr& type,
                         const std::string& form) {
  auto whole = deserialize_dynamic_data(bytes, type);
  ASSERT_TRUE(whole) << form << ": " << whole.error();
  for (const MemberDescriptor& m : type->struct_descriptor()->members) {
    auto part = deserialize_dynamic_member(bytes, type, m);
    ASSERT_TRUE(part) << form << " " << m.name.str() << ": " << part.error();
    const DynamicValue* expected = whole->get_value(m.name.str());
    const DynamicValue* got = part->get_value(m.name.str());
    // Both pointers have to be null together, otherwise the dereference of `expected` below could
    // hit a null.
    ASSERT_EQ(got == nullptr, expected == nullptr) << form << " " << m.name.str();
    if (got != nullptr) {
      EXPECT_EQ(*got, *expected) << form << " " << m.name.str();
    }
  }
}

// Every truncation fails for a member read as for the whole read, whichever member is asked:
// the members around it are walked, not only skipped.
void expect_cuts_fail(const std::vector<std::uint8_t>& bytes, const DynamicTypePtr& type,
                      const std::string& form) {
  const auto& members = type->struct_descriptor()->members;
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    // A view instead of a copy: the bytes past `n` stay in memory, and only the span's size tells
    // the reader where to stop.
    const std::span<const std::uint8_t> cut(bytes.data(), n);
    // First, middle and last member: for five members that is 0, 2 and 4. Asking for the first one
    // must fail even when the cut lies in the last. The type needs at least one member, as `size()
    // - 1` wraps around for an empty list.
    for (const std::size_t i : {std::size_t{0}, members.size() / 2, members.size() - 1}) {
      EXPECT_FALSE(deserialize_dynamic_member(cut, type, members[i]))
          << form << " " << members[i].name.str() << " at " << n;
    }
  }
}

TEST(OneMemberRead, EachMemberAsTheWholeReadHasIt) {
  for (const Form& form : kForms) {
    RichType rich(form.kind);
    const auto bytes = encode(rich.full_sample(), form.format);
    expect_member_reads(bytes, rich.type(), form_name(form));
    expect_cuts_fail(bytes, rich.type(), form_name(form));
  }
  // Mutable members in another order than declared, and a sample with most members absent.
  RichType rich(E::Mutable);
  const DynamicData sample = rich.full_sample();
  expect_member_reads(reversed_xcdr2(sample), rich.type(), "reversed XCDR2");
  expect_member_reads(reversed_xcdr1(sample), rich.type(), "reversed XCDR1");
  for (const Form& form : kForms) {
    RichType sparse_type(form.kind);
    DynamicData sparse(sparse_type.type());
    ASSERT_TRUE(sparse.set_value("s", str("only")));
    expect_member_reads(encode(sparse, form.format), sparse_type.type(), form_name(form));
  }
}

TEST(OneMemberRead, Xcdr1ParameterValueRunningPastItsLength) {
  // `a` claims no bytes but its value takes four; the next parameter starts after the value.
  const auto type =
      plain({{1, "a", prim(IdKind::Int32)}, {2, "b", prim(IdKind::Int32)}}, E::Mutable);
  // After the header come id 1 with length 0 and the value 5, id 2 with length 4 and the value 7,
  // and the sentinel. Stepping on by the claimed length would instead take 05 00 00 00 for a
  // parameter header with id 5 and length 0.
  const std::vector<std::uint8_t> bytes = {0, 3, 0, 0, 1, 0, 0, 0, 5, 0,    0, 0,
                                           2, 0, 4, 0, 7, 0, 0, 0, 2, 0x3F, 0, 0};
  auto whole = deserialize_dynamic_data(bytes, type);
  ASSERT_TRUE(whole) << whole.error();
  ASSERT_NE(whole->get_value("b"), nullptr);
  EXPECT_EQ(*whole->get_value("b"), i32(7));
  expect_member_reads(bytes, type, "XCDR1 parameter list");
}

TEST(OneMemberRead, FlatStructures) {
  const PlainCollectionHeader h;
  for (const E kind : {E::Final, E::Appendable}) {
    const auto type =
        plain({{1, "id", prim(IdKind::Int64)},
               {2, "values", TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::Int32))},
               {3, "name", prim(IdKind::String8)},
               {4, "octets", TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::Uint8))},
               {5, "last", prim(IdKind::Int16)}},
              kind);
    ASSERT_NE(type->flat_read_plan(), nullptr);
    const DynamicData sample =
        with(type, {{"id", V::make<VK::Int64>(41)},
                    {"values", V::make<VK::Sequence>(std::vector<V>{i32(1), i32(2), i32(3)})},
                    {"name", str("flat")},
                    {"octets", V::make<VK::Sequence>(std::vector<V>{V::make<VK::Uint8>(9)})},
                    {"last", V::make<VK::Int16>(-7)}});
    for (const SerializationFormat format : {kXcdr1, kXcdr2}) {
      const std::string name =
          std::string(serialize::cdr::to_string(kind)) + (format.is_xcdr1() ? " XCDR1" : " XCDR2");
      auto bytes = encode(sample, format);
      expect_member_reads(bytes, type, name);
      expect_cuts_fail(bytes, type, name);
      // A count past what the bytes hold fails the read of a member before it as well: a
      // sample refused whole is refused for any one member.
      const bool delimited = kind == E::Appendable && !format.is_xcdr1();
      // `values` follows the 4-byte header and the 8-byte `id`, so its count starts at 12. An
      // appendable XCDR2 body has a 4-byte size in front, which moves it to 16; `id` needs no
      // padding there because XCDR2 aligns it to 4. The fill makes the count 4294967295 and
      // changes `bytes` in place, so the checks on the intact payload must come first.
      std::fill_n(bytes.begin() + (delimited ? 16 : 12), 4, 0xFF);
      EXPECT_FALSE(deserialize_dynamic_data(bytes, type)) << name;
      auto id = deserialize_dynamic_member(bytes, type, type->struct_descriptor()->members[0]);
      EXPECT_FALSE(id.has_value()) << name;
    }
  }
}

}  // namespace
}  // namespace zorvane::xtypes
