// Reading XCDR2 structure and union bodies into dynamic values.
#include <fmt/format.h>

#include "serialize/byte_cursor.hpp"
#include "serialize/cdr/emheader.hpp"
#include "xtypes/dynamic_decode_scope_internal.hpp"
#include "xtypes/dynamic_member_read_internal.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {
namespace {

using serialize::SerializeError;
using serialize::cdr::DHeader;
using serialize::cdr::EmHeader;

TextResult<EmHeader> read_member_header(Xcdr2Reader& r) {
  // EMHEADERs sit on 4-byte boundaries counted from the reader's origin.
  const std::size_t aligned = serialize::aligned_position(r.pos(), r.origin(), 4);
  r.set_pos(aligned);
  auto header = serialize::cdr::parse_emheader(r.data().data(), r.data().size(), aligned, r.swap());
  if (!header) return failed<EmHeader>(header.error());
  r.set_pos(aligned + header->header_length);
  return *header;
}

// A member ends where its EMHEADER says, whatever its value read: the next header is looked
// for there. A value that read past that end is refused.
TextResult<void> end_member(Xcdr2Reader& r, std::size_t start, std::uint32_t size) {
  const std::uint64_t end = std::uint64_t{start} + size;
  if (r.pos() > end) {
    return tl::unexpected(SerializeError::deserialization(
                              fmt::format("Member size mismatch: read {} bytes but EMHEADER "
                                          "indicates {} bytes",
                                          r.pos() - start, size))
                              .to_string());
  }
  if (end > r.data().size()) return failed<void>(SerializeError::insufficient_data());
  r.set_pos(static_cast<std::size_t>(end));
  return {};
}

// One member value read within the bounds of its header.
TextResult<DynamicValue> read_bounded_member(Xcdr2Reader& r, const EmHeader& header,
                                             const DynamicTypeKind& type, std::size_t depth) {
  const std::size_t start = r.pos();
  auto value = decode_value(r, type, depth);
  if (!value) return value;
  if (auto ended = end_member(r, start, header.member_size); !ended) {
    return tl::unexpected(std::move(ended.error()));
  }
  return value;
}

TextResult<void> read_mutable_members(Xcdr2Reader& r, const StructDescriptor& s, const DHeader& h,
                                      DynamicData& sample, std::size_t depth,
                                      const MemberDescriptor* wanted) {
  const std::uint64_t end = std::uint64_t{h.start} + h.size;
  while (r.pos() < end) {
    auto header = read_member_header(r);
    if (!header) return tl::unexpected(std::move(header.error()));
    const MemberDescriptor* member = s.find_member_by_id(header->member_id);
    // A member not wanted is walked past with the checks of its read, so that a sample refused
    // whole is refused here too.
    if (member != nullptr && wanted != nullptr && member != wanted) {
      const std::size_t start = r.pos();
      if (auto walked = skip_value(r, member->member_type, depth); !walked) return walked;
      if (auto ended = end_member(r, start, header->member_size); !ended) return ended;
      continue;
    }
    if (member == nullptr) {
      if (header->must_understand) {
        return tl::unexpected(fmt::format("Unknown required member with id {}", header->member_id));
      }
      if (auto skipped = end_member(r, r.pos(), header->member_size); !skipped) return skipped;
      continue;
    }
    auto value = read_bounded_member(r, *header, member->member_type, depth);
    if (!value) return tl::unexpected(std::move(value.error()));
    sample.insert_value(*member, std::move(*value));
  }
  return {};
}

// The members of a final or appendable body, each behind its presence octet when optional. `Own`:
// they are the members of the sample's own structure, whose slots are filled in place. With
// `wanted`, every other member is walked past.
template <bool Own>
TextResult<void> read_member_list_xcdr2(Xcdr2Reader& r, std::span<const MemberDescriptor> members,
                                        DynamicData& sample, std::size_t depth,
                                        const MemberDescriptor* wanted = nullptr) {
  for (const MemberDescriptor& member : members) {
    if (member.is_optional) {
      auto present = r.read_u8();
      if (!present) return failed<void>(present.error());
      if (*present == 0) continue;
    }
    if (wanted != nullptr && &member != wanted) {
      if (auto skipped = skip_value(r, member.member_type, depth); !skipped) return skipped;
      continue;
    }
    auto read = Own ? read_own_member(r, member, sample, depth)
                    : read_member_value(r, member, sample, depth);
    if (!read) return read;
  }
  return {};
}

}  // namespace

TextResult<void> read_final_members_xcdr2(Xcdr2Reader& r, std::span<const MemberDescriptor> members,
                                          DynamicData& sample, std::size_t depth) {
  return read_member_list_xcdr2<false>(r, members, sample, depth);
}

TextResult<DynamicData> read_struct_body_xcdr2(Xcdr2Reader& r, const DynamicTypePtr& type,
                                               std::size_t depth, const MemberDescriptor* wanted) {
  // One result from start to end, so that the sample is made in place and never moved.
  TextResult<DynamicData> sample = new_struct_sample(type);
  if (!sample) return sample;
  const StructDescriptor& descriptor = *type->struct_descriptor();
  const ExtensibilityKind extensibility = type->extensibility();
  std::optional<serialize::cdr::DHeader> header;
  if (extensibility != ExtensibilityKind::Final) {
    auto h = r.read_dheader();
    if (!h) {
      sample = failed<DynamicData>(h.error());
      return sample;
    }
    header = *h;
  }
  const std::span<const MemberDescriptor> listed(descriptor.members);
  auto members = extensibility == ExtensibilityKind::Mutable
                     ? read_mutable_members(r, descriptor, *header, *sample, depth, wanted)
                     : read_member_list_xcdr2<true>(r, listed, *sample, depth, wanted);
  if (!members) {
    sample = tl::unexpected(std::move(members.error()));
    return sample;
  }
  if (header) {
    if (auto end = r.finish_dheader(*header); !end) sample = failed<DynamicData>(end.error());
  }
  return sample;
}

TextResult<DynamicValue> read_union_xcdr2(Xcdr2Reader& r, const UnionDescriptor& type,
                                          ExtensibilityKind extensibility, std::size_t depth) {
  if (auto nested = check_nesting(depth + 1); !nested) {
    return tl::unexpected(std::move(nested.error()));
  }
  const DynamicTypeKind& discriminator_type = *type.discriminator_type;
  std::optional<DHeader> dheader;
  if (extensibility != ExtensibilityKind::Final) {
    auto h = r.read_dheader();
    if (!h) return failed<DynamicValue>(h.error());
    dheader = *h;
  }
  const bool members = extensibility == ExtensibilityKind::Mutable;
  std::optional<EmHeader> header;
  if (members) {
    auto h = read_member_header(r);
    if (!h) return tl::unexpected(std::move(h.error()));
    if (h->member_id != 0) {
      return tl::unexpected(
          fmt::format("expected union discriminator member id 0, got {}", h->member_id));
    }
    header = *h;
  }
  auto discriminator = members ? read_bounded_member(r, *header, discriminator_type, depth + 1)
                               : decode_value(r, discriminator_type, depth + 1);
  if (!discriminator) return discriminator;
  auto branch = union_branch(type, *discriminator);
  if (!branch) return tl::unexpected(std::move(branch.error()));
  if (members) {
    // Writers name the branch by its member id or by its position; the discriminator has
    // already chosen it.
    auto h = read_member_header(r);
    if (!h) return tl::unexpected(std::move(h.error()));
    header = *h;
  }
  auto value = members ? read_bounded_member(r, *header, (*branch)->member_type, depth + 1)
                       : decode_value(r, (*branch)->member_type, depth + 1);
  if (!value) return value;
  if (dheader) {
    if (auto end = r.finish_dheader(*dheader); !end) return failed<DynamicValue>(end.error());
  }
  return DynamicValue::make_union(std::move(*discriminator), std::move(*value));
}

TextResult<void> deserialize_struct_members(Xcdr2Reader& r,
                                            std::span<const MemberDescriptor> members,
                                            DynamicData& sample) {
  DecodeScope scope(r.remaining(), false);
  return read_final_members_xcdr2(r, members, sample, 0);
}

TextResult<DynamicValue> deserialize_union_xcdr2(Xcdr2Reader& r, const UnionDescriptor& type,
                                                 ExtensibilityKind extensibility) {
  DecodeScope scope(r.remaining(), false);
  return read_union_xcdr2(r, type, extensibility, 0);
}

}  // namespace zorvane::xtypes
