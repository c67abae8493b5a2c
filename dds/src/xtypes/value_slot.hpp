#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
constexpr std::size_t kind_index(DynamicValueKind kind) { return static_cast<std::size_t>(kind); }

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
  ~ValueSlot() {
    if (engaged_) destroy();
  }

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
  // The same into a slot that holds no value, for readers that fill a fresh sample.
  template <class... A>
  [[gnu::always_inline]] DynamicValue& emplace_empty(A&&... args) {
    ::new (static_cast<void*>(&value_)) DynamicValue(std::forward<A>(args)...);
    engaged_ = true;
    return value_;
  }
  [[gnu::always_inline]] void reset() noexcept {
    if (!engaged_) return;
    engaged_ = false;
    destroy();
  }

 private:
  // Ends the value. A value of a kind without a destructor simply ends with its storage; the
  // text and list kinds, which most samples hold, end with their own destructor, which the
  // variant would reach through a table of calls.
  [[gnu::always_inline]] void destroy() noexcept {
    const std::size_t index = value_.value.index();
    if (is_trivial(index)) return;
    using value_slot_detail::kind_index;
    switch (index) {
      case kind_index(DynamicValueKind::String):
        return destroy_alternative<kind_index(DynamicValueKind::String)>();
      case kind_index(DynamicValueKind::WString):
        return destroy_alternative<kind_index(DynamicValueKind::WString)>();
      case kind_index(DynamicValueKind::Sequence):
        return destroy_alternative<kind_index(DynamicValueKind::Sequence)>();
      case kind_index(DynamicValueKind::Array):
        return destroy_alternative<kind_index(DynamicValueKind::Array)>();
      default:
        value_.~DynamicValue();
    }
  }
  // The value's only part with a destructor is the alternative at I, which it holds: ending
  // that ends the value.
  template <std::size_t I>
  [[gnu::always_inline]] void destroy_alternative() noexcept {
    std::destroy_at(std::get_if<I>(&value_.value));
  }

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
