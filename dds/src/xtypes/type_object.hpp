/*
 * Models a data type in memory as plain values that copy deeply and compare field by field. A
 * `TypeObject` nests two variants: the outer one picks the minimal or complete form, the inner one
 * picks one of six kinds. Both forms build their members on the same `Common...` records; a
 * minimal member adds a 32-bit name hash, while a complete one adds the name itself and its
 * annotations. Variant positions carry meaning here, because `index()` is cast straight to an
 * enum, so alternatives and enumerators must change together.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "serialize/cdr/extensibility_kind.hpp"
#include "serialize/error.hpp"
#include "xtypes/type_identifier.hpp"

namespace zorvane::xtypes {

// Flags as held in memory, in the system's own convention; the byte forms convert them.

// Bits 0-1 extensibility (0 final, 1 appendable, 2 mutable, 3 read as final), bit 2 nested,
// bit 3 member ids by hashing.
struct TypeFlag {
  // Several settings share this number: 6 (binary 110) means mutable from bits 0-1 plus nested
  // from bit 2.
  std::uint16_t value = 0;
  // Masks with 3 before choosing, so the nested and hashing bits do not affect the answer: value 5
  // gives 5 & 3 = 1, appendable.
  serialize::cdr::ExtensibilityKind extensibility() const;
  // Compares the raw bits, not their meaning: values 0 and 3 both read as final yet are unequal.
  friend bool operator==(const TypeFlag&, const TypeFlag&) = default;
};

// Bits 0-1 try-construct rule counted from 0, bit 2 external, 3 optional, 4 must understand,
// 5 key, 6 default union member.
struct MemberFlag {
  std::uint16_t value = 0;
  // The constants are masks already shifted into place, to be combined with `|` and tested with
  // `&`: `kMustUnderstand | kKey` is 16 + 32 = 48. The try-construct rule has no mask here and is
  // read as `value & 3`.
  static constexpr std::uint16_t kExternal = 1 << 2;
  static constexpr std::uint16_t kOptional = 1 << 3;
  static constexpr std::uint16_t kMustUnderstand = 1 << 4;
  static constexpr std::uint16_t kKey = 1 << 5;
  static constexpr std::uint16_t kDefault = 1 << 6;
  friend bool operator==(const MemberFlag&, const MemberFlag&) = default;
};

// Bit 0 marks the default literal.
struct EnumeratedLiteralFlag {
  std::uint8_t value = 0;
  friend bool operator==(const EnumeratedLiteralFlag&, const EnumeratedLiteralFlag&) = default;
};

// The first four bytes of the MD5 digest of the name, the first byte most significant.
std::uint32_t name_hash(std::string_view name);

// One annotation value together with its kind. The kind is not stored separately: it is the
// position of the active alternative, so the two cannot disagree.
struct AnnotationParameterValue {
  // The alternatives of `value`, in this order.
  enum class Kind : std::uint8_t {
    BooleanValue,
    ByteValue,
    Int16Value,
    Uint16Value,
    Int32Value,
    Uint32Value,
    Int64Value,
    Uint64Value,
    Float32Value,
    Float64Value,
    CharValue,
    WcharValue,
    StringValue,
    WstringValue,  // held as UTF-8
    EnumValue,
  };
  // `std::string` and `std::int32_t` each appear twice, so access by type does not compile for
  // them; use the position. The classic byte form sends position plus one as its tag
  // (`StringValue` is at 12 and goes as 13), so reordering the list changes the bytes as well as
  // `kind()`.
  std::variant<bool, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t,
               std::int64_t, std::uint64_t, float, double, char, char16_t, std::string, std::string,
               std::int32_t>
      value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  // Constructs by position, since the value's type alone could not tell `Int32Value` from
  // `EnumValue`: `make<Kind::Int32Value>(3)` and `make<Kind::EnumValue>(3)` hold the same number
  // but compare unequal. The argument converts implicitly and may lose bits:
  // `make<Kind::ByteValue>(300)` stores 44.
  template <Kind K, class V>
  static AnnotationParameterValue make(V v) {
    return {decltype(value)(std::in_place_index<static_cast<std::size_t>(K)>, std::move(v))};
  }
  // Different kinds are unequal before their contents are looked at. A float or double NaN is
  // unequal to itself, which also makes any enclosing record, up to the `TypeObject`, unequal to
  // its own copy.
  friend bool operator==(const AnnotationParameterValue&,
                         const AnnotationParameterValue&) = default;
};

struct AppliedAnnotationParameter {
  // A hash stands in for the parameter's name, so the name's text cannot be recovered from this
  // record.
  std::uint32_t paramname_hash = 0;
  AnnotationParameterValue value;
  friend bool operator==(const AppliedAnnotationParameter&,
                         const AppliedAnnotationParameter&) = default;
};

struct AppliedAnnotation {
  TypeIdentifier annotation_typeid;
  // Order counts in comparison: the same parameters listed in another order make an unequal
  // annotation.
  std::vector<AppliedAnnotationParameter> param_seq;
  friend bool operator==(const AppliedAnnotation&, const AppliedAnnotation&) = default;
};

// Each field tells absent from present, so an absent `nested` differs from one that is present and
// false. The classic writer sends a record with no field set as absent, so such a record does not
// come back as an equal value after a round trip.
struct AppliedBuiltinTypeAnnotations {
  std::optional<bool> verbatim;
  std::optional<bool> nested;
  std::optional<std::uint16_t> data_representation;
  friend bool operator==(const AppliedBuiltinTypeAnnotations&,
                         const AppliedBuiltinTypeAnnotations&) = default;
};

struct AppliedBuiltinMemberAnnotations {
  std::optional<std::string> unit;
  // The bounds carry their own kind; nothing here ties it to the member's type or checks that
  // `min` is below `max`.
  std::optional<AnnotationParameterValue> min;
  std::optional<AnnotationParameterValue> max;
  std::optional<std::string> hash_id;
  friend bool operator==(const AppliedBuiltinMemberAnnotations&,
                         const AppliedBuiltinMemberAnnotations&) = default;
};

// The name and annotations of a complete type. Struct and enumerated headers wrap it as `detail`,
// while unions, aliases and bitsets use it directly as their `header`.
struct CompleteTypeDetail {
  std::string type_name;
  std::optional<AppliedBuiltinTypeAnnotations> ann_builtin;
  std::vector<AppliedAnnotation> ann_custom;
  friend bool operator==(const CompleteTypeDetail&, const CompleteTypeDetail&) = default;
};

struct CompleteMemberDetail {
  std::string name;
  std::optional<AppliedBuiltinMemberAnnotations> ann_builtin;
  std::vector<AppliedAnnotation> ann_custom;
  friend bool operator==(const CompleteMemberDetail&, const CompleteMemberDetail&) = default;
};

// Shared records.

struct CommonStructMember {
  std::uint32_t member_id = 0;
  MemberFlag member_flags;
  TypeIdentifier member_type_id;
  friend bool operator==(const CommonStructMember&, const CommonStructMember&) = default;
};

struct CommonUnionMember {
  std::uint32_t member_id = 0;
  MemberFlag member_flags;
  TypeIdentifier member_type_id;
  // The discriminator values that select this member. The default member is marked by `kDefault`
  // in `member_flags`, not by a special label.
  std::vector<std::int32_t> label_seq;
  friend bool operator==(const CommonUnionMember&, const CommonUnionMember&) = default;
};

// Unlike an ordinary member, the discriminator has no id, name or hash.
struct CommonDiscriminatorMember {
  MemberFlag member_flags;
  TypeIdentifier type_id;
  friend bool operator==(const CommonDiscriminatorMember&,
                         const CommonDiscriminatorMember&) = default;
};

struct CommonEnumeratedLiteral {
  std::int32_t value = 0;
  EnumeratedLiteralFlag flags;
  friend bool operator==(const CommonEnumeratedLiteral&, const CommonEnumeratedLiteral&) = default;
};

// Shared by enums and bitmasks, in both forms.
struct CommonEnumeratedHeader {
  std::uint16_t bit_bound = 0;
  friend bool operator==(const CommonEnumeratedHeader&, const CommonEnumeratedHeader&) = default;
};

struct CommonBitflag {
  std::uint16_t position = 0;
  MemberFlag flags;
  friend bool operator==(const CommonBitflag&, const CommonBitflag&) = default;
};

// Describes a run of bits: position 4 with bitcount 3 covers bits 4 to 6. Overlap between fields
// is not checked here.
struct CommonBitfield {
  std::uint16_t position = 0;
  MemberFlag flags;
  std::uint8_t bitcount = 0;
  TypeIdentifier holder_type;
  friend bool operator==(const CommonBitfield&, const CommonBitfield&) = default;
};

struct CommonAliasBody {
  MemberFlag related_flags;
  TypeIdentifier related_type;
  friend bool operator==(const CommonAliasBody&, const CommonAliasBody&) = default;
};

// Minimal kinds.

struct MinimalStructHeader {
  // Empty when there is no base type; the classic form then sends just the presence byte.
  std::optional<TypeIdentifier> base_type;
  friend bool operator==(const MinimalStructHeader&, const MinimalStructHeader&) = default;
};
struct MinimalStructMember {
  CommonStructMember common;
  // Stays 0 until the caller sets it; nothing here derives it from a name. Inside this struct the
  // field hides the free function `name_hash`, which must be qualified to be called.
  std::uint32_t name_hash = 0;
  friend bool operator==(const MinimalStructMember&, const MinimalStructMember&) = default;
};
struct MinimalStructType {
  TypeFlag struct_flags;
  MinimalStructHeader header;
  std::vector<MinimalStructMember> member_seq;
  friend bool operator==(const MinimalStructType&, const MinimalStructType&) = default;
};

struct MinimalEnumeratedHeader {
  CommonEnumeratedHeader common;
  friend bool operator==(const MinimalEnumeratedHeader&, const MinimalEnumeratedHeader&) = default;
};
struct MinimalEnumeratedLiteral {
  CommonEnumeratedLiteral common;
  std::uint32_t name_hash = 0;
  friend bool operator==(const MinimalEnumeratedLiteral&,
                         const MinimalEnumeratedLiteral&) = default;
};
struct MinimalEnumeratedType {
  TypeFlag enum_flags;
  MinimalEnumeratedHeader header;
  std::vector<MinimalEnumeratedLiteral> literal_seq;
  friend bool operator==(const MinimalEnumeratedType&, const MinimalEnumeratedType&) = default;
};

struct MinimalUnionMember {
  CommonUnionMember common;
  std::uint32_t name_hash = 0;
  friend bool operator==(const MinimalUnionMember&, const MinimalUnionMember&) = default;
};
// The minimal form has no header, so a union's own name is not part of it.
struct MinimalUnionType {
  TypeFlag union_flags;
  CommonDiscriminatorMember discriminator;
  std::vector<MinimalUnionMember> member_seq;
  friend bool operator==(const MinimalUnionType&, const MinimalUnionType&) = default;
};

struct MinimalAliasType {
  TypeFlag alias_flags;
  CommonAliasBody body;
  friend bool operator==(const MinimalAliasType&, const MinimalAliasType&) = default;
};

struct MinimalBitflag {
  CommonBitflag common;
  std::uint32_t name_hash = 0;
  friend bool operator==(const MinimalBitflag&, const MinimalBitflag&) = default;
};
struct MinimalBitmaskType {
  TypeFlag bitmask_flags;
  // Uses the common header without the `MinimalEnumeratedHeader` wrapper. The classic bytes are
  // the same either way, since the wrapper adds no field of its own.
  CommonEnumeratedHeader header;
  std::vector<MinimalBitflag> flag_seq;
  friend bool operator==(const MinimalBitmaskType&, const MinimalBitmaskType&) = default;
};

struct MinimalBitfield {
  CommonBitfield common;
  std::uint32_t name_hash = 0;
  friend bool operator==(const MinimalBitfield&, const MinimalBitfield&) = default;
};
struct MinimalBitsetType {
  TypeFlag bitset_flags;
  std::vector<MinimalBitfield> field_seq;
  friend bool operator==(const MinimalBitsetType&, const MinimalBitsetType&) = default;
};

// Complete kinds.

struct CompleteStructHeader {
  std::optional<TypeIdentifier> base_type;
  CompleteTypeDetail detail;
  friend bool operator==(const CompleteStructHeader&, const CompleteStructHeader&) = default;
};
struct CompleteStructMember {
  CommonStructMember common;
  CompleteMemberDetail detail;
  friend bool operator==(const CompleteStructMember&, const CompleteStructMember&) = default;
};
struct CompleteStructType {
  TypeFlag struct_flags;
  CompleteStructHeader header;
  std::vector<CompleteStructMember> member_seq;
  // Appends at the end; nothing is checked or sorted.
  void add_member(CompleteStructMember member) { member_seq.push_back(std::move(member)); }
  friend bool operator==(const CompleteStructType&, const CompleteStructType&) = default;
};

struct CompleteEnumeratedHeader {
  CommonEnumeratedHeader common;
  CompleteTypeDetail detail;
  friend bool operator==(const CompleteEnumeratedHeader&,
                         const CompleteEnumeratedHeader&) = default;
};
struct CompleteEnumeratedLiteral {
  CommonEnumeratedLiteral common;
  CompleteMemberDetail detail;
  friend bool operator==(const CompleteEnumeratedLiteral&,
                         const CompleteEnumeratedLiteral&) = default;
};
struct CompleteEnumeratedType {
  TypeFlag enum_flags;
  CompleteEnumeratedHeader header;
  std::vector<CompleteEnumeratedLiteral> literal_seq;
  // Appends in call order, without checking for repeated values or names. Order matters later, as
  // two enums with the same literals in different order are unequal.
  void add_literal(CompleteEnumeratedLiteral literal) { literal_seq.push_back(std::move(literal)); }
  friend bool operator==(const CompleteEnumeratedType&, const CompleteEnumeratedType&) = default;
};

struct CompleteUnionMember {
  CommonUnionMember common;
  CompleteMemberDetail detail;
  friend bool operator==(const CompleteUnionMember&, const CompleteUnionMember&) = default;
};
struct CompleteUnionType {
  TypeFlag union_flags;
  CommonDiscriminatorMember discriminator;
  // The classic byte order comes from `describe`, not from the order of these declarations, so a
  // new field must be added there too.
  CompleteTypeDetail header;
  std::vector<CompleteUnionMember> member_seq;
  friend bool operator==(const CompleteUnionType&, const CompleteUnionType&) = default;
};

struct CompleteAliasType {
  TypeFlag alias_flags;
  CompleteTypeDetail header;
  CommonAliasBody body;
  friend bool operator==(const CompleteAliasType&, const CompleteAliasType&) = default;
};

struct CompleteBitflag {
  CommonBitflag common;
  CompleteMemberDetail detail;
  friend bool operator==(const CompleteBitflag&, const CompleteBitflag&) = default;
};
struct CompleteBitmaskType {
  TypeFlag bitmask_flags;
  CompleteEnumeratedHeader header;
  std::vector<CompleteBitflag> flag_seq;
  // Appends as given: neither a repeated position nor one beyond the header's `bit_bound` is
  // rejected.
  void add_flag(CompleteBitflag flag) { flag_seq.push_back(std::move(flag)); }
  friend bool operator==(const CompleteBitmaskType&, const CompleteBitmaskType&) = default;
};

struct CompleteBitfield {
  CommonBitfield common;
  CompleteMemberDetail detail;
  friend bool operator==(const CompleteBitfield&, const CompleteBitfield&) = default;
};
struct CompleteBitsetType {
  TypeFlag bitset_flags;
  CompleteTypeDetail header;
  std::vector<CompleteBitfield> field_seq;
  friend bool operator==(const CompleteBitsetType&, const CompleteBitsetType&) = default;
};

// The six kinds, in this order (`Struct`, `Enum`, `Union`, `Alias`, `Bitmask`, `Bitset`).
using MinimalTypeObject = std::variant<MinimalStructType, MinimalEnumeratedType, MinimalUnionType,
                                       MinimalAliasType, MinimalBitmaskType, MinimalBitsetType>;
using CompleteTypeObject =
    std::variant<CompleteStructType, CompleteEnumeratedType, CompleteUnionType, CompleteAliasType,
                 CompleteBitmaskType, CompleteBitsetType>;

// True for the complete form of each of the six kinds.
template <class T>
inline constexpr bool kIsCompleteType =
    std::is_same_v<T, CompleteStructType> || std::is_same_v<T, CompleteEnumeratedType> ||
    std::is_same_v<T, CompleteUnionType> || std::is_same_v<T, CompleteAliasType> ||
    std::is_same_v<T, CompleteBitmaskType> || std::is_same_v<T, CompleteBitsetType>;

// Index of a kind within `MinimalTypeObject` and `CompleteTypeObject`.
enum class TypeKindIndex : std::uint8_t { Struct, Enum, Union, Alias, Bitmask, Bitset };

// One data type, in its minimal or complete form. A plain value: copies copy everything.
struct TypeObject {
  // Outer position 0 is the minimal form and 1 the complete form, which `is_minimal()` relies on.
  // A default-constructed object is therefore a minimal struct with no members.
  std::variant<MinimalTypeObject, CompleteTypeObject> value;

  bool is_minimal() const { return value.index() == 0; }
  EquivalenceKind equivalence_kind() const {
    return is_minimal() ? EquivalenceKind::Minimal : EquivalenceKind::Complete;
  }
  // Visits the outer variant and returns the inner position, which works for both forms because
  // they list their kinds in the same order: a `CompleteBitmaskType` sits at inner position 4,
  // giving `Bitmask`.
  TypeKindIndex kind() const;

  // The classic byte form behind the 4 bytes 00 01 00 00 (the type-object parameter of
  // discovery data): the header, the equivalence-kind byte, the kind byte, the body. Cannot fail.
  std::vector<std::uint8_t> serialize() const;
  // The same without the 4-byte header (the XCDR1 type-object member). Cannot fail.
  std::vector<std::uint8_t> serialize_without_header() const;
  // Reads a type object in the classic form from the start of the bytes; answers it and the
  // number of bytes used, or one failure text.
  static serialize::SerializeResult<std::pair<TypeObject, std::size_t>> deserialize(
      std::span<const std::uint8_t> bytes);

  // A deep comparison that starts with the form, so the minimal and complete objects of one type
  // are never equal.
  friend bool operator==(const TypeObject&, const TypeObject&) = default;
};

}  // namespace zorvane::xtypes
