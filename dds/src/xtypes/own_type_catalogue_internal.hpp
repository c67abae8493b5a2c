#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "xtypes/own_types.hpp"
#include "xtypes/type_identifier.hpp"

namespace zorvane::xtypes::own {

// The declared type of a member, from which its type identifier is made.
struct MemberType {
  enum class Form : std::uint8_t {
    Primitive,            // `primitive`
    OctetSequence,        // unbounded sequence of `Byte`
    StringSequence,       // unbounded sequence of `String8`
    OctetArray,           // `Byte` array of `array_bound`
    GuidPrefix,           // 12 bytes, through `guid_prefix_type_identifier`
    Described,            // the identifier of `described`
    SequenceOfDescribed,  // unbounded sequence of `described`
    NameHash,             // a named type without description: `type_name_identifier(name)`
  };
  Form form = Form::Primitive;
  TypeIdentifier::Kind primitive = TypeIdentifier::Kind::None;
  std::uint8_t array_bound = 0;
  OwnType described{};
  std::string_view name;
};

constexpr MemberType primitive(TypeIdentifier::Kind kind) {
  return {MemberType::Form::Primitive, kind, 0, {}, {}};
}
constexpr MemberType octet_array(std::uint8_t bound) {
  return {MemberType::Form::OctetArray, {}, bound, {}, {}};
}
constexpr MemberType described(OwnType type) {
  return {MemberType::Form::Described, {}, 0, type, {}};
}
constexpr MemberType sequence_of(OwnType type) {
  return {MemberType::Form::SequenceOfDescribed, {}, 0, type, {}};
}
constexpr MemberType name_hash(std::string_view name) {
  return {MemberType::Form::NameHash, {}, 0, {}, name};
}
inline constexpr MemberType kInt32 = primitive(TypeIdentifier::Kind::Int32);
inline constexpr MemberType kUint32 = primitive(TypeIdentifier::Kind::Uint32);
inline constexpr MemberType kBoolean = primitive(TypeIdentifier::Kind::Boolean);
inline constexpr MemberType kString8 = primitive(TypeIdentifier::Kind::String8);
inline constexpr MemberType kOctetSequence{MemberType::Form::OctetSequence, {}, 0, {}, {}};
inline constexpr MemberType kStringSequence{MemberType::Form::StringSequence, {}, 0, {}, {}};
inline constexpr MemberType kGuidPrefix{MemberType::Form::GuidPrefix, {}, 0, {}, {}};

// A structure member, or a union member labelled `label`. `flags` as `MemberFlag` holds them.
struct Member {
  std::uint32_t id = 0;
  std::string_view name;
  std::uint16_t flags = 0;
  MemberType type;
  std::int32_t label = 0;
};

struct Literal {
  std::int32_t value = 0;
  std::string_view name;
};

enum class Shape : std::uint8_t { Struct, Enum, Union };

// Everything a described type's object and identifier are made from.
struct Description {
  OwnType type{};
  std::string_view module_path;  // without the leading "zorvane::"
  std::string_view short_name;
  Shape shape = Shape::Struct;
  std::uint16_t type_flags = 0;  // of a structure or union, as `TypeFlag` holds them
  std::span<const Member> members;
  std::span<const Literal> literals;
};

const Description& description(OwnType type);

}  // namespace zorvane::xtypes::own
