#pragma once

// A keyed structure whose key holds every form the key writer and reader tell apart: key
// members declared out of id order, a string, a bounded wide string, an enum of bit bound 8, a
// nested structure with key members (appendable), one without (with an optional member), a
// mutable union, a sequence of structures and an array of structures. Shared by the key tests
// and the fuzz target's seeds.

#include <cstdint>
#include <string>
#include <vector>

#include "dynamic_codec_fixture.hpp"
#include "dynamic_type_fixtures.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::xtypes::test {

class KeyedType {
 public:
  explicit KeyedType(ExtensibilityKind kind) {
    const PlainCollectionHeader h;
    const std::uint16_t key = MemberFlag::kKey;
    const auto inner = add(1, struct_type("Inner",
                                          {{2, "x", prim(IdKind::Int32), key},
                                           {1, "y", prim(IdKind::Int16), key},
                                           {3, "z", prim(IdKind::String8)}},
                                          1));
    const auto plain = add(2, struct_type("Plain",
                                          {{1, "a", prim(IdKind::Int16)},
                                           {2, "b", prim(IdKind::Int32), MemberFlag::kOptional}},
                                          2));
    const auto e8 = add(3, enum_type("E8", 8, {{"RED", 0}, {"GREEN", 1}}));
    const auto u =
        add(4, union_type("U", prim(IdKind::Int32),
                          {{10, "n", prim(IdKind::Int32), {1}}, {20, "p", plain, {2}}}, 2));
    object_ = struct_type("Keyed",
                          {{5, "id", prim(IdKind::Int32), key},
                           {1, "name", prim(IdKind::String8), key},
                           {3, "inner", inner, key},
                           {4, "plain", plain, key},
                           {2, "color", e8, key},
                           {6, "seq", TypeIdentifier::plain_sequence_small(h, 0, inner), key},
                           {7, "arr", TypeIdentifier::plain_array_small(h, {2}, plain), key},
                           {8, "u", u, key},
                           {9, "data", prim(IdKind::Float64)},
                           {10, "w", TypeIdentifier::string16_small(6), key}},
                          extensibility_flags(kind));
    auto made =
        DynamicTypeSupport::with_registry(TypeObject{CompleteTypeObject(object_)}, registry_);
    if (made) {
      support_.emplace(std::move(*made));
      type_ = support_->dynamic_type();
    }
  }

  // The type, built by the support; null when it could not be made.
  const DynamicTypePtr& type() const { return type_; }
  const DynamicTypeSupport& support() const { return *support_; }

  DynamicValue inner(std::int32_t x, std::int16_t y, std::string z) const {
    DynamicData d(referenced(type_, "inner"));
    (void)d.set_value("x", DynamicValue::make<DynamicValueKind::Int32>(x));
    (void)d.set_value("y", DynamicValue::make<DynamicValueKind::Int16>(y));
    (void)d.set_value("z", DynamicValue::make<DynamicValueKind::String>(std::move(z)));
    return DynamicValue::make_struct(std::move(d));
  }
  DynamicValue plain(std::int16_t a, std::optional<std::int32_t> b) const {
    DynamicData d(referenced(type_, "plain"));
    (void)d.set_value("a", DynamicValue::make<DynamicValueKind::Int16>(a));
    if (b) (void)d.set_value("b", DynamicValue::make<DynamicValueKind::Int32>(*b));
    return DynamicValue::make_struct(std::move(d));
  }

  // Every member set.
  DynamicData sample() const {
    using V = DynamicValue;
    using K = DynamicValueKind;
    DynamicData d(type_);
    (void)d.set_value("id", V::make<K::Int32>(7));
    (void)d.set_value("name", V::make<K::String>("key"));
    (void)d.set_value("inner", inner(1, 2, "not in key"));
    (void)d.set_value("plain", plain(3, 4));
    (void)d.set_value("color", V::make_enum("GREEN", 1));
    (void)d.set_value("seq",
                      V::make<K::Sequence>(std::vector<V>{inner(5, 6, ""), inner(7, 8, "")}));
    (void)d.set_value("arr",
                      V::make<K::Array>(std::vector<V>{plain(9, std::nullopt), plain(10, 11)}));
    (void)d.set_value("u", V::make_union(V::make<K::Int32>(2), plain(12, 13)));
    (void)d.set_value("data", V::make<K::Float64>(1.5));
    (void)d.set_value("w", V::make<K::WString>("wide"));
    return d;
  }

 private:
  // Named types are registered under fake hashes, which a local registration may use.
  TypeIdentifier add(std::uint8_t seed, CompleteTypeObject object) {
    registry_.insert_type_object(fake_hash(seed), TypeObject{std::move(object)});
    return TypeIdentifier::complete(fake_hash(seed));
  }

  TypeRegistry registry_;
  std::optional<DynamicTypeSupport> support_;
  CompleteStructType object_;
  DynamicTypePtr type_;
};

}  // namespace zorvane::xtypes::test
