#pragma once

// The complete type objects of a document's checked definitions. References between types
// are placeholders here, which registration replaces once the referenced type has its own
// hash: a `MinimalTypeId` of a token standing for one of the document's own definitions (its
// index, no digest), and of the name hash of the qualified name for a type outside the
// document. A token left in a registered type (a type that refers to itself) becomes its
// name's placeholder then.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/xml/xml_type_model.hpp"
#include "infrastructure/error.hpp"
#include "xtypes/shared_name.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::config::xml {

// The identifier of the primitive a "type" spelling names; none for other texts.
std::optional<xtypes::TypeIdentifier> primitive_identifier_by_name(std::string_view spelling);
xtypes::TypeIdentifier primitive_identifier(XmlPrimitive primitive);

// Strings, sequences, arrays and maps in their small form while every bound fits 8 bits;
// collection headers carry element flags 0 and the element's equivalence kind.
xtypes::TypeIdentifier type_spec_to_identifier(const XmlTypeSpec& spec);

// The same for the many specs of one document, each name's placeholder made once, and each
// collection of one shape built once: its copies share it. The names are held by view: the
// specs and definitions they come from must outlive it.
class XmlIdentifiers {
 public:
  XmlIdentifiers() = default;
  // With the document's checked definitions, a reference the checks resolved to one of them
  // finds its placeholder by the definition's index instead of hashing the name.
  explicit XmlIdentifiers(std::span<const XmlTypeDefinition> defs)
      : defs_(defs), by_definition_(defs.size()) {}

  xtypes::TypeIdentifier of(const XmlTypeSpec& spec);
  // The placeholder standing for the type of that qualified name: the token of the
  // document's definition of that name, else the name hash.
  const xtypes::TypeIdentifier& placeholder(std::string_view name);
  // The placeholder of the document's definition at that index (of the constructor's list).
  const xtypes::TypeIdentifier& definition_placeholder(std::size_t index);

 private:
  xtypes::TypeIdentifier built(const XmlTypeSpec& type);
  const xtypes::TypeIdentifier& placeholder(const XmlNamedSpec& named);

  std::span<const XmlTypeDefinition> defs_;
  // Made on first use, by definition index.
  std::vector<std::optional<xtypes::TypeIdentifier>> by_definition_;
  // The index of a definition of each name that is not a typedef, made on the first lookup by
  // name (most references come with their definition).
  std::unordered_map<std::string_view, std::size_t> definition_by_name_;
  bool names_indexed_ = false;
  // Names outside the document, and base types (held by name only).
  std::unordered_map<std::string_view, xtypes::TypeIdentifier> placeholders_;
  // Keyed by the type's whole shape (see `shape_key`); the key is built in one buffer.
  std::unordered_map<std::string, xtypes::TypeIdentifier, xtypes::NameHash, xtypes::NameEqual>
      collections_;
  std::string key_;
};

// The header of a collection of `element` (a map's also of `key`): element flags 0, and the
// equivalence kind of the collection as the type registry reckons it.
xtypes::PlainCollectionHeader collection_header(const xtypes::TypeIdentifier& element,
                                                const xtypes::TypeIdentifier* key = nullptr);

// The MD5 digest of the text, its first four bytes little-endian, within 28 bits.
std::uint32_t hashed_member_id(std::string_view text);

// One converted definition: its qualified name, the hash of its placeholder (what references
// to it hold until it is registered: a definition token or the name hash) and its complete
// type object.
struct XmlConvertedType {
  // A view of the definition's name, which outlives the batch.
  std::string_view name;
  xtypes::EquivalenceHash name_hash{};
  xtypes::CompleteTypeObject object;
};

// The converted form of each definition that is not a typedef, in document order; the first
// error of a single definition ("XML types: ..."): repeated member names and ids, case names
// and labels, bitmask positions and names, bitset sizes.
using XmlConvertedTypes = std::vector<XmlConvertedType>;
infrastructure::DdsResult<XmlConvertedTypes> build_type_objects(
    const std::vector<XmlTypeDefinition>& defs);

}  // namespace zorvane::config::xml
