#pragma once

// The readers of primitive and string values, which make the value in place: in a `DynamicValue`
// for the general walk, or straight in a member's empty slot for the structure readers, so that
// a primitive or string member of a sample's own structure costs no move, no slot lookup by
// descriptor and no dispatch beyond its type's tag. The member and primitive reads are forced
// inline: GCC calls them otherwise, and those calls cost as much as the reads.

#include <bit>
#include <string>
#include <utility>

#include "xtypes/binary128_internal.hpp"
#include "xtypes/dynamic_decode_scope_internal.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {

// A slot of a fresh sample, which holds no value yet: the readers below fill it without
// emptying it first.
struct EmptySlot {
  ValueSlot& slot;
};

namespace member_read_detail {

template <DynamicValueKind K, class V>
[[gnu::always_inline]] inline void put_value(DynamicValue& out, V&& v) {
  out.value.template emplace<static_cast<std::size_t>(K)>(std::forward<V>(v));
}

template <DynamicValueKind K, class V>
[[gnu::always_inline]] inline void put_value(ValueSlot& out, V&& v) {
  out.emplace(std::in_place_index<static_cast<std::size_t>(K)>, std::forward<V>(v));
}

template <DynamicValueKind K, class V>
[[gnu::always_inline]] inline void put_value(EmptySlot& out, V&& v) {
  out.slot.emplace_empty(std::in_place_index<static_cast<std::size_t>(K)>, std::forward<V>(v));
}

// A value of T, read as the unsigned word of its width and taken bit for bit.
template <DynamicValueKind K, class T, class S, class Out>
[[gnu::always_inline]] inline bool read_word_as(S& s, Out& out) {
  typename serialize::UintOfWidth<sizeof(T)>::type raw{};
  if (!s.read_to(raw)) return false;
  put_value<K>(out, std::bit_cast<T>(raw));
  return true;
}

template <class S, class Out>
[[gnu::always_inline]] inline bool read_quad(S& s, Out& out) {
  // The two halves in stream order; the first one carries the alignment.
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  if (!s.read_to(first) || !s.read_to(second)) return false;
  const bool big_endian = s.swap() == serialize::kHostLittleEndian;
  const Binary128 quad = big_endian ? Binary128{first, second} : Binary128{second, first};
  put_value<DynamicValueKind::Float64>(out, double_from_binary128(quad));
  return true;
}

}  // namespace member_read_detail

// One value of a primitive kind (a known one) into `out` (a `DynamicValue`, or a member's slot
// or `EmptySlot` that then holds it); false when the bytes ran out, the only way such a read fails,
// and then `out` is unchanged.
template <class S, class Out>
[[gnu::always_inline]] inline bool read_primitive_into(S& s, PrimitiveKind kind, Out& out) {
  using namespace member_read_detail;
  using VK = DynamicValueKind;
  switch (kind) {
    case PrimitiveKind::Boolean: {
      std::uint8_t b = 0;
      if (!s.read_to(b)) return false;
      put_value<VK::Boolean>(out, b != 0);
      return true;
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
    case PrimitiveKind::Char8: {
      std::uint8_t code = 0;
      if (!s.read_to(code)) return false;
      put_value<VK::Char8>(out, static_cast<char32_t>(code));
      return true;
    }
    case PrimitiveKind::Char16: {
      std::uint16_t code = 0;
      if (!s.read_to(code)) return false;
      put_value<VK::Char8>(out, static_cast<char32_t>(code));
      return true;
    }
  }
  return false;
}

// The same as a result: the text of a shortage, or of a kind outside the list.
template <class S, class Out>
[[gnu::always_inline]] inline TextResult<void> read_primitive_value(S& s, PrimitiveKind kind,
                                                                    Out& out) {
  if (kind > PrimitiveKind::Char16) return tl::unexpected(std::string("unknown primitive kind"));
  if (read_primitive_into(s, kind, out)) return {};
  return failed<void>(serialize::SerializeError::insufficient_data());
}

// One `String` or `WString` value into `out`, as above; an XCDR2 string is made there straight
// from the text in the bytes.
template <DynamicValueKind K, class S, class Out>
[[gnu::always_inline]] inline TextResult<void> read_text_value(S& s, Out& out) {
  if constexpr (K == DynamicValueKind::String && kIsXcdr2Stream<S>) {
    auto text = s.read_string_view();
    if (!text) return failed<void>(text.error());
    member_read_detail::put_value<K>(out, *text);
  } else {
    auto text = K == DynamicValueKind::String ? s.read_string() : s.read_wstring();
    if (!text) return failed<void>(text.error());
    member_read_detail::put_value<K>(out, std::move(*text));
  }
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
  ValueSlot& slot = sample.own_slot(member.slot);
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
