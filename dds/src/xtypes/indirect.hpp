#pragma once

#include <memory>
#include <utility>

namespace zorvane::xtypes {

// Owns one `T` on the heap and copies it deeply: lets a recursive value tree hold itself.
// Creating and copying need `T` complete; moving and destroying do not (the deleter is bound
// when the value is created), so a header may hold an `Indirect` of a type it only declares.
// A moved-from `Indirect` holds nothing and may only be assigned or destroyed.
template <class T>
class Indirect {
 public:
  explicit Indirect(T value) : p_(new T(std::move(value)), &destroy) {}
  Indirect(const Indirect& other) : p_(other.p_ ? new T(*other.p_) : nullptr, &destroy) {}
  Indirect(Indirect&&) noexcept = default;
  Indirect& operator=(const Indirect& other) {
    Indirect copy(other);
    p_.swap(copy.p_);
    return *this;
  }
  Indirect& operator=(Indirect&&) noexcept = default;
  ~Indirect() = default;

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }

  friend bool operator==(const Indirect& a, const Indirect& b) { return *a.p_ == *b.p_; }

 private:
  static void destroy(T* p) { delete p; }

  std::unique_ptr<T, void (*)(T*)> p_;
};

}  // namespace zorvane::xtypes
