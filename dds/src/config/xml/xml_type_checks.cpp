// The checks of one document, step by step in a fixed order: which definition an error names
// follows the document.

#include "config/xml/xml_type_checks.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "xtypes/type_registry.hpp"

namespace zorvane::config::xml {

using infrastructure::DdsResult;
using infrastructure::fail_with;

DdsResult<std::vector<std::int32_t>> convert_enum_values(const XmlEnumDef& def) {
  std::vector<std::int32_t> values;
  values.reserve(def.enumerators.size());
  XmlNameViews names;
  std::unordered_set<std::int32_t> seen;
  std::int64_t next = 0;
  const std::string prefix = "XML types: enum '" + def.name + "': ";
  for (const XmlEnumerator& e : def.enumerators) {
    if (!names.insert(e.name).second)
      return fail_with(prefix + "duplicate enumerator '" + e.name + "'");
    if (!e.value && next > std::numeric_limits<std::int32_t>::max()) {
      return fail_with(prefix + "implicit value overflows i32 (enumerator '" + e.name + "')");
    }
    const std::int32_t value = e.value.value_or(static_cast<std::int32_t>(next));
    if (!seen.insert(value).second) {
      return fail_with(prefix + "duplicate value " + std::to_string(value) + " (enumerator '" +
                       e.name + "')");
    }
    values.push_back(value);
    next = std::int64_t{value} + 1;
  }
  return values;
}

namespace {

using EnumTables = std::unordered_map<std::string, std::unordered_map<std::string, std::int32_t>>;

// Resolves the named references of members, discriminators, cases and typedef targets.
DdsResult<void> resolve_references(XmlTypeDefinition& def, XmlNameResolver& resolver) {
  const std::string& name = def.name();
  resolver.enter(name);
  const auto resolve = [&](XmlTypeSpec& type, std::string_view member) {
    return resolve_type_spec_names(type, name, member, resolver);
  };
  if (auto* s = std::get_if<XmlStructDef>(&def.value)) {
    for (XmlMember& m : s->members) {
      if (auto r = resolve(m.type_spec, m.name); !r) return r;
    }
  } else if (auto* u = std::get_if<XmlUnionDef>(&def.value)) {
    if (auto r = resolve(u->discriminator, "discriminator"); !r) return r;
    for (XmlUnionCase& c : u->cases) {
      if (auto r = resolve(c.member.type_spec, c.member.name); !r) return r;
    }
  } else if (auto* t = std::get_if<XmlTypedefDef>(&def.value)) {
    return resolve(t->type_spec, name);
  }
  return {};
}

// A chain of bases found free of cycles is not walked again.
DdsResult<void> check_inheritance(const std::vector<XmlTypeDefinition>& defs) {
  std::unordered_map<std::string, std::string> bases;
  for (const auto& def : defs) {
    const auto* s = std::get_if<XmlStructDef>(&def.value);
    if (s && s->base_type) bases[s->name] = *s->base_type;
  }
  XmlNameSet acyclic;
  for (const auto& def : defs) {
    const auto* s = std::get_if<XmlStructDef>(&def.value);
    if (s == nullptr || !s->base_type) continue;
    XmlNameSet visited;
    std::string at = s->name;
    while (!acyclic.contains(at)) {
      const auto base = bases.find(at);
      if (base == bases.end()) break;
      if (!visited.insert(at).second) {
        return fail_with("XML types: inheritance cycle involving '" + at + "'");
      }
      at = base->second;
    }
    acyclic.merge(visited);
  }
  return {};
}

// Only the document's typedef names are collected (there are few), with those of them
// that a type of the document also takes; then each definition is checked in order.
DdsResult<void> check_typedef_names(const std::vector<XmlTypeDefinition>& defs,
                                    const XmlRegistryState& registry) {
  XmlNameViews typedefs;
  for (const auto& def : defs) {
    if (def.kind() == XmlTypeDefinition::Kind::Typedef) typedefs.insert(def.name());
  }
  XmlNameViews taken;
  if (!typedefs.empty()) {
    for (const auto& def : defs) {
      if (def.kind() != XmlTypeDefinition::Kind::Typedef && typedefs.contains(def.name())) {
        taken.insert(def.name());
      }
    }
  }
  for (const auto& def : defs) {
    const std::string& name = def.name();
    const bool clash = def.kind() == XmlTypeDefinition::Kind::Typedef
                           ? registry.types.hash_by_name().contains(name) || taken.contains(name)
                           : registry.typedefs.contains(name);
    if (clash) return fail_with("XML types: '" + name + "' declared as both typedef and type");
  }
  return {};
}

std::string typedef_redefined(const std::string& name) {
  return "XML types: typedef '" + name + "' redefined with different content";
}

// The first of the document's typedefs that the type refers to and that is not flat yet: its
// name as the table holds it, which stays while the table's entries are only reassigned.
const std::string* first_pending(const XmlTypeSpec& type, const XmlTypedefTable& fresh,
                                 const XmlNameViews& flat) {
  const std::string* out = nullptr;
  for_each_named(type, [&](std::string_view name) {
    if (const auto at = fresh.find(name); at != fresh.end() && !flat.contains(name)) {
      out = &at->first;
    }
    return out == nullptr;
  });
  return out;
}

// Steps 6 and 7: the document's typedefs flattened into `working`, which stands over the
// registry's; answers those the registry does not hold yet. Each typedef is flattened after those
// it refers to (depth first, without recursion), so that every flattening meets only flat targets
// and a chain of typedefs costs its length once.
DdsResult<XmlTypedefTable> flatten_new_typedefs(const std::vector<XmlTypeDefinition>& defs,
                                                const XmlRegistryState& registry,
                                                XmlTypedefTable& working) {
  std::vector<const std::string*> order;
  XmlTypedefTable fresh;
  for (const auto& def : defs) {
    const auto* t = std::get_if<XmlTypedefDef>(&def.value);
    if (t == nullptr) continue;
    const auto [at, inserted] = fresh.emplace(t->name, t->type_spec);
    if (inserted) {
      order.push_back(&at->first);
    } else if (at->second != t->type_spec) {
      return fail_with(typedef_redefined(t->name));
    }
  }
  if (order.empty()) return XmlTypedefTable{};
  // The nodes move with the table: `order` still points at their names.
  working = std::move(fresh);
  const XmlTypedefLookup lookup{working, registry.typedefs};
  XmlTypedefTable added;
  // Views of the names `working` holds.
  XmlNameViews flat;
  for (const std::string* first : order) {
    if (flat.contains(*first)) continue;
    std::vector<std::string_view> path{*first};
    XmlNameViews on_path{*first};
    while (!path.empty()) {
      const std::string_view name = path.back();
      const auto entry = working.find(name);
      if (const std::string* next = first_pending(entry->second, working, flat)) {
        if (on_path.contains(*next)) {
          return fail_with("XML types: circular typedef '" + *next + "'");
        }
        path.push_back(*next);
        on_path.insert(*next);
        continue;
      }
      XmlTypedefStack expanding;
      expanding.push_back(name);
      auto flattened = flatten_typedefs(entry->second, lookup, std::move(expanding));
      if (!flattened) return tl::unexpected(std::move(flattened.error()));
      if (const auto held = registry.typedefs.find(name); held != registry.typedefs.end()) {
        if (held->second != *flattened) return fail_with(typedef_redefined(entry->first));
      } else {
        added.insert_or_assign(entry->first, *flattened);
      }
      entry->second = std::move(*flattened);
      flat.insert(name);
      on_path.erase(name);
      path.pop_back();
    }
  }
  return added;
}

constexpr std::uint32_t kNotInDocument = XmlNamedSpec::kNotInDocument;

// The flattened form of each of the document's typedefs, by definition index (null for the
// other definitions): what a reference to it becomes, found without hashing its name.
using FlatTargets = std::vector<const XmlTypeSpec*>;

FlatTargets flat_targets(const std::vector<XmlTypeDefinition>& defs,
                         const XmlTypedefTable& working) {
  FlatTargets targets(defs.size(), nullptr);
  for (std::size_t i = 0; i < defs.size(); ++i) {
    if (defs[i].kind() != XmlTypeDefinition::Kind::Typedef) continue;
    if (const auto at = working.find(defs[i].name()); at != working.end()) {
      targets[i] = &at->second;
    }
  }
  return targets;
}

DdsResult<void> flatten_in_place(XmlTypeSpec& type, const XmlTypedefLookup& table,
                                 const std::vector<XmlTypeDefinition>& defs,
                                 const FlatTargets& targets) {
  // A reference to one of the document's definitions names a typedef when that definition is
  // one: the earlier steps refused a typedef's name on any other type. The others, copied from
  // a registered typedef, are looked up.
  const auto plain = [&](const XmlNamedSpec& named) {
    if (named.definition == kNotInDocument) return !table.contains(named.qualified_name());
    return defs[named.definition].kind() != XmlTypeDefinition::Kind::Typedef;
  };
  // Most members name no typedef: they stay as they are.
  if (for_each_reference(type, plain)) return {};
  // A member that is the typedef itself takes its flat form: the typedef's own flattening
  // already walked every step (and bound) this one would.
  if (const auto* named = std::get_if<XmlNamedSpec>(&type.value);
      named != nullptr && named->definition != kNotInDocument) {
    if (const XmlTypeSpec* flat = targets[named->definition]) {
      type = XmlTypeSpec(*flat);
      return {};
    }
  }
  auto flat = flatten_typedefs(type, table, {});
  if (!flat) return tl::unexpected(std::move(flat.error()));
  type = std::move(*flat);
  return {};
}

// Union discriminators are flattened like members.
DdsResult<void> flatten_members(std::vector<XmlTypeDefinition>& defs,
                                const XmlTypedefLookup& table) {
  const FlatTargets targets = flat_targets(defs, table.own);
  for (auto& def : defs) {
    if (auto* s = std::get_if<XmlStructDef>(&def.value)) {
      for (XmlMember& m : s->members) {
        if (auto r = flatten_in_place(m.type_spec, table, defs, targets); !r) return r;
      }
    } else if (auto* u = std::get_if<XmlUnionDef>(&def.value)) {
      if (auto r = flatten_in_place(u->discriminator, table, defs, targets); !r) return r;
      if (!is_valid_discriminator(u->discriminator)) {
        return fail_with("XML types: union '" + u->name +
                         "': union discriminator must be an integral, boolean, char, or enum type");
      }
      for (XmlUnionCase& c : u->cases) {
        if (auto r = flatten_in_place(c.member.type_spec, table, defs, targets); !r) return r;
      }
    }
  }
  return {};
}

// Whether the registered type of that name is an enumeration with that literal.
bool registered_literal(const xtypes::TypeRegistry& types, const std::string& enumeration,
                        const std::string& label, std::int32_t& value) {
  const auto hash = types.hash_by_name().find(enumeration);
  if (hash == types.hash_by_name().end()) return false;
  const auto object = types.complete_objects().find(hash->second);
  if (object == types.complete_objects().end()) return false;
  const auto* e = std::get_if<xtypes::CompleteEnumeratedType>(&object->second);
  if (e == nullptr) return false;
  for (const auto& literal : e->literal_seq) {
    if (literal.detail.name == label) {
      value = literal.common.value;
      return true;
    }
  }
  return false;
}

DdsResult<void> resolve_labels(XmlUnionDef& u, const EnumTables& enums,
                               const xtypes::TypeRegistry& types) {
  const std::string prefix = "XML types: union '" + u.name + "': ";
  for (XmlUnionCase& c : u.cases) {
    for (XmlCaseLabel& label : c.labels) {
      const auto* text = std::get_if<std::string>(&label);
      if (text == nullptr) continue;
      const XmlNamedSpec* discriminator = u.discriminator.reference();
      if (discriminator == nullptr) {
        return fail_with(prefix + "named case label '" + *text +
                         "' requires an enum discriminator");
      }
      const std::string enumeration(discriminator->qualified_name());
      std::int32_t value = 0;
      bool found = false;
      if (const auto table = enums.find(enumeration); table != enums.end()) {
        if (const auto at = table->second.find(*text); at != table->second.end()) {
          value = at->second;
          found = true;
        }
      }
      if (!found && !registered_literal(types, enumeration, *text, value)) {
        return fail_with(prefix + "case label '" + *text + "' not found in enum '" + enumeration +
                         "'");
      }
      label = value;
    }
  }
  return {};
}

// Depth first with an explicit stack: a chain of structures each holding the next is
// as long as the document makes it. The walk state sits beside each definition, found by the
// index its references resolved to.
DdsResult<void> check_struct_cycles(const std::vector<XmlTypeDefinition>& defs,
                                    const XmlSymbols& symbols) {
  enum class State : std::uint8_t { Unvisited, OnStack, Finished };
  std::vector<State> states(defs.size(), State::Unvisited);
  // The structure of that name, as the symbols keep the last structure of a name.
  const auto struct_at = [&](std::uint32_t at) {
    return at != kNotInDocument && defs[at].kind() == XmlTypeDefinition::Kind::Struct
               ? at
               : kNotInDocument;
  };
  const auto target_of = [&](const XmlNamedSpec& r) {
    if (r.definition != kNotInDocument) return struct_at(r.definition);
    // A reference copied from a registered typedef: by its name.
    const auto found = symbols.find(r.qualified_name());
    return found == symbols.end() ? kNotInDocument : struct_at(found->second);
  };
  // The references point into the definitions, which this step leaves unchanged. Every frame's
  // references sit in one list, each frame's after its caller's, so a frame costs no list.
  struct Frame {
    std::uint32_t node;
    std::size_t begin;
    std::size_t next;
  };
  std::vector<const XmlNamedSpec*> references;
  std::vector<Frame> stack;
  auto push_frame = [&](std::uint32_t node) {
    states[node] = State::OnStack;
    stack.push_back({node, references.size(), references.size()});
    for (const XmlMember& m : std::get<XmlStructDef>(defs[node].value).members) {
      if (m.external) continue;
      for_each_reference(m.type_spec, [&](const XmlNamedSpec& r) {
        references.push_back(&r);
        return true;
      });
    }
  };
  for (const auto& def : defs) {
    if (def.kind() != XmlTypeDefinition::Kind::Struct) continue;
    const std::uint32_t start = symbols.find(def.name())->second;
    if (states[start] == State::Finished) continue;
    push_frame(start);
    while (!stack.empty()) {
      Frame& top = stack.back();
      // The frame's own references end where the next frame's would begin.
      if (top.next == references.size()) {
        states[top.node] = State::Finished;
        references.resize(top.begin);
        stack.pop_back();
        continue;
      }
      const XmlNamedSpec& next = *references[top.next++];
      const std::uint32_t target = target_of(next);
      if (target == kNotInDocument || states[target] == State::Finished) continue;
      if (states[target] == State::OnStack) {
        return fail_with("XML types: circular reference involving '" +
                         std::string(next.qualified_name()) + "' requires an 'external' member");
      }
      push_frame(target);
    }
  }
  return {};
}

// The definition each name stands for; see `XmlSymbols`.
XmlSymbols symbols_of(const std::vector<XmlTypeDefinition>& defs,
                      const XmlRegistryState& registry) {
  XmlSymbols symbols;
  symbols.reserve(registry.names.size() + registry.typedefs.size() + defs.size());
  for (const auto& name : registry.names) symbols.emplace(name, kNotInDocument);
  for (const auto& [name, _] : registry.typedefs) symbols.emplace(name, kNotInDocument);
  const auto is_struct = [&](std::uint32_t at) {
    return defs[at].kind() == XmlTypeDefinition::Kind::Struct;
  };
  for (std::uint32_t i = 0; i < defs.size(); ++i) {
    const auto [at, inserted] = symbols.emplace(defs[i].name(), i);
    if (inserted) continue;
    if (at->second == kNotInDocument || !is_struct(at->second) || is_struct(i)) at->second = i;
  }
  return symbols;
}

}  // namespace

DdsResult<XmlTypedefTable> check_xml_types(std::vector<XmlTypeDefinition>& defs,
                                           const XmlRegistryState& registry) {
  // The registry's names and typedefs and the definitions' names stay put through the checks.
  const XmlSymbols known = symbols_of(defs, registry);

  XmlNameResolver resolver(known);
  for (auto& def : defs) {
    if (auto r = resolve_references(def, resolver); !r) {
      return tl::unexpected(std::move(r.error()));
    }
  }
  for (auto& def : defs) {
    auto* s = std::get_if<XmlStructDef>(&def.value);
    if (s == nullptr || !s->base_type) continue;
    auto base = resolve_scoped_name(*s->base_type, s->name, known);
    if (!base) {
      return fail_with("XML types: struct '" + s->name + "': unknown base type '" + *s->base_type +
                       "'");
    }
    s->base_type = std::move(*base);
  }
  if (auto r = check_inheritance(defs); !r) return tl::unexpected(std::move(r.error()));
  if (auto r = check_typedef_names(defs, registry); !r) return tl::unexpected(std::move(r.error()));

  XmlTypedefTable working;
  auto added = flatten_new_typedefs(defs, registry, working);
  if (!added) return added;
  if (auto r = flatten_members(defs, {working, registry.typedefs}); !r) {
    return tl::unexpected(std::move(r.error()));
  }

  EnumTables enums;
  for (const auto& def : defs) {
    const auto* e = std::get_if<XmlEnumDef>(&def.value);
    if (e == nullptr) continue;
    auto values = convert_enum_values(*e);
    if (!values) return tl::unexpected(std::move(values.error()));
    auto& table = enums[e->name];
    for (std::size_t i = 0; i < values->size(); ++i) table[e->enumerators[i].name] = (*values)[i];
  }
  for (auto& def : defs) {
    if (auto* u = std::get_if<XmlUnionDef>(&def.value)) {
      if (auto r = resolve_labels(*u, enums, registry.types); !r) {
        return tl::unexpected(std::move(r.error()));
      }
    }
  }
  if (auto r = check_struct_cycles(defs, known); !r) return tl::unexpected(std::move(r.error()));
  // The registry keeps these past this load, whose definitions the indices and views point
  // into: each takes its own copy of the name.
  for (auto& [_, type] : *added) {
    for_each_reference(type, [](XmlNamedSpec& r) {
      if (!r.qualified.empty()) r.name.assign(r.qualified);
      r.qualified = {};
      r.definition = kNotInDocument;
      return true;
    });
  }
  return added;
}

}  // namespace zorvane::config::xml
