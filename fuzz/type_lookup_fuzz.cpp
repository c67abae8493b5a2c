// Arbitrary bytes as a type-lookup request and as a reply. Whatever is accepted must survive
// writing and reading again: the second reading gives the same value and writing it gives the
// same bytes. Type objects are compared by their canonical bytes, since a NaN in an annotation
// never equals itself and empty annotation records are dropped on writing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>
#include <variant>
#include <vector>

#include "xtypes/type_lookup.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace {

using namespace zorvane::xtypes;

void check(bool condition) {
  if (!condition) std::abort();
}

bool same_types(const TypeLookupReturn::Types& a, const TypeLookupReturn::Types& b) {
  if (a.complete_to_minimal != b.complete_to_minimal || a.types.size() != b.types.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.types.size(); ++i) {
    if (a.types[i].type_identifier != b.types[i].type_identifier) return false;
    if (serialize_type_object_xcdr2(a.types[i].type_object) !=
        serialize_type_object_xcdr2(b.types[i].type_object)) {
      return false;
    }
  }
  return true;
}

bool same_reply(const TypeLookupReply& a, const TypeLookupReply& b) {
  if (a.related_request_id != b.related_request_id || a.remote_exception != b.remote_exception) {
    return false;
  }
  const auto* types_a = std::get_if<TypeLookupReturn::Types>(&a.result.value);
  const auto* types_b = std::get_if<TypeLookupReturn::Types>(&b.result.value);
  if (types_a && types_b) return same_types(*types_a, *types_b);
  return a.result == b.result;
}

template <class Payload, class Same>
void round_trip(std::span<const std::uint8_t> input, Same&& same) {
  auto first = Payload::deserialize(input);
  if (!first) return;
  const std::vector<std::uint8_t> bytes = first->serialize();
  auto second = Payload::deserialize(bytes);
  check(second.has_value());
  check(same(*first, *second));
  check(second->serialize() == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  round_trip<TypeLookupRequest>(input, std::equal_to<>());
  round_trip<TypeLookupReply>(input, same_reply);
  return 0;
}
