// Structures, their members, and the type attributes every typed element carries.

#include <algorithm>
#include <tuple>
#include <utility>

#include "common/text_parse.hpp"
#include "config/xml/xml_document.hpp"
#include "config/xml/xml_type_parse_internal.hpp"

namespace zorvane::config::xml {

namespace {

xtypes::Indirect<XmlTypeSpec> boxed(XmlTypeSpec value) {
  return xtypes::Indirect<XmlTypeSpec>(std::move(value));
}

// The element type that "type" names, with the string bound, written into `out`.
XmlParsed<void> element_type(pugi::xml_node element, std::string_view type,
                             std::optional<std::string_view> non_basic_name,
                             std::optional<XmlBound> string_bound, XmlTypeSpec& out) {
  // The spellings that name no primitive first: they would cost a search of every spelling.
  const XmlBound bound = string_bound.value_or(XmlBound::unbounded());
  if (type == "string") {
    out.value = XmlStringSpec{bound};
  } else if (type == "wstring") {
    out.value = XmlWStringSpec{bound};
  } else if (type == "nonBasic") {
    if (!non_basic_name) return fail_at(element, "type 'nonBasic' requires 'nonBasicTypeName'");
    out.value.emplace<XmlNamedSpec>().name.assign(*non_basic_name);
  } else if (const auto primitive = primitive_by_spelling(type)) {
    out.value = *primitive;
  } else {
    return fail_at(element, "unknown type '" + std::string(type) + "'");
  }
  return {};
}

XmlParsed<XmlTypeSpec> map_key(pugi::xml_node element, std::string_view key) {
  // The string bound never applies to the key.
  if (key == "string") return XmlTypeSpec{XmlStringSpec{}};
  if (key == "wstring") return XmlTypeSpec{XmlWStringSpec{}};
  const auto primitive = primitive_by_spelling(key);
  if (primitive && !is_floating(*primitive)) return XmlTypeSpec{*primitive};
  return fail_at(element,
                 "map key type '" + std::string(key) + "' must be an integral type or string");
}

XmlParsed<std::vector<std::uint32_t>> array_dimensions(pugi::xml_node element,
                                                       std::string_view text,
                                                       const XmlScope& scope) {
  std::vector<std::uint32_t> dimensions;
  dimensions.reserve(1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')));
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    std::string_view piece = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Printable ASCII at both ends, as dimensions are mostly written, is not white space: the
    // piece is then taken without decoding it.
    const auto plain = [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x80; };
    if (piece.empty() || !plain(piece.front()) || !plain(piece.back())) {
      piece = common::trim_whitespace(piece);
    }
    const auto number = integer_or_constant(piece, scope);
    if (!number || *number > 0xFFFFFFFFll) {
      return fail_at(element, "invalid 'arrayDimensions' value '" + std::string(text) + "'");
    }
    if (*number < 1) return fail_at(element, "'arrayDimensions' entries must be positive");
    dimensions.push_back(static_cast<std::uint32_t>(*number));
    if (comma == std::string_view::npos) return dimensions;
    start = comma + 1;
  }
}

XmlParsed<std::uint32_t> member_id(pugi::xml_node element, std::string_view text) {
  const auto number = common::parse_decimal<std::uint32_t>(text);
  if (!number) {
    return fail_at(element, "invalid 'id' value '" + std::string(text) +
                                "': " + std::string(common::describe(number.error())));
  }
  if (*number > 0x0FFFFFFFu) {
    return fail_at(element, "id " + std::to_string(*number) + " exceeds 28-bit member id range");
  }
  return *number;
}

XmlParsed<XmlTryConstruct> try_construct(pugi::xml_node element,
                                         std::optional<std::string_view> value) {
  if (!value || *value == "discard") return XmlTryConstruct::Discard;
  if (*value == "use_default") return XmlTryConstruct::UseDefault;
  if (*value == "trim") return XmlTryConstruct::Trim;
  return fail_at(element, "invalid try_construct '" + std::string(*value) + "'");
}

// Pieces between spaces, commas and bars, each of XCDR1 (or XCDR), XML, XCDR2 in any case.
XmlParsed<std::uint16_t> data_representation(pugi::xml_node element, std::string_view text) {
  std::uint16_t mask = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(" ,|", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string piece = common::ascii_lower(text.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    if (piece == "xcdr" || piece == "xcdr1") {
      mask |= 1;
    } else if (piece == "xml") {
      mask |= 2;
    } else if (piece == "xcdr2") {
      mask |= 4;
    } else {
      return fail_at(element, "invalid data_representation value '" + piece +
                                  "', expected XCDR1 | XML | XCDR2");
    }
  }
  if (mask == 0) return fail_at(element, "empty 'data_representation'");
  return mask;
}

}  // namespace

XmlParsed<void> read_type_attributes(pugi::xml_node element, const XmlTypedAttributes& attributes,
                                     const XmlScope& scope, XmlTypeSpec& out) {
  using A = XmlTypedAttributes;
  const auto type = require_value(element, "type", attributes[A::Type]);
  if (!type) return tl::unexpected(type.error());
  auto string_bound =
      bound_value(element, "stringMaxLength", attributes[A::StringMaxLength], scope);
  if (!string_bound) return tl::unexpected(std::move(string_bound.error()));
  if (*string_bound && *type != "string" && *type != "wstring") {
    return fail_at(element, "'stringMaxLength' requires a string type");
  }
  const auto non_basic_name = attributes[A::NonBasicTypeName];
  if (non_basic_name && *type != "nonBasic") {
    return fail_at(element, "'nonBasicTypeName' requires type=\"nonBasic\"");
  }
  if (auto base = element_type(element, *type, non_basic_name, *string_bound, out); !base) {
    return base;
  }
  auto key = attributes[A::KeyType];
  if (!key) key = attributes[A::KeyTypeCamel];
  auto map_bound = bound_value(element, "mapMaxLength", attributes[A::MapMaxLength], scope);
  if (!map_bound) return tl::unexpected(std::move(map_bound.error()));
  auto sequence_bound =
      bound_value(element, "sequenceMaxLength", attributes[A::SequenceMaxLength], scope);
  if (!sequence_bound) return tl::unexpected(std::move(sequence_bound.error()));
  std::optional<std::vector<std::uint32_t>> dimensions;
  if (const auto text = attributes[A::ArrayDimensions]) {
    auto read = array_dimensions(element, *text, scope);
    if (!read) return tl::unexpected(std::move(read.error()));
    dimensions = std::move(*read);
  }
  // Only collections box their element: most members are a primitive, a string or a name.
  if (key) {
    if (*sequence_bound || dimensions) {
      return fail_at(element,
                     "map cannot be combined with 'sequenceMaxLength' or 'arrayDimensions'");
    }
    auto key_spec = map_key(element, *key);
    if (!key_spec) return tl::unexpected(std::move(key_spec.error()));
    auto value = boxed(std::move(out));
    out.value = XmlMapSpec{map_bound->value_or(XmlBound::unbounded()), boxed(std::move(*key_spec)),
                           std::move(value)};
    return {};
  }
  if (*map_bound) return fail_at(element, "'mapMaxLength' requires 'key_type'");
  if (*sequence_bound) {
    auto inner = boxed(std::move(out));
    out.value = XmlSequenceSpec{**sequence_bound, std::move(inner)};
  }
  if (dimensions) {
    auto inner = boxed(std::move(out));
    out.value = XmlArraySpec{std::move(*dimensions), std::move(inner)};
  }
  return {};
}

XmlParsed<void> read_member(pugi::xml_node element, const XmlScope& scope, XmlMember& member) {
  using A = XmlTypedAttributes;
  XmlTypedAttributes attributes;
  if (auto checked = read_typed_attributes(element, XmlTypedElement::Member, attributes);
      !checked) {
    return checked;
  }
  const auto name = require_value(element, "name", attributes[A::Name]);
  if (!name) return tl::unexpected(name.error());
  if (auto typed = read_type_attributes(element, attributes, scope, member.type_spec); !typed) {
    return typed;
  }
  member.name.assign(*name);
  if (const auto id = attributes[A::Id]) {
    auto number = member_id(element, *id);
    if (!number) return tl::unexpected(std::move(number.error()));
    member.id = *number;
  }
  if (const auto hashid = attributes[A::HashId]) {
    if (member.id) return fail_at(element, "'id' and 'hashid' cannot both be specified");
    member.hashid.emplace(*hashid);
  }
  auto rule = try_construct(element, attributes[A::TryConstruct]);
  if (!rule) return tl::unexpected(std::move(rule.error()));
  member.try_construct = *rule;
  for (auto [flag, slot, attribute_name] :
       {std::tuple{&XmlMember::key, A::Key, "key"},
        {&XmlMember::optional, A::Optional, "optional"},
        {&XmlMember::external, A::External, "external"},
        {&XmlMember::must_understand, A::MustUnderstand, "mustUnderstand"}}) {
    auto value = bool_value(element, attribute_name, attributes[slot]);
    if (!value) return tl::unexpected(std::move(value.error()));
    member.*flag = *value;
  }
  return {};
}

XmlParsed<void> read_struct(pugi::xml_node node, const XmlScope& scope, XmlDefinitions& out) {
  const XmlElement element(node);
  if (auto checked = check_attributes(element, {"name", "baseType", "baseClass", "extensibility",
                                                "autoid", "nested", "data_representation"});
      !checked) {
    return checked;
  }
  auto name = require_attribute(element, "name");
  if (!name) return tl::unexpected(std::move(name.error()));
  XmlStructDef def;
  auto extensibility = extensibility_attribute(element);
  if (!extensibility) return tl::unexpected(std::move(extensibility.error()));
  def.extensibility = *extensibility;
  if (const auto autoid = element.attribute("autoid")) {
    if (*autoid == "hash") {
      def.autoid = XmlAutoId::Hash;
    } else if (*autoid != "sequential") {
      return fail_at(element, "invalid autoid '" + std::string(*autoid) + "'");
    }
  }
  auto nested = bool_attribute(element, "nested");
  if (!nested) return tl::unexpected(std::move(nested.error()));
  def.nested = *nested;
  if (const auto text = element.attribute("data_representation")) {
    auto mask = data_representation(element.node(), *text);
    if (!mask) return tl::unexpected(std::move(mask.error()));
    def.data_representation = *mask;
  }
  std::size_t children = 0;
  for ([[maybe_unused]] pugi::xml_node child : element_children(element.node())) ++children;
  def.members.reserve(children);
  for (pugi::xml_node child : element_children(element.node())) {
    if (local_name(child) != "member") {
      return fail_at(child, "unknown element <" + std::string(local_name(child)) + ">");
    }
    if (auto member = read_member(child, scope, def.members.emplace_back()); !member) {
      return member;
    }
  }
  def.name = qualify(scope.name, *name);
  if (auto base = element.attribute("baseType")) {
    def.base_type = std::string(*base);
  } else if (auto base_class = element.attribute("baseClass")) {
    def.base_type = std::string(*base_class);
  }
  out.push_back(XmlTypeDefinition{std::move(def)});
  return {};
}

}  // namespace zorvane::config::xml
