/*
 * Builds a structure with a nested type and makes samples of it, for tests that encode, decode and
 * read keys. Construction runs in dependency order: the nested type is hashed and registered, the
 * outer one refers to it by that hash, and the type support is then made from both. Samples take
 * their types from the finished support.
 */
#pragma once

// A keyed appendable structure "Reading" { id: uint32 (key), at: Point { x, y: int32 } } whose
// dynamic type support resolves Point through a registry, and samples of it.

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "xtypes/dynamic_codec_fixture.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::dcps::topic::test {

struct ReadingTypes {
  ReadingTypes() {
    using namespace xtypes::test;
    const xtypes::CompleteTypeObject point =
        struct_type("Point", {{1, "x", prim(IdKind::Int32)}, {2, "y", prim(IdKind::Int32)}});
    point_id = xtypes::TypeIdentifier::complete(
        xtypes::compute_equivalence_hash(xtypes::TypeObject{point}));
    // Point has to be registered before with_registry() runs below: Reading holds only its
    // identifier, so the members x and y can be found only through the registry.
    registry.insert_type_object(point_id.hash(), xtypes::TypeObject{point});
    reading = complete(struct_type(
        "Reading", {{1, "id", prim(IdKind::Uint32), xtypes::MemberFlag::kKey}, {2, "at", point_id}},
        extensibility_flags(xtypes::ExtensibilityKind::Appendable)));
    reading_id = xtypes::TypeIdentifier::complete(xtypes::compute_equivalence_hash(reading));
    auto made = xtypes::DynamicTypeSupport::with_registry(reading, registry);
    EXPECT_TRUE(made) << made.error().message();
    support = std::make_shared<const xtypes::DynamicTypeSupport>(std::move(*made));
  }

  xtypes::DynamicData sample(std::uint32_t id, std::int32_t x) const {
    using V = xtypes::DynamicValue;
    using VK = xtypes::DynamicValueKind;
    // The nested value takes its type from the support's resolved member, so it fits "at" when set
    // below. As an example, sample(4, 2) gives id 4 and at {2, -2}.
    xtypes::DynamicData at(xtypes::test::referenced(support->dynamic_type(), "at"));
    EXPECT_TRUE(at.set_value("x", V::make<VK::Int32>(x)));
    EXPECT_TRUE(at.set_value("y", V::make<VK::Int32>(-x)));
    xtypes::DynamicData d(*support);
    EXPECT_TRUE(d.set_value("id", V::make<VK::Uint32>(id)));
    EXPECT_TRUE(d.set_value("at", V::make_struct(std::move(at))));
    return d;
  }

  xtypes::TypeRegistry registry;
  xtypes::TypeIdentifier point_id;
  xtypes::TypeObject reading;
  xtypes::TypeIdentifier reading_id;
  std::shared_ptr<const xtypes::DynamicTypeSupport> support;
};

}  // namespace zorvane::dcps::topic::test
