/*
 * Supplies the parts of a table-driven assignability test: type builders, an in-memory registry
 * and a loop that runs the check. Builders turn Member and Literal lists into complete or minimal
 * objects, with add_named filling in names or name hashes. Objects go into a row's FakeResolver,
 * and id_of gives the identifiers under which they are found. run_rows then passes each row's
 * identifiers, optional objects, policy and resolver to check_type_compatibility and compares the
 * whole answer. Registration has to precede run_rows, since the resolver finds nothing for an
 * unregistered type.
 */
#pragma once

// A map-backed resolver that counts its calls, builders of the small types the assignability
// tests compare, and a table runner.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "xtypes/type_compatibility.hpp"
#include "xtypes/type_object_debug.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::xtypes {

// GoogleTest finds this overload by argument-dependent lookup, so a failed EXPECT_EQ prints both
// answers as debug text. It therefore sits in zorvane::xtypes and not in the test namespace below.
inline void PrintTo(const TypeCompatibility& result, std::ostream* os) {
  *os << debug_string(result);
}

namespace test {

using Kind = TypeIdentifier::Kind;
using serialize::cdr::ExtensibilityKind;
using Policy = TypeConsistencyEnforcementQosPolicy;
using Reason = IncompatibilityReason;

// The object's own form picks the identifier kind, so the minimal and complete forms of one type
// get different identifiers, and a resolver connects them only after link().
inline TypeIdentifier id_of(const TypeObject& object) {
  const EquivalenceHash hash = compute_equivalence_hash(object);
  return object.is_minimal() ? TypeIdentifier::minimal(hash) : TypeIdentifier::complete(hash);
}

class FakeResolver : public TypeObjectResolver {
 public:
  // Registers an object under its own identifier and answers that identifier.
  TypeIdentifier add(const TypeObject& object) {
    TypeIdentifier id = id_of(object);
    objects_.insert_or_assign(key(id), object);
    return id;
  }
  // Registers an object under an identifier of the caller's choosing: how a test builds a type
  // that refers to itself.
  void add_as(const TypeIdentifier& id, const TypeObject& object) {
    // A second registration under the same identifier replaces the first, which lets a test change
    // a type's content while its identifier stays fixed.
    objects_.insert_or_assign(key(id), object);
  }
  // Records that two registered identifiers are the minimal and complete forms of one type.
  void link(const TypeIdentifier& minimal, const TypeIdentifier& complete) {
    // Stored in both directions so that a lookup can start from either form. The objects
    // themselves are not added here: a linked identifier whose object was never registered still
    // resolves to nothing.
    counterpart_.insert_or_assign(key(minimal), complete);
    counterpart_.insert_or_assign(key(complete), minimal);
  }

  // Tries the identifier itself first and falls back to the linked one, so the object returned may
  // be of the other form than the one asked for. One request counts as one call, even when both
  // lookups run.
  std::optional<TypeObject> get_type_object(const TypeIdentifier& id) const override {
    ++calls;
    if (auto found = find(id)) return found;
    const auto other = counterpart_.find(key(id));
    return other == counterpart_.end() ? std::nullopt : find(other->second);
  }
  // A complete identifier is looked up directly and does not fall back to its minimal form. Any
  // other kind must go through a link, so a minimal object registered alone gives nullopt.
  std::optional<TypeObject> get_complete_type_object(const TypeIdentifier& id) const override {
    ++calls;
    if (id.kind() == Kind::CompleteTypeId) return find(id);
    const auto other = counterpart_.find(key(id));
    return other == counterpart_.end() ? std::nullopt : find(other->second);
  }

  // Mutable because the lookups that count are const. A test can reset it to measure a single
  // check.
  mutable int calls = 0;

 private:
  using Key = std::pair<Kind, EquivalenceHash>;
  static Key key(const TypeIdentifier& id) { return {id.kind(), id.hash()}; }
  std::optional<TypeObject> find(const TypeIdentifier& id) const {
    if (!id.is_hashed()) return std::nullopt;
    const auto found = objects_.find(key(id));
    return found == objects_.end() ? std::nullopt : std::optional<TypeObject>(found->second);
  }

  std::map<Key, TypeObject> objects_;
  std::map<Key, TypeIdentifier> counterpart_;
};

// One member of a struct or union under test.
struct Member {
  std::string name;
  TypeIdentifier type;
  std::uint32_t id = 0;
  std::uint16_t flags = 0;
  std::vector<std::int32_t> labels = {};
};

inline std::uint16_t type_flags(ExtensibilityKind kind) { return static_cast<std::uint16_t>(kind); }

inline CommonStructMember common_member(const Member& m) {
  CommonStructMember common;
  common.member_id = m.id;
  common.member_flags.value = m.flags;
  common.member_type_id = m.type;
  return common;
}

// One literal of an enumeration under test.
struct Literal {
  std::string name;
  std::int32_t value = 0;
  bool is_default = false;
};

inline CommonUnionMember common_union_member(const Member& m) {
  CommonUnionMember common;
  common.member_id = m.id;
  common.member_flags.value = m.flags;
  common.member_type_id = m.type;
  common.label_seq = m.labels;
  return common;
}

inline CommonEnumeratedLiteral common_literal(const Literal& l) {
  CommonEnumeratedLiteral common;
  common.value = l.value;
  common.flags.value = l.is_default ? 1 : 0;
  return common;
}

// Appends one element per item: its common part, then its name (complete form) or the hash
// of its name (minimal form).
template <class Seq, class Item, class CommonFn>
void add_named(Seq& seq, const std::vector<Item>& items, CommonFn common) {
  for (const Item& item : items) {
    typename Seq::value_type element;
    element.common = common(item);
    if constexpr (requires { element.detail.name; }) {
      element.detail.name = item.name;
    } else {
      element.name_hash = name_hash(item.name);
    }
    // Appending keeps the order of the list, even when member ids are not ascending; the tests on
    // member positions depend on that.
    seq.push_back(std::move(element));
  }
}

inline TypeObject complete_struct(const std::string& name, ExtensibilityKind kind,
                                  const std::vector<Member>& members) {
  CompleteStructType t;
  t.struct_flags.value = type_flags(kind);
  t.header.detail.type_name = name;
  add_named(t.member_seq, members, common_member);
  return TypeObject{CompleteTypeObject(std::move(t))};
}

inline TypeObject minimal_struct(ExtensibilityKind kind, const std::vector<Member>& members) {
  MinimalStructType t;
  t.struct_flags.value = type_flags(kind);
  add_named(t.member_seq, members, common_member);
  return TypeObject{MinimalTypeObject(std::move(t))};
}

inline TypeObject complete_union(const std::string& name, const TypeIdentifier& discriminator,
                                 const std::vector<Member>& members,
                                 ExtensibilityKind kind = ExtensibilityKind::Final) {
  CompleteUnionType t;
  t.union_flags.value = type_flags(kind);
  t.discriminator.type_id = discriminator;
  t.header.type_name = name;
  add_named(t.member_seq, members, common_union_member);
  return TypeObject{CompleteTypeObject(std::move(t))};
}

inline TypeObject minimal_union(const TypeIdentifier& discriminator,
                                const std::vector<Member>& members) {
  MinimalUnionType t;
  t.discriminator.type_id = discriminator;
  add_named(t.member_seq, members, common_union_member);
  return TypeObject{MinimalTypeObject(std::move(t))};
}

inline TypeObject complete_enum(const std::string& name, std::uint16_t bit_bound,
                                const std::vector<Literal>& literals) {
  CompleteEnumeratedType t;
  t.header.common.bit_bound = bit_bound;
  t.header.detail.type_name = name;
  add_named(t.literal_seq, literals, common_literal);
  return TypeObject{CompleteTypeObject(std::move(t))};
}

inline TypeObject minimal_enum(std::uint16_t bit_bound, const std::vector<Literal>& literals) {
  MinimalEnumeratedType t;
  t.header.common.bit_bound = bit_bound;
  add_named(t.literal_seq, literals, common_literal);
  return TypeObject{MinimalTypeObject(std::move(t))};
}

inline const PlainCollectionHeader kPlain{EquivalenceKind::Both, {}};
inline TypeIdentifier sequence_of(std::uint8_t bound, TypeIdentifier element) {
  return TypeIdentifier::plain_sequence_small(kPlain, bound, std::move(element));
}
inline TypeIdentifier primitive(Kind kind) { return TypeIdentifier(kind); }
inline std::string text(const TypeIdentifier& id) { return debug_string(id); }

template <class R>
TypeCompatibility incompatible(R reason) {
  // The braces build an IncompatibilityReason around the specific reason, so callers pass, say, a
  // MissingMember directly.
  return TypeCompatibility::incompatible({std::move(reason)});
}

// One row of a decision table: what each side announces, the registry's content and the
// expected answer. Rows are built by functions, since identifiers of hashed types are only
// known once their objects exist.
struct Row {
  std::string name;
  std::optional<TypeIdentifier> writer;
  std::optional<TypeIdentifier> reader;
  // row() leaves both objects empty, so the check then has only the identifiers and the resolver
  // to work from.
  std::optional<TypeObject> writer_object;
  std::optional<TypeObject> reader_object;
  Policy policy;
  FakeResolver resolver;
  TypeCompatibility expected;
};

inline Row row(std::string name, std::optional<TypeIdentifier> writer,
               std::optional<TypeIdentifier> reader, TypeCompatibility expected,
               Policy policy = {}) {
  Row r;
  r.name = std::move(name);
  r.writer = std::move(writer);
  r.reader = std::move(reader);
  r.policy = policy;
  r.expected = std::move(expected);
  return r;
}

// The policy with bounds checked.
inline Policy bounded() {
  Policy p;
  p.ignore_sequence_bounds = false;
  p.ignore_string_bounds = false;
  return p;
}

// EXPECT_EQ lets the remaining rows run after a failure, and the trace adds the row's name to the
// message. Each row brings its own resolver, so no row sees types registered for another.
inline void run_rows(std::vector<Row>& rows) {
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(check_type_compatibility(row.writer, row.reader, row.writer_object, row.reader_object,
                                       row.policy, row.resolver),
              row.expected);
  }
}

}  // namespace test
}  // namespace zorvane::xtypes
