#pragma once

#include <memory>
#include <typeinfo>
#include <utility>

#include "infrastructure/sql_value.hpp"

namespace zorvane::xtypes {

// An owned, type-erased sample: what a type support's decoders hand back. The sample's type
// is its runtime type; `get<T>` answers it only for exactly that type. Move-only.
class BoxedSample {
 public:
  BoxedSample() = default;
  template <class T>
  static BoxedSample of(T value) {
    BoxedSample box;
    box.holder_ = std::make_unique<Holder<T>>(std::move(value));
    return box;
  }

  bool has_value() const { return holder_ != nullptr; }
  // The sample's type; `typeid(void)` when empty.
  const std::type_info& type() const { return holder_ ? holder_->type() : typeid(void); }
  template <class T>
  const T* get() const {
    return holder_ && holder_->type() == typeid(T) ? static_cast<const T*>(holder_->ptr())
                                                   : nullptr;
  }
  template <class T>
  T* get_mut() {
    return const_cast<T*>(std::as_const(*this).get<T>());
  }
  // A borrowed reference for the operations that take a sample. Must not be empty.
  infrastructure::AnyValueRef ref() const {
    return infrastructure::AnyValueRef::from_raw(holder_->ptr(), type());
  }

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
    virtual const void* ptr() const = 0;
    virtual const std::type_info& type() const = 0;
  };
  template <class T>
  struct Holder final : HolderBase {
    explicit Holder(T v) : value(std::move(v)) {}
    const void* ptr() const override { return &value; }
    const std::type_info& type() const override { return typeid(T); }
    T value;
  };
  std::unique_ptr<HolderBase> holder_;
};

}  // namespace zorvane::xtypes
