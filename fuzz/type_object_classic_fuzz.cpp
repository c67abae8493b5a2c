// Arbitrary bytes through the classic type-object reader. Whatever reads must write back to
// bytes that read as the same object, use every byte, and write again identically.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "xtypes/type_object.hpp"

namespace {

using namespace zorvane::xtypes;

void check(bool condition) {
  if (!condition) std::abort();
}

// The writer sends builtin annotations with every field absent as no record at all, so the
// object read back differs from the one read first in exactly that.
template <class Builtin>
void drop_empty(std::optional<Builtin>& builtin) {
  if (builtin && *builtin == Builtin{}) builtin.reset();
}
void normalize(CompleteTypeDetail& d) { drop_empty(d.ann_builtin); }
void normalize(CompleteMemberDetail& d) { drop_empty(d.ann_builtin); }
template <class Record>
void normalize_detail(Record& r) {
  normalize(r.detail);
}

void normalize(CompleteTypeObject& object) {
  std::visit(
      [](auto& type) {
        using T = std::decay_t<decltype(type)>;
        if constexpr (std::is_same_v<T, CompleteStructType>) {
          normalize(type.header.detail);
          for (auto& m : type.member_seq) normalize_detail(m);
        } else if constexpr (std::is_same_v<T, CompleteEnumeratedType>) {
          normalize(type.header.detail);
          for (auto& l : type.literal_seq) normalize_detail(l);
        } else if constexpr (std::is_same_v<T, CompleteUnionType>) {
          normalize(type.header);
          for (auto& m : type.member_seq) normalize_detail(m);
        } else if constexpr (std::is_same_v<T, CompleteAliasType>) {
          normalize(type.header);
        } else if constexpr (std::is_same_v<T, CompleteBitmaskType>) {
          normalize(type.header.detail);
          for (auto& f : type.flag_seq) normalize_detail(f);
        } else {
          normalize(type.header);
          for (auto& f : type.field_seq) normalize_detail(f);
        }
      },
      object);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  auto first = TypeObject::deserialize(input);
  if (!first) {
    check(!first.error().text().empty());
    return 0;
  }
  check(first->second >= 2 && first->second <= size);

  const std::vector<std::uint8_t> bytes = first->first.serialize_without_header();
  auto second = TypeObject::deserialize(bytes);
  check(second.has_value());
  check(second->second == bytes.size());
  check(second->first.serialize_without_header() == bytes);

  const std::vector<std::uint8_t> with_header = first->first.serialize();
  check(with_header.size() == bytes.size() + 4);
  check(std::equal(bytes.begin(), bytes.end(), with_header.begin() + 4));

  // A NaN annotation value never equals itself; the byte checks above still cover it.
  TypeObject expected = first->first;
  if (!(expected == expected)) return 0;
  if (auto* c = std::get_if<CompleteTypeObject>(&expected.value)) normalize(*c);
  check(second->first == expected);
  return 0;
}
