/*
 * Makes pseudo-random type identifiers and type objects from a seed, for tests that write a value,
 * read it back and compare. A call for an object draws minimal or complete and one of six kinds,
 * then fills the record through small helpers for flags, names, identifiers, annotations and
 * members. The draws all come from one shared engine, so a value depends on the number and order
 * of the draws before it. The canonical mode, fixed at construction, narrows several helpers to
 * values that survive the canonical form unchanged.
 */
#pragma once

// Random type objects for round-trip tests of the byte forms.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "xtypes/type_object.hpp"

namespace zorvane::xtypes::test {

// Fields are drawn within their own ranges but not matched to each other: member ids can repeat,
// name hashes belong to no name, and a header's equivalence kind is independent of the identifier
// beside it. To reach a failing object again, use the same seed and repeat the calls made before
// it.
class TypeObjectGenerator {
 public:
  // `canonical` keeps to what the canonical (hashed) form carries: no builtin type
  // annotations, no flags on enum/bitmask/alias/bitset types, only the default bit on
  // literals, element flags within bits 0-2, no flags on bitflags and bitfields, no unbounded
  // strings (written as bounded strings of 0) and bitfield holders without payload.
  explicit TypeObjectGenerator(std::uint32_t seed, bool canonical = false)
      : rng_(seed), canonical_(canonical) {}

  // The numbers 0 to 5 mean struct, enum, union, alias, bitmask and bitset in both minimal_kind()
  // and complete_kind(). A new kind needs a larger pick here and a case in both, because their
  // default branch takes whatever is not listed.
  TypeObject next() {
    const bool minimal = coin();
    const int kind = pick(6);
    if (minimal) return TypeObject{MinimalTypeObject(minimal_kind(kind))};
    return TypeObject{CompleteTypeObject(complete_kind(kind))};
  }

  // Collections call this again with depth + 1 for their parts. The depth limit is what ends the
  // recursion: callers start at 0, so at most three collections can sit inside one another.
  TypeIdentifier identifier(int depth = 0) {
    using K = TypeIdentifier::Kind;
    static const K kPrimitives[] = {K::Boolean, K::Byte,    K::Int8,     K::Int16,  K::Int32,
                                    K::Int64,   K::Uint8,   K::Uint16,   K::Uint32, K::Uint64,
                                    K::Float32, K::Float64, K::Float128, K::Char8,  K::Char16};
    // Choices 0 to 2 are the leaves: primitive, hash and string. From depth 3 on only these can be
    // drawn; above that, 3 to 8 add the collections.
    const int choice = depth >= 3 ? pick(3) : pick(9);
    switch (choice) {
      case 0:
        return TypeIdentifier(kPrimitives[pick(std::size(kPrimitives))]);
      case 1:
        return hashed();
      case 2:
        // A small bound of 0 is how the canonical form writes the unbounded strings.
        switch (pick(canonical_ ? 4 : 6)) {
          case 0:
            return TypeIdentifier::string8_small(string_bound());
          case 1:
            return TypeIdentifier::string16_small(string_bound());
          case 2:
            return TypeIdentifier::string8_large(word());
          case 3:
            return TypeIdentifier::string16_large(word());
          // This case and the next are out of reach in canonical mode, where pick(4) stops at 3.
          case 4:
            return TypeIdentifier(K::String8);
          default:
            return TypeIdentifier(K::String16);
        }
      case 3:
        return TypeIdentifier::plain_sequence_small(header(), byte(), identifier(depth + 1));
      case 4:
        return TypeIdentifier::plain_sequence_large(header(), word(), identifier(depth + 1));
      case 5: {
        // One to three dimensions, so the list is never empty, though a dimension itself may be 0.
        std::vector<std::uint8_t> dims(1 + pick(3));
        for (auto& d : dims) d = byte();
        return TypeIdentifier::plain_array_small(header(), dims, identifier(depth + 1));
      }
      case 6: {
        std::vector<std::uint32_t> dims(1 + pick(3));
        for (auto& d : dims) d = word();
        return TypeIdentifier::plain_array_large(header(), dims, identifier(depth + 1));
      }
      case 7:
        // A map branches twice, for element and key, so three levels of maps end in at most 2 * 2
        // * 2 = 8 leaves.
        return TypeIdentifier::plain_map_small(header(), byte(), identifier(depth + 1),
                                               element_flags(), identifier(depth + 1));
      default:
        return TypeIdentifier::plain_map_large(header(), word(), identifier(depth + 1),
                                               element_flags(), identifier(depth + 1));
    }
  }

 private:
  bool coin() { return pick(2) == 0; }
  // Uniform over 0 to n - 1. n must be at least 1, because 0 would wrap n - 1 round to the largest
  // size_t.
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  // Drawn as size_t and then narrowed, since the standard does not define uniform_int_distribution
  // for 8-bit types.
  std::uint8_t byte() { return static_cast<std::uint8_t>(pick(256)); }
  // Canonical bounds run from 1 to 255: a 0 would read back as the unbounded string and break
  // equality.
  std::uint8_t string_bound() {
    return canonical_ ? static_cast<std::uint8_t>(1 + pick(255)) : byte();
  }
  std::uint16_t half() { return static_cast<std::uint16_t>(pick(65536)); }
  std::uint32_t word() { return static_cast<std::uint32_t>(rng_()); }
  // Reinterprets the 32 bits as signed, so about half of the results are negative.
  std::int32_t signed_word() { return static_cast<std::int32_t>(rng_()); }

  // Joins zero to three pieces, so the text may be empty. Two of the pieces are UTF-8 sequences of
  // two and four bytes, which makes the byte length differ from the character count.
  std::string text() {
    static const char* kPieces[] = {"a", "member", "\xC3\xA9", "\xF0\x9F\x98\x80", "_x", "Z9"};
    std::string out;
    const std::size_t n = pick(4);
    for (std::size_t i = 0; i < n; ++i) out += kPieces[pick(std::size(kPieces))];
    return out;
  }

  EquivalenceHash hash() {
    EquivalenceHash h;
    for (auto& b : h) b = byte();
    return h;
  }
  TypeIdentifier hashed() {
    return coin() ? TypeIdentifier::minimal(hash()) : TypeIdentifier::complete(hash());
  }
  // In canonical mode the low two bits hold 0 to 2 and bit 2 is free: picks of 2 and 1 give 2 | 4
  // = 6, while 3 and 7 cannot occur. Otherwise all 256 values can.
  CollectionElementFlag element_flags() {
    return CollectionElementFlag{
        static_cast<std::uint8_t>(canonical_ ? pick(3) | (pick(2) << 2) : byte())};
  }
  PlainCollectionHeader header() {
    static const EquivalenceKind kKinds[] = {EquivalenceKind::Minimal, EquivalenceKind::Complete,
                                             EquivalenceKind::Both};
    return {kKinds[pick(3)], element_flags()};
  }
  // The mask clears the low two bits before the rule is put in; without it the random bits could
  // turn the rule into 3. With half() at 0x1237 and a pick of 2 the result is 0x1234 | 2 = 0x1236.
  MemberFlag member_flags() {
    // The try-construct rule is 0 to 2; the remaining bits are free.
    return MemberFlag{static_cast<std::uint16_t>(pick(3) | (half() & 0xFFFC))};
  }
  // Extensibility 3 reads back as final, so the canonical form never holds it.
  TypeFlag type_flags() {
    // The shift binds tighter than the |, so the canonical value is a low part of 0 to 2 plus two
    // free bits above it, at most 2 | 12 = 14. The other mode takes 0 to 15, extensibility 3
    // included.
    return TypeFlag{static_cast<std::uint16_t>(canonical_ ? pick(3) | pick(4) << 2 : pick(16))};
  }
  // For enum, bitmask, alias and bitset types, whose flags the canonical form leaves out.
  TypeFlag other_type_flags() { return canonical_ ? TypeFlag{} : type_flags(); }

  AnnotationParameterValue annotation_value() {
    using V = AnnotationParameterValue;
    using K = V::Kind;
    switch (pick(15)) {
      case 0:
        return V::make<K::BooleanValue>(coin());
      case 1:
        return V::make<K::ByteValue>(byte());
      case 2:
        return V::make<K::Int16Value>(static_cast<std::int16_t>(half()));
      case 3:
        return V::make<K::Uint16Value>(half());
      case 4:
        return V::make<K::Int32Value>(signed_word());
      case 5:
        return V::make<K::Uint32Value>(word());
      case 6:
        // The 32 bits are widened before the shift, so the value can reach 52 bits. It is never
        // negative.
        return V::make<K::Int64Value>(static_cast<std::int64_t>(rng_()) << 20);
      case 7:
        // The high word is widened to 64 bits first; shifting a 32-bit value by 32 would be
        // undefined.
        return V::make<K::Uint64Value>(std::uint64_t{word()} << 32 | word());
      case 8:
        // Eighths from 0 to 124.875, which a float holds exactly.
        return V::make<K::Float32Value>(static_cast<float>(pick(1000)) / 8.0f);
      case 9:
        // Dividing by 3 mostly gives values with no exact binary form, so the whole mantissa has
        // to survive the trip.
        return V::make<K::Float64Value>(static_cast<double>(signed_word()) / 3.0);
      case 10:
        return V::make<K::CharValue>(static_cast<char>('a' + pick(26)));
      case 11:
        // The largest value is 0x20 + 0xCFFF = 0xD01F, below the surrogates that start at 0xD800.
        return V::make<K::WcharValue>(static_cast<char16_t>(0x20 + pick(0xD000)));
      case 12:
        return V::make<K::StringValue>(text());
      case 13:
        return V::make<K::WstringValue>(text());
      default:
        return V::make<K::EnumValue>(signed_word());
    }
  }

  // Zero to two annotations with zero to two parameters each, so empty lists occur at both levels.
  std::vector<AppliedAnnotation> annotations() {
    std::vector<AppliedAnnotation> out(pick(3));
    for (auto& a : out) {
      a.annotation_typeid = hashed();
      a.param_seq.resize(pick(3));
      for (auto& p : a.param_seq) p = {word(), annotation_value()};
    }
    return out;
  }

  // Outside canonical mode the three inner coins can all fail, which leaves a builtin record that
  // is present but empty.
  CompleteTypeDetail type_detail() {
    CompleteTypeDetail d;
    d.type_name = text();
    if (!canonical_ && coin()) {
      AppliedBuiltinTypeAnnotations b;
      // The first coin decides whether the field is present, the second its value, so absent,
      // false and true all occur.
      if (coin()) b.verbatim = coin();
      if (coin()) b.nested = coin();
      if (coin()) b.data_representation = half();
      d.ann_builtin = b;
    }
    d.ann_custom = annotations();
    return d;
  }

  // Unlike type_detail(), this sets builtin annotations in canonical mode too, provided at least
  // one field is present.
  CompleteMemberDetail member_detail() {
    CompleteMemberDetail d;
    d.name = text();
    if (coin()) {
      AppliedBuiltinMemberAnnotations b;
      // An empty text still counts as present, because the check below tests whether the optional
      // holds a value, not what it holds.
      if (coin()) b.unit = text();
      if (coin()) b.min = annotation_value();
      if (coin()) b.max = annotation_value();
      if (coin()) b.hash_id = text();
      // An annotation record with nothing in it is written as absent.
      if (b.unit || b.min || b.max || b.hash_id || !canonical_) d.ann_builtin = b;
    }
    d.ann_custom = annotations();
    return d;
  }

  // Up to three entries, with 0 included so that empty member lists are covered.
  std::size_t count() { return pick(4); }

  CommonStructMember struct_member() { return {word(), member_flags(), identifier()}; }
  CommonUnionMember union_member() {
    CommonUnionMember m{word(), member_flags(), identifier(), {}};
    m.label_seq.resize(pick(3));
    for (auto& l : m.label_seq) l = signed_word();
    return m;
  }
  // Canonical literals carry bit 0 or nothing. Each literal draws for itself, so several in one
  // enum may have the default bit.
  CommonEnumeratedLiteral literal() {
    return {signed_word(),
            EnumeratedLiteralFlag{static_cast<std::uint8_t>(canonical_ ? pick(2) : byte())}};
  }
  MemberFlag flag_flags() { return canonical_ ? MemberFlag{} : member_flags(); }
  CommonBitfield bitfield() {
    // A holder is written by its discriminator alone, so it has to be one without payload.
    using K = TypeIdentifier::Kind;
    static const K kHolders[] = {K::Boolean, K::Byte, K::Uint16, K::Uint32, K::Uint64, K::Int8};
    return {half(), flag_flags(), byte(), TypeIdentifier(kHolders[pick(std::size(kHolders))])};
  }
  // A base is referred to by hash alone, never by a primitive or a collection.
  std::optional<TypeIdentifier> base_type() {
    if (coin()) return std::nullopt;
    return hashed();
  }

  // The word() beside each member fills the name hash; it is random and not computed from a name.
  // The concrete record converts to MinimalTypeObject on return.
  MinimalTypeObject minimal_kind(int kind) {
    switch (kind) {
      case 0: {
        MinimalStructType t{type_flags(), {base_type()}, {}};
        // count() runs once, in the loop's initialiser, so the length is fixed before any member
        // is drawn.
        for (std::size_t i = count(); i > 0; --i) t.member_seq.push_back({struct_member(), word()});
        return t;
      }
      case 1: {
        MinimalEnumeratedType t{other_type_flags(), {{half()}}, {}};
        for (std::size_t i = count(); i > 0; --i) t.literal_seq.push_back({literal(), word()});
        return t;
      }
      case 2: {
        MinimalUnionType t{type_flags(), {member_flags(), identifier()}, {}};
        for (std::size_t i = count(); i > 0; --i) t.member_seq.push_back({union_member(), word()});
        return t;
      }
      case 3:
        return MinimalAliasType{other_type_flags(), {member_flags(), identifier()}};
      case 4: {
        MinimalBitmaskType t{other_type_flags(), {half()}, {}};
        for (std::size_t i = count(); i > 0; --i)
          t.flag_seq.push_back({{half(), flag_flags()}, word()});
        return t;
      }
      default: {
        MinimalBitsetType t{other_type_flags(), {}};
        for (std::size_t i = count(); i > 0; --i) t.field_seq.push_back({bitfield(), word()});
        return t;
      }
    }
  }

  // Uses the numbering of minimal_kind(), but members carry a full detail with name and
  // annotations in place of a name hash.
  CompleteTypeObject complete_kind(int kind) {
    switch (kind) {
      case 0: {
        CompleteStructType t{type_flags(), {base_type(), type_detail()}, {}};
        for (std::size_t i = count(); i > 0; --i) t.add_member({struct_member(), member_detail()});
        return t;
      }
      case 1: {
        CompleteEnumeratedType t{other_type_flags(), {{half()}, type_detail()}, {}};
        for (std::size_t i = count(); i > 0; --i) t.add_literal({literal(), member_detail()});
        return t;
      }
      case 2: {
        CompleteUnionType t{type_flags(), {member_flags(), identifier()}, type_detail(), {}};
        for (std::size_t i = count(); i > 0; --i)
          t.member_seq.push_back({union_member(), member_detail()});
        return t;
      }
      case 3:
        return CompleteAliasType{other_type_flags(), type_detail(), {member_flags(), identifier()}};
      case 4: {
        CompleteBitmaskType t{other_type_flags(), {{half()}, type_detail()}, {}};
        for (std::size_t i = count(); i > 0; --i)
          t.add_flag({{half(), flag_flags()}, member_detail()});
        return t;
      }
      default: {
        CompleteBitsetType t{other_type_flags(), type_detail(), {}};
        for (std::size_t i = count(); i > 0; --i)
          t.field_seq.push_back({bitfield(), member_detail()});
        return t;
      }
    }
  }

  // Each draw advances this state, so adding, removing or moving a draw changes the later objects
  // of a given seed.
  std::mt19937 rng_;
  bool canonical_;
};

}  // namespace zorvane::xtypes::test
