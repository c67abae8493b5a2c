#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "infrastructure/qos/type_consistency.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_resolver.hpp"

namespace zorvane::xtypes {

using infrastructure::qos::TypeConsistencyEnforcementQosPolicy;

// Why a writer's type cannot be delivered to a reader's type. Built for diagnosis: a failure
// names the innermost place where it was found.
struct IncompatibilityReason {
  // Types must be the same and their hashes differ.
  struct HashMismatch {
    EquivalenceHash writer_hash{};
    EquivalenceHash reader_hash{};
    friend bool operator==(const HashMismatch&, const HashMismatch&) = default;
  };
  // The two sides are of incompatible kinds at the top level.
  struct TypeMismatch {
    std::string writer;
    std::string reader;
    friend bool operator==(const TypeMismatch&, const TypeMismatch&) = default;
  };
  // A required reader member (id: its member id) or reader literal (id: its value) is not
  // in the writer's type.
  struct MissingMember {
    std::string path;
    std::uint32_t id = 0;
    friend bool operator==(const MissingMember&, const MissingMember&) = default;
  };
  // An element, member or literal at `path` does not match.
  struct ElementMismatch {
    std::string path;
    std::string writer;
    std::string reader;
    friend bool operator==(const ElementMismatch&, const ElementMismatch&) = default;
  };
  struct SequenceBoundExceeded {
    std::string what;
    std::uint32_t writer_bound = 0;
    std::uint32_t reader_bound = 0;
    friend bool operator==(const SequenceBoundExceeded&, const SequenceBoundExceeded&) = default;
  };
  struct StringBoundExceeded {
    std::string what;
    std::uint32_t writer_bound = 0;
    std::uint32_t reader_bound = 0;
    friend bool operator==(const StringBoundExceeded&, const StringBoundExceeded&) = default;
  };
  // The writer has members the reader lacks, in writer order.
  struct ExtraWriterMembers {
    std::vector<std::string> members;
    friend bool operator==(const ExtraWriterMembers&, const ExtraWriterMembers&) = default;
  };
  // A member is a key on one side only.
  struct KeyMismatch {
    std::string path;
    friend bool operator==(const KeyMismatch&, const KeyMismatch&) = default;
  };
  // The texts of the two struct extensibilities, writer first.
  struct ExtensibilityMismatch {
    std::string writer;
    std::string reader;
    friend bool operator==(const ExtensibilityMismatch&, const ExtensibilityMismatch&) = default;
  };
  // One side has no identifier and the reader forces validation.
  struct MissingTypeIdentifier {
    friend bool operator==(const MissingTypeIdentifier&, const MissingTypeIdentifier&) = default;
  };

  std::variant<HashMismatch, TypeMismatch, MissingMember, ElementMismatch, SequenceBoundExceeded,
               StringBoundExceeded, ExtraWriterMembers, KeyMismatch, ExtensibilityMismatch,
               MissingTypeIdentifier>
      value;

  friend bool operator==(const IncompatibilityReason&, const IncompatibilityReason&) = default;
};

// A plain one-line text of the reason, for logs.
std::string to_string(const IncompatibilityReason& reason);

// The answer of one check. `Unresolved`: a type object needed for the decision is missing.
struct TypeCompatibility {
  struct Compatible {
    friend bool operator==(const Compatible&, const Compatible&) = default;
  };
  struct Incompatible {
    IncompatibilityReason reason;
    friend bool operator==(const Incompatible&, const Incompatible&) = default;
  };
  struct Unresolved {
    friend bool operator==(const Unresolved&, const Unresolved&) = default;
  };

  std::variant<Compatible, Incompatible, Unresolved> value;

  static TypeCompatibility compatible() { return {Compatible{}}; }
  static TypeCompatibility unresolved() { return {Unresolved{}}; }
  static TypeCompatibility incompatible(IncompatibilityReason reason) {
    return {Incompatible{std::move(reason)}};
  }

  bool is_compatible() const { return value.index() == 0; }
  bool is_incompatible() const { return value.index() == 1; }
  bool is_unresolved() const { return value.index() == 2; }
  // The reason of an `Incompatible` answer; null otherwise.
  const IncompatibilityReason* reason() const {
    const auto* incompatible = std::get_if<Incompatible>(&value);
    return incompatible ? &incompatible->reason : nullptr;
  }

  friend bool operator==(const TypeCompatibility&, const TypeCompatibility&) = default;
};

// "Compatible", "Unresolved" or "Incompatible(" + the reason's text + ")".
std::string debug_string(const TypeCompatibility& result);

// State of one top-level check: where type objects come from, the reader's rules, the pairs of
// hashed types already entered (which ends recursion through self-referencing types) and how
// deep the comparison has gone into hashed types. Belongs to one call on one thread.
class CompatibilityContext {
 public:
  // Comparisons of hashed types nested deeper than this are refused: type objects arrive from
  // peers, and a chain of distinct types must not drive the recursion without bound.
  static constexpr int kMaxDepth = kMaxTypeNesting;

  CompatibilityContext(const TypeObjectResolver& resolver,
                       const TypeConsistencyEnforcementQosPolicy& policy)
      : resolver_(resolver), policy_(policy) {}

  const TypeObjectResolver& resolver() const { return resolver_; }
  const TypeConsistencyEnforcementQosPolicy& policy() const { return policy_; }

  // Records the pair (writer hash, reader hash); true when it was not recorded before. The set
  // only grows: a pair entered once counts as assignable every later time it is met.
  bool enter_pair(const EquivalenceHash& writer, const EquivalenceHash& reader);

  // Steps one level into hashed types; false, without stepping, at the maximum depth.
  bool descend();
  void ascend() { --depth_; }

 private:
  const TypeObjectResolver& resolver_;
  const TypeConsistencyEnforcementQosPolicy& policy_;
  std::set<std::array<std::uint8_t, 28>> pairs_;
  int depth_ = 0;
};

// Whether samples of the writer's type can be delivered to a reader of the reader's type,
// under the reader's policy. Type objects of hashed identifiers are fetched through the
// resolver, which the caller keeps readable for the whole call. Never fails: every outcome is
// an answer.
TypeCompatibility check_type_compatibility(const std::optional<TypeIdentifier>& writer_id,
                                           const std::optional<TypeIdentifier>& reader_id,
                                           const std::optional<TypeObject>& writer_object,
                                           const std::optional<TypeObject>& reader_object,
                                           const TypeConsistencyEnforcementQosPolicy& policy,
                                           const TypeObjectResolver& resolver);

// The steps of the check; each answers at the first failure it meets, with the innermost place.

// The top-level rules.
TypeCompatibility compare_identifiers(CompatibilityContext& ctx,
                                      const std::optional<TypeIdentifier>& writer_id,
                                      const std::optional<TypeIdentifier>& reader_id,
                                      const std::optional<TypeObject>& writer_object,
                                      const std::optional<TypeObject>& reader_object);
// Nested identifiers (elements, map keys, members, discriminators); `path` names the place.
TypeCompatibility compare_element(CompatibilityContext& ctx, const TypeIdentifier& writer,
                                  const TypeIdentifier& reader, std::string_view path);
// A primitive is assignable only to the same primitive kind: a wider reader would decode more
// bytes than were written.
TypeCompatibility compare_primitives(const TypeIdentifier& writer, const TypeIdentifier& reader);
TypeCompatibility compare_strings(const TypeIdentifier& writer, const TypeIdentifier& reader,
                                  std::string_view place, bool ignore_bounds);
TypeCompatibility compare_across_equivalence_kinds(CompatibilityContext& ctx,
                                                   const TypeIdentifier& writer,
                                                   const TypeIdentifier& reader);
// Objects of different forms answer `Unresolved`.
TypeCompatibility compare_type_objects(CompatibilityContext& ctx, const TypeObject& writer,
                                       const TypeObject& reader);
// Structs of one extensibility, whose members are matched by name (or name hash, or by id when
// the reader ignores names) and must line up on the wire: at the same place in final and
// appendable bodies, under the same id in mutable ones; enumerations whose literals keep their
// values and are written in the same width; and, in the complete form only, unions whose
// members keep their labels. Any other pairing of kinds is a `TypeMismatch`.
TypeCompatibility compare_minimal_type_objects(CompatibilityContext& ctx,
                                               const MinimalTypeObject& writer,
                                               const MinimalTypeObject& reader);
TypeCompatibility compare_complete_type_objects(CompatibilityContext& ctx,
                                                const CompleteTypeObject& writer,
                                                const CompleteTypeObject& reader);

}  // namespace zorvane::xtypes
