/*
 * Renders dynamic types and their descriptors as text for people to read. The `debug_string`
 * overloads call one another from the outside in: a type prints its kind, a kind its descriptor, a
 * descriptor its members, and a member the kind of its own type. Formatting is left to a few
 * helpers: `record` joins named fields, `field_text` renders single values and lists, and
 * `show_map` prints lookup maps in key order. The descent ends at primitives, strings, external
 * types and references, the last shown by name alone. No state is kept between calls.
 */
#include "xtypes/dynamic_type_debug.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "common/debug_format.hpp"
#include "xtypes/type_object_debug.hpp"

namespace zorvane::xtypes {
namespace {

// Integers must not be passed to `field_text`: they would convert to bool and print as true or
// false. That is why ids, positions and counts go through `fmt::format` instead.
std::string field_text(bool v) { return v ? "true" : "false"; }
std::string field_text(const SharedName& name) { return common::quoted_literal(name.view()); }
std::string field_text(const std::string& text) { return common::quoted_literal(text); }
std::string field_text(const std::optional<std::uint32_t>& bound) {
  // An absent bound and a bound of zero stay distinct: the first prints None, the second Some(0).
  return bound ? fmt::format("Some({})", *bound) : "None";
}
template <class T>
std::string field_text(const std::vector<T>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != 0) out += ", ";
    // Integers have no `debug_string`, so they are formatted directly: dimensions 2 and 3 give [2,
    // 3]. Other element types recurse through their own overload, and an empty list gives [].
    if constexpr (std::is_integral_v<T>) {
      out += fmt::format("{}", list[i]);
    } else {
      out += debug_string(list[i]);
    }
  }
  return out + "]";
}
// Returns a view into the map's own key, valid only while the map lives; `show_map` uses it within
// a single call.
std::string_view sort_key(const SharedName& name) { return name.view(); }
std::string_view sort_key(const std::string& name) { return name; }
// 64 signed bits hold both unsigned member ids and signed enum values unchanged, so -1 sorts
// before 0 and 4294967295 stays the largest id.
std::int64_t sort_key(std::int64_t id) { return id; }
std::string show_key(std::string_view name) { return common::quoted_literal(name); }
std::string show_key(std::int64_t id) { return fmt::format("{}", id); }

// A name or id map, sorted by key so the text does not depend on hashing.
template <class Map>
std::string show_map(const Map& map) {
  using Key = decltype(sort_key(map.begin()->first));
  // `Key` comes from an unevaluated decltype, so `begin` is never really dereferenced and an empty
  // map simply prints {}.
  std::vector<std::pair<Key, std::size_t>> entries;
  for (const auto& [key, index] : map) entries.emplace_back(sort_key(key), index);
  // Numbers sort by value, 2 before 10, but names sort character by character, so a10 comes before
  // a2.
  std::sort(entries.begin(), entries.end());
  std::string out = "{";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i != 0) out += ", ";
    out += fmt::format("{}: {}", show_key(entries[i].first), entries[i].second);
  }
  return out + "}";
}

using Fields = std::vector<std::pair<std::string_view, std::string>>;

// A string kind bounded to 8 comes out as String { bound: Some(8) }. Field names are held as
// views, which works because the callers pass literals.
std::string record(std::string_view name, const Fields& fields) {
  std::string out(name);
  out += " { ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) out += ", ";
    out += fmt::format("{}: {}", fields[i].first, fields[i].second);
  }
  return out + " }";
}

// Structure and union members share their first and last fields.
template <class M>
std::string member_record(std::string_view name, const M& m, Fields middle) {
  Fields fields = {{"name", field_text(m.name)},
                   {"member_id", fmt::format("{}", m.member_id)},
                   {"member_type", debug_string(m.member_type)}};
  // The fields special to one kind of member land between the shared ones, so a structure member
  // reads name, member_id, member_type, is_key, is_optional, is_must_understand, index. Its slot
  // is not shown.
  fields.insert(fields.end(), middle.begin(), middle.end());
  fields.emplace_back("is_must_understand", field_text(m.is_must_understand));
  fields.emplace_back("index", fmt::format("{}", m.index));
  return record(name, fields);
}

// Indexed by the numeric value of `PrimitiveKind`, so the names must stand in the order of its
// enumerators, and a new enumerator needs its name at the same place.
constexpr std::array<std::string_view, 15> kPrimitiveNames = {
    "Boolean", "Byte",   "Int8",    "Int16",   "Int32",    "Int64", "Uint8", "Uint16",
    "Uint32",  "Uint64", "Float32", "Float64", "Float128", "Char8", "Char16"};

}  // namespace

std::string debug_string(PrimitiveKind kind) {
  // The index is not checked, so the kind must have a value below 15.
  return std::string(kPrimitiveNames[static_cast<std::size_t>(kind)]);
}

std::string debug_string(const DynamicTypeKind& kind) {
  using Tag = DynamicTypeKind::Tag;
  // Each case asks `get_if` for the very tag just matched, which is why the results are
  // dereferenced without a null test.
  switch (kind.tag()) {
    case Tag::Primitive:
      return "Primitive(" + debug_string(*kind.get_if<Tag::Primitive>()) + ")";
    case Tag::String:
      return record("String", {{"bound", field_text(kind.get_if<Tag::String>()->bound)}});
    case Tag::WString:
      return record("WString", {{"bound", field_text(kind.get_if<Tag::WString>()->bound)}});
    case Tag::Struct:
      return "Struct(" + debug_string(*kind.get_if<Tag::Struct>()) + ")";
    case Tag::Enum:
      return "Enum(" + debug_string(*kind.get_if<Tag::Enum>()) + ")";
    case Tag::Union:
      return "Union(" + debug_string(*kind.get_if<Tag::Union>()) + ")";
    case Tag::Bitmask:
      return "Bitmask(" + debug_string(*kind.get_if<Tag::Bitmask>()) + ")";
    case Tag::Bitset:
      return "Bitset(" + debug_string(*kind.get_if<Tag::Bitset>()) + ")";
    // Element types are printed in full, so containers nest: a sequence of Int32 bounded to 10
    // gives Sequence { element_type: Primitive(Int32), bound: Some(10) }.
    case Tag::Sequence: {
      const auto& s = *kind.get_if<Tag::Sequence>();
      return record("Sequence", {{"element_type", debug_string(*s.element_type)},
                                 {"bound", field_text(s.bound)}});
    }
    case Tag::Array: {
      const auto& a = *kind.get_if<Tag::Array>();
      return record("Array", {{"element_type", debug_string(*a.element_type)},
                              {"dimensions", field_text(a.dimensions)}});
    }
    case Tag::Map: {
      const auto& m = *kind.get_if<Tag::Map>();
      return record("Map", {{"key_type", debug_string(*m.key_type)},
                            {"value_type", debug_string(*m.value_type)},
                            {"bound", field_text(m.bound)}});
    }
    case Tag::ExternalType:
      return record(
          "ExternalType",
          {{"type_identifier", debug_string(kind.get_if<Tag::ExternalType>()->type_identifier)}});
    case Tag::TypeRef:
      return "TypeRef(" + field_text(kind.get_if<Tag::TypeRef>()->type->type_name()) + ")";
  }
  // Reached only when the tag is none of the enumerators handled above.
  return "";
}

std::string debug_string(const MemberDescriptor& m) {
  return member_record(
      "MemberDescriptor", m,
      {{"is_key", field_text(m.is_key)}, {"is_optional", field_text(m.is_optional)}});
}

std::string debug_string(const StructDescriptor& d) {
  // The maps show positions in `members`. When two members share a name, `member_by_name` has
  // fewer entries than the list, and the entry points to the later one.
  return record("StructDescriptor", {{"members", field_text(d.members)},
                                     {"member_by_name", show_map(d.member_by_name)},
                                     {"member_by_id", show_map(d.member_by_id)}});
}

std::string debug_string(const EnumLiteralDescriptor& l) {
  return record("EnumLiteralDescriptor", {{"name", field_text(l.name)},
                                          {"value", fmt::format("{}", l.value)},
                                          {"is_default", field_text(l.is_default)},
                                          {"index", fmt::format("{}", l.index)}});
}

std::string debug_string(const EnumDescriptor& d) {
  return record("EnumDescriptor", {{"literals", field_text(d.literals)},
                                   {"literal_by_name", show_map(d.literal_by_name)},
                                   {"literal_by_value", show_map(d.literal_by_value)},
                                   {"bit_bound", fmt::format("{}", d.bit_bound)}});
}

std::string debug_string(const UnionMemberDescriptor& m) {
  // Labels print in their stored order, and a member without labels shows [].
  return member_record(
      "UnionMemberDescriptor", m,
      {{"labels", field_text(m.labels)}, {"is_default", field_text(m.is_default)}});
}

std::string debug_string(const UnionDescriptor& d) {
  return record("UnionDescriptor", {{"discriminator_type", debug_string(*d.discriminator_type)},
                                    {"members", field_text(d.members)},
                                    {"member_by_id", show_map(d.member_by_id)}});
}

std::string debug_string(const BitflagDescriptor& f) {
  return record("BitflagDescriptor",
                {{"name", field_text(f.name)}, {"position", fmt::format("{}", f.position)}});
}

std::string debug_string(const BitmaskDescriptor& d) {
  return record("BitmaskDescriptor",
                {{"bit_bound", fmt::format("{}", d.bit_bound)}, {"flags", field_text(d.flags)}});
}

std::string debug_string(const BitfieldDescriptor& f) {
  return record("BitfieldDescriptor", {{"name", field_text(f.name)},
                                       {"position", fmt::format("{}", f.position)},
                                       {"bitcount", fmt::format("{}", f.bitcount)}});
}

std::string debug_string(const BitsetDescriptor& d) {
  // The width is printed as stored, not recomputed from the fields.
  return record("BitsetDescriptor", {{"fields", field_text(d.fields)},
                                     {"total_bits", fmt::format("{}", d.total_bits)}});
}

std::string debug_string(const DynamicType& t) {
  // Not a plain read: for a type built without an identifier, `type_identifier` computes and
  // stores the hash on the first call, so printing can trigger that work.
  return record("DynamicType", {{"type_name", field_text(t.type_name())},
                                {"kind", debug_string(t.kind())},
                                {"extensibility", std::string(to_string(t.extensibility()))},
                                {"type_identifier", debug_string(t.type_identifier())},
                                {"type_object", debug_string(t.type_object())}});
}

}  // namespace zorvane::xtypes
