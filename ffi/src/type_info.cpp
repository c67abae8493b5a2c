// The type-information builder of the C API: structures, enumerations and bitmasks described
// field by field (type_info.hpp).

#include "type_info.hpp"

#include <optional>

#include "entry.hpp"
#include "type_info_cell.hpp"
#include "type_object.hpp"

using namespace zorvane::ffi;
using zorvane::xtypes::TypeIdentifier;

namespace {

// A builder; an extensibility out of range (none) is refused after the NULL checks.
std::int32_t create(const char* type_name, TypeInfo::Kind kind,
                    std::optional<std::uint8_t> extensibility, std::uint16_t bit_bound,
                    ZorvaneTypeInfo** out) {
  return entry([&]() -> std::int32_t {
    // NULL arguments are reported before anything else, and *out is written only once the name and
    // the extensibility have passed too.
    if (auto code = check_required({{type_name, "type_name"}, {out, "out"}})) return code;
    const auto name = text_in(type_name);
    if (!name || !extensibility) return ZorvaneBadParameter;
    *out = make_handle<ZorvaneTypeInfo, TypeInfoCell>(
        TypeInfo(std::string(*name), kind, *extensibility, bit_bound));
    return ZorvaneOk;
  });
}

// The builder and its pointer arguments checked (NULL in order, then the first `texts` of
// them as UTF-8), then `body` with the builder and those texts.
template <class Body>
std::int32_t on_builder(ZorvaneTypeInfo* type_info, std::initializer_list<Required> required,
                        std::size_t texts, Body&& body) {
  // The texts have to come first in `required`, and `texts` can be at most 2, the size of
  // `checked`. What `body` receives are views, so it has to copy whatever it keeps, as add_field
  // does by making its own string.
  return on_cell<TypeInfoCell>(type_info, "type_info", required, [&](TypeInfo& builder) {
    std::string_view checked[2];
    for (std::size_t i = 0; i < texts; ++i) {
      const auto converted = text_in(static_cast<const char*>(required.begin()[i].pointer));
      // The cast matters: this lambda names no return type, so its returns have to deduce to the
      // same one. For that reason `body` has to return std::int32_t as well, which the callers
      // ensure by a cast or a declared return type.
      if (!converted) return static_cast<std::int32_t>(ZorvaneBadParameter);
      checked[i] = *converted;
    }
    return body(builder, checked);
  });
}

// A field of a type the element code names, `wrap` making the collection around it.
template <class Wrap>
std::int32_t add_coded(ZorvaneTypeInfo* type_info, const char* field_name, std::uint32_t code,
                       std::uint32_t flags, Wrap&& wrap) {
  return on_builder(type_info, {{field_name, "field_name"}}, 1,
                    [&](TypeInfo& builder, const std::string_view* texts) -> std::int32_t {
                      // The code is resolved before the builder is touched, so a refused code adds
                      // no field.
                      auto element = identifier_of_code(code);
                      if (!element) return ZorvaneBadParameter;
                      builder.add_field(texts[0], wrap(std::move(*element)), flags);
                      return ZorvaneOk;
                    });
}

// Like add_coded, but the element is given by name. The identifier is computed from that name
// alone: nothing checks that such a type exists, and no dependency joins the builder.
template <class Wrap>
std::int32_t add_named(ZorvaneTypeInfo* type_info, const char* field_name, const char* hash_name,
                       std::string_view hash_name_argument, std::uint32_t flags, Wrap&& wrap) {
  // Both pointers are texts, hence the 2. The second one's argument name is passed in because the
  // C functions call that parameter differently, and the NULL check should name the caller's own.
  return on_builder(type_info, {{field_name, "field_name"}, {hash_name, hash_name_argument}}, 2,
                    [&](TypeInfo& builder, const std::string_view* texts) {
                      builder.add_field(texts[0], wrap(named_identifier(texts[1])), flags);
                      return static_cast<std::int32_t>(ZorvaneOk);
                    });
}

// The element is another builder, taken as it is at the time of the call.
template <class Wrap>
std::int32_t add_nested(ZorvaneTypeInfo* type_info, const char* field_name,
                        const ZorvaneTypeInfo* nested, std::string_view nested_argument,
                        std::uint32_t flags, Wrap&& wrap) {
  // Two pointers are checked for NULL but only one is converted: the second is a handle, and
  // reading it as text would be wrong.
  return on_builder(type_info, {{field_name, "field_name"}, {nested, nested_argument}}, 1,
                    [&](TypeInfo& builder, const std::string_view* texts) -> std::int32_t {
                      const auto* cell = open<TypeInfoCell>(nested);
                      if (cell == nullptr) return ZorvaneBadParameter;
                      // Yields the identifier of the element itself, before `wrap`. For a sequence
                      // of nested structures it is therefore the structure that joins the
                      // dependencies, not the sequence.
                      auto id = builder.add_nested_type(cell->value);
                      builder.add_field(texts[0], wrap(std::move(id)), flags);
                      return ZorvaneOk;
                    });
}

std::int32_t add_string(ZorvaneTypeInfo* type_info, const char* field_name,
                        std::uint32_t max_length, std::uint32_t flags, bool wide) {
  return on_builder(type_info, {{field_name, "field_name"}}, 1,
                    [&](TypeInfo& builder, const std::string_view* texts) {
                      // The length picks the form of the identifier: 0 gives an unbounded string,
                      // 255 still the small form, 256 the large one.
                      builder.add_field(texts[0], string_identifier(max_length, wide), flags);
                      return static_cast<std::int32_t>(ZorvaneOk);
                    });
}

// The wrap of a field that holds a single value: it hands the element back unchanged, so plain
// fields share the helpers with sequences and arrays.
const auto kPlain = [](TypeIdentifier id) { return id; };

// The bound is captured by value because the returned lambda outlives this function's parameter. A
// bound of 0 makes the sequence unbounded.
auto sequence_of(std::uint32_t bound) {
  return [bound](TypeIdentifier id) { return sequence_identifier(std::move(id), bound); };
}
auto array_of(std::uint32_t length) {
  return [length](TypeIdentifier id) { return array_identifier(std::move(id), length); };
}

}  // namespace

extern "C" {

// An extensibility of -1 is stored as 1, appendable, so the default and an explicit 1 give the
// same builder.
std::int32_t zorvane_type_info_create(const char* type_name, std::int32_t extensibility,
                                      ZorvaneTypeInfo** out) {
  std::optional<std::uint8_t> code;
  // The range is tested on the signed value, before the narrowing: cast first, 256 would become 0
  // and pass as final. Out of range, `code` stays empty and create refuses it.
  if (extensibility >= -1 && extensibility <= 2) {
    code = static_cast<std::uint8_t>(extensibility == -1 ? 1 : extensibility);
  }
  return create(type_name, TypeInfo::Kind::Struct, code, 0, out);
}

// The 0 is the extensibility, which only structures make use of; being always present, it never
// causes a refusal in create.
std::int32_t zorvane_type_info_create_enum(const char* type_name, std::int32_t bit_bound,
                                           ZorvaneTypeInfo** out) {
  return create(type_name, TypeInfo::Kind::Enum, 0, static_cast<std::uint16_t>(bit_bound), out);
}

std::int32_t zorvane_type_info_create_bitmask(const char* type_name, std::int32_t bit_bound,
                                              ZorvaneTypeInfo** out) {
  return create(type_name, TypeInfo::Kind::Bitmask, 0, static_cast<std::uint16_t>(bit_bound), out);
}

// A handle that does not open is left alone. Type objects and topics made from the builder hold
// copies of their own, so they outlast it.
void zorvane_type_info_destroy(ZorvaneTypeInfo* type_info) {
  if (auto* cell = open<TypeInfoCell>(type_info)) free_cell(cell);
}

// Each call makes a separate handle with the type object and a copy of the dependencies. The
// builder is only read, so it can be extended and converted again without changing the earlier
// result.
std::int32_t zorvane_type_info_to_type_object(const ZorvaneTypeInfo* type_info,
                                              ZorvaneTypeObject** out) {
  return on_cell<TypeInfoCell>(type_info, "type_info", {{out, "out"}}, [&](const TypeInfo& info) {
    *out = make_handle<ZorvaneTypeObject, TypeObjectCell>(
        TypeObjectHandle{info.build_type_object(), info.dependencies()});
    return static_cast<std::int32_t>(ZorvaneOk);
  });
}

// Any non-zero is_default marks the literal as the default. On a builder that is not an
// enumeration the call still returns ZorvaneOk, though add_literal adds nothing.
std::int32_t zorvane_type_info_add_enum_literal(ZorvaneTypeInfo* type_info,
                                                const char* literal_name, std::int32_t value,
                                                std::int32_t is_default) {
  return on_builder(type_info, {{literal_name, "literal_name"}}, 1,
                    [&](TypeInfo& builder, const std::string_view* texts) {
                      builder.add_literal(texts[0], value, is_default != 0);
                      return static_cast<std::int32_t>(ZorvaneOk);
                    });
}

// As with literals, ZorvaneOk does not tell that a flag was added: a builder that is not a bitmask
// stays as it was.
std::int32_t zorvane_type_info_add_bitmask_flag(ZorvaneTypeInfo* type_info, const char* flag_name,
                                                std::int32_t position) {
  return on_builder(type_info, {{flag_name, "flag_name"}}, 1,
                    [&](TypeInfo& builder, const std::string_view* texts) {
                      builder.add_flag(texts[0], static_cast<std::uint16_t>(position));
                      return static_cast<std::int32_t>(ZorvaneOk);
                    });
}

// Takes the element codes 0 to 15, a wider range than the 0 to 9 of field descriptors. The flags
// are stored as given; since a key brings must-understand along, flags 1 and 5 give the same
// member.
std::int32_t zorvane_type_info_add_field(ZorvaneTypeInfo* type_info, const char* field_name,
                                         std::uint32_t type_code, std::uint32_t flags) {
  return add_coded(type_info, field_name, type_code, flags, kPlain);
}

// The code and the flags speak of different things: the code names the element, the flags apply to
// the field as a whole.
std::int32_t zorvane_type_info_add_sequence_field(ZorvaneTypeInfo* type_info,
                                                  const char* field_name,
                                                  std::uint32_t element_type_code,
                                                  std::uint32_t bound, std::uint32_t flags) {
  return add_coded(type_info, field_name, element_type_code, flags, sequence_of(bound));
}

std::int32_t zorvane_type_info_add_array_field(ZorvaneTypeInfo* type_info, const char* field_name,
                                               std::uint32_t element_type_code,
                                               std::uint32_t length, std::uint32_t flags) {
  return add_coded(type_info, field_name, element_type_code, flags, array_of(length));
}

std::int32_t zorvane_type_info_add_string_field(ZorvaneTypeInfo* type_info, const char* field_name,
                                                std::uint32_t max_length, std::uint32_t flags) {
  return add_string(type_info, field_name, max_length, flags, false);
}

// Only the string's own characters are wide; the field name is still passed as UTF-8.
std::int32_t zorvane_type_info_add_wstring_field(ZorvaneTypeInfo* type_info, const char* field_name,
                                                 std::uint32_t max_length, std::uint32_t flags) {
  return add_string(type_info, field_name, max_length, flags, true);
}

// Suits a type of which only the name is at hand. With a builder for it, the nested variant also
// brings its type object along as a dependency.
std::int32_t zorvane_type_info_add_named_type_field(ZorvaneTypeInfo* type_info,
                                                    const char* field_name,
                                                    const char* type_hash_name,
                                                    std::uint32_t flags) {
  return add_named(type_info, field_name, type_hash_name, "type_hash_name", flags, kPlain);
}

// The name hashed is that of the element; the bound enters only through the sequence put around
// it.
std::int32_t zorvane_type_info_add_sequence_of_named_field(ZorvaneTypeInfo* type_info,
                                                           const char* field_name,
                                                           const char* element_hash_name,
                                                           std::uint32_t bound,
                                                           std::uint32_t flags) {
  return add_named(type_info, field_name, element_hash_name, "element_hash_name", flags,
                   sequence_of(bound));
}

std::int32_t zorvane_type_info_add_array_of_named_field(ZorvaneTypeInfo* type_info,
                                                        const char* field_name,
                                                        const char* element_hash_name,
                                                        std::uint32_t length, std::uint32_t flags) {
  return add_named(type_info, field_name, element_hash_name, "element_hash_name", flags,
                   array_of(length));
}

// Nested types have to be finished from the inside out: a field added to the nested builder after
// this call changes neither the identifier stored here nor the dependency already taken over.
std::int32_t zorvane_type_info_add_nested_field(ZorvaneTypeInfo* type_info, const char* field_name,
                                                const ZorvaneTypeInfo* nested_type_info,
                                                std::uint32_t flags) {
  return add_nested(type_info, field_name, nested_type_info, "nested_type_info", flags, kPlain);
}

// Using the same unchanged element builder for several fields is fine: its identifier comes out
// equal each time, and the dependency is kept once.
std::int32_t zorvane_type_info_add_sequence_of_nested_field(
    ZorvaneTypeInfo* type_info, const char* field_name, const ZorvaneTypeInfo* element_type_info,
    std::uint32_t bound, std::uint32_t flags) {
  return add_nested(type_info, field_name, element_type_info, "element_type_info", flags,
                    sequence_of(bound));
}

// The length belongs to the array around the element, so fields of different lengths can share one
// element type and its single dependency.
std::int32_t zorvane_type_info_add_array_of_nested_field(ZorvaneTypeInfo* type_info,
                                                         const char* field_name,
                                                         const ZorvaneTypeInfo* element_type_info,
                                                         std::uint32_t length,
                                                         std::uint32_t flags) {
  return add_nested(type_info, field_name, element_type_info, "element_type_info", flags,
                    array_of(length));
}

}  // extern "C"
