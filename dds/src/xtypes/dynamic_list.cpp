/*
 * Keeps the elements of a list in a single variant whose active index tells both the storage form
 * and the element kind. Element access goes through with_packed_kind, which turns the run-time
 * kind into a compile-time K, and then through to_element or from_element. values() switches a
 * packed list to value objects, while fill_packed and fill_octets discard the old contents and
 * hand out new storage to be filled. References and spans into the store stay valid only until a
 * later call replaces or reallocates it.
 */
#include "xtypes/dynamic_list.hpp"

#include <fmt/format.h>

#include <type_traits>
#include <utility>

#include "xtypes/dynamic_list_internal.hpp"
#include "xtypes/dynamic_value.hpp"

namespace zorvane::xtypes {
namespace {

using dynamic_list_detail::packed_index;
using ValueKind = DynamicValueKind;

// A value as an element of a packed list of kind `K`, by the lossless conversions.
template <ValueKind K>
tl::expected<PackedElement<K>, DynamicError> to_element(const DynamicValue& v) {
  // A boolean needs its own branch because it is stored as an octet; the other kinds can return
  // the conversion's result, error included, as it is.
  if constexpr (K == ValueKind::Boolean) {
    auto b = v.as_bool();
    if (!b) return tl::unexpected(std::move(b.error()));
    return static_cast<std::uint8_t>(*b ? 1 : 0);
  } else if constexpr (K == ValueKind::Int8) {
    return v.as_i8();
  } else if constexpr (K == ValueKind::Int16) {
    return v.as_i16();
  } else if constexpr (K == ValueKind::Int32) {
    return v.as_i32();
  } else if constexpr (K == ValueKind::Int64) {
    return v.as_i64();
  } else if constexpr (K == ValueKind::Uint8 || K == ValueKind::Byte) {
    return v.as_u8();
  } else if constexpr (K == ValueKind::Uint16) {
    return v.as_u16();
  } else if constexpr (K == ValueKind::Uint32) {
    return v.as_u32();
  } else if constexpr (K == ValueKind::Uint64) {
    return v.as_u64();
  } else if constexpr (K == ValueKind::Float32) {
    return v.as_f32();
  } else if constexpr (K == ValueKind::Float64) {
    return v.as_f64();
  } else {
    // Characters are the one packable kind left at this point.
    return v.as_char();
  }
}

template <ValueKind K>
DynamicValue from_element(PackedElement<K> e) {
  if constexpr (K == ValueKind::Boolean) {
    return DynamicValue::make<K>(e != 0);
  } else {
    return DynamicValue::make<K>(e);
  }
}

tl::unexpected<DynamicError> out_of_range(std::size_t index, std::size_t size) {
  return tl::unexpected(DynamicError::invalid_operation(
      fmt::format("Index {} is out of range for {} elements", index, size)));
}

}  // namespace

DynamicList::DynamicList() = default;
DynamicList::DynamicList(std::vector<DynamicValue> values)
    : store_(std::in_place_index<0>, std::move(values)) {}
DynamicList::DynamicList(const DynamicList& other) = default;
DynamicList::DynamicList(DynamicList&& other) noexcept = default;
DynamicList& DynamicList::operator=(const DynamicList& other) = default;
DynamicList& DynamicList::operator=(DynamicList&& other) noexcept = default;
DynamicList::~DynamicList() = default;

// Three alternatives of the store are the same vector type, so the index, not the type, has to
// choose between them. A kind other than Boolean or Uint8 ends up as Byte.
DynamicList::DynamicList(DynamicValueKind kind, std::vector<std::uint8_t> octets)
    : store_(kind == ValueKind::Boolean
                 ? dynamic_list_detail::Store(std::in_place_index<packed_index(ValueKind::Boolean)>,
                                              std::move(octets))
             : kind == ValueKind::Uint8
                 ? dynamic_list_detail::Store(std::in_place_index<packed_index(ValueKind::Uint8)>,
                                              std::move(octets))
                 : dynamic_list_detail::Store(std::in_place_index<packed_index(ValueKind::Byte)>,
                                              std::move(octets))) {
  if (kind == ValueKind::Boolean) {
    // Octets are normalised because equality compares them directly: 2 and 1 are both true but
    // would otherwise differ.
    for (auto& b : std::get<packed_index(ValueKind::Boolean)>(store_)) b = b != 0 ? 1 : 0;
  }
}

DynamicList DynamicList::zeros(DynamicValueKind kind, std::size_t count) {
  DynamicList list;
  // The span that fill_packed returns is not needed, as its elements already start at zero.
  list.fill_packed(kind, count);
  return list;
}

std::size_t DynamicList::size() const {
  return std::visit([](const auto& v) { return v.size(); }, store_);
}

std::vector<DynamicValue>& DynamicList::values() {
  if (const auto kind = packed_kind()) {
    // The objects are collected in a separate vector, since emplacing alternative 0 destroys the
    // packed elements they are made from.
    std::vector<DynamicValue> objects;
    with_packed_kind(*kind, [&](auto k) {
      constexpr ValueKind K = decltype(k)::value;
      const auto& packed = std::get<packed_index(K)>(store_);
      objects.reserve(packed.size());
      for (const auto e : packed) objects.push_back(from_element<K>(e));
    });
    store_.emplace<0>(std::move(objects));
  }
  return std::get<0>(store_);
}

tl::expected<DynamicValue, DynamicError> DynamicList::get(std::size_t index) const {
  if (index >= size()) return out_of_range(index, size());
  if (const auto* objects = value_objects()) return (*objects)[index];
  // Dereferencing packed_kind() is valid here: a list that holds no value objects has a packed
  // kind.
  return with_packed_kind(*packed_kind(), [&](auto k) {
    constexpr ValueKind K = decltype(k)::value;
    return from_element<K>(std::get<packed_index(K)>(store_)[index]);
  });
}

tl::expected<void, DynamicError> DynamicList::set(std::size_t index, DynamicValue value) {
  if (index >= size()) return out_of_range(index, size());
  if (auto* objects = std::get_if<0>(&store_)) {
    (*objects)[index] = std::move(value);
    return {};
  }
  return with_packed_kind(*packed_kind(), [&](auto k) -> tl::expected<void, DynamicError> {
    constexpr ValueKind K = decltype(k)::value;
    auto element = to_element<K>(value);
    // The conversion is checked before the store is touched, which is what leaves the list
    // unchanged on failure.
    if (!element) return tl::unexpected(std::move(element.error()));
    std::get<packed_index(K)>(store_)[index] = *element;
    return {};
  });
}

void DynamicList::resize(std::size_t count) {
  // The vector's own resize value-initialises added elements, so the form and kind of the list
  // stay as they were, even at size 0.
  std::visit([count](auto& v) { v.resize(count); }, store_);
}

std::span<const std::uint8_t> DynamicList::packed_bytes() const {
  return std::visit(
      [](const auto& v) -> std::span<const std::uint8_t> {
        using T = typename std::decay_t<decltype(v)>::value_type;
        if constexpr (std::is_same_v<T, DynamicValue>) {
          return {};
        } else {
          // The length is in bytes, not elements: three Int32 elements give 12. The span views the
          // store and copies nothing.
          return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(T)};
        }
      },
      store_);
}

std::span<std::uint8_t> DynamicList::fill_packed(DynamicValueKind kind, std::size_t count) {
  return with_packed_kind(kind, [&](auto k) -> std::span<std::uint8_t> {
    constexpr ValueKind K = decltype(k)::value;
    // Previous contents are lost even if the kind is the same. The count constructor zeroes the
    // elements, so bytes the caller leaves unfilled read as zero.
    auto& v = store_.emplace<packed_index(K)>(count);
    return {reinterpret_cast<std::uint8_t*>(v.data()), count * sizeof(PackedElement<K>)};
  });
}

std::vector<std::uint8_t>& DynamicList::fill_octets(DynamicValueKind kind) {
  // Nothing normalises booleans written through this reference, so the caller must store 0 or 1
  // itself.
  if (kind == ValueKind::Boolean) return store_.emplace<packed_index(ValueKind::Boolean)>();
  if (kind == ValueKind::Uint8) return store_.emplace<packed_index(ValueKind::Uint8)>();
  return store_.emplace<packed_index(ValueKind::Byte)>();
}

std::size_t packed_element_size(DynamicValueKind kind) {
  return with_packed_kind(kind, [](auto k) { return sizeof(PackedElement<decltype(k)::value>); });
}

bool operator==(const DynamicList& a, const DynamicList& b) {
  // Equal indices mean the same form and kind, so the vectors are compared directly, without
  // making a value per element. Floating-point elements follow native equality, under which a NaN
  // differs from itself.
  if (a.store_.index() == b.store_.index()) return a.store_ == b.store_;
  // The two forms of the same elements are equal; packed lists of different kinds differ as
  // their values do.
  const std::size_t size = a.size();
  // Past this check two empty lists are equal whatever their forms or kinds, because the loop has
  // nothing to compare.
  if (size != b.size()) return false;
  for (std::size_t i = 0; i < size; ++i) {
    // Both results can be dereferenced unchecked, as i is below the size the two lists share.
    if (!(*a.get(i) == *b.get(i))) return false;
  }
  return true;
}

}  // namespace zorvane::xtypes
