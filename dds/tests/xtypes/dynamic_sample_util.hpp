/*
 * Gives the dynamic-data tests names for the two editions and short ways to build a structure
 * type, values and a filled sample. A type from `plain` goes to `with`, which sets members by name
 * and records one it cannot set as a test failure, returning the sample all the same. `kind_of`
 * turns an identifier into the declared type needed to write one value alone.
 */
#pragma once

// Formats, values and samples shared by the dynamic-data tests.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "xtypes/dynamic_codec_fixture.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_serialization.hpp"
#include "xtypes/dynamic_type.hpp"
#include "xtypes/dynamic_type_fixtures.hpp"

namespace zorvane::xtypes::test {

inline constexpr SerializationFormat kXcdr1{2, 0};
inline constexpr SerializationFormat kXcdr2{0, 0};
inline constexpr std::uint16_t kKey = MemberFlag::kKey;

// A structure "S" of `members`.
inline DynamicTypePtr plain(const std::vector<MemberSpec>& members,
                            ExtensibilityKind kind = ExtensibilityKind::Final) {
  return build_plain(struct_type("S", members, extensibility_flags(kind)));
}

inline DynamicTypeKind kind_of(const TypeIdentifier& id) {
  // No type source is passed, so only ids that resolve by themselves will do.
  return *resolve_type_identifier(id, nullptr);
}

inline DynamicValue i32(std::int32_t v) { return DynamicValue::make<DynamicValueKind::Int32>(v); }
inline DynamicValue str(std::string s) {
  return DynamicValue::make<DynamicValueKind::String>(std::move(s));
}

// A sample of `type` with the members named in `values` set.
inline DynamicData with(const DynamicTypePtr& type,
                        std::vector<std::pair<std::string, DynamicValue>> values) {
  DynamicData d(type);
  for (auto& [name, v] : values) {
    auto r = d.set_value(name, std::move(v));
    EXPECT_TRUE(r) << name;
  }
  return d;
}

}  // namespace zorvane::xtypes::test
