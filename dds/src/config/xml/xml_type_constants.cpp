// The constant pass: every "const" of a type-definition document, read before any definition
// so that bounds, dimensions and values may name constants declared anywhere in scope.

#include <cctype>

#include "common/text_parse.hpp"
#include "common/utf.hpp"
#include "config/xml/xml_document.hpp"
#include "config/xml/xml_type_parse_internal.hpp"

namespace zorvane::config::xml {

namespace {

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i]) return false;
  }
  return true;
}

std::size_t skip_digits(std::string_view text, std::size_t i) {
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i;
}

// A decimal floating-point literal: sign, digits with at most one point and at least one
// digit, an optional exponent; or "inf", "infinity", "nan" in any case. Empty: the empty
// text's message; anything else the invalid one.
std::optional<std::string_view> float_literal_error(std::string_view text) {
  if (text.empty()) return "cannot parse float from empty string";
  std::string_view body = text;
  if (body[0] == '+' || body[0] == '-') body.remove_prefix(1);
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity") ||
      equals_ignoring_case(body, "nan")) {
    return std::nullopt;
  }
  std::size_t i = skip_digits(body, 0);
  std::size_t digits = i;
  if (i < body.size() && body[i] == '.') {
    const std::size_t after = skip_digits(body, i + 1);
    digits += after - (i + 1);
    i = after;
  }
  if (digits == 0) return "invalid float literal";
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const std::size_t after = skip_digits(body, i);
    if (after == i) return "invalid float literal";
    i = after;
  }
  if (i != body.size()) return "invalid float literal";
  return std::nullopt;
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) common::next_code_point(text, i);
  return count;
}

// The value the constant stands for (none when it cannot stand for an integer), or why its
// value does not fit its type.
XmlParsed<std::optional<std::int64_t>> const_value(const XmlElement& element, std::string_view type,
                                                   std::string_view value) {
  auto quoted = [&] { return "'" + std::string(value) + "'"; };
  const auto primitive = primitive_by_spelling(type);
  if (primitive && *primitive != XmlPrimitive::Boolean && is_integral(*primitive)) {
    // Read as 64-bit signed whatever the declared width.
    const auto number = common::parse_decimal<std::int64_t>(value);
    if (!number) {
      return fail_at(element, "invalid integer const value " + quoted() + ": " +
                                  std::string(common::describe(number.error())));
    }
    return std::optional<std::int64_t>(*number);
  }
  if (primitive && is_floating(*primitive)) {
    if (const auto error = float_literal_error(value)) {
      return fail_at(element, "invalid float const value " + quoted() + ": " + std::string(*error));
    }
    return std::nullopt;
  }
  if (primitive == XmlPrimitive::Boolean) {
    if (value == "true" || value == "false" || value == "1" || value == "0") return std::nullopt;
    return fail_at(element, "invalid boolean const value " + quoted());
  }
  if (primitive == XmlPrimitive::Char8 || primitive == XmlPrimitive::Char16) {
    if (character_count(value) == 1) return std::nullopt;
    return fail_at(element, "char const value " + quoted() + " must be a single character");
  }
  if (type == "string" || type == "wstring") return std::nullopt;
  return fail_at(element, "const type '" + std::string(type) + "' must be a primitive type");
}

XmlParsed<void> read_const(const XmlElement& element, std::string_view scope,
                           XmlConstTable& table) {
  if (auto checked = check_attributes(element, {"name", "type", "value"}); !checked) {
    return checked;
  }
  auto name = require_attribute(element, "name");
  if (!name) return tl::unexpected(std::move(name.error()));
  auto type = require_attribute(element, "type");
  if (!type) return tl::unexpected(std::move(type.error()));
  auto value = require_attribute(element, "value");
  if (!value) return tl::unexpected(std::move(value.error()));
  std::string qualified = qualify(scope, *name);
  auto entry = const_value(element, *type, *value);
  if (!entry) return tl::unexpected(std::move(entry.error()));
  if (!table.emplace(qualified, *entry).second) {
    return fail_at(element, "const '" + qualified + "' redefined");
  }
  return {};
}

// Recursion follows the elements, whose depth the document bounds.
XmlParsed<void> constants_in(pugi::xml_node parent, const std::string& scope,
                             XmlConstTable& table) {
  for (pugi::xml_node child : element_children(parent)) {
    const std::string_view kind = local_name(child);
    XmlParsed<void> done;
    if (kind == "dds" || kind == "type" || kind == "types") {
      done = constants_in(child, scope, table);
    } else if (kind == "module") {
      // A module without a name is reported by the definition pass.
      if (const auto name = XmlElement(child).attribute("name")) {
        done = constants_in(child, qualify(scope, *name), table);
      }
    } else if (kind == "const") {
      done = read_const(XmlElement(child), scope, table);
    }
    if (!done) return done;
  }
  return {};
}

}  // namespace

XmlParsed<XmlConstTable> read_constants(pugi::xml_node root) {
  XmlConstTable table;
  if (auto done = constants_in(root, std::string(), table); !done) {
    return tl::unexpected(std::move(done.error()));
  }
  return table;
}

}  // namespace zorvane::config::xml
