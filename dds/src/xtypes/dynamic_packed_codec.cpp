// The elements of packed lists as bytes: one block copy, value by value only for characters,
// whose code points are wider than their bytes.
#include <vector>

#include "xtypes/dynamic_packed_internal.hpp"

namespace zorvane::xtypes {
namespace {

using VK = DynamicValueKind;

}  // namespace

// The reader hands back a view of its next `n` octets, and `assign` makes the only copy. With `n`
// of 0 nothing is taken and `out` stays as the caller passed it, so it has to arrive empty.
serialize::SerializeResult<void> read_octet_block(Xcdr2Reader& r, std::size_t n,
                                                  std::vector<std::uint8_t>& out) {
  if (n == 0) return {};
  auto taken = r.take(n);
  if (!taken) return tl::unexpected(taken.error());
  out.assign(taken->begin(), taken->end());
  return {};
}

serialize::SerializeResult<void> read_octet_block(Xcdr1Reader& in, std::size_t n,
                                                  std::vector<std::uint8_t>& out) {
  return in.read_octets_into(n, out);
}

// A list whose kind differs from the declared element's is turned down before the first write, so
// the caller can still encode it value by value. Kinds other than characters go out as one block.
bool write_packed_elements(serialize::cdr::CdrWriter& w, const DynamicList& list,
                           const DynamicTypeKind& element) {
  const std::optional<DynamicValueKind> kind = list.packed_kind();
  if (!kind || kind != packed_kind_for(element)) return false;
  if (*kind != VK::Char8) {
    w.write_array(list.packed_bytes(), packed_element_size(*kind));
    return true;
  }
  // `Char8` and `Char16` elements share one list kind, so only the declared type tells the width:
  // code 0x41 takes one byte or two. The dereference holds because `packed_kind_for` gives a kind
  // to primitives alone.
  const bool wide = *element.get_if<DynamicTypeKind::Tag::Primitive>() == PrimitiveKind::Char16;
  for (const char32_t code : *list.packed_elements<VK::Char8>()) {
    if (wide) {
      w.write_u16(static_cast<std::uint16_t>(code));
    } else {
      w.write_u8(static_cast<std::uint8_t>(code));
    }
  }
  return true;
}

template <class S>
TextResult<void> read_packed_elements(S& s, const DynamicTypeKind& element, DynamicValueKind kind,
                                      std::uint64_t count, DynamicList& out) {
  const auto n = static_cast<std::size_t>(count);
  if (kind == VK::Char8) {
    const std::size_t width =
        *element.get_if<DynamicTypeKind::Tag::Primitive>() == PrimitiveKind::Char16 ? 2 : 1;
    // Gathered apart from `out`, which therefore changes only once every character has been read.
    // The reserve relies on the caller having checked the count against the remaining bytes.
    std::vector<char32_t> codes;
    codes.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto code = s.read_uint_of_width(width);
      if (!code) return failed<void>(code.error());
      codes.push_back(static_cast<char32_t>(*code));
    }
    out = DynamicList::packed<VK::Char8>(std::move(codes));
    return {};
  }
  if (kind == VK::Byte || kind == VK::Uint8 || kind == VK::Boolean) {
    // Octets are copied once, not zeroed first.
    std::vector<std::uint8_t>& octets = out.fill_octets(kind);
    if (auto read = read_octet_block(s, n, octets); !read) return failed<void>(read.error());
    // Any octet other than 0 reads as true, which is kept as 1.
    if (kind == VK::Boolean) {
      // Octets 0, 2, 255 become 0, 1, 1; `write_packed_elements` later copies them out unchanged.
      for (std::uint8_t& b : octets) b = b != 0 ? 1 : 0;
    }
    return {};
  }
  // `Int8` comes here too, with width 1.
  const std::span<std::uint8_t> bytes = out.fill_packed(kind, n);
  if (auto read = s.read_array(bytes, packed_element_size(kind)); !read) {
    return failed<void>(read.error());
  }
  return {};
}

// The template's body is in this file alone, so a further stream type needs its own instantiation
// here to link.
template TextResult<void> read_packed_elements(Xcdr1Reader&, const DynamicTypeKind&,
                                               DynamicValueKind, std::uint64_t, DynamicList&);
template TextResult<void> read_packed_elements(Xcdr2Reader&, const DynamicTypeKind&,
                                               DynamicValueKind, std::uint64_t, DynamicList&);

}  // namespace zorvane::xtypes
