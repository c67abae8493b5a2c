// Arbitrary bytes through the compact identifier reader. A success never consumes more than it
// was given, and writing the identifier again gives back exactly the consumed bytes, except
// that an equivalence-kind byte other than F1, F2 or F3 comes back as F1 (it reads leniently as
// minimal). The written form must read back to an equal identifier, consuming all of it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "xtypes/type_identifier.hpp"

namespace {

using zorvane::xtypes::TypeIdentifier;
using Kind = TypeIdentifier::Kind;

void check(bool condition) {
  if (!condition) std::abort();
}

std::size_t written_size(const TypeIdentifier& id) {
  std::vector<std::uint8_t> out;
  id.serialize(out);
  return out.size();
}

// Offsets of the equivalence-kind bytes in the written form of `id`, which starts at `at`.
void kind_offsets(const TypeIdentifier& id, std::size_t at, std::vector<std::size_t>& out) {
  if (!id.is_collection()) return;
  out.push_back(at + 1);
  std::size_t element = 0;
  switch (id.kind()) {
    case Kind::PlainSequenceSmall:
    case Kind::PlainMapSmall:
      element = at + 4;
      break;
    case Kind::PlainSequenceLarge:
    case Kind::PlainMapLarge:
      element = at + 7;
      break;
    case Kind::PlainArraySmall:
      element = at + 7 + id.array_bound_seq().size();
      break;
    case Kind::PlainArrayLarge:
      element = at + 7 + 4 * id.array_bound_seq().size();
      break;
    default:
      std::abort();
  }
  kind_offsets(id.element(), element, out);
  if (id.is_map()) kind_offsets(id.key(), element + written_size(id.element()) + 1, out);
}

bool is_kind_byte(std::uint8_t b) { return b == 0xF1 || b == 0xF2 || b == 0xF3; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::span<const std::uint8_t> input(bytes, size);
  auto read = TypeIdentifier::deserialize(input);
  if (!read) {
    check(!read.error().text().empty());
    return 0;
  }
  const auto& [id, consumed] = *read;
  check(consumed >= 1 && consumed <= size);

  std::vector<std::uint8_t> written;
  id.serialize(written);
  check(written.size() == consumed);

  std::vector<std::size_t> kinds;
  kind_offsets(id, 0, kinds);
  std::vector<std::uint8_t> expected(input.begin(), input.begin() + consumed);
  for (std::size_t at : kinds) {
    check(at < consumed);
    if (!is_kind_byte(expected[at])) expected[at] = 0xF1;
  }
  check(written == expected);

  auto again = TypeIdentifier::deserialize(written);
  check(again && again->second == written.size() && again->first == id);
  check(again->first.equivalence_kind() == id.equivalence_kind());
  return 0;
}
