#include "xtypes/type_object_classic_reader.hpp"

#include <bit>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/utf.hpp"
#include "serialize/byte_cursor.hpp"
#include "xtypes/type_object_classic_writer.hpp"

namespace zorvane::xtypes {

namespace {

using Bytes = std::span<const std::uint8_t>;

// A position in the bytes of one record over a sticky cursor, which keeps the first failed
// check. After a failure every read is a no-op answering zero, so a reader states its fields in
// order and asks for the outcome once at the end.
class ClassicCursor {
 public:
  explicit ClassicCursor(Bytes bytes) : cursor_(serialize::ByteCursor(bytes, true)) {}

  bool ok() const { return cursor_.ok(); }

  // True when n more bytes remain; records `text` otherwise.
  bool need(std::uint64_t n, const char* text) {
    if (!ok()) return false;
    if (!cursor_.fits(n, 1)) {
      fail(text);
      return false;
    }
    return true;
  }

  template <class T>
  T number(const char* text) {
    if (!need(sizeof(T), text)) return T{};
    return cursor_.read<T>();
  }
  std::uint8_t u8(const char* text) { return number<std::uint8_t>(text); }
  std::uint16_t u16(const char* text) { return number<std::uint16_t>(text); }
  std::uint32_t u32(const char* text) { return number<std::uint32_t>(text); }

  // A count c (c = 0: the empty string, nothing more), then c bytes: the text and a final byte
  // that is skipped unchecked.
  std::string string(const char* count_text, const char* body_text) {
    const std::uint32_t count = u32(count_text);
    if (count == 0 || !need(count, body_text)) return {};
    const Bytes raw = cursor_.take(count)->first(count - 1);
    // Malformed sequences become U+FFFD, one per byte.
    return common::lossy_utf8({reinterpret_cast<const char*>(raw.data()), raw.size()});
  }

  // A nested record, read by its own reader from the current position.
  template <class T>
  void read(T& out) {
    if (!ok()) return;
    auto result = read_classic<T>(rest());
    take(std::move(result), out);
  }
  void read(TypeIdentifier& out) {
    if (!ok()) return;
    take(TypeIdentifier::deserialize(rest()), out);
  }

  // The u32 count, then that many elements, growing the list as they arrive: a count larger
  // than the data ends at the first element that does not fit (each takes at least one byte).
  template <class T>
  void list(std::vector<T>& out, const char* count_text) {
    const std::uint32_t count = u32(count_text);
    for (std::uint32_t i = 0; i < count && ok(); ++i) read(out.emplace_back());
  }

  template <class T>
  ClassicRead<T> finish(T record) {
    if (!ok()) return tl::unexpected(cursor_.error());
    return std::pair(std::move(record), cursor_.pos());
  }

  void fail(std::string text) {
    if (ok()) cursor_.fail(serialize::SerializeError::deserialization(std::move(text)));
  }

 private:
  Bytes rest() const { return cursor_.cursor().data().subspan(cursor_.pos()); }

  template <class R, class T>
  void take(R result, T& out) {
    if (!result) {
      cursor_.fail(std::move(result.error()));
      return;
    }
    out = std::move(result->first);
    cursor_.cursor().set_pos(cursor_.pos() + result->second);
  }

  serialize::StickyCursor cursor_;
};

constexpr const char* kTypeFlag = "Insufficient data for TypeFlag";
constexpr const char* kMemberFlag = "Insufficient data for MemberFlag";
constexpr const char* kAnnotationsFlag = "Insufficient data for annotations flag";
constexpr const char* kCustomCount = "Insufficient data for custom annotations count";

TypeFlag type_flag(ClassicCursor& c) { return TypeFlag{c.u16(kTypeFlag)}; }

// The kind byte, then the body of the matching alternative.
template <class Object>
ClassicRead<Object> read_object(Bytes b, const char* form) {
  if (b.empty()) return serialize::deserialization_failure(fmt::format("Empty data for {}", form));
  ClassicCursor c(b);
  const std::uint8_t kind = c.u8("");
  Object object;
  auto body = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
    c.read(object.template emplace<I>());
  };
  switch (static_cast<ClassicKind>(kind)) {
    case ClassicKind::Struct:
      body(std::integral_constant<std::size_t, 0>{});
      break;
    case ClassicKind::Enum:
      body(std::integral_constant<std::size_t, 1>{});
      break;
    case ClassicKind::Union:
      body(std::integral_constant<std::size_t, 2>{});
      break;
    case ClassicKind::Alias:
      body(std::integral_constant<std::size_t, 3>{});
      break;
    case ClassicKind::Bitmask:
      body(std::integral_constant<std::size_t, 4>{});
      break;
    case ClassicKind::Bitset:
      body(std::integral_constant<std::size_t, 5>{});
      break;
    default:
      return serialize::deserialization_failure(
          fmt::format("Unsupported {} kind: 0x{:02X}", form, kind));
  }
  return c.finish(std::move(object));
}

// A presence byte; any non-zero value means present.
bool present(ClassicCursor& c, const char* text) { return c.u8(text) != 0; }

}  // namespace

serialize::SerializeResult<std::pair<TypeObject, std::size_t>> TypeObject::deserialize(
    std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return serialize::deserialization_failure("Empty data for TypeObject");
  ClassicCursor c(bytes);
  const std::uint8_t kind = c.u8("");
  TypeObject object;
  if (kind == static_cast<std::uint8_t>(EquivalenceKind::Minimal)) {
    c.read(object.value.emplace<MinimalTypeObject>());
  } else if (kind == static_cast<std::uint8_t>(EquivalenceKind::Complete)) {
    c.read(object.value.emplace<CompleteTypeObject>());
  } else {
    return serialize::deserialization_failure(
        fmt::format("Unknown TypeObject kind: 0x{:02X}", kind));
  }
  return c.finish(std::move(object));
}

template <>
ClassicRead<MinimalTypeObject> read_classic(Bytes b) {
  return read_object<MinimalTypeObject>(b, "MinimalTypeObject");
}
template <>
ClassicRead<CompleteTypeObject> read_classic(Bytes b) {
  return read_object<CompleteTypeObject>(b, "CompleteTypeObject");
}

// Minimal bodies.

template <>
ClassicRead<MinimalStructType> read_classic(Bytes b) {
  ClassicCursor c(b);
  MinimalStructType t;
  t.struct_flags = type_flag(c);
  c.read(t.header);
  c.list(t.member_seq, "Insufficient data for member_seq length");
  return c.finish(std::move(t));
}

template <>
ClassicRead<MinimalEnumeratedType> read_classic(Bytes b) {
  ClassicCursor c(b);
  MinimalEnumeratedType t;
  t.enum_flags = type_flag(c);
  c.read(t.header);
  c.list(t.literal_seq, "Insufficient data for literal_seq length");
  return c.finish(std::move(t));
}

template <>
ClassicRead<MinimalUnionType> read_classic(Bytes b) {
  ClassicCursor c(b);
  MinimalUnionType t;
  t.union_flags = type_flag(c);
  c.read(t.discriminator);
  c.list(t.member_seq, "Insufficient data for union member_seq length");
  return c.finish(std::move(t));
}

template <>
ClassicRead<MinimalAliasType> read_classic(Bytes b) {
  ClassicCursor c(b);
  MinimalAliasType t;
  t.alias_flags = type_flag(c);
  c.read(t.body);
  return c.finish(std::move(t));
}

template <>
ClassicRead<MinimalBitmaskType> read_classic(Bytes b) {
  ClassicCursor c(b);
  MinimalBitmaskType t;
  t.bitmask_flags = type_flag(c);
  c.read(t.header);
  c.list(t.flag_seq, "Insufficient data for flag_seq length");
  return c.finish(std::move(t));
}

template <>
ClassicRead<MinimalBitsetType> read_classic(Bytes b) {
  ClassicCursor c(b);
  MinimalBitsetType t;
  t.bitset_flags = type_flag(c);
  c.list(t.field_seq, "Insufficient data for field_seq length");
  return c.finish(std::move(t));
}

// Complete bodies.

template <>
ClassicRead<CompleteStructType> read_classic(Bytes b) {
  ClassicCursor c(b);
  CompleteStructType t;
  t.struct_flags = type_flag(c);
  c.read(t.header);
  c.list(t.member_seq, "Insufficient data for member_seq length");
  return c.finish(std::move(t));
}

template <>
ClassicRead<CompleteEnumeratedType> read_classic(Bytes b) {
  ClassicCursor c(b);
  CompleteEnumeratedType t;
  t.enum_flags = type_flag(c);
  c.read(t.header);
  c.list(t.literal_seq, "Insufficient data for literal_seq length");
  return c.finish(std::move(t));
}

template <>
ClassicRead<CompleteUnionType> read_classic(Bytes b) {
  ClassicCursor c(b);
  CompleteUnionType t;
  t.union_flags = type_flag(c);
  c.read(t.discriminator);
  c.read(t.header);
  c.list(t.member_seq, "Insufficient data for union member_seq length");
  return c.finish(std::move(t));
}

template <>
ClassicRead<CompleteAliasType> read_classic(Bytes b) {
  ClassicCursor c(b);
  CompleteAliasType t;
  t.alias_flags = type_flag(c);
  c.read(t.header);
  c.read(t.body);
  return c.finish(std::move(t));
}

template <>
ClassicRead<CompleteBitmaskType> read_classic(Bytes b) {
  ClassicCursor c(b);
  CompleteBitmaskType t;
  t.bitmask_flags = type_flag(c);
  c.read(t.header);
  c.list(t.flag_seq, "Insufficient data for flag_seq length");
  return c.finish(std::move(t));
}

template <>
ClassicRead<CompleteBitsetType> read_classic(Bytes b) {
  ClassicCursor c(b);
  CompleteBitsetType t;
  t.bitset_flags = type_flag(c);
  c.read(t.header);
  c.list(t.field_seq, "Insufficient data for field_seq length");
  return c.finish(std::move(t));
}

// Headers.

template <>
ClassicRead<MinimalStructHeader> read_classic(Bytes b) {
  ClassicCursor c(b);
  MinimalStructHeader h;
  if (present(c, "Insufficient data for MinimalStructHeader")) c.read(h.base_type.emplace());
  return c.finish(std::move(h));
}

template <>
ClassicRead<CompleteStructHeader> read_classic(Bytes b) {
  ClassicCursor c(b);
  CompleteStructHeader h;
  if (present(c, "Insufficient data for CompleteStructHeader")) c.read(h.base_type.emplace());
  c.read(h.detail);
  return c.finish(std::move(h));
}

template <>
ClassicRead<CommonEnumeratedHeader> read_classic(Bytes b) {
  ClassicCursor c(b);
  CommonEnumeratedHeader h;
  h.bit_bound = c.u16("Insufficient data for CommonEnumeratedHeader");
  return c.finish(h);
}

template <>
ClassicRead<MinimalEnumeratedHeader> read_classic(Bytes b) {
  ClassicCursor c(b);
  MinimalEnumeratedHeader h;
  c.read(h.common);
  return c.finish(h);
}

template <>
ClassicRead<CompleteEnumeratedHeader> read_classic(Bytes b) {
  ClassicCursor c(b);
  CompleteEnumeratedHeader h;
  c.read(h.common);
  c.read(h.detail);
  return c.finish(std::move(h));
}

// Members, literals, flags and fields.

template <>
ClassicRead<CommonStructMember> read_classic(Bytes b) {
  ClassicCursor c(b);
  CommonStructMember m;
  if (c.need(6, "Insufficient data for CommonStructMember")) {
    m.member_id = c.u32("");
    m.member_flags = MemberFlag{c.u16("")};
  }
  c.read(m.member_type_id);
  return c.finish(std::move(m));
}

template <>
ClassicRead<MinimalStructMember> read_classic(Bytes b) {
  ClassicCursor c(b);
  MinimalStructMember m;
  c.read(m.common);
  m.name_hash = c.u32("Insufficient data for MinimalStructMember name_hash");
  return c.finish(std::move(m));
}

template <>
ClassicRead<CompleteStructMember> read_classic(Bytes b) {
  ClassicCursor c(b);
  CompleteStructMember m;
  c.read(m.common);
  c.read(m.detail);
  return c.finish(std::move(m));
}

template <>
ClassicRead<CommonEnumeratedLiteral> read_classic(Bytes b) {
  ClassicCursor c(b);
  CommonEnumeratedLiteral l;
  if (c.need(5, "Insufficient data for CommonEnumeratedLiteral")) {
    l.value = c.number<std::int32_t>("");
    l.flags = EnumeratedLiteralFlag{c.u8("")};
  }
  return c.finish(l);
}

template <>
ClassicRead<MinimalEnumeratedLiteral> read_classic(Bytes b) {
  ClassicCursor c(b);
  MinimalEnumeratedLiteral l;
  c.read(l.common);
  l.name_hash = c.u32("Insufficient data for MinimalEnumeratedLiteral name_hash");
  return c.finish(l);
}

template <>
ClassicRead<CompleteEnumeratedLiteral> read_classic(Bytes b) {
  ClassicCursor c(b);
  CompleteEnumeratedLiteral l;
  c.read(l.common);
  c.read(l.detail);
  return c.finish(std::move(l));
}

template <>
ClassicRead<CommonDiscriminatorMember> read_classic(Bytes b) {
  ClassicCursor c(b);
  CommonDiscriminatorMember d;
  d.member_flags = MemberFlag{c.u16(kMemberFlag)};
  c.read(d.type_id);
  return c.finish(std::move(d));
}

template <>
ClassicRead<CommonUnionMember> read_classic(Bytes b) {
  ClassicCursor c(b);
  CommonUnionMember m;
  if (c.need(6, "Insufficient data for CommonUnionMember")) {
    m.member_id = c.u32("");
    m.member_flags = MemberFlag{c.u16("")};
  }
  c.read(m.member_type_id);
  const std::uint32_t count = c.u32("Insufficient data for label_seq length");
  if (c.need(std::uint64_t{count} * 4, "Insufficient data for label_seq")) {
    m.label_seq.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) m.label_seq.push_back(c.number<std::int32_t>(""));
  }
  return c.finish(std::move(m));
}

template <>
ClassicRead<MinimalUnionMember> read_classic(Bytes b) {
  ClassicCursor c(b);
  MinimalUnionMember m;
  c.read(m.common);
  m.name_hash = c.u32("Insufficient data for MinimalUnionMember name_hash");
  return c.finish(std::move(m));
}

template <>
ClassicRead<CompleteUnionMember> read_classic(Bytes b) {
  ClassicCursor c(b);
  CompleteUnionMember m;
  c.read(m.common);
  c.read(m.detail);
  return c.finish(std::move(m));
}

template <>
ClassicRead<CommonAliasBody> read_classic(Bytes b) {
  ClassicCursor c(b);
  CommonAliasBody body;
  body.related_flags = MemberFlag{c.u16(kMemberFlag)};
  c.read(body.related_type);
  return c.finish(std::move(body));
}

template <>
ClassicRead<CommonBitflag> read_classic(Bytes b) {
  ClassicCursor c(b);
  CommonBitflag f;
  if (c.need(4, "Insufficient data for CommonBitflag")) {
    f.position = c.u16("");
    f.flags = MemberFlag{c.u16("")};
  }
  return c.finish(f);
}

template <>
ClassicRead<MinimalBitflag> read_classic(Bytes b) {
  ClassicCursor c(b);
  MinimalBitflag f;
  c.read(f.common);
  f.name_hash = c.u32("Insufficient data for MinimalBitflag name_hash");
  return c.finish(f);
}

template <>
ClassicRead<CompleteBitflag> read_classic(Bytes b) {
  ClassicCursor c(b);
  CompleteBitflag f;
  c.read(f.common);
  c.read(f.detail);
  return c.finish(std::move(f));
}

template <>
ClassicRead<CommonBitfield> read_classic(Bytes b) {
  ClassicCursor c(b);
  CommonBitfield f;
  if (c.need(5, "Insufficient data for CommonBitfield")) {
    f.position = c.u16("");
    f.flags = MemberFlag{c.u16("")};
    f.bitcount = c.u8("");
  }
  c.read(f.holder_type);
  return c.finish(std::move(f));
}

template <>
ClassicRead<MinimalBitfield> read_classic(Bytes b) {
  ClassicCursor c(b);
  MinimalBitfield f;
  c.read(f.common);
  f.name_hash = c.u32("Insufficient data for MinimalBitfield name_hash");
  return c.finish(std::move(f));
}

template <>
ClassicRead<CompleteBitfield> read_classic(Bytes b) {
  ClassicCursor c(b);
  CompleteBitfield f;
  c.read(f.common);
  c.read(f.detail);
  return c.finish(std::move(f));
}

// Details and annotations.

template <>
ClassicRead<CompleteTypeDetail> read_classic(Bytes b) {
  ClassicCursor c(b);
  CompleteTypeDetail d;
  d.type_name = c.string("Insufficient data for CompleteTypeDetail",
                         "Insufficient data for CompleteTypeDetail type_name");
  if (present(c, kAnnotationsFlag)) c.read(d.ann_builtin.emplace());
  c.list(d.ann_custom, kCustomCount);
  return c.finish(std::move(d));
}

template <>
ClassicRead<CompleteMemberDetail> read_classic(Bytes b) {
  ClassicCursor c(b);
  CompleteMemberDetail d;
  d.name = c.string("Insufficient data for CompleteMemberDetail",
                    "Insufficient data for CompleteMemberDetail name");
  if (present(c, kAnnotationsFlag)) c.read(d.ann_builtin.emplace());
  c.list(d.ann_custom, kCustomCount);
  return c.finish(std::move(d));
}

template <>
ClassicRead<AppliedBuiltinTypeAnnotations> read_classic(Bytes b) {
  ClassicCursor c(b);
  AppliedBuiltinTypeAnnotations a;
  if (present(c, "Insufficient data for verbatim flag")) {
    a.verbatim = c.u8("Missing verbatim value") != 0;
  }
  if (present(c, "Insufficient data for nested flag")) {
    a.nested = c.u8("Missing nested value") != 0;
  }
  if (present(c, "Insufficient data for data_representation flag")) {
    a.data_representation = c.u16("Missing data_representation value");
  }
  return c.finish(a);
}

template <>
ClassicRead<AppliedBuiltinMemberAnnotations> read_classic(Bytes b) {
  ClassicCursor c(b);
  AppliedBuiltinMemberAnnotations a;
  c.read(a.unit);
  if (present(c, "Insufficient data for min flag")) c.read(a.min.emplace());
  if (present(c, "Insufficient data for max flag")) c.read(a.max.emplace());
  c.read(a.hash_id);
  return c.finish(std::move(a));
}

template <>
ClassicRead<AppliedAnnotation> read_classic(Bytes b) {
  ClassicCursor c(b);
  AppliedAnnotation a;
  c.read(a.annotation_typeid);
  c.list(a.param_seq, "Insufficient data for param_seq length");
  return c.finish(std::move(a));
}

template <>
ClassicRead<AppliedAnnotationParameter> read_classic(Bytes b) {
  ClassicCursor c(b);
  AppliedAnnotationParameter p;
  p.paramname_hash = c.u32("Insufficient data for param name_hash");
  c.read(p.value);
  return c.finish(std::move(p));
}

template <>
ClassicRead<AnnotationParameterValue> read_classic(Bytes b) {
  using Kind = AnnotationParameterValue::Kind;
  using V = AnnotationParameterValue;
  if (b.empty())
    return serialize::deserialization_failure("Empty data for AnnotationParameterValue");
  ClassicCursor c(b);
  const std::uint8_t d = c.u8("");
  V v;
  switch (d) {
    case 1:
      v = V::make<Kind::BooleanValue>(c.u8("Missing boolean value") != 0);
      break;
    case 2:
      v = V::make<Kind::ByteValue>(c.u8("Missing byte value"));
      break;
    case 3:
      v = V::make<Kind::Int16Value>(c.number<std::int16_t>("Missing int16 value"));
      break;
    case 4:
      v = V::make<Kind::Uint16Value>(c.u16("Missing uint16 value"));
      break;
    case 5:
      v = V::make<Kind::Int32Value>(c.number<std::int32_t>("Missing int32 value"));
      break;
    case 6:
      v = V::make<Kind::Uint32Value>(c.u32("Missing uint32 value"));
      break;
    case 7:
      v = V::make<Kind::Int64Value>(c.number<std::int64_t>("Missing int64 value"));
      break;
    case 8:
      v = V::make<Kind::Uint64Value>(c.number<std::uint64_t>("Missing uint64 value"));
      break;
    case 9:
      v = V::make<Kind::Float32Value>(std::bit_cast<float>(c.u32("Missing float32 value")));
      break;
    case 10:
      v = V::make<Kind::Float64Value>(
          std::bit_cast<double>(c.number<std::uint64_t>("Missing float64 value")));
      break;
    case 11:
      v = V::make<Kind::CharValue>(static_cast<char>(c.u8("Missing char value")));
      break;
    case 12:
      v = V::make<Kind::WcharValue>(static_cast<char16_t>(c.u16("Missing wchar value")));
      break;
    case 13:
      v = V::make<Kind::StringValue>(
          c.string("Missing string length", "Insufficient data for string value"));
      break;
    case 14:
      v = V::make<Kind::WstringValue>(
          c.string("Missing string length", "Insufficient data for string value"));
      break;
    case 15:
      v = V::make<Kind::EnumValue>(c.number<std::int32_t>("Missing enum value"));
      break;
    default:
      return serialize::deserialization_failure(
          fmt::format("Unknown AnnotationParameterValue discriminator: 0x{:02X}", d));
  }
  return c.finish(std::move(v));
}

template <>
ClassicRead<std::optional<std::string>> read_classic(Bytes b) {
  ClassicCursor c(b);
  std::optional<std::string> text;
  if (present(c, "Insufficient data for optional string flag")) {
    text = c.string("Insufficient data for string length", "Insufficient data for string");
  }
  return c.finish(std::move(text));
}

}  // namespace zorvane::xtypes
