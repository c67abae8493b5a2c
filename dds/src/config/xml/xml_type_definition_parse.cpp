// Enumerations, bitmasks, bitsets, unions and typedefs.

#include <limits>
#include <utility>

#include "common/text_parse.hpp"
#include "config/xml/xml_document.hpp"
#include "config/xml/xml_type_parse_internal.hpp"

namespace zorvane::config::xml {

namespace {

// Turns enum, bitmask, bitset, union and typedef elements into definitions. The five readers
// outside the unnamed namespace work alike: check the attributes, qualify the name with the
// enclosing scope, fill a local definition from the attributes and any children, then append it to
// `out` as the last step, so a failing element adds nothing. The first failure ends the read and
// is passed up as the error. References between definitions are not resolved here; enumerators
// without a value and case labels given by name are stored as written for the later checks.
tl::unexpected<XmlFailure> unknown_element(pugi::xml_node child) {
  return fail_at(child, "unknown element <" + std::string(local_name(child)) + ">");
}

// "bit_bound", else "bitBound"; none when both are absent.
std::optional<std::string_view> bit_bound_text(const XmlElement& element) {
  if (auto value = element.attribute("bit_bound")) return value;
  return element.attribute("bitBound");
}

// `T` sets the width the text is parsed at, so callers choose it to suit the field they fill.
// `shown` is the attribute name put in the message, which lets both spellings of the bit bound
// report under one name.
template <class T>
XmlParsed<T> unsigned_attribute(const XmlElement& element, std::string_view shown,
                                std::string_view text) {
  const auto number = common::parse_decimal<T>(text);
  if (!number) {
    return fail_at(element, "invalid '" + std::string(shown) + "' value '" + std::string(text) +
                                "': " + std::string(common::describe(number.error())));
  }
  return *number;
}

// Absent: 32; otherwise 1 to `most`.
XmlParsed<std::uint16_t> bit_bound(const XmlElement& element, std::uint16_t most) {
  const auto text = bit_bound_text(element);
  if (!text) return 32;
  auto value = unsigned_attribute<std::uint16_t>(element, "bit_bound", *text);
  // A failed parse skips this test and is returned as it is, keeping its own message. With `most`
  // at 32, "32" passes while "0" and "33" are refused.
  if (value && (*value == 0 || *value > most)) {
    return fail_at(element, "'bit_bound' must be between 1 and " + std::to_string(most));
  }
  return value;
}

// The name and the checked attributes every definition starts with.
XmlParsed<std::string_view> definition_name(const XmlElement& element,
                                            std::initializer_list<std::string_view> accepted) {
  // Checking the accepted attributes first means an unexpected attribute is reported ahead of a
  // missing name. The result is a view; callers get an owned string from it through `qualify`.
  if (auto checked = check_attributes(element, accepted); !checked) {
    return tl::unexpected(std::move(checked.error()));
  }
  return require_attribute(element, "name");
}

// Leaves `value` unset when the attribute is absent, which is how the later numbering tells an
// implicit enumerator from an explicit one: after one with value 5, an unset one becomes 6.
XmlParsed<XmlEnumerator> read_enumerator(const XmlElement& element, const XmlScope& scope) {
  if (auto checked =
          check_attributes(element, {"name", "value", "default_literal", "defaultLiteral"});
      !checked) {
    return tl::unexpected(std::move(checked.error()));
  }
  XmlEnumerator enumerator;
  if (const auto text = element.attribute("value")) {
    const auto number = integer_or_constant(*text, scope);
    if (!number) return fail_at(element, "invalid 'value' '" + std::string(*text) + "'");
    // The number, written out or taken from a constant, can be wider than 32 bits, so the range is
    // tested before the cast; without it 2147483648 would be narrowed to a different value.
    if (*number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max()) {
      return fail_at(element, "'value' '" + std::string(*text) + "' out of i32 range");
    }
    enumerator.value = static_cast<std::int32_t>(*number);
  }
  auto marked = bool_attribute(element, "default_literal");
  // The second spelling is consulted when the first parsed and gave false, so a true in either one
  // marks the enumerator. If the first failed to parse, its error is kept and returned below.
  if (marked && !*marked) marked = bool_attribute(element, "defaultLiteral");
  if (!marked) return tl::unexpected(std::move(marked.error()));
  enumerator.default_literal = *marked;
  auto name = require_attribute(element, "name");
  if (!name) return tl::unexpected(std::move(name.error()));
  enumerator.name = std::string(*name);
  return enumerator;
}

// Unlike the bit bound of an enum or bitmask, the width here has no default: one of the two
// spellings must be present. The name is optional.
XmlParsed<XmlBitfield> read_bitfield(const XmlElement& element) {
  if (auto checked = check_attributes(element, {"name", "bit_bound", "bitBound", "type"});
      !checked) {
    return tl::unexpected(std::move(checked.error()));
  }
  auto text = element.attribute("bit_bound") ? require_attribute(element, "bit_bound")
                                             : require_attribute(element, "bitBound");
  if (!text) return tl::unexpected(std::move(text.error()));
  auto count = unsigned_attribute<std::uint8_t>(element, "bit_bound", *text);
  if (!count) return tl::unexpected(std::move(count.error()));
  if (*count == 0 || *count > 64) {
    return fail_at(element, "bitfield 'bit_bound' must be between 1 and 64");
  }
  XmlBitfield field{.bit_count = *count};
  if (const auto type = element.attribute("type")) {
    const auto holder = primitive_by_spelling(*type);
    if (!holder || !is_integral(*holder)) {
      return fail_at(element, "bitfield holder type '" + std::string(*type) + "' must be integral");
    }
    field.holder = *holder;
  } else {
    // With no holder type given, the smallest unsigned type that can hold the field is taken: 8
    // bits give UInt8, 9 give UInt16, 33 give UInt64. The range check above guarantees that 64
    // bits suffice.
    field.holder = *count <= 8    ? XmlPrimitive::UInt8
                   : *count <= 16 ? XmlPrimitive::UInt16
                   : *count <= 32 ? XmlPrimitive::UInt32
                                  : XmlPrimitive::UInt64;
  }
  if (const auto name = element.attribute("name")) field.name = std::string(*name);
  return field;
}

// Collects one <member> and any number of labels. Children may come in either order, so what is
// missing can be judged only after the loop. A case may carry ordinary labels and the default mark
// together.
XmlParsed<XmlUnionCase> read_case(const XmlElement& element, const XmlScope& scope) {
  if (auto checked = check_attributes(element, {}); !checked) {
    return tl::unexpected(std::move(checked.error()));
  }
  XmlUnionCase union_case;
  bool has_member = false;
  for (pugi::xml_node child : element_children(element.node())) {
    const std::string_view kind = local_name(child);
    if (kind == "caseDiscriminator") {
      const XmlElement label(child);
      if (auto checked = check_attributes(label, {"value"}); !checked) {
        return tl::unexpected(std::move(checked.error()));
      }
      auto value = require_attribute(label, "value");
      if (!value) return tl::unexpected(std::move(value.error()));
      // The order of these tests decides how a label is stored: "default" sets the flag and adds
      // no label, "3" becomes the integer 3, and other text such as "RED" is kept as a string to
      // be matched with an enumerator later.
      if (*value == "default") {
        union_case.is_default = true;
      } else if (const auto number = common::parse_decimal<std::int32_t>(*value)) {
        union_case.labels.emplace_back(*number);
      } else {
        union_case.labels.emplace_back(std::string(*value));
      }
    } else if (kind == "member") {
      if (has_member) return fail_at(child, "union case has more than one <member>");
      if (auto member = read_member(child, scope, union_case.member); !member) {
        return tl::unexpected(std::move(member.error()));
      }
      has_member = true;
    } else {
      return unknown_element(child);
    }
  }
  if (!has_member) return fail_at(element, "union case requires a <member>");
  // The default mark counts as a discriminator, so a case with no labels is accepted if it is the
  // default one.
  if (union_case.labels.empty() && !union_case.is_default) {
    return fail_at(element, "union case requires a <caseDiscriminator>");
  }
  return union_case;
}

}  // namespace

XmlParsed<void> read_enum(pugi::xml_node node, const XmlScope& scope, XmlDefinitions& out) {
  const XmlElement element(node);
  auto name = definition_name(element, {"name", "bit_bound", "bitBound"});
  if (!name) return tl::unexpected(std::move(name.error()));
  // The limit of 32 matches the enumerator values, which are stored as 32-bit integers.
  auto bound = bit_bound(element, 32);
  if (!bound) return tl::unexpected(std::move(bound.error()));
  XmlEnumDef def{.name = qualify(scope.name, *name), .bit_bound = *bound};
  for (pugi::xml_node child : element_children(element.node())) {
    if (local_name(child) != "enumerator") return unknown_element(child);
    auto enumerator = read_enumerator(XmlElement(child), scope);
    if (!enumerator) return tl::unexpected(std::move(enumerator.error()));
    def.enumerators.push_back(std::move(*enumerator));
  }
  if (def.enumerators.empty()) return fail_at(element, "enum requires at least one enumerator");
  out.push_back(XmlTypeDefinition{std::move(def)});
  return {};
}

XmlParsed<void> read_bitmask(pugi::xml_node node, const XmlScope& scope, XmlDefinitions& out) {
  const XmlElement element(node);
  auto name = definition_name(element, {"name", "bit_bound", "bitBound"});
  if (!name) return tl::unexpected(std::move(name.error()));
  // The limit is 64 here, but an absent bound still yields 32, as for enums.
  auto bound = bit_bound(element, 64);
  if (!bound) return tl::unexpected(std::move(bound.error()));
  XmlBitmaskDef def{.name = qualify(scope.name, *name), .bit_bound = *bound};
  for (pugi::xml_node child : element_children(element.node())) {
    if (local_name(child) != "bit_value") return unknown_element(child);
    const XmlElement bit(child);
    if (auto checked = check_attributes(bit, {"name", "position"}); !checked) return checked;
    auto flag = require_attribute(bit, "name");
    if (!flag) return tl::unexpected(std::move(flag.error()));
    std::uint16_t position = 0;
    if (const auto text = bit.attribute("position")) {
      auto value = unsigned_attribute<std::uint16_t>(bit, "position", *text);
      if (!value) return tl::unexpected(std::move(value.error()));
      position = *value;
    } else if (def.flags.size() > std::numeric_limits<std::uint16_t>::max()) {
      return fail_at(child, "too many bit flags");
    } else {
      // Counts the flags read so far and ignores their positions: the third <bit_value>, if it has
      // no position, gets 2 whatever the first two were given.
      position = static_cast<std::uint16_t>(def.flags.size());
    }
    def.flags.push_back({std::string(*flag), position});
  }
  if (def.flags.empty()) return fail_at(element, "bitmask requires at least one <bit_value>");
  out.push_back(XmlTypeDefinition{std::move(def)});
  return {};
}

XmlParsed<void> read_bitset(pugi::xml_node node, const XmlScope& scope, XmlDefinitions& out) {
  const XmlElement element(node);
  auto name = definition_name(element, {"name"});
  if (!name) return tl::unexpected(std::move(name.error()));
  XmlBitsetDef def{.name = qualify(scope.name, *name)};
  for (pugi::xml_node child : element_children(element.node())) {
    if (local_name(child) != "bitfield") return unknown_element(child);
    auto field = read_bitfield(XmlElement(child));
    if (!field) return tl::unexpected(std::move(field.error()));
    def.fields.push_back(std::move(*field));
  }
  if (def.fields.empty()) return fail_at(element, "bitset requires at least one <bitfield>");
  out.push_back(XmlTypeDefinition{std::move(def)});
  return {};
}

// The discriminator may stand before, between or after the cases, because its presence is tested
// once all children are read. Labels are not compared with its type at this stage.
XmlParsed<void> read_union(pugi::xml_node node, const XmlScope& scope, XmlDefinitions& out) {
  const XmlElement element(node);
  auto name = definition_name(element, {"name", "extensibility"});
  if (!name) return tl::unexpected(std::move(name.error()));
  auto extensibility = extensibility_attribute(element);
  if (!extensibility) return tl::unexpected(std::move(extensibility.error()));
  XmlUnionDef def{.name = qualify(scope.name, *name), .extensibility = *extensibility};
  bool has_discriminator = false;
  for (pugi::xml_node child : element_children(element.node())) {
    const std::string_view kind = local_name(child);
    if (kind == "discriminator") {
      // Tested before parsing, since a second element would be read into the same
      // `def.discriminator`.
      if (has_discriminator) return fail_at(child, "union has more than one <discriminator>");
      XmlTypedAttributes attributes;
      if (auto checked = read_typed_attributes(child, XmlTypedElement::Discriminator, attributes);
          !checked) {
        return checked;
      }
      if (auto typed = read_type_attributes(child, attributes, scope, def.discriminator); !typed) {
        return typed;
      }
      if (!is_valid_discriminator(def.discriminator)) {
        return fail_at(child,
                       "union discriminator must be an integral, boolean, char, or enum type");
      }
      has_discriminator = true;
    } else if (kind == "case") {
      auto union_case = read_case(XmlElement(child), scope);
      if (!union_case) return tl::unexpected(std::move(union_case.error()));
      def.cases.push_back(std::move(*union_case));
    } else {
      return unknown_element(child);
    }
  }
  if (!has_discriminator) return fail_at(element, "union requires a <discriminator>");
  if (def.cases.empty()) return fail_at(element, "union requires at least one <case>");
  std::size_t defaults = 0;
  // Counts cases, not labels: two "default" discriminators inside one case set the same flag and
  // add 1, while two cases with one each add 2 and are refused.
  for (const auto& union_case : def.cases) defaults += union_case.is_default ? 1 : 0;
  if (defaults > 1) return fail_at(element, "union has more than one default case");
  out.push_back(XmlTypeDefinition{std::move(def)});
  return {};
}

// The attributes are gathered once into `attributes`, and both the name and the type are then
// taken from there, so that call has to come first. The target type is stored as declared;
// typedefs it refers to are flattened by the later checks.
XmlParsed<void> read_typedef(pugi::xml_node element, const XmlScope& scope, XmlDefinitions& out) {
  XmlTypedAttributes attributes;
  if (auto checked = read_typed_attributes(element, XmlTypedElement::Typedef, attributes);
      !checked) {
    return checked;
  }
  const auto name = require_value(element, "name", attributes[XmlTypedAttributes::Name]);
  if (!name) return tl::unexpected(name.error());
  XmlTypedefDef def{qualify(scope.name, *name), {}};
  if (auto typed = read_type_attributes(element, attributes, scope, def.type_spec); !typed) {
    return typed;
  }
  out.push_back(XmlTypeDefinition{std::move(def)});
  return {};
}

}  // namespace zorvane::config::xml
