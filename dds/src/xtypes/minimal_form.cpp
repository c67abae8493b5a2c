/*
 * Turns complete type objects into minimal ones by reducing names to hashes and swapping
 * references to complete types for the minimal hashes found in a table. A visitor picks the
 * builder for each kind of type, and the builders send type references through the same recursive
 * mapping. A minimal hash depends on the minimal hashes of the types referred to, so the batch
 * conversion first works out who waits for whom, then converts in that order and fills the table
 * as it goes. Types on or behind a cycle come last and share one frozen copy of the table.
 */
#include "xtypes/minimal_form.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "xtypes/canonical_form_internal.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::xtypes {

namespace {

using Kind = TypeIdentifier::Kind;

// Joins several lambdas into one callable for std::visit. The using declaration puts their call
// operators into one overload set; without it a call would be ambiguous between the bases.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang before 17).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Rebuilds a plain collection from its mapped parts with the given header.
TypeIdentifier rebuild_collection(const TypeIdentifier& id, PlainCollectionHeader header,
                                  const TypeIdentifier& element, const TypeIdentifier& key) {
  // The kind of id is kept, so a small collection stays small and its bounds, read back as wider
  // integers, fit the one-byte casts. The default case takes whatever is left to be a large map,
  // so this must be called for collections only.
  switch (id.kind()) {
    case Kind::PlainSequenceSmall:
      return TypeIdentifier::plain_sequence_small(header, static_cast<std::uint8_t>(id.bound()),
                                                  element);
    case Kind::PlainSequenceLarge:
      return TypeIdentifier::plain_sequence_large(header, id.bound(), element);
    case Kind::PlainArraySmall: {
      const auto& dims = id.array_bound_seq();
      std::vector<std::uint8_t> small(dims.size());
      std::transform(dims.begin(), dims.end(), small.begin(),
                     [](std::uint32_t d) { return static_cast<std::uint8_t>(d); });
      return TypeIdentifier::plain_array_small(header, std::move(small), element);
    }
    case Kind::PlainArrayLarge:
      return TypeIdentifier::plain_array_large(header, id.array_bound_seq(), element);
    case Kind::PlainMapSmall:
      return TypeIdentifier::plain_map_small(header, static_cast<std::uint8_t>(id.bound()), element,
                                             id.key_flags(), key);
    default:
      return TypeIdentifier::plain_map_large(header, id.bound(), element, id.key_flags(), key);
  }
}

// The kind a collection header of these parts carries: a map takes its key's unless that
// depends on nothing; sequences and arrays take their element's.
EquivalenceKind collection_kind(const TypeIdentifier& id, const TypeIdentifier& element,
                                const TypeIdentifier& key) {
  // A map whose key is of kind Minimal is Minimal even if its element is Both; a map whose key is
  // Both takes the element's kind, as a sequence would.
  if (id.is_map() && key.equivalence_kind() != EquivalenceKind::Both) {
    return key.equivalence_kind();
  }
  return element.equivalence_kind();
}

// `to_minimal` of `id`, or nothing when that gives `id` back unchanged: a collection none of
// whose parts map, and whose header already has its parts' kind, is shared, not rebuilt.
std::optional<TypeIdentifier> mapped(const TypeIdentifier& id, const MinimalHashTable& table) {
  if (id.is_hashed()) {
    const auto it = table.find(id.hash());
    // A hash without a table entry keeps its identifier as it is. References to types outside a
    // batch, and those inside a cycle, stay complete through this line.
    if (it == table.end()) return std::nullopt;
    return TypeIdentifier::minimal(it->second);
  }
  if (!id.is_collection()) return std::nullopt;
  // Nested collections are converted from the inside out: for a sequence of arrays of a hashed
  // type, the array is rebuilt first and then the sequence around it.
  std::optional<TypeIdentifier> element = mapped(id.element(), table);
  std::optional<TypeIdentifier> key =
      id.is_map() ? mapped(id.key(), table) : std::optional<TypeIdentifier>();
  if (!element && !key && id.header().equiv_kind == id.equivalence_kind()) return std::nullopt;
  const TypeIdentifier& new_element = element ? *element : id.element();
  const TypeIdentifier& new_key = key ? *key : id.key();
  PlainCollectionHeader header = id.header();
  // Taken from the converted parts, not from id: once the element has turned from complete to
  // minimal, the old kind in the header would no longer match it.
  header.equiv_kind = collection_kind(id, new_element, new_key);
  return rebuild_collection(id, header, new_element, new_key);
}

// `room` is what the list takes at its first reference: members mostly hold one reference at
// most, so a type's list costs one allocation rather than a growth, and none without references.
void walk_references(const TypeIdentifier& id, std::vector<EquivalenceHash>& out,
                     std::size_t room) {
  // Appends hashes in the order met, a map's key before its element, and keeps duplicates. A map
  // from one hashed type to a sequence of another adds two entries; identifiers that are neither
  // hashed nor collections add none.
  if (id.is_hashed()) {
    if (out.empty()) out.reserve(room);
    out.push_back(id.hash());
  } else if (id.is_map()) {
    walk_references(id.key(), out, room);
    walk_references(id.element(), out, room);
  } else if (id.is_sequence() || id.is_array()) {
    walk_references(id.element(), out, room);
  }
}

// Members, literals, flags and fields: the common part kept (a member's type converted, a
// bitfield's holder left as it stands), the name reduced to its hash.
template <class Out, class In>
std::vector<Out> minimal_members(const std::vector<In>& in, const MinimalHashTable& table) {
  // Keeps the order of the input, which the serialized form and so the minimal hash depend on.
  std::vector<Out> out;
  out.reserve(in.size());
  for (const In& m : in) {
    Out& o = out.emplace_back();
    o.common = m.common;
    // Only members whose common part has a type identifier are converted. Literals, flags and
    // bitfields skip this branch, which is why their builders can pass an empty table.
    if constexpr (requires { o.common.member_type_id; }) {
      // The common part is already copied, so calling mapped instead of to_minimal saves a second
      // copy when the type does not change.
      if (auto type = mapped(m.common.member_type_id, table)) o.common.member_type_id = *type;
    }
    o.name_hash = name_hash(m.detail.name);
  }
  return out;
}

// The type name is not carried over, so two structures that differ in nothing but that name give
// equal minimal objects.
MinimalStructType minimal_struct(const CompleteStructType& in, const MinimalHashTable& table) {
  MinimalStructType out;
  out.struct_flags = in.struct_flags;
  if (in.header.base_type) out.header.base_type = to_minimal(*in.header.base_type, table);
  out.member_seq = minimal_members<MinimalStructMember>(in.member_seq, table);
  return out;
}

// The discriminator is copied whole and then its type replaced, because it can itself be a
// reference to a hashed type, such as an enumeration.
MinimalUnionType minimal_union(const CompleteUnionType& in, const MinimalHashTable& table) {
  MinimalUnionType out;
  out.union_flags = in.union_flags;
  out.discriminator = in.discriminator;
  out.discriminator.type_id = to_minimal(in.discriminator.type_id, table);
  out.member_seq = minimal_members<MinimalUnionMember>(in.member_seq, table);
  return out;
}

MinimalAliasType minimal_alias(const CompleteAliasType& in, const MinimalHashTable& table) {
  MinimalAliasType out{in.alias_flags, in.body};
  out.body.related_type = to_minimal(in.body.related_type, table);
  return out;
}

MinimalEnumeratedType minimal_enum(const CompleteEnumeratedType& in) {
  MinimalEnumeratedType out;
  out.enum_flags = in.enum_flags;
  out.header.common = in.header.common;
  out.literal_seq = minimal_members<MinimalEnumeratedLiteral>(in.literal_seq, {});
  return out;
}

MinimalBitmaskType minimal_bitmask(const CompleteBitmaskType& in) {
  MinimalBitmaskType out;
  out.bitmask_flags = in.bitmask_flags;
  out.header = in.header.common;
  out.flag_seq = minimal_members<MinimalBitflag>(in.flag_seq, {});
  return out;
}

MinimalBitsetType minimal_bitset(const CompleteBitsetType& in) {
  MinimalBitsetType out;
  out.bitset_flags = in.bitset_flags;
  out.field_seq = minimal_members<MinimalBitfield>(in.field_seq, {});
  return out;
}

}  // namespace

// A hashed identifier already carries the hash, which is returned without being compared with the
// object; the object is hashed only when the identifier has none.
EquivalenceHash registration_hash(const TypeIdentifier& id, const TypeObject& object) {
  return id.is_hashed() ? id.hash() : compute_equivalence_hash(object);
}

// Always gives a full identifier: a copy of id when nothing maps. The move keeps the conditional
// expression from copying the converted one.
TypeIdentifier to_minimal(const TypeIdentifier& id, const MinimalHashTable& table) {
  auto out = mapped(id, table);
  return out ? std::move(*out) : id;
}

// The lambdas spell out their return type because std::visit needs the same one from each. There
// is no catch-all, so a new kind of type fails to compile until it is handled here.
MinimalTypeObject to_minimal_type_object(const CompleteTypeObject& object,
                                         const MinimalHashTable& table) {
  return std::visit(
      Overloaded{
          [&](const CompleteStructType& t) -> MinimalTypeObject {
            return minimal_struct(t, table);
          },
          [&](const CompleteUnionType& t) -> MinimalTypeObject { return minimal_union(t, table); },
          [&](const CompleteAliasType& t) -> MinimalTypeObject { return minimal_alias(t, table); },
          [](const CompleteEnumeratedType& t) -> MinimalTypeObject { return minimal_enum(t); },
          [](const CompleteBitmaskType& t) -> MinimalTypeObject { return minimal_bitmask(t); },
          [](const CompleteBitsetType& t) -> MinimalTypeObject { return minimal_bitset(t); },
      },
      object);
}

// Lists direct references only, possibly with repeats and with the type's own hash among them;
// callers that need each one once must filter. Enumerations, bitmasks and bitsets fall to the
// generic lambda and give an empty list.
std::vector<EquivalenceHash> dependencies(const CompleteTypeObject& object) {
  std::vector<EquivalenceHash> out;
  std::visit(Overloaded{
                 [&](const CompleteStructType& t) {
                   // One place per member and one for the base type: three members reserve four.
                   // It is a hint, not a limit, since a map member can add two hashes.
                   const std::size_t room = t.member_seq.size() + 1;
                   if (t.header.base_type) walk_references(*t.header.base_type, out, room);
                   for (const auto& m : t.member_seq) {
                     walk_references(m.common.member_type_id, out, room);
                   }
                 },
                 [&](const CompleteUnionType& t) {
                   const std::size_t room = t.member_seq.size() + 1;
                   walk_references(t.discriminator.type_id, out, room);
                   for (const auto& m : t.member_seq) {
                     walk_references(m.common.member_type_id, out, room);
                   }
                 },
                 [&](const CompleteAliasType& t) { walk_references(t.body.related_type, out, 1); },
                 [](const auto&) {},
             },
             object);
  return out;
}

// The name lies directly in the header for some kinds and in its detail part for others, so each
// alternative needs its own lambda.
std::string type_name(const CompleteTypeObject& object) {
  return std::visit(Overloaded{
                        [](const CompleteStructType& t) { return t.header.detail.type_name; },
                        [](const CompleteEnumeratedType& t) { return t.header.detail.type_name; },
                        [](const CompleteUnionType& t) { return t.header.type_name; },
                        [](const CompleteAliasType& t) { return t.header.type_name; },
                        [](const CompleteBitmaskType& t) { return t.header.detail.type_name; },
                        [](const CompleteBitsetType& t) { return t.header.type_name; },
                    },
                    object);
}

// Returns one form per entry, in the order of conversion and not of input, so results are to be
// matched by complete_hash. If A refers to B and B to C, the input A, B, C converts C, then B,
// then A in three passes, while C, B, A needs only one.
std::vector<MinimalForm> compute_minimal_forms(
    std::span<const std::pair<TypeIdentifier, CompleteTypeObject>> entries) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const std::size_t n = entries.size();

  std::vector<EquivalenceHash> hashes(n);
  EquivalenceHashMap<std::size_t> position;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& [id, object] = entries[i];
    hashes[i] = id.is_hashed() ? id.hash() : compute_equivalence_hash(TypeObject{object});
    position[hashes[i]] = i;  // a later entry with the same hash wins
  }

  // The positions each entry waits for, each once, without the entry itself.
  std::vector<std::vector<std::size_t>> waits_for(n);
  // Holds, for each position, the last entry that listed it, which removes duplicates without
  // clearing a set per entry. If entry 4 refers to entry 2 twice, the first reference stores 4 at
  // place 2 and the second finds it there and is passed over.
  std::vector<std::size_t> listed_by(n, kNone);
  for (std::size_t i = 0; i < n; ++i) {
    for (const EquivalenceHash& h : dependencies(entries[i].second)) {
      const auto it = position.find(h);
      // Hashes outside the batch are not waited for, as nothing here would ever convert them. Nor
      // is an entry's own position, because an entry waiting for itself could never become ready.
      if (it == position.end() || it->second == i || listed_by[it->second] == i) continue;
      listed_by[it->second] = i;
      waits_for[i].push_back(it->second);
    }
  }

  MinimalHashTable table;
  std::vector<bool> done(n, false);
  std::vector<MinimalForm> out;
  out.reserve(n);
  // Reads from the table passed in but records in the shared one, so the last stage can read a
  // frozen copy while results still go to the main table.
  auto convert = [&](std::size_t i, const MinimalHashTable& with) {
    MinimalForm form;
    form.complete_hash = hashes[i];
    form.minimal = to_minimal_type_object(entries[i].second, with);
    const CanonicalForm canonical = canonical_form(form.minimal);
    form.minimal_hash = canonical.hash;
    form.minimal_serialized_size = canonical.size;
    // Entered only after the object is converted and hashed, so a type that refers to itself does
    // not find its own minimal hash through this entry.
    table[form.complete_hash] = form.minimal_hash;
    done[i] = true;
    out.push_back(std::move(form));
  };

  // Each pass converts what is ready; later entries of a pass already see earlier conversions.
  for (bool progress = true; progress;) {
    progress = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (done[i]) continue;
      const auto& wait = waits_for[i];
      // True for an empty list, so types without references inside the batch are converted in the
      // first pass.
      if (!std::all_of(wait.begin(), wait.end(), [&](std::size_t p) { return done[p]; })) continue;
      convert(i, table);
      progress = true;
    }
  }

  // What is left lies on or behind a cycle: all of it sees the same table, so members of a
  // cycle refer to each other by their complete identifiers whatever their order.
  const MinimalHashTable before_cycles = table;
  // References to types finished in the earlier passes still map here, because the copy already
  // holds them.
  for (std::size_t i = 0; i < n; ++i) {
    if (!done[i]) convert(i, before_cycles);
  }
  return out;
}

}  // namespace zorvane::xtypes
