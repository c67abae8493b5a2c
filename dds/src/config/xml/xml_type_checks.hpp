#pragma once

// The checks of one document's definitions against each other and against what a registry
// already holds: names resolved across modules, typedefs flattened, enumerators numbered,
// enumerator labels turned into values, and reference cycles that no external member breaks
// refused. Every failure is `Error` with a text that begins "XML types: ".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "common/small_vector.hpp"
#include "config/xml/xml_type_model.hpp"
#include "infrastructure/error.hpp"
#include "xtypes/shared_name.hpp"

namespace zorvane::xtypes {
class TypeRegistry;
}

namespace zorvane::config::xml {

// Qualified typedef name to its flattened type, found by a view of the name too.
using XmlTypedefTable =
    std::unordered_map<std::string, XmlTypeSpec, xtypes::NameHash, xtypes::NameEqual>;
using XmlNameSet = std::unordered_set<std::string>;
// Names held by the definitions or the registry for as long as the set is read: no copy each.
using XmlNameViews = std::unordered_set<std::string_view>;

// What the checks read of the registry they load into.
struct XmlRegistryState {
  const std::vector<std::string_view>& names;
  const xtypes::TypeRegistry& types;
  const XmlTypedefTable& typedefs;
};

// Each name a reference may resolve to, to the index of the document's definition of it, or
// `XmlNamedSpec::kNotInDocument` for a name only the registry holds. Of several definitions
// of one name, the last structure, else the last one: what the cycle check walks. Built once
// per load; its names are held by the definitions and the registry.
using XmlSymbols = std::unordered_map<std::string_view, std::uint32_t>;

// The first of scope::name, each enclosing scope's name::name, and name alone that is known;
// the scope is the referrer's name without its last "::" component.
std::optional<std::string> resolve_scoped_name(std::string_view name, std::string_view referrer,
                                               const XmlSymbols& known);
// The same into `candidate`, whose buffer the many lookups of a document share; null (and
// `candidate` unspecified) when none is known, else the symbol's entry.
const XmlSymbols::value_type* resolve_scoped_name_into(std::string_view name,
                                                       std::string_view referrer,
                                                       const XmlSymbols& known,
                                                       std::string& candidate);

// Resolves the references of one document's definitions in turn, as `resolve_scoped_name`
// does, each distinct name of a scope once: a module's types mostly name a few of its others.
// The names resolved are held by view: the definitions must outlive it.
class XmlNameResolver {
 public:
  explicit XmlNameResolver(const XmlSymbols& known) : known_(known) {}
  // The definition whose references follow.
  void enter(std::string_view referrer);
  // The symbol's entry of that name from the referrer, null when none is known.
  const XmlSymbols::value_type* resolve(std::string_view name);

 private:
  struct Slot {
    std::string_view name;
    std::uint32_t scope = 0;
    const XmlSymbols::value_type* found = nullptr;  // null: a free slot
  };
  static std::size_t hash(std::string_view name, std::uint32_t scope);
  void grow();

  const XmlSymbols& known_;
  std::string candidate_;
  std::string_view referrer_;
  std::string_view scope_name_;
  std::uint32_t scope_ = 0;
  std::unordered_map<std::string_view, std::uint32_t> scopes_;
  // Open addressing, at most half full.
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// Qualifies every `Named` reference of the type with `resolve_scoped_name`, recording the
// definition it names: "XML types: '<referrer>': member '<member>' references unknown type
// '<name as written>'" for the first that none resolves. The resolver has entered `referrer`.
infrastructure::DdsResult<void> resolve_type_spec_names(XmlTypeSpec& type,
                                                        std::string_view referrer,
                                                        std::string_view member,
                                                        XmlNameResolver& resolver);

// The typedefs a document's checks see: its own (those flattened so far standing for their
// first form) over the registry's, read in place rather than merged into a copy, whose cost
// would grow with every load.
struct XmlTypedefLookup {
  const XmlTypedefTable& own;
  const XmlTypedefTable& held;
  // The target of that typedef; null when neither table has it.
  const XmlTypeSpec* find(std::string_view name) const {
    if (const auto at = own.find(name); at != own.end()) return &at->second;
    if (const auto at = held.find(name); at != held.end()) return &at->second;
    return nullptr;
  }
  bool contains(std::string_view name) const { return find(name) != nullptr; }
};

// The type with every typedef reference replaced by its target: "XML types: circular typedef
// '<name>'" for a name already on `stack` (the typedefs being expanded), and "XML types:
// typedef '<name>' nests types deeper than 64" past the nesting bound. Walks without recursion
// along typedef chains.
// The typedefs being expanded, by views of names the tables and the type hold: most chains are
// short, and a list of copies would cost a few allocations per member naming a typedef.
using XmlTypedefStack = common::SmallVector<std::string_view, 8>;
infrastructure::DdsResult<XmlTypeSpec> flatten_typedefs(const XmlTypeSpec& type,
                                                        const XmlTypedefLookup& table,
                                                        XmlTypedefStack stack);

// The values of the enumerators in order: explicit, else one past the previous.
infrastructure::DdsResult<std::vector<std::int32_t>> convert_enum_values(const XmlEnumDef& def);

// Calls `visit` on each `Named` reference of the type (its `XmlNamedSpec`), in order (a map's
// key before its value), until it answers false; answers whether it never did. Nesting is
// bounded, and only a map's key leaves the chain.
template <class Type, class Visit>
bool for_each_reference(Type& type, Visit&& visit) {
  Type* at = &type;
  while (at != nullptr) {
    if (auto* named = std::get_if<XmlNamedSpec>(&at->value)) return visit(*named);
    if (auto* s = std::get_if<XmlSequenceSpec>(&at->value)) {
      at = &*s->element;
    } else if (auto* a = std::get_if<XmlArraySpec>(&at->value)) {
      at = &*a->element;
    } else if (auto* m = std::get_if<XmlMapSpec>(&at->value)) {
      if (!for_each_reference(*m->key, visit)) return false;
      at = &*m->value;
    } else {
      at = nullptr;
    }
  }
  return true;
}

// The same with each reference's qualified name.
template <class Type, class Visit>
bool for_each_named(Type& type, Visit&& visit) {
  return for_each_reference(type, [&](auto& named) { return visit(named.qualified_name()); });
}

// Checks the definitions in place, in the order of their steps. Answers the typedefs of the
// document, flattened, for the registry to keep once the load succeeds.
infrastructure::DdsResult<XmlTypedefTable> check_xml_types(std::vector<XmlTypeDefinition>& defs,
                                                           const XmlRegistryState& registry);

}  // namespace zorvane::config::xml
