// Lookups over the descriptors of dynamic types.
#include <fmt/format.h>

#include <algorithm>

#include "xtypes/dynamic_type.hpp"

namespace zorvane::xtypes {
namespace {

constexpr std::size_t kScannedNames = 8;

template <class T, class Map, class Key>
const T* find_in(const std::vector<T>& list, const Map& map, const Key& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &list[it->second];
}

// The search of a larger structure's names, a call of its own so that the scan of a small
// one saves none of the registers the search needs.
[[gnu::noinline]] const MemberDescriptor* searched_member(const StructDescriptor& structure,
                                                          std::string_view name) {
  return find_in(structure.members, structure.member_by_name, name);
}

}  // namespace

const MemberDescriptor* StructDescriptor::find_member_by_name(std::string_view name) const {
  // Member paths name members of small structures one lookup per segment: a short name is
  // found among the packed names, one comparison per name; a longer one by a scan of the map's
  // few entries, lengths compared first and then the bytes in place, with no call of memcmp.
  if (packed_names_made && name.size() <= PackedName::kMaxSize) {
    return find_member_by_packed_name(PackedName::of(name));
  }
  if (member_by_name.size() <= kScannedNames) {
    for (const auto& [key, position] : member_by_name) {
      const std::string& text = key.str();
      if (text.size() != name.size()) continue;
      std::size_t i = 0;
      while (i < name.size() && text[i] == name[i]) ++i;
      if (i == name.size()) return &members[position];
    }
    return nullptr;
  }
  return searched_member(*this, name);
}

const MemberDescriptor* StructDescriptor::find_member_by_id(std::uint32_t member_id) const {
  return find_in(members, member_by_id, member_id);
}

void StructDescriptor::index_members() {
  for (std::size_t i = 0; i < members.size(); ++i) {
    members[i].index = i;
    members[i].slot = i;
  }
  member_by_name = PositionMap<SharedName, NameLess>::of(
      members, [](const MemberDescriptor& m) { return m.name; });
  member_by_id = PositionMap<std::uint32_t>::of(
      members, [](const MemberDescriptor& m) { return m.member_id; });
  // Fewer names than members: a repeated name, whose members share the later one's slot.
  if (member_by_name.size() != members.size()) {
    for (MemberDescriptor& member : members) member.slot = member_by_name.find(member.name)->second;
  }
  packed_names.clear();
  packed_names_made = member_by_name.size() <= kScannedNames;
  if (!packed_names_made) return;
  for (const auto& [name, position] : member_by_name) {
    if (name.view().size() > PackedName::kMaxSize) continue;
    packed_names.push_back({PackedName::of(name.view()), static_cast<std::uint32_t>(position),
                            static_cast<std::uint32_t>(members[position].slot)});
  }
}

const EnumLiteralDescriptor* EnumDescriptor::find_literal_by_value(std::int32_t value) const {
  return find_in(literals, literal_by_value, value);
}

const EnumLiteralDescriptor* EnumDescriptor::find_literal_by_name(std::string_view name) const {
  return find_in(literals, literal_by_name, name);
}

const UnionMemberDescriptor* UnionDescriptor::find_member_by_id(std::uint32_t member_id) const {
  return find_in(members, member_by_id, member_id);
}

const DynamicTypeKind& DynamicTypeKind::target() const {
  if (const auto* ref = get_if<Tag::TypeRef>()) return ref->type->kind();
  return *this;
}

tl::expected<std::uint64_t, DynamicError> array_element_count(
    std::span<const std::uint32_t> dimensions) {
  constexpr std::uint64_t kMaxElements = 0xFFFFFFFF;
  if (std::find(dimensions.begin(), dimensions.end(), 0u) != dimensions.end()) return 0;
  std::uint64_t count = 1;
  for (const std::uint32_t dimension : dimensions) {
    // Both factors stay at most 2^32 - 1, so the product fits in 64 bits.
    count *= dimension;
    if (count > kMaxElements) {
      return tl::unexpected(DynamicError::unsupported_type(fmt::format(
          "array dimensions overflow element count: [{}]", fmt::join(dimensions, ", "))));
    }
  }
  return count;
}

tl::expected<const UnionMemberDescriptor*, std::string> select_union_member(
    std::span<const UnionMemberDescriptor> members, std::int64_t label) {
  for (const UnionMemberDescriptor& member : members) {
    for (const std::int32_t member_label : member.labels) {
      if (std::int64_t{member_label} == label) return &member;
    }
  }
  for (const UnionMemberDescriptor& member : members) {
    if (member.is_default) return &member;
  }
  return tl::unexpected(fmt::format("no union member matches discriminator {}", label));
}

}  // namespace zorvane::xtypes
