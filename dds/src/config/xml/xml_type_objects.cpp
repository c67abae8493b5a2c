/*
 * Turns parsed type definitions into complete type objects, and uses of types into type
 * identifiers. build_type_objects walks the definitions in order, passes over typedefs, and has
 * build pick the builder for each kind; the first error ends the batch and nothing is returned for
 * the definitions before it. Struct and union builders share one XmlIdentifiers, which caches
 * collection identifiers by shape and refers to a definition of the batch by a token that holds
 * its index, so a type can refer to one that is built later. Enumerator labels must have become
 * numbers before this step.
 */
#include "config/xml/xml_type_objects.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <unordered_set>

#include "config/xml/xml_type_checks.hpp"
#include "xtypes/md5.hpp"
#include "xtypes/own_types.hpp"

namespace zorvane::config::xml {

using infrastructure::DdsResult;
using infrastructure::fail_with;
using xtypes::MemberFlag;
using xtypes::TypeIdentifier;
using Kind = TypeIdentifier::Kind;

// The table is indexed by the enumerator's value, so its order must follow XmlPrimitive: Int32 is
// 4 and finds the fifth entry. A kind added to the enumeration needs its entry at the same place.
TypeIdentifier primitive_identifier(XmlPrimitive primitive) {
  static constexpr Kind kKinds[] = {Kind::Boolean,  Kind::Byte,   Kind::Int8,    Kind::Int16,
                                    Kind::Int32,    Kind::Int64,  Kind::Uint8,   Kind::Uint16,
                                    Kind::Uint32,   Kind::Uint64, Kind::Float32, Kind::Float64,
                                    Kind::Float128, Kind::Char8,  Kind::Char16};
  return TypeIdentifier(kKinds[static_cast<std::size_t>(primitive)]);
}

std::optional<TypeIdentifier> primitive_identifier_by_name(std::string_view spelling) {
  if (const auto primitive = primitive_by_spelling(spelling))
    return primitive_identifier(*primitive);
  return std::nullopt;
}

namespace {

// The first bound that no longer fits one byte: 255 takes a small form, 256 a large one.
constexpr std::uint32_t kSmallBound = 256;
// The bytes of a definition token after its index.
constexpr std::uint8_t kTokenFill = 0xD5;

// 0 stands for unbounded and cannot clash with a real bound, which is at least 1. An unbounded
// collection therefore takes the small form.
std::uint32_t bound_of(const XmlBound& bound) { return bound.count.value_or(0); }

TypeIdentifier string_identifier(const XmlBound& bound, bool wide) {
  if (!bound.count) return TypeIdentifier(wide ? Kind::String16 : Kind::String8);
  const std::uint32_t n = *bound.count;
  if (n < kSmallBound) {
    const auto small = static_cast<std::uint8_t>(n);
    return wide ? TypeIdentifier::string16_small(small) : TypeIdentifier::string8_small(small);
  }
  return wide ? TypeIdentifier::string16_large(n) : TypeIdentifier::string8_large(n);
}

}  // namespace

// Sequences and arrays pass no key, so their element's kind is taken. A map with a key of kind
// Both also takes its element's, as such a key adds no dependence of its own.
xtypes::PlainCollectionHeader collection_header(const TypeIdentifier& element,
                                                const TypeIdentifier* key) {
  xtypes::PlainCollectionHeader header;
  // A map takes its key's kind unless that depends on nothing.
  header.equiv_kind = key != nullptr && key->equivalence_kind() != xtypes::EquivalenceKind::Both
                          ? key->equivalence_kind()
                          : element.equivalence_kind();
  return header;
}

namespace {

// A shape key in place: most shapes are a few bytes, and a longer one (long names, many
// dimensions) is built again in a string.
class FixedKey {
 public:
  // A piece that does not fit is dropped whole, yet a shorter one after it may still go in, so the
  // view means nothing once full is set. Exactly 128 bytes still fit.
  void push_back(char c) {
    if (size_ < data_.size()) {
      data_[size_++] = c;
    } else {
      full_ = true;
    }
  }
  void append(const char* text, std::size_t n) {
    if (n <= data_.size() - size_) {
      std::memcpy(data_.data() + size_, text, n);
      size_ += n;
    } else {
      full_ = true;
    }
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  bool full() const { return full_; }
  std::string_view view() const { return {data_.data(), size_}; }

 private:
  std::array<char, 128> data_;
  std::size_t size_ = 0;
  bool full_ = false;
};

template <class Key>
void append_word(Key& key, std::uint32_t word) {
  key.append(reinterpret_cast<const char*>(&word), sizeof word);
}

template <class Key>
void append_bound(Key& key, const XmlBound& bound) {
  key.push_back(bound.count ? 1 : 0);
  append_word(key, bound.count.value_or(0));
}

// Appends the type's whole shape: types of equal keys give equal identifiers. Names are held
// with their length, so that no two shapes give one key.
template <class Key>
void shape_key(const XmlTypeSpec& type, Key& key) {
  // The index tells how to read what follows. A sequence of Int32 bounded by 10 gives 3, then 1
  // and the word 10, then 0 and 4 for the element: eight bytes in all.
  key.push_back(static_cast<char>(type.value.index()));
  if (const auto* p = std::get_if<XmlPrimitive>(&type.value)) {
    key.push_back(static_cast<char>(*p));
  } else if (const auto* s = std::get_if<XmlStringSpec>(&type.value)) {
    append_bound(key, s->bound);
  } else if (const auto* w = std::get_if<XmlWStringSpec>(&type.value)) {
    append_bound(key, w->bound);
  } else if (const auto* n = std::get_if<XmlNamedSpec>(&type.value)) {
    // The qualified name is used, so one type written as Point and as A::Point gives one key.
    const std::string_view name = n->qualified_name();
    append_word(key, static_cast<std::uint32_t>(name.size()));
    key.append(name);
  } else if (const auto* q = std::get_if<XmlSequenceSpec>(&type.value)) {
    append_bound(key, q->bound);
    shape_key(*q->element, key);
  } else if (const auto* a = std::get_if<XmlArraySpec>(&type.value)) {
    append_word(key, static_cast<std::uint32_t>(a->dimensions.size()));
    for (std::uint32_t d : a->dimensions) append_word(key, d);
    shape_key(*a->element, key);
  } else {
    const auto& m = std::get<XmlMapSpec>(type.value);
    append_bound(key, m.bound);
    shape_key(*m.key, key);
    shape_key(*m.value, key);
  }
}

}  // namespace

// Caches collections only: other types go straight to built. The key is made in place first and,
// if it does not fit, again in the member string, whose storage is reused from call to call.
TypeIdentifier XmlIdentifiers::of(const XmlTypeSpec& type) {
  switch (type.kind()) {
    case XmlTypeSpec::Kind::Sequence:
    case XmlTypeSpec::Kind::Array:
    case XmlTypeSpec::Kind::Map:
      break;
    default:
      return built(type);
  }
  // Members of one shape recur across a document's types; a lookup costs less than the
  // identifier's parts.
  FixedKey fixed;
  shape_key(type, fixed);
  std::string_view key = fixed.view();
  if (fixed.full()) {
    key_.clear();
    shape_key(type, key_);
    key = key_;
  }
  if (const auto found = collections_.find(key); found != collections_.end()) {
    return found->second;
  }
  // The key may still be a view of key_ here. This holds because built calls itself for the inner
  // types and not this method, which would write key_ anew.
  TypeIdentifier id = built(type);
  // The map needs a string of its own: the view ends with this call or with the next long key.
  collections_.emplace(std::string(key), id);
  return id;
}

TypeIdentifier XmlIdentifiers::built(const XmlTypeSpec& type) {
  // Recursion follows the nesting, which the checks bound.
  if (const auto* p = std::get_if<XmlPrimitive>(&type.value)) return primitive_identifier(*p);
  if (const auto* s = std::get_if<XmlStringSpec>(&type.value))
    return string_identifier(s->bound, false);
  if (const auto* w = std::get_if<XmlWStringSpec>(&type.value))
    return string_identifier(w->bound, true);
  if (const auto* n = std::get_if<XmlNamedSpec>(&type.value)) return placeholder(*n);
  if (const auto* q = std::get_if<XmlSequenceSpec>(&type.value)) {
    // The element comes first: the header reads its equivalence kind, and the element is moved
    // away afterwards.
    TypeIdentifier element = built(*q->element);
    const auto header = collection_header(element);
    const std::uint32_t bound = bound_of(q->bound);
    if (bound < kSmallBound) {
      return TypeIdentifier::plain_sequence_small(header, static_cast<std::uint8_t>(bound),
                                                  std::move(element));
    }
    return TypeIdentifier::plain_sequence_large(header, bound, std::move(element));
  }
  if (const auto* a = std::get_if<XmlArraySpec>(&type.value)) {
    TypeIdentifier element = built(*a->element);
    const auto header = collection_header(element);
    // One dimension decides for all: 3 by 200 takes the small form, 3 by 300 the large one, for
    // both dimensions.
    if (std::all_of(a->dimensions.begin(), a->dimensions.end(),
                    [](std::uint32_t d) { return d < kSmallBound; })) {
      std::vector<std::uint8_t> small(a->dimensions.begin(), a->dimensions.end());
      return TypeIdentifier::plain_array_small(header, std::move(small), std::move(element));
    }
    return TypeIdentifier::plain_array_large(header, a->dimensions, std::move(element));
  }
  const auto& m = std::get<XmlMapSpec>(type.value);
  TypeIdentifier key = built(*m.key);
  TypeIdentifier element = built(*m.value);
  const auto header = collection_header(element, &key);
  const std::uint32_t bound = bound_of(m.bound);
  if (bound < kSmallBound) {
    return TypeIdentifier::plain_map_small(header, static_cast<std::uint8_t>(bound),
                                           std::move(element), {}, std::move(key));
  }
  return TypeIdentifier::plain_map_large(header, bound, std::move(element), {}, std::move(key));
}

// Finds or makes the placeholder for a name that comes without an index, as a struct's base does.
// A name of the batch gets that definition's token, any other an identifier made from the name.
const TypeIdentifier& XmlIdentifiers::placeholder(std::string_view name) {
  auto [at, added] = placeholders_.try_emplace(name);
  if (added) {
    // The index by name is built at the first new name and kept, so a batch without one does not
    // pay for it. Of two definitions with one name the first is kept.
    if (!names_indexed_) {
      names_indexed_ = true;
      for (std::size_t i = 0; i < defs_.size(); ++i) {
        if (defs_[i].kind() != XmlTypeDefinition::Kind::Typedef) {
          definition_by_name_.try_emplace(defs_[i].name(), i);
        }
      }
    }
    const auto def = definition_by_name_.find(name);
    at->second = def != definition_by_name_.end() ? definition_placeholder(def->second)
                                                  : xtypes::type_name_identifier(name);
  }
  return at->second;
}

// The index must be below the batch's size. The slot is filled at the first call and later calls
// return it, so all references to one definition share one placeholder.
const TypeIdentifier& XmlIdentifiers::definition_placeholder(std::size_t index) {
  auto& slot = by_definition_[index];
  if (slot) return *slot;
  // A typedef is no type of the batch: its name stays a name.
  if (defs_[index].kind() == XmlTypeDefinition::Kind::Typedef) {
    slot = xtypes::type_name_identifier(defs_[index].name());
    return *slot;
  }
  // Registration finds the definition by this token and digests the name only if the token is
  // still there once the type's references are resolved.
  xtypes::EquivalenceHash token;
  // Filled whole first, then the first four bytes are overwritten with the index. For index 5 on a
  // little-endian machine the token is 05 00 00 00 followed by D5 bytes; different indexes thus
  // give different tokens.
  token.fill(kTokenFill);
  const auto word = static_cast<std::uint32_t>(index);
  std::memcpy(token.data(), &word, sizeof word);
  slot = TypeIdentifier::minimal(token);
  return *slot;
}

// An unresolved reference holds kNotInDocument, the largest 32-bit value, so it fails the range
// test and goes by its name.
const TypeIdentifier& XmlIdentifiers::placeholder(const XmlNamedSpec& named) {
  // The checks qualified the name to that definition's own, so both give one placeholder.
  if (named.definition < defs_.size()) return definition_placeholder(named.definition);
  return placeholder(named.qualified_name());
}

TypeIdentifier type_spec_to_identifier(const XmlTypeSpec& spec) {
  return XmlIdentifiers().of(spec);
}

// Takes the first four digest bytes as a little-endian number on every machine, then clears the
// top four bits: a digest starting 78 56 34 F2 gives 0xF2345678 and the id 0x02345678. Ids set by
// hand have the same upper limit, 0x0FFFFFFF.
std::uint32_t hashed_member_id(std::string_view text) {
  const xtypes::Md5Digest digest = xtypes::md5(text);
  const std::uint32_t low =
      static_cast<std::uint32_t>(digest[0]) | static_cast<std::uint32_t>(digest[1]) << 8 |
      static_cast<std::uint32_t>(digest[2]) << 16 | static_cast<std::uint32_t>(digest[3]) << 24;
  return low & 0x0FFFFFFFu;
}

namespace {

// Repeats among the names, ids, labels or positions of one definition. Definitions are mostly
// short: a scan of the earlier entries, held in place, costs less than an allocation, so only
// long ones take a set. The values (names as views into the definitions) outlive the finder.
template <class T>
class RepeatFinder {
 public:
  explicit RepeatFinder(std::size_t count) : scan_(count <= kScanLimit) {
    if (!scan_) set_.reserve(count);
  }
  // False when the value came before.
  bool insert(T value) {
    if (!scan_) return set_.insert(value).second;
    for (std::size_t i = 0; i < count_; ++i) {
      if (same(seen_[i], value)) return false;
    }
    // Reached only by a new value after 32 others in a finder announced as short; a repeat has
    // already returned.
    if (count_ == kScanLimit) {
      // More values than announced: the rest go to the set.
      set_.insert(seen_.begin(), seen_.end());
      scan_ = false;
      return set_.insert(value).second;
    }
    seen_[count_++] = value;
    return true;
  }

 private:
  // Names of one definition mostly differ in length or first letter.
  static bool same(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, std::string_view>) {
      return xtypes::NameLess::equal(a, b);
    } else {
      return a == b;
    }
  }

  static constexpr std::size_t kScanLimit = 32;
  bool scan_;
  std::size_t count_ = 0;
  std::array<T, kScanLimit> seen_;
  std::unordered_set<T> set_;
};

std::uint16_t extensibility_flag(XmlExtensibility e) { return static_cast<std::uint16_t>(e); }

xtypes::CompleteMemberDetail member_detail(const std::string& name) {
  xtypes::CompleteMemberDetail detail;
  detail.name = name;
  return detail;
}

xtypes::CompleteTypeDetail type_detail(const std::string& name) {
  xtypes::CompleteTypeDetail detail;
  detail.type_name = name;
  return detail;
}

std::uint16_t member_flags(const XmlMember& m) {
  std::uint16_t flags = static_cast<std::uint16_t>(m.try_construct);
  if (m.external) flags |= MemberFlag::kExternal;
  if (m.optional) flags |= MemberFlag::kOptional;
  if (m.must_understand) flags |= MemberFlag::kMustUnderstand;
  // A key is always understood: the interop peers' generated types carry both.
  if (m.key) flags |= MemberFlag::kKey | MemberFlag::kMustUnderstand;
  return flags;
}

DdsResult<xtypes::CompleteTypeObject> build_struct(const XmlStructDef& s, XmlIdentifiers& ids_of) {
  xtypes::CompleteStructType type;
  type.struct_flags.value = extensibility_flag(s.extensibility);
  if (s.nested) type.struct_flags.value |= 0x4;
  if (s.autoid == XmlAutoId::Hash) type.struct_flags.value |= 0x8;
  type.header.detail = type_detail(s.name);
  // With neither set, the annotations stay absent rather than present and empty. The nested mark
  // is likewise only ever set to true.
  if (s.nested || s.data_representation) {
    xtypes::AppliedBuiltinTypeAnnotations annotations;
    annotations.data_representation = s.data_representation;
    if (s.nested) annotations.nested = true;
    type.header.detail.ann_builtin = annotations;
  }
  // Looked up by name alone, so the base must already carry its qualified name to find a
  // definition of the batch.
  if (s.base_type) type.header.base_type = ids_of.placeholder(*s.base_type);
  const auto prefix = [&] { return "XML types: struct '" + s.name + "': "; };
  RepeatFinder<std::string_view> names(s.members.size());
  RepeatFinder<std::uint32_t> ids(s.members.size());
  type.member_seq.reserve(s.members.size());
  for (std::size_t position = 0; position < s.members.size(); ++position) {
    const XmlMember& m = s.members[position];
    if (!names.insert(m.name)) {
      return fail_with(prefix() + "duplicate member name '" + m.name + "'");
    }
    // The id comes from the first source that applies: an explicit id, a hashid, the struct's hash
    // rule, and else the position counted from 0.
    std::uint32_t id = static_cast<std::uint32_t>(position);
    if (m.id) {
      id = *m.id;
    } else if (m.hashid) {
      id = hashed_member_id(m.hashid->empty() ? m.name : *m.hashid);
    } else if (s.autoid == XmlAutoId::Hash) {
      id = hashed_member_id(m.name);
    }
    // Ids from every source share one finder, so a hash that falls on another member's position or
    // explicit id is refused too.
    if (!ids.insert(id)) {
      return fail_with(prefix() + "duplicate member id " + std::to_string(id) + " (member '" +
                       m.name + "')");
    }
    // Built where it stays: a member record is large, and a move of one costs a copy of most.
    xtypes::CompleteStructMember& member = type.member_seq.emplace_back();
    member.common.member_id = id;
    member.common.member_flags.value = member_flags(m);
    member.common.member_type_id = ids_of.of(m.type_spec);
    member.detail.name = m.name;
    if (m.hashid) {
      // Records the text that was hashed, so an empty hashid is written out as the member's name;
      // a member hashed only by the struct's rule gets no annotation.
      member.detail.ann_builtin.emplace().hash_id = m.hashid->empty() ? m.name : *m.hashid;
    }
  }
  return xtypes::CompleteTypeObject(std::move(type));
}

DdsResult<xtypes::CompleteTypeObject> build_enum(const XmlEnumDef& e) {
  auto values = convert_enum_values(e);
  if (!values) return tl::unexpected(std::move(values.error()));
  xtypes::CompleteEnumeratedType type;
  type.header.common.bit_bound = e.bit_bound;
  type.header.detail = type_detail(e.name);
  type.literal_seq.reserve(e.enumerators.size());
  for (std::size_t i = 0; i < e.enumerators.size(); ++i) {
    xtypes::CompleteEnumeratedLiteral& literal = type.literal_seq.emplace_back();
    literal.common.value = (*values)[i];
    literal.common.flags.value = e.enumerators[i].default_literal ? 1 : 0;
    literal.detail.name = e.enumerators[i].name;
  }
  return xtypes::CompleteTypeObject(std::move(type));
}

DdsResult<xtypes::CompleteTypeObject> build_union(const XmlUnionDef& u, XmlIdentifiers& ids_of) {
  xtypes::CompleteUnionType type;
  type.union_flags.value = extensibility_flag(u.extensibility);
  // Must understand, as the interop peers' generated unions: without it the hashes differ.
  type.discriminator.member_flags.value = MemberFlag::kMustUnderstand;
  type.discriminator.type_id = ids_of.of(u.discriminator);
  type.header = type_detail(u.name);
  const auto prefix = [&] { return "XML types: union '" + u.name + "': "; };
  RepeatFinder<std::string_view> names(u.cases.size());
  // Counted first so that the finder can choose its storage: cases few in number may carry many
  // labels.
  std::size_t label_count = 0;
  for (const XmlUnionCase& c : u.cases) label_count += c.labels.size();
  // Labels are checked across the whole union, not by case: 1 and 2 on one case and 2 on the next
  // fail.
  RepeatFinder<std::int32_t> labels(label_count);
  type.member_seq.reserve(u.cases.size());
  for (std::size_t position = 0; position < u.cases.size(); ++position) {
    const XmlUnionCase& c = u.cases[position];
    if (!names.insert(c.member.name)) {
      return fail_with(prefix() + "duplicate case member name '" + c.member.name + "'");
    }
    xtypes::CompleteUnionMember& member = type.member_seq.emplace_back();
    member.common.label_seq.reserve(c.labels.size());
    for (const XmlCaseLabel& label : c.labels) {
      // The checks turn every name into a value.
      const auto* number = std::get_if<std::int32_t>(&label);
      if (number == nullptr) {
        return fail_with(prefix() + "case label '" + std::get<std::string>(label) +
                         "' is not resolved");
      }
      const std::int32_t value = *number;
      if (!labels.insert(value)) {
        return fail_with(prefix() + "duplicate case label " + std::to_string(value));
      }
      member.common.label_seq.push_back(value);
    }
    // The id is the position, from 0; labels and the default mark have no part in it.
    member.common.member_id = static_cast<std::uint32_t>(position);
    member.common.member_flags.value = c.is_default ? MemberFlag::kDefault : 0;
    member.common.member_type_id = ids_of.of(c.member.type_spec);
    member.detail.name = c.member.name;
  }
  return xtypes::CompleteTypeObject(std::move(type));
}

DdsResult<xtypes::CompleteTypeObject> build_bitmask(const XmlBitmaskDef& b) {
  xtypes::CompleteBitmaskType type;
  type.header.common.bit_bound = b.bit_bound;
  type.header.detail = type_detail(b.name);
  const auto prefix = [&] { return "XML types: bitmask '" + b.name + "': "; };
  RepeatFinder<std::string_view> names(b.flags.size());
  RepeatFinder<std::uint16_t> positions(b.flags.size());
  type.flag_seq.reserve(b.flags.size());
  for (const XmlBitFlag& f : b.flags) {
    // Positions count from 0: a bit_bound of 8 allows 0 to 7.
    if (f.position >= b.bit_bound) {
      return fail_with(prefix() + "flag '" + f.name + "' position " + std::to_string(f.position) +
                       " exceeds bit_bound " + std::to_string(b.bit_bound));
    }
    if (!names.insert(f.name)) return fail_with(prefix() + "duplicate flag '" + f.name + "'");
    if (!positions.insert(f.position)) {
      return fail_with(prefix() + "duplicate position " + std::to_string(f.position));
    }
    xtypes::CompleteBitflag& flag = type.flag_seq.emplace_back();
    flag.common.position = f.position;
    flag.detail.name = f.name;
  }
  return xtypes::CompleteTypeObject(std::move(type));
}

// Places the fields one after another from bit 0: 3 bits, 2 unnamed bits and 4 bits give entries
// at 0 and 5 and leave the offset at 9.
DdsResult<xtypes::CompleteTypeObject> build_bitset(const XmlBitsetDef& b) {
  xtypes::CompleteBitsetType type;
  type.header = type_detail(b.name);
  const auto prefix = [&] { return "XML types: bitset '" + b.name + "': "; };
  RepeatFinder<std::string_view> names(b.fields.size());
  unsigned offset = 0;
  for (const XmlBitfield& f : b.fields) {
    // Tested for unnamed fields too, since they use up bits. A total of exactly 64 passes: 60 and
    // 4 fit, 60 and 5 do not.
    if (offset + f.bit_count > 64) return fail_with(prefix() + "total bit count exceeds 64");
    if (f.name) {
      if (!names.insert(*f.name)) {
        return fail_with(prefix() + "duplicate bitfield '" + *f.name + "'");
      }
      xtypes::CompleteBitfield field;
      field.common.position = static_cast<std::uint16_t>(offset);
      field.common.bitcount = f.bit_count;
      field.common.holder_type = primitive_identifier(f.holder);
      field.detail = member_detail(*f.name);
      type.field_seq.push_back(std::move(field));
    }
    // Outside the name test, so that an unnamed field still pushes the later ones up.
    offset += f.bit_count;
  }
  return xtypes::CompleteTypeObject(std::move(type));
}

// A typedef must not reach this: it matches none of the tests, and std::get would throw at the
// end. The caller passes typedefs over.
DdsResult<xtypes::CompleteTypeObject> build(const XmlTypeDefinition& def, XmlIdentifiers& ids_of) {
  if (const auto* s = std::get_if<XmlStructDef>(&def.value)) return build_struct(*s, ids_of);
  if (const auto* e = std::get_if<XmlEnumDef>(&def.value)) return build_enum(*e);
  if (const auto* u = std::get_if<XmlUnionDef>(&def.value)) return build_union(*u, ids_of);
  if (const auto* m = std::get_if<XmlBitmaskDef>(&def.value)) return build_bitmask(*m);
  return build_bitset(std::get<XmlBitsetDef>(def.value));
}

}  // namespace

DdsResult<XmlConvertedTypes> build_type_objects(const std::vector<XmlTypeDefinition>& defs) {
  XmlConvertedTypes out;
  out.reserve(defs.size());
  XmlIdentifiers ids_of(defs);
  for (std::size_t i = 0; i < defs.size(); ++i) {
    const XmlTypeDefinition& def = defs[i];
    if (def.kind() == XmlTypeDefinition::Kind::Typedef) continue;
    auto object = build(def, ids_of);
    if (!object) return tl::unexpected(std::move(object.error()));
    // The token uses the index in defs, not in out, which differ once a typedef was passed over:
    // with a typedef first, the struct after it is out[0] but carries index 1. References made by
    // the other types use the same index.
    out.push_back({def.name(), ids_of.definition_placeholder(i).hash(), std::move(*object)});
  }
  return out;
}

}  // namespace zorvane::config::xml
