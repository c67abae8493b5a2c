// Arbitrary bytes read as key payloads and as bare keys of a keyed type whose key holds every
// form the key codec tells apart (once for each extensibility). Whatever is read must write a
// key, and that key must read back and write the same bytes again. A type made of many
// references to one empty structure must stop at the decoder's value budget.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "../dds/tests/xtypes/dynamic_key_fixture.hpp"
#include "xtypes/dynamic_key.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace {

using namespace zorvane::xtypes;
using zorvane::xtypes::BoxedSample;

void check(bool condition) {
  if (!condition) std::abort();
}

const std::vector<std::unique_ptr<test::KeyedType>>& types() {
  static const auto* built = [] {
    auto* list = new std::vector<std::unique_ptr<test::KeyedType>>();
    for (auto kind :
         {ExtensibilityKind::Final, ExtensibilityKind::Appendable, ExtensibilityKind::Mutable}) {
      list->push_back(std::make_unique<test::KeyedType>(kind));
    }
    return list;
  }();
  return *built;
}

// Eight levels of eight members each above an empty structure, every top member a key.
const DynamicTypePtr& fan_out() {
  // Kept for the whole run, like the type built over it.
  static auto* const source = new test::MapTypeSource();
  static const auto* built = [] {
    TypeIdentifier below = source->add(1, test::struct_type("Leaf", {}));
    for (int level = 1; level <= 8; ++level) {
      std::vector<test::MemberSpec> members;
      for (std::uint32_t i = 0; i < 8; ++i) {
        members.push_back({i + 1, "m" + std::to_string(i), below,
                           static_cast<std::uint16_t>(level == 8 ? MemberFlag::kKey : 0)});
      }
      below = source->add(static_cast<std::uint8_t>(level + 1),
                          test::struct_type("L" + std::to_string(level), members));
    }
    auto* type = new DynamicTypePtr(
        test::build_with(*source, test::struct_type("Top", {{1, "top", below, MemberFlag::kKey}})));
    return type;
  }();
  return *built;
}

void round_trip(const DynamicTypeSupport& support, const BoxedSample& read) {
  auto first = support.serialize_key(read.ref());
  check(first.has_value());
  auto again = support.deserialize_key(first->view());
  check(again.has_value());
  auto second = support.serialize_key(again->ref());
  check(second.has_value() && *second == *first);
}

}  // namespace

// The fan-out type's key takes no bytes, so every input reads it alike; each read spends the
// decoder's whole value budget (seconds under the sanitizers), so it is checked once per run, at
// start, where it counts against no input's time limit.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const std::uint8_t byte = 0;
  auto r = key_reader(std::span<const std::uint8_t>(&byte, 1));
  check(!deserialize_key_members(r, fan_out()).has_value());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  for (const auto& keyed : types()) {
    const DynamicTypeSupport& support = keyed->support();
    if (auto read = support.deserialize_key_payload(input)) round_trip(support, *read);
    if (auto read = support.deserialize_key(input)) round_trip(support, *read);
  }
  return 0;
}
