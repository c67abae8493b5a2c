#pragma once

// Packed lists in the byte forms: which element types pack, and the bulk writes and reads of
// their elements that both editions share.

#include <cstdint>
#include <optional>

#include "serialize/cdr/cdr_writer.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {

// The kind of the packed list that holds elements of `element`: its primitive kind as a value
// kind (`Char16` elements are `Char8` values); none for any other element type and for
// `Float128`, whose elements stay value objects. Inline: every collection read asks.
inline std::optional<DynamicValueKind> packed_kind_for(const DynamicTypeKind& element) {
  using VK = DynamicValueKind;
  const PrimitiveKind* primitive = element.get_if<DynamicTypeKind::Tag::Primitive>();
  if (primitive == nullptr) return std::nullopt;
  switch (*primitive) {
    case PrimitiveKind::Boolean:
      return VK::Boolean;
    case PrimitiveKind::Byte:
      return VK::Byte;
    case PrimitiveKind::Int8:
      return VK::Int8;
    case PrimitiveKind::Int16:
      return VK::Int16;
    case PrimitiveKind::Int32:
      return VK::Int32;
    case PrimitiveKind::Int64:
      return VK::Int64;
    case PrimitiveKind::Uint8:
      return VK::Uint8;
    case PrimitiveKind::Uint16:
      return VK::Uint16;
    case PrimitiveKind::Uint32:
      return VK::Uint32;
    case PrimitiveKind::Uint64:
      return VK::Uint64;
    case PrimitiveKind::Float32:
      return VK::Float32;
    case PrimitiveKind::Float64:
      return VK::Float64;
    case PrimitiveKind::Char8:
    case PrimitiveKind::Char16:
      return VK::Char8;
    case PrimitiveKind::Float128:
      break;
  }
  return std::nullopt;
}

// Writes the elements of `list` (its count, header and DHEADER are the caller's) when it is a
// packed list of the kind `element` packs into: true then, false with nothing written else.
bool write_packed_elements(serialize::cdr::CdrWriter& w, const DynamicList& list,
                           const DynamicTypeKind& element);

// The next `n` octets, unaligned, into `out` (empty), as a packed list of octets holds them.
serialize::SerializeResult<void> read_octet_block(Xcdr2Reader& r, std::size_t n,
                                                  std::vector<std::uint8_t>& out);
serialize::SerializeResult<void> read_octet_block(Xcdr1Reader& in, std::size_t n,
                                                  std::vector<std::uint8_t>& out);

// Reads `count` elements of `element`, a type `packed_kind_for` packs into `kind`, into `out`,
// which becomes a packed list (holding what was read so far on failure). The count must have
// been checked against the bytes that remain; the value budget is the caller's.
template <class S>
TextResult<void> read_packed_elements(S& s, const DynamicTypeKind& element, DynamicValueKind kind,
                                      std::uint64_t count, DynamicList& out);

// Moves past `count` packed elements of `width` bytes each as `read_packed_elements` reads them
// (aligned once as the first one, then one block), keeping nothing; false for a shortage. The
// count must have been checked as for the read.
template <class S>
bool skip_packed_elements(S& s, std::uint64_t count, std::size_t width) {
  if (count == 0) return true;
  if (!s.read_uint_of_width(width)) return false;
  const std::uint64_t rest = (count - 1) * width;
  if (s.remaining() < rest) return false;
  s.set_pos(s.pos() + static_cast<std::size_t>(rest));
  return true;
}

}  // namespace zorvane::xtypes
