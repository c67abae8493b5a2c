/*
 * Rebuilds type-object records from packed bytes. `read_classic` sets a `ClassicReader` over the
 * bytes and passes it a default-constructed record. `field` hands that record to
 * `classic::describe`, which calls back into `field` and `block` for its members in byte order,
 * recursing into nested records. The calls share one sticky cursor holding the position and the
 * first error, so `finish` alone decides between record and error. The writer is driven by the
 * same descriptions, which keeps both directions in step.
 */
#include "xtypes/type_object_classic_reader.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "common/utf.hpp"
#include "serialize/byte_cursor.hpp"
#include "xtypes/type_object_classic_members_internal.hpp"

namespace zorvane::xtypes {

namespace {

using Bytes = std::span<const std::uint8_t>;

using classic::Number;

// Makes alternative `index` of `variant` the held one and calls f(alternative, index); false
// when there is no such alternative.
template <std::size_t... I, class Variant, class F>
bool emplace_alternative(Variant& variant, std::size_t index, F f, std::index_sequence<I...>) {
  // The fold stops at the first match: index 2 tests 0, 1 and 2, emplaces alternative 2 and skips
  // the rest. True means that an alternative was chosen, not that `f` read it successfully; a
  // failed read shows up in the cursor.
  return ((index == I && (f(variant.template emplace<I>(), I), true)) || ...);
}
template <class Variant, class F>
bool emplace_alternative(Variant& variant, std::size_t index, F f) {
  return emplace_alternative(variant, index, f,
                             std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// The visitor of the record descriptions that fills a record from the bytes, in place, over a
// sticky cursor that keeps the first failed check. After a failure every field is left as it
// is, so a record is read in full and the outcome asked for once at the end.
class ClassicReader {
 public:
  explicit ClassicReader(Bytes bytes) : cursor_(serialize::ByteCursor(bytes, true)) {}

  template <class R>
  void field(R& out) {
    if (ok()) classic::describe(out, *this);
  }
  // Identifiers have their own parser, which sees the bytes from the current position on and
  // answers a length relative to that point. Hence the addition: at position 10 with 15 bytes
  // used, the cursor moves to 25.
  void field(TypeIdentifier& out) {
    if (!ok()) return;
    auto read = TypeIdentifier::deserialize(cursor_.cursor().data().subspan(cursor_.pos()));
    if (!read) return cursor_.fail(std::move(read.error()));
    out = std::move(read->first);
    cursor_.cursor().set_pos(cursor_.pos() + read->second);
  }
  // The equivalence-kind byte, then the form it names.
  void field(TypeObject& out) {
    if (!ok()) return;
    // `number` makes no bounds check of its own, so the empty case has to be caught before the
    // kind byte is read.
    if (cursor_.remaining() == 0) return fail("Empty data for TypeObject");
    const auto kind = number<std::uint8_t>();
    if (kind == static_cast<std::uint8_t>(EquivalenceKind::Minimal)) {
      field(out.value.emplace<MinimalTypeObject>());
    } else if (kind == static_cast<std::uint8_t>(EquivalenceKind::Complete)) {
      field(out.value.emplace<CompleteTypeObject>());
    } else {
      fail(fmt::format("Unknown TypeObject kind: 0x{:02X}", kind));
    }
  }
  void field(MinimalTypeObject& out) { object(out, "MinimalTypeObject"); }
  void field(CompleteTypeObject& out) { object(out, "CompleteTypeObject"); }
  void field(AnnotationParameterValue& out) {
    if (!ok()) return;
    if (cursor_.remaining() == 0) return fail("Empty data for AnnotationParameterValue");
    const auto tag = number<std::uint8_t>();
    // The callback receives the index as well as the value because `describe_parameter_value`
    // takes both; the index is the tag less one, so tag 1 fills alternative 0.
    auto read_value = [&](auto& value, std::size_t index) {
      classic::describe_parameter_value(value, index, *this);
    };
    // Tag 0 wraps to an index past the end.
    if (!emplace_alternative(out.value, std::size_t{tag} - 1, read_value)) {
      fail(fmt::format("Unknown AnnotationParameterValue discriminator: 0x{:02X}", tag));
    }
  }

  // On a shortfall `out` keeps its old value. The overloads below rely on this: their counts and
  // flags start at 0 and stay 0 when the read fails.
  template <Number T>
  void field(T& out, const char* text) {
    if (need(sizeof(T), text)) out = number<T>();
  }
  // One check covers the whole group, so a shortfall gives a single text and assigns none of the
  // fields. A u32 with a u16 needs 6 bytes at once; the comma fold then reads them left to right.
  template <Number... T>
  void block(const char* text, T&... out) {
    if (need((sizeof(T) + ...), text)) ((out = number<T>()), ...);
  }

  // The count includes the final byte: a count of 5 consumes 5 bytes and decodes 4. A count of 0
  // consumes nothing further and must leave early, as `count - 1` would wrap.
  void field(std::string& out, const char* count_text, const char* text) {
    std::uint32_t count = 0;
    field(count, count_text);
    if (count == 0 || !need(count, text)) return;
    const Bytes raw = cursor_.take(count)->first(count - 1);
    // Malformed sequences become U+FFFD, one per byte.
    out = common::lossy_utf8({reinterpret_cast<const char*>(raw.data()), raw.size()});
  }

  template <class T, class... Texts>
  void field(std::optional<T>& out, const char* flag_text, Texts... texts) {
    std::uint8_t flag = 0;
    field(flag, flag_text);
    // The value is emplaced before it is read, so a failure inside it leaves a partly filled
    // optional, which `finish` then discards with the record.
    if (flag != 0) field(out.emplace(), texts...);
  }

  template <class R>
  void field(std::vector<R>& out, const char* count_text) {
    std::uint32_t count = 0;
    field(count, count_text);
    // Testing `ok()` on each pass ends the loop at the first element that fails, however large the
    // count claims to be.
    for (std::uint32_t i = 0; i < count && ok(); ++i) field(out.emplace_back());
  }
  template <Number T>
  void field(std::vector<T>& out, const char* count_text, const char* text) {
    std::uint32_t count = 0;
    field(count, count_text);
    // The product is taken in 64 bits. With 4-byte numbers a count of 0x40000000 would wrap to 0
    // in 32 bits and pass the check. Once it passes, the count is bounded by the bytes present, so
    // `reserve` can use it.
    if (!need(std::uint64_t{count} * sizeof(T), text)) return;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(number<T>());
  }

  template <class T>
  ClassicRead<T> finish(T record) {
    if (!ok()) return tl::unexpected(cursor_.error());
    return std::pair(std::move(record), cursor_.pos());
  }

 private:
  // The position of the kind byte in `classic::kKinds` doubles as the variant index, so the table
  // must list the kinds in the order of the alternatives. An unlisted kind gives the table's
  // length, which must not be a valid index if it is to be reported as unsupported.
  template <class Object>
  void object(Object& out, const char* form) {
    if (!ok()) return;
    if (cursor_.remaining() == 0) return fail(fmt::format("Empty data for {}", form));
    const auto kind = number<std::uint8_t>();
    const auto at = static_cast<std::size_t>(
        std::ranges::find(classic::kKinds, classic::Kind{kind}) - classic::kKinds);
    if (!emplace_alternative(out, at, [&](auto& type, std::size_t) { field(type); })) {
      fail(fmt::format("Unsupported {} kind: 0x{:02X}", form, kind));
    }
  }

  bool ok() const { return cursor_.ok(); }

  // True when n more bytes remain; records `text` otherwise.
  bool need(std::uint64_t n, const char* text) {
    if (!ok()) return false;
    if (cursor_.fits(n, 1)) return true;
    fail(text);
    return false;
  }

  // The next number, whose bytes are known to be there.
  template <class T>
  T number() {
    // A bool is read as a byte and compared with zero, since a byte such as 2 is not a valid bool
    // representation.
    if constexpr (std::is_same_v<T, bool>) {
      return number<std::uint8_t>() != 0;
    } else {
      T value{};
      cursor_.cursor().read_to(value);
      return value;
    }
  }

  void fail(std::string text) {
    cursor_.fail(serialize::SerializeError::deserialization(std::move(text)));
  }

  serialize::StickyCursor cursor_;
};

}  // namespace

template <class T>
ClassicRead<T> read_classic(Bytes bytes) {
  ClassicReader reader(bytes);
  T record;
  reader.field(record);
  return reader.finish(std::move(record));
}

// The first byte must be the equivalence kind, so the four bytes that `serialize` puts in front
// have to be removed beforehand. Trailing bytes are no error; the returned length tells where they
// begin.
serialize::SerializeResult<std::pair<TypeObject, std::size_t>> TypeObject::deserialize(
    std::span<const std::uint8_t> bytes) {
  return read_classic<TypeObject>(bytes);
}

// The records, from the type objects down to the annotation values.
template ClassicRead<MinimalTypeObject> read_classic(Bytes);
// The template body is visible in this source file alone, so a record type used elsewhere needs a
// line here or the program will not link.
template ClassicRead<CompleteTypeObject> read_classic(Bytes);
template ClassicRead<MinimalStructType> read_classic(Bytes);
template ClassicRead<MinimalEnumeratedType> read_classic(Bytes);
template ClassicRead<MinimalUnionType> read_classic(Bytes);
template ClassicRead<MinimalAliasType> read_classic(Bytes);
template ClassicRead<MinimalBitmaskType> read_classic(Bytes);
template ClassicRead<MinimalBitsetType> read_classic(Bytes);
template ClassicRead<CompleteStructType> read_classic(Bytes);
template ClassicRead<CompleteEnumeratedType> read_classic(Bytes);
template ClassicRead<CompleteUnionType> read_classic(Bytes);
template ClassicRead<CompleteAliasType> read_classic(Bytes);
template ClassicRead<CompleteBitmaskType> read_classic(Bytes);
template ClassicRead<CompleteBitsetType> read_classic(Bytes);
template ClassicRead<MinimalStructHeader> read_classic(Bytes);
template ClassicRead<CompleteStructHeader> read_classic(Bytes);
template ClassicRead<CommonEnumeratedHeader> read_classic(Bytes);
template ClassicRead<MinimalEnumeratedHeader> read_classic(Bytes);
template ClassicRead<CompleteEnumeratedHeader> read_classic(Bytes);
template ClassicRead<CommonStructMember> read_classic(Bytes);
template ClassicRead<MinimalStructMember> read_classic(Bytes);
template ClassicRead<CompleteStructMember> read_classic(Bytes);
template ClassicRead<CommonEnumeratedLiteral> read_classic(Bytes);
template ClassicRead<MinimalEnumeratedLiteral> read_classic(Bytes);
template ClassicRead<CompleteEnumeratedLiteral> read_classic(Bytes);
template ClassicRead<CommonDiscriminatorMember> read_classic(Bytes);
template ClassicRead<CommonUnionMember> read_classic(Bytes);
template ClassicRead<MinimalUnionMember> read_classic(Bytes);
template ClassicRead<CompleteUnionMember> read_classic(Bytes);
template ClassicRead<CommonAliasBody> read_classic(Bytes);
template ClassicRead<CommonBitflag> read_classic(Bytes);
template ClassicRead<MinimalBitflag> read_classic(Bytes);
template ClassicRead<CompleteBitflag> read_classic(Bytes);
template ClassicRead<CommonBitfield> read_classic(Bytes);
template ClassicRead<MinimalBitfield> read_classic(Bytes);
template ClassicRead<CompleteBitfield> read_classic(Bytes);
template ClassicRead<CompleteTypeDetail> read_classic(Bytes);
template ClassicRead<CompleteMemberDetail> read_classic(Bytes);
template ClassicRead<AppliedBuiltinTypeAnnotations> read_classic(Bytes);
template ClassicRead<AppliedBuiltinMemberAnnotations> read_classic(Bytes);
template ClassicRead<AppliedAnnotation> read_classic(Bytes);
template ClassicRead<AppliedAnnotationParameter> read_classic(Bytes);
template ClassicRead<AnnotationParameterValue> read_classic(Bytes);
template ClassicRead<std::optional<std::string>> read_classic(Bytes);

}  // namespace zorvane::xtypes
