#pragma once

#include <string>

#include "xtypes/dynamic_type.hpp"

namespace zorvane::xtypes {

// Diagnostic texts of dynamic types, laid out like those of type objects: a record as
// `Name { field: value, ... }` in declaration order, a kind as its variant name with its payload,
// a map as `{key: index, ...}` sorted by key. A `TypeRef` shows only the referenced type's name,
// so types shared many times over stay short. For logs and test failures only.

std::string debug_string(PrimitiveKind kind);
std::string debug_string(const DynamicTypeKind& kind);
std::string debug_string(const MemberDescriptor& member);
std::string debug_string(const StructDescriptor& descriptor);
std::string debug_string(const EnumLiteralDescriptor& literal);
std::string debug_string(const EnumDescriptor& descriptor);
std::string debug_string(const UnionMemberDescriptor& member);
std::string debug_string(const UnionDescriptor& descriptor);
std::string debug_string(const BitflagDescriptor& flag);
std::string debug_string(const BitmaskDescriptor& descriptor);
std::string debug_string(const BitfieldDescriptor& field);
std::string debug_string(const BitsetDescriptor& descriptor);
std::string debug_string(const DynamicType& type);

}  // namespace zorvane::xtypes
