/*
 * Checks a GUID of a 12-byte prefix and a 4-byte entity id: conversion to and from an instance
 * handle, printed forms, order, hash and SQL paths. A handle holds the same 16 bytes plus a
 * defined flag. Being nil depends on both the flag and the bytes, while converting back to a GUID
 * reads the bytes alone. SQL paths reach the entity id through the GUID, so they can be one level
 * deeper than paths into the id itself.
 */
#include "types/guid.hpp"
#include "builtin/topic/fields_internal.hpp"

#include <unordered_set>

#include <gtest/gtest.h>

#include "support/sql_result.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::types {
namespace {

using zorvane::builtin::topic::EntityIdFields;
using zorvane::builtin::topic::GuidFields;

using infrastructure::AnyValueRef;
using zorvane::test_support::describe;

// The prefix bytes run from 1 to 12 without a repeat, so a swapped, shifted or dropped byte shows
// up in the comparisons.
Guid sample_guid() {
  Guid g;
  for (std::size_t i = 0; i < 12; ++i) g.prefix[i] = static_cast<std::uint8_t>(i + 1);
  g.entity_id = EntityId{{0x00, 0x00, 0x03}, EntityKind{0xC2}};
  return g;
}

TEST(InstanceHandle, GuidConversionsKeepTheBytesInOrder) {
  const Guid g = sample_guid();
  const InstanceHandle h = InstanceHandle::from_guid(g);
  EXPECT_TRUE(h.is_defined);
  // Bytes 0 to 11 are the prefix, 12 to 14 the entity key and 15 the kind.
  const std::array<std::uint8_t, 16> bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 3, 0xC2};
  EXPECT_EQ(h.value, bytes);
  EXPECT_EQ(g.to_c_guid(), bytes);
  EXPECT_EQ(Guid::from_instance_handle(h), g);

  // The bytes are taken whatever the defined flag says.
  InstanceHandle undefined = h;
  undefined.is_defined = false;
  EXPECT_EQ(Guid::from_instance_handle(undefined), g);
}

TEST(InstanceHandle, Nil) {
  EXPECT_TRUE(HANDLE_NIL.is_nil());
  EXPECT_TRUE(InstanceHandle{}.is_nil());
  // A defined handle is never nil, not even for the all-zero GUID.
  EXPECT_FALSE(InstanceHandle::from_guid(Guid{}).is_nil());
  // The flag is unset here, so the single nonzero byte is what makes the handle not nil. Setting
  // the last byte and then the first catches a check that misses either end.
  InstanceHandle one_byte{};
  one_byte.value[15] = 1;
  EXPECT_FALSE(one_byte.is_nil());
  InstanceHandle first_byte{};
  first_byte.value[0] = 1;
  EXPECT_FALSE(first_byte.is_nil());
}

TEST(Guid, DiagnosticForms) {
  const Guid g = sample_guid();
  EXPECT_EQ(debug_string(g),
            "Guid { prefix: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12], entity_id: EntityId { "
            "entity_key: [0, 0, 3], entity_kind: EntityKind(194) } }");
  EXPECT_EQ(debug_string(InstanceHandle::from_guid(g)),
            "InstanceHandle { value: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 3, 194], "
            "is_defined: true }");
  EXPECT_EQ(debug_string(HANDLE_NIL),
            "InstanceHandle { value: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], "
            "is_defined: false }");
}

TEST(Guid, OrderedByPrefixThenEntityIdAndHashable) {
  Guid a = sample_guid();
  Guid b = a;
  // Prefix and key stay equal, so only the kind, 0xC2 against 0xC3, orders a before b.
  b.entity_id.entity_kind = EntityKind{0xC3};
  Guid c = a;
  // The last prefix byte goes from 12 to 13 while the entity id drops back to its default, so c
  // comes after b only if the prefix is compared first.
  c.prefix[11] = 13;
  c.entity_id = EntityId{};
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // The sample goes in twice, and equal hash and equality must fold the two into one, leaving
  // three entries.
  const std::unordered_set<Guid> set{a, b, c, a};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.contains(sample_guid()));
}

TEST(Guid, SqlFieldAccess) {
  const Guid g = sample_guid();
  // Each level resolves its own part of the path, so "entity_id.entity_kind.1" reports only '1'.
  // The path starts inside the GUID: a leading "guid" is an unknown field.
  struct Case {
    const char* path;
    const char* value;
    bool has_field;
  } cases[] = {
      {"entity_id.entity_kind.0", "194", true},
      {"entity_id.entity_key", R"(Error("Unsupported field type for SQL queries"))", true},
      {"entity_id.entity_kind", R"(Error("Unsupported field type for SQL queries"))", true},
      {"entity_id", R"(Error("Unsupported field type for SQL queries"))", true},
      {"prefix", R"(Error("Unsupported field type for SQL queries"))", true},
      {"entity_id.entity_kind.1", R"(Error("Field '1' not found"))", false},
      {"entity_id.entity_key.0", R"(Error("Type has no nested field '0'"))", false},
      {"entity_id.id.0", R"(Error("Field 'id' not found or not a nested type"))", false},
      {"entity_id.x", R"(Error("Field 'x' not found"))", false},
      {"prefix.0", R"(Error("Type has no nested field '0'"))", false},
      {"guid.entity_id", R"(Error("Field 'guid' not found or not a nested type"))", false},
      {"Prefix", R"(Error("Field 'Prefix' not found"))", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(describe(GuidFields::sql_field_value(AnyValueRef(g), c.path)), c.value);
    EXPECT_EQ(GuidFields::sql_has_field(c.path), c.has_field);
  }
  // The path fits a GUID but the reference holds just its entity id. The type mismatch must be
  // reported, not quietly resolved from the nested part.
  EXPECT_EQ(
      describe(GuidFields::sql_field_value(AnyValueRef(g.entity_id), "entity_id.entity_kind.0")),
      "BadParameter");
}

}  // namespace
}  // namespace zorvane::types
