#pragma once

// The elements of a sequence or array value: either one value object per element, or, for
// elements of a primitive kind, their native values side by side ("packed"), which the codecs
// copy in bulk and which cost no object per element.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "xtypes/dynamic_error.hpp"
#include "xtypes/dynamic_value_kind.hpp"

namespace zorvane::xtypes {

class DynamicValue;

// True for the kinds whose values a list can hold packed: the primitive ones, `Boolean` to
// `Byte`.
constexpr bool is_packable(DynamicValueKind kind) { return kind <= DynamicValueKind::Byte; }

namespace dynamic_list_detail {
// Index 0 holds value objects; index 1 + k the packed elements of kind k. Booleans are kept
// as octets 0 and 1, characters as code points.
using Store =
    std::variant<std::vector<DynamicValue>, std::vector<std::uint8_t>, std::vector<std::int8_t>,
                 std::vector<std::int16_t>, std::vector<std::int32_t>, std::vector<std::int64_t>,
                 std::vector<std::uint8_t>, std::vector<std::uint16_t>, std::vector<std::uint32_t>,
                 std::vector<std::uint64_t>, std::vector<float>, std::vector<double>,
                 std::vector<char32_t>, std::vector<std::uint8_t>>;

constexpr std::size_t packed_index(DynamicValueKind kind) {
  return static_cast<std::size_t>(kind) + 1;
}
}  // namespace dynamic_list_detail

// The type one element of a packed list of kind `K` is kept as: the payload type of a
// `DynamicValue` of that kind, except that a `Boolean` is an octet 0 or 1.
template <DynamicValueKind K>
using PackedElement = typename std::variant_alternative_t<dynamic_list_detail::packed_index(K),
                                                          dynamic_list_detail::Store>::value_type;

// The bytes one element of a packed list of a packable kind takes (a character 4, a boolean 1).
std::size_t packed_element_size(DynamicValueKind kind);

// The elements of a sequence or array value. A plain value: copies are deep. Both forms of
// the same elements are equal (a packed `Int32` list equals a list of `Int32` values), so
// callers never need to know which form a list has; a structure sample's `set_value` and the
// readers of the byte forms pack every list whose element type is primitive (`Float128`
// excepted: its values are `Float64`, its bytes 16 each).
class DynamicList {
 public:
  // An empty list of value objects.
  DynamicList();
  // The values as they are, one object each. Implicit, so that a vector of values stands
  // wherever a list is wanted (`DynamicValue::make<Kind::Sequence>(values)`).
  DynamicList(std::vector<DynamicValue> values);  // NOLINT(google-explicit-constructor)
  // Out of line: the value objects are complete only there.
  DynamicList(const DynamicList& other);
  DynamicList(DynamicList&& other) noexcept;
  DynamicList& operator=(const DynamicList& other);
  DynamicList& operator=(DynamicList&& other) noexcept;
  ~DynamicList();

  // A packed list of kind `K` holding `values` (taken over); `Boolean` values other than 0
  // count as 1.
  template <DynamicValueKind K>
  static DynamicList packed(std::vector<PackedElement<K>> values) {
    static_assert(is_packable(K));
    DynamicList list;
    auto& held =
        list.store_.template emplace<dynamic_list_detail::packed_index(K)>(std::move(values));
    if constexpr (K == DynamicValueKind::Boolean) {
      for (auto& b : held) b = b != 0 ? 1 : 0;
    }
    return list;
  }
  // The same holding a copy of `values`, in one block copy.
  template <DynamicValueKind K>
  static DynamicList packed(std::span<const PackedElement<K>> values) {
    return packed<K>(std::vector<PackedElement<K>>(values.begin(), values.end()));
  }
  // A packed list of `count` zero elements (false, '\0', 0.0) of a packable kind.
  static DynamicList zeros(DynamicValueKind kind, std::size_t count);
  // A packed list of octets of `kind` (`Boolean`, `Byte` or `Uint8`) holding `octets` (taken
  // over), made in place; booleans other than 0 count as 1.
  DynamicList(DynamicValueKind kind, std::vector<std::uint8_t> octets);

  std::size_t size() const;
  bool empty() const { return size() == 0; }

  // The kind of a packed list's elements; none for a list of value objects.
  std::optional<DynamicValueKind> packed_kind() const {
    if (store_.index() == 0) return std::nullopt;
    return static_cast<DynamicValueKind>(store_.index() - 1);
  }
  // The elements of a packed list of kind `K`, in one block; null for any other list.
  template <DynamicValueKind K>
  const std::vector<PackedElement<K>>* packed_elements() const {
    return std::get_if<dynamic_list_detail::packed_index(K)>(&store_);
  }
  // The value objects of a list that holds them; null for a packed list.
  const std::vector<DynamicValue>* value_objects() const { return std::get_if<0>(&store_); }
  // The elements as value objects, for callers that change them in place: a packed list is
  // turned into a list of value objects first (one object per element from then on).
  std::vector<DynamicValue>& values();

  // The element at `index` as a value (of the list's kind when it is packed); an index at or
  // past the end is an `InvalidOperation`, "Index <i> is out of range for <n> elements".
  tl::expected<DynamicValue, DynamicError> get(std::size_t index) const;
  // Replaces the element at `index`: a list of value objects takes any value, a packed list
  // one that converts losslessly to its kind (as `DynamicValue::as_i32` and the others do),
  // else the `ConversionError` of that conversion. Indices as for `get`. On failure the list
  // is unchanged.
  tl::expected<void, DynamicError> set(std::size_t index, DynamicValue value);
  // Shortens the list or lengthens it with zero elements (packed) or `Null` values.
  void resize(std::size_t count);

  // For the codecs: the elements of a packed list as bytes in host order (empty for a list of
  // value objects), and a packed list of `count` zero elements of `kind` whose bytes are
  // answered to be filled in host order.
  std::span<const std::uint8_t> packed_bytes() const;
  std::span<std::uint8_t> fill_packed(DynamicValueKind kind, std::size_t count);
  // For the readers: an empty packed list of `kind` (`Boolean`, `Byte` or `Uint8`, whose elements
  // are octets) whose octets are answered to be filled, booleans as 0 or 1.
  std::vector<std::uint8_t>& fill_octets(DynamicValueKind kind);

  friend bool operator==(const DynamicList& a, const DynamicList& b);

 private:
  dynamic_list_detail::Store store_;
};

}  // namespace zorvane::xtypes
