// Reading key bytes back into dynamic samples.
#include "serialize/byte_order.hpp"
#include "xtypes/dynamic_decode_scope_internal.hpp"
#include "xtypes/dynamic_key.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {

TextResult<DynamicData> read_key_struct_xcdr2(Xcdr2Reader& r, const DynamicTypePtr& type,
                                              std::size_t depth) {
  const StructDescriptor* descriptor = type->struct_descriptor();
  if (descriptor == nullptr) return tl::unexpected(std::string("Expected struct type"));
  DynamicData sample(type);
  const auto& keys = type->key_members();
  if (keys.empty()) {
    auto members = read_final_members_xcdr2(r, descriptor->members, sample, depth);
    if (!members) return tl::unexpected(std::move(members.error()));
    return sample;
  }
  for (const MemberDescriptor* member : keys) {
    if (auto read = read_member_value(r, *member, sample, depth); !read) {
      return tl::unexpected(std::move(read.error()));
    }
  }
  return sample;
}

Xcdr2Reader key_reader(std::span<const std::uint8_t> key) {
  return Xcdr2Reader(key, 0, serialize::needs_swap(false), true);
}

TextResult<DynamicData> deserialize_key_members(Xcdr2Reader& r, const DynamicTypePtr& type) {
  DecodeScope scope(r.remaining(), true);
  return read_key_struct_xcdr2(r, type, 0);
}

TextResult<DynamicValue> deserialize_key_value(Xcdr2Reader& r, const MemberDescriptor& member) {
  DecodeScope scope(r.remaining(), true);
  return decode_value(r, member.member_type, 0);
}

}  // namespace zorvane::xtypes
