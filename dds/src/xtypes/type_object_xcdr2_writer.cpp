#include "xtypes/type_object_xcdr2_writer.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "common/utf.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "xtypes/canonical_form_internal.hpp"
#include "xtypes/md5.hpp"
#include "xtypes/shared_name.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_canonical_writer_internal.hpp"

namespace zorvane::xtypes {

using serialize::cdr::Xcdr2Writer;

std::uint16_t type_flag_to_xcdr2(TypeFlag flags) {
  static constexpr std::uint16_t kExtensibility[] = {0x0001, 0x0002, 0x0004, 0x0001};
  std::uint16_t out = kExtensibility[flags.value & 3];
  if (flags.value & 0x4) out |= 0x0008;  // nested
  if (flags.value & 0x8) out |= 0x0010;  // autoid hash
  return out;
}

namespace {

// The try-construct rule is counted from 1 on the wire. A held 3 names no rule (a classic
// form carries its bits as they came): it is written as discard, the rule an unset 00 reads
// as, so that it never carries into the flag above it.
std::uint16_t rule_to_wire(unsigned held) {
  const unsigned rule = held & 3;
  return static_cast<std::uint16_t>(rule == 3 ? 1 : rule + 1);
}

}  // namespace

std::uint16_t member_flag_to_xcdr2(MemberFlag flags) {
  return static_cast<std::uint16_t>(rule_to_wire(flags.value) | (flags.value & 0xFFFC));
}

std::uint16_t collection_flag_to_xcdr2(CollectionElementFlag flags) {
  return static_cast<std::uint16_t>(rule_to_wire(flags.value) | (flags.value & 4));
}

std::uint16_t literal_flag_to_xcdr2(EnumeratedLiteralFlag flags) {
  return (flags.value & 1) ? 0x0040 : 0;
}

namespace {

using Kind = TypeIdentifier::Kind;

// Every part below is written through a writer type `W`: the canonical writer for the forms
// this file makes, an XCDR2 writer for an identifier placed into a caller's stream. Both give
// the same bytes.
template <class W>
void write_identifier(W& w, const TypeIdentifier& id);

// A canonical writer that writes a complete form as its minimal form reads: names as their
// hashes, no type details, references through the table of minimal hashes. A registry hashes
// the minimal form of each type it stores, and most of those are shapes it holds already:
// writing them straight from the complete form builds no minimal object to find that out.
class MinimalOfCompleteWriter : public CanonicalWriter {
 public:
  MinimalOfCompleteWriter(std::vector<std::uint8_t>& buffer, const MinimalHashTable& table)
      : CanonicalWriter(buffer), table_(table) {}
  const MinimalHashTable& table() const { return table_; }

 private:
  const MinimalHashTable& table_;
};

template <class W>
inline constexpr bool kAsMinimal = std::is_same_v<W, MinimalOfCompleteWriter>;
// Whether the complete-only parts (type and member details) of a `T` are written.
template <class W, class T>
inline constexpr bool kWritesDetail = kIsCompleteType<T> && !kAsMinimal<W>;

// The kind a collection's header takes once its parts are mapped through the table: a mapped
// reference is minimal, a map takes its key's kind unless that is `Both`.
EquivalenceKind mapped_kind(const TypeIdentifier& id, const MinimalHashTable& table) {
  const TypeIdentifier* at = &id;
  while (at->is_sequence() || at->is_array()) at = &at->element();
  if (at->is_map()) {
    const EquivalenceKind key = mapped_kind(at->key(), table);
    return key == EquivalenceKind::Both ? mapped_kind(at->element(), table) : key;
  }
  if (at->is_hashed() && table.contains(at->hash())) return EquivalenceKind::Minimal;
  return at->equivalence_kind();
}

template <class W>
void write_text(W& w, std::string_view text) {
  w.write_u32(static_cast<std::uint32_t>(text.size() + 1));
  w.write_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  w.write_u8(0);
}

template <class W>
void write_wide_text(W& w, std::string_view utf8) {
  w.write_u32(static_cast<std::uint32_t>(common::utf16_length(utf8)));
  common::for_each_utf16_unit(utf8, [&w](std::uint16_t unit) { w.write_u16(unit); });
}

template <class W, class Range>
void write_u32_sequence(W& w, const Range& values) {
  w.write_u32(static_cast<std::uint32_t>(std::size(values)));
  for (const auto& v : values) w.write_u32(static_cast<std::uint32_t>(v));
}

template <class W, class F>
void record(W& w, F&& body) {
  const std::size_t at = w.reserve_dheader();
  body();
  w.finish_dheader(at);
}

// A list of records: its own length word, the count, each element behind a length word.
template <class W, class T, class F>
void record_list(W& w, const std::vector<T>& items, F&& element) {
  record(w, [&] {
    w.write_u32(static_cast<std::uint32_t>(items.size()));
    for (const T& item : items) record(w, [&] { element(item); });
  });
}

// Most significant byte first: the digest order of the name's MD5 prefix.
template <class W>
void write_name_hash(W& w, std::uint32_t hash) {
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(hash >> 24), static_cast<std::uint8_t>(hash >> 16),
      static_cast<std::uint8_t>(hash >> 8), static_cast<std::uint8_t>(hash)};
  w.write_bytes(bytes);
}

template <class W>
void write_value(W& w, const AnnotationParameterValue& value) {
  using K = AnnotationParameterValue::Kind;
  const auto& v = value.value;
  switch (value.kind()) {
    case K::BooleanValue:
      w.write_u8(0x01);
      w.write_bool(std::get<0>(v));
      return;
    case K::ByteValue:
      w.write_u8(0x02);
      w.write_u8(std::get<1>(v));
      return;
    case K::Int16Value:
      w.write_u8(0x03);
      w.write_i16(std::get<2>(v));
      return;
    case K::Uint16Value:
      w.write_u8(0x06);
      w.write_u16(std::get<3>(v));
      return;
    case K::Int32Value:
      w.write_u8(0x04);
      w.write_i32(std::get<4>(v));
      return;
    case K::Uint32Value:
      w.write_u8(0x07);
      w.write_u32(std::get<5>(v));
      return;
    case K::Int64Value:
      w.write_u8(0x05);
      w.write_i64(std::get<6>(v));
      return;
    case K::Uint64Value:
      w.write_u8(0x08);
      w.write_u64(std::get<7>(v));
      return;
    case K::Float32Value:
      w.write_u8(0x09);
      w.write_f32(std::get<8>(v));
      return;
    case K::Float64Value:
      w.write_u8(0x0A);
      w.write_f64(std::get<9>(v));
      return;
    case K::CharValue:
      w.write_u8(0x10);
      w.write_u8(static_cast<std::uint8_t>(std::get<10>(v)));
      return;
    case K::WcharValue:
      w.write_u8(0x11);
      w.write_u16(static_cast<std::uint16_t>(std::get<11>(v)));
      return;
    case K::StringValue:
      w.write_u8(0x20);
      write_text(w, std::get<12>(v));
      return;
    case K::WstringValue:
      w.write_u8(0x21);
      write_wide_text(w, std::get<13>(v));
      return;
    case K::EnumValue:
      w.write_u8(0x40);
      w.write_i32(std::get<14>(v));
      return;
  }
}

// Empty lists are written absent, never present with a zero count.
template <class W>
void write_custom_annotations(W& w, const std::vector<AppliedAnnotation>& list) {
  w.write_u8(list.empty() ? 0 : 1);
  if (list.empty()) return;
  record_list(w, list, [&](const AppliedAnnotation& a) {
    write_identifier(w, a.annotation_typeid);
    w.write_u8(a.param_seq.empty() ? 0 : 1);
    if (a.param_seq.empty()) return;
    record_list(w, a.param_seq, [&](const AppliedAnnotationParameter& p) {
      write_name_hash(w, p.paramname_hash);
      write_value(w, p.value);
    });
  });
}

template <class W>
void write_type_detail(W& w, const CompleteTypeDetail& detail) {
  w.write_u8(0);  // builtin type annotations never take part in the hash
  write_custom_annotations(w, detail.ann_custom);
  write_text(w, detail.type_name);
}

template <class W, class T, class F>
void write_optional(W& w, const std::optional<T>& value, F&& write) {
  w.write_u8(value ? 1 : 0);
  if (value) write(*value);
}

template <class W>
void write_member_detail(W& w, const CompleteMemberDetail& detail) {
  write_text(w, detail.name);
  const auto& b = detail.ann_builtin;
  const bool any = b && (b->unit || b->min || b->max || b->hash_id);
  w.write_u8(any ? 1 : 0);
  if (any) {
    auto text = [&](const std::string& s) { write_text(w, s); };
    auto value = [&](const AnnotationParameterValue& v) { write_value(w, v); };
    record(w, [&] {
      write_optional(w, b->unit, text);
      write_optional(w, b->min, value);
      write_optional(w, b->max, value);
      write_optional(w, b->hash_id, text);
    });
  }
  write_custom_annotations(w, detail.ann_custom);
}

// What ends a member, literal, flag or field: the name hash (minimal) or the detail.
template <class W, class M>
void write_tail(W& w, const M& m) {
  if constexpr (requires { m.name_hash; }) {
    write_name_hash(w, m.name_hash);
  } else if constexpr (kAsMinimal<W>) {
    write_name_hash(w, name_hash(m.detail.name));
  } else {
    write_member_detail(w, m.detail);
  }
}

template <class W, class T>
void write_struct(W& w, const T& t) {
  w.write_u16(type_flag_to_xcdr2(t.struct_flags));
  record(w, [&] {
    // An absent base is the identifier `None`, not an absent optional.
    write_identifier(w, t.header.base_type ? *t.header.base_type : TypeIdentifier());
    if constexpr (kWritesDetail<W, T>) write_type_detail(w, t.header.detail);
  });
  record_list(w, t.member_seq, [&](const auto& m) {
    w.write_u32(m.common.member_id);
    w.write_u16(member_flag_to_xcdr2(m.common.member_flags));
    write_identifier(w, m.common.member_type_id);
    write_tail(w, m);
  });
}

template <class W, class T>
void write_enum(W& w, const T& t) {
  w.write_u16(0);
  record(w, [&] {
    w.write_u16(t.header.common.bit_bound);
    if constexpr (kWritesDetail<W, T>) write_type_detail(w, t.header.detail);
  });
  record_list(w, t.literal_seq, [&](const auto& l) {
    record(w, [&] {
      w.write_i32(l.common.value);
      w.write_u16(literal_flag_to_xcdr2(l.common.flags));
    });
    write_tail(w, l);
  });
}

template <class W, class T>
void write_union(W& w, const T& t) {
  w.write_u16(type_flag_to_xcdr2(t.union_flags));
  record(w, [&] {
    if constexpr (kWritesDetail<W, T>) write_type_detail(w, t.header);
  });
  record(w, [&] {
    w.write_u16(member_flag_to_xcdr2(t.discriminator.member_flags));
    write_identifier(w, t.discriminator.type_id);
    if constexpr (kWritesDetail<W, T>) {
      w.write_u8(0);  // no builtin annotations
      w.write_u8(0);  // no custom annotations
    }
  });
  record_list(w, t.member_seq, [&](const auto& m) {
    w.write_u32(m.common.member_id);
    w.write_u16(member_flag_to_xcdr2(m.common.member_flags));
    write_identifier(w, m.common.member_type_id);
    write_u32_sequence(w, m.common.label_seq);
    write_tail(w, m);
  });
}

template <class W, class T>
void write_alias(W& w, const T& t) {
  w.write_u16(0);
  record(w, [&] {
    if constexpr (kWritesDetail<W, T>) write_type_detail(w, t.header);
  });
  record(w, [&] {
    w.write_u16(member_flag_to_xcdr2(t.body.related_flags));
    write_identifier(w, t.body.related_type);
    if constexpr (kWritesDetail<W, T>) {
      w.write_u8(0);
      w.write_u8(0);
    }
  });
}

// Bitmask and bitset bodies carry a length word of their own in front of their flags.
template <class W, class T>
void write_bitmask(W& w, const T& t) {
  record(w, [&] {
    w.write_u16(0);
    record(w, [&] {
      if constexpr (kIsCompleteType<T>) {
        w.write_u16(t.header.common.bit_bound);
        if constexpr (kWritesDetail<W, T>) write_type_detail(w, t.header.detail);
      } else {
        w.write_u16(t.header.bit_bound);
      }
    });
    record_list(w, t.flag_seq, [&](const auto& f) {
      w.write_u16(f.common.position);
      w.write_u16(0);
      write_tail(w, f);
    });
  });
}

template <class W, class T>
void write_bitset(W& w, const T& t) {
  record(w, [&] {
    w.write_u16(0);
    record(w, [&] {
      if constexpr (kWritesDetail<W, T>) write_type_detail(w, t.header);
    });
    record_list(w, t.field_seq, [&](const auto& f) {
      w.write_u16(f.common.position);
      w.write_u16(0);
      w.write_u8(f.common.bitcount);
      // Only the holder's discriminator, as the compact form has it.
      w.write_u8(static_cast<std::uint8_t>(f.common.holder_type.kind()));
      write_tail(w, f);
    });
  });
}

template <class W, class T>
void write_kind(W& w, const T& t) {
  if constexpr (requires { t.struct_flags; }) {
    w.write_u8(0x51);
    write_struct(w, t);
  } else if constexpr (requires { t.literal_seq; }) {
    w.write_u8(0x40);
    write_enum(w, t);
  } else if constexpr (requires { t.union_flags; }) {
    w.write_u8(0x52);
    write_union(w, t);
  } else if constexpr (requires { t.alias_flags; }) {
    w.write_u8(0x30);
    write_alias(w, t);
  } else if constexpr (requires { t.flag_seq; }) {
    w.write_u8(0x41);
    write_bitmask(w, t);
  } else {
    static_assert(requires { t.field_seq; });
    w.write_u8(0x53);
    write_bitset(w, t);
  }
}

template <class W>
void write_identifier(W& w, const TypeIdentifier& id) {
  const Kind kind = id.kind();
  if constexpr (kAsMinimal<W>) {
    if (id.is_hashed()) {
      if (const auto found = w.table().find(id.hash()); found != w.table().end()) {
        w.write_u8(static_cast<std::uint8_t>(Kind::MinimalTypeId));
        w.write_bytes(found->second);
        return;
      }
    }
  }
  switch (kind) {
    case Kind::String8:
      w.write_u8(static_cast<std::uint8_t>(Kind::String8Small));
      w.write_u8(0);
      return;
    case Kind::String16:
      w.write_u8(static_cast<std::uint8_t>(Kind::String16Small));
      w.write_u8(0);
      return;
    default:
      break;
  }
  w.write_u8(static_cast<std::uint8_t>(kind));
  switch (kind) {
    case Kind::String8Small:
    case Kind::String16Small:
      w.write_u8(static_cast<std::uint8_t>(id.bound()));
      return;
    case Kind::String8Large:
    case Kind::String16Large:
      w.write_u32(id.bound());
      return;
    case Kind::MinimalTypeId:
    case Kind::CompleteTypeId:
      w.write_bytes(id.hash());
      return;
    default:
      break;
  }
  if (!id.is_collection()) return;
  if constexpr (kAsMinimal<W>) {
    w.write_u8(static_cast<std::uint8_t>(mapped_kind(id, w.table())));
  } else {
    w.write_u8(static_cast<std::uint8_t>(id.header().equiv_kind));
  }
  w.write_u16(collection_flag_to_xcdr2(id.header().element_flags));
  switch (kind) {
    case Kind::PlainSequenceSmall:
    case Kind::PlainMapSmall:
      w.write_u8(static_cast<std::uint8_t>(id.bound()));
      break;
    case Kind::PlainSequenceLarge:
    case Kind::PlainMapLarge:
      w.write_u32(id.bound());
      break;
    case Kind::PlainArraySmall:
      w.write_u32(static_cast<std::uint32_t>(id.array_bound_seq().size()));
      for (std::uint32_t d : id.array_bound_seq()) w.write_u8(static_cast<std::uint8_t>(d));
      break;
    default:  // PlainArrayLarge
      write_u32_sequence(w, id.array_bound_seq());
      break;
  }
  write_identifier(w, id.element());
  if (id.is_map()) {
    w.write_u16(collection_flag_to_xcdr2(id.key_flags()));
    write_identifier(w, id.key());
  }
}

template <class W, class Form>
void write_object(W& w, EquivalenceKind kind, const Form& form) {
  record(w, [&] {
    w.write_u8(static_cast<std::uint8_t>(kind));
    std::visit([&](const auto& t) { write_kind(w, t); }, form);
  });
}

template <class W>
void write_object(W& w, const TypeObject& object) {
  std::visit([&](const auto& form) { write_object(w, object.equivalence_kind(), form); },
             object.value);
}

// Hashing writes each object into one buffer per thread rather than a fresh vector grown as
// it fills (types are hashed by the thousand in one load). A buffer grown past this is dropped.
constexpr std::size_t kKeptBufferCapacity = std::size_t{64} << 10;

CanonicalForm digest_of(std::span<const std::uint8_t> bytes) {
  const Md5Digest digest = md5(bytes);
  CanonicalForm out;
  std::copy_n(digest.begin(), out.hash.size(), out.hash.begin());
  out.size = static_cast<std::uint32_t>(bytes.size());
  return out;
}

// Minimal forms repeat far more than complete ones: without names, types of one shape give
// the same bytes (a module's types copied into another, one type file loaded again). The
// digests of the minimal forms hashed lately on this thread are kept by their bytes, and a
// lookup costs a fraction of a digest. Bounded: emptied when full.
constexpr std::size_t kRecentMinimalForms = 1024;
constexpr std::size_t kRecentMinimalBytes = std::size_t{256} << 10;

// Eight bytes a step, with a multiply each: the general string hash costs several times that on
// forms a few hundred bytes long, and is paid on every lookup.
struct FormHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view bytes) const noexcept {
    std::uint64_t h = bytes.size() * 0x9E3779B97F4A7C15ull;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + at, 8);
      h = (h ^ word) * 0xC2B2AE3D27D4EB4Full;
    }
    std::uint64_t rest = 0;
    std::memcpy(&rest, bytes.data() + at, bytes.size() - at);
    h = (h ^ rest) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

CanonicalForm remembered_digest_of(std::span<const std::uint8_t> bytes) {
  struct Recent {
    std::unordered_map<std::string, CanonicalForm, FormHash, NameEqual> forms;
    std::size_t bytes = 0;
  };
  thread_local Recent recent;
  const std::string_view key(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const auto found = recent.forms.find(key); found != recent.forms.end()) {
    return found->second;
  }
  const CanonicalForm out = digest_of(bytes);
  if (recent.forms.size() >= kRecentMinimalForms ||
      recent.bytes + bytes.size() > kRecentMinimalBytes) {
    recent.forms.clear();
    recent.bytes = 0;
  }
  recent.forms.emplace(key, out);
  recent.bytes += bytes.size();
  return out;
}

template <class Writer = CanonicalWriter, class Write, class... Args>
CanonicalForm hash_written(Write&& write, bool remember = false, const Args&... args) {
  thread_local std::vector<std::uint8_t> buffer;
  Writer w(buffer, args...);
  write(w);
  const CanonicalForm out = remember ? remembered_digest_of(w.bytes()) : digest_of(w.bytes());
  if (buffer.capacity() > kKeptBufferCapacity) buffer = {};
  return out;
}

}  // namespace

void write_type_identifier_xcdr2(Xcdr2Writer& w, const TypeIdentifier& id) {
  write_identifier(w, id);
}

std::vector<std::uint8_t> serialize_type_object_xcdr2(const TypeObject& object) {
  std::vector<std::uint8_t> bytes;
  CanonicalWriter w(bytes);
  write_object(w, object);
  bytes.resize(w.size());
  return bytes;
}

CanonicalForm canonical_form(const TypeObject& object) {
  return hash_written([&](CanonicalWriter& w) { write_object(w, object); });
}
CanonicalForm canonical_form(const MinimalTypeObject& object) {
  return hash_written(
      [&](CanonicalWriter& w) { write_object(w, EquivalenceKind::Minimal, object); }, true);
}

CanonicalForm minimal_canonical_form(const CompleteTypeObject& object,
                                     const MinimalHashTable& table) {
  return hash_written<MinimalOfCompleteWriter>(
      [&](MinimalOfCompleteWriter& w) { write_object(w, EquivalenceKind::Minimal, object); }, true,
      table);
}

CanonicalForm canonical_form(const CompleteTypeObject& object) {
  return hash_written(
      [&](CanonicalWriter& w) { write_object(w, EquivalenceKind::Complete, object); });
}

EquivalenceHash compute_equivalence_hash(const TypeObject& object) {
  return canonical_form(object).hash;
}
EquivalenceHash compute_equivalence_hash(const CompleteTypeObject& object) {
  return canonical_form(object).hash;
}

}  // namespace zorvane::xtypes
