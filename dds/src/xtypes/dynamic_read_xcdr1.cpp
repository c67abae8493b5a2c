// Reading XCDR1 structure and union bodies into dynamic values.
#include <fmt/format.h>

#include "xtypes/dynamic_member_read_internal.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {
namespace {

using serialize::SerializeError;
using serialize::cdr::ParameterHeader;

// Moves to the end of a parameter whose value starts at `start`, unless the value read past it.
TextResult<void> skip_to_end(Xcdr1Reader& in, std::size_t start, std::uint32_t length) {
  const std::uint64_t end = std::uint64_t{start} + length;
  if (in.pos() >= end) return {};
  if (end > in.available()) return failed<void>(SerializeError::insufficient_data());
  in.set_pos(static_cast<std::size_t>(end));
  return {};
}

// The value of `member` behind its parameter header, kept in `sample`, or only walked past when
// `keep` is off.
TextResult<void> read_parameter_value(Xcdr1Reader& in, const ParameterHeader& header,
                                      const MemberDescriptor& member, DynamicData& sample,
                                      std::size_t depth, bool keep = true) {
  const std::size_t start = in.pos();
  if (!keep) {
    if (auto skipped = skip_value(in, member.member_type, depth); !skipped) return skipped;
    return skip_to_end(in, start, header.length);
  }
  auto value = decode_value(in, member.member_type, depth);
  if (!value) return tl::unexpected(std::move(value.error()));
  if (auto end = skip_to_end(in, start, header.length); !end) return end;
  sample.insert_value(member, std::move(*value));
  return {};
}

TextResult<void> read_parameter_list(Xcdr1Reader& in, const StructDescriptor& s,
                                     DynamicData& sample, std::size_t depth,
                                     const MemberDescriptor* wanted) {
  for (;;) {
    auto header = in.read_parameter_header();
    if (!header) return failed<void>(header.error());
    if (header->form == ParameterHeader::Form::ListEnd) return {};
    const MemberDescriptor* member = s.find_member_by_id(header->id);
    // A value may run past its parameter's length, and the next parameter then starts after
    // the value: members not wanted are walked past too, not skipped by their lengths.
    if (member != nullptr) {
      const bool keep = wanted == nullptr || member == wanted;
      if (auto r = read_parameter_value(in, *header, *member, sample, depth, keep); !r) return r;
      continue;
    }
    if (header->must_understand) {
      return tl::unexpected(fmt::format("Unknown required member with id {}", header->id));
    }
    if (auto skipped = skip_to_end(in, in.pos(), header->length); !skipped) return skipped;
  }
}

// The members one after another; with `wanted`, every other one is walked past.
TextResult<void> read_plain_members(Xcdr1Reader& in, std::span<const MemberDescriptor> members,
                                    DynamicData& sample, std::size_t depth,
                                    const MemberDescriptor* wanted) {
  for (const MemberDescriptor& member : members) {
    const bool keep = wanted == nullptr || &member == wanted;
    if (!member.is_optional) {
      auto r = keep ? read_own_member(in, member, sample, depth)
                    : skip_value(in, member.member_type, depth);
      if (!r) return r;
      continue;
    }
    // An optional member is a parameter of its own; empty when the member is absent.
    auto header = in.read_parameter_header();
    if (!header) return failed<void>(header.error());
    if (header->form == ParameterHeader::Form::ListEnd) {
      return tl::unexpected("Unexpected PID_SENTINEL while reading optional field `" +
                            member.name.str() + "`");
    }
    if (header->length == 0) continue;
    if (auto r = read_parameter_value(in, *header, member, sample, depth, keep); !r) return r;
  }
  return {};
}

}  // namespace

TextResult<DynamicData> read_struct_body_xcdr1(Xcdr1Reader& in, const DynamicTypePtr& type,
                                               std::size_t depth, const MemberDescriptor* wanted) {
  // One result from start to end, so that the sample is made in place and never moved.
  TextResult<DynamicData> sample = new_struct_sample(type);
  if (!sample) return sample;
  const StructDescriptor& descriptor = *type->struct_descriptor();
  auto members = type->extensibility() == ExtensibilityKind::Mutable
                     ? read_parameter_list(in, descriptor, *sample, depth, wanted)
                     : read_plain_members(in, descriptor.members, *sample, depth, wanted);
  if (!members) sample = tl::unexpected(std::move(members.error()));
  return sample;
}

TextResult<DynamicValue> read_union_xcdr1(Xcdr1Reader& in, const UnionDescriptor& type,
                                          std::size_t depth) {
  if (auto nested = check_nesting(depth + 1); !nested) {
    return tl::unexpected(std::move(nested.error()));
  }
  auto discriminator = decode_value(in, *type.discriminator_type, depth + 1);
  if (!discriminator) return discriminator;
  auto branch = union_branch(type, *discriminator);
  if (!branch) return tl::unexpected(std::move(branch.error()));
  auto value = decode_value(in, (*branch)->member_type, depth + 1);
  if (!value) return value;
  return DynamicValue::make_union(std::move(*discriminator), std::move(*value));
}

}  // namespace zorvane::xtypes
