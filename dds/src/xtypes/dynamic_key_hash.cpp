// Size bounds of keys and the key hash chosen from them.
#include <algorithm>
#include <limits>

#include "xtypes/dynamic_key.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"
#include "xtypes/md5.hpp"

namespace zorvane::xtypes {
namespace {

using Tag = DynamicTypeKind::Tag;

// Types may share parts, so a full walk can take exponential time: past this many steps the
// type counts as unbounded, which only makes its keys hashed.
constexpr std::size_t kBoundWalkBudget = 4096;

// One Walk is handed by reference through a whole computation, so sibling members draw on the same
// budget. The depth limit alone would cap the recursion but not the total work.
struct Walk {
  std::size_t budget = kBoundWalkBudget;
};

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Rounds s up to a multiple of a: 5 with alignment 4 leaves rest 1, so 3 is added and s becomes 8.
// The check comes before the addition, so s is untouched when false is returned.
bool align_up(std::uint64_t& s, std::uint64_t a) {
  if (a <= 1) return true;
  const std::uint64_t rest = s % a;
  if (rest == 0) return true;
  if (s > kMax - (a - rest)) return false;
  s += a - rest;
  return true;
}

bool add(std::uint64_t& s, std::uint64_t n) {
  if (s > kMax - n) return false;
  s += n;
  return true;
}

// The test for a zero a avoids dividing by zero; collection_bound passes count - 1, which is 0 for
// a single element.
bool mul(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  if (a != 0 && b > kMax / a) return false;
  out = a * b;
  return true;
}

// s = align(s, a) + n; false on overflow.
bool append(std::uint64_t& s, const KeySizeBound& b) {
  return align_up(s, b.alignment) && add(s, b.size);
}

KeySizeBound bounded(std::uint64_t alignment, std::uint64_t size) {
  return {true, alignment, size};
}

// Declared ahead because struct_bound and collection_bound call back into it for their members and
// elements.
KeySizeBound bound_of(const DynamicTypeKind& type, std::size_t depth, Walk& walk);

// Key members without presence octets, or all members in the final form.
KeySizeBound struct_bound(const DynamicType& type, std::size_t depth, Walk& walk) {
  // Dereferenced unchecked: callers must have established that the type is a structure, as
  // key_size_bound and the TypeRef case do.
  const StructDescriptor& s = *type.struct_descriptor();
  const auto& keys = type.key_members();
  std::uint64_t size = 0;
  if (!keys.empty()) {
    for (const MemberDescriptor* m : keys) {
      // Offsets are summed from 0 in key order. A one-byte key followed by a four-byte one gives
      // 1, then 4 after alignment, then 8.
      const KeySizeBound b = bound_of(m->member_type, depth + 1, walk);
      if (!b.bounded || !append(size, b)) return KeySizeBound::unbounded();
    }
    // Alignment 4 is the largest bound_of reports, so a nested structure is counted from a
    // multiple of 4, where the offsets summed from 0 hold.
    return bounded(4, size);
  }
  for (const MemberDescriptor& m : s.members) {
    // The presence octet comes before the member's alignment, so it can cause padding: at offset 4
    // it moves a four-byte member to offset 8.
    if (m.is_optional && !add(size, 1)) return KeySizeBound::unbounded();
    const KeySizeBound b = bound_of(m.member_type, depth + 1, walk);
    if (!b.bounded || !append(size, b)) return KeySizeBound::unbounded();
  }
  return bounded(4, size);
}

KeySizeBound enum_bound(const EnumDescriptor& e) {
  const std::uint64_t width = e.bit_bound <= 8 ? 1 : e.bit_bound <= 16 ? 2 : 4;
  return bounded(width, width);
}

// The count (sequences) and the DHEADER of collections whose elements are not primitive.
KeySizeBound collection_bound(const DynamicTypeKind& element, std::uint64_t count, bool counted,
                              std::size_t depth, Walk& walk) {
  const bool delimited = !is_primitive_like(element);
  std::uint64_t header = (delimited ? 4 : 0) + (counted ? 4 : 0);
  // Returning early keeps count - 1 below from wrapping round, and spares the walk of an element
  // type that contributes nothing.
  if (count == 0) return bounded(header == 0 ? 1 : 4, header);
  const KeySizeBound e = bound_of(element, depth + 1, walk);
  if (!e.bounded) return KeySizeBound::unbounded();
  std::uint64_t stride = e.size;
  std::uint64_t rest = 0;
  // All elements but the last take a full stride, padding included; the last takes only its size.
  // With header 4, element size 10, alignment 4 and count 3, the stride is 12 and the total 4 + 24
  // + 10 = 38.
  if (!align_up(stride, e.alignment) || !mul(count - 1, stride, rest)) {
    return KeySizeBound::unbounded();
  }
  std::uint64_t size = header;
  if (!align_up(size, e.alignment) || !add(size, rest) || !add(size, e.size)) {
    return KeySizeBound::unbounded();
  }
  return bounded(header == 0 ? e.alignment : 4, size);
}

KeySizeBound bound_of(const DynamicTypeKind& type, std::size_t depth, Walk& walk) {
  // Giving up means "unbounded", never a guessed size, so a cut-off walk cannot make a key look
  // smaller than it is. The budget also ends chains of references, which do not raise the depth.
  if (depth > kMaxValueNesting || walk.budget == 0) return KeySizeBound::unbounded();
  --walk.budget;
  switch (type.tag()) {
    case Tag::Primitive: {
      const std::uint64_t size = primitive_size(*type.get_if<Tag::Primitive>());
      // Alignment is capped at 4, as XCDR2 does, so an eight-byte value may start at offset 4.
      return bounded(std::min<std::uint64_t>(size, 4), size);
    }
    case Tag::String: {
      const auto& bound = type.get_if<Tag::String>()->bound;
      if (!bound) return KeySizeBound::unbounded();
      // Four bytes of length, the characters and a terminating NUL: a bound of 10 gives 15.
      return bounded(4, std::uint64_t{*bound} + 5);
    }
    case Tag::WString: {
      // The length word and two bytes per unit; wide strings carry no terminator.
      const auto& bound = type.get_if<Tag::WString>()->bound;
      if (!bound) return KeySizeBound::unbounded();
      return bounded(4, 4 + 2 * std::uint64_t{*bound});
    }
    case Tag::Enum:
      return enum_bound(*type.get_if<Tag::Enum>());
    case Tag::Sequence: {
      const SequenceKind& seq = *type.get_if<Tag::Sequence>();
      if (!seq.bound) return KeySizeBound::unbounded();
      return collection_bound(*seq.element_type, *seq.bound, true, depth, walk);
    }
    case Tag::Array: {
      const ArrayKind& array = *type.get_if<Tag::Array>();
      auto count = array_element_count(array.dimensions);
      if (!count) return KeySizeBound::unbounded();
      return collection_bound(*array.element_type, *count, false, depth, walk);
    }
    case Tag::TypeRef: {
      const DynamicType& target = *type.get_if<Tag::TypeRef>()->type;
      // The depth is passed on unchanged here, since a reference is no nesting of its own;
      // struct_bound adds one for each member.
      if (target.struct_descriptor() != nullptr) return struct_bound(target, depth, walk);
      if (target.kind().tag() == Tag::Union) return KeySizeBound::unbounded();
      return bound_of(target.kind(), depth, walk);
    }
    default:
      return KeySizeBound::unbounded();
  }
}

}  // namespace

KeySizeBound max_serialized_size(const DynamicTypeKind& declared) {
  Walk walk;
  return bound_of(declared, 0, walk);
}

// Unlike max_serialized_size this starts at the structure itself, so the top level costs no budget
// step. Any other type is answered as unbounded.
KeySizeBound key_size_bound(const DynamicType& type) {
  if (type.struct_descriptor() == nullptr) return KeySizeBound::unbounded();
  Walk walk;
  return struct_bound(type, 0, walk);
}

std::array<std::uint8_t, 16> key_hash(const DynamicType& type, std::span<const std::uint8_t> key) {
  std::array<std::uint8_t, 16> hash{};
  // The type is asked first, so a short key is still digested when its type does not fit. The size
  // test keeps the copy within the 16 bytes; a shorter key leaves the zeros of the initial array
  // behind it, so 4 key bytes are followed by 12 zeros.
  if (type.key_fits_hash() && key.size() <= hash.size()) {
    std::copy(key.begin(), key.end(), hash.begin());
    return hash;
  }
  return md5(key);
}

}  // namespace zorvane::xtypes
