#pragma once

// The parsed form of an XML type-definition document: what the parser hands to the checks and
// the type-object conversion, and nothing else. Plain data with value equality.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "xtypes/indirect.hpp"

namespace zorvane::config::xml {

// `Boolean` to `UInt64` are the integral kinds.
enum class XmlPrimitive : std::uint8_t {
  Boolean,
  Byte,
  Int8,
  Int16,
  Int32,
  Int64,
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  Float32,
  Float64,
  Float128,
  Char8,
  Char16,
};

constexpr bool is_integral(XmlPrimitive p) { return p <= XmlPrimitive::UInt64; }
constexpr bool is_floating(XmlPrimitive p) {
  return p >= XmlPrimitive::Float32 && p <= XmlPrimitive::Float128;
}
// The kind a "type" attribute names ("long" is `Int32`); none for any other text.
std::optional<XmlPrimitive> primitive_by_spelling(std::string_view spelling);

// A bound of at least 1, or none (unbounded).
struct XmlBound {
  std::optional<std::uint32_t> count{};
  static XmlBound unbounded() { return {}; }
  static XmlBound bounded(std::uint32_t n) { return {n}; }
  friend bool operator==(const XmlBound&, const XmlBound&) = default;
};

struct XmlTypeSpec;

struct XmlStringSpec {
  XmlBound bound{};
  friend bool operator==(const XmlStringSpec&, const XmlStringSpec&) = default;
};
struct XmlWStringSpec {
  XmlBound bound{};
  friend bool operator==(const XmlWStringSpec&, const XmlWStringSpec&) = default;
};
struct XmlSequenceSpec {
  XmlBound bound{};
  xtypes::Indirect<XmlTypeSpec> element;
  friend bool operator==(const XmlSequenceSpec&, const XmlSequenceSpec&) = default;
};
// Dimensions in the order written, each at least 1, never empty.
struct XmlArraySpec {
  std::vector<std::uint32_t> dimensions{};
  xtypes::Indirect<XmlTypeSpec> element;
  friend bool operator==(const XmlArraySpec&, const XmlArraySpec&) = default;
};
struct XmlMapSpec {
  XmlBound bound{};
  xtypes::Indirect<XmlTypeSpec> key;
  xtypes::Indirect<XmlTypeSpec> value;
  friend bool operator==(const XmlMapSpec&, const XmlMapSpec&) = default;
};
// A type named as written (qualified or relative) until the checks qualify it.
struct XmlNamedSpec {
  static constexpr std::uint32_t kNotInDocument = 0xFFFFFFFF;
  std::string name{};
  // Which of the document's definitions the checks resolved the name to (its index), else
  // `kNotInDocument`: a later step reads it instead of looking the name up again. A
  // by-product of one load, not part of the type.
  std::uint32_t definition = kNotInDocument;
  // The qualified name of that definition, a view of its own name (the definitions outlive
  // the references into them), so the written name need not be rewritten; empty while
  // unresolved, and for a name the checks qualify in place (one only the registry holds).
  std::string_view qualified{};
  std::string_view qualified_name() const { return qualified.empty() ? name : qualified; }
  // Two references to one type are equal however they were written.
  friend bool operator==(const XmlNamedSpec& a, const XmlNamedSpec& b) {
    return a.qualified_name() == b.qualified_name();
  }
};

// A type where it is used: member, typedef target, discriminator, bitfield holder, map key.
// The parser nests at most an array of a sequence, or a map's key and value, one level deep;
// flattened typedefs nest further, up to `kMaxXmlTypeNesting`.
struct XmlTypeSpec {
  enum class Kind : std::uint8_t { Primitive, String, WString, Sequence, Array, Map, Named };
  std::variant<XmlPrimitive, XmlStringSpec, XmlWStringSpec, XmlSequenceSpec, XmlArraySpec,
               XmlMapSpec, XmlNamedSpec>
      value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  // The referenced name of a `Named` type, else null.
  const std::string* named() const {
    const auto* n = std::get_if<XmlNamedSpec>(&value);
    return n ? &n->name : nullptr;
  }
  // The reference of a `Named` type, else null.
  const XmlNamedSpec* reference() const { return std::get_if<XmlNamedSpec>(&value); }
  friend bool operator==(const XmlTypeSpec&, const XmlTypeSpec&) = default;
};

// What a union may be discriminated by: an integral kind, a character, or a named type (which
// the checks require to be an enumeration where a label names an enumerator).
bool is_valid_discriminator(const XmlTypeSpec& spec);

// Deeper nesting of collections is refused: it is what the type identifiers allow.
inline constexpr std::size_t kMaxXmlTypeNesting = 64;

enum class XmlExtensibility : std::uint8_t { Final, Appendable, Mutable };
enum class XmlAutoId : std::uint8_t { Sequential, Hash };
enum class XmlTryConstruct : std::uint8_t { Discard, UseDefault, Trim };

struct XmlMember {
  std::string name{};
  XmlTypeSpec type_spec{};
  std::optional<std::uint32_t> id{};    // at most 0x0FFFFFFF
  std::optional<std::string> hashid{};  // may be empty; never with `id`
  bool key = false;
  bool optional = false;
  bool external = false;
  bool must_understand = false;
  XmlTryConstruct try_construct = XmlTryConstruct::Discard;
  friend bool operator==(const XmlMember&, const XmlMember&) = default;
};

struct XmlStructDef {
  std::string name{};
  std::optional<std::string> base_type{};
  std::vector<XmlMember> members{};
  XmlExtensibility extensibility = XmlExtensibility::Appendable;
  XmlAutoId autoid = XmlAutoId::Sequential;
  bool nested = false;
  // Bit 0 XCDR, bit 1 XML, bit 2 XCDR2; never 0 when present.
  std::optional<std::uint16_t> data_representation{};
  friend bool operator==(const XmlStructDef&, const XmlStructDef&) = default;
};

struct XmlEnumerator {
  std::string name{};
  std::optional<std::int32_t> value{};  // absent: the previous value plus one
  bool default_literal = false;
  friend bool operator==(const XmlEnumerator&, const XmlEnumerator&) = default;
};
struct XmlEnumDef {
  std::string name{};
  std::uint16_t bit_bound = 32;
  std::vector<XmlEnumerator> enumerators{};
  friend bool operator==(const XmlEnumDef&, const XmlEnumDef&) = default;
};

struct XmlTypedefDef {
  std::string name{};
  XmlTypeSpec type_spec{};
  friend bool operator==(const XmlTypedefDef&, const XmlTypedefDef&) = default;
};

// `Value` or `Name` (an enumerator, as written).
using XmlCaseLabel = std::variant<std::int32_t, std::string>;

struct XmlUnionCase {
  XmlMember member{};
  std::vector<XmlCaseLabel> labels{};
  bool is_default = false;
  friend bool operator==(const XmlUnionCase&, const XmlUnionCase&) = default;
};
struct XmlUnionDef {
  std::string name{};
  XmlTypeSpec discriminator{};
  std::vector<XmlUnionCase> cases{};
  XmlExtensibility extensibility = XmlExtensibility::Appendable;
  friend bool operator==(const XmlUnionDef&, const XmlUnionDef&) = default;
};

struct XmlBitFlag {
  std::string name{};
  std::uint16_t position = 0;
  friend bool operator==(const XmlBitFlag&, const XmlBitFlag&) = default;
};
struct XmlBitmaskDef {
  std::string name{};
  std::uint16_t bit_bound = 32;
  std::vector<XmlBitFlag> flags{};
  friend bool operator==(const XmlBitmaskDef&, const XmlBitmaskDef&) = default;
};

struct XmlBitfield {
  std::optional<std::string> name{};  // an unnamed field only occupies its bits
  XmlPrimitive holder = XmlPrimitive::UInt8;
  std::uint8_t bit_count = 1;
  friend bool operator==(const XmlBitfield&, const XmlBitfield&) = default;
};
struct XmlBitsetDef {
  std::string name{};
  std::vector<XmlBitfield> fields{};
  friend bool operator==(const XmlBitsetDef&, const XmlBitsetDef&) = default;
};

// One definition, its name qualified with the enclosing modules ("A::B::Point").
struct XmlTypeDefinition {
  enum class Kind : std::uint8_t { Struct, Enum, Typedef, Union, Bitmask, Bitset };
  std::variant<XmlStructDef, XmlEnumDef, XmlTypedefDef, XmlUnionDef, XmlBitmaskDef, XmlBitsetDef>
      value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  const std::string& name() const {
    return std::visit([](const auto& d) -> const std::string& { return d.name; }, value);
  }
  friend bool operator==(const XmlTypeDefinition&, const XmlTypeDefinition&) = default;
};

}  // namespace zorvane::config::xml
