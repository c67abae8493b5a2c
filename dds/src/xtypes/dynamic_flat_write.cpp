// Write plans of flat structures, and the payloads written by walking them.
#include <cstring>

#include "serialize/byte_cursor.hpp"
#include "serialize/byte_order.hpp"
#include "serialize/cdr/representation_id.hpp"
#include "xtypes/dynamic_flat_plan_internal.hpp"
#include "xtypes/dynamic_flat_write_internal.hpp"
#include "xtypes/dynamic_packed_internal.hpp"

namespace zorvane::xtypes {
namespace {

using Tag = DynamicTypeKind::Tag;
using WriteForm = FlatWritePlan::Member::Form;
using VK = DynamicValueKind;

constexpr std::size_t kHeader = serialize::cdr::kEncapsulationHeaderSize;

// The plan entry of one member; none when the type must take the general writer.
std::optional<FlatWritePlan::Member> flat_write_member(const MemberDescriptor& member) {
  const DynamicTypeKind& type = member.member_type;
  FlatWritePlan::Member m;
  m.slot = static_cast<std::uint32_t>(member.slot);
  if (type.tag() == Tag::String) {
    m.form = WriteForm::String;
    return m;
  }
  const DynamicTypeKind* element = &type;
  if (const SequenceKind* sequence = type.get_if<Tag::Sequence>()) {
    m.form = WriteForm::PackedSequence;
    element = &*sequence->element_type;
  }
  // The packed kinds are the value kinds of the primitives, Float128 aside (16 bytes from a
  // Float64 value); sequences of characters are written code by code.
  const std::optional<VK> kind = packed_kind_for(*element);
  if (!kind || (m.form == WriteForm::PackedSequence && *kind == VK::Char8)) return std::nullopt;
  m.kind = *kind;
  m.width = static_cast<std::uint8_t>(primitive_size(*element->get_if<Tag::Primitive>()));
  return m;
}

// `pos` moved up to the alignment of a value of `width` bytes under a largest alignment of
// `M` (8 in XCDR1, 4 in XCDR2); both count from the first body byte.
template <std::size_t M>
[[gnu::always_inline]] inline std::size_t aligned(std::size_t pos, std::size_t width) {
  return serialize::aligned_position(pos, 0, width < M ? width : M);
}

// The bytes of a packed list of the member's kind, or null when the value is no such list.
[[gnu::always_inline]] inline const DynamicList* packed_list(const DynamicValue& v,
                                                             const FlatWritePlan::Member& m) {
  const DynamicList* list = v.get_if<VK::Sequence>();
  if (list == nullptr || list->packed_kind() != m.kind) return nullptr;
  return list;
}

constexpr std::size_t kNotTaken = ~std::size_t{0};

template <std::size_t M>
std::size_t body_size(const FlatWritePlan& plan, const DynamicData& sample) {
  std::size_t pos = M == 4 && plan.delimited ? 4 : 0;
  for (const FlatWritePlan::Member& m : plan.members) {
    const DynamicValue* v = sample.own_value(m.slot);
    if (v == nullptr) return kNotTaken;
    switch (m.form) {
      case WriteForm::Fixed:
        if (v->kind() != m.kind) return kNotTaken;
        pos = aligned<M>(pos, m.width) + m.width;
        break;
      case WriteForm::String: {
        const std::string* text = v->get_if<VK::String>();
        if (text == nullptr) return kNotTaken;
        pos = aligned<M>(pos, 4) + 4 + text->size() + 1;
        break;
      }
      case WriteForm::PackedSequence: {
        const DynamicList* list = packed_list(*v, m);
        if (list == nullptr) return kNotTaken;
        const std::size_t bytes = list->packed_bytes().size();
        // Too many for the count: the general writer's failure.
        if (bytes / m.width > 0xFFFFFFFFu) return kNotTaken;
        pos = aligned<M>(pos, 4) + 4;
        if (bytes != 0) pos = aligned<M>(pos, m.width) + bytes;
        break;
      }
    }
  }
  return pos;
}

// Stores `v` at `p`, little-endian unless `Little` is false.
template <bool Little = true, class T>
[[gnu::always_inline]] inline void put(std::uint8_t* p, T v) {
  serialize::store_value(p, v, serialize::needs_swap(Little));
}

template <bool Little = true>
[[gnu::always_inline]] inline void put_fixed(std::uint8_t* p, const DynamicValue& v,
                                             const FlatWritePlan::Member& m) {
  switch (m.kind) {
    case VK::Boolean:
      *p = *v.get_if<VK::Boolean>() ? 1 : 0;
      break;
    case VK::Int8:
      put<Little>(p, *v.get_if<VK::Int8>());
      break;
    case VK::Uint8:
      put<Little>(p, *v.get_if<VK::Uint8>());
      break;
    case VK::Byte:
      put<Little>(p, *v.get_if<VK::Byte>());
      break;
    case VK::Int16:
      put<Little>(p, *v.get_if<VK::Int16>());
      break;
    case VK::Uint16:
      put<Little>(p, *v.get_if<VK::Uint16>());
      break;
    case VK::Int32:
      put<Little>(p, *v.get_if<VK::Int32>());
      break;
    case VK::Uint32:
      put<Little>(p, *v.get_if<VK::Uint32>());
      break;
    case VK::Float32:
      put<Little>(p, *v.get_if<VK::Float32>());
      break;
    case VK::Int64:
      put<Little>(p, *v.get_if<VK::Int64>());
      break;
    case VK::Uint64:
      put<Little>(p, *v.get_if<VK::Uint64>());
      break;
    case VK::Float64:
      put<Little>(p, *v.get_if<VK::Float64>());
      break;
    case VK::Char8: {
      // Char8 keeps the code's low byte, Char16 its low 16 bits, as the general writer does.
      const char32_t code = *v.get_if<VK::Char8>();
      if (m.width == 1) {
        *p = static_cast<std::uint8_t>(code);
      } else {
        put<Little>(p, static_cast<std::uint16_t>(code));
      }
      break;
    }
    default:
      break;  // no plan holds another kind
  }
}

template <std::size_t M>
void write_body(const FlatWritePlan& plan, const DynamicData& sample, std::uint8_t* body,
                std::size_t size) {
  std::size_t pos = 0;
  if (M == 4 && plan.delimited) {
    put(body, static_cast<std::uint32_t>(size - 4));
    pos = 4;
  }
  for (const FlatWritePlan::Member& m : plan.members) {
    // The measuring walk has checked every value.
    const DynamicValue& v = *sample.own_value(m.slot);
    switch (m.form) {
      case WriteForm::Fixed:
        pos = aligned<M>(pos, m.width);
        put_fixed(body + pos, v, m);
        pos += m.width;
        break;
      case WriteForm::String: {
        const std::string& text = *v.get_if<VK::String>();
        pos = aligned<M>(pos, 4);
        put(body + pos, static_cast<std::uint32_t>(text.size() + 1));
        std::memcpy(body + pos + 4, text.data(), text.size());
        pos += 4 + text.size() + 1;  // the NUL is there already
        break;
      }
      case WriteForm::PackedSequence: {
        const std::span<const std::uint8_t> bytes = v.get_if<VK::Sequence>()->packed_bytes();
        pos = aligned<M>(pos, 4);
        put(body + pos, static_cast<std::uint32_t>(bytes.size() / m.width));
        pos += 4;
        if (bytes.empty()) break;
        pos = aligned<M>(pos, m.width);
        std::memcpy(body + pos, bytes.data(), bytes.size());
        if (serialize::needs_swap(true)) {
          serialize::reverse_each(std::span<std::uint8_t>(body + pos, bytes.size()), m.width);
        }
        pos += bytes.size();
        break;
      }
    }
  }
}

constexpr std::size_t kHashSize = 16;

// The key road of `plan`: every key member a fixed-size value, the key form within a hash.
void plan_key(FlatWritePlan& plan, const DynamicType& type) {
  std::size_t size = 0;
  for (const MemberDescriptor* member : type.key_members()) {
    auto entry = flat_write_member(*member);
    if (!entry || entry->form != WriteForm::Fixed) {
      plan.key.clear();
      return;
    }
    size = aligned<4>(size, entry->width) + entry->width;
    if (size > kHashSize) {
      plan.key.clear();
      return;
    }
    plan.key.push_back(*entry);
  }
}

}  // namespace

std::shared_ptr<const FlatWritePlan> make_flat_write_plan(const DynamicType& type) {
  auto plan = make_flat_plan<FlatWritePlan>(type, flat_write_member);
  if (plan) plan_key(*plan, type);
  return plan;
}

bool flat_key_hash(const FlatWritePlan& plan, const DynamicData& sample,
                   std::array<std::uint8_t, kHashSize>& hash) {
  if (plan.key.empty()) return false;
  hash.fill(0);
  std::size_t pos = 0;
  for (const FlatWritePlan::Member& m : plan.key) {
    const DynamicValue* v = sample.own_value(m.slot);
    if (v == nullptr || v->kind() != m.kind) return false;
    pos = aligned<4>(pos, m.width);
    put_fixed<false>(hash.data() + pos, *v, m);
    pos += m.width;
  }
  return true;
}

std::size_t flat_payload_size(const FlatWritePlan& plan, const DynamicData& sample, bool xcdr1) {
  const std::size_t body = xcdr1 ? body_size<8>(plan, sample) : body_size<4>(plan, sample);
  return body == kNotTaken ? 0 : kHeader + body;
}

void write_flat_payload(const FlatWritePlan& plan, const DynamicData& sample, bool xcdr1,
                        std::uint8_t* out, std::size_t size) {
  using namespace serialize::cdr;
  // XCDR1 lays out an appendable structure as a final one.
  const std::uint16_t id = xcdr1 ? kCdrLe : plan.delimited ? kDCdr2Le : kCdr2Le;
  out[0] = static_cast<std::uint8_t>(id >> 8);
  out[1] = static_cast<std::uint8_t>(id);
  if (xcdr1) {
    write_body<8>(plan, sample, out + kHeader, size - kHeader);
  } else {
    write_body<4>(plan, sample, out + kHeader, size - kHeader);
  }
}

}  // namespace zorvane::xtypes
