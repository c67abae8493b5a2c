/*
 * Assembles the type description of interop::Msg in memory, member by member, and derives its
 * identifier from a hash of the finished object. The bound passed in affects only the message
 * member's type identifier, but through the hash it changes the identity of the whole type.
 */
#include "peer_type.hpp"

#include <limits>
#include <utility>

#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace discovery_peer {

namespace xt = zorvane::xtypes;

namespace {

// Picks the identifier form by the bound's size: 255 still fits the small form's single byte, 256
// needs the large one.
xt::TypeIdentifier message_type(std::uint32_t bound) {
  if (bound == 0) return xt::TypeIdentifier(xt::TypeIdentifier::Kind::String8);
  if (bound <= std::numeric_limits<std::uint8_t>::max()) {
    return xt::TypeIdentifier::string8_small(static_cast<std::uint8_t>(bound));
  }
  return xt::TypeIdentifier::string8_large(bound);
}

}  // namespace

xt::CompleteStructMember struct_member(std::uint32_t id, const char* name, xt::TypeIdentifier type,
                                       std::uint16_t flags) {
  xt::CompleteStructMember m;
  m.common.member_id = id;
  m.common.member_flags.value = flags;
  m.common.member_type_id = std::move(type);
  m.detail.name = name;
  return m;
}

xt::TypeObjectPairs interop_msg_type(std::uint32_t message_bound) {
  xt::CompleteStructType type;
  type.struct_flags.value = 0;  // final, in the library's own flag convention
  type.header.detail.type_name = "interop::Msg";
  type.add_member(struct_member(0, "id", xt::TypeIdentifier(xt::TypeIdentifier::Kind::Int32),
                                xt::MemberFlag::kKey));
  type.add_member(struct_member(1, "message", message_type(message_bound), 0));
  xt::TypeObject object{xt::CompleteTypeObject(std::move(type))};
  // The hash must be taken before `object` is moved into the pair below, and after all members are
  // added.
  xt::TypeIdentifier id = xt::TypeIdentifier::complete(xt::compute_equivalence_hash(object));
  xt::TypeObjectPairs pairs;
  pairs.emplace_back(std::move(id), std::move(object));
  return pairs;
}

}  // namespace discovery_peer
