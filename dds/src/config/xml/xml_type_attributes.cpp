// The attribute conventions shared by every element of a type-definition document.

#include <algorithm>
#include <array>
#include <utility>

#include "common/text_parse.hpp"
#include "config/xml/xml_document.hpp"
#include "config/xml/xml_type_parse_internal.hpp"

namespace zorvane::config::xml {

namespace {

// Attributes in this namespace belong to the system itself and are passed over.
constexpr std::string_view kOwnNamespace = "urn:zorvane:xml";

// The names `check_attributes` also lets through when `type_attributes` is set. "type" stays
// first, because the assertion below compares the front entry with the slot `Type`.
constexpr std::array<std::string_view, 8> kTypeAttributes = {
    "type",     "nonBasicTypeName", "stringMaxLength", "sequenceMaxLength", "arrayDimensions",
    "key_type", "keyType",          "mapMaxLength"};

// The names of `XmlTypedAttributes` slots, in slot order; the type attributes end the list.
constexpr std::array<std::string_view, XmlTypedAttributes::kSlots> kTypedSlotNames = {
    "name",
    "id",
    "hashid",
    "key",
    "optional",
    "external",
    "mustUnderstand",
    "try_construct",
    "visibility",
    "type",
    "nonBasicTypeName",
    "stringMaxLength",
    "sequenceMaxLength",
    "arrayDimensions",
    "key_type",
    "keyType",
    "mapMaxLength"};
// `read_typed_attributes` accepts every slot from `Type` on for each element kind, so the type
// attributes have to begin exactly at that slot.
static_assert(kTypedSlotNames[XmlTypedAttributes::Type] == kTypeAttributes.front());

// The slot of an attribute name, `kSlots` for any other: the names tell apart by length and
// first letter, one comparison each, spelled out so that it compares a known length (a load or
// two, not a call); `every_slot_found` holds the spellings to the slot names.
constexpr std::size_t typed_slot(std::string_view name) {
  using A = XmlTypedAttributes;
  // `N` counts the literal's terminating null, so N - 1 characters are compared: "id" has N = 3
  // and compares two.
  const auto is = [name]<std::size_t N>(A::Slot slot, const char(&text)[N]) {
    const bool same =
        name.size() == N - 1 && std::char_traits<char>::compare(name.data(), text, N - 1) == 0;
    return same ? std::size_t{slot} : std::size_t{A::kSlots};
  };
  // An empty name has no front character to read; it gets a null character and ends in the default
  // case by its size 0.
  const char first = name.empty() ? '\0' : name.front();
  switch (name.size()) {
    case 2:
      return is(A::Id, "id");
    case 3:
      return is(A::Key, "key");
    case 4:
      // The first letter only picks the candidate. The full comparison still decides, so "node" is
      // tried against "name" and answers `kSlots`.
      return first == 'n' ? is(A::Name, "name") : is(A::Type, "type");
    case 6:
      return is(A::HashId, "hashid");
    case 7:
      return is(A::KeyTypeCamel, "keyType");
    case 8:
      return first == 'o'   ? is(A::Optional, "optional")
             : first == 'e' ? is(A::External, "external")
                            : is(A::KeyType, "key_type");
    case 10:
      return is(A::Visibility, "visibility");
    case 12:
      return is(A::MapMaxLength, "mapMaxLength");
    case 13:
      return is(A::TryConstruct, "try_construct");
    case 14:
      return is(A::MustUnderstand, "mustUnderstand");
    case 15:
      return first == 's' ? is(A::StringMaxLength, "stringMaxLength")
                          : is(A::ArrayDimensions, "arrayDimensions");
    case 16:
      return is(A::NonBasicTypeName, "nonBasicTypeName");
    case 17:
      return is(A::SequenceMaxLength, "sequenceMaxLength");
    default:
      return A::kSlots;
  }
}

// Run at compile time: a slot name added without its case in `typed_slot`, or listed out of slot
// order, stops the build. The empty name and "names" stand for lengths that have no case.
constexpr bool every_slot_found() {
  for (std::size_t slot = 0; slot < kTypedSlotNames.size(); ++slot) {
    if (typed_slot(kTypedSlotNames[slot]) != slot) return false;
  }
  return typed_slot("") == XmlTypedAttributes::kSlots &&
         typed_slot("names") == XmlTypedAttributes::kSlots;
}
static_assert(every_slot_found());

// The first slot an element of the kind accepts besides the type attributes: a member all,
// a typedef "name" only, a discriminator none.
std::size_t accepted_below_type(XmlTypedElement kind) {
  switch (kind) {
    case XmlTypedElement::Member:
      return XmlTypedAttributes::Type;
    case XmlTypedElement::Typedef:
      // Slot 0 is "name", so a bound of 1 accepts that slot and refuses "id" at slot 1.
      return 1;
    case XmlTypedElement::Discriminator:
      break;
  }
  // No slot lies below 0, which leaves a discriminator with the type attributes alone.
  return 0;
}

// The prefix is resolved through its declaration, so the choice of prefix does not matter, only
// the URI it is bound to. An unprefixed attribute is in no namespace, even under a default `xmlns`
// declaration, hence the test for an empty prefix.
bool in_own_namespace(const XmlElement& element, std::string_view prefix) {
  return !prefix.empty() && element.namespace_of(prefix) == kOwnNamespace;
}

// The message carries the name without its prefix: an unknown `x:foo` is reported as 'foo' at the
// element's position.
tl::unexpected<XmlFailure> unknown_attribute(pugi::xml_node element, std::string_view local_name) {
  return fail_at(element, "unknown attribute '" + std::string(local_name) + "'");
}

using Spelling = std::pair<std::string_view, XmlPrimitive>;

// Several spellings may share one kind, and case matters. A new spelling must be nonempty and must
// land in a free slot of `spelling_slot`, or the assertions below fail.
constexpr std::array<Spelling, 27> kPrimitiveSpellings = {{
    {"boolean", XmlPrimitive::Boolean},
    {"byte", XmlPrimitive::Byte},
    {"octet", XmlPrimitive::Byte},
    {"int8", XmlPrimitive::Int8},
    {"int16", XmlPrimitive::Int16},
    {"short", XmlPrimitive::Int16},
    {"int32", XmlPrimitive::Int32},
    {"long", XmlPrimitive::Int32},
    {"int64", XmlPrimitive::Int64},
    {"longLong", XmlPrimitive::Int64},
    {"uint8", XmlPrimitive::UInt8},
    {"uint16", XmlPrimitive::UInt16},
    {"unsignedShort", XmlPrimitive::UInt16},
    {"uint32", XmlPrimitive::UInt32},
    {"unsignedLong", XmlPrimitive::UInt32},
    {"uint64", XmlPrimitive::UInt64},
    {"unsignedLongLong", XmlPrimitive::UInt64},
    {"float32", XmlPrimitive::Float32},
    {"float", XmlPrimitive::Float32},
    {"float64", XmlPrimitive::Float64},
    {"double", XmlPrimitive::Float64},
    {"float128", XmlPrimitive::Float128},
    {"longDouble", XmlPrimitive::Float128},
    {"char", XmlPrimitive::Char8},
    {"char8", XmlPrimitive::Char8},
    {"wchar", XmlPrimitive::Char16},
    {"char16", XmlPrimitive::Char16},
}};

// Every spelling has its own slot by its length and its first and last letters: a lookup
// compares one spelling, and the checks below hold the slots apart.
constexpr std::size_t spelling_slot(std::string_view spelling) {
  // Going through unsigned char keeps a letter within 0 to 255 whether or not plain char is
  // signed.
  const auto letter = [](char c) {
    return static_cast<std::size_t>(static_cast<unsigned char>(c));
  };
  // The spelling must not be empty, since both its ends are read. For "byte": 4 * 9 + 98 * 3 + 101
  // * 8 = 1138, and 1138 & 63 = 50. The mask keeps the result inside the 64 slots of the table.
  return (spelling.size() * 9 + letter(spelling.front()) * 3 + letter(spelling.back()) * 8) & 63;
}

// An empty text marks an unused slot; its `kind` is then a mere default and means nothing.
struct SpellingSlot {
  std::string_view text{};
  XmlPrimitive kind = XmlPrimitive::Boolean;
};

// Two spellings with the same slot would overwrite each other silently here;
// `spelling_slots_apart` is what turns that into a build failure.
constexpr auto kSpellingSlots = [] {
  std::array<SpellingSlot, 64> slots{};
  for (const auto& [text, kind] : kPrimitiveSpellings) slots[spelling_slot(text)] = {text, kind};
  return slots;
}();

// After a collision the slot holds the later spelling, so the earlier one no longer finds its own
// text and the answer is false.
constexpr bool spelling_slots_apart() {
  for (const auto& [text, kind] : kPrimitiveSpellings) {
    if (kSpellingSlots[spelling_slot(text)].text != text) return false;
  }
  return true;
}
static_assert(spelling_slots_apart());

constexpr std::optional<XmlPrimitive> primitive_of(std::string_view spelling) {
  // Without this an empty spelling would have no letters for the slot computation, and its text
  // would equal that of an unused slot.
  if (spelling.empty()) return std::nullopt;
  const SpellingSlot& slot = kSpellingSlots[spelling_slot(spelling)];
  // Any name hashes to some slot, so the text must match in full. Sizes are compared first, which
  // keeps the character comparison within both texts.
  if (slot.text.size() != spelling.size() ||
      std::char_traits<char>::compare(slot.text.data(), spelling.data(), spelling.size()) != 0) {
    return std::nullopt;
  }
  return slot.kind;
}

// Checks the lookup in both directions: each listed spelling gives its kind, and near misses give
// none, such as another case ("Long") or one letter too many ("unsignedLongLongs").
constexpr bool every_spelling_found() {
  for (const auto& [text, kind] : kPrimitiveSpellings) {
    if (primitive_of(text) != kind) return false;
  }
  return !primitive_of("") && !primitive_of("string") && !primitive_of("Long") &&
         !primitive_of("int") && !primitive_of("unsignedLongLongs");
}
static_assert(every_spelling_found());

}  // namespace

std::optional<XmlPrimitive> primitive_by_spelling(std::string_view spelling) {
  return primitive_of(spelling);
}

// A named type is accepted by its kind alone, without resolving the name. Any other spec must hold
// a primitive; `get_if` answers null for the remaining alternatives, and those are refused.
bool is_valid_discriminator(const XmlTypeSpec& spec) {
  if (spec.kind() == XmlTypeSpec::Kind::Named) return true;
  const auto* primitive = std::get_if<XmlPrimitive>(&spec.value);
  return primitive && (is_integral(*primitive) || *primitive == XmlPrimitive::Char8 ||
                       *primitive == XmlPrimitive::Char16);
}

// The line and column are worked out only here, when a failure is reported. The document must be
// the one that `failure.at` belongs to.
std::string describe_failure(const XmlDocument& document, const XmlFailure& failure) {
  return "XML types (" + document.position(failure.at) + "): " + failure.message;
}

// An empty scope adds no leading "::", so a global name stays as it is; "a::b" and "c" give
// "a::b::c".
std::string qualify(std::string_view scope, std::string_view name) {
  if (scope.empty()) return std::string(name);
  std::string out;
  out.reserve(scope.size() + 2 + name.size());
  out.append(scope).append("::").append(name);
  return out;
}

// Drops the innermost part of the scope: "a::b" becomes "a", then empty, and only the next call
// answers false. Reaching the empty scope still answers true, so that a caller's loop gets to try
// the global scope.
bool leave_scope(std::string_view& scope) {
  if (scope.empty()) return false;
  const auto last = scope.rfind("::");
  scope = last == std::string_view::npos ? std::string_view() : scope.substr(0, last);
  return true;
}

std::optional<std::int64_t> integer_or_constant(std::string_view text, const XmlScope& scope) {
  if (auto number = common::parse_decimal<std::int64_t>(text)) return *number;
  // The memo is keyed by the text alone, so it holds only while the scope's name and constants
  // stay as they were when it was filled.
  if (scope.last_constant && *scope.last_constant == text) return scope.last_constant_value;
  // Misses are remembered too, so an unknown name used repeatedly does not walk the scopes each
  // time.
  const auto remembered = [&](std::optional<std::int64_t> value) {
    scope.last_constant.emplace(text);
    scope.last_constant_value = value;
    return value;
  };
  std::string_view at = scope.name;
  // One buffer for every try and every call on this thread: qualified names outgrow a short
  // string, and bounds name constants once per member.
  thread_local std::string key;
  // A very long name's buffer is not kept past the next call.
  if (key.capacity() > 1024) std::string().swap(key);
  // Searches from the innermost scope outwards, the first hit winning: for "N" in "a::b" the keys
  // are "a::b::N", "a::N" and "N". The test comes last so that an empty scope name still gets its
  // one try.
  do {
    key.assign(at);
    if (!at.empty()) key.append("::");
    key.append(text);
    const auto found = scope.constants.find(key);
    if (found != scope.constants.end()) return remembered(found->second);
  } while (leave_scope(at));
  return remembered(std::nullopt);
}

// Accepted names are matched without their prefix, and the first unknown attribute in document
// order ends the check.
XmlParsed<void> check_attributes(const XmlElement& element,
                                 std::initializer_list<std::string_view> accepted,
                                 bool type_attributes) {
  for (const XmlElement::Attribute& a : element.attributes()) {
    if (in_own_namespace(element, a.prefix)) continue;
    const bool known =
        std::find(accepted.begin(), accepted.end(), a.local_name) != accepted.end() ||
        (type_attributes && std::find(kTypeAttributes.begin(), kTypeAttributes.end(),
                                      a.local_name) != kTypeAttributes.end());
    if (!known) return unknown_attribute(element.node(), a.local_name);
  }
  return {};
}

namespace {

// One pass over the attributes as `XmlElement` splits them (namespace declarations left out),
// without its copy: `slot_of` answers the slot of an accepted local name (`none` for others),
// `take` an unprefixed attribute's value for its slot. An unprefixed accepted name, the common
// case, costs one slot lookup.
template <class SlotOf, class Take>
XmlParsed<void> scan_attributes(pugi::xml_node element, std::size_t none, const SlotOf& slot_of,
                                const Take& take) {
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view name = a.name();
    // The whole name is tried first, prefix included; only a miss pays for the split below.
    if (const std::size_t slot = slot_of(name); slot != none) {
      take(slot, a);
      continue;
    }
    // This has to come before the split, or `xmlns:p` would be taken for an attribute "p" and
    // refused as unknown.
    if (name == "xmlns" || name.starts_with("xmlns:")) continue;
    const auto colon = name.find(':');
    const std::string_view prefix =
        colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
    const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    if (const std::size_t slot = slot_of(local); slot != none) {
      // A prefixed attribute passes the check by its local name and supplies no value.
      if (prefix.empty()) take(slot, a);
      continue;
    }
    // The namespace lookup needs an `XmlElement`, so its copy of the attributes is made only for a
    // name that was not accepted.
    if (in_own_namespace(XmlElement(element), prefix)) continue;
    return unknown_attribute(element, local);
  }
  return {};
}

}  // namespace

XmlParsed<void> read_typed_attributes(pugi::xml_node element, XmlTypedElement kind,
                                      XmlTypedAttributes& out) {
  const std::size_t below = accepted_below_type(kind);
  // Accepts the slots below `below` and those from `Type` on. An unknown name arrives as `kSlots`,
  // passes the second test unchanged, and is the very value `scan_attributes` takes for none.
  const auto slot_of = [below](std::string_view name) {
    const std::size_t slot = typed_slot(name);
    return slot < below || slot >= XmlTypedAttributes::Type
               ? slot
               : std::size_t{XmlTypedAttributes::kSlots};
  };
  return scan_attributes(element, XmlTypedAttributes::kSlots, slot_of,
                         [&out](std::size_t slot, const pugi::xml_attribute& a) {
                           // A null data pointer means not yet set, so the first of several equal
                           // attributes wins and `name=""` counts as present with an empty value.
                           // Views already set in `out` are kept, so it should come in with null
                           // ones.
                           if (out.values[slot].data() == nullptr) out.values[slot] = a.value();
                         });
}

// A name's slot is its index in `names`, and a miss gives `names.size()`. `values` therefore needs
// at least as many entries as `names`, empty on entry, because one already filled is not replaced.
XmlParsed<void> read_attributes(pugi::xml_node element, std::span<const std::string_view> names,
                                std::span<std::optional<std::string_view>> values) {
  const auto slot_of = [names](std::string_view name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  return scan_attributes(element, names.size(), slot_of,
                         [values](std::size_t slot, const pugi::xml_attribute& a) {
                           if (!values[slot]) values[slot] = std::string_view(a.value());
                         });
}

XmlParsed<std::string_view> require_attribute(const XmlElement& element, std::string_view name) {
  return require_value(element.node(), name, element.attribute(name));
}

tl::unexpected<XmlFailure> missing_attribute(pugi::xml_node element, std::string_view name) {
  return fail_at(element, "missing attribute '" + std::string(name) + "'");
}

XmlParsed<bool> bool_attribute(const XmlElement& element, std::string_view name) {
  return bool_value(element.node(), name, element.attribute(name));
}

XmlParsed<bool> bool_value(pugi::xml_node element, std::string_view name,
                           std::optional<std::string_view> value) {
  // An absent attribute reads as false, but a present and empty one fails. The spellings are
  // exact, so "True" is refused as well.
  if (!value || *value == "false" || *value == "0") return false;
  if (*value == "true" || *value == "1") return true;
  return fail_at(element,
                 "invalid '" + std::string(name) + "' value '" + std::string(*value) + "'");
}

XmlParsed<std::optional<XmlBound>> bound_attribute(const XmlElement& element, std::string_view name,
                                                   const XmlScope& scope) {
  return bound_value(element.node(), name, element.attribute(name), scope);
}

// Tells three outcomes apart: no attribute gives an empty optional, -1 an explicit unbounded, and
// 1 to 4294967295 a bound. The text may also name a constant visible from the scope.
XmlParsed<std::optional<XmlBound>> bound_value(pugi::xml_node element, std::string_view name,
                                               std::optional<std::string_view> value,
                                               const XmlScope& scope) {
  if (!value) return std::nullopt;
  const auto number = integer_or_constant(*value, scope);
  // An empty optional equals no number, so an unresolved name passes this test and the next and is
  // refused by the range check.
  if (number == -1) return XmlBound::unbounded();
  if (number == 0) {
    return fail_at(element, "'" + std::string(name) + "' must be positive or -1");
  }
  // The upper limit is the largest 32-bit value, so the cast below loses nothing; 4294967296 is
  // refused, as is -2.
  if (!number || *number < 1 || *number > 0xFFFFFFFFll) {
    return fail_at(element,
                   "invalid '" + std::string(name) + "' value '" + std::string(*value) + "'");
  }
  return XmlBound::bounded(static_cast<std::uint32_t>(*number));
}

XmlParsed<XmlExtensibility> extensibility_attribute(const XmlElement& element) {
  return extensibility_value(element.node(), element.attribute("extensibility"));
}

// An absent attribute means appendable, the same as writing it out; the three spellings are
// case-sensitive.
XmlParsed<XmlExtensibility> extensibility_value(pugi::xml_node element,
                                                std::optional<std::string_view> value) {
  if (!value || *value == "appendable") return XmlExtensibility::Appendable;
  if (*value == "final") return XmlExtensibility::Final;
  if (*value == "mutable") return XmlExtensibility::Mutable;
  return fail_at(element, "invalid extensibility '" + std::string(*value) + "'");
}

}  // namespace zorvane::config::xml
