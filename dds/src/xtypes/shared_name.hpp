#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zorvane::xtypes {

// An immutable, reference-counted name: copies share one text, so the member lists of a dynamic
// type, their name maps and the member maps of its samples hold each name once.
class SharedName {
 public:
  SharedName() : SharedName(std::string()) {}
  explicit SharedName(std::string text)
      : text_(std::make_shared<const std::string>(std::move(text))) {}

  const std::string& str() const { return *text_; }
  std::string_view view() const { return *text_; }
  // True when both hold the very same text object.
  bool shares_text_with(const SharedName& other) const { return text_ == other.text_; }

  friend bool operator==(const SharedName& a, const SharedName& b) { return a.view() == b.view(); }

 private:
  std::shared_ptr<const std::string> text_;
};

// Hash and equality over names held as `SharedName`, `std::string` or `std::string_view`, so
// that maps of names are searched without building a key.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
  std::size_t operator()(const SharedName& name) const { return (*this)(name.view()); }
};

struct NameEqual {
  using is_transparent = void;
  static std::string_view text(std::string_view v) { return v; }
  static std::string_view text(const SharedName& n) { return n.view(); }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return text(a) == text(b);
  }
};

struct NameLess {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return NameEqual::text(a) < NameEqual::text(b);
  }
  // Equal names, the lengths and first letters compared before the rest.
  template <class A, class B>
  static bool equal(const A& a, const B& b) {
    const std::string_view x = NameEqual::text(a);
    const std::string_view y = NameEqual::text(b);
    return x.size() == y.size() && (x.empty() || (x[0] == y[0] && x == y));
  }
};

template <class V>
using SharedNameMap = std::unordered_map<SharedName, V, NameHash, NameEqual>;

}  // namespace zorvane::xtypes
