// The content filter made ready per type support: which types have their fields read straight
// out of the payload, and that such a reading lets through only what the decoded sample lets
// through, over both encodings, truncated payloads included.
#include "dcps/topic/content_filter_plan.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dcps/topic/content_filtered_topic.hpp"
#include "dcps/topic/raw_type_support.hpp"
#include "dcps/topic/sql/parser.hpp"
#include "xtypes/dynamic_codec_fixture.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::dcps::topic {
namespace {

using infrastructure::AnyValueRef;
using infrastructure::DdsResult;
using xtypes::ExtensibilityKind;
using xtypes::MemberFlag;
using xtypes::TypeIdentifier;
using namespace xtypes::test;

// Builds a dynamic type named "T" with the given members and extensibility. A type that cannot be
// made is recorded as a non-fatal failure and comes back as null, so a caller that goes on to use
// the pointer asserts on it first.
std::shared_ptr<const xtypes::DynamicTypeSupport> support_of(
    const std::vector<MemberSpec>& members, ExtensibilityKind kind = ExtensibilityKind::Final) {
  auto made = xtypes::DynamicTypeSupport::create(
      complete(struct_type("T", members, extensibility_flags(kind))));
  EXPECT_TRUE(made) << made.error().message();
  if (!made) return nullptr;
  return std::make_shared<const xtypes::DynamicTypeSupport>(std::move(*made));
}

// Each call makes a new snapshot that no support has asked for a plan yet, which matters because a
// snapshot serves a single support. The parameters fill the expression's placeholders by position:
// {"5"} puts 5 in place of %0.
std::shared_ptr<const ContentFilterSnapshot> snapshot(const std::string& expression,
                                                      std::vector<std::string> parameters = {}) {
  auto parsed = sql::parse_sql_expression(expression, false);
  EXPECT_TRUE(parsed) << expression;
  return std::make_shared<const ContentFilterSnapshot>(expression, std::move(*parsed),
                                                       std::move(parameters));
}

// The layout as "name:code" words.
std::string layout_text(const FieldDescriptors& layout) {
  // A null layout means the type cannot be read flat; it gets its own word so that it does not
  // look like a layout with no fields, which would give an empty text.
  if (!layout) return "none";
  std::string text;
  for (const FieldDescriptor& field : *layout) {
    // The space goes in front of each field but the first, so a and b with codes 1 and 2 give "a:1
    // b:2" with nothing trailing.
    text += (text.empty() ? "" : " ") + field.name + ":" + std::to_string(field.type_code);
  }
  return text;
}

TEST(ContentFilterPlan, FlatLayoutsOfDynamicTypes) {
  const TypeIdentifier sequence = TypeIdentifier::plain_sequence_small({}, 0, prim(IdKind::Int32));
  struct Row {
    std::string what;
    std::vector<MemberSpec> members;
    ExtensibilityKind kind;
    std::string layout;
  };
  // The codes follow the member kinds: a string is 0, and Uint8 and Byte share 8 since both are
  // read as one unsigned byte. A key flag does not keep a member from being read. One unreadable
  // member costs the whole type its layout: in the float row the Int32 before it is readable, yet
  // the result is "none", not "a:1".
  const Row rows[] = {
      {"every kind read",
       {{1, "a", prim(IdKind::Int32)},
        {2, "b", prim(IdKind::Uint32)},
        {3, "c", prim(IdKind::Int16)},
        {4, "d", prim(IdKind::Uint16)},
        {5, "e", prim(IdKind::Int64)},
        {6, "f", prim(IdKind::Uint64)},
        {7, "g", prim(IdKind::Int8)},
        {8, "h", prim(IdKind::Uint8)},
        {9, "i", prim(IdKind::Byte)},
        {10, "j", prim(IdKind::Boolean)},
        {11, "k", prim(IdKind::String8), MemberFlag::kKey}},
       ExtensibilityKind::Final,
       "a:1 b:2 c:3 d:4 e:5 f:6 g:7 h:8 i:8 j:9 k:0"},
      {"appendable", {{1, "a", prim(IdKind::Int32)}}, ExtensibilityKind::Appendable, "a:1"},
      {"mutable", {{1, "a", prim(IdKind::Int32)}}, ExtensibilityKind::Mutable, "none"},
      {"a float",
       {{1, "a", prim(IdKind::Int32)}, {2, "x", prim(IdKind::Float64)}},
       ExtensibilityKind::Final,
       "none"},
      {"a character", {{1, "c", prim(IdKind::Char8)}}, ExtensibilityKind::Final, "none"},
      {"optional",
       {{1, "a", prim(IdKind::Int32), MemberFlag::kOptional}},
       ExtensibilityKind::Final,
       "none"},
      {"a sequence", {{1, "s", sequence}}, ExtensibilityKind::Final, "none"},
      {"a name twice",
       {{1, "a", prim(IdKind::Int32)}, {2, "a", prim(IdKind::Int32)}},
       ExtensibilityKind::Final,
       "none"},
  };
  for (const Row& row : rows) {
    const auto support = support_of(row.members, row.kind);
    ASSERT_TRUE(support) << row.what;
    EXPECT_EQ(layout_text(flat_field_layout(*support->dynamic_type())), row.layout) << row.what;
  }
}

// A plan is made for the first support that asks, and only that one serves it.
TEST(ContentFilterPlan, MadeOncePerSnapshotForOneSupport) {
  // Both types have the x that the filters below name, so what sets them apart is y, whose float
  // kind rules out a flat layout.
  const auto flat = support_of({{1, "x", prim(IdKind::Int32)}});
  const auto with_float =
      support_of({{1, "x", prim(IdKind::Int32)}, {2, "y", prim(IdKind::Float32)}});
  const auto filter = snapshot("x > %0", {"5"});
  // The plan is a plain pointer owned by the snapshot, so the snapshot is kept in a named variable
  // for as long as the plan is used.
  const ContentFilterPlan* plan = filter->plan_for(flat);
  ASSERT_NE(plan, nullptr);
  EXPECT_TRUE(plan->dynamic());
  EXPECT_TRUE(plan->reads_payloads());
  EXPECT_EQ(filter->plan_for(flat), plan);
  // The filter would suit this type as well, but the plan is already bound to the other support.
  // Null tells the caller that this snapshot has nothing for it.
  EXPECT_EQ(filter->plan_for(with_float), nullptr);
  EXPECT_EQ(filter->plan_for(nullptr), nullptr);
  // A type whose fields cannot all be read from the payload is prepared all the same.
  // The plan lives as long as its snapshot.
  const auto x_above_5 = snapshot("x > 5");
  const ContentFilterPlan* decoding = x_above_5->plan_for(with_float);
  ASSERT_NE(decoding, nullptr);
  EXPECT_FALSE(decoding->reads_payloads());
  // Here no plan exists yet, unlike in the null check above, so a null support is shown to get
  // none even as the first to ask.
  EXPECT_EQ(snapshot("x > 5")->plan_for(nullptr), nullptr);

  // The C API's samples: read by their field descriptors, and only with some.
  const auto described = std::make_shared<const RawTypeSupport>(RawTypeSupport::Attributes{
      .type_name = "R",
      .field_descriptors = std::make_shared<const std::vector<FieldDescriptor>>(
          std::vector<FieldDescriptor>{{"x", 1}})});
  const auto raw_filter = snapshot("x > 5");
  const ContentFilterPlan* raw = raw_filter->plan_for(described);
  ASSERT_NE(raw, nullptr);
  EXPECT_FALSE(raw->dynamic());
  EXPECT_TRUE(raw->reads_payloads());
  const std::vector<std::uint8_t> seven{0, 1, 0, 0, 7, 0, 0, 0};
  // Code 1 is the one an Int32 member gets in the layout table, so x is read as a 32-bit integer,
  // and 7 > 5 holds.
  EXPECT_EQ(raw->evaluate_payload(seven), DdsResult<bool>(true));
  const auto bare = std::make_shared<const RawTypeSupport>(RawTypeSupport::Attributes{});
  // A raw support without descriptors offers neither fields to read nor a dynamic type to decode,
  // so it gets no plan at all, where the dynamic type with a float still got a decoding one.
  EXPECT_EQ(snapshot("x > 5")->plan_for(bare), nullptr);
}

// "true", "false" or "error".
std::string verdict(const DdsResult<bool>& r) { return !r ? "error" : *r ? "true" : "false"; }

// The filter on the sample the support decodes from `payload`; nothing when it does not decode.
std::optional<std::string> decoded_verdict(const xtypes::DynamicTypeSupport& support,
                                           const ContentFilterPlan& plan,
                                           std::span<const std::uint8_t> payload) {
  // An empty result means that the payload did not decode; it differs from "error", which means
  // that it decoded but the filter could not be evaluated on it.
  auto boxed = support.deserialize(payload, nullptr);
  if (!boxed) return std::nullopt;
  const xtypes::DynamicData* sample = boxed->get<xtypes::DynamicData>();
  if (sample == nullptr) return std::nullopt;
  const auto value = [&](std::string_view path) {
    return support.sql_field_value(AnyValueRef(*sample), path);
  };
  const auto has = [&](std::string_view path) { return support.sql_has_field(path); };
  // The expression and parameters come from the plan itself, so a difference from evaluate_payload
  // can only come from how the field values were obtained.
  return verdict(sql::evaluate_filter(plan.filter(), sql::FieldAccess(value, has)));
}

// Whole payloads answer as their decoded samples; a truncated one lets through nothing its
// decoded sample would refuse (it does not decode, or agrees).
TEST(ContentFilterPlan, PayloadsAnswerAsTheirDecodedSamples) {
  using V = xtypes::DynamicValue;
  using VK = xtypes::DynamicValueKind;
  // The string sits before the 8-byte integer so that the offset of big depends on the text and
  // the encoding. With the five-byte string of the third sample, the text and its terminator end
  // at offset 18 after the header in a final type; big then starts at 24 in XCDR1, which aligns it
  // to 8, but at 20 in XCDR2, which aligns to 4 at most.
  const std::vector<MemberSpec> members = {{1, "id", prim(IdKind::Int32), MemberFlag::kKey},
                                           {2, "o", prim(IdKind::Byte)},
                                           {3, "s", prim(IdKind::String8)},
                                           {4, "big", prim(IdKind::Int64)},
                                           {5, "u", prim(IdKind::Uint16)},
                                           {6, "b", prim(IdKind::Boolean)}};
  struct Values {
    std::int32_t id;
    std::uint8_t o;
    std::string s;
    std::int64_t big;
    std::uint16_t u;
    bool b;
  };
  // The values expose a wrong width or sign: 200 would read as -56 in a signed byte, 1LL << 40 is
  // lost in 32 bits, and u = 10 lies on the inclusive upper end of the BETWEEN filter.
  const Values samples[] = {{7, 200, "abc", -5, 3, true},
                            {-1, 0, "", 1LL << 40, 65535, false},
                            {5, 1, "xyz\xc3\xa9", 0, 10, true}};
  struct Filter {
    std::string expression;
    std::vector<std::string> parameters;
  };
  // No expected answers are listed, as the decoded sample supplies them. For the OR filter, the
  // first sample passes by o = 200, the second by id -1 < 0, and the third fails both. The last
  // two filters, an unknown field and a string compared with a number, hold the payload reading to
  // the same outcome there too.
  const Filter filters[] = {{"id > %0", {"5"}},
                            {"s = 'abc'", {}},
                            {"big < 0 AND b = 1", {}},
                            {"u BETWEEN 1 AND 10", {}},
                            {"s LIKE 'x%'", {}},
                            {"o = %0 OR id < %1", {"200", "0"}},
                            {"zz > 1", {}},
                            {"s > 5", {}}};
  struct Encoding {
    ExtensibilityKind kind;
    xtypes::RepresentationRequest request;
  };
  const Encoding encodings[] = {
      {ExtensibilityKind::Final, {xtypes::RepresentationRequest::kXcdr1, 0}},
      {ExtensibilityKind::Final, {xtypes::RepresentationRequest::kXcdr2Plain, 0}},
      {ExtensibilityKind::Appendable, {xtypes::RepresentationRequest::kXcdr1, 1}},
      {ExtensibilityKind::Appendable, {xtypes::RepresentationRequest::kXcdr2Delimited, 1}}};
  for (const Encoding& encoding : encodings) {
    const auto support = support_of(members, encoding.kind);
    ASSERT_TRUE(support);
    for (const Values& v : samples) {
      xtypes::DynamicData data(*support);
      ASSERT_TRUE(data.set_value("id", V::make<VK::Int32>(v.id)));
      ASSERT_TRUE(data.set_value("o", V::make<VK::Byte>(v.o)));
      ASSERT_TRUE(data.set_value("s", V::make<VK::String>(v.s)));
      ASSERT_TRUE(data.set_value("big", V::make<VK::Int64>(v.big)));
      ASSERT_TRUE(data.set_value("u", V::make<VK::Uint16>(v.u)));
      ASSERT_TRUE(data.set_value("b", V::make<VK::Boolean>(v.b)));
      const auto bytes = support->serialize(AnyValueRef(data), &encoding.request);
      ASSERT_TRUE(bytes) << bytes.error().message();
      // The payload is a view into bytes, which must therefore outlive the loops below.
      const std::span<const std::uint8_t> payload = bytes->view();
      for (const Filter& f : filters) {
        const auto filter = snapshot(f.expression, f.parameters);
        const ContentFilterPlan* plan = filter->plan_for(support);
        // Without the check on reads_payloads, a type that lost its flat layout would no longer
        // put the direct reading to the test.
        ASSERT_TRUE(plan != nullptr && plan->reads_payloads());
        const std::string context = f.expression + " on id " + std::to_string(v.id) +
                                    " representation " +
                                    std::to_string(encoding.request.representation);
        const auto decoded = decoded_verdict(*support, *plan, payload);
        ASSERT_TRUE(decoded) << context;
        // Comparing words instead of booleans keeps an error apart from a refusal, so a reading
        // that turned one into the other would fail here.
        EXPECT_EQ(verdict(plan->evaluate_payload(payload)), *decoded) << context;
        // Tries every proper prefix, from the empty payload to one byte short, so cuts fall inside
        // the header, the string and the padding as well as between members.
        for (std::size_t size = 0; size < payload.size(); ++size) {
          const auto cut = payload.first(size);
          // A refusal or an error on a cut payload lets nothing through, so only "true" has to be
          // justified. The reading may thus be stricter than the decoded sample, but not looser.
          if (verdict(plan->evaluate_payload(cut)) != "true") continue;
          const auto cut_decoded = decoded_verdict(*support, *plan, cut);
          EXPECT_TRUE(!cut_decoded || *cut_decoded == "true") << context << " cut to " << size;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zorvane::dcps::topic
