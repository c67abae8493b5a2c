// The type-object rules of the assignability check: structs, enumerations and unions, in their
// minimal and complete forms.
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "xtypes/type_compatibility.hpp"
#include "xtypes/type_compatibility_internal.hpp"

namespace zorvane::xtypes {
namespace {

using namespace compatibility_internal;
using serialize::cdr::ExtensibilityKind;

// The number is the position of the held alternative in the type object's variant, so these texts
// shift when alternatives are reordered.
std::string kind_text(std::size_t index) { return fmt::format("Discriminant({})", index); }

// Serves two cases: the sides hold different alternatives, or they hold the same one and no rule
// handles it. In the second case both texts carry the same number, which tells a log reader that
// the kind has no rule here rather than that the sides differ.
template <class Object>
TypeCompatibility kind_mismatch(const Object& writer, const Object& reader) {
  return fail({kind_text(writer.index()), kind_text(reader.index())});
}

// Positions count from zero, so the first member is "member position 0".
std::string position_text(std::size_t index) { return fmt::format("member position {}", index); }
std::string member_id_text(std::uint32_t id) { return fmt::format("member_id {}", id); }
std::string enum_value_text(std::int32_t value) { return fmt::format("enum value {}", value); }

// Final, appendable and mutable bodies have different forms on the wire, for unions as for
// structs.
std::optional<TypeCompatibility> compare_extensibility(TypeFlag writer, TypeFlag reader) {
  // An empty result means the extensibilities agree and the caller goes on; otherwise the value is
  // the finished answer, returned as it stands.
  if (writer.extensibility() == reader.extensibility()) return std::nullopt;
  return TypeCompatibility::incompatible(
      {Reason::ExtensibilityMismatch{std::string(to_string(writer.extensibility())),
                                     std::string(to_string(reader.extensibility()))}});
}

// Compares the members of two structs of one form. `key` gives what a member is matched by,
// `label` how a failure names it.
template <class Member, class KeyFn, class LabelFn>
TypeCompatibility compare_struct_members(CompatibilityContext& ctx, TypeFlag writer_flags,
                                         const std::vector<Member>& writer, TypeFlag reader_flags,
                                         const std::vector<Member>& reader, KeyFn key,
                                         LabelFn label) {
  // Must come first: the rules below take the extensibility from the writer's flags alone and
  // apply it to both sides.
  if (auto mismatch = compare_extensibility(writer_flags, reader_flags)) return *mismatch;
  const ExtensibilityKind extensibility = writer_flags.extensibility();
  // Final and appendable bodies carry their members in declaration order without ids: a
  // member is only read as its counterpart when it stands at the same place.
  const bool sequential = extensibility != ExtensibilityKind::Mutable;
  // With names ignored, `key` yields the member id, so the id check further down would compare
  // equal values and is skipped.
  const bool matched_by_id = ctx.policy().ignore_member_names;

  using Key = decltype(key(writer.front()));
  // `writer.front()` in the alias above is only used for its type and never evaluated, so a writer
  // without members needs no special case. Name keys are views into the writer's members, which
  // must stay unchanged while the map lives.
  std::unordered_map<Key, std::size_t> writer_index;
  writer_index.reserve(writer.size());
  // When two writer members share a key, the later index replaces the earlier one.
  for (std::size_t i = 0; i < writer.size(); ++i) writer_index.insert_or_assign(key(writer[i]), i);

  Steps steps;
  // The order of the checks decides which reason is reported for a member: absence first, then
  // place or id, then type, then the key flag.
  for (std::size_t i = 0; i < reader.size(); ++i) {
    const Member& r = reader[i];
    // The label is either a reference to the member's own name or a fresh hash text. A const
    // reference avoids copying the first and keeps the second alive for the whole iteration.
    const auto& path = label(r);
    const auto found = writer_index.find(key(r));
    if (found == writer_index.end()) {
      // Only an appendable body may end before the reader's optional members.
      const bool may_be_absent =
          !sequential || (extensibility == ExtensibilityKind::Appendable && i >= writer.size());
      // Say an appendable writer has two members. A reader's optional third member has i = 2, past
      // the writer's end, so it may be absent. An optional member at i = 1 that the writer lacks
      // still fails, because another member stands at its place.
      if (may_be_absent && (r.common.member_flags.value & MemberFlag::kOptional) != 0) continue;
      return TypeCompatibility::incompatible({Reason::MissingMember{path, r.common.member_id}});
    }
    const Member& w = writer[found->second];
    // With writer members a, b, c and reader members a, c, the reader's c has i = 1 but is found
    // at 2, so the answer names positions 2 and 1.
    if (sequential && found->second != i) {
      return element_mismatch(path, position_text(found->second), position_text(i));
    }
    // A mutable body names its members by id: a member matched by name must keep its id.
    if (!sequential && !matched_by_id && w.common.member_id != r.common.member_id) {
      return element_mismatch(path, member_id_text(w.common.member_id),
                              member_id_text(r.common.member_id));
    }
    // When this type is unresolved the key check below still runs, so a key mismatch on the same
    // member is reported in preference to `Unresolved`.
    if (auto element = compare_element(ctx, w.common.member_type_id, r.common.member_type_id, path);
        steps.failed(element)) {
      return element;
    }
    // Masking leaves only the key bit: both sides being keys, or neither, passes whatever the
    // other flag bits are.
    if ((w.common.member_flags.value & MemberFlag::kKey) !=
        (r.common.member_flags.value & MemberFlag::kKey)) {
      return TypeCompatibility::incompatible({Reason::KeyMismatch{path}});
    }
  }

  // A final body has no length: members the reader does not read would be taken for what
  // follows the struct.
  if (ctx.policy().prevent_type_widening || extensibility == ExtensibilityKind::Final) {
    std::unordered_set<Key> reader_keys;
    reader_keys.reserve(reader.size());
    for (const Member& r : reader) reader_keys.insert(key(r));
    Reason::ExtraWriterMembers extra;
    // The list is walked to its end before answering, so the reason names the extra members
    // together and not just the first.
    for (const Member& w : writer) {
      if (!reader_keys.contains(key(w))) extra.members.emplace_back(label(w));
    }
    if (!extra.members.empty()) return TypeCompatibility::incompatible({std::move(extra)});
  }
  return steps.result();
}

// Bytes a literal's value takes: bounds up to 8 give 1, bounds 9 to 16 give 2, larger ones give 4.
std::size_t enum_width(std::uint16_t bit_bound) {
  return bit_bound <= 8 ? 1 : bit_bound <= 16 ? 2 : 4;
}

// Compares two enumerations of one form; literals are matched by `key`, named by `label`.
template <class Enum, class KeyFn, class LabelFn>
TypeCompatibility compare_enums(const Enum& writer, const Enum& reader, KeyFn key, LabelFn label) {
  // The value is written in the width its bit bound gives.
  const std::uint16_t writer_bound = writer.header.common.bit_bound;
  const std::uint16_t reader_bound = reader.header.common.bit_bound;
  // Widths decide, but the failure shows the bounds. Bounds 17 and 32 both give 4 bytes and pass;
  // 8 and 9 give 1 and 2 and fail.
  if (enum_width(writer_bound) != enum_width(reader_bound)) {
    return fail(
        {fmt::format("bit_bound {}", writer_bound), fmt::format("bit_bound {}", reader_bound)});
  }
  using Key = decltype(key(writer.literal_seq.front()));
  std::unordered_map<Key, std::int32_t> writer_values;
  writer_values.reserve(writer.literal_seq.size());
  for (const auto& w : writer.literal_seq) writer_values.insert_or_assign(key(w), w.common.value);
  // The loop walks the reader's literals, so a literal that only the writer has causes no failure.
  for (const auto& r : reader.literal_seq) {
    if ((r.common.flags.value & 1) != 0) continue;  // the reader's default literal
    const auto found = writer_values.find(key(r));
    if (found == writer_values.end()) {
      // The reason's id is unsigned, so a negative literal value wraps: -1 is reported as
      // 4294967295.
      return TypeCompatibility::incompatible(
          {Reason::MissingMember{label(r), static_cast<std::uint32_t>(r.common.value)}});
    }
    if (found->second != r.common.value) {
      return element_mismatch(label(r), enum_value_text(found->second),
                              enum_value_text(r.common.value));
    }
  }
  // Literals refer to no other types, so nothing can be unresolved and no `Steps` is needed.
  return TypeCompatibility::compatible();
}

// Takes the labels by value, so the sort works on a copy and the type object keeps its declared
// order.
std::vector<std::int32_t> sorted(std::vector<std::int32_t> labels) {
  std::sort(labels.begin(), labels.end());
  return labels;
}

std::string labels_text(const std::vector<std::int32_t>& labels) {
  return fmt::format("labels [{}]", fmt::join(labels, ", "));
}

TypeCompatibility compare_unions(CompatibilityContext& ctx, const CompleteUnionType& writer,
                                 const CompleteUnionType& reader) {
  if (auto mismatch = compare_extensibility(writer.union_flags, reader.union_flags)) {
    return *mismatch;
  }
  Steps steps;
  // The labels compared below are values of the discriminator, so its type is settled first.
  if (auto discriminator = compare_element(ctx, writer.discriminator.type_id,
                                           reader.discriminator.type_id, "__discriminator");
      steps.failed(discriminator)) {
    return discriminator;
  }
  std::unordered_map<std::string_view, const CompleteUnionMember*> by_name;
  by_name.reserve(writer.member_seq.size());
  // The map holds views of the writer's names and addresses of its members, so the writer must not
  // change during this call. Of two members with one name the later counts.
  for (const auto& w : writer.member_seq) by_name.insert_or_assign(w.detail.name, &w);
  for (const auto& r : reader.member_seq) {
    if ((r.common.member_flags.value & MemberFlag::kDefault) != 0) continue;
    const auto found = by_name.find(r.detail.name);
    if (found == by_name.end()) {
      return TypeCompatibility::incompatible(
          {Reason::MissingMember{r.detail.name, r.common.member_id}});
    }
    const CompleteUnionMember& w = *found->second;
    // The discriminator selects the member: the same member must answer the same labels.
    const auto writer_labels = sorted(w.common.label_seq);
    const auto reader_labels = sorted(r.common.label_seq);
    // Order does not matter after sorting: [2, 1] against [1, 2] passes, while [1, 2] against [1]
    // fails.
    if (writer_labels != reader_labels) {
      return element_mismatch(r.detail.name, labels_text(writer_labels),
                              labels_text(reader_labels));
    }
    if (auto element =
            compare_element(ctx, w.common.member_type_id, r.common.member_type_id, r.detail.name);
        steps.failed(element)) {
      return element;
    }
  }
  return steps.result();
}

}  // namespace

TypeCompatibility compare_minimal_type_objects(CompatibilityContext& ctx,
                                               const MinimalTypeObject& writer,
                                               const MinimalTypeObject& reader) {
  // Once the indexes agree, `std::get` on the reader cannot throw in the branches below.
  if (writer.index() != reader.index()) return kind_mismatch(writer, reader);
  if (const auto* w = std::get_if<MinimalStructType>(&writer)) {
    const auto& r = std::get<MinimalStructType>(reader);
    const bool by_id = ctx.policy().ignore_member_names;
    // The id and the name hash are both integers, so one lambda can choose between them at run
    // time. The label stays the name hash even when members are matched by id.
    return compare_struct_members(
        ctx, w->struct_flags, w->member_seq, r.struct_flags, r.member_seq,
        [by_id](const MinimalStructMember& m) { return by_id ? m.common.member_id : m.name_hash; },
        [](const MinimalStructMember& m) { return hash_text(m.name_hash); });
  }
  if (const auto* w = std::get_if<MinimalEnumeratedType>(&writer)) {
    return compare_enums(
        *w, std::get<MinimalEnumeratedType>(reader),
        [](const MinimalEnumeratedLiteral& l) { return l.name_hash; },
        [](const MinimalEnumeratedLiteral& l) { return hash_text(l.name_hash); });
  }
  // Both sides hold the same kind here, but one that is neither a struct nor an enumeration.
  return kind_mismatch(writer, reader);
}

TypeCompatibility compare_complete_type_objects(CompatibilityContext& ctx,
                                                const CompleteTypeObject& writer,
                                                const CompleteTypeObject& reader) {
  if (writer.index() != reader.index()) return kind_mismatch(writer, reader);
  if (const auto* w = std::get_if<CompleteStructType>(&writer)) {
    const auto& r = std::get<CompleteStructType>(reader);
    // Without the spelled-out return type the lambda would return a copy of the name on each call.
    const auto name = [](const CompleteStructMember& m) -> const std::string& {
      return m.detail.name;
    };
    // Matching by the decimal text of the id is matching by the id.
    if (ctx.policy().ignore_member_names) {
      // Unlike the minimal form this needs a call of its own: an id and a name have different
      // types, and a lambda has one return type. Failures still show the member's name.
      return compare_struct_members(
          ctx, w->struct_flags, w->member_seq, r.struct_flags, r.member_seq,
          [](const CompleteStructMember& m) { return m.common.member_id; }, name);
    }
    return compare_struct_members(
        ctx, w->struct_flags, w->member_seq, r.struct_flags, r.member_seq,
        [](const CompleteStructMember& m) { return std::string_view(m.detail.name); }, name);
  }
  if (const auto* w = std::get_if<CompleteEnumeratedType>(&writer)) {
    const auto name = [](const CompleteEnumeratedLiteral& l) -> const std::string& {
      return l.detail.name;
    };
    return compare_enums(
        *w, std::get<CompleteEnumeratedType>(reader),
        [](const CompleteEnumeratedLiteral& l) { return std::string_view(l.detail.name); }, name);
  }
  if (const auto* w = std::get_if<CompleteUnionType>(&writer)) {
    return compare_unions(ctx, *w, std::get<CompleteUnionType>(reader));
  }
  return kind_mismatch(writer, reader);
}

}  // namespace zorvane::xtypes
