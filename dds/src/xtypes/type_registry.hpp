#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "xtypes/equivalence_hash_flat.hpp"
#include "xtypes/equivalence_hash_map.hpp"
#include "xtypes/shared_name.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_resolver.hpp"
#include "xtypes/type_registry_arena.hpp"

namespace zorvane::xtypes {

class SharedTypeRegistry;

// The store of the type objects of one owner, keyed by equivalence hash: complete and minimal
// objects, complete types by name, the hashes each complete type refers to, and the relation
// between the complete and the minimal hash of a type. It derives the minimal form of the
// complete types it stores. Entries only accumulate.
//
// Not synchronised: the owner provides the lock (see `SharedTypeRegistry`). No operation
// fails; what the registry does not hold gives false, nothing or an empty list.
//
// Local registrations (the owner's own types) are trusted. Input from peers goes through
// `insert_remote_type_object` and `record_remote_minimal_pair`, which check its form and never
// replace what was registered locally.
class TypeRegistry final : public TypeObjectResolver {
 public:
  // Type name to complete hash, searched by view as well as by string. The names are views of
  // copies the registry's arena holds: a registration costs no allocation for its name.
  using NameHashTable = TypeRegistryTable<std::string_view, EquivalenceHash, NameHash, NameEqual>;

  TypeRegistry();
  // The names are views into the arena: a copy would share it, and its registrations would
  // write into the original's arena.
  TypeRegistry(const TypeRegistry&) = delete;
  TypeRegistry& operator=(const TypeRegistry&) = delete;
  TypeRegistry(TypeRegistry&&) = default;
  TypeRegistry& operator=(TypeRegistry&&) = default;

  // A shared, read-write-locked empty registry.
  static std::shared_ptr<SharedTypeRegistry> new_shared();

  // Local registration.

  // A minimal object goes into `minimal_objects`; a complete one into `complete_objects`, with
  // its dependency list (when not empty) and its name, whose latest registration wins. Taken by
  // value: a caller done with its object moves it in instead of having it copied.
  void insert_type_object(const EquivalenceHash& hash, TypeObject object);
  // Derives the minimal form of the stored complete type once every type it refers to (other
  // than itself) has one; false while one is missing or when the type is not stored.
  bool register_minimal_form(const EquivalenceHash& hash);
  // Stores the pair under its registration hash and derives its minimal form; false for a
  // minimal object and while the minimal form has to wait.
  bool register_type_object(const TypeIdentifier& id, TypeObject object);
  // The same for a complete object whose equivalence hash and type name the caller holds
  // already (a loader that hashed it to check it): stored once, neither hashed nor named again.
  bool register_complete_type(const EquivalenceHash& hash, std::string name,
                              CompleteTypeObject object);
  // The same for a name not held yet, with one lookup of the name: a held name keeps its type,
  // whose hash is `held` (the object is then dropped); once registered, `name` is the
  // registry's own copy of the name, which lasts as long as the registry (names are never
  // removed), so that a caller listing the names need not copy them again.
  struct OnceRegistration {
    std::optional<EquivalenceHash> held;
    std::string_view name;
  };
  OnceRegistration register_complete_type_once(const EquivalenceHash& hash, std::string_view name,
                                               CompleteTypeObject object);
  // Makes room for `count` more complete types (with their minimal forms), so that a batch of
  // registrations does not grow the tables step by step.
  void reserve(std::size_t count);
  // Stores every pair and derives the minimal forms of the complete ones as one batch, which
  // looks only at the list: references outside it keep their complete identifiers.
  void register_type_objects(std::span<const std::pair<TypeIdentifier, TypeObject>> objects);

  // Input from peers (endpoint discovery, type-lookup replies).

  // Stores a received object as it came, under the hash of the identifier it came with, when
  // its form matches the identifier's kind (the `None` identifier stands for "no identifier":
  // the object's own hash is taken). An entry already held for the hash, and the name of a
  // locally registered type, are kept. Answers whether the object was accepted.
  bool insert_remote_type_object(const TypeIdentifier& id, const TypeObject& object);
  // A peer's claim that `minimal_id` is the minimal form of `complete_id`: accepted only when
  // the registry holds the complete type and derives the claimed minimal hash from it itself.
  bool record_remote_minimal_pair(const TypeIdentifier& complete_id,
                                  const TypeIdentifier& minimal_id);
  // Records `complete` and `minimal` as the two forms of one type, in each direction only
  // where that direction has no link yet.
  void link_hashes(const EquivalenceHash& complete, const EquivalenceHash& minimal);
  // The objects of a type-lookup reply: each through `insert_remote_type_object`, then the
  // minimal forms of the accepted complete types, pass after pass while a pass derives one.
  // Answers how many objects were accepted.
  std::size_t register_remote_type_objects(
      std::span<const std::pair<TypeIdentifier, TypeObject>> objects);

  // Lookups.

  // Complete id: the complete object, else a minimal one under the same bytes, else its
  // derived minimal form; minimal id the other way round. Nothing for other identifiers.
  std::optional<TypeObject> get_type_object(const TypeIdentifier& id) const override;
  std::optional<TypeObject> get_complete_type_object(const TypeIdentifier& id) const override;
  // Every stored complete type reachable from the root's references, each once, depth first
  // taking the last listed reference first; the root only when it is reachable from itself.
  std::vector<std::pair<TypeIdentifier, CompleteTypeObject>> collect_dependencies(
      const CompleteTypeObject& root) const;
  // Every hash reachable from the given ones through the stored dependency lists, once each,
  // in discovery order, without the given ones.
  std::vector<EquivalenceHash> dependency_closure(std::span<const EquivalenceHash> hashes) const;
  // The hashes the stored type `hash` refers to whose objects are not here, in list order.
  std::vector<EquivalenceHash> missing_dependencies(const EquivalenceHash& hash) const;
  // The given hashes, in order, that are neither a complete nor a minimal object here.
  std::vector<EquivalenceHash> missing_hashes(std::span<const EquivalenceHash> hashes) const;

  const TypeRegistryHashMap<CompleteTypeObject>& complete_objects() const {
    return complete_objects_;
  }
  const TypeRegistryHashMap<MinimalTypeObject>& minimal_objects() const { return minimal_objects_; }
  const NameHashTable& hash_by_name() const { return hash_by_name_; }
  const TypeRegistryHashMap<std::vector<EquivalenceHash>>& dependencies_by_hash() const {
    return dependencies_by_hash_;
  }
  const TypeRegistryHashMap<EquivalenceHash>& complete_to_minimal() const {
    return complete_to_minimal_;
  }
  const TypeRegistryHashMap<EquivalenceHash>& minimal_to_complete() const {
    return minimal_to_complete_;
  }

 private:
  // `name` becomes a name of `hash`: the held key keeps its text, a new one is copied into the
  // arena.
  void name_type(std::string_view name, const EquivalenceHash& hash);
  // A copy of `name` that lasts as long as the registry.
  std::string_view arena_copy(std::string_view name);
  // The name, when given, becomes the type's (the latest registration wins).
  void store_complete(const EquivalenceHash& hash, CompleteTypeObject object,
                      std::optional<std::string> name);
  void record_minimal(const EquivalenceHash& complete_hash, const EquivalenceHash& minimal_hash,
                      MinimalTypeObject minimal);
  void link_minimal(const EquivalenceHash& complete_hash, const EquivalenceHash& minimal_hash);
  // Derives and links the minimal form of a type every reference of which (other than to
  // itself) has one already.
  void derive_minimal(const EquivalenceHash& hash, const CompleteTypeObject& object);
  // Stores a local complete type (its name aside) and derives its minimal form when it can;
  // answers whether the type has one.
  bool store_local_complete(const EquivalenceHash& hash, CompleteTypeObject object);

  // The nodes of the tables below and the names of `hash_by_name_`.
  std::shared_ptr<TypeRegistryArena> arena_;
  TypeRegistryHashMap<CompleteTypeObject> complete_objects_;
  TypeRegistryHashMap<MinimalTypeObject> minimal_objects_;
  NameHashTable hash_by_name_;
  TypeRegistryHashMap<std::vector<EquivalenceHash>> dependencies_by_hash_;
  TypeRegistryHashMap<EquivalenceHash> complete_to_minimal_;
  TypeRegistryHashMap<EquivalenceHash> minimal_to_complete_;
  // Complete hashes registered by the owner itself; remote input never renames them.
  FlatEquivalenceHashSet local_complete_;
  // Minimal hashes whose object was derived here: an object received under such a hash is
  // replaced by the derived one, so a derived form held already need not be built again.
  FlatEquivalenceHashSet derived_minimal_;
};

// Exclusive or shared access to a registry; the lock is held for the guard's lifetime.
template <class Lock, class Registry>
class LockedTypeRegistry {
 public:
  LockedTypeRegistry(Lock lock, Registry& registry)
      : lock_(std::move(lock)), registry_(&registry) {}
  Registry& operator*() const { return *registry_; }
  Registry* operator->() const { return registry_; }

 private:
  Lock lock_;
  Registry* registry_;
};

using TypeRegistryWriteGuard =
    LockedTypeRegistry<std::unique_lock<std::shared_mutex>, TypeRegistry>;
using TypeRegistryReadGuard =
    LockedTypeRegistry<std::shared_lock<std::shared_mutex>, const TypeRegistry>;

// One registry behind a read-write lock, reached through a shared handle (a participant's
// registry). Registrations take it for writing; lookups and a whole assignability check for
// reading.
class SharedTypeRegistry {
 public:
  TypeRegistryWriteGuard write() { return {std::unique_lock(mutex_), registry_}; }
  TypeRegistryReadGuard read() const { return {std::shared_lock(mutex_), registry_}; }

 private:
  mutable std::shared_mutex mutex_;
  TypeRegistry registry_;
};

// Registers the types of one of the owner's endpoints (its own type first, then those it
// depends on) under the write lock; an empty list does not take the lock.
void register_type_objects(SharedTypeRegistry& shared,
                           std::span<const std::pair<TypeIdentifier, TypeObject>> objects);

}  // namespace zorvane::xtypes
