// Reading key bytes back into dynamic samples.
#include "serialize/byte_order.hpp"
#include "xtypes/dynamic_decode_scope_internal.hpp"
#include "xtypes/dynamic_key.hpp"
#include "xtypes/dynamic_member_read_internal.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {

// The type must be a structure once new_struct_sample has succeeded, because its descriptor is
// dereferenced without a check when there are no key members.
TextResult<DynamicData> read_key_struct_xcdr2(Xcdr2Reader& r, const DynamicTypePtr& type,
                                              std::size_t depth) {
  // One result from start to end, so that the sample is made in place and never moved.
  TextResult<DynamicData> sample = new_struct_sample(type);
  if (!sample) return sample;
  const auto& keys = type->key_members();
  if (keys.empty()) {
    auto members = read_final_members_xcdr2(r, type->struct_descriptor()->members, *sample, depth);
    // Assigning the error drops the partly filled sample, so callers get a complete key or none.
    if (!members) sample = tl::unexpected(std::move(members.error()));
    return sample;
  }
  // The bytes carry no member ids here, so members must be read in the order of key_members(), the
  // order in which the writer emits them.
  for (const MemberDescriptor* member : keys) {
    if (auto read = read_own_member(r, *member, *sample, depth); !read) {
      sample = tl::unexpected(std::move(read.error()));
      return sample;
    }
  }
  return sample;
}

TextResult<DynamicData> read_key_struct_xcdr1(Xcdr1Reader& in, const DynamicTypePtr& type,
                                              std::size_t depth) {
  const auto& keys = type->key_members();
  // Without key members the whole structure is read in its plain XCDR1 body, mirroring the
  // writer's structure().
  if (keys.empty()) return read_struct_body_xcdr1(in, type, depth);
  TextResult<DynamicData> sample = new_struct_sample(type);
  if (!sample) return sample;
  for (const MemberDescriptor* member : keys) {
    if (auto read = read_own_member(in, *member, *sample, depth); !read) {
      sample = tl::unexpected(std::move(read.error()));
      return sample;
    }
  }
  return sample;
}

TextResult<DynamicData> deserialize_key_members_xcdr1(Xcdr1Reader& in, const DynamicTypePtr& type) {
  // The scope is set up from the bytes left before anything is read, and stays alive until the
  // sample is complete.
  DecodeScope scope(in.remaining(), true);
  return read_key_struct_xcdr1(in, type, 0);
}

// Reads the key form proper: big-endian, with positions counted from the first key byte. The
// reader works on the caller's bytes, which must outlive it.
Xcdr2Reader key_reader(std::span<const std::uint8_t> key) {
  return Xcdr2Reader(key, 0, serialize::needs_swap(false), true);
}

TextResult<DynamicData> deserialize_key_members(Xcdr2Reader& r, const DynamicTypePtr& type) {
  DecodeScope scope(r.remaining(), true);
  return read_key_struct_xcdr2(r, type, 0);
}

// Decodes one member's value by its type alone, without building a sample around it.
TextResult<DynamicValue> deserialize_key_value(Xcdr2Reader& r, const MemberDescriptor& member) {
  DecodeScope scope(r.remaining(), true);
  return decode_value(r, member.member_type, 0);
}

}  // namespace zorvane::xtypes
