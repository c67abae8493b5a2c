// Walking past values that a read of one member does not keep: the same checks as reading them,
// with nothing made for primitives, strings and lists of primitives.
#include "xtypes/dynamic_decode_scope_internal.hpp"
#include "xtypes/dynamic_packed_internal.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {
namespace {

using Tag = DynamicTypeKind::Tag;
using serialize::SerializeError;

template <class S>
TextResult<void> skip_primitive(S& s, PrimitiveKind kind) {
  // Checked before primitive_size is asked for a width, so a kind past Char16 stops here with an
  // error and nothing is read from the stream.
  if (kind > PrimitiveKind::Char16) return tl::unexpected(std::string("unknown primitive kind"));
  // A 16-byte value is read as two 8-byte ones.
  const bool read = kind == PrimitiveKind::Float128
                        ? s.read_uint_of_width(8) && s.read_uint_of_width(8)
                        : s.read_uint_of_width(primitive_size(kind)).has_value();
  if (read) return {};
  return failed<void>(SerializeError::insufficient_data());
}

template <class S>
TextResult<void> skip_text(S& s, bool wide) {
  if (wide) {
    if (auto text = s.read_wstring(); !text) return failed<void>(text.error());
    return {};
  }
  // Only the chosen branch is instantiated, so a reader of the other kind need not offer
  // read_string_view. The view avoids building a string that would be dropped at once.
  if constexpr (kIsXcdr2Stream<S>) {
    if (auto text = s.read_string_view(); !text) return failed<void>(text.error());
  } else {
    if (auto text = s.read_string(); !text) return failed<void>(text.error());
  }
  return {};
}

// A sequence (`array_count` none) or array of packed elements, counted as the read counts it.
template <class S>
TextResult<void> skip_packed_list(S& s, PrimitiveKind element,
                                  std::optional<std::uint64_t> array_count,
                                  std::optional<std::uint32_t> bound, std::size_t depth) {
  // The elements sit one level below the list, hence depth + 1. The test comes before the count is
  // taken, so too deep a list reads nothing here.
  if (auto nested = check_nesting(depth + 1); !nested) return nested;
  auto counted = list_count(s, array_count);
  if (!counted) return tl::unexpected(std::move(counted.error()));
  const std::uint64_t count = *counted;
  const std::size_t width = primitive_size(element);
  if (auto ok = check_count(s, count, width, bound); !ok) return ok;
  // Charges the elements in one call, on top of the one value skip_value took for the list itself:
  // a sequence of 100 elements takes 1 + 100.
  if (auto counted = DecodeScope::take_values(count); !counted) return counted;
  if (skip_packed_elements(s, count, width)) return {};
  return failed<void>(SerializeError::insufficient_data());
}

// The element type of a sequence or array when its elements pack; null otherwise.
const PrimitiveKind* packed_element(const DynamicTypeKind& element) {
  return packed_kind_for(element) ? element.get_if<Tag::Primitive>() : nullptr;
}

}  // namespace

// Goes over the tag twice: first to find out whether the value can be passed without building it,
// gathering count and bound on the way, then to do the skipping. Whatever cannot be passed that
// way is decoded in full and dropped.
template <class S>
TextResult<void> skip_value(S& s, const DynamicTypeKind& declared, std::size_t depth) {
  const PrimitiveKind* packed = nullptr;
  std::optional<std::uint64_t> array_count;
  std::optional<std::uint32_t> bound;
  switch (declared.tag()) {
    case Tag::Primitive:
    case Tag::String:
    case Tag::WString:
      break;
    case Tag::Sequence: {
      const SequenceKind& sequence = *declared.get_if<Tag::Sequence>();
      packed = packed_element(*sequence.element_type);
      bound = sequence.bound;
      break;
    }
    case Tag::Array: {
      const ArrayKind& array = *declared.get_if<Tag::Array>();
      packed = packed_element(*array.element_type);
      auto count = array_element_count(array.dimensions);
      // A failed element count ends the skip only for packed arrays; for others the count is not
      // used and decode_value takes over.
      if (packed != nullptr && !count) return tl::unexpected(count.error().message());
      if (count) array_count = *count;
      break;
    }
    default:
      packed = nullptr;
      break;
  }
  const bool measured = declared.tag() == Tag::Primitive || declared.tag() == Tag::String ||
                        declared.tag() == Tag::WString || packed != nullptr;
  if (!measured) {
    auto value = decode_value(s, declared, depth);
    if (!value) return tl::unexpected(std::move(value.error()));
    return {};
  }
  if (auto counted = DecodeScope::take_value(); !counted) return counted;
  switch (declared.tag()) {
    case Tag::Primitive:
      return skip_primitive(s, *declared.get_if<Tag::Primitive>());
    case Tag::String:
      return skip_text(s, false);
    case Tag::WString:
      return skip_text(s, true);
    default:
      // Reached only by a sequence or array with packed set, because measured is false for them
      // otherwise; the dereference relies on that.
      return skip_packed_list(s, *packed, array_count, bound, depth);
  }
}

// The template body is visible only in this file, so another reader type needs its own
// instantiation here to link.
template TextResult<void> skip_value(Xcdr2Reader&, const DynamicTypeKind&, std::size_t);
template TextResult<void> skip_value(Xcdr1Reader&, const DynamicTypeKind&, std::size_t);

}  // namespace zorvane::xtypes
