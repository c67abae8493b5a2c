// Type-object handles of the C API: a structure's extensibility and its own members (without
// those of a base), read through accessors that answer 202 for anything but a complete
// structure.

#include "type_object.hpp"

#include <optional>
#include <string>
#include <variant>

#include "entry.hpp"
#include "xtypes/complete_type_source.hpp"
#include "xtypes/type_registry.hpp"

using namespace zorvane::ffi;
using zorvane::xtypes::CompleteStructMember;
using zorvane::xtypes::CompleteStructType;
using zorvane::xtypes::CompleteTypeObject;
using zorvane::xtypes::MemberFlag;
using zorvane::xtypes::TypeIdentifier;

namespace {

using Kind = TypeIdentifier::Kind;

// The C type code of a member's type; none for `Float128` and `None`.
std::optional<std::uint32_t> type_code_of(Kind kind) {
  // Small and large forms share one code, so a bound or length cannot be learned from it: a string
  // of at most 10 characters and an unbounded one both answer 13. Codes 0 to 15 match the table in
  // identifier_of_code; 16 to 19 stand for types that need more than a code to be rebuilt.
  switch (kind) {
    case Kind::Boolean:
      return 0;
    case Kind::Byte:
      return 1;
    case Kind::Char8:
      return 2;
    case Kind::Int8:
      return 3;
    case Kind::Int16:
      return 4;
    case Kind::Int32:
      return 5;
    case Kind::Int64:
      return 6;
    case Kind::Uint8:
      return 7;
    case Kind::Uint16:
      return 8;
    case Kind::Uint32:
      return 9;
    case Kind::Uint64:
      return 10;
    case Kind::Float32:
      return 11;
    case Kind::Float64:
      return 12;
    case Kind::String8:
    case Kind::String8Small:
    case Kind::String8Large:
      return 13;
    case Kind::Char16:
      return 14;
    case Kind::String16:
    case Kind::String16Small:
    case Kind::String16Large:
      return 15;
    case Kind::CompleteTypeId:
    case Kind::MinimalTypeId:
      return 16;
    case Kind::PlainSequenceSmall:
    case Kind::PlainSequenceLarge:
      return 17;
    case Kind::PlainArraySmall:
    case Kind::PlainArrayLarge:
      return 18;
    case Kind::PlainMapSmall:
    case Kind::PlainMapLarge:
      return 19;
    case Kind::Float128:
    case Kind::None:
      return std::nullopt;
  }
  // Reached only by a value that is none of the listed enumerators. Leaving out a default label
  // lets the compiler warn when a new kind has no case.
  return std::nullopt;
}

// Bit 0 key, 1 optional, 2 must understand, 3 external.
std::uint32_t c_flags_of(MemberFlag flags) {
  // The bits are rebuilt one by one rather than passed through, which keeps the C values
  // independent of how MemberFlag lays out its own. They are the same bits member_flags_of takes
  // in.
  std::uint32_t out = 0;
  if (flags.value & MemberFlag::kKey) out |= 1;
  if (flags.value & MemberFlag::kOptional) out |= 2;
  if (flags.value & MemberFlag::kMustUnderstand) out |= 4;
  if (flags.value & MemberFlag::kExternal) out |= 8;
  return out;
}

// The handle checked (then `outputs`) and the body called with its complete structure; 202 for
// any other type object.
template <class Body>
std::int32_t on_struct(const ZorvaneTypeObject* t, std::initializer_list<Required> outputs,
                       Body&& body) {
  return on_cell<TypeObjectCell>(t, "t", outputs, [&](const TypeObjectHandle& handle) {
    // Two variants are nested here: the object must hold the complete form, and that form must
    // hold a structure. A failure at either level leaves `structure` null, so both end in the same
    // 202.
    const auto* complete = std::get_if<CompleteTypeObject>(&handle.type_object.value);
    const auto* structure = complete ? std::get_if<CompleteStructType>(complete) : nullptr;
    if (structure == nullptr) return std::int32_t{ZorvaneWrongTypeObjectKind};
    // Both returns are converted to std::int32_t so that the lambda has one return type whatever
    // type the body answers with.
    return std::int32_t{body(*structure)};
  });
}

// The body called with the member at `index`; 11 past the end.
template <class Body>
std::int32_t on_member(const ZorvaneTypeObject* t, std::uint32_t index,
                       std::initializer_list<Required> outputs, Body&& body) {
  return on_struct(t, outputs, [&](const CompleteStructType& structure) -> std::int32_t {
    // Checked after on_struct has accepted the handle and the object, so a wrong kind of object
    // answers 202 even when the index is out of range too. The body does not run for a bad index,
    // and the outputs keep their old contents.
    if (index >= structure.member_seq.size()) return ZorvaneBadParameter;
    return body(structure.member_seq[index]);
  });
}

}  // namespace

namespace zorvane::ffi {

namespace {

void register_dependencies(xtypes::TypeRegistry& registry, const TypeDependencies& dependencies) {
  for (const auto& [id, dependency] : dependencies) registry.register_type_object(id, dependency);
}

}  // namespace

infrastructure::DdsResult<xtypes::DynamicTypeSupport> dynamic_support_of(
    const xtypes::TypeObject& object, const TypeDependencies& dependencies) {
  // With nothing to resolve, the support is made from the object alone and no registry is set up.
  if (dependencies.empty()) return xtypes::DynamicTypeSupport::create(object);
  // A fresh registry for each call holds just this handle's dependencies, so types that belong to
  // other handles cannot be picked up by a matching identifier.
  xtypes::TypeRegistry registry;
  register_dependencies(registry, dependencies);
  return xtypes::DynamicTypeSupport::with_registry(object, registry);
}

std::optional<xtypes::DynamicTypePtr> decoding_type_of(const xtypes::TypeObject& object,
                                                       const TypeDependencies& dependencies) {
  using xtypes::DynamicType;
  const auto* complete = std::get_if<CompleteTypeObject>(&object.value);
  // A minimal object ends here, before any type is built.
  if (complete == nullptr) return std::nullopt;
  // Owns nothing: no copy of the object and no count block.
  std::shared_ptr<const CompleteTypeObject> borrowed(std::shared_ptr<const void>(), complete);
  xtypes::DynamicTypeResult type;
  if (dependencies.empty()) {
    type = DynamicType::build(std::move(borrowed), std::nullopt, nullptr);
  } else {
    // Declared in this block so that it outlives the build that reads from it through
    // RegistryTypeSource.
    xtypes::TypeRegistry registry;
    register_dependencies(registry, dependencies);
    type = DynamicType::with_registry(std::move(borrowed), std::nullopt,
                                      xtypes::RegistryTypeSource(registry));
  }
  // The reason for a failed build is dropped; callers learn only that there is no decoding type.
  if (!type) return std::nullopt;
  return std::move(*type);
}

const std::optional<xtypes::DynamicTypePtr>& DecodingTypeCache::get(
    const xtypes::TypeObject& object, const TypeDependencies& dependencies) const {
  // Threads that arrive during the first call wait for it to finish. Later calls ignore their
  // arguments and get the stored result, which is why `object` must be the same one each time. If
  // building throws, the flag stays unset and the next call tries again.
  std::call_once(once_, [&] { type_ = decoding_type_of(object, dependencies); });
  // The reference can be read without a lock, because type_ is not written again once the call
  // above has completed.
  return type_;
}

// `out_len` is written without a null check, so callers list it among their required outputs
// first.
std::int32_t copy_name_out(std::string_view name, char* buf, std::size_t buf_len,
                           std::size_t* out_len, std::string_view interior_nul_message) {
  *out_len = name.size();
  return copy_text_out(name, buf, buf_len, interior_nul_message);
}

}  // namespace zorvane::ffi

extern "C" {

void zorvane_type_object_destroy(ZorvaneTypeObject* t) {
  // When the handle does not open as a type object there is nothing to free, and with no return
  // code the call simply ends.
  if (auto* cell = open<TypeObjectCell>(t)) free_cell(cell);
}

std::int32_t zorvane_type_object_extensibility(const ZorvaneTypeObject* t, std::int32_t* out) {
  return on_struct(t, {{out, "out"}}, [&](const CompleteStructType& structure) {
    // Only the two low bits count, and both set is reported as 0. Flags of 6 give 6 & 3 = 2, flags
    // of 5 give 1, and flags of 3 give 0.
    const auto bits = structure.struct_flags.value & 3;
    *out = bits == 3 ? 0 : bits;
    return ZorvaneOk;
  });
}

std::int32_t zorvane_type_object_member_count(const ZorvaneTypeObject* t, std::int32_t* out) {
  // Valid indexes for the member calls run from 0 to one less than this count; a structure without
  // members answers 0.
  return on_struct(t, {{out, "out"}}, [&](const CompleteStructType& structure) {
    *out = static_cast<std::int32_t>(structure.member_seq.size());
    return ZorvaneOk;
  });
}

std::int32_t zorvane_type_object_member_info(const ZorvaneTypeObject* t, std::uint32_t index,
                                             ZorvaneTypeObjectMemberInfo* out) {
  return on_member(t, index, {{out, "out"}}, [&](const CompleteStructMember& member) {
    const auto code = type_code_of(member.common.member_type_id.kind());
    // The structure itself is fine here, but this member's type has no C code. The same 202 is
    // answered and `out` is left as it was.
    if (!code) return std::int32_t{ZorvaneWrongTypeObjectKind};
    *out = {member.common.member_id, *code, c_flags_of(member.common.member_flags)};
    return std::int32_t{ZorvaneOk};
  });
}

std::int32_t zorvane_type_object_member_name(const ZorvaneTypeObject* t, std::uint32_t index,
                                             char* buf, std::size_t buf_len, std::size_t* out_len) {
  // `buf` is required along with `out_len`, so a caller that only wants the length still has to
  // pass a buffer.
  return on_member(t, index, {{buf, "buf"}, {out_len, "out_len"}},
                   [&](const CompleteStructMember& member) {
                     return copy_name_out(member.detail.name, buf, buf_len, out_len,
                                          "member name contains interior NUL byte");
                   });
}

std::int32_t zorvane_type_object_find_member(const ZorvaneTypeObject* t, const char* name,
                                             std::int32_t* index_out) {
  return on_struct(t, {{name, "name"}, {index_out, "index_out"}},
                   [&](const CompleteStructType& structure) -> std::int32_t {
                     const auto wanted = text_in(name);
                     if (!wanted) return ZorvaneBadParameter;
                     for (std::size_t i = 0; i < structure.member_seq.size(); ++i) {
                       // Names are compared exactly, including case, and the first match wins. The
                       // index found is the one the member info and name calls take.
                       if (structure.member_seq[i].detail.name == *wanted) {
                         *index_out = static_cast<std::int32_t>(i);
                         return ZorvaneOk;
                       }
                     }
                     // `index_out` is left untouched, so callers must look at the return code
                     // before using it.
                     return ZorvaneNotFound;
                   });
}

}  // extern "C"
