// Arbitrary payloads read as samples of a type holding every kind of value, once for each
// extensibility of it; the header of the input picks XCDR1 or XCDR2. Whatever is read must be
// writable in both editions, and what is written must read back and write the same bytes
// again. Some of the members (picked by the input's size) are read alone too: such a read takes
// what the whole read takes, with the same value, and refuses what it refuses.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "../dds/tests/xtypes/dynamic_codec_fixture.hpp"
#include "xtypes/dynamic_serialization.hpp"

namespace {

using namespace zorvane::xtypes;

void check(bool condition) {
  if (!condition) std::abort();
}

const std::vector<std::unique_ptr<test::RichType>>& types() {
  static const auto* built = [] {
    auto* list = new std::vector<std::unique_ptr<test::RichType>>();
    for (auto kind :
         {ExtensibilityKind::Final, ExtensibilityKind::Appendable, ExtensibilityKind::Mutable}) {
      list->push_back(std::make_unique<test::RichType>(kind));
    }
    return list;
  }();
  return *built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  for (const auto& rich : types()) {
    auto first = deserialize_dynamic_data(input, rich->type());
    const auto& members = rich->type()->struct_descriptor()->members;
    for (std::size_t i = size % 8; i < members.size(); i += 8) {
      auto part = deserialize_dynamic_member(input, rich->type(), members[i]);
      check(part.has_value() == first.has_value());
      if (!first) continue;
      const DynamicValue* whole_value = first->get_value(members[i].name.str());
      const DynamicValue* part_value = part->get_value(members[i].name.str());
      check((whole_value == nullptr) == (part_value == nullptr));
      // A value holding a NaN equals nothing, itself included.
      check(whole_value == nullptr || *whole_value == *part_value ||
            !(*whole_value == *whole_value));
    }
    if (!first) continue;
    for (const SerializationFormat format :
         {SerializationFormat{2, 0}, SerializationFormat{0, 0}}) {
      auto written = serialize_dynamic_data(*first, format);
      check(written.has_value());
      auto second = deserialize_dynamic_data(**written, rich->type());
      check(second.has_value());
      auto again = serialize_dynamic_data(*second, format);
      check(again.has_value() && **again == **written);
    }
  }
  return 0;
}
