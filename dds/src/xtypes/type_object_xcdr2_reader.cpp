/*
 * Decodes an XCDR2 type object into the in-memory `TypeObject`, minimal or complete.
 * `deserialize_type_object_xcdr2` opens the outer record, picks form and kind from its first two
 * bytes and hands over to the reader of that kind, which calls the identifier, annotation and
 * detail readers. They share one `Xcdr2Cursor` that holds the position, the current record's end
 * and the first error, so reads must stay in wire order. A failed read yields zeros, and the
 * half-built object is dropped at the end. Flag words are translated from wire bits to the
 * in-memory layout as they are read.
 */
#include "xtypes/type_object_xcdr2_reader.hpp"

#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "common/utf.hpp"
#include "serialize/byte_cursor.hpp"
#include "serialize/byte_order.hpp"

namespace zorvane::xtypes {

namespace {

// Wire bits 0-1 hold the try-construct rule counted from 1; 00 is read as discard.
std::uint8_t rule_from_wire(std::uint16_t wire) {
  const unsigned rule = wire & 3;
  return static_cast<std::uint8_t>(rule == 0 ? 0 : rule - 1);
}

}  // namespace

// Any mix of the three low bits other than exactly 0x2 or 0x4 leaves the low part at 0, and wire
// bits above the low five are dropped. For example 0x000C gives 2 for its 0x4 bit and 0x4 for its
// 0x8 bit, so 0x6.
TypeFlag type_flag_from_xcdr2(std::uint16_t wire) {
  std::uint16_t held = 0;
  if ((wire & 7) == 0x4) held = 2;  // mutable only when it is the one bit of the three
  if ((wire & 7) == 0x2) held = 1;
  if (wire & 0x0008) held |= 0x4;
  if (wire & 0x0010) held |= 0x8;
  return TypeFlag{held};
}

// Bits 2 to 15 keep their places and only the low two are renumbered: 0x000A has rule 2, held as
// 1, and keeps 0x8, giving 0x9.
MemberFlag member_flag_from_xcdr2(std::uint16_t wire) {
  return MemberFlag{static_cast<std::uint16_t>(rule_from_wire(wire) | (wire & 0xFFFC))};
}

// Of the upper bits only 0x4 is kept: 0x0007 has rule 3, held as 2, and becomes 0x6.
CollectionElementFlag collection_flag_from_xcdr2(std::uint16_t wire) {
  return CollectionElementFlag{static_cast<std::uint8_t>(rule_from_wire(wire) | (wire & 4))};
}

EnumeratedLiteralFlag literal_flag_from_xcdr2(std::uint16_t wire) {
  return EnumeratedLiteralFlag{static_cast<std::uint8_t>((wire & 0x0040) ? 1 : 0)};
}

namespace {

using Kind = TypeIdentifier::Kind;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed prefix of a UTF-8 sequence at `i` (Unicode table 3-7), and
// whether it is a whole sequence. A malformed prefix is replaced by one U+FFFD.
std::size_t utf8_prefix(std::string_view s, std::size_t i, bool& whole) {
  const auto lead = static_cast<unsigned char>(s[i]);
  whole = true;
  if (lead < 0x80) return 1;
  int need = 0;
  // `lo` and `hi` bound the next continuation byte. Some leads narrow them to shut out overlong
  // forms, surrogates and values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    whole = false;
    return 1;
  }
  std::size_t n = 1;
  // The step resets the bounds, so a narrowed range holds for the second byte only. For E2 82 41
  // the loop accepts 82 and stops at 41 with `n` = 2, short of the 3 needed, so the prefix is not
  // whole and the caller resumes at 41.
  for (int k = 0; k < need; ++k, ++n, lo = 0x80, hi = 0xBF) {
    if (i + n >= s.size()) break;
    const auto b = static_cast<unsigned char>(s[i + n]);
    if (b < lo || b > hi) break;
  }
  whole = n == static_cast<std::size_t>(need) + 1;
  return n;
}

// Valid text is copied as it is. Otherwise the string is rebuilt piece by piece; `utf8_prefix`
// answers at least 1, so the loop always advances.
std::string lossy_utf8(std::string_view s) {
  if (common::is_valid_utf8(s)) return std::string(s);
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool whole = false;
    const std::size_t n = utf8_prefix(s, i, whole);
    if (whole) {
      out.append(s.substr(i, n));
    } else {
      out.append(kReplacement);
    }
    i += n;
  }
  return out;
}

// The read cursor of the form, over a sticky cursor. Reads are bounded by the innermost
// record's length word; the first failure is kept and turns every later read into a no-op
// answering zero, so the kind readers need no error plumbing of their own (loops stop on
// `ok()`).
class Xcdr2Cursor {
 public:
  explicit Xcdr2Cursor(std::span<const std::uint8_t> data)
      : cursor_(serialize::ByteCursor(data, true)), limit_(data.size()) {}

  bool ok() const { return cursor_.ok(); }
  const serialize::SerializeError& error() const { return cursor_.error(); }
  // A later failure is ignored, so the error returned names the first cause and not its
  // after-effects.
  void fail(std::string text) {
    if (ok()) cursor_.fail(serialize::SerializeError::deserialization(std::move(text)));
  }

  // `n` bytes at the next multiple of `alignment`; null once failed.
  const std::uint8_t* take(std::size_t n, std::size_t alignment = 1) {
    if (!ok()) return nullptr;
    serialize::ByteCursor& at = cursor_.cursor();
    const std::size_t from = at.pos();
    at.align(alignment);
    if (!at.fits(n, 1)) {
      at.set_pos(from);
      fail("unexpected end of TypeObject buffer");
      return nullptr;
    }
    // The bytes exist but lie beyond the open record, so its reader may not have them.
    if (at.pos() + n > limit_) {
      at.set_pos(from);
      fail(fmt::format("{} overruns its length word", record_));
      return nullptr;
    }
    return at.take(n)->data();
  }

  std::uint8_t u8() {
    const auto* p = take(1);
    return p ? *p : 0;
  }
  bool presence() { return u8() != 0; }
  std::uint16_t u16() { return load<std::uint16_t>(); }
  std::uint32_t u32() { return load<std::uint32_t>(); }
  std::int32_t i32() { return load<std::int32_t>(); }
  // An 8-byte value due at offset 9 is read from 12, not 16; a 2-byte value due there is read from
  // 10.
  template <class T>
  T load() {
    // 8-byte values are aligned to 4, as everywhere in XCDR2.
    const auto* p = take(sizeof(T), sizeof(T) > 4 ? 4 : sizeof(T));
    return p ? serialize::load_value<T>(p, cursor_.cursor().swap()) : T{};
  }

  // Four bytes in wire order, the first most significant.
  std::uint32_t name_hash() {
    // Taken with alignment 1, so no padding is skipped before it, unlike `u32`.
    const auto* p = take(4);
    return p ? serialize::load_value<std::uint32_t>(p, serialize::needs_swap(false)) : 0;
  }

  EquivalenceHash hash() {
    EquivalenceHash h{};
    if (const auto* p = take(h.size())) std::copy_n(p, h.size(), h.begin());
    return h;
  }

  // The last byte (the terminator) is dropped unseen; invalid UTF-8 becomes U+FFFD.
  std::string string() {
    const std::uint32_t n = u32();
    const auto* p = take(n);
    // The count includes the terminator, so 1 is an empty string. A count of 0 is accepted as
    // empty too, and must be caught here or `n - 1` would wrap.
    if (!p || n == 0) return {};
    return lossy_utf8({reinterpret_cast<const char*>(p), n - 1});
  }

  // UTF-16 code units without terminator; unpaired surrogates become U+FFFD.
  std::string wstring() {
    const std::uint32_t n = u32();
    // Widened before doubling, since a 32-bit product would wrap to 0 for a count of 0x80000000.
    const auto* p = take(std::size_t{n} * 2);
    if (!p) return {};
    std::vector<std::uint16_t> units;
    units.reserve(n);  // the bytes are there: at most half their count
    for (std::uint32_t i = 0; i < n; ++i) {
      units.push_back(serialize::load_value<std::uint16_t>(p + 2 * i, cursor_.cursor().swap()));
    }
    // A proper pair is stepped over with the extra `++i`: D83D DE00 stays as it is, while D83D
    // 0041 becomes FFFD 0041.
    for (std::size_t i = 0; i < units.size(); ++i) {
      const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
      const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
      if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        ++i;
      } else if (high || low) {
        units[i] = 0xFFFD;
      }
    }
    return common::utf16_to_utf8(units).value_or(std::string());
  }

  // A sequence count: refused above the total input length, so that every element (each at
  // least one byte) is paid for by input.
  std::uint32_t count() {
    const std::uint32_t n = u32();
    // The bound is the whole input, not the open record; reading the elements applies the tighter
    // limit.
    if (ok() && n > size()) fail("TypeObject sequence count exceeds buffer");
    return ok() ? n : 0;
  }

  // A record behind a length word: `body` reads within it, and the position then moves on to
  // the end the word names (never back).
  template <class F>
  void record(std::string_view name, F&& body) {
    // `n` counts from just after the length word: with the word at 0 and `n` = 20 the record ends
    // at 24, and `body` cannot read beyond that even if the input goes on. If it stops at 12, the
    // last 12 bytes are skipped, so trailing fields a reader does not know do no harm.
    const std::uint32_t n = u32();
    if (!ok()) return;
    std::size_t end = 0;
    if (__builtin_add_overflow(cursor_.pos(), std::size_t{n}, &end)) {
      fail("TypeObject DHEADER overflow");
      return;
    }
    if (end > size()) {
      fail("TypeObject DHEADER overruns buffer");
      return;
    }
    // The message names the enclosing record: `record_` has not been changed yet, and it is that
    // record's end which is crossed.
    if (end > limit_) {
      fail(fmt::format("{} overruns its length word", record_));
      return;
    }
    const std::size_t outer_limit = limit_;
    const std::string_view outer_name = record_;
    limit_ = end;
    // Only a view is kept, so the name must outlive `body`; the callers here pass literals.
    record_ = name;
    body();
    limit_ = outer_limit;
    record_ = outer_name;
    if (ok()) cursor_.cursor().set_pos(end);
  }

  // A list of records: a length word, the count, each element behind its own length word.
  // The list grows as elements are read.
  template <class T, class F>
  void list(std::string_view name, std::string_view element_name, std::vector<T>& out,
            F&& element) {
    record(name, [&] {
      const std::uint32_t n = count();
      for (std::uint32_t i = 0; i < n && ok(); ++i) {
        // The element is added inside its record, so it appears only once its length word has been
        // accepted. Nothing is reserved from the count.
        record(element_name, [&] { element(out.emplace_back()); });
      }
    });
  }

 private:
  std::size_t size() const { return cursor_.cursor().data().size(); }

  serialize::StickyCursor cursor_;
  std::size_t limit_;
  std::string_view record_ = "TypeObject";
};

PlainCollectionHeader read_collection_header(Xcdr2Cursor& c) {
  PlainCollectionHeader header;
  header.equiv_kind = lenient_equivalence_kind(c.u8());
  header.element_flags = collection_flag_from_xcdr2(c.u16());
  return header;
}

// Recursion goes through collection elements and map keys, each one level deeper, so the depth
// test bounds the stack whatever the input. After an inner failure the outer levels still build an
// identifier around an empty one, which is dropped with the object.
TypeIdentifier read_identifier(Xcdr2Cursor& c, int depth) {
  if (depth >= kMaxTypeNesting) {
    c.fail(fmt::format("TypeIdentifier nesting exceeds {} levels", kMaxTypeNesting));
    return {};
  }
  const std::uint8_t d = c.u8();
  // Without this test a failed read would pass as kind 0x00.
  if (!c.ok()) return {};
  if (d == 0x00 || TypeIdentifier::is_primitive_kind(static_cast<Kind>(d))) {
    return TypeIdentifier(static_cast<Kind>(d));
  }
  switch (d) {
    // 70 00 gives the bare `String8` kind, 70 10 a small string with bound 16.
    case 0x70: {
      const std::uint8_t bound = c.u8();
      return bound == 0 ? TypeIdentifier(Kind::String8) : TypeIdentifier::string8_small(bound);
    }
    case 0x72: {
      const std::uint8_t bound = c.u8();
      return bound == 0 ? TypeIdentifier(Kind::String16) : TypeIdentifier::string16_small(bound);
    }
    case 0x71:
      return TypeIdentifier::string8_large(c.u32());
    case 0x73:
      return TypeIdentifier::string16_large(c.u32());
    // For an identifier starting at offset 0 the kind takes byte 0, the header 1 to 3 and the
    // bound 4, so the element starts at 5.
    case 0x80: {
      const auto header = read_collection_header(c);
      const std::uint8_t bound = c.u8();
      return TypeIdentifier::plain_sequence_small(header, bound, read_identifier(c, depth + 1));
    }
    case 0x81: {
      const auto header = read_collection_header(c);
      const std::uint32_t bound = c.u32();
      return TypeIdentifier::plain_sequence_large(header, bound, read_identifier(c, depth + 1));
    }
    case 0x90: {
      const auto header = read_collection_header(c);
      const std::uint32_t n = c.count();
      // The sizes are single bytes and need no swap, so one bounded read takes them all.
      const auto* p = c.take(n);
      std::vector<std::uint8_t> dims;
      if (p) dims.assign(p, p + n);
      return TypeIdentifier::plain_array_small(header, std::move(dims),
                                               read_identifier(c, depth + 1));
    }
    case 0x91: {
      const auto header = read_collection_header(c);
      const std::uint32_t n = c.count();
      std::vector<std::uint32_t> dims;
      for (std::uint32_t i = 0; i < n && c.ok(); ++i) dims.push_back(c.u32());
      return TypeIdentifier::plain_array_large(header, std::move(dims),
                                               read_identifier(c, depth + 1));
    }
    case 0xA0:
    case 0xA1: {
      const auto header = read_collection_header(c);
      const std::uint32_t bound = d == 0xA0 ? c.u8() : c.u32();
      // Element, key flags and key are read in separate statements because C++ does not fix the
      // order in which call arguments are evaluated. In the small form starting at 0, with a
      // one-byte element at 5, the key flags are at 6 and the key at 8.
      auto element = read_identifier(c, depth + 1);
      const auto key_flags = collection_flag_from_xcdr2(c.u16());
      auto key = read_identifier(c, depth + 1);
      if (d == 0xA0) {
        return TypeIdentifier::plain_map_small(header, static_cast<std::uint8_t>(bound),
                                               std::move(element), key_flags, std::move(key));
      }
      return TypeIdentifier::plain_map_large(header, bound, std::move(element), key_flags,
                                             std::move(key));
    }
    case 0xF1:
      return TypeIdentifier::minimal(c.hash());
    case 0xF2:
      return TypeIdentifier::complete(c.hash());
    default:
      c.fail(fmt::format("unsupported TypeIdentifier kind: 0x{:02X}", d));
      return {};
  }
}

AnnotationParameterValue read_value(Xcdr2Cursor& c) {
  using V = AnnotationParameterValue;
  using K = V::Kind;
  const std::uint8_t kind = c.u8();
  if (!c.ok()) return {};
  switch (kind) {
    case 0x01:
      return V::make<K::BooleanValue>(c.u8() != 0);
    case 0x02:
      return V::make<K::ByteValue>(c.u8());
    case 0x03:
      return V::make<K::Int16Value>(c.load<std::int16_t>());
    case 0x06:
      return V::make<K::Uint16Value>(c.u16());
    case 0x04:
      return V::make<K::Int32Value>(c.i32());
    case 0x07:
      return V::make<K::Uint32Value>(c.u32());
    case 0x05:
      return V::make<K::Int64Value>(c.load<std::int64_t>());
    case 0x08:
      return V::make<K::Uint64Value>(c.load<std::uint64_t>());
    case 0x09:
      return V::make<K::Float32Value>(c.load<float>());
    case 0x0A:
      return V::make<K::Float64Value>(c.load<double>());
    case 0x10:
      return V::make<K::CharValue>(static_cast<char>(c.u8()));
    case 0x11:
      return V::make<K::WcharValue>(static_cast<char16_t>(c.u16()));
    case 0x20:
      return V::make<K::StringValue>(c.string());
    case 0x21:
      return V::make<K::WstringValue>(c.wstring());
    case 0x40:
      return V::make<K::EnumValue>(c.i32());
    default:
      c.fail(fmt::format("unsupported AnnotationParameterValue kind: 0x{:02X}", kind));
      return {};
  }
}

std::vector<AppliedAnnotation> read_custom_annotations(Xcdr2Cursor& c) {
  std::vector<AppliedAnnotation> list;
  // An absent list and a present but empty one both come back empty.
  if (!c.presence()) return list;
  c.list("annotation list", "applied annotation", list, [&](AppliedAnnotation& a) {
    a.annotation_typeid = read_identifier(c, 0);
    if (!c.presence()) return;
    c.list("annotation parameter list", "annotation parameter", a.param_seq,
           [&](AppliedAnnotationParameter& p) {
             p.paramname_hash = c.name_hash();
             p.value = read_value(c);
           });
  });
  return list;
}

// Builtin type annotations are skipped whole: they never take part in the hash.
CompleteTypeDetail read_type_detail(Xcdr2Cursor& c) {
  CompleteTypeDetail detail;
  // The empty body reads nothing; `record` alone moves past the annotations by their length word.
  if (c.presence()) c.record("builtin type annotations", [] {});
  detail.ann_custom = read_custom_annotations(c);
  detail.type_name = c.string();
  return detail;
}

CompleteMemberDetail read_member_detail(Xcdr2Cursor& c) {
  CompleteMemberDetail detail;
  detail.name = c.string();
  if (c.presence()) {
    // Created before its fields are read, so a present record with four absent fields still
    // differs from no record.
    auto& b = detail.ann_builtin.emplace();
    c.record("builtin member annotations", [&] {
      if (c.presence()) b.unit = c.string();
      if (c.presence()) b.min = read_value(c);
      if (c.presence()) b.max = read_value(c);
      if (c.presence()) b.hash_id = c.string();
    });
  }
  detail.ann_custom = read_custom_annotations(c);
  return detail;
}

// Chooses by the member's own fields: one with a `name_hash` gets the four hash bytes, any other
// its full detail. It has to be the last read in an element.
template <class M>
void read_tail(Xcdr2Cursor& c, M& m) {
  if constexpr (requires { m.name_hash; }) {
    m.name_hash = c.name_hash();
  } else {
    m.detail = read_member_detail(c);
  }
}

template <class T>
T read_struct(Xcdr2Cursor& c) {
  T t;
  t.struct_flags = type_flag_from_xcdr2(c.u16());
  c.record("struct header", [&] {
    auto base = read_identifier(c, 0);
    // Kind `None` on the wire means no base, and `base_type` is then left unset.
    if (base.kind() != Kind::None) t.header.base_type = std::move(base);
    if constexpr (kIsCompleteType<T>) t.header.detail = read_type_detail(c);
  });
  c.list("struct member list", "struct member", t.member_seq, [&](auto& m) {
    m.common.member_id = c.u32();
    m.common.member_flags = member_flag_from_xcdr2(c.u16());
    m.common.member_type_id = read_identifier(c, 0);
    read_tail(c, m);
  });
  return t;
}

template <class T>
T read_enum(Xcdr2Cursor& c) {
  T t;
  c.u16();  // always written as zero; not kept
  c.record("enum header", [&] {
    t.header.common.bit_bound = c.u16();
    if constexpr (kIsCompleteType<T>) t.header.detail = read_type_detail(c);
  });
  c.list("literal list", "enumerated literal", t.literal_seq, [&](auto& l) {
    // The value and flags have a record of their own within the literal's, so the tail starts
    // where that inner record ends.
    c.record("enumerated literal common", [&] {
      l.common.value = c.i32();
      l.common.flags = literal_flag_from_xcdr2(c.u16());
    });
    read_tail(c, l);
  });
  return t;
}

template <class T>
T read_union(Xcdr2Cursor& c) {
  T t;
  t.union_flags = type_flag_from_xcdr2(c.u16());
  // The minimal form reads nothing here, but the record must still be opened to get past its
  // length word.
  c.record("union header", [&] {
    if constexpr (kIsCompleteType<T>) t.header = read_type_detail(c);
  });
  c.record("union discriminator", [&] {
    t.discriminator.member_flags = member_flag_from_xcdr2(c.u16());
    t.discriminator.type_id = read_identifier(c, 0);
  });
  c.list("union member list", "union member", t.member_seq, [&](auto& m) {
    m.common.member_id = c.u32();
    m.common.member_flags = member_flag_from_xcdr2(c.u16());
    m.common.member_type_id = read_identifier(c, 0);
    // Labels are a bare count followed by the values, without the length words that `list`
    // expects.
    const std::uint32_t n = c.count();
    for (std::uint32_t i = 0; i < n && c.ok(); ++i) m.common.label_seq.push_back(c.i32());
    read_tail(c, m);
  });
  return t;
}

template <class T>
T read_alias(Xcdr2Cursor& c) {
  T t;
  c.u16();
  c.record("alias header", [&] {
    if constexpr (kIsCompleteType<T>) t.header = read_type_detail(c);
  });
  c.record("alias body", [&] {
    t.body.related_flags = member_flag_from_xcdr2(c.u16());
    t.body.related_type = read_identifier(c, 0);
  });
  return t;
}

template <class T>
T read_bitmask(Xcdr2Cursor& c) {
  T t;
  // Unlike the struct, enum, union and alias forms, the leading 2-byte word lies inside an outer
  // record, which also spans the header and the list.
  c.record("bitmask body", [&] {
    c.u16();
    c.record("bitmask header", [&] {
      if constexpr (kIsCompleteType<T>) {
        t.header.common.bit_bound = c.u16();
        t.header.detail = read_type_detail(c);
      } else {
        t.header.bit_bound = c.u16();
      }
    });
    c.list("bitflag list", "bitflag", t.flag_seq, [&](auto& f) {
      f.common.position = c.u16();
      // Dropped, but it has to be read so that the tail starts at the right byte.
      c.u16();
      read_tail(c, f);
    });
  });
  return t;
}

// Holders are integer, boolean, byte or character kinds; anything else reads as `None`.
TypeIdentifier holder_from(std::uint8_t kind) {
  switch (kind) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x0C:
    case 0x0D:
    case 0x10:
    case 0x11:
      return TypeIdentifier(static_cast<Kind>(kind));
    // The kind byte is already consumed, so an unlisted code neither shifts the position nor fails
    // the read.
    default:
      return {};
  }
}

template <class T>
T read_bitset(Xcdr2Cursor& c) {
  T t;
  c.record("bitset body", [&] {
    c.u16();
    c.record("bitset header", [&] {
      if constexpr (kIsCompleteType<T>) t.header = read_type_detail(c);
    });
    c.list("bitfield list", "bitfield", t.field_seq, [&](auto& f) {
      // The fixed part is 2 + 2 + 1 + 1 = 6 bytes, and a name hash follows directly, without
      // padding.
      f.common.position = c.u16();
      c.u16();
      f.common.bitcount = c.u8();
      f.common.holder_type = holder_from(c.u8());
      read_tail(c, f);
    });
  });
  return t;
}

// `Form` is `MinimalTypeObject` or `CompleteTypeObject`; alternatives in the order of
// `TypeKindIndex`.
template <class Form>
std::optional<Form> read_kind(Xcdr2Cursor& c, std::uint8_t kind) {
  // Builds alternative `I` in place from its reader. In each case below the index and the reader's
  // type are written separately and must agree.
  auto make = [&]<std::size_t I>(std::integral_constant<std::size_t, I>, auto read) {
    return std::optional<Form>(std::in_place, std::in_place_index<I>, read(c));
  };
  using std::integral_constant;
  // The result holds a value even if the reader failed midway; only an unlisted kind gives none,
  // so the caller must go by `ok()`.
  switch (kind) {
    case 0x51:
      return make(integral_constant<std::size_t, 0>{},
                  read_struct<std::variant_alternative_t<0, Form>>);
    case 0x40:
      return make(integral_constant<std::size_t, 1>{},
                  read_enum<std::variant_alternative_t<1, Form>>);
    case 0x52:
      return make(integral_constant<std::size_t, 2>{},
                  read_union<std::variant_alternative_t<2, Form>>);
    case 0x30:
      return make(integral_constant<std::size_t, 3>{},
                  read_alias<std::variant_alternative_t<3, Form>>);
    case 0x41:
      return make(integral_constant<std::size_t, 4>{},
                  read_bitmask<std::variant_alternative_t<4, Form>>);
    case 0x53:
      return make(integral_constant<std::size_t, 5>{},
                  read_bitset<std::variant_alternative_t<5, Form>>);
    default:
      c.fail("unsupported TypeObject kind");
      return std::nullopt;
  }
}

}  // namespace

serialize::SerializeResult<std::pair<TypeObject, std::size_t>> deserialize_type_object_xcdr2(
    std::span<const std::uint8_t> bytes) {
  Xcdr2Cursor c(bytes);
  TypeObject object;
  c.record("TypeObject", [&] {
    const std::uint8_t equivalence = c.u8();
    if (!c.ok()) return;
    if (equivalence != 0xF1 && equivalence != 0xF2) {
      c.fail(fmt::format("unknown TypeObject EquivalenceKind: 0x{:02X}", equivalence));
      return;
    }
    const std::uint8_t kind = c.u8();
    if (!c.ok()) return;
    if (equivalence == 0xF1) {
      if (auto form = read_kind<MinimalTypeObject>(c, kind)) object.value = std::move(*form);
    } else {
      if (auto form = read_kind<CompleteTypeObject>(c, kind)) object.value = std::move(*form);
    }
  });
  if (!c.ok()) return tl::unexpected(c.error());
  // The outer length word is loaded again, which is in bounds because `record` has already read
  // it. A word of 20 gives a size of 24, even if the readers stopped short of that or more input
  // follows.
  const std::size_t size = 4 + std::size_t{serialize::load_value<std::uint32_t>(
                                   bytes.data(), serialize::needs_swap(true))};
  return std::pair(std::move(object), size);
}

}  // namespace zorvane::xtypes
