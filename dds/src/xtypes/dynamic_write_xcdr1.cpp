// The XCDR1 body of a structure value.
#include "xtypes/dynamic_member_write_internal.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {

TextResult<void> write_struct_body_xcdr1(DynamicEncoder<Xcdr1Writer>& e, const DynamicData& sample,
                                         std::size_t depth) {
  const DynamicType& type = *sample.dynamic_type();
  const StructDescriptor* descriptor = type.struct_descriptor();
  if (descriptor == nullptr) return tl::unexpected(std::string("Expected struct type"));
  const bool parameter_list = type.extensibility() == ExtensibilityKind::Mutable;
  for (const MemberDescriptor& member : descriptor->members) {
    if (!parameter_list && !member.is_optional) {
      if (const DynamicValue* set = set_member_value(sample, member)) {
        if (auto r = write_member_value(e, member, *set, depth); !r) return r;
        continue;
      }
    }
    // Has to live until the member is written, because the pointer that member_value returns may
    // lead into it.
    std::optional<DynamicValue> storage;
    auto value = member_value(sample, member, storage);
    if (!value) return tl::unexpected(std::move(value.error()));
    if (!parameter_list && !member.is_optional) {
      if (auto r = write_member_value(e, member, **value, depth); !r) return r;
      continue;
    }
    // Absent optional members: left out of a parameter list, an empty parameter elsewhere.
    if (*value == nullptr && parameter_list) continue;
    // e.member takes a reference, so an absent optional needs a real object to stand for it; the
    // default-made value serves as that.
    const DynamicValue nothing;
    const DynamicValue& written = *value == nullptr ? nothing : **value;
    auto r =
        e.member(member.member_id, member.is_must_understand, written, member.member_type, depth);
    if (!r) return r;
  }
  // No total length is written here, so the sentinel is what tells a reader where the list ends.
  if (parameter_list) e.writer().write_sentinel();
  return {};
}

TextResult<void> serialize_struct_xcdr1(Xcdr1Writer& w, const DynamicData& sample) {
  DynamicEncoder<Xcdr1Writer> e(w);
  return e.structure(sample, 0);
}

}  // namespace zorvane::xtypes
