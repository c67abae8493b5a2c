// Samples of a type holding every kind of value, written and read back in both editions and
// each extensibility; mutable members in another order; every truncation of the payloads.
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

struct Form {
  E kind;
  SerializationFormat format;
  std::uint8_t header_id;
};

const Form kForms[] = {
    {E::Final, kXcdr1, 0x01}, {E::Appendable, kXcdr1, 0x01}, {E::Mutable, kXcdr1, 0x03},
    {E::Final, kXcdr2, 0x07}, {E::Appendable, kXcdr2, 0x09}, {E::Mutable, kXcdr2, 0x0b},
};

std::string form_name(const Form& f) {
  return std::string(serialize::cdr::to_string(f.kind)) +
         (f.format.is_xcdr1() ? " XCDR1" : " XCDR2");
}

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
    Xcdr2Writer w2(false, kind, 256);
    w2.write_encapsulation_header();
    ASSERT_TRUE(serialize_struct_xcdr2(w2, sample));
    auto read2 = deserialize_dynamic_data(w2.bytes(), rich.type());
    ASSERT_TRUE(read2) << read2.error();
    EXPECT_EQ(*read2, sample);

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
    EXPECT_EQ(hex(encode(*decoded, form.format)), hex(bytes)) << form_name(form);
  }
}

SerializeError wrapped(TextResult<void> r) { return SerializeError::serialization(r.error()); }

// The members of a mutable sample in reverse declaration order, as another writer may send.
std::vector<std::uint8_t> reversed_xcdr2(const DynamicData& sample) {
  Xcdr2Writer w(true, E::Mutable, 256);
  w.write_encapsulation_header();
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
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + n);
      auto r = deserialize_dynamic_data(cut, rich.type());
      ASSERT_FALSE(r) << form_name(form) << " at " << n;
      EXPECT_EQ(r.error(), n < 4 ? "Insufficient data for encapsulation header"
                                 : "Insufficient data for operation")
          << form_name(form) << " at " << n;
    }
  }
}

}  // namespace
}  // namespace zorvane::xtypes
