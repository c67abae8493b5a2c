#pragma once

// The writes of values whose bytes follow from the value alone: the general encoder starts with
// them, and the structure writers call them inline for each member before falling back to the
// encoder's dispatch. Forced inline: left to itself GCC calls them, and a call per member
// costs as much as the member's write.

#include "serialize/cdr/primitives.hpp"
#include "xtypes/dynamic_packed_internal.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {

// Writes `v` when its bytes follow from its kind alone (booleans, integers, bytes, Float32,
// strings) or from a declared `Float64`; false, with nothing written, for any other value.
template <class W>
[[gnu::always_inline]] inline bool write_plain_value(W& w, const DynamicValue& v,
                                                     const DynamicTypeKind& declared) {
  using VK = DynamicValueKind;
  switch (v.kind()) {
    case VK::Boolean:
      w.write_bool(*v.get_if<VK::Boolean>());
      return true;
    case VK::Int8:
      w.write_i8(*v.get_if<VK::Int8>());
      return true;
    case VK::Uint8:
      w.write_u8(*v.get_if<VK::Uint8>());
      return true;
    case VK::Byte:
      w.write_u8(*v.get_if<VK::Byte>());
      return true;
    case VK::Int16:
      w.write_i16(*v.get_if<VK::Int16>());
      return true;
    case VK::Uint16:
      w.write_u16(*v.get_if<VK::Uint16>());
      return true;
    case VK::Int32:
      w.write_i32(*v.get_if<VK::Int32>());
      return true;
    case VK::Uint32:
      w.write_u32(*v.get_if<VK::Uint32>());
      return true;
    case VK::Float32:
      w.write_f32(*v.get_if<VK::Float32>());
      return true;
    case VK::Int64:
      w.write_i64(*v.get_if<VK::Int64>());
      return true;
    case VK::Uint64:
      w.write_u64(*v.get_if<VK::Uint64>());
      return true;
    case VK::Float64: {
      // A Float128 member (or one behind a reference) takes 16 bytes: the encoder's part.
      const PrimitiveKind* p = declared.get_if<DynamicTypeKind::Tag::Primitive>();
      if (p == nullptr || *p != PrimitiveKind::Float64) return false;
      w.write_f64(*v.get_if<VK::Float64>());
      return true;
    }
    case VK::String:
      serialize::cdr::write_string(w, *v.get_if<VK::String>());
      return true;
    default:
      return false;
  }
}

// Writes `v` when it is a sequence packed as its declared primitive element type packs (other
// than characters): the count, then the elements in one block, with no DHEADER since they are
// primitive. False, with nothing written, for any other value, and for one the encoder must
// refuse (too many elements, or no room for another nesting level).
template <class W>
bool write_packed_sequence(W& w, const DynamicValue& v, const DynamicTypeKind& declared,
                           std::size_t depth) {
  using VK = DynamicValueKind;
  const DynamicList* list = v.get_if<VK::Sequence>();
  const auto* type = declared.get_if<DynamicTypeKind::Tag::Sequence>();
  if (list == nullptr || type == nullptr || depth >= kMaxValueNesting) return false;
  const std::optional<VK> kind = list->packed_kind();
  if (!kind || *kind == VK::Char8 || kind != packed_kind_for(*type->element_type)) return false;
  const std::span<const std::uint8_t> bytes = list->packed_bytes();
  const std::size_t width = packed_element_size(*kind);
  if (bytes.size() / width > 0xFFFFFFFFu) return false;
  w.write_u32(static_cast<std::uint32_t>(bytes.size() / width));
  w.write_array(bytes, width);
  return true;
}

// A member's value: inline when its bytes follow from the value or it is a packed sequence of
// primitives, else through the encoder.
template <class W>
[[gnu::always_inline]] inline TextResult<void> write_member_value(DynamicEncoder<W>& e,
                                                                  const MemberDescriptor& member,
                                                                  const DynamicValue& v,
                                                                  std::size_t depth) {
  if (write_plain_value(e.writer(), v, member.member_type)) return {};
  if (write_packed_sequence(e.writer(), v, member.member_type, depth)) return {};
  return e.value(v, member.member_type, depth);
}

}  // namespace zorvane::xtypes
