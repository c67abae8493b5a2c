#pragma once

// Naming the kind of a packed list at compile time, for the code that works on its elements.

#include <type_traits>

#include "xtypes/dynamic_list.hpp"

namespace zorvane::xtypes {

template <DynamicValueKind K>
using KindConstant = std::integral_constant<DynamicValueKind, K>;

// Calls `f` with `kind`, which must be packable, as a constant, so that the packed vector of
// that kind is named at compile time.
template <class F>
decltype(auto) with_packed_kind(DynamicValueKind kind, F&& f) {
  switch (kind) {
    case DynamicValueKind::Boolean:
      return f(KindConstant<DynamicValueKind::Boolean>{});
    case DynamicValueKind::Int8:
      return f(KindConstant<DynamicValueKind::Int8>{});
    case DynamicValueKind::Int16:
      return f(KindConstant<DynamicValueKind::Int16>{});
    case DynamicValueKind::Int32:
      return f(KindConstant<DynamicValueKind::Int32>{});
    case DynamicValueKind::Int64:
      return f(KindConstant<DynamicValueKind::Int64>{});
    case DynamicValueKind::Uint8:
      return f(KindConstant<DynamicValueKind::Uint8>{});
    case DynamicValueKind::Uint16:
      return f(KindConstant<DynamicValueKind::Uint16>{});
    case DynamicValueKind::Uint32:
      return f(KindConstant<DynamicValueKind::Uint32>{});
    case DynamicValueKind::Uint64:
      return f(KindConstant<DynamicValueKind::Uint64>{});
    case DynamicValueKind::Float32:
      return f(KindConstant<DynamicValueKind::Float32>{});
    case DynamicValueKind::Float64:
      return f(KindConstant<DynamicValueKind::Float64>{});
    case DynamicValueKind::Char8:
      return f(KindConstant<DynamicValueKind::Char8>{});
    default:
      return f(KindConstant<DynamicValueKind::Byte>{});
  }
}

}  // namespace zorvane::xtypes
