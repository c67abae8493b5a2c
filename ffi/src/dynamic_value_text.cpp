// Dynamic values as text: the text of a string or an enumeration, and the
// display form of any value.

#include <cmath>
#include <cstring>
#include <variant>

#include "dynamic_cells.hpp"
#include "entry.hpp"

using namespace zorvane::ffi;
using zorvane::xtypes::DynamicValue;
using Kind = zorvane::xtypes::DynamicValueKind;

namespace {

// The display form. Unions and optionals nest as deep as the caller made them:
// their parts go on a stack of their own instead of the call stack.
std::string display(const DynamicValue& root) {
  std::string out;
  std::vector<std::variant<const DynamicValue*, std::string_view>> pending{&root};
  while (!pending.empty()) {
    const auto item = pending.back();
    pending.pop_back();
    if (const auto* text = std::get_if<std::string_view>(&item)) {
      out += *text;
      continue;
    }
    const DynamicValue& v = *std::get<const DynamicValue*>(item);
    if (const auto* parts = v.union_value()) {
      out += "union(";
      pending.insert(pending.end(), {std::string_view(")"), &parts->value, std::string_view(" => "),
                                     &parts->discriminator});
    } else if (const auto* inner = v.optional_value()) {
      out += "Some(";
      pending.insert(pending.end(), {std::string_view(")"), inner});
    } else if ((v.kind() == Kind::Float64 && std::isnan(*v.get_if<Kind::Float64>())) ||
               (v.kind() == Kind::Float32 && std::isnan(*v.get_if<Kind::Float32>()))) {
      out += "NaN";
    } else {
      out += v.to_string();
    }
  }
  return out;
}

// The text protocol of values: the length first, 101 when the text and its NUL
// do not fit.
std::int32_t text_out(std::string_view text, char* buf, std::size_t buf_len, std::size_t* out_len) {
  *out_len = text.size();
  if (text.size() + 1 > buf_len) return ZorvaneBufferTooSmall;
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\0';
  return ZorvaneOk;
}

}  // namespace

extern "C" {

std::int32_t zorvane_dynamic_value_as_string(const ZorvaneDynamicValue* value, char* buf,
                                             std::size_t buf_len, std::size_t* out_len) {
  return on_cell<DynamicValueCell>(value, "value", {}, [&](const DynamicValue& v) -> std::int32_t {
    const std::string* text =
        v.kind() == Kind::String ? v.get_if<Kind::String>() : v.get_if<Kind::WString>();
    if (text == nullptr) return ZorvaneWrongValueKind;
    if (auto code = check_required({{buf, "buf"}, {out_len, "out_len"}})) return code;
    return text_out(*text, buf, buf_len, out_len);
  });
}

// out_value is written before the text's checks.
std::int32_t zorvane_dynamic_value_as_enum(const ZorvaneDynamicValue* value, char* buf,
                                           std::size_t buf_len, std::size_t* out_len,
                                           std::int32_t* out_value) {
  return on_cell<DynamicValueCell>(
      value, "value", {{out_value, "out_value"}}, [&](const DynamicValue& v) -> std::int32_t {
        const auto* literal = v.get_if<Kind::Enum>();
        if (literal == nullptr) return ZorvaneWrongValueKind;
        *out_value = literal->value;
        if (auto code = check_required({{buf, "buf"}, {out_len, "out_len"}})) return code;
        return text_out(literal->name, buf, buf_len, out_len);
      });
}

std::int32_t zorvane_dynamic_value_to_string(const ZorvaneDynamicValue* value, char* buf,
                                             std::size_t buf_len, std::size_t* out_len) {
  return on_cell<DynamicValueCell>(
      value, "value", {{buf, "buf"}, {out_len, "out_len"}},
      [&](const DynamicValue& v) { return text_out(display(v), buf, buf_len, out_len); });
}

}  // extern "C"
