/*
 * Flattens type-object records into packed bytes, the reverse of the classic reader.
 * `ClassicWriter` passes a record to `classic::describe`, which calls back `field` and `block` for
 * the members in order; nested records recurse, and numbers end in `put`, which appends their
 * bytes. The writer's one piece of state is a reference to the caller's buffer, so output
 * accumulates there in call order. `TypeObject::serialize` and `serialize_without_header` start
 * from a whole object, `write_classic` from a single record.
 */
#include "xtypes/type_object_classic_writer.hpp"

#include <bit>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "serialize/byte_order.hpp"
#include "xtypes/type_object_classic_members_internal.hpp"

namespace zorvane::xtypes {

namespace {

using classic::Number;

// A field added to one of these annotation records has to be added to its `any` as well; otherwise
// a record holding just that field would be written as absent and its value lost.
bool any(const AppliedBuiltinTypeAnnotations& a) {
  return a.verbatim || a.nested || a.data_representation;
}
bool any(const AppliedBuiltinMemberAnnotations& a) { return a.unit || a.min || a.max || a.hash_id; }

// Whether an optional value goes out as present. An all-absent builtin-annotation record goes
// out as absent: the reader could not tell the two apart anyway.
template <class T>
bool present(const std::optional<T>& value) {
  return value.has_value();
}
// Being non-templates, these two are preferred over the template above for the builtin-annotation
// records. A record with nothing in it thus costs a single 0 byte instead of a 1 followed by its
// absent fields.
bool present(const std::optional<AppliedBuiltinTypeAnnotations>& a) { return a && any(*a); }
bool present(const std::optional<AppliedBuiltinMemberAnnotations>& a) { return a && any(*a); }

// The visitor of the record descriptions that appends a record to the bytes; it ignores the
// reader's texts.
class ClassicWriter {
 public:
  explicit ClassicWriter(ClassicBytes& out) : out_(out) {}

  template <class R>
  void field(const R& record) {
    classic::describe(record, *this);
  }
  void field(const TypeIdentifier& id) { id.serialize(out_); }
  // The equivalence-kind byte, then the form.
  void field(const TypeObject& object) {
    // The byte comes from `equivalence_kind()` and the body from the held alternative. They must
    // agree, because the reader picks the form to parse from this byte alone.
    put(static_cast<std::uint8_t>(object.equivalence_kind()));
    std::visit([&](const auto& form) { field(form); }, object.value);
  }
  // `this->` is needed because the parameter `object` hides the member function of that name.
  void field(const MinimalTypeObject& object) { this->object(object); }
  void field(const CompleteTypeObject& object) { this->object(object); }
  void field(const AnnotationParameterValue& value) {
    // Tags start at 1: alternative 0 is written as 1, and the reader subtracts the one again.
    // Reordering the alternatives would therefore change the byte form.
    put(static_cast<std::uint8_t>(value.value.index() + 1));
    std::visit(
        [&](const auto& v) { classic::describe_parameter_value(v, value.value.index(), *this); },
        value.value);
  }

  template <Number T>
  void field(T value, const char*) {
    put(value);
  }
  // The comma fold writes left to right with no padding, so a u32 and a u16 take 6 bytes, the size
  // the reader's `block` checks for.
  template <Number... T>
  void block(const char*, T... values) {
    (put(values), ...);
  }

  // The count includes the closing zero: "abc" becomes 04 00 00 00 61 62 63 00, and an empty
  // string 01 00 00 00 00.
  void field(std::string_view text, const char*, const char*) {
    put(static_cast<std::uint32_t>(text.size() + 1));
    out_.insert(out_.end(), text.begin(), text.end());
    out_.push_back(0);
  }

  template <class T, class... Texts>
  void field(const std::optional<T>& value, const char*, Texts... texts) {
    // Flag and body hang on the same `present` result. Asking `has_value()` for either one could
    // announce a record that does not follow, or the reverse.
    const bool on = present(value);
    put(on);
    if (on) field(*value, texts...);
  }

  template <class R>
  void field(const std::vector<R>& records, const char*) {
    put(static_cast<std::uint32_t>(records.size()));
    for (const R& record : records) field(record);
  }
  // Takes two texts where the record list takes one, matching the reader, which has separate
  // messages for a short count and short contents.
  template <Number T>
  void field(const std::vector<T>& numbers, const char*, const char*) {
    put(static_cast<std::uint32_t>(numbers.size()));
    for (T n : numbers) put(n);
  }

 private:
  template <class Object>
  void object(const Object& object) {
    // Maps the variant index to its kind byte; the reader searches the same table for the way
    // back, so its order must follow the alternatives of both the minimal and the complete form.
    put(static_cast<std::uint8_t>(classic::kKinds[object.index()]));
    std::visit([&](const auto& type) { field(type); }, object);
  }

  // Little-endian; bool as 1 or 0.
  template <Number T>
  void put(T value) {
    if constexpr (std::is_same_v<T, bool>) {
      out_.push_back(value ? 1 : 0);
    } else {
      // Going through the unsigned type of equal width lets signed and floating-point values be
      // shifted as plain bits, whatever the host's byte order. An int16 of -2 has the bits 0xFFFE
      // and goes out as FE FF.
      const auto bits = std::bit_cast<typename serialize::UintOfWidth<sizeof(T)>::type>(value);
      for (std::size_t i = 0; i < sizeof(T); ++i) {
        out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
      }
    }
  }

  // Not owned: the buffer must outlive the writer. The writers made here are temporaries that end
  // with their statement.
  ClassicBytes& out_;
};

ClassicBytes whole(const TypeObject& object, bool header) {
  ClassicBytes out;
  // The header is a fixed prefix outside the record. As fields are not aligned, the bytes after it
  // are identical with and without it.
  if (header) out = {0x00, 0x01, 0x00, 0x00};
  ClassicWriter(out).field(object);
  return out;
}

}  // namespace

template <class T>
void write_classic(const T& record, ClassicBytes& out) {
  ClassicWriter(out).field(record);
}

std::vector<std::uint8_t> TypeObject::serialize() const { return whole(*this, true); }
std::vector<std::uint8_t> TypeObject::serialize_without_header() const {
  return whole(*this, false);
}

// The records, from the type objects down to the annotation values.
template void write_classic(const MinimalTypeObject&, ClassicBytes&);
// This list has to keep pace with the instantiations in the reader, so that a record which can be
// written can also be read back. `TypeObject` is not listed because it goes through `whole`.
template void write_classic(const CompleteTypeObject&, ClassicBytes&);
template void write_classic(const MinimalStructType&, ClassicBytes&);
template void write_classic(const MinimalEnumeratedType&, ClassicBytes&);
template void write_classic(const MinimalUnionType&, ClassicBytes&);
template void write_classic(const MinimalAliasType&, ClassicBytes&);
template void write_classic(const MinimalBitmaskType&, ClassicBytes&);
template void write_classic(const MinimalBitsetType&, ClassicBytes&);
template void write_classic(const CompleteStructType&, ClassicBytes&);
template void write_classic(const CompleteEnumeratedType&, ClassicBytes&);
template void write_classic(const CompleteUnionType&, ClassicBytes&);
template void write_classic(const CompleteAliasType&, ClassicBytes&);
template void write_classic(const CompleteBitmaskType&, ClassicBytes&);
template void write_classic(const CompleteBitsetType&, ClassicBytes&);
template void write_classic(const MinimalStructHeader&, ClassicBytes&);
template void write_classic(const CompleteStructHeader&, ClassicBytes&);
template void write_classic(const CommonEnumeratedHeader&, ClassicBytes&);
template void write_classic(const MinimalEnumeratedHeader&, ClassicBytes&);
template void write_classic(const CompleteEnumeratedHeader&, ClassicBytes&);
template void write_classic(const CommonStructMember&, ClassicBytes&);
template void write_classic(const MinimalStructMember&, ClassicBytes&);
template void write_classic(const CompleteStructMember&, ClassicBytes&);
template void write_classic(const CommonEnumeratedLiteral&, ClassicBytes&);
template void write_classic(const MinimalEnumeratedLiteral&, ClassicBytes&);
template void write_classic(const CompleteEnumeratedLiteral&, ClassicBytes&);
template void write_classic(const CommonDiscriminatorMember&, ClassicBytes&);
template void write_classic(const CommonUnionMember&, ClassicBytes&);
template void write_classic(const MinimalUnionMember&, ClassicBytes&);
template void write_classic(const CompleteUnionMember&, ClassicBytes&);
template void write_classic(const CommonAliasBody&, ClassicBytes&);
template void write_classic(const CommonBitflag&, ClassicBytes&);
template void write_classic(const MinimalBitflag&, ClassicBytes&);
template void write_classic(const CompleteBitflag&, ClassicBytes&);
template void write_classic(const CommonBitfield&, ClassicBytes&);
template void write_classic(const MinimalBitfield&, ClassicBytes&);
template void write_classic(const CompleteBitfield&, ClassicBytes&);
template void write_classic(const CompleteTypeDetail&, ClassicBytes&);
template void write_classic(const CompleteMemberDetail&, ClassicBytes&);
template void write_classic(const AppliedBuiltinTypeAnnotations&, ClassicBytes&);
template void write_classic(const AppliedBuiltinMemberAnnotations&, ClassicBytes&);
template void write_classic(const AppliedAnnotation&, ClassicBytes&);
template void write_classic(const AppliedAnnotationParameter&, ClassicBytes&);
template void write_classic(const AnnotationParameterValue&, ClassicBytes&);
template void write_classic(const std::optional<std::string>&, ClassicBytes&);

}  // namespace zorvane::xtypes
