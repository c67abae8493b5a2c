/*
 * Answers type lookup requests from what the registry holds. `collect_type_objects` returns the
 * objects themselves, `collect_type_dependencies` only identifiers with serialized sizes, one page
 * at a time. Where minimal forms are asked for, both go from the minimal hash to its complete
 * type, take the dependencies there and map each result back to its minimal hash. An object the
 * registry lacks is skipped, not reported as an error.
 */
#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/logic/sedp_type_lookup_internal.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::rtps::logic {

namespace {

using xtypes::EquivalenceHash;
using xtypes::TypeIdentifier;

// The result points into `map`, so it holds only while that entry stays in place; null means there
// is no entry.
template <class Map>
const typename Map::mapped_type* linked(const Map& map, const EquivalenceHash& hash) {
  const auto it = map.find(hash);
  return it == map.end() ? nullptr : &it->second;
}

// `hash` first, then every type it depends on.
std::vector<EquivalenceHash> walk_from(const xtypes::TypeRegistry& registry,
                                       const EquivalenceHash& hash) {
  std::vector<EquivalenceHash> walk{hash};
  const EquivalenceHash start[] = {hash};
  for (const EquivalenceHash& dep : registry.dependency_closure(start)) walk.push_back(dep);
  return walk;
}

// Collects each identifier's object once.
class TypesCollector {
 public:
  explicit TypesCollector(const xtypes::TypeRegistry& registry) : registry_(registry) {}

  void object(const TypeIdentifier& id) {
    // The key is marked before the lookup, so an identifier without an object is also tried only
    // once.
    if (!seen_.insert(key(id)).second) return;
    if (auto found = registry_.get_type_object(id)) out_.types.push_back({id, std::move(*found)});
  }
  void link(const TypeIdentifier& complete, const TypeIdentifier& minimal) {
    // This needs a set of its own: `object` has usually just put the same complete key into
    // `seen_`, and sharing that set would drop the link.
    if (!linked_.insert(key(complete)).second) return;
    out_.complete_to_minimal.push_back({complete, minimal});
  }
  xtypes::TypeLookupReturn::Types take() { return std::move(out_); }

 private:
  using Key = std::pair<std::uint8_t, EquivalenceHash>;
  // The kind is part of the key, so a complete and a minimal identifier with equal hashes stay two
  // entries. Callers pass hashed identifiers only.
  static Key key(const TypeIdentifier& id) {
    return {static_cast<std::uint8_t>(id.kind()), id.hash()};
  }

  const xtypes::TypeRegistry& registry_;
  std::set<Key> seen_;
  std::set<Key> linked_;
  xtypes::TypeLookupReturn::Types out_;
};

}  // namespace

xtypes::TypeLookupReturn::Types collect_type_objects(const xtypes::TypeRegistry& registry,
                                                     std::span<const TypeIdentifier> ids) {
  TypesCollector collect(registry);
  for (const TypeIdentifier& id : ids) {
    if (!id.is_hashed()) continue;
    const EquivalenceHash& hash = id.hash();
    if (id.kind() == TypeIdentifier::Kind::CompleteTypeId) {
      for (const EquivalenceHash& x : walk_from(registry, hash)) {
        const TypeIdentifier complete = TypeIdentifier::complete(x);
        collect.object(complete);
        if (const auto* minimal = linked(registry.complete_to_minimal(), x)) {
          collect.link(complete, TypeIdentifier::minimal(*minimal));
        }
      }
      continue;
    }
    // A known link wins; without one, the hash may itself name a complete object and is then used
    // as it is.
    std::optional<EquivalenceHash> complete;
    if (const auto* link = linked(registry.minimal_to_complete(), hash)) {
      complete = *link;
    } else if (registry.complete_objects().contains(hash)) {
      complete = hash;
    }
    // With no complete type there is nothing to walk from, so the answer is at most this one
    // object.
    if (!complete) {
      collect.object(id);
      continue;
    }
    for (const EquivalenceHash& x : walk_from(registry, *complete)) {
      // A type without a minimal link is left out: if A depends on B and only A is linked, the
      // answer holds minimal A alone.
      if (const auto* minimal = linked(registry.complete_to_minimal(), x)) {
        collect.object(TypeIdentifier::minimal(*minimal));
      }
    }
  }
  return collect.take();
}

xtypes::TypeLookupReturn::Dependencies collect_type_dependencies(
    const xtypes::TypeRegistry& registry, std::span<const TypeIdentifier> ids,
    std::span<const std::uint8_t> continuation_point) {
  // The first identifier sets the form for the whole answer. For {minimal A, complete B} both are
  // answered in minimal form; an empty request counts as complete.
  const bool minimal_form =
      !ids.empty() && ids.front().kind() == TypeIdentifier::Kind::MinimalTypeId;
  std::vector<EquivalenceHash> asked;
  for (const TypeIdentifier& id : ids) {
    if (!id.is_hashed()) continue;
    const auto* complete =
        minimal_form ? linked(registry.minimal_to_complete(), id.hash()) : nullptr;
    // A hash without a link goes into the closure unchanged.
    asked.push_back(complete ? *complete : id.hash());
  }
  std::vector<xtypes::TypeIdentifierWithSize> all;
  for (const EquivalenceHash& dep : registry.dependency_closure(asked)) {
    if (minimal_form) {
      const auto* minimal = linked(registry.complete_to_minimal(), dep);
      if (minimal == nullptr) continue;
      const auto* object = linked(registry.minimal_objects(), *minimal);
      if (object == nullptr) continue;
      // The size comes from serializing the whole object, so a call pays for every dependency
      // found, not just for those on its page.
      const auto size = xtypes::serialize_type_object_xcdr2(xtypes::TypeObject{*object}).size();
      all.push_back({TypeIdentifier::minimal(*minimal), static_cast<std::uint32_t>(size)});
    } else {
      const auto* object = linked(registry.complete_objects(), dep);
      if (object == nullptr) continue;
      const auto size = xtypes::serialize_type_object_xcdr2(xtypes::TypeObject{*object}).size();
      all.push_back({TypeIdentifier::complete(dep), static_cast<std::uint32_t>(size)});
    }
  }
  // No state is kept between calls: the full list is built anew and the continuation point alone
  // selects the page.
  auto page = xtypes::page_dependent_typeids(std::move(all), continuation_point);
  return {std::move(page.dependent_typeids), std::move(page.continuation_point)};
}

}  // namespace zorvane::rtps::logic
