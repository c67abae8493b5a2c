// Names across modules and the flattening of typedefs.

#include <algorithm>
#include <utility>

#include "config/xml/xml_type_checks.hpp"
#include "config/xml/xml_type_parse_internal.hpp"

namespace zorvane::config::xml {

using infrastructure::DdsResult;
using infrastructure::fail_with;

// Searches from the innermost module outwards: Point used in A::B::Line is tried as A::B::Point,
// then A::Point, then Point, so the nearest definition hides the outer ones. On success candidate
// holds the full name that matched, and the result points into known; otherwise the result is
// null.
const XmlSymbols::value_type* resolve_scoped_name_into(std::string_view name,
                                                       std::string_view referrer,
                                                       const XmlSymbols& known,
                                                       std::string& candidate) {
  std::string_view scope = referrer;
  // The referrer's own name is not a scope.
  leave_scope(scope);
  // Each try is no longer than the first.
  candidate.reserve(scope.size() + 2 + name.size());
  do {
    candidate.assign(scope);
    if (!scope.empty()) candidate.append("::");
    candidate.append(name);
    if (const auto found = known.find(candidate); found != known.end()) return &*found;
  } while (leave_scope(scope));
  return nullptr;
}

std::optional<std::string> resolve_scoped_name(std::string_view name, std::string_view referrer,
                                               const XmlSymbols& known) {
  std::string candidate;
  if (resolve_scoped_name_into(name, referrer, known, candidate)) return candidate;
  return std::nullopt;
}

void XmlNameResolver::enter(std::string_view referrer) {
  referrer_ = referrer;
  std::string_view scope = referrer;
  leave_scope(scope);
  // Definitions of one module come together.
  if (scope == scope_name_ && !scopes_.empty()) return;
  scope_name_ = scope;
  // The number offered is the count so far: the first scope gets 0, the second 1. A scope entered
  // again keeps its number, so names cached under it are found again.
  scope_ = scopes_.try_emplace(scope, static_cast<std::uint32_t>(scopes_.size())).first->second;
}

// The scope takes part because one written name can mean different definitions in different
// modules.
std::size_t XmlNameResolver::hash(std::string_view name, std::uint32_t scope) {
  return std::hash<std::string_view>{}(name) ^ (std::size_t{scope} * 0x9E3779B97F4A7C15ull);
}

// Doubles the table from a first 64 slots, keeping the size a power of two so that the mask works
// as a remainder. Each entry is placed anew, since its position depends on the mask.
void XmlNameResolver::grow() {
  std::vector<Slot> old(std::max<std::size_t>(64, slots_.size() * 2));
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.found == nullptr) continue;
    std::size_t at = hash(slot.name, slot.scope) & mask;
    while (slots_[at].found != nullptr) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

const XmlSymbols::value_type* XmlNameResolver::resolve(std::string_view name) {
  // Done before the probe, so that the slot found stays right for the insertion. At most half the
  // slots are ever used (32 of 64), so a probe always meets an empty one and ends.
  if (2 * (used_ + 1) > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash(name, scope_) & mask;
  for (; slots_[at].found != nullptr; at = (at + 1) & mask) {
    if (slots_[at].scope == scope_ && slots_[at].name == name) return slots_[at].found;
  }
  // An unknown name fails the load: it is not kept.
  const auto* found = resolve_scoped_name_into(name, referrer_, known_, candidate_);
  if (found != nullptr) {
    slots_[at] = {name, scope_, found};
    ++used_;
  }
  return found;
}

namespace {

// The collection levels above the leaf of a type, outermost first, to be rebuilt around the
// flattened leaf.
struct Shell {
  // The bound serves sequences and maps, the dimensions only arrays, and the key only maps, where
  // it must be set because wrap moves it out.
  XmlTypeSpec::Kind kind;
  XmlBound bound;
  std::vector<std::uint32_t> dimensions;
  std::optional<XmlTypeSpec> key;
};

XmlTypeSpec wrap(Shell shell, XmlTypeSpec inner) {
  xtypes::Indirect<XmlTypeSpec> boxed(std::move(inner));
  switch (shell.kind) {
    case XmlTypeSpec::Kind::Sequence:
      return {XmlSequenceSpec{shell.bound, std::move(boxed)}};
    case XmlTypeSpec::Kind::Array:
      return {XmlArraySpec{std::move(shell.dimensions), std::move(boxed)}};
    default:
      return {XmlMapSpec{shell.bound, xtypes::Indirect<XmlTypeSpec>(std::move(*shell.key)),
                         std::move(boxed)}};
  }
}

}  // namespace

// Walks down and rebuilds on the way up: for Row, a sequence of Cell, with Cell an array [3] of
// Int32, the shells are sequence and array, the leaf is Int32, and the result is the sequence of
// that array. The stack is a copy, so names met here do not reach the caller.
DdsResult<XmlTypeSpec> flatten_typedefs(const XmlTypeSpec& type, const XmlTypedefLookup& table,
                                        XmlTypedefStack stack) {
  // A type reference is a chain (a map's key is never a reference), so the walk goes down it once,
  // stepping into each typedef it meets; the typedefs met stay on the stack below.
  std::vector<Shell> shells;
  const XmlTypeSpec* at = &type;
  while (true) {
    if (const XmlNamedSpec* named = at->reference()) {
      const std::string_view name = named->qualified_name();
      const XmlTypeSpec* found = table.find(name);
      if (found == nullptr) break;
      if (std::find(stack.begin(), stack.end(), name) != stack.end()) {
        return fail_with("XML types: circular typedef '" + std::string(name) + "'");
      }
      // Never popped: A naming B naming A gives the stack A, B, and the second A is refused above.
      stack.push_back(name);
      at = found;
      continue;
    }
    if (at->kind() != XmlTypeSpec::Kind::Sequence && at->kind() != XmlTypeSpec::Kind::Array &&
        at->kind() != XmlTypeSpec::Kind::Map) {
      break;
    }
    // Tested before the push: 64 levels pass and a 65th is refused. A map's key is counted apart,
    // in its own call.
    if (shells.size() == kMaxXmlTypeNesting) {
      return fail_with("XML types: typedef '" + std::string(stack.empty() ? "" : stack[0]) +
                       "' nests types deeper than " + std::to_string(kMaxXmlTypeNesting));
    }
    if (const auto* s = std::get_if<XmlSequenceSpec>(&at->value)) {
      shells.push_back({XmlTypeSpec::Kind::Sequence, s->bound, {}, {}});
      at = &*s->element;
    } else if (const auto* a = std::get_if<XmlArraySpec>(&at->value)) {
      shells.push_back({XmlTypeSpec::Kind::Array, {}, a->dimensions, {}});
      at = &*a->element;
    } else {
      const auto& m = std::get<XmlMapSpec>(at->value);
      auto key = flatten_typedefs(*m.key, table, stack);
      if (!key) return key;
      shells.push_back({XmlTypeSpec::Kind::Map, m.bound, {}, std::move(*key)});
      at = &*m.value;
    }
  }
  XmlTypeSpec result = *at;
  // The last shell pushed is the innermost, so it goes on first.
  while (!shells.empty()) {
    result = wrap(std::move(shells.back()), std::move(result));
    shells.pop_back();
  }
  return result;
}

// The resolver must already have entered this referrer: the search uses the resolver's own, and
// the one given here only goes into the message.
DdsResult<void> resolve_type_spec_names(XmlTypeSpec& type, std::string_view referrer,
                                        std::string_view member, XmlNameResolver& resolver) {
  DdsResult<void> result;
  for_each_reference(type, [&](XmlNamedSpec& named) {
    if (const auto* found = resolver.resolve(named.name)) {
      named.definition = found->second;
      // A definition's name outlives its references; a registered one is copied, as the
      // registry's typedefs keep their references past the load.
      if (found->second != XmlNamedSpec::kNotInDocument) {
        named.qualified = found->first;
      } else if (named.name != found->first) {
        named.name.assign(found->first);
      }
      return true;
    }
    result = fail_with("XML types: '" + std::string(referrer) + "': member '" +
                       std::string(member) + "' references unknown type '" + named.name + "'");
    return false;
  });
  return result;
}

}  // namespace zorvane::config::xml
