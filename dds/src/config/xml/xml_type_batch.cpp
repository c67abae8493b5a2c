// Registering the converted types of one document: each after the types of the document it
// refers to, so that its references carry their complete identifiers.

#include <algorithm>
#include <functional>
#include <optional>
#include <queue>

#include "config/xml/xml_type_registry.hpp"
#include "xtypes/equivalence_hash_map.hpp"
#include "xtypes/own_types.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::config::xml {

using infrastructure::DdsResult;
using infrastructure::fail_with;
using xtypes::EquivalenceHash;
using xtypes::TypeIdentifier;

namespace {

// Every hashed identifier inside `id`, collections descended into (their nesting is bounded).
void collect_hashes(const TypeIdentifier& id, std::vector<EquivalenceHash>& out) {
  if (id.is_hashed()) {
    out.push_back(id.hash());
  } else if (id.is_collection()) {
    if (id.is_map()) collect_hashes(id.key(), out);
    collect_hashes(id.element(), out);
  }
}

// Calls `visit` on each identifier position of the type object: a structure's base and member
// types, a union's discriminator and case types, an alias's related type.
template <class Object, class Visit>
void for_each_identifier(Object& object, Visit&& visit) {
  std::visit(
      [&](auto& type) {
        using T = std::decay_t<decltype(type)>;
        if constexpr (std::is_same_v<T, xtypes::CompleteStructType>) {
          if (type.header.base_type) visit(*type.header.base_type);
          for (auto& m : type.member_seq) visit(m.common.member_type_id);
        } else if constexpr (std::is_same_v<T, xtypes::CompleteUnionType>) {
          visit(type.discriminator.type_id);
          for (auto& m : type.member_seq) visit(m.common.member_type_id);
        } else if constexpr (std::is_same_v<T, xtypes::CompleteAliasType>) {
          visit(type.body.related_type);
        }
      },
      object);
}

// `id` with its placeholders replaced (`replace` gives a hashed identifier's replacement, or
// nothing to keep it), or nothing when that gives `id` back unchanged: a collection none of
// whose parts change, and whose header is the one they give, is shared.
template <class Replace>
std::optional<TypeIdentifier> resolved(const TypeIdentifier& id, Replace& replace) {
  if (id.is_hashed()) return replace(id.hash());
  if (!id.is_collection()) return std::nullopt;
  std::optional<TypeIdentifier> element = resolved(id.element(), replace);
  std::optional<TypeIdentifier> key =
      id.is_map() ? resolved(id.key(), replace) : std::optional<TypeIdentifier>();
  const TypeIdentifier& new_element = element ? *element : id.element();
  const TypeIdentifier* new_key = id.is_map() ? (key ? &*key : &id.key()) : nullptr;
  const auto header = collection_header(new_element, new_key);
  if (!element && !key && header == id.header()) return std::nullopt;
  const std::uint32_t bound = id.bound();
  switch (id.kind()) {
    case TypeIdentifier::Kind::PlainSequenceSmall:
      return TypeIdentifier::plain_sequence_small(header, static_cast<std::uint8_t>(bound),
                                                  new_element);
    case TypeIdentifier::Kind::PlainSequenceLarge:
      return TypeIdentifier::plain_sequence_large(header, bound, new_element);
    case TypeIdentifier::Kind::PlainArraySmall:
      return TypeIdentifier::plain_array_small(
          header, {id.array_bound_seq().begin(), id.array_bound_seq().end()}, new_element);
    case TypeIdentifier::Kind::PlainArrayLarge:
      return TypeIdentifier::plain_array_large(header, id.array_bound_seq(), new_element);
    case TypeIdentifier::Kind::PlainMapSmall:
      return TypeIdentifier::plain_map_small(header, static_cast<std::uint8_t>(bound), new_element,
                                             id.key_flags(), *new_key);
    default:
      return TypeIdentifier::plain_map_large(header, bound, new_element, id.key_flags(), *new_key);
  }
}

// Name hash to batch position, of repeated hashes the last position: open addressing over
// twice as many slots as positions, probed from the hash's leading word (hashes are MD5
// prefixes, so that word already spreads). One array for the batch, no node per entry.
class BatchPositions {
 public:
  explicit BatchPositions(const XmlConvertedTypes& batch) : batch_(batch) {
    std::size_t size = 2;
    while (size < 2 * batch.size()) size <<= 1;
    slots_.assign(size, kEmpty);
    mask_ = size - 1;
    for (std::size_t i = 0; i < batch.size(); ++i) slots_[slot_of(batch[i].name_hash)] = i;
  }

  std::optional<std::size_t> find(const EquivalenceHash& h) const {
    const std::size_t at = slots_[slot_of(h)];
    if (at == kEmpty) return std::nullopt;
    return at;
  }

 private:
  static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);

  // The slot holding `h`, else the empty one where it goes.
  std::size_t slot_of(const EquivalenceHash& h) const {
    std::size_t slot = xtypes::EquivalenceHashHasher()(h) & mask_;
    while (slots_[slot] != kEmpty &&
           !xtypes::EquivalenceHashEqual()(batch_[slots_[slot]].name_hash, h)) {
      slot = (slot + 1) & mask_;
    }
    return slot;
  }

  const XmlConvertedTypes& batch_;
  std::vector<std::size_t> slots_;
  std::size_t mask_ = 0;
};

// For each batch position, the last position of the same name: a name defined twice stands for
// its last definition, as a reference by name hash would.
std::vector<std::size_t> last_of_name(const XmlConvertedTypes& batch) {
  constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
  std::size_t size = 2;
  while (size < 2 * batch.size()) size <<= 1;
  std::vector<std::size_t> slots(size, kEmpty);
  const std::size_t mask = size - 1;
  const auto slot_of = [&](std::string_view name) {
    std::size_t slot = std::hash<std::string_view>()(name) & mask;
    while (slots[slot] != kEmpty && batch[slots[slot]].name != name) slot = (slot + 1) & mask;
    return slot;
  };
  for (std::size_t i = 0; i < batch.size(); ++i) slots[slot_of(batch[i].name)] = i;
  std::vector<std::size_t> last(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) last[i] = slots[slot_of(batch[i].name)];
  return last;
}

}  // namespace

const EquivalenceHash* XmlTypeRegistry::substitution(const EquivalenceHash& name_hash) {
  // Names are digested only when a reference by name hash has to be looked up, once each.
  for (; digested_ < names_.size(); ++digested_) {
    substitutions_.insert_or_assign(xtypes::type_name_identifier(names_[digested_]).hash(),
                                    hashes_[digested_]);
  }
  return substitutions_.find(name_hash);
}

template <class Replace>
DdsResult<void> XmlTypeRegistry::register_type(xtypes::TypeRegistry& types, std::string_view name,
                                               xtypes::CompleteTypeObject object, Replace& replace,
                                               EquivalenceHash& hash) {
  for_each_identifier(object, [&](TypeIdentifier& id) {
    if (auto real = resolved(id, replace)) id = std::move(*real);
  });
  // Hashed once here; the registry stores it under that hash and name without either again.
  hash = xtypes::compute_equivalence_hash(object);
  // Its minimal form waits while a type it refers to has none; nothing depends on that here.
  const auto once = types.register_complete_type_once(hash, name, std::move(object));
  if (const auto& held = once.held) {
    if (*held != hash) {
      return fail_with("XML types: type '" + std::string(name) +
                       "' redefined with different content");
    }
    // Held already (an earlier load of it, or a registration beside this one): a reference by
    // name hash finds it now.
    substitutions_.insert_or_assign(xtypes::type_name_identifier(name).hash(), hash);
  } else {
    names_.push_back(once.name);
    hashes_.push_back(hash);
  }
  return {};
}

DdsResult<void> XmlTypeRegistry::register_batch(XmlConvertedTypes batch) {
  const std::size_t n = batch.size();
  const BatchPositions positions(batch);
  const std::vector<std::size_t> last = last_of_name(batch);
  const auto position = [&](const EquivalenceHash& h) -> std::optional<std::size_t> {
    if (const auto at = positions.find(h)) return last[*at];
    return std::nullopt;
  };

  // What each type waits for (the types of the batch it refers to, itself aside), and whom
  // each one's registration lets go on: the edges (referred, referrer) in referrer order, then
  // grouped by the referred type in one list, each group still in referrer order.
  std::vector<std::size_t> waiting(n, 0);
  std::vector<std::pair<std::size_t, std::size_t>> edges;
  std::vector<EquivalenceHash> hashes;
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < n; ++i) {
    hashes.clear();
    found.clear();
    for_each_identifier(batch[i].object,
                        [&](const TypeIdentifier& id) { collect_hashes(id, hashes); });
    for (const EquivalenceHash& h : hashes) {
      const auto at = position(h);
      if (!at || *at == i) continue;
      if (std::find(found.begin(), found.end(), *at) != found.end()) continue;
      found.push_back(*at);
      edges.emplace_back(*at, i);
    }
    waiting[i] = found.size();
  }
  std::vector<std::size_t> first_dependent(n + 1, 0);
  for (const auto& edge : edges) ++first_dependent[edge.first + 1];
  for (std::size_t i = 0; i < n; ++i) first_dependent[i + 1] += first_dependent[i];
  std::vector<std::size_t> dependents(edges.size());
  {
    std::vector<std::size_t> filled(first_dependent.begin(), first_dependent.end() - 1);
    for (const auto& [referred, referrer] : edges) dependents[filled[referred]++] = referrer;
  }

  // Passes over the positions in order, each registering every type whose dependencies are
  // registered, one registered earlier in the same pass counting at once. A heap of ready
  // positions stands for one pass: a type freed by a lower position still comes in this pass,
  // one freed by a higher position in the next. A pass that frees nothing leaves a cycle: the
  // rest goes in position order.
  std::vector<bool> registered(n, false);
  std::size_t remaining = n;
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> pass;
  std::vector<std::size_t> next_pass;
  for (std::size_t i = 0; i < n; ++i) {
    if (waiting[i] == 0) pass.push(i);
  }
  // One write lock for the whole batch.
  auto types = registry_->write();
  types->reserve(n);
  if (names_.capacity() < names_.size() + n) {
    const std::size_t capacity = std::max(names_.size() + n, 2 * names_.size());
    names_.reserve(capacity);
    hashes_.reserve(capacity);
  }
  // A placeholder of the batch becomes the hash of its name's registered type; one of a type
  // not registered yet (the type itself, a cycle) what its name hash gives, as any other.
  std::vector<std::optional<EquivalenceHash>> hash_of(n);
  auto replace = [&](const EquivalenceHash& h) -> std::optional<TypeIdentifier> {
    EquivalenceHash named = h;
    if (const auto at = positions.find(h)) {
      if (const auto& real = hash_of[last[*at]]) return TypeIdentifier::complete(*real);
      named = xtypes::type_name_identifier(batch[*at].name).hash();
    }
    if (const EquivalenceHash* found = substitution(named)) return TypeIdentifier::complete(*found);
    if (named == h) return std::nullopt;
    return TypeIdentifier::minimal(named);
  };
  auto register_at = [&](std::size_t i) -> DdsResult<void> {
    registered[i] = true;
    --remaining;
    EquivalenceHash hash{};
    auto done = register_type(*types, batch[i].name, std::move(batch[i].object), replace, hash);
    if (done) hash_of[last[i]] = hash;
    return done;
  };
  while (remaining > 0) {
    if (pass.empty()) {
      for (std::size_t i = 0; i < n; ++i) {
        if (registered[i]) continue;
        if (auto done = register_at(i); !done) return done;
      }
      break;
    }
    while (!pass.empty()) {
      const std::size_t i = pass.top();
      pass.pop();
      if (auto done = register_at(i); !done) return done;
      for (std::size_t k = first_dependent[i]; k < first_dependent[i + 1]; ++k) {
        const std::size_t j = dependents[k];
        if (registered[j] || --waiting[j] != 0) continue;
        if (j > i) {
          pass.push(j);
        } else {
          next_pass.push_back(j);
        }
      }
    }
    for (std::size_t j : next_pass) pass.push(j);
    next_pass.clear();
  }
  return {};
}

}  // namespace zorvane::config::xml
