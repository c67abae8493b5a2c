#pragma once

// What the readers of the definition elements share: failures at an element, the constant
// table, scopes, and the attribute conventions (the unknown-attribute check, required,
// boolean, bound and integer attributes, the type attributes).

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>
#include <tl/expected.hpp>

#include "config/xml/xml_document.hpp"
#include "config/xml/xml_type_model.hpp"

namespace zorvane::config::xml {

// A message about an element; the element gives the position.
struct XmlFailure {
  pugi::xml_node at;
  std::string message;
};
template <class T>
using XmlParsed = tl::expected<T, XmlFailure>;
inline tl::unexpected<XmlFailure> fail_at(pugi::xml_node at, std::string message) {
  return tl::unexpected(XmlFailure{at, std::move(message)});
}
inline tl::unexpected<XmlFailure> fail_at(const XmlElement& at, std::string message) {
  return fail_at(at.node(), std::move(message));
}
// "XML types (<line>:<column>): <message>".
std::string describe_failure(const XmlDocument& document, const XmlFailure& failure);

// The value of a constant that can stand for an integer; none for the others, which are only
// checked and keep their names taken.
using XmlConstTable = std::unordered_map<std::string, std::optional<std::int64_t>>;

// Every "const" of the document, or the first problem in one.
XmlParsed<XmlConstTable> read_constants(pugi::xml_node root);

// The scope name joined with the name by "::", or the name alone in the empty scope.
std::string qualify(std::string_view scope, std::string_view name);
// The scope without its last "::" component; false when it was already empty.
bool leave_scope(std::string_view& scope);

// Where definitions are read: the constants and the enclosing modules' names.
struct XmlScope {
  const XmlConstTable& constants;
  std::string name;  // "" outside modules
  // The last name `integer_or_constant` looked up here and what it found: the members of a
  // module mostly name the same constant as their bound.
  mutable std::optional<std::string> last_constant{};
  mutable std::optional<std::int64_t> last_constant_value{};
};

// An integer in decimal, else the value of an integer constant found from the scope
// outwards (scope::text, then each enclosing scope, then text alone; the first found decides).
std::optional<std::int64_t> integer_or_constant(std::string_view text, const XmlScope& scope);

// Fails on the first attribute that is neither in `accepted` (nor a type attribute when
// `type_attributes`) nor in the system's own namespace, by local name.
XmlParsed<void> check_attributes(const XmlElement& element,
                                 std::initializer_list<std::string_view> accepted,
                                 bool type_attributes = false);
// "missing attribute '<name>'" when absent.
XmlParsed<std::string_view> require_attribute(const XmlElement& element, std::string_view name);
// The value forms take the element only for the position of a failure.
// Inline: every typed element asks it for its name and type, and the value is mostly there.
tl::unexpected<XmlFailure> missing_attribute(pugi::xml_node element, std::string_view name);
inline XmlParsed<std::string_view> require_value(pugi::xml_node element, std::string_view name,
                                                 std::optional<std::string_view> value) {
  if (value) return *value;
  return missing_attribute(element, name);
}
// "true"/"1", "false"/"0"; absent is false.
XmlParsed<bool> bool_attribute(const XmlElement& element, std::string_view name);
XmlParsed<bool> bool_value(pugi::xml_node element, std::string_view name,
                           std::optional<std::string_view> value);
// Absent: none; -1 unbounded; 1 to 4294967295 bounded.
XmlParsed<std::optional<XmlBound>> bound_attribute(const XmlElement& element, std::string_view name,
                                                   const XmlScope& scope);
XmlParsed<std::optional<XmlBound>> bound_value(pugi::xml_node element, std::string_view name,
                                               std::optional<std::string_view> value,
                                               const XmlScope& scope);

// The attributes a typed element (member, typedef, discriminator) may carry, read in one pass
// over its attribute list: members have a dozen, looked up one by one they cost a pass each.
struct XmlTypedAttributes {
  enum Slot : std::uint8_t {
    Name,
    Id,
    HashId,
    Key,
    Optional,
    External,
    MustUnderstand,
    TryConstruct,
    Visibility,
    Type,  // the type attributes from here on
    NonBasicTypeName,
    StringMaxLength,
    SequenceMaxLength,
    ArrayDimensions,
    KeyType,
    KeyTypeCamel,
    MapMaxLength,
    kSlots
  };
  // The first unprefixed value of each, as `XmlElement::attribute` gives it: a present value,
  // even an empty one, points into the document; an absent one is null.
  std::array<std::string_view, kSlots> values{};
  std::optional<std::string_view> operator[](Slot slot) const {
    if (values[slot].data() == nullptr) return std::nullopt;
    return values[slot];
  }
};
enum class XmlTypedElement : std::uint8_t { Member, Typedef, Discriminator };
// Fills `out` (as it was made); fails as `check_attributes` does with the element's accepted
// names. Reads the node's attributes in place: typed elements are most of a type file's
// elements, and an `XmlElement` of each would copy every attribute once more.
XmlParsed<void> read_typed_attributes(pugi::xml_node element, XmlTypedElement kind,
                                      XmlTypedAttributes& out);
// The value of each of `names` (the first unprefixed attribute of that name; none when absent),
// read in one pass over the element's attributes; fails as `check_attributes` does with `names`.
XmlParsed<void> read_attributes(pugi::xml_node element, std::span<const std::string_view> names,
                                std::span<std::optional<std::string_view>> values);
// "final", "appendable", "mutable"; absent is appendable.
XmlParsed<XmlExtensibility> extensibility_attribute(const XmlElement& element);
XmlParsed<XmlExtensibility> extensibility_value(pugi::xml_node element,
                                                std::optional<std::string_view> value);

// The type attributes of the element (member, typedef, discriminator), written into `out`
// (a default one): the type is built where it stays rather than moved there.
XmlParsed<void> read_type_attributes(pugi::xml_node element, const XmlTypedAttributes& attributes,
                                     const XmlScope& scope, XmlTypeSpec& out);
// The member element written into `out` (a default one); on failure `out` is partly written.
XmlParsed<void> read_member(pugi::xml_node element, const XmlScope& scope, XmlMember& out);

// Definition elements; each appends its definition.
using XmlDefinitions = std::vector<XmlTypeDefinition>;
XmlParsed<void> read_struct(pugi::xml_node element, const XmlScope& scope, XmlDefinitions& out);
XmlParsed<void> read_enum(pugi::xml_node element, const XmlScope& scope, XmlDefinitions& out);
XmlParsed<void> read_bitmask(pugi::xml_node element, const XmlScope& scope, XmlDefinitions& out);
XmlParsed<void> read_bitset(pugi::xml_node element, const XmlScope& scope, XmlDefinitions& out);
XmlParsed<void> read_union(pugi::xml_node element, const XmlScope& scope, XmlDefinitions& out);
XmlParsed<void> read_typedef(pugi::xml_node element, const XmlScope& scope, XmlDefinitions& out);

}  // namespace zorvane::config::xml
