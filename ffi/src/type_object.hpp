#pragma once

// The cells of type-object handles and dynamic type support handles, which several families
// hand out (XML type registries, type-information builders, discovery data) and take in.

#include <cstddef>
#include <cstdint>
#include <memory>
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

// One type object and the type objects it refers to, each under the identifier it is referred
// to by; every creator makes its own copy.
struct TypeObjectHandle {
  xtypes::TypeObject type_object;
  std::vector<std::pair<xtypes::TypeIdentifier, xtypes::TypeObject>> dependencies;
};

using TypeObjectCell = Cell<HandleKind::TypeObject, TypeObjectHandle>;

// The form of a name out with its length: the length through `out_len` whatever the buffer,
// then as `copy_text_out`.
// A dynamic type support of the type object whose references resolve through `dependencies`
// alone, registered in a registry of its own (a registration refused is passed over).
infrastructure::DdsResult<xtypes::DynamicTypeSupport> dynamic_support_of(
    const xtypes::TypeObject& object,
    const std::vector<std::pair<xtypes::TypeIdentifier, xtypes::TypeObject>>& dependencies);
// What one decode needs of the same: the dynamic type alone, reading `object` in place rather
// than a copy, so `object` must outlive the type and every sample decoded with it. Nothing for
// a minimal object or one that makes no dynamic type.
std::optional<xtypes::DynamicTypePtr> decoding_type_of(
    const xtypes::TypeObject& object,
    const std::vector<std::pair<xtypes::TypeIdentifier, xtypes::TypeObject>>& dependencies);

std::int32_t copy_name_out(std::string_view name, char* buf, std::size_t buf_len,
                           std::size_t* out_len, std::string_view interior_nul_message);

}  // namespace zorvane::ffi
