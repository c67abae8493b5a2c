// The XCDR2 body of a structure value.
#include "xtypes/dynamic_member_write_internal.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {

// Writes the members in span order with neither ids nor lengths, so a reader has to know the same
// list. An optional member starts with a presence byte: when absent it is the single byte 0, when
// present it is 1 followed by the value.
TextResult<void> write_final_members_xcdr2(DynamicEncoder<Xcdr2Writer>& e,
                                           const DynamicData& sample,
                                           std::span<const MemberDescriptor> members,
                                           std::size_t depth) {
  Xcdr2Writer& w = e.writer();
  for (const MemberDescriptor& member : members) {
    // A member the sample holds needs no default and no result for its lookup.
    if (const DynamicValue* set = set_member_value(sample, member)) {
      if (member.is_optional) w.write_u8(1);
      if (auto r = write_member_value(e, member, *set, depth); !r) return r;
      continue;
    }
    std::optional<DynamicValue> storage;
    auto value = absent_member_value(member, storage);
    if (!value) return tl::unexpected(std::move(value.error()));
    if (member.is_optional) w.write_u8(*value == nullptr ? 0 : 1);
    if (*value == nullptr) continue;
    if (auto r = write_member_value(e, member, **value, depth); !r) return r;
  }
  return {};
}

// A final body is the bare members. An appendable one puts a DHEADER before that same layout, and
// a mutable one puts a DHEADER before members that each go through e.member with their id.
TextResult<void> write_struct_body_xcdr2(DynamicEncoder<Xcdr2Writer>& e, const DynamicData& sample,
                                         std::size_t depth) {
  const DynamicType& type = *sample.dynamic_type();
  const StructDescriptor* descriptor = type.struct_descriptor();
  if (descriptor == nullptr) return tl::unexpected(std::string("Expected struct type"));
  const std::span<const MemberDescriptor> members = descriptor->members;
  if (type.extensibility() == ExtensibilityKind::Final) {
    return write_final_members_xcdr2(e, sample, members, depth);
  }
  Xcdr2Writer& w = e.writer();
  // The size of the body is not known until it is written, so room for the header is set aside
  // here and finish_dheader completes it last.
  const std::size_t dheader = w.reserve_dheader();
  if (type.extensibility() == ExtensibilityKind::Appendable) {
    if (auto r = write_final_members_xcdr2(e, sample, members, depth); !r) return r;
  } else {
    for (const MemberDescriptor& member : members) {
      std::optional<DynamicValue> storage;
      auto value = member_value(sample, member, storage);
      if (!value) return tl::unexpected(std::move(value.error()));
      // An absent member leaves no trace in the mutable form; members there are told apart by id,
      // not by position.
      if (*value == nullptr) continue;
      auto r =
          e.member(member.member_id, member.is_must_understand, **value, member.member_type, depth);
      if (!r) return r;
    }
  }
  w.finish_dheader(dheader);
  return {};
}

TextResult<void> serialize_struct_xcdr2(Xcdr2Writer& w, const DynamicData& sample) {
  DynamicEncoder<Xcdr2Writer> e(w);
  return e.structure(sample, 0);
}

// The span decides which members are written and in what order, and no DHEADER goes out, whatever
// the extensibility of the sample's type.
TextResult<void> serialize_struct_members(Xcdr2Writer& w, const DynamicData& sample,
                                          std::span<const MemberDescriptor> members) {
  DynamicEncoder<Xcdr2Writer> e(w);
  return write_final_members_xcdr2(e, sample, members, 0);
}

}  // namespace zorvane::xtypes
