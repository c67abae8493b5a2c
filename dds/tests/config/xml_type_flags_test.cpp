// Flags of members and discriminators, as the interop peers' generated types carry them: the
// identifiers of a type written in XML are those the peers announce for the same type.

#include <gtest/gtest.h>

#include <algorithm>

#include "config/xml_type_test_support.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::config::xml {
namespace {

using testing::document;
using testing::registered_id;
using testing::struct_named;
using xtypes::MemberFlag;
using xtypes::TypeIdentifier;
using Kind = TypeIdentifier::Kind;

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string xcdr2_hex(const xtypes::CompleteTypeObject& object) {
  return hex(xtypes::serialize_type_object_xcdr2(xtypes::TypeObject{object}));
}

// The minimal hash the registry derived for the registered complete type.
std::string minimal_hash(const XmlTypeRegistry& registry, std::string_view name) {
  const auto complete = registered_id(registry, name);
  const auto types = registry.type_registry()->read();
  const auto found = types->complete_to_minimal().find(complete.hash());
  if (found == types->complete_to_minimal().end()) return "none";
  return hex(found->second);
}

// The type information a Cyclone DDS writer of interop::Msg announces (captured on loopback).
constexpr const char* kInteropMsgComplete = "6c60b0c462bd785d89c48f80f97e";
constexpr const char* kInteropMsgMinimal = "7360d4c8e5d94039098699acc8de";

TEST(XmlTypeFlags, KeyOptionalAndPlainMembers) {
  XmlTypeRegistry registry;
  ASSERT_TRUE(registry.load_str(document("flags/member_flags.xml")));
  const auto s = struct_named(registry, "Flags");
  ASSERT_EQ(s.member_seq.size(), 3u);
  // Held as key and must understand; written 0x0031 with the try-construct rule counted from 1.
  EXPECT_EQ(s.member_seq[0].common.member_flags.value,
            MemberFlag::kKey | MemberFlag::kMustUnderstand);
  EXPECT_EQ(s.member_seq[1].common.member_flags.value, MemberFlag::kOptional);
  EXPECT_EQ(s.member_seq[2].common.member_flags.value, 0);
  EXPECT_EQ(s.member_seq[0].common.member_type_id, TypeIdentifier(Kind::Int32));
  EXPECT_EQ(s.member_seq[1].common.member_type_id, TypeIdentifier::string8_small(10));
  EXPECT_EQ(s.member_seq[2].common.member_type_id.kind(), Kind::PlainSequenceSmall);
  EXPECT_EQ(s.member_seq[2].common.member_type_id.element(), TypeIdentifier(Kind::Float64));
  // In the XCDR2 form each member is its length word, id, flags and type: the key member reads
  // id 0, flags 31 00 and Int32 (04); the optional one id 1, flags 09 00.
  const std::string bytes = xcdr2_hex(xtypes::CompleteTypeObject(s));
  EXPECT_NE(bytes.find("00000000"
                       "3100"
                       "04"),
            std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("01000000"
                       "0900"
                       "70"),
            std::string::npos)
      << bytes;
}

// interop/interop_msg.idl: final, @key long id, string message; the key held as key and must
// understand, as the peers' generated type has it.
TEST(XmlTypeFlags, InteropMsgGivesThePeersIdentifiers) {
  XmlTypeRegistry registry;
  ASSERT_TRUE(registry.load_str(document("flags/interop_msg.xml")));
  xtypes::CompleteStructType peers;
  peers.struct_flags.value = 0;
  peers.header.detail.type_name = "interop::Msg";
  xtypes::CompleteStructMember id;
  id.common.member_id = 0;
  id.common.member_flags.value = MemberFlag::kKey | MemberFlag::kMustUnderstand;
  id.common.member_type_id = TypeIdentifier(Kind::Int32);
  id.detail.name = "id";
  xtypes::CompleteStructMember message;
  message.common.member_id = 1;
  message.common.member_type_id = TypeIdentifier(Kind::String8);
  message.detail.name = "message";
  peers.add_member(id);
  peers.add_member(message);
  EXPECT_EQ(struct_named(registry, "interop::Msg"), peers);
  EXPECT_EQ(hex(registered_id(registry, "interop::Msg").hash()), kInteropMsgComplete);
  EXPECT_EQ(minimal_hash(registry, "interop::Msg"), kInteropMsgMinimal);
}

// The discriminator is must understand (written 0x0011), as in the peers' unions; a union of
// the same shape built by hand with that flag has the same hash.
TEST(XmlTypeFlags, AUnionWithAnInt32DiscriminatorHashesAsThePeers) {
  XmlTypeRegistry registry;
  ASSERT_TRUE(registry.load_str(document("flags/int32_union.xml")));
  xtypes::CompleteUnionType peers;
  peers.union_flags.value = 0;
  peers.discriminator.member_flags.value = MemberFlag::kMustUnderstand;
  peers.discriminator.type_id = TypeIdentifier(Kind::Int32);
  peers.header.type_name = "Value";
  for (auto [position, name, kind] : {std::tuple{0u, "i", Kind::Int32}, {1u, "d", Kind::Float64}}) {
    xtypes::CompleteUnionMember m;
    m.common.member_id = position;
    m.common.member_type_id = TypeIdentifier(kind);
    m.common.label_seq = {static_cast<std::int32_t>(position + 1)};
    m.detail.name = name;
    peers.member_seq.push_back(m);
  }
  const auto object = registry.get_type_object("Value");
  ASSERT_TRUE(object);
  EXPECT_EQ(*object, xtypes::CompleteTypeObject(peers));
  EXPECT_EQ(
      registered_id(registry, "Value").hash(),
      xtypes::compute_equivalence_hash(xtypes::TypeObject{xtypes::CompleteTypeObject(peers)}));
  // The discriminator record: its length word (5), flags 11 00, Int32 (04) and no annotations.
  EXPECT_NE(xcdr2_hex(*object).find("05000000"
                                    "1100"
                                    "04"
                                    "0000"),
            std::string::npos)
      << xcdr2_hex(*object);
}

}  // namespace
}  // namespace zorvane::config::xml
