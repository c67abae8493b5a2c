#pragma once

// The readers of primitive and string values, which make the value in place: in a `DynamicValue`
// for the general walk, or straight in a member's empty slot for the structure readers, so that
// a primitive or string member of a sample's own structure costs no move, no slot lookup by
// descriptor and no dispatch beyond its type's tag. The member and primitive reads are forced
// inline: GCC calls them otherwise, and those calls cost as much as the reads.

#include <bit>
#include <optional>
#include <string>
#include <utility>

#include "xtypes/binary128_internal.hpp"
#include "xtypes/dynamic_decode_scope_internal.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {

namespace member_read_detail {

template <DynamicValueKind K, class V>
void put_value(DynamicValue& out, V&& v) {
  out.value.template emplace<static_cast<std::size_t>(K)>(std::forward<V>(v));
}

template <DynamicValueKind K, class V>
void put_value(std::optional<DynamicValue>& out, V&& v) {
  out.emplace(std::in_place_index<static_cast<std::size_t>(K)>, std::forward<V>(v));
}

// The reader's own fixed-width read for `W` bytes, chosen at compile time: the same read
// `read_uint_of_width` picks at run time, without its switch and call.
template <std::size_t W, class S>
auto read_word(S& s) {
  if constexpr (W == 1) {
    return s.read_u8();
  } else if constexpr (W == 2) {
    return s.read_u16();
  } else if constexpr (W == 4) {
    return s.read_u32();
  } else {
    return s.read_u64();
  }
}

template <DynamicValueKind K, class T, class S, class Out>
TextResult<void> read_word_as(S& s, Out& out) {
  auto raw = read_word<sizeof(T)>(s);
  if (!raw) return failed<void>(raw.error());
  using U = typename serialize::UintOfWidth<sizeof(T)>::type;
  put_value<K>(out, std::bit_cast<T>(static_cast<U>(*raw)));
  return {};
}

template <class S, class Out>
TextResult<void> read_quad(S& s, Out& out) {
  // The two halves in stream order; the first one carries the alignment.
  auto first = s.read_u64();
  if (!first) return failed<void>(first.error());
  auto second = s.read_u64();
  if (!second) return failed<void>(second.error());
  const bool big_endian = s.swap() == serialize::kHostLittleEndian;
  const Binary128 quad = big_endian ? Binary128{*first, *second} : Binary128{*second, *first};
  put_value<DynamicValueKind::Float64>(out, double_from_binary128(quad));
  return {};
}

}  // namespace member_read_detail

// One value of a primitive kind into `out` (a `DynamicValue`, or an optional slot that is then
// engaged); on failure `out` is unchanged.
template <class S, class Out>
[[gnu::always_inline]] inline TextResult<void> read_primitive_value(S& s, PrimitiveKind kind,
                                                                    Out& out) {
  using namespace member_read_detail;
  using VK = DynamicValueKind;
  switch (kind) {
    case PrimitiveKind::Boolean: {
      auto b = s.read_bool();
      if (!b) return failed<void>(b.error());
      put_value<VK::Boolean>(out, *b);
      return {};
    }
    case PrimitiveKind::Byte:
      return read_word_as<VK::Byte, std::uint8_t>(s, out);
    case PrimitiveKind::Int8:
      return read_word_as<VK::Int8, std::int8_t>(s, out);
    case PrimitiveKind::Uint8:
      return read_word_as<VK::Uint8, std::uint8_t>(s, out);
    case PrimitiveKind::Int16:
      return read_word_as<VK::Int16, std::int16_t>(s, out);
    case PrimitiveKind::Uint16:
      return read_word_as<VK::Uint16, std::uint16_t>(s, out);
    case PrimitiveKind::Int32:
      return read_word_as<VK::Int32, std::int32_t>(s, out);
    case PrimitiveKind::Uint32:
      return read_word_as<VK::Uint32, std::uint32_t>(s, out);
    case PrimitiveKind::Float32:
      return read_word_as<VK::Float32, float>(s, out);
    case PrimitiveKind::Int64:
      return read_word_as<VK::Int64, std::int64_t>(s, out);
    case PrimitiveKind::Uint64:
      return read_word_as<VK::Uint64, std::uint64_t>(s, out);
    case PrimitiveKind::Float64:
      return read_word_as<VK::Float64, double>(s, out);
    case PrimitiveKind::Float128:
      return read_quad(s, out);
    case PrimitiveKind::Char8:
    case PrimitiveKind::Char16: {
      auto code = s.read_uint_of_width(kind == PrimitiveKind::Char8 ? 1 : 2);
      if (!code) return failed<void>(code.error());
      put_value<VK::Char8>(out, static_cast<char32_t>(*code));
      return {};
    }
  }
  return tl::unexpected(std::string("unknown primitive kind"));
}

// One `String` or `WString` value into `out`, as above.
template <DynamicValueKind K, class S, class Out>
TextResult<void> read_text_value(S& s, Out& out) {
  auto text = K == DynamicValueKind::String ? s.read_string() : s.read_wstring();
  if (!text) return failed<void>(text.error());
  member_read_detail::put_value<K>(out, std::move(*text));
  return {};
}

// The value of `member`, one of `sample`'s own structure's members, into its slot: a primitive
// or string straight into it, counted against the decode's budget as the general walk counts
// it; anything else made in the slot by `decode_value_into` when the slot is free, else as
// `read_member_value` does.
template <class S>
[[gnu::always_inline]] inline TextResult<void> read_own_member(S& s, const MemberDescriptor& member,
                                                               DynamicData& sample,
                                                               std::size_t depth) {
  const DynamicTypeKind& type = member.member_type;
  const PrimitiveKind* primitive = type.get_if<DynamicTypeKind::Tag::Primitive>();
  const bool text = type.tag() == DynamicTypeKind::Tag::String;
  std::optional<DynamicValue>& slot = sample.own_slot(member.slot);
  if (primitive == nullptr && !text) {
    if (slot) return read_member_value(s, member, sample, depth);
    auto read = decode_value_into(s, type, depth, slot.emplace(DynamicValue{}));
    if (!read) slot.reset();
    return read;
  }
  if (auto counted = DecodeScope::take_value(); !counted) return counted;
  if (primitive != nullptr) return read_primitive_value(s, *primitive, slot);
  return read_text_value<DynamicValueKind::String>(s, slot);
}

}  // namespace zorvane::xtypes
