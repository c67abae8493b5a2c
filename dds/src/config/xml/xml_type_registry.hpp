#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "config/xml/xml_type_checks.hpp"
#include "config/xml/xml_type_objects.hpp"
#include "infrastructure/error.hpp"
#include "xtypes/equivalence_hash_flat.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::xtypes {
class DynamicTypeSupport;
class SharedTypeRegistry;
class TypeRegistry;
}  // namespace zorvane::xtypes

namespace zorvane::config::xml {

class XmlDocument;

// Bounds of file loading: a file larger than this is refused before it is read.
inline constexpr std::size_t kMaxXmlTypesFileSize = std::size_t{16} << 20;
// Includes nested deeper than this below the file a load starts with are refused.
inline constexpr std::size_t kMaxXmlIncludeDepth = 32;

// The files of one top-level file load, by canonical path: those read (each once), and the
// chain of files whose includes are being loaded, outermost first.
struct XmlVisitedFiles {
  std::unordered_set<std::string> read;
  std::vector<std::string> chain;
};

// The types defined in XML type files and texts, by qualified name, over a type registry of
// its own. A load parses and checks a document, builds its complete type objects and
// registers them so that a type is registered after the types it refers to (their
// identifiers are then the real ones); typedefs are kept by name and stand for their targets.
// Types and typedefs are only added: a failed load keeps the types registered before the
// failure, and adds its typedefs only when it succeeds.
//
// Every failure is `Error`: "Failed to resolve XML types file <path>: <cause>", "Failed to read
// XML types file: <cause>", "XML types: include cycle: <canonical paths joined by ' -> '>",
// "XML types: include depth exceeds 32 at <path>", or the document, check and registration
// texts ("XML types (<line>:<column>): ...", "XML types: ...").
//
// Not synchronised: its owner provides exclusive use for loads and shared use for lookups (the
// participant factory holds it under a lock). The type registry has its own lock.
class XmlTypeRegistry {
 public:
  XmlTypeRegistry();
  // A copy would share the type registry with the original: registries are moved, not copied.
  XmlTypeRegistry(const XmlTypeRegistry&) = delete;
  XmlTypeRegistry& operator=(const XmlTypeRegistry&) = delete;
  XmlTypeRegistry(XmlTypeRegistry&&) = default;
  XmlTypeRegistry& operator=(XmlTypeRegistry&&) = default;

  // A file and, first, the files it includes (each relative one beside its includer), with a
  // fresh set of visited files. Only regular files of at most 16 MiB are read.
  infrastructure::DdsResult<void> load_types_file(const std::string& path);
  // As `load_types_file`, within one top-level load: a file read before is not read again, and
  // a file already on the include chain is an include cycle.
  infrastructure::DdsResult<void> load_file(const std::string& path, XmlVisitedFiles& visited);
  // The participant factory's start-up form: `load_types_file`.
  infrastructure::DdsResult<void> load_file(const std::string& path) {
    return load_types_file(path);
  }
  // A text; its include elements are not followed.
  infrastructure::DdsResult<void> load_str(std::string_view xml) { return load_text(xml); }
  infrastructure::DdsResult<void> load_text(std::string_view xml);
  // A type built in code under its qualified `name` (the object's own type name), registered as
  // a load of that one type would register it.
  infrastructure::DdsResult<void> register_type_object(std::string name,
                                                       xtypes::CompleteTypeObject object);

  // The registered complete type object of that name; none for unknown and typedef names.
  std::optional<xtypes::CompleteTypeObject> get_type_object(std::string_view name) const;
  // A dynamic type support of the registered type, its references resolved through the type
  // registry; "XML types: type '<name>' not found" for unknown and typedef names.
  infrastructure::DdsResult<std::shared_ptr<const xtypes::DynamicTypeSupport>> get_type_support(
      std::string_view name) const;

  // Registered type names in registration order, each once (typedefs are not types); the
  // names are the type registry's own, as lasting as it.
  const std::vector<std::string_view>& names() const { return names_; }
  std::size_t type_count() const { return names_.size(); }
  // The name at that position of `names`; none past the end.
  std::optional<std::string_view> type_name(std::size_t index) const;
  // Qualified typedef name to its flattened target.
  const XmlTypedefTable& typedefs() const { return typedefs_; }

  const std::shared_ptr<xtypes::SharedTypeRegistry>& type_registry() const { return registry_; }

 private:
  infrastructure::DdsResult<void> load_document(const XmlDocument& document);
  infrastructure::DdsResult<void> register_batch(XmlConvertedTypes batch);
  // Registers the object with its placeholders replaced; `hash` becomes its complete hash.
  template <class Replace>
  infrastructure::DdsResult<void> register_type(xtypes::TypeRegistry& types, std::string_view name,
                                                xtypes::CompleteTypeObject object, Replace& replace,
                                                xtypes::EquivalenceHash& hash);
  // The complete hash of the registered type whose name has that name hash, or null.
  const xtypes::EquivalenceHash* substitution(const xtypes::EquivalenceHash& name_hash);

  std::shared_ptr<xtypes::SharedTypeRegistry> registry_;
  std::vector<std::string_view> names_;
  // The complete hash of each type of `names_`, at the same position.
  std::vector<xtypes::EquivalenceHash> hashes_;
  XmlTypedefTable typedefs_;
  // Name hash of each registered type to its complete hash: what references by name become at
  // registration. The names of `names_` from `digested_` on are not in it yet.
  xtypes::FlatEquivalenceHashMap<xtypes::EquivalenceHash> substitutions_;
  std::size_t digested_ = 0;
};

}  // namespace zorvane::config::xml
