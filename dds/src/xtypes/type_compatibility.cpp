// The identifier rules of the assignability check: top level, nested elements, primitives,
// strings and the hops from hashed identifiers to their type objects.
#include "xtypes/type_compatibility.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "xtypes/type_compatibility_internal.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::xtypes {
namespace {

using namespace compatibility_internal;
using infrastructure::qos::TypeConsistencyKind;
using Kind = TypeIdentifier::Kind;

// The range test relies on the enumerators from Boolean to Uint8 having consecutive values with
// only primitives between them; the two character kinds are tested on their own.
bool is_primitive(const TypeIdentifier& id) {
  const auto k = static_cast<std::uint8_t>(id.kind());
  return (k >= static_cast<std::uint8_t>(Kind::Boolean) &&
          k <= static_cast<std::uint8_t>(Kind::Uint8)) ||
         id.kind() == Kind::Char8 || id.kind() == Kind::Char16;
}

bool is_wide(const TypeIdentifier& id) {
  return id.kind() == Kind::String16 || id.kind() == Kind::String16Small ||
         id.kind() == Kind::String16Large;
}

// Gives the number of dimensions, not their sizes: bounds 2 by 3 read "array[2 dims]".
std::string array_text(const TypeIdentifier& array) {
  return fmt::format("array[{} dims]", array.array_bound_seq().size());
}

// One level deeper into hashed types, undone when the comparison of that level ends.
class Descent {
 public:
  explicit Descent(CompatibilityContext& ctx) : ctx_(ctx), entered_(ctx.descend()) {}
  // Ascends only after a successful descent, because a refused one left the depth unchanged. The
  // copy operations are deleted so that one descent is never undone twice.
  ~Descent() {
    if (entered_) ctx_.ascend();
  }
  Descent(const Descent&) = delete;
  Descent& operator=(const Descent&) = delete;
  bool entered() const { return entered_; }

 private:
  CompatibilityContext& ctx_;
  bool entered_;
};

// Both identifiers hashed, of the same equivalence kind, with different hashes.
TypeCompatibility compare_same_kind_hashed(CompatibilityContext& ctx, const TypeIdentifier& writer,
                                           const TypeIdentifier& reader) {
  // Both lookups go through the resolver, and a single missing object makes the answer unresolved
  // rather than incompatible.
  const auto writer_object = ctx.resolver().get_type_object(writer);
  const auto reader_object = ctx.resolver().get_type_object(reader);
  if (!writer_object || !reader_object) return TypeCompatibility::unresolved();
  return compare_type_objects(ctx, *writer_object, *reader_object);
}

// The comparison without coercion: members are never looked at, only identity counts. Of two
// hashed identifiers of the same kind, differing hashes settle it.
TypeCompatibility compare_exact(CompatibilityContext& ctx, const TypeIdentifier& writer,
                                const TypeIdentifier& reader) {
  if (writer.is_hashed() && reader.is_hashed()) {
    if (writer.hash() == reader.hash()) return TypeCompatibility::compatible();
    const Reason::HashMismatch mismatch{writer.hash(), reader.hash()};
    if (writer.kind() == reader.kind()) return TypeCompatibility::incompatible({mismatch});
    // A minimal and a complete hash of one type differ by nature, so the hashes alone prove
    // nothing here. Both complete objects are fetched and hashed the same way, and those two
    // results decide.
    const auto writer_object = ctx.resolver().get_complete_type_object(writer);
    const auto reader_object = ctx.resolver().get_complete_type_object(reader);
    if (!writer_object || !reader_object) return TypeCompatibility::unresolved();
    if (compute_equivalence_hash(*writer_object) == compute_equivalence_hash(*reader_object)) {
      return TypeCompatibility::compatible();
    }
    return TypeCompatibility::incompatible({mismatch});
  }
  if (writer == reader) return TypeCompatibility::compatible();
  return type_mismatch(writer, reader);
}

// The given object, else the registered one (kept in `fetched`); null when neither exists.
const TypeObject* given_or_fetched(const CompatibilityContext& ctx, const TypeIdentifier& id,
                                   const std::optional<TypeObject>& given,
                                   std::optional<TypeObject>& fetched) {
  // The returned pointer refers into `given` or into `fetched`, so both must outlive its use. The
  // caller therefore declares its two optionals before asking.
  if (given) return &*given;
  fetched = ctx.resolver().get_type_object(id);
  return fetched ? &*fetched : nullptr;
}

// A hashed writer at the top level. The given type objects stand in for the first lookups.
TypeCompatibility compare_hashed_top(CompatibilityContext& ctx, const TypeIdentifier& writer,
                                     const TypeIdentifier& reader,
                                     const std::optional<TypeObject>& given_writer,
                                     const std::optional<TypeObject>& given_reader) {
  if (!reader.is_hashed()) return type_mismatch(writer, reader);
  if (writer.hash() == reader.hash()) return TypeCompatibility::compatible();
  // The given objects are not used on this path; the complete objects of both identifiers come
  // from the resolver.
  if (writer.kind() != reader.kind()) return compare_across_equivalence_kinds(ctx, writer, reader);
  std::optional<TypeObject> fetched_writer;
  std::optional<TypeObject> fetched_reader;
  const TypeObject* writer_object = given_or_fetched(ctx, writer, given_writer, fetched_writer);
  const TypeObject* reader_object = given_or_fetched(ctx, reader, given_reader, fetched_reader);
  if (!writer_object || !reader_object) return TypeCompatibility::unresolved();
  // A given object may be minimal while the other is complete. Only objects of the same form can
  // be compared member by member, so a mixed pair falls through to a fresh lookup of both.
  if (writer_object->is_minimal() == reader_object->is_minimal()) {
    return compare_type_objects(ctx, *writer_object, *reader_object);
  }
  // Objects of different forms: the registered forms of both identifiers are compared.
  return compare_same_kind_hashed(ctx, writer, reader);
}

TypeCompatibility compare_sequence_bounds(const CompatibilityContext& ctx,
                                          const TypeIdentifier& writer,
                                          const TypeIdentifier& reader, std::string_view what,
                                          bool exceeded, TypeCompatibility element) {
  // An incompatible element is reported ahead of the bound. An unresolved element passes through
  // when the bound is fine or ignored, but an exceeded bound that counts replaces it with a
  // definite failure.
  if (element.is_incompatible() || ctx.policy().ignore_sequence_bounds || !exceeded) {
    return element;
  }
  return TypeCompatibility::incompatible(
      {Reason::SequenceBoundExceeded{std::string(what), writer.bound(), reader.bound()}});
}

TypeCompatibility compare_collections_top(CompatibilityContext& ctx, const TypeIdentifier& writer,
                                          const TypeIdentifier& reader) {
  if (writer.is_sequence() && reader.is_sequence()) {
    auto element = compare_element(ctx, writer.element(), reader.element(), "sequence_element");
    // A reader bound of 0 sets no limit. A writer bound of 20 against a reader bound of 10 is
    // exceeded; 10 against 20 is not.
    const bool exceeded = reader.bound() != 0 && reader.bound() < writer.bound();
    return compare_sequence_bounds(ctx, writer, reader, "sequence", exceeded, std::move(element));
  }
  if (writer.is_array() && reader.is_array()) {
    // Differing dimension counts are reported as such; equal counts with different sizes fail in
    // the next test. The element is compared only once the shapes are identical.
    if (writer.array_bound_seq().size() != reader.array_bound_seq().size()) {
      return fail({array_text(writer), array_text(reader)});
    }
    // Arrays have no length on the wire: a reader of other dimensions would decode a
    // different number of elements than were written.
    if (writer.array_bound_seq() != reader.array_bound_seq()) return type_mismatch(writer, reader);
    return compare_element(ctx, writer.element(), reader.element(), "array_element");
  }
  if (writer.is_map() && reader.is_map()) {
    // The key is judged before the element, and a failed key returns at once without the element
    // being compared. If neither fails, `steps` supplies the combined answer.
    Steps steps;
    if (auto key = compare_element(ctx, writer.key(), reader.key(), "map_key"); steps.failed(key)) {
      return key;
    }
    if (auto element = compare_element(ctx, writer.element(), reader.element(), "map_element");
        steps.failed(element)) {
      return element;
    }
    return steps.result();
  }
  return type_mismatch(writer, reader);
}

// Identical identifiers are settled first, without any lookup. After that the writer's category
// picks the branch, and each branch requires the reader to be in the same category. The optional
// objects matter only to the hashed branch.
TypeCompatibility compare_coercible(CompatibilityContext& ctx, const TypeIdentifier& writer,
                                    const TypeIdentifier& reader,
                                    const std::optional<TypeObject>& writer_object,
                                    const std::optional<TypeObject>& reader_object) {
  if (writer == reader) return TypeCompatibility::compatible();
  if (writer.is_hashed()) {
    return compare_hashed_top(ctx, writer, reader, writer_object, reader_object);
  }
  if (is_primitive(writer)) {
    return is_primitive(reader) ? compare_primitives(writer, reader)
                                : type_mismatch(writer, reader);
  }
  if (writer.is_string()) {
    return reader.is_string()
               ? compare_strings(writer, reader, "string", ctx.policy().ignore_string_bounds)
               : type_mismatch(writer, reader);
  }
  if (writer.is_collection()) return compare_collections_top(ctx, writer, reader);
  return type_mismatch(writer, reader);
}

}  // namespace

// Records the pair and tells whether it was new. The key is the writer's 14 hash bytes followed by
// the reader's 14, so the same two types with their roles swapped form a different pair.
bool CompatibilityContext::enter_pair(const EquivalenceHash& writer,
                                      const EquivalenceHash& reader) {
  std::array<std::uint8_t, 28> pair;
  std::copy(writer.begin(), writer.end(), pair.begin());
  std::copy(reader.begin(), reader.end(), pair.begin() + writer.size());
  return pairs_.insert(pair).second;
}

// A refusal at the limit does not count as a level, so it must not be matched by an `ascend`.
bool CompatibilityContext::descend() {
  if (depth_ >= kMaxDepth) return false;
  ++depth_;
  return true;
}

TypeCompatibility check_type_compatibility(const std::optional<TypeIdentifier>& writer_id,
                                           const std::optional<TypeIdentifier>& reader_id,
                                           const std::optional<TypeObject>& writer_object,
                                           const std::optional<TypeObject>& reader_object,
                                           const TypeConsistencyEnforcementQosPolicy& policy,
                                           const TypeObjectResolver& resolver) {
  // Each check gets its own context, so depth and visited pairs from one check cannot affect the
  // next.
  CompatibilityContext ctx(resolver, policy);
  return compare_identifiers(ctx, writer_id, reader_id, writer_object, reader_object);
}

TypeCompatibility compare_identifiers(CompatibilityContext& ctx,
                                      const std::optional<TypeIdentifier>& writer_id,
                                      const std::optional<TypeIdentifier>& reader_id,
                                      const std::optional<TypeObject>& writer_object,
                                      const std::optional<TypeObject>& reader_object) {
  // With both identifiers absent the answer is compatible even under forced validation; that
  // setting matters only when exactly one is absent.
  if (!writer_id || !reader_id) {
    if (!writer_id && !reader_id) return TypeCompatibility::compatible();
    if (ctx.policy().force_type_validation) {
      return TypeCompatibility::incompatible({Reason::MissingTypeIdentifier{}});
    }
    return TypeCompatibility::compatible();
  }
  // The exact comparison is not handed the given type objects, so it depends on the resolver alone
  // whenever it needs one.
  if (ctx.policy().kind == TypeConsistencyKind::DisallowTypeCoercion) {
    return compare_exact(ctx, *writer_id, *reader_id);
  }
  return compare_coercible(ctx, *writer_id, *reader_id, writer_object, reader_object);
}

// Compares types nested in another type; `path` names the place in the reported reasons. Primitive
// failures are reworded to carry it, and nested sequences pass it on unchanged.
TypeCompatibility compare_element(CompatibilityContext& ctx, const TypeIdentifier& writer,
                                  const TypeIdentifier& reader, std::string_view path) {
  if (writer == reader) return TypeCompatibility::compatible();
  if (is_primitive(writer) && is_primitive(reader)) {
    auto result = compare_primitives(writer, reader);
    return result.is_incompatible() ? element_mismatch(path, writer, reader) : result;
  }
  if (writer.is_string() && reader.is_string()) {
    return compare_strings(writer, reader, path, ctx.policy().ignore_string_bounds);
  }
  if (writer.is_hashed() && reader.is_hashed()) {
    if (writer.hash() == reader.hash()) return TypeCompatibility::compatible();
    // Lives until the function returns, so the whole nested comparison counts as one level deeper.
    // The depth is tested before the pair is recorded; at the limit the elements count as
    // mismatched.
    const Descent descent(ctx);
    if (!descent.entered()) return element_mismatch(path, writer, reader);
    // Ends the walk through recursive types. If comparing W with R leads back to W with R, the
    // second visit answers compatible and the first one, still running, decides.
    // `compare_hashed_top` records no pair, so a recursive top-level type may be walked once more
    // before this stops it.
    if (!ctx.enter_pair(writer.hash(), reader.hash())) return TypeCompatibility::compatible();
    if (writer.kind() != reader.kind())
      return compare_across_equivalence_kinds(ctx, writer, reader);
    return compare_same_kind_hashed(ctx, writer, reader);
  }
  if (writer.is_sequence() && reader.is_sequence()) {
    auto element = compare_element(ctx, writer.element(), reader.element(), path);
    // Both bounds must be set for a limit to apply: 100 against 50 is exceeded, while a 0 on
    // either side is not.
    const bool exceeded =
        writer.bound() != 0 && reader.bound() != 0 && writer.bound() > reader.bound();
    return compare_sequence_bounds(ctx, writer, reader, path, exceeded, std::move(element));
  }
  // Pairs of different categories end here, as do nested arrays and maps that are not identical,
  // since those have no branch of their own above.
  return element_mismatch(path, writer, reader);
}

TypeCompatibility compare_primitives(const TypeIdentifier& writer, const TypeIdentifier& reader) {
  // There is no widening: a 16-bit writer does not match a 32-bit reader.
  if (writer.kind() == reader.kind()) return TypeCompatibility::compatible();
  return type_mismatch(writer, reader);
}

TypeCompatibility compare_strings(const TypeIdentifier& writer, const TypeIdentifier& reader,
                                  std::string_view place, bool ignore_bounds) {
  // Tested before the bounds, so ignoring bounds never lets a wide string match a narrow one.
  if (is_wide(writer) != is_wide(reader)) return element_mismatch(place, writer, reader);
  // A reader bound of 64 accepts a writer bound of 32; a reader bound of 32 refuses 64 unless
  // bounds are ignored. A reader bound of 0 accepts any writer bound.
  if (ignore_bounds || reader.bound() == 0 || reader.bound() >= writer.bound()) {
    return TypeCompatibility::compatible();
  }
  return TypeCompatibility::incompatible(
      {Reason::StringBoundExceeded{std::string(place), writer.bound(), reader.bound()}});
}

TypeCompatibility compare_across_equivalence_kinds(CompatibilityContext& ctx,
                                                   const TypeIdentifier& writer,
                                                   const TypeIdentifier& reader) {
  const auto writer_object = ctx.resolver().get_complete_type_object(writer);
  const auto reader_object = ctx.resolver().get_complete_type_object(reader);
  if (!writer_object || !reader_object) return TypeCompatibility::unresolved();
  // Equal hashes of the complete objects save the structural walk. Unlike in `compare_exact`,
  // different hashes are no failure here: the members then decide.
  if (compute_equivalence_hash(*writer_object) == compute_equivalence_hash(*reader_object)) {
    return TypeCompatibility::compatible();
  }
  return compare_type_objects(ctx, *writer_object, *reader_object);
}

TypeCompatibility compare_type_objects(CompatibilityContext& ctx, const TypeObject& writer,
                                       const TypeObject& reader) {
  // Past this test both variants hold the same alternative, which the `std::get` calls below need,
  // as they throw on the wrong one.
  if (writer.is_minimal() != reader.is_minimal()) return TypeCompatibility::unresolved();
  if (writer.is_minimal()) {
    return compare_minimal_type_objects(ctx, std::get<MinimalTypeObject>(writer.value),
                                        std::get<MinimalTypeObject>(reader.value));
  }
  return compare_complete_type_objects(ctx, std::get<CompleteTypeObject>(writer.value),
                                       std::get<CompleteTypeObject>(reader.value));
}

}  // namespace zorvane::xtypes
