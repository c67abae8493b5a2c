// Dynamic data of the C API: made from a dynamic type support, read by member path, written by
// member name.

#include <cstring>
#include <type_traits>
#include <variant>

#include "dynamic_cells.hpp"
#include "dynamic_path.hpp"
#include "dynamic_reads.hpp"
#include "entry.hpp"

using namespace zorvane::ffi;
using zorvane::xtypes::DynamicData;
using zorvane::xtypes::DynamicValue;
using Kind = zorvane::xtypes::DynamicValueKind;

namespace {

// A read: data, path and `outputs` checked, the path's value resolved (200 for none), `body`
// given it. A path of plain segments is walked inline, with no call and no scratch value.
template <class Body>
std::int32_t on_path(const ZorvaneDynamicData* data, const char* path, std::string_view path_name,
                     std::initializer_list<Required> outputs, Body&& body) {
  return entry([&]() -> std::int32_t {
    if (data == nullptr) return null_argument("data");
    if (path == nullptr) return null_argument(path_name);
    const auto* cell = open<DynamicDataCell>(data);
    if (cell == nullptr) return ZorvaneBadParameter;
    if (auto code = check_required(outputs)) return code;
    const PlainWalk plain = walk_plain_segments(cell->value, path);
    if (plain.rest == nullptr) {
      return plain.value == nullptr ? ZorvaneNotFound : body(*plain.value);
    }
    std::optional<DynamicValue> scratch;
    const auto value = finish_member_path(plain, path, scratch);
    if (!value) return ZorvaneBadParameter;
    if (*value == nullptr) return ZorvaneNotFound;
    return body(**value);
  });
}

// The kind whose payload is `T` itself, which the conversion to `T` takes as it is: the first
// alternative of the value's storage of that type (a `std::uint8_t` is a Uint8 before it is a
// Byte); `Null` for a target with none (the reads of `char`, which map a code point).
template <class T, std::size_t I = 0>
constexpr Kind own_kind() {
  using Storage = DynamicValue::Storage;
  if constexpr (I == std::variant_size_v<Storage>) {
    return Kind::Null;
  } else if constexpr (std::is_same_v<std::variant_alternative_t<I, Storage>, T>) {
    return static_cast<Kind>(I);
  } else {
    return own_kind<T, I + 1>();
  }
}

// The value `conversion` (a call of one of the value's conversions) gives through `out`, as
// `converted_out` writes it; a value of the target's own kind is copied without the call, which
// would make an error object only to drop it for another kind.
template <class Out, class Conversion>
std::int32_t number_out(const DynamicValue& v, Out* out, Conversion&& conversion) {
  using Target = typename std::invoke_result_t<Conversion>::value_type;
  if constexpr (constexpr Kind kOwn = own_kind<Target>(); kOwn != Kind::Null) {
    if (const auto* own = v.get_if<kOwn>()) {
      *out = static_cast<Out>(*own);
      return ZorvaneOk;
    }
  }
  return converted_out(conversion(), out);
}

// Stores under the exact name: 200 when a structure has no member of that name, 201 when the
// member refuses the value.
std::int32_t store(DynamicData& data, std::string_view name, DynamicValue value) {
  const auto& type = data.dynamic_type();
  if (const auto* members = type ? type->struct_descriptor() : nullptr) {
    if (members->find_member_by_name(name) == nullptr) {
      release_value(std::move(value));
      return ZorvaneNotFound;
    }
  }
  if (!data.set_value(name, std::move(value))) return ZorvaneWrongValueKind;
  return ZorvaneOk;
}

template <Kind K, class V>
std::int32_t set_simple(ZorvaneDynamicData* data, const char* field, V value) {
  return on_cell<DynamicDataCell>(data, "data", {{field, "field"}},
                                  [&](DynamicData& d) -> std::int32_t {
                                    const auto name = text_in(field);
                                    if (!name) return ZorvaneBadParameter;
                                    return store(d, *name, DynamicValue::make<K>(value));
                                  });
}

}  // namespace

namespace zorvane::ffi {

std::int32_t string_out(const DynamicValue& value, char* out_buf, std::size_t buf_len,
                        std::size_t* out_len) {
  const std::string* text =
      value.kind() == Kind::String ? value.get_if<Kind::String>() : value.get_if<Kind::WString>();
  if (text == nullptr) return ZorvaneWrongValueKind;
  *out_len = text->size();
  if (text->size() + 1 > buf_len) return ZorvaneBufferTooSmall;
  std::memcpy(out_buf, text->data(), text->size());
  out_buf[text->size()] = '\0';
  return ZorvaneOk;
}

}  // namespace zorvane::ffi

extern "C" {

std::int32_t zorvane_dynamic_data_create(const ZorvaneDynamicTypeSupport* type_support,
                                         ZorvaneDynamicData** out) {
  return on_cell<DynamicTypeSupportCell>(
      type_support, "type_support", {{out, "out"}}, [&](const auto& support) {
        *out = make_handle<ZorvaneDynamicData, DynamicDataCell>(DynamicData(*support));
        return static_cast<std::int32_t>(ZorvaneOk);
      });
}

void zorvane_dynamic_data_destroy(ZorvaneDynamicData* data) {
  if (auto* cell = open<DynamicDataCell>(data)) free_cell(cell);
}

std::int32_t zorvane_dynamic_data_get_member(const ZorvaneDynamicData* data, const char* field_path,
                                             ZorvaneDynamicData** out) {
  return on_path(data, field_path, "field_path", {{out, "out"}},
                 [&](const DynamicValue& v) -> std::int32_t {
                   const auto* nested = v.struct_data();
                   if (nested == nullptr) return ZorvaneWrongValueKind;
                   *out = make_handle<ZorvaneDynamicData, DynamicDataCell>(*nested);
                   return ZorvaneOk;
                 });
}

std::int32_t zorvane_dynamic_data_get_value(const ZorvaneDynamicData* data, const char* path,
                                            ZorvaneDynamicValue** out) {
  return on_path(data, path, "path", {{out, "out"}}, [&](const DynamicValue& v) {
    *out = make_handle<ZorvaneDynamicValue, DynamicValueCell>(copy_value(v));
    return static_cast<std::int32_t>(ZorvaneOk);
  });
}

std::int32_t zorvane_dynamic_data_get_len(const ZorvaneDynamicData* data, const char* field_path,
                                          std::size_t* out) {
  return on_path(
      data, field_path, "field_path", {{out, "out"}}, [&](const DynamicValue& v) -> std::int32_t {
        const auto* list =
            v.kind() == Kind::Sequence ? v.get_if<Kind::Sequence>() : v.get_if<Kind::Array>();
        if (list == nullptr) return ZorvaneWrongValueKind;
        *out = list->size();
        return ZorvaneOk;
      });
}

std::int32_t zorvane_dynamic_data_get_string(const ZorvaneDynamicData* data, const char* field_path,
                                             char* out_buf, std::size_t buf_len,
                                             std::size_t* out_len) {
  return on_path(data, field_path, "field_path", {{out_buf, "out_buf"}, {out_len, "out_len"}},
                 [&](const DynamicValue& v) { return string_out(v, out_buf, buf_len, out_len); });
}

#define ZORVANE_DYNAMIC_DATA_GET(suffix, type, conversion)                                      \
  std::int32_t zorvane_dynamic_data_get_##suffix(const ZorvaneDynamicData* data,                \
                                                 const char* field_path, type* out) {           \
    return on_path(data, field_path, "field_path", {{out, "out"}}, [&](const DynamicValue& v) { \
      return number_out(v, out, [&] { return conversion; });                                    \
    });                                                                                         \
  }
ZORVANE_DYNAMIC_READS(ZORVANE_DYNAMIC_DATA_GET)
#undef ZORVANE_DYNAMIC_DATA_GET

#define ZORVANE_DYNAMIC_DATA_SET(suffix, type, kind, stored)                                  \
  std::int32_t zorvane_dynamic_data_set_##suffix(ZorvaneDynamicData* data, const char* field, \
                                                 type value) {                                \
    return set_simple<Kind::kind>(data, field, stored);                                       \
  }
ZORVANE_DYNAMIC_DATA_SET(bool, std::uint8_t, Boolean, value != 0)
ZORVANE_DYNAMIC_DATA_SET(i8, std::int8_t, Int8, value)
ZORVANE_DYNAMIC_DATA_SET(u8, std::uint8_t, Uint8, value)
ZORVANE_DYNAMIC_DATA_SET(i16, std::int16_t, Int16, value)
ZORVANE_DYNAMIC_DATA_SET(u16, std::uint16_t, Uint16, value)
ZORVANE_DYNAMIC_DATA_SET(i32, std::int32_t, Int32, value)
ZORVANE_DYNAMIC_DATA_SET(u32, std::uint32_t, Uint32, value)
ZORVANE_DYNAMIC_DATA_SET(i64, std::int64_t, Int64, value)
ZORVANE_DYNAMIC_DATA_SET(u64, std::uint64_t, Uint64, value)
ZORVANE_DYNAMIC_DATA_SET(f32, float, Float32, value)
ZORVANE_DYNAMIC_DATA_SET(f64, double, Float64, value)
ZORVANE_DYNAMIC_DATA_SET(char8, char, Char8,
                         static_cast<char32_t>(static_cast<unsigned char>(value)))
#undef ZORVANE_DYNAMIC_DATA_SET

// The name is checked before the text.
std::int32_t zorvane_dynamic_data_set_string(ZorvaneDynamicData* data, const char* field,
                                             const char* value) {
  return on_cell<DynamicDataCell>(
      data, "data", {{field, "field"}, {value, "value"}}, [&](DynamicData& d) -> std::int32_t {
        const auto name = text_in(field);
        if (!name) return ZorvaneBadParameter;
        const auto text = text_in(value);
        if (!text) return ZorvaneBadParameter;
        return store(d, *name, DynamicValue::make<Kind::String>(std::string(*text)));
      });
}

// Takes the value handle once the checks have passed, whatever the outcome.
std::int32_t zorvane_dynamic_data_set_value(ZorvaneDynamicData* data, const char* field,
                                            ZorvaneDynamicValue* value) {
  return on_cell<DynamicDataCell>(data, "data", {{field, "field"}, {value, "value"}},
                                  [&](DynamicData& d) -> std::int32_t {
                                    const auto name = text_in(field);
                                    auto* cell = open<DynamicValueCell>(value);
                                    if (!name || cell == nullptr) return ZorvaneBadParameter;
                                    DynamicValue taken = std::move(cell->value);
                                    free_cell(cell);
                                    return store(d, *name, std::move(taken));
                                  });
}

}  // extern "C"
