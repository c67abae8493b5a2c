#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>

#include "xtypes/dynamic_value.hpp"

namespace zorvane::xtypes {

namespace value_slot_detail {
using Storage = DynamicValue::Storage;
static_assert(std::variant_size_v<Storage> <= 32);

template <std::size_t... I>
constexpr std::uint32_t trivial_mask(std::index_sequence<I...>) {
  return ((std::uint32_t{std::is_trivially_destructible_v<std::variant_alternative_t<I, Storage>>}
           << I) |
          ...);
}
// Bit k: values of kind k have no destructor.
inline constexpr std::uint32_t kTrivialKinds =
    trivial_mask(std::make_index_sequence<std::variant_size_v<Storage>>());
}  // namespace value_slot_detail

// Where a sample keeps one member's value: empty, or holding a value. The same contract as
// `std::optional<DynamicValue>`, except that emptying it skips the destructor of the kinds that
// have none (numbers, characters, bits, `Null`): std::optional would run the variant's
// destructor, an indirect call, for each of them, and the readers empty many such slots. The
// two steps every read takes are forced inline: GCC calls them in large units otherwise.
class ValueSlot {
 public:
  ValueSlot() noexcept {}
  ValueSlot(const ValueSlot& other) {
    if (other.engaged_) emplace(other.value_);
  }
  ValueSlot(ValueSlot&& other) noexcept {
    if (other.engaged_) emplace(std::move(other.value_));
  }
  ValueSlot& operator=(const ValueSlot& other) {
    if (this == &other) return *this;
    if (other.engaged_) return *this = DynamicValue(other.value_);
    reset();
    return *this;
  }
  ValueSlot& operator=(ValueSlot&& other) noexcept {
    if (this == &other) return *this;
    if (other.engaged_) return *this = std::move(other.value_);
    reset();
    return *this;
  }
  ValueSlot& operator=(DynamicValue&& value) noexcept {
    if (engaged_) {
      value_ = std::move(value);
    } else {
      emplace(std::move(value));
    }
    return *this;
  }
  ~ValueSlot() { reset(); }

  bool has_value() const { return engaged_; }
  explicit operator bool() const { return engaged_; }
  DynamicValue& operator*() { return value_; }
  const DynamicValue& operator*() const { return value_; }
  DynamicValue* operator->() { return &value_; }
  const DynamicValue* operator->() const { return &value_; }

  // The value made from `args` in place of any earlier one.
  template <class... A>
  [[gnu::always_inline]] DynamicValue& emplace(A&&... args) {
    reset();
    ::new (static_cast<void*>(&value_)) DynamicValue(std::forward<A>(args)...);
    engaged_ = true;
    return value_;
  }
  [[gnu::always_inline]] void reset() noexcept {
    if (!engaged_) return;
    engaged_ = false;
    // A value of a kind without a destructor simply ends with its storage.
    if (!is_trivial(value_.value.index())) value_.~DynamicValue();
  }

 private:
  // A valueless variant (npos) is left to its own destructor.
  static constexpr bool is_trivial(std::size_t index) {
    return index < 32 && ((value_slot_detail::kTrivialKinds >> index) & 1) != 0;
  }

  union {
    DynamicValue value_;
  };
  bool engaged_ = false;
};

}  // namespace zorvane::xtypes
