// Structures, their members, and the type attributes every typed element carries.

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "common/text_parse.hpp"
#include "config/xml/xml_document.hpp"
#include "config/xml/xml_type_parse_internal.hpp"

namespace zorvane::config::xml {

namespace {

// Takes the spec by value and moves it into the box, so callers can pass a finished spec, or `{}`
// for an empty one that is filled in place later.
xtypes::Indirect<XmlTypeSpec> boxed(XmlTypeSpec value) {
  return xtypes::Indirect<XmlTypeSpec>(std::move(value));
}

// What a "type" attribute names, found once: the checks and the writing of the element type
// both ask it.
struct TypeWord {
  enum Kind : std::uint8_t { Primitive, String, WString, NonBasic, Unknown } kind;
  // Meaningful only when `kind` is Primitive; for the other kinds it keeps this default and
  // nothing reads it.
  XmlPrimitive primitive = XmlPrimitive::Boolean;
};

TypeWord type_word(std::string_view type) {
  // The words that name no primitive first, each by its length: a structure's members mostly
  // name strings and other types.
  switch (type.size()) {
    case 6:
      if (type == "string") return {TypeWord::String};
      break;
    case 7:
      if (type == "wstring") return {TypeWord::WString};
      break;
    case 8:
      if (type == "nonBasic") return {TypeWord::NonBasic};
      break;
    default:
      break;
  }
  // A word of 6, 7 or 8 characters that differs from the one compared above breaks out of the
  // switch and is still looked up here; it is Unknown only when this finds nothing.
  if (const auto primitive = primitive_by_spelling(type)) return {TypeWord::Primitive, *primitive};
  return {TypeWord::Unknown};
}

// The failure of the element type that "type" names, if any.
XmlParsed<void> check_element_type(pugi::xml_node element, std::string_view type, TypeWord word,
                                   std::optional<std::string_view> non_basic_name) {
  // The name has to be present once this check passes, because write_element_type dereferences it
  // without looking.
  if (word.kind == TypeWord::NonBasic && !non_basic_name) {
    return fail_at(element, "type 'nonBasic' requires 'nonBasicTypeName'");
  }
  if (word.kind == TypeWord::Unknown) {
    return fail_at(element, "unknown type '" + std::string(type) + "'");
  }
  return {};
}

// The element type, checked, with the string bound, written into `out`.
void write_element_type(TypeWord word, std::optional<std::string_view> non_basic_name,
                        std::optional<XmlBound> string_bound, XmlTypeSpec& out) {
  // An absent `stringMaxLength` means an unbounded string, narrow or wide; the other kinds ignore
  // the bound.
  const XmlBound bound = string_bound.value_or(XmlBound::unbounded());
  switch (word.kind) {
    case TypeWord::Primitive:
      out.value = word.primitive;
      break;
    case TypeWord::String:
      out.value = XmlStringSpec{bound};
      break;
    case TypeWord::WString:
      out.value = XmlWStringSpec{bound};
      break;
    // Meant for NonBasic alone. An Unknown word would land here too and dereference an absent
    // name, so check_element_type must have succeeded before this is called.
    default:
      out.value.emplace<XmlNamedSpec>().name = std::string(*non_basic_name);
      break;
  }
}

// Writes `out` only on success, so an absent optional still means "no bound was written" to the
// checks in read_type_attributes.
XmlParsed<void> read_bound(pugi::xml_node element, std::string_view name,
                           std::optional<std::string_view> text, const XmlScope& scope,
                           std::optional<XmlBound>& out) {
  auto read = bound_value(element, name, text, scope);
  if (!read) return tl::unexpected(std::move(read.error()));
  out = *read;
  return {};
}

// Keys do not go through type_word: "nonBasic" names no primitive, so it is refused here with the
// same message as a misspelt word or a floating-point key.
XmlParsed<XmlTypeSpec> map_key(pugi::xml_node element, std::string_view key) {
  // The string bound never applies to the key.
  if (key == "string") return XmlTypeSpec{XmlStringSpec{}};
  if (key == "wstring") return XmlTypeSpec{XmlWStringSpec{}};
  const auto primitive = primitive_by_spelling(key);
  if (primitive && !is_floating(*primitive)) return XmlTypeSpec{*primitive};
  return fail_at(element,
                 "map key type '" + std::string(key) + "' must be an integral type or string");
}

// Splits the text at commas and converts each piece in order. For "2, 3" the first piece is "2";
// the second is " 3", whose leading space sends it through the trim, and the result is {2, 3}. One
// bad entry fails the whole list.
XmlParsed<std::vector<std::uint32_t>> array_dimensions(pugi::xml_node element,
                                                       std::string_view text,
                                                       const XmlScope& scope) {
  std::vector<std::uint32_t> dimensions;
  // n commas separate n + 1 pieces, so the vector is allocated once.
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
    // The upper limit is tested before the cast below, which would otherwise wrap: 4294967296
    // would become 0. Zero gets past this test and has its own message next.
    if (!number || *number > 0xFFFFFFFFll) {
      return fail_at(element, "invalid 'arrayDimensions' value '" + std::string(text) + "'");
    }
    if (*number < 1) return fail_at(element, "'arrayDimensions' entries must be positive");
    dimensions.push_back(static_cast<std::uint32_t>(*number));
    // The last piece is the one with no comma after it, so a returned list has at least one entry.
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
  // Ids take 28 bits, so 268435455 is the largest accepted; 268435456 still parses as 32 bits and
  // is refused here.
  if (*number > 0x0FFFFFFFu) {
    return fail_at(element, "id " + std::to_string(*number) + " exceeds 28-bit member id range");
  }
  return *number;
}

// An absent value gives the same rule as "discard". The words are compared exactly, case included,
// unlike those of `data_representation`.
XmlParsed<XmlTryConstruct> try_construct(pugi::xml_node element,
                                         std::optional<std::string_view> value) {
  if (!value || *value == "discard") return XmlTryConstruct::Discard;
  if (*value == "use_default") return XmlTryConstruct::UseDefault;
  if (*value == "trim") return XmlTryConstruct::Trim;
  return fail_at(element, "invalid try_construct '" + std::string(*value) + "'");
}

// Pieces between spaces, commas and bars, each of XCDR1 (or XCDR), XML, XCDR2 in any case.
XmlParsed<std::uint16_t> data_representation(pugi::xml_node element, std::string_view text) {
  // One bit for each representation: 1 for XCDR1, 2 for XML, 4 for XCDR2. "XCDR1|XCDR2" gives 1 |
  // 4 = 5, and a repeated word changes nothing.
  std::uint16_t mask = 0;
  std::size_t start = 0;
  // The last piece sets `start` to size + 1, which ends the loop before `substr` could be called
  // past the end. With `<=` an empty text still runs once and finds one empty piece.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(" ,|", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string piece = common::ascii_lower(text.substr(start, end - start));
    start = end + 1;
    // Neighbouring separators leave empty pieces between them: "XCDR1 | XML" yields two, after the
    // first space and after the bar.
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
  // Reached when the text is empty or holds separators only, so a returned mask has at least one
  // bit set.
  if (mask == 0) return fail_at(element, "empty 'data_representation'");
  return mask;
}

}  // namespace

// Works in two stages: every attribute is read and checked, then the nested specification is built
// from the outside in. Each failure returns before `out` is first written. The order of the checks
// decides which message a document with several mistakes gets.
XmlParsed<void> read_type_attributes(pugi::xml_node element, const XmlTypedAttributes& attributes,
                                     const XmlScope& scope, XmlTypeSpec& out) {
  using A = XmlTypedAttributes;
  const auto type = require_value(element, "type", attributes[A::Type]);
  if (!type) return tl::unexpected(type.error());
  // Most members carry no bound: an absent one costs no call.
  std::optional<XmlBound> string_bound;
  if (const auto text = attributes[A::StringMaxLength]) {
    if (auto read = read_bound(element, "stringMaxLength", text, scope, string_bound); !read) {
      return read;
    }
  }
  const TypeWord word = type_word(*type);
  // The bound is refused for "nonBasic" as well, whatever the named type turns out to be, since
  // names are not resolved here.
  if (string_bound && word.kind != TypeWord::String && word.kind != TypeWord::WString) {
    return fail_at(element, "'stringMaxLength' requires a string type");
  }
  const auto non_basic_name = attributes[A::NonBasicTypeName];
  // Together with check_element_type this makes the name and type="nonBasic" require each other.
  if (non_basic_name && word.kind != TypeWord::NonBasic) {
    return fail_at(element, "'nonBasicTypeName' requires type=\"nonBasic\"");
  }
  if (auto checked = check_element_type(element, *type, word, non_basic_name); !checked) {
    return checked;
  }
  // The second spelling of the key attribute is consulted only when the first is absent. The
  // presence of a key is what makes the element a map; `type` then describes the map's values.
  auto key = attributes[A::KeyType];
  if (!key) key = attributes[A::KeyTypeCamel];
  // Kept optional, not defaulted to unbounded, so that a bound written without a key can be
  // reported below.
  std::optional<XmlBound> map_bound;
  if (const auto text = attributes[A::MapMaxLength]) {
    if (auto read = read_bound(element, "mapMaxLength", text, scope, map_bound); !read) return read;
  }
  std::optional<XmlBound> sequence_bound;
  if (const auto text = attributes[A::SequenceMaxLength]) {
    if (auto read = read_bound(element, "sequenceMaxLength", text, scope, sequence_bound); !read) {
      return read;
    }
  }
  std::optional<std::vector<std::uint32_t>> dimensions;
  if (const auto text = attributes[A::ArrayDimensions]) {
    auto read = array_dimensions(element, *text, scope);
    if (!read) return tl::unexpected(std::move(read.error()));
    dimensions = std::move(*read);
  }
  // The collections are made first, the element written in the last one's box: nothing built
  // is moved into a box afterwards. Most members are a primitive, a string or a name.
  XmlTypeSpec* leaf = &out;
  if (key) {
    if (sequence_bound || dimensions) {
      return fail_at(element,
                     "map cannot be combined with 'sequenceMaxLength' or 'arrayDimensions'");
    }
    // The key is converted before the map is emplaced, so a bad key leaves `out` as it was.
    auto key_spec = map_key(element, *key);
    if (!key_spec) return tl::unexpected(std::move(key_spec.error()));
    // The map's value starts as an empty spec in its box and is filled through `leaf` at the end.
    auto& map = out.value.emplace<XmlMapSpec>(XmlMapSpec{map_bound.value_or(XmlBound::unbounded()),
                                                         boxed(std::move(*key_spec)), boxed({})});
    // Points into the box owned by `out`, and stays valid because `out.value` is not assigned
    // again on this path.
    leaf = &*map.value;
  } else if (map_bound) {
    return fail_at(element, "'mapMaxLength' requires 'key_type'");
  }
  // An array of sequences when both are given.
  if (dimensions) {
    // With arrayDimensions="2,3", sequenceMaxLength="10" and type="string", `out` becomes an array
    // [2, 3] whose element is a sequence of at most 10 strings.
    leaf =
        &*out.value.emplace<XmlArraySpec>(XmlArraySpec{std::move(*dimensions), boxed({})}).element;
  }
  // `leaf` is the array's element when dimensions were given, else `out` itself, so the same code
  // serves both a nested and a plain sequence.
  if (sequence_bound) {
    leaf =
        &*leaf->value.emplace<XmlSequenceSpec>(XmlSequenceSpec{*sequence_bound, boxed({})}).element;
  }
  // With no collection `leaf` is still `out`, and the element type is written there directly.
  write_element_type(word, non_basic_name, string_bound, *leaf);
  return {};
}

namespace {

// Ties a boolean field of XmlMember to its attribute slot and to the name used in error messages,
// so one loop in read_member handles them all. A further flag needs only a row in the table below.
struct MemberFlag {
  bool XmlMember::*flag;
  XmlTypedAttributes::Slot slot;
  std::string_view name;
};
constexpr std::array<MemberFlag, 4> kMemberFlags = {{
    {&XmlMember::key, XmlTypedAttributes::Key, "key"},
    {&XmlMember::optional, XmlTypedAttributes::Optional, "optional"},
    {&XmlMember::external, XmlTypedAttributes::External, "external"},
    {&XmlMember::must_understand, XmlTypedAttributes::MustUnderstand, "mustUnderstand"},
}};

}  // namespace

// Fills `member` in place and may leave it half written on failure. read_struct can accept that
// because its whole definition is local and is dropped with the error.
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
  member.name = std::string(*name);
  if (const auto id = attributes[A::Id]) {
    auto number = member_id(element, *id);
    if (!number) return tl::unexpected(std::move(number.error()));
    member.id = *number;
  }
  if (const auto hashid = attributes[A::HashId]) {
    // Depends on `id` having been read just above; moving this block earlier would let both
    // attributes through.
    if (member.id) return fail_at(element, "'id' and 'hashid' cannot both be specified");
    // The text is kept as written; no id is computed from it here.
    member.hashid.emplace(*hashid);
  }
  if (const auto text = attributes[A::TryConstruct]) {
    auto rule = try_construct(element, text);
    if (!rule) return tl::unexpected(std::move(rule.error()));
    member.try_construct = *rule;
  }
  // The flags default to false: only those written are read.
  for (const auto& [flag, slot, attribute_name] : kMemberFlags) {
    const auto text = attributes[slot];
    if (!text) continue;
    auto value = bool_value(element, attribute_name, text);
    if (!value) return tl::unexpected(std::move(value.error()));
    member.*flag = *value;
  }
  return {};
}

// Builds the definition in a local and appends it to `out` as the last step, so a failing
// attribute or member adds nothing.
XmlParsed<void> read_struct(pugi::xml_node node, const XmlScope& scope, XmlDefinitions& out) {
  // The enumerators index both arrays below, so their order must match `kNames`; `kSlots` stays
  // last because it gives the size.
  enum Slot : std::uint8_t {
    Name,
    BaseType,
    BaseClass,
    Extensibility,
    AutoId,
    Nested,
    DataRepresentation,
    kSlots
  };
  static constexpr std::array<std::string_view, kSlots> kNames = {
      "name", "baseType", "baseClass", "extensibility", "autoid", "nested", "data_representation"};
  std::array<std::optional<std::string_view>, kSlots> values{};
  if (auto checked = read_attributes(node, kNames, values); !checked) return checked;
  auto name = require_value(node, "name", values[Name]);
  if (!name) return tl::unexpected(std::move(name.error()));
  XmlStructDef def;
  auto extensibility = extensibility_value(node, values[Extensibility]);
  if (!extensibility) return tl::unexpected(std::move(extensibility.error()));
  def.extensibility = *extensibility;
  if (const auto autoid = values[AutoId]) {
    if (*autoid == "hash") {
      // "sequential" is accepted but sets nothing: it leaves the field as XmlStructDef initialises
      // it, just as an absent attribute does.
      def.autoid = XmlAutoId::Hash;
    } else if (*autoid != "sequential") {
      return fail_at(node, "invalid autoid '" + std::string(*autoid) + "'");
    }
  }
  auto nested = bool_value(node, "nested", values[Nested]);
  if (!nested) return tl::unexpected(std::move(nested.error()));
  def.nested = *nested;
  if (const auto text = values[DataRepresentation]) {
    auto mask = data_representation(node, *text);
    if (!mask) return tl::unexpected(std::move(mask.error()));
    def.data_representation = *mask;
  }
  // Every child node, text and comments too, bounds the members: counting them asks no kind.
  std::size_t children = 0;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) ++children;
  def.members.reserve(children);
  for (pugi::xml_node child : element_children(node)) {
    // The unprefixed name, as members are written, costs no search for a prefix.
    if (std::strcmp(child.name(), "member") != 0 && local_name(child) != "member") {
      return fail_at(child, "unknown element <" + std::string(local_name(child)) + ">");
    }
    // The member is parsed directly in its vector slot. The reference stays good because
    // read_member does not touch `def.members`.
    if (auto member = read_member(child, scope, def.members.emplace_back()); !member) {
      return member;
    }
  }
  def.name = qualify(scope.name, *name);
  // `baseType` wins when both attributes are present. The base name is stored as written, without
  // the scope that `qualify` adds to the structure's own name.
  if (const auto base = values[BaseType] ? values[BaseType] : values[BaseClass]) {
    def.base_type = std::string(*base);
  }
  out.push_back(XmlTypeDefinition{std::move(def)});
  return {};
}

}  // namespace zorvane::config::xml
