#pragma once

// Types of the flat-structure tests (the short roads of the payload reader and writer): the
// records of the codec benchmark and plain sequences of primitives.

#include <cstdint>

#include "xtypes/dynamic_codec_fixture.hpp"
#include "xtypes/dynamic_serialization.hpp"

namespace zorvane::xtypes::test {

inline constexpr SerializationFormat kFlatXcdr2{0, 0};
inline constexpr SerializationFormat kFlatXcdr1{2, 0};

inline PlainCollectionHeader no_header() { return PlainCollectionHeader{}; }

inline TypeIdentifier seq(IdKind element, std::uint32_t bound = 0) {
  return TypeIdentifier::plain_sequence_large(no_header(), bound, prim(element));
}

// struct KeyedSeq { uint32 seq; @key uint32 keyval; sequence<octet> baggage; }
inline DynamicTypePtr keyed_seq_type() {
  return build_plain(CompleteTypeObject(struct_type(
      "KeyedSeq",
      {{0, "seq", prim(IdKind::Uint32)},
       {1, "keyval", prim(IdKind::Uint32), MemberFlag::kKey},
       {2, "baggage", TypeIdentifier::plain_sequence_small(no_header(), 0, prim(IdKind::Byte))}})));
}

// struct Small { int32 id; float64 x, y; string name; } of the extensibility given.
inline DynamicTypePtr small_type(ExtensibilityKind kind) {
  return build_plain(CompleteTypeObject(struct_type("Small",
                                                    {{1, "id", prim(IdKind::Int32)},
                                                     {2, "x", prim(IdKind::Float64)},
                                                     {3, "y", prim(IdKind::Float64)},
                                                     {4, "name", prim(IdKind::String8)}},
                                                    extensibility_flags(kind))));
}

}  // namespace zorvane::xtypes::test
