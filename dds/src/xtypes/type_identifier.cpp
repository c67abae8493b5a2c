/*
 * Builds, reads, writes and compares type identifiers: a kind byte followed, depending on the
 * kind, by a bound, a hash or a collection with nested identifiers. A collection's payload sits in
 * a constant object behind `collection_`, which the accessors, the writer and the comparison go
 * through. Reading starts at `deserialize` and recurses through `read_identifier` and
 * `read_nested`, which hand offsets back up so that a map finds its key after its element. The
 * byte layout is spelled out both in the reader and in `serialize`, so the two must change
 * together.
 */
#include "xtypes/type_identifier.hpp"

#include <fmt/format.h>

#include "fatal.hpp"
#include "serialize/byte_order.hpp"

namespace zorvane::xtypes {

// Payload of the sequence, array and map kinds. It holds identifiers by value, so the class can
// only keep a pointer to it. Fields a kind has no use for stay at their defaults: no dimensions
// for sequences and maps, no key or key flags for sequences and arrays.
struct TypeIdentifier::Collection {
  PlainCollectionHeader header;
  std::vector<std::uint32_t> array_bound_seq;
  TypeIdentifier element;
  CollectionElementFlag key_flags;
  TypeIdentifier key;

  // Element and key are compared as identifiers in turn, so this descends through the whole nested
  // type.
  friend bool operator==(const Collection&, const Collection&) = default;
};

namespace {

using Kind = TypeIdentifier::Kind;

// Kinds that their one byte describes in full. The constructor accepts only these, so a kind added
// here must not need a bound, hash or collection.
bool is_payloadless(Kind k) {
  return k == Kind::None || TypeIdentifier::is_primitive_kind(k) || k == Kind::String8 ||
         k == Kind::String16;
}

// Stand behind the accessors of an identifier without a collection. They have static storage, so a
// reference to them stays valid after the identifier is gone.
const PlainCollectionHeader kNoHeader{};
const std::vector<std::uint32_t> kNoDimensions;
const TypeIdentifier kNoIdentifier;

void append_u32_le(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // An index is kept rather than a pointer because `resize` may move the storage.
  const std::size_t at = out.size();
  out.resize(at + 4);
  serialize::store_value(out.data() + at, v, serialize::needs_swap(true));
}

// Makes no bounds check of its own: the caller must have made sure that four bytes are there from
// `at` on.
std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t at) {
  return serialize::load_value<std::uint32_t>(b.data() + at, serialize::needs_swap(true));
}

using ReadResult = serialize::SerializeResult<std::pair<TypeIdentifier, std::size_t>>;

tl::unexpected<serialize::SerializeError> read_failure(std::string text) {
  return serialize::deserialization_failure(std::move(text));
}
// Passes on the error of a nested read unchanged, so the caller sees the message of the level that
// failed.
tl::unexpected<serialize::SerializeError> read_failure(serialize::SerializeError error) {
  return tl::unexpected(std::move(error));
}

// Declared ahead because this function and `read_nested` call each other.
ReadResult read_identifier(std::span<const std::uint8_t> b, int depth);

// Reads the nested identifier at `at`; answers it and the offset just after it.
ReadResult read_nested(std::span<const std::uint8_t> b, std::size_t at, int depth) {
  // `at` must not exceed the size of `b`. At exactly the size the span is empty, which
  // `read_identifier` answers with a failure.
  auto nested = read_identifier(b.subspan(at), depth + 1);
  if (!nested) return nested;
  // The nested read counts from its own start, so `at` is added to make the offset relative to
  // `b`: an element at 4 that takes 2 bytes ends at 6.
  return std::pair(std::move(nested->first), at + nested->second);
}

ReadResult read_identifier(std::span<const std::uint8_t> b, int depth) {
  // The outermost identifier has depth 0, so at most `kMaxTypeNesting` levels are read. Without
  // the limit, a long run of collection bytes in the input would decide how deep the recursion
  // goes.
  if (depth >= kMaxTypeNesting) {
    return read_failure(fmt::format("TypeIdentifier nesting exceeds {} levels", kMaxTypeNesting));
  }
  if (b.empty()) return read_failure("Empty data for TypeIdentifier");
  const std::uint8_t d = b[0];
  const auto kind = static_cast<Kind>(d);
  const std::size_t n = b.size();
  // Each case with a payload checks that its fixed part is present before reading it. The second
  // value answered is the number of bytes used, kind byte included.
  switch (d) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x10:
    case 0x11:
    case 0x20:
    case 0x21:
      // The constructor calls `fatal` for a kind with a payload, so the labels above must name
      // only kinds that `is_payloadless` accepts.
      return std::pair(TypeIdentifier(kind), std::size_t{1});
    case 0x70:
    case 0x72:
      if (n < 2)
        return read_failure(d == 0x70 ? "Missing bound for String8Small"
                                      : "Missing bound for String16Small");
      return std::pair(
          d == 0x70 ? TypeIdentifier::string8_small(b[1]) : TypeIdentifier::string16_small(b[1]),
          std::size_t{2});
    case 0x71:
    case 0x73:
      if (n < 5)
        return read_failure(d == 0x71 ? "Insufficient data for String8Large bound"
                                      : "Insufficient data for String16Large bound");
      return std::pair(d == 0x71 ? TypeIdentifier::string8_large(get_u32(b, 1))
                                 : TypeIdentifier::string16_large(get_u32(b, 1)),
                       std::size_t{5});
    case 0x80:
    case 0xA0: {
      const bool map = d == 0xA0;
      // The fixed part is the kind, the equivalence kind, the element flags and a one-byte bound,
      // so the element starts at 4.
      if (n < 4) {
        return read_failure(map ? "Insufficient data for PlainMapSmall"
                                : "Insufficient data for PlainSequenceSmall");
      }
      const PlainCollectionHeader header{lenient_equivalence_kind(b[1]),
                                         CollectionElementFlag{b[2]}};
      // Take 80, two header bytes, 0A, 70, 05: the bound is 10, the element read at 4 is a small
      // 8-bit string of bound 5, and the answered end is 6.
      auto element = read_nested(b, 4, depth);
      if (!element) return read_failure(element.error());
      if (!map) {
        return std::pair(
            TypeIdentifier::plain_sequence_small(header, b[3], std::move(element->first)),
            element->second);
      }
      const std::size_t at = element->second;
      // The key flags follow the element, whose length is known only now. If the element ends at
      // 6, the flags are at 6 and the key starts at 7. This check covers the flags byte; a key
      // with no bytes left fails in the nested read.
      if (at >= n) return read_failure("Insufficient data for PlainMapSmall key_flags");
      auto key = read_nested(b, at + 1, depth);
      if (!key) return read_failure(key.error());
      return std::pair(
          TypeIdentifier::plain_map_small(header, b[3], std::move(element->first),
                                          CollectionElementFlag{b[at]}, std::move(key->first)),
          key->second);
    }
    case 0x81:
    case 0xA1: {
      const bool map = d == 0xA1;
      // Differs from the small form in its four-byte bound, which moves the element from 4 to 7.
      if (n < 7) {
        return read_failure(map ? "Insufficient data for PlainMapLarge"
                                : "Insufficient data for PlainSequenceLarge");
      }
      const PlainCollectionHeader header{lenient_equivalence_kind(b[1]),
                                         CollectionElementFlag{b[2]}};
      const std::uint32_t bound = get_u32(b, 3);
      auto element = read_nested(b, 7, depth);
      if (!element) return read_failure(element.error());
      if (!map) {
        return std::pair(
            TypeIdentifier::plain_sequence_large(header, bound, std::move(element->first)),
            element->second);
      }
      const std::size_t at = element->second;
      if (at >= n) return read_failure("Insufficient data for PlainMapLarge key_flags");
      auto key = read_nested(b, at + 1, depth);
      if (!key) return read_failure(key.error());
      return std::pair(
          TypeIdentifier::plain_map_large(header, bound, std::move(element->first),
                                          CollectionElementFlag{b[at]}, std::move(key->first)),
          key->second);
    }
    case 0x90:
    case 0x91: {
      const bool large = d == 0x91;
      if (n < 7) {
        return read_failure(large ? "Insufficient data for PlainArrayLarge"
                                  : "Insufficient data for PlainArraySmall");
      }
      const PlainCollectionHeader header{lenient_equivalence_kind(b[1]),
                                         CollectionElementFlag{b[2]}};
      // The count comes from the input. Held in 64 bits, even the largest 32-bit count times 4
      // does not wrap and slip past the length check.
      const std::uint64_t count = get_u32(b, 3);
      const std::uint64_t width = large ? 4 : 1;
      // Must precede the `reserve`: a count that the data cannot back is refused before memory is
      // taken for it. Two dimensions of the large form need 7 + 8 = 15 bytes, and the element then
      // starts at 15.
      if (n < 7 + count * width) {
        return read_failure(large ? "Insufficient data for PlainArrayLarge bounds"
                                  : "Insufficient data for PlainArraySmall bounds");
      }
      std::vector<std::uint32_t> dims;
      dims.reserve(static_cast<std::size_t>(count));
      for (std::size_t i = 0; i < count; ++i) {
        dims.push_back(large ? get_u32(b, 7 + 4 * i) : b[7 + i]);
      }
      auto element = read_nested(b, static_cast<std::size_t>(7 + count * width), depth);
      if (!element) return read_failure(element.error());
      if (large) {
        return std::pair(
            TypeIdentifier::plain_array_large(header, std::move(dims), std::move(element->first)),
            element->second);
      }
      // These dimensions were each read from one byte, so narrowing them back loses nothing.
      std::vector<std::uint8_t> small(dims.begin(), dims.end());
      return std::pair(
          TypeIdentifier::plain_array_small(header, std::move(small), std::move(element->first)),
          element->second);
    }
    case 0xF1:
    case 0xF2: {
      // One kind byte and the 14 bytes of the hash.
      if (n < 15) {
        return read_failure(d == 0xF1 ? "Insufficient data for MinimalTypeId hash"
                                      : "Insufficient data for CompleteTypeId hash");
      }
      EquivalenceHash hash;
      std::copy_n(b.begin() + 1, hash.size(), hash.begin());
      return std::pair(d == 0xF1 ? TypeIdentifier::minimal(hash) : TypeIdentifier::complete(hash),
                       std::size_t{15});
    }
    default:
      // The length of an unknown kind is not known, so it cannot be skipped; inside a collection
      // it makes the whole read fail.
      return read_failure(fmt::format("Unsupported TypeIdentifier discriminator: 0x{:02X}", d));
  }
}

}  // namespace

// Kinds with a payload have to come from the factories. A collection kind set without its payload
// would make `serialize` dereference a null `collection_`.
TypeIdentifier::TypeIdentifier(Kind kind) : kind_(kind) {
  if (!is_payloadless(kind)) {
    fatal(fmt::format("TypeIdentifier kind 0x{:02X} needs a payload", static_cast<unsigned>(kind)));
  }
}

// Starts from a default identifier and sets the kind afterwards, because the constructor taking a
// kind refuses this one. The one-byte parameter keeps the bound within what the small form can
// write.
TypeIdentifier TypeIdentifier::string8_small(std::uint8_t bound) {
  TypeIdentifier id;
  id.kind_ = Kind::String8Small;
  id.bound_ = bound;
  return id;
}
TypeIdentifier TypeIdentifier::string8_large(std::uint32_t bound) {
  TypeIdentifier id;
  id.kind_ = Kind::String8Large;
  id.bound_ = bound;
  return id;
}
TypeIdentifier TypeIdentifier::string16_small(std::uint8_t bound) {
  TypeIdentifier id;
  id.kind_ = Kind::String16Small;
  id.bound_ = bound;
  return id;
}
TypeIdentifier TypeIdentifier::string16_large(std::uint32_t bound) {
  TypeIdentifier id;
  id.kind_ = Kind::String16Large;
  id.bound_ = bound;
  return id;
}

// The collection factories below go through here, so their identifiers have a non-null
// `collection_`, as `serialize` requires. The payload is constant once built, which is what makes
// sharing it possible.
TypeIdentifier TypeIdentifier::make_collection(Kind kind, PlainCollectionHeader header,
                                               std::uint32_t bound, std::vector<std::uint32_t> dims,
                                               TypeIdentifier element,
                                               CollectionElementFlag key_flags,
                                               TypeIdentifier key) {
  TypeIdentifier id;
  id.kind_ = kind;
  id.bound_ = bound;
  id.collection_ = std::make_shared<const Collection>(
      Collection{header, std::move(dims), std::move(element), key_flags, std::move(key)});
  return id;
}

TypeIdentifier TypeIdentifier::plain_sequence_small(PlainCollectionHeader header,
                                                    std::uint8_t bound, TypeIdentifier element) {
  // The empty arguments are the dimensions, key flags and key. The comparison looks at them too,
  // so they must be the same defaults for equal sequences.
  return make_collection(Kind::PlainSequenceSmall, header, bound, {}, std::move(element), {}, {});
}
TypeIdentifier TypeIdentifier::plain_sequence_large(PlainCollectionHeader header,
                                                    std::uint32_t bound, TypeIdentifier element) {
  return make_collection(Kind::PlainSequenceLarge, header, bound, {}, std::move(element), {}, {});
}
TypeIdentifier TypeIdentifier::plain_array_small(PlainCollectionHeader header,
                                                 std::vector<std::uint8_t> dimensions,
                                                 TypeIdentifier element) {
  // An array has dimensions instead of a bound, so the bound stays 0. Widening the dimensions to
  // 32 bits lets both array forms share one payload type.
  return make_collection(Kind::PlainArraySmall, header, 0,
                         std::vector<std::uint32_t>(dimensions.begin(), dimensions.end()),
                         std::move(element), {}, {});
}
TypeIdentifier TypeIdentifier::plain_array_large(PlainCollectionHeader header,
                                                 std::vector<std::uint32_t> dimensions,
                                                 TypeIdentifier element) {
  return make_collection(Kind::PlainArrayLarge, header, 0, std::move(dimensions),
                         std::move(element), {}, {});
}
TypeIdentifier TypeIdentifier::plain_map_small(PlainCollectionHeader header, std::uint8_t bound,
                                               TypeIdentifier element,
                                               CollectionElementFlag key_flags,
                                               TypeIdentifier key) {
  return make_collection(Kind::PlainMapSmall, header, bound, {}, std::move(element), key_flags,
                         std::move(key));
}
TypeIdentifier TypeIdentifier::plain_map_large(PlainCollectionHeader header, std::uint32_t bound,
                                               TypeIdentifier element,
                                               CollectionElementFlag key_flags,
                                               TypeIdentifier key) {
  return make_collection(Kind::PlainMapLarge, header, bound, {}, std::move(element), key_flags,
                         std::move(key));
}

bool TypeIdentifier::is_string() const {
  switch (kind_) {
    case Kind::String8:
    case Kind::String16:
    case Kind::String8Small:
    case Kind::String8Large:
    case Kind::String16Small:
    case Kind::String16Large:
      return true;
    default:
      return false;
  }
}

// A reference into the collection is valid only while some identifier still holds that payload.
const PlainCollectionHeader& TypeIdentifier::header() const {
  return collection_ ? collection_->header : kNoHeader;
}
const std::vector<std::uint32_t>& TypeIdentifier::array_bound_seq() const {
  return collection_ ? collection_->array_bound_seq : kNoDimensions;
}
const TypeIdentifier& TypeIdentifier::element() const {
  return collection_ ? collection_->element : kNoIdentifier;
}
CollectionElementFlag TypeIdentifier::key_flags() const {
  return collection_ ? collection_->key_flags : CollectionElementFlag{};
}
// A sequence or array has a collection but no key; its answer is the default identifier stored
// there.
const TypeIdentifier& TypeIdentifier::key() const {
  return collection_ ? collection_->key : kNoIdentifier;
}

EquivalenceKind TypeIdentifier::equivalence_kind() const {
  // Worked out from the nested identifiers and not from the header's `equiv_kind`. A pointer walks
  // down through sequences and arrays, so nothing is copied and only maps recurse.
  const TypeIdentifier* id = this;
  while (id->is_sequence() || id->is_array()) id = &id->element();
  if (id->is_map()) {
    EquivalenceKind k = id->key().equivalence_kind();
    // The key decides unless it is `Both`, and then the element does. A map with string keys and
    // elements that are sequences of a complete type id gives `Complete`; with a minimal type id
    // as key the element is not consulted.
    return k == EquivalenceKind::Both ? id->element().equivalence_kind() : k;
  }
  if (id->kind_ == Kind::CompleteTypeId) return EquivalenceKind::Complete;
  if (id->kind_ == Kind::MinimalTypeId) return EquivalenceKind::Minimal;
  return EquivalenceKind::Both;
}

// Appends to `out` and leaves what is already there, which lets nested identifiers write into the
// same buffer.
void TypeIdentifier::serialize(std::vector<std::uint8_t>& out) const {
  out.push_back(static_cast<std::uint8_t>(kind_));
  // Dereferences `collection_`, so it may be called for collection kinds only.
  auto header = [&] {
    out.push_back(static_cast<std::uint8_t>(collection_->header.equiv_kind));
    out.push_back(collection_->header.element_flags.value);
  };
  switch (kind_) {
    case Kind::String8Small:
    case Kind::String16Small:
      out.push_back(static_cast<std::uint8_t>(bound_));
      break;
    case Kind::String8Large:
    case Kind::String16Large:
      append_u32_le(out, bound_);
      break;
    case Kind::PlainSequenceSmall:
      header();
      out.push_back(static_cast<std::uint8_t>(bound_));
      collection_->element.serialize(out);
      break;
    case Kind::PlainSequenceLarge:
      header();
      append_u32_le(out, bound_);
      collection_->element.serialize(out);
      break;
    case Kind::PlainArraySmall:
    case Kind::PlainArrayLarge:
      header();
      // The count takes four bytes in both forms; only the dimensions differ in width. Dimensions
      // 2 and 3 take two bytes in the small form and eight in the large one.
      append_u32_le(out, static_cast<std::uint32_t>(collection_->array_bound_seq.size()));
      for (std::uint32_t dim : collection_->array_bound_seq) {
        if (kind_ == Kind::PlainArraySmall) {
          out.push_back(static_cast<std::uint8_t>(dim));
        } else {
          append_u32_le(out, dim);
        }
      }
      collection_->element.serialize(out);
      break;
    case Kind::PlainMapSmall:
    case Kind::PlainMapLarge:
      header();
      if (kind_ == Kind::PlainMapSmall) {
        out.push_back(static_cast<std::uint8_t>(bound_));
      } else {
        append_u32_le(out, bound_);
      }
      // Element, key flags, key: the reader depends on this order, since it finds the flags by
      // where the element ends.
      collection_->element.serialize(out);
      out.push_back(collection_->key_flags.value);
      collection_->key.serialize(out);
      break;
    case Kind::MinimalTypeId:
    case Kind::CompleteTypeId:
      out.insert(out.end(), hash_.begin(), hash_.end());
      break;
    // For the remaining kinds the byte written at the top is the whole form.
    default:
      break;
  }
}

serialize::SerializeResult<std::pair<TypeIdentifier, std::size_t>> TypeIdentifier::deserialize(
    std::span<const std::uint8_t> bytes) {
  // Bytes left over are not an error: the second value tells the caller where the identifier
  // ended.
  return read_identifier(bytes, 0);
}

bool operator==(const TypeIdentifier& a, const TypeIdentifier& b) {
  // The kind takes part, so a small and a large string of the same bound are not equal.
  if (a.kind_ != b.kind_ || a.bound_ != b.bound_ || a.hash_ != b.hash_) return false;
  // Covers a shared payload as well as two identifiers without one, and spares the descent into
  // nested types.
  if (a.collection_ == b.collection_) return true;
  if (!a.collection_ || !b.collection_) return false;
  return *a.collection_ == *b.collection_;
}

std::string debug_string(const EquivalenceHash& hash) {
  // The format applies to each byte, so leading zeros are kept: bytes 0A and FF appear as "0aff",
  // and a hash gives 28 digits.
  return fmt::format("EquivalenceHash({:02x})", fmt::join(hash, ""));
}

}  // namespace zorvane::xtypes
