#pragma once

// The cells of type-object handles and dynamic type support handles, which several families
// hand out (XML type registries, type-information builders, discovery data) and take in.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "handles.hpp"
#include "infrastructure/error.hpp"
#include "xtypes/dynamic_type.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::ffi {

using TypeDependencies = std::vector<std::pair<xtypes::TypeIdentifier, xtypes::TypeObject>>;

// The decoding type of a handle's type object, made once, on first use by whichever thread asks
// first, and kept while the handle lives; a failed make is kept as well, so every call answers
// alike. The type reads the object of the handle it was made for, so a copy starts empty.
class DecodingTypeCache {
 public:
  DecodingTypeCache() = default;
  DecodingTypeCache(const DecodingTypeCache&) {}
  DecodingTypeCache& operator=(const DecodingTypeCache&) = delete;

  // The type of `object`, which must be the object of the handle holding this cache; nothing
  // for a minimal object or one that makes no dynamic type.
  const std::optional<xtypes::DynamicTypePtr>& get(const xtypes::TypeObject& object,
                                                   const TypeDependencies& dependencies) const;

 private:
  mutable std::once_flag once_;
  mutable std::optional<xtypes::DynamicTypePtr> type_;
};

// One type object and the type objects it refers to, each under the identifier it is referred
// to by; every creator makes its own copy. Only read once handed out, from any thread.
struct TypeObjectHandle {
  xtypes::TypeObject type_object;
  TypeDependencies dependencies;
  DecodingTypeCache decoding{};

  // The decoding type of `type_object` (see `decoding_type_of`), made on first use.
  const std::optional<xtypes::DynamicTypePtr>& decoding_type() const {
    return decoding.get(type_object, dependencies);
  }
};

using TypeObjectCell = Cell<HandleKind::TypeObject, TypeObjectHandle>;

// A dynamic type support of the type object whose references resolve through `dependencies`
// alone, registered in a registry of its own (a registration refused is passed over).
infrastructure::DdsResult<xtypes::DynamicTypeSupport> dynamic_support_of(
    const xtypes::TypeObject& object, const TypeDependencies& dependencies);
// What one decode needs of the same: the dynamic type alone, reading `object` in place rather
// than a copy, so `object` must outlive the type and every sample decoded with it. Nothing for
// a minimal object or one that makes no dynamic type.
std::optional<xtypes::DynamicTypePtr> decoding_type_of(const xtypes::TypeObject& object,
                                                       const TypeDependencies& dependencies);

// The form of a name out with its length: the length through `out_len` whatever the buffer,
// then as `copy_text_out`.
std::int32_t copy_name_out(std::string_view name, char* buf, std::size_t buf_len,
                           std::size_t* out_len, std::string_view interior_nul_message);

}  // namespace zorvane::ffi
