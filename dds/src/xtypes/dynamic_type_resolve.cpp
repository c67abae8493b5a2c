// Resolving type identifiers into kinds, with the named types found through a registry.
#include <algorithm>

#include "xtypes/dynamic_type.hpp"
#include "xtypes/dynamic_type_resolution.hpp"

namespace zorvane::xtypes {
namespace {

using Kind = TypeIdentifier::Kind;
using KindResult = tl::expected<DynamicTypeKind, DynamicError>;

// Covers just the fixed-size scalar kinds. Strings, collections, named types and None give
// nullopt, which sends the caller on to its own switch.
std::optional<PrimitiveKind> primitive_of(Kind kind) {
  switch (kind) {
    case Kind::Boolean:
      return PrimitiveKind::Boolean;
    case Kind::Byte:
      return PrimitiveKind::Byte;
    case Kind::Int8:
      return PrimitiveKind::Int8;
    case Kind::Int16:
      return PrimitiveKind::Int16;
    case Kind::Int32:
      return PrimitiveKind::Int32;
    case Kind::Int64:
      return PrimitiveKind::Int64;
    case Kind::Uint8:
      return PrimitiveKind::Uint8;
    case Kind::Uint16:
      return PrimitiveKind::Uint16;
    case Kind::Uint32:
      return PrimitiveKind::Uint32;
    case Kind::Uint64:
      return PrimitiveKind::Uint64;
    case Kind::Float32:
      return PrimitiveKind::Float32;
    case Kind::Float64:
      return PrimitiveKind::Float64;
    case Kind::Float128:
      return PrimitiveKind::Float128;
    case Kind::Char8:
      return PrimitiveKind::Char8;
    case Kind::Char16:
      return PrimitiveKind::Char16;
    default:
      return std::nullopt;
  }
}

// A sequence or map identifier spells "unbounded" as 0, while the kinds hold an optional bound: 0
// becomes nullopt and 100 stays 100.
std::optional<std::uint32_t> bound_unless_zero(std::uint32_t bound) {
  if (bound == 0) return std::nullopt;
  return bound;
}

// Recursion step for the parts of a collection: resolves the nested identifier with the same
// context and boxes the result, since a kind cannot hold another kind by value. A nested error
// passes up unchanged.
tl::expected<Indirect<DynamicTypeKind>, DynamicError> resolve_owned(const TypeIdentifier& id,
                                                                    ResolutionContext* context) {
  auto kind = resolve_type_identifier(id, context);
  if (!kind) return tl::unexpected(std::move(kind.error()));
  return Indirect<DynamicTypeKind>(std::move(*kind));
}

// Keeps the identifier in place of the type. This is a success and not an error, so a type with an
// unresolved reference can still be built.
KindResult external(const TypeIdentifier& id) { return DynamicTypeKind{ExternalTypeKind{id}}; }

KindResult resolve_named(const TypeIdentifier& id, ResolutionContext* context) {
  // No context means a build without a registry, so each named type stays external.
  if (context == nullptr) return external(id);
  const EquivalenceHash& hash = id.hash();
  if (auto cached = context->cache.find(hash); cached != context->cache.end()) {
    return DynamicTypeKind{TypeRefKind{cached->second}};
  }
  auto& stack = context->in_progress;
  // A type that refers back to one still being built has no finished object to point to. Leaving
  // the inner reference external ends the cycle: a Node holding a sequence of Node gets an
  // external element.
  if (std::find(stack.begin(), stack.end(), hash) != stack.end()) return external(id);
  // Checked before the lookup: with 64 hashes already on the stack the next named type stays
  // external, which bounds the recursion.
  if (stack.size() >= ResolutionContext::kMaxDepth) return external(id);
  auto found = context->registry.find_complete_by_hash(hash);
  if (!found) return external(id);

  // Pushed before the build because the build receives the same context and its own named types
  // are checked against this stack.
  stack.push_back(hash);
  auto built = DynamicType::build(std::make_shared<const CompleteTypeObject>(std::move(*found)), id,
                                  context);
  // Popped before the result is examined, so that a failed build leaves the stack balanced too.
  stack.pop_back();
  if (!built) return tl::unexpected(std::move(built.error()));
  // Only successful builds are cached. The pointer is copied here and moved on the next line, so
  // that order matters.
  context->cache.insert_or_assign(hash, *built);
  return DynamicTypeKind{TypeRefKind{std::move(*built)}};
}

}  // namespace

// Calls itself through `resolve_owned` for collections and through `resolve_named` for named
// types. A sequence of Int32 with bound 10 becomes a SequenceKind holding the Int32 kind and 10;
// with bound 0 the same sequence has no bound.
KindResult resolve_type_identifier(const TypeIdentifier& id, ResolutionContext* context) {
  const Kind kind = id.kind();
  if (auto primitive = primitive_of(kind)) return DynamicTypeKind{*primitive};
  switch (kind) {
    case Kind::None:
      return tl::unexpected(DynamicError::unsupported_type("None type identifier"));
    case Kind::String8:
      return DynamicTypeKind{StringKind{}};
    case Kind::String16:
      return DynamicTypeKind{WStringKind{}};
    // Small and large forms end in the same kind; only the bound is carried over.
    case Kind::String8Small:
    case Kind::String8Large:
      return DynamicTypeKind{StringKind{id.bound()}};
    case Kind::String16Small:
    case Kind::String16Large:
      return DynamicTypeKind{WStringKind{id.bound()}};
    case Kind::PlainSequenceSmall:
    case Kind::PlainSequenceLarge: {
      auto element = resolve_owned(id.element(), context);
      if (!element) return tl::unexpected(std::move(element.error()));
      return DynamicTypeKind{SequenceKind{std::move(*element), bound_unless_zero(id.bound())}};
    }
    case Kind::PlainArraySmall:
    case Kind::PlainArrayLarge: {
      auto element = resolve_owned(id.element(), context);
      if (!element) return tl::unexpected(std::move(element.error()));
      // Array dimensions are handed over as they stand, without the zero-to-nullopt step of
      // sequences and maps.
      return DynamicTypeKind{ArrayKind{std::move(*element), id.array_bound_seq()}};
    }
    case Kind::PlainMapSmall:
    case Kind::PlainMapLarge: {
      // The value type is resolved before the key type.
      auto value = resolve_owned(id.element(), context);
      // When both parts are bad, the value type's error is therefore the one reported.
      if (!value) return tl::unexpected(std::move(value.error()));
      auto key = resolve_owned(id.key(), context);
      if (!key) return tl::unexpected(std::move(key.error()));
      return DynamicTypeKind{
          MapKind{std::move(*key), std::move(*value), bound_unless_zero(id.bound())}};
    }
    // Both hash forms take the same path, and the registry is asked for a complete object in
    // either case.
    case Kind::MinimalTypeId:
    case Kind::CompleteTypeId:
      return resolve_named(id, context);
    default:
      break;
  }
  return tl::unexpected(DynamicError::unsupported_type("None type identifier"));
}

}  // namespace zorvane::xtypes
