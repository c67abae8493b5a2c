/*
 * Renders type objects and their parts as one-line text for debugging. The `debug_string`
 * overloads name a record's fields and pass them to `record`, which formats each value with
 * `show`; `show` handles scalars, strings, optionals and vectors itself and returns to
 * `debug_string` for other types. This mutual recursion walks the whole tree, from a `TypeObject`
 * down to its identifiers and annotations. Variants are labelled by looking up their index in name
 * tables, so those tables depend on the order of the alternatives. The functions keep no state
 * between calls.
 */
#include "xtypes/type_object_debug.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/debug_format.hpp"
#include "xtypes/type_object_v1.hpp"

namespace zorvane::xtypes {
namespace {

// These flags are false by default and true through the partial specializations. `show` uses them
// to recognize a container whatever its element type.
template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
template <class T>
inline constexpr bool kIsVector = false;
template <class T>
inline constexpr bool kIsVector<std::vector<T>> = true;

// A character as a single-quoted literal, escaped like `common::quoted_literal`.
std::string char_literal(std::uint32_t c) {
  switch (c) {
    case '\'':
      return "'\\''";
    case '\\':
      return "'\\\\'";
    case '\n':
      return "'\\n'";
    case '\r':
      return "'\\r'";
    case '\t':
      return "'\\t'";
    case '\0':
      return "'\\0'";
    default:
      if (c >= 0x20 && c < 0x7f) return fmt::format("'{}'", static_cast<char>(c));
      // Doubled braces are literal braces to fmt, so the three on either side are one printed
      // brace and one belonging to the placeholder.
      return fmt::format("'\\u{{{:x}}}'", c);
  }
}

// Floats keep a fraction part so that they read as floats: 1.0, not 1.
template <class F>
std::string debug_float_text(F v) {
  std::string text = fmt::format("{}", v);
  // Text made up of digits and a minus sign alone gets the suffix, so -3 becomes -3.0. Text with a
  // point, an exponent or letters, such as 0.5, 1e+20, inf or nan, is left as it is.
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

// The order of the tests matters. bool, char and char16_t are integral types too, so they must be
// caught before the integral branch, where a char would lose its quotes and escapes. An unsigned
// 8-bit integer does reach that branch and prints as a number.
template <class T>
std::string show(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_same_v<T, char>) {
    // Where char is signed, a byte such as 0xE9 is negative and would widen to 0xFFFFFFE9; the
    // cast to unsigned char keeps it at 0xE9.
    return char_literal(static_cast<unsigned char>(v));
  } else if constexpr (std::is_same_v<T, char16_t>) {
    return char_literal(v);
  } else if constexpr (std::is_integral_v<T>) {
    return fmt::format("{}", v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return debug_float_text(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return common::quoted_literal(v);
  } else if constexpr (kIsOptional<T>) {
    // The contained value goes through `show` again, so a present string reads Some("...") with
    // its quotes and escapes.
    return v ? "Some(" + show(*v) + ")" : "None";
  } else if constexpr (kIsVector<T>) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i != 0) out += ", ";
      out += show(v[i]);
    }
    return out + "]";
  } else {
    // A type that reaches this point needs its own `debug_string` overload, or the instantiation
    // does not compile. A new kind of field therefore needs an overload before it can appear in a
    // record.
    return debug_string(v);
  }
}

// Peels one name and value off the front and recurses on the rest, adding a comma only when more
// follow. Arguments must come in pairs: a name without a value matches no overload and fails to
// compile.
template <class T, class... Rest>
void append_fields(std::string& out, std::string_view name, const T& value, const Rest&... rest) {
  out += name;
  out += ": ";
  out += show(value);
  if constexpr (sizeof...(rest) > 0) {
    out += ", ";
    append_fields(out, rest...);
  }
}

// `Name { a: .., b: .. }` from alternating field names and values.
template <class... Fields>
std::string record(std::string_view name, const Fields&... fields) {
  std::string out(name);
  out += " { ";
  append_fields(out, fields...);
  return out + " }";
}

std::string wrap(std::string_view name, const std::string& payload) {
  return fmt::format("{}({})", name, payload);
}

// Indexed by the variant index of both the minimal and the complete form, so the two must keep
// their alternatives in this order. The lookup is unchecked; a new alternative needs a name here.
constexpr std::array<std::string_view, 6> kTypeKindNames = {"Struct", "Enum",    "Union",
                                                            "Alias",  "Bitmask", "Bitset"};

template <class Variant>
std::string type_kind_variant(const Variant& object) {
  // The label goes around the record's own text, giving for instance Struct(MinimalStructType {
  // ... }).
  return wrap(kTypeKindNames[object.index()],
              std::visit([](const auto& type) { return debug_string(type); }, object));
}

std::string_view identifier_kind_name(TypeIdentifier::Kind kind) {
  using K = TypeIdentifier::Kind;
  // There is no default label, so compilers that warn about unhandled enumerators can point out a
  // kind added later. The return after the switch catches values outside the enumeration's names.
  switch (kind) {
    case K::None:
      return "None";
    case K::Boolean:
      return "Boolean";
    case K::Byte:
      return "Byte";
    case K::Int8:
      return "Int8";
    case K::Int16:
      return "Int16";
    case K::Int32:
      return "Int32";
    case K::Int64:
      return "Int64";
    case K::Uint8:
      return "Uint8";
    case K::Uint16:
      return "Uint16";
    case K::Uint32:
      return "Uint32";
    case K::Uint64:
      return "Uint64";
    case K::Float32:
      return "Float32";
    case K::Float64:
      return "Float64";
    case K::Float128:
      return "Float128";
    case K::Char8:
      return "Char8";
    case K::Char16:
      return "Char16";
    case K::String8:
      return "String8";
    case K::String16:
      return "String16";
    case K::String8Small:
      return "String8Small";
    case K::String8Large:
      return "String8Large";
    case K::String16Small:
      return "String16Small";
    case K::String16Large:
      return "String16Large";
    case K::PlainSequenceSmall:
      return "PlainSequenceSmall";
    case K::PlainSequenceLarge:
      return "PlainSequenceLarge";
    case K::PlainArraySmall:
      return "PlainArraySmall";
    case K::PlainArrayLarge:
      return "PlainArrayLarge";
    case K::PlainMapSmall:
      return "PlainMapSmall";
    case K::PlainMapLarge:
      return "PlainMapLarge";
    case K::MinimalTypeId:
      return "MinimalTypeId";
    case K::CompleteTypeId:
      return "CompleteTypeId";
  }
  return "Unknown";
}

}  // namespace

std::string debug_string(EquivalenceKind kind) {
  switch (kind) {
    case EquivalenceKind::Minimal:
      return "Minimal";
    case EquivalenceKind::Complete:
      return "Complete";
    case EquivalenceKind::Both:
      return "Both";
  }
  // The cast to unsigned is essential. An enum is not an integral type, so `show(kind)` would call
  // this overload again and recurse without end.
  return wrap("EquivalenceKind", show(static_cast<unsigned>(kind)));
}

// Flag types print their raw value in decimal without naming single bits: a value of 5 reads
// CollectionElementFlag(5).
std::string debug_string(CollectionElementFlag flags) {
  return wrap("CollectionElementFlag", show(flags.value));
}

std::string debug_string(const PlainCollectionHeader& h) {
  return record("PlainCollectionHeader", "equiv_kind", h.equiv_kind, "element_flags",
                h.element_flags);
}

std::string debug_string(const TypeIdentifier& id) {
  using K = TypeIdentifier::Kind;
  const std::string_view name = identifier_kind_name(id.kind());
  // Small and large variants share a layout and differ only in the printed name. Elements and keys
  // are rendered through `show`, so a sequence of sequences nests its text to the same depth as
  // the type.
  switch (id.kind()) {
    case K::String8Small:
    case K::String8Large:
    case K::String16Small:
    case K::String16Large:
      return record(name, "bound", id.bound());
    case K::PlainSequenceSmall:
    case K::PlainSequenceLarge:
      return record(name, "header", id.header(), "bound", id.bound(), "element_identifier",
                    id.element());
    case K::PlainArraySmall:
    case K::PlainArrayLarge:
      return record(name, "header", id.header(), "array_bound_seq", id.array_bound_seq(),
                    "element_identifier", id.element());
    // The element is printed ahead of the key flags and the key.
    case K::PlainMapSmall:
    case K::PlainMapLarge:
      return record(name, "header", id.header(), "bound", id.bound(), "element_identifier",
                    id.element(), "key_flags", id.key_flags(), "key_identifier", id.key());
    // Hash identifiers take the parenthesized form because they carry a single value, which needs
    // no field name.
    case K::MinimalTypeId:
    case K::CompleteTypeId:
      return wrap(name, debug_string(id.hash()));
    // Kinds without parameters end here, the primitives and the plain String8 and String16 among
    // them, and print as a bare name such as Int32.
    default:
      return std::string(name);
  }
}

std::string debug_string(TypeFlag flags) { return wrap("TypeFlag", show(flags.value)); }
std::string debug_string(MemberFlag flags) { return wrap("MemberFlag", show(flags.value)); }
std::string debug_string(EnumeratedLiteralFlag flags) {
  return wrap("EnumeratedLiteralFlag", show(flags.value));
}

std::string debug_string(const AnnotationParameterValue& v) {
  // Position is what matters in this table. The writer's tag is the same index plus one, so
  // EnumValue at index 14 corresponds to tag 15. An integer 7 held at index 2 reads Int16Value(7).
  static constexpr std::array<std::string_view, 15> kNames = {
      "BooleanValue", "ByteValue",  "Int16Value",  "Uint16Value",  "Int32Value",
      "Uint32Value",  "Int64Value", "Uint64Value", "Float32Value", "Float64Value",
      "CharValue",    "WcharValue", "StringValue", "WstringValue", "EnumValue"};
  return wrap(kNames[v.value.index()], std::visit([](const auto& x) { return show(x); }, v.value));
}

// Printed as an unnamed pair rather than a named record, so `param_seq` below reads as a list of
// pairs: [(hash, value), (hash, value)].
std::string debug_string(const AppliedAnnotationParameter& p) {
  return fmt::format("({}, {})", show(p.paramname_hash), show(p.value));
}

std::string debug_string(const AppliedAnnotation& a) {
  return record("AppliedAnnotation", "annotation_typeid", a.annotation_typeid, "param_seq",
                a.param_seq);
}

// The text reflects memory, not the byte form. An optional holding this record with nothing set
// prints as Some(...), whereas the classic writer sends it as absent, so text taken before writing
// and after reading back can differ.
std::string debug_string(const AppliedBuiltinTypeAnnotations& a) {
  return record("AppliedBuiltinTypeAnnotations", "verbatim", a.verbatim, "nested", a.nested,
                "data_representation", a.data_representation);
}

std::string debug_string(const AppliedBuiltinMemberAnnotations& a) {
  return record("AppliedBuiltinMemberAnnotations", "unit", a.unit, "min", a.min, "max", a.max,
                "hash_id", a.hash_id);
}

std::string debug_string(const CompleteTypeDetail& d) {
  return record("CompleteTypeDetail", "type_name", d.type_name, "ann_builtin", d.ann_builtin,
                "ann_custom", d.ann_custom);
}

std::string debug_string(const CompleteMemberDetail& d) {
  return record("CompleteMemberDetail", "name", d.name, "ann_builtin", d.ann_builtin, "ann_custom",
                d.ann_custom);
}

std::string debug_string(const CommonStructMember& m) {
  return record("CommonStructMember", "member_id", m.member_id, "member_flags", m.member_flags,
                "member_type_id", m.member_type_id);
}

// `label_seq` goes through the vector branch of `show`, so labels 1 and 2 read [1, 2] and a member
// without labels shows [].
std::string debug_string(const CommonUnionMember& m) {
  return record("CommonUnionMember", "member_id", m.member_id, "member_flags", m.member_flags,
                "member_type_id", m.member_type_id, "label_seq", m.label_seq);
}

std::string debug_string(const CommonDiscriminatorMember& m) {
  return record("CommonDiscriminatorMember", "member_flags", m.member_flags, "type_id", m.type_id);
}

std::string debug_string(const CommonEnumeratedLiteral& l) {
  return record("CommonEnumeratedLiteral", "value", l.value, "flags", l.flags);
}

std::string debug_string(const CommonEnumeratedHeader& h) {
  return record("CommonEnumeratedHeader", "bit_bound", h.bit_bound);
}

std::string debug_string(const CommonBitflag& f) {
  return record("CommonBitflag", "position", f.position, "flags", f.flags);
}

std::string debug_string(const CommonBitfield& f) {
  return record("CommonBitfield", "position", f.position, "flags", f.flags, "bitcount", f.bitcount,
                "holder_type", f.holder_type);
}

std::string debug_string(const CommonAliasBody& b) {
  return record("CommonAliasBody", "related_flags", b.related_flags, "related_type",
                b.related_type);
}

std::string debug_string(const MinimalStructHeader& h) {
  return record("MinimalStructHeader", "base_type", h.base_type);
}
// The shared part is not flattened: it appears as a nested CommonStructMember { ... } under
// `common`. The other member, literal, flag and bitfield records follow the same pattern.
std::string debug_string(const MinimalStructMember& m) {
  return record("MinimalStructMember", "common", m.common, "name_hash", m.name_hash);
}
std::string debug_string(const MinimalStructType& t) {
  return record("MinimalStructType", "struct_flags", t.struct_flags, "header", t.header,
                "member_seq", t.member_seq);
}
std::string debug_string(const MinimalEnumeratedHeader& h) {
  return record("MinimalEnumeratedHeader", "common", h.common);
}
std::string debug_string(const MinimalEnumeratedLiteral& l) {
  return record("MinimalEnumeratedLiteral", "common", l.common, "name_hash", l.name_hash);
}
std::string debug_string(const MinimalEnumeratedType& t) {
  return record("MinimalEnumeratedType", "enum_flags", t.enum_flags, "header", t.header,
                "literal_seq", t.literal_seq);
}
std::string debug_string(const MinimalUnionMember& m) {
  return record("MinimalUnionMember", "common", m.common, "name_hash", m.name_hash);
}
// The minimal union has no header to show, and neither do the minimal alias and bitset; their
// complete counterparts below print one.
std::string debug_string(const MinimalUnionType& t) {
  return record("MinimalUnionType", "union_flags", t.union_flags, "discriminator", t.discriminator,
                "member_seq", t.member_seq);
}
std::string debug_string(const MinimalAliasType& t) {
  return record("MinimalAliasType", "alias_flags", t.alias_flags, "body", t.body);
}
std::string debug_string(const MinimalBitflag& f) {
  return record("MinimalBitflag", "common", f.common, "name_hash", f.name_hash);
}
std::string debug_string(const MinimalBitmaskType& t) {
  return record("MinimalBitmaskType", "bitmask_flags", t.bitmask_flags, "header", t.header,
                "flag_seq", t.flag_seq);
}
std::string debug_string(const MinimalBitfield& f) {
  return record("MinimalBitfield", "common", f.common, "name_hash", f.name_hash);
}
std::string debug_string(const MinimalBitsetType& t) {
  return record("MinimalBitsetType", "bitset_flags", t.bitset_flags, "field_seq", t.field_seq);
}

std::string debug_string(const CompleteStructHeader& h) {
  return record("CompleteStructHeader", "base_type", h.base_type, "detail", h.detail);
}
// Complete members carry a `detail` record with the name and annotations where the minimal ones
// show a `name_hash`.
std::string debug_string(const CompleteStructMember& m) {
  return record("CompleteStructMember", "common", m.common, "detail", m.detail);
}
std::string debug_string(const CompleteStructType& t) {
  return record("CompleteStructType", "struct_flags", t.struct_flags, "header", t.header,
                "member_seq", t.member_seq);
}
std::string debug_string(const CompleteEnumeratedHeader& h) {
  return record("CompleteEnumeratedHeader", "common", h.common, "detail", h.detail);
}
std::string debug_string(const CompleteEnumeratedLiteral& l) {
  return record("CompleteEnumeratedLiteral", "common", l.common, "detail", l.detail);
}
std::string debug_string(const CompleteEnumeratedType& t) {
  return record("CompleteEnumeratedType", "enum_flags", t.enum_flags, "header", t.header,
                "literal_seq", t.literal_seq);
}
std::string debug_string(const CompleteUnionMember& m) {
  return record("CompleteUnionMember", "common", m.common, "detail", m.detail);
}
// The discriminator comes before the header here, so the field order differs from that of the
// complete struct, whose header follows the flags directly.
std::string debug_string(const CompleteUnionType& t) {
  return record("CompleteUnionType", "union_flags", t.union_flags, "discriminator", t.discriminator,
                "header", t.header, "member_seq", t.member_seq);
}
std::string debug_string(const CompleteAliasType& t) {
  return record("CompleteAliasType", "alias_flags", t.alias_flags, "header", t.header, "body",
                t.body);
}
std::string debug_string(const CompleteBitflag& f) {
  return record("CompleteBitflag", "common", f.common, "detail", f.detail);
}
std::string debug_string(const CompleteBitmaskType& t) {
  return record("CompleteBitmaskType", "bitmask_flags", t.bitmask_flags, "header", t.header,
                "flag_seq", t.flag_seq);
}
std::string debug_string(const CompleteBitfield& f) {
  return record("CompleteBitfield", "common", f.common, "detail", f.detail);
}
std::string debug_string(const CompleteBitsetType& t) {
  return record("CompleteBitsetType", "bitset_flags", t.bitset_flags, "header", t.header,
                "field_seq", t.field_seq);
}

// Both forms are variants over the six type kinds and share one helper; the record name inside the
// label tells minimal from complete.
std::string debug_string(const MinimalTypeObject& object) { return type_kind_variant(object); }
std::string debug_string(const CompleteTypeObject& object) { return type_kind_variant(object); }

// Adds the outermost label, so a full object reads Minimal(Struct(MinimalStructType { ... })). The
// label comes from `is_minimal()` and the contents from the held alternative.
std::string debug_string(const TypeObject& object) {
  return wrap(object.is_minimal() ? "Minimal" : "Complete",
              std::visit([](const auto& o) { return debug_string(o); }, object.value));
}

// Shows the stored fields as they are; `raw` is printed without being interpreted, even though
// `little_endian` stands beside it.
std::string debug_string(const TypeObjectV1& o) {
  return record("TypeObjectV1", "raw", o.raw, "little_endian", o.little_endian, "type_names",
                o.type_names);
}

}  // namespace zorvane::xtypes
