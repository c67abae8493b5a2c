/*
 * Checks which entity ids creation refuses, how ids print, sort and hash, and how a SQL path reads
 * a field out of one. Brace-initialising an id skips the refusal, so the tests can name and print
 * reserved ids that `create` would die on. The SQL test puts each path to two functions, one
 * returning the value and one saying whether the path names a field, and the two may differ: a
 * field can exist and still have no SQL value.
 */
#include "types/entity_id.hpp"
#include "builtin/topic/fields_internal.hpp"

#include <gtest/gtest.h>

#include "support/sql_result.hpp"

namespace zorvane::types {
namespace {

using zorvane::builtin::topic::EntityIdFields;
using zorvane::builtin::topic::GuidFields;

using infrastructure::AnyValueRef;
using zorvane::test_support::describe;

struct ReservedCase {
  EntityKey key;
  std::uint8_t kind;
  bool refused;
};

// Every row of the reserved table at its edges, and the neighbours that stay accepted.
constexpr ReservedCase kReservedTable[] = {
    {{0xFF, 0x00, 0x00}, 0xC0, true},  {{0xFF, 0x12, 0x34}, 0xFF, true},
    {{0xFF, 0x00, 0x03}, 0xC2, true},  {{0xFF, 0x00, 0x03}, 0x02, false},  // a user kind
    {{0xFF, 0xFF, 0xFF}, 0xBF, false}, {{0x00, 0x02, 0x01}, 0xC3, true},
    {{0x00, 0x02, 0x01}, 0xC4, true},  {{0x00, 0x02, 0x01}, 0xC2, false},
    {{0x00, 0x03, 0x00}, 0xC3, true},  {{0x00, 0x03, 0x00}, 0xC4, true},
    {{0x00, 0x03, 0x01}, 0xC3, true},  {{0x00, 0x03, 0x01}, 0xC4, true},
    {{0x00, 0x03, 0x02}, 0xC4, false}, {{0x00, 0x00, 0x01}, 0xC2, true},
    {{0x00, 0x00, 0x01}, 0xC7, true},  {{0x00, 0x00, 0x01}, 0xC1, false},
    {{0x00, 0x00, 0x05}, 0xC2, true},  {{0x00, 0x00, 0x05}, 0xC7, true},
    {{0x00, 0x00, 0x06}, 0xC2, true},  {{0x00, 0x00, 0x06}, 0xC7, true},
    {{0x00, 0x00, 0x07}, 0xC2, true},  {{0x00, 0x00, 0x07}, 0xC7, true},
    {{0x00, 0x00, 0x08}, 0xC2, true},  {{0x00, 0x00, 0x08}, 0xC7, false},
    {{0x00, 0x00, 0x02}, 0xC2, false}, {{0x00, 0x00, 0x02}, 0xC7, false},
    {{0x00, 0x00, 0x03}, 0xC2, false}, {{0x00, 0x00, 0x04}, 0xC7, false},
    {{0x00, 0x01, 0x00}, 0xC2, false}, {{0x00, 0x02, 0x00}, 0xC7, false},
    {{0x01, 0x00, 0x01}, 0xC2, false}, {{0x00, 0x00, 0x01}, 0x02, false},
};

TEST(EntityIdDeathTest, CreateRefusesExactlyTheReservedIds) {
  // Accepted rows matter as much as refused ones: they sit next to reserved ids, so a range that
  // is too wide fails here too.
  for (const auto& c : kReservedTable) {
    SCOPED_TRACE(debug_string(EntityId{c.key, EntityKind{c.kind}}));
    if (c.refused) {
      // The death check runs `create` in a child process, so the loop survives a refusal and goes
      // on to the next row.
      EXPECT_DEATH(EntityId::create(c.key, EntityKind{c.kind}),
                   "Attempt to create a reserved EntityId");
    } else {
      EXPECT_EQ(EntityId::create(c.key, EntityKind{c.kind}), (EntityId{c.key, EntityKind{c.kind}}));
    }
  }
}

TEST(EntityId, DisplayAndDiagnosticForms) {
  // Two lowercase hex digits per byte, key first and kind last. Leading zeros stay, so the text is
  // eight characters long for each id here.
  EXPECT_EQ(to_string(EntityId{{0x00, 0x01, 0x00}, EntityKind{0xC2}}), "000100c2");
  EXPECT_EQ(to_string(EntityId{{0x00, 0x00, 0x03}, EntityKind{0xC2}}), "000003c2");
  EXPECT_EQ(to_string(EntityId{{0xAB, 0x0F, 0xFF}, EntityKind{0x07}}), "ab0fff07");
  // The diagnostic form is decimal, unlike the display form: 0xC2 is 12 * 16 + 2 = 194.
  EXPECT_EQ(debug_string(EntityKind{194}), "EntityKind(194)");
  EXPECT_EQ(debug_string(EntityId{{0, 0, 3}, EntityKind{0xC2}}),
            "EntityId { entity_key: [0, 0, 3], entity_kind: EntityKind(194) }");
}

TEST(EntityId, OrderAndHashFollowTheBytes) {
  constexpr EntityId a{{0, 0, 1}, EntityKind{0xC1}};
  constexpr EntityId b{{0, 0, 1}, EntityKind{0xC2}};
  // This id has the lowest kind of the three but must sort last, which fails if the kind is
  // compared before the key.
  constexpr EntityId c{{0, 1, 0}, EntityKind{0x00}};
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);  // the key is the high-order part
  // The second id is a separate object, so the hash has to come from the bytes and not from the
  // address.
  EXPECT_EQ(std::hash<EntityId>{}(a), std::hash<EntityId>{}(EntityId{{0, 0, 1}, EntityKind{0xC1}}));
  EXPECT_NE(std::hash<EntityId>{}(a), std::hash<EntityId>{}(b));
}

TEST(EntityId, SqlFieldAccess) {
  // The kind 0xC7 is 12 * 16 + 7 = 199, the number that "entity_kind.0" must yield.
  const EntityId id{{1, 2, 3}, EntityKind{0xC7}};
  // Paths split at the first dot, and an error names what the nested type was asked for:
  // "entity_kind.0.0" complains about '0.0', not about the whole path.
  struct Case {
    const char* path;
    const char* value;
    bool has_field;
  } cases[] = {
      {"entity_kind.0", "199", true},
      {"entity_kind", R"(Error("Unsupported field type for SQL queries"))", true},
      {"entity_key", R"(Error("Unsupported field type for SQL queries"))", true},
      {"entity_kind.1", R"(Error("Field '1' not found"))", false},
      {"entity_kind.0.0", R"(Error("Field '0.0' not found"))", false},
      {"entity_kind.", R"(Error("Field '' not found"))", false},
      {"entity_key.0", R"(Error("Type has no nested field '0'"))", false},
      {"kind.0", R"(Error("Field 'kind' not found or not a nested type"))", false},
      {"Entity_kind", R"(Error("Field 'Entity_kind' not found"))", false},
      {"", R"(Error("Field '' not found"))", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(describe(EntityIdFields::sql_field_value(AnyValueRef(id), c.path)), c.value);
    EXPECT_EQ(EntityIdFields::sql_has_field(c.path), c.has_field);
  }
  // The path is valid but the referenced value is of another type, which has to give BadParameter
  // and not a field error.
  const EntityKind not_an_id{1};
  EXPECT_EQ(describe(EntityIdFields::sql_field_value(AnyValueRef(not_an_id), "entity_kind.0")),
            "BadParameter");
}

}  // namespace
}  // namespace zorvane::types
