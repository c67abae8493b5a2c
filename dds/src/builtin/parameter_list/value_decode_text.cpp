/*
 * Decodes values made of length-prefixed texts and octets. Each text is a four-byte length
 * followed by that many bytes, and inside a sequence the reader then skips to the next four-byte
 * boundary. Strings are copied out, while decode_octet_sequence returns a view into its input.
 * decode_name_text accepts any input; the other decoders return an error when the data runs short.
 */
#include <fmt/format.h>

#include "builtin/parameter_list/value_decode_internal.hpp"

namespace zorvane::builtin::parameter_list {

namespace {

// Longer declared lengths of a name are not believed.
constexpr std::uint32_t kMaxNameLength = 0x100000;

// Each string of a sequence takes at least its 4-byte length.
constexpr std::size_t kMinStringBytes = 4;

// Replaces the reader's errors with messages that name the field, so a failure shows which of the
// four strings was short.
serialize::SerializeResult<std::string> read_cf_string(ParameterReader& r, std::string_view field) {
  auto n = r.read_u32();
  if (!n) {
    return serialize::deserialization_failure(
        fmt::format("ContentFilterProperty: insufficient data for {} length", field));
  }
  auto bytes = r.read_bytes(*n);
  if (!bytes) {
    return serialize::deserialization_failure(fmt::format(
        "ContentFilterProperty: insufficient data for {} (expected {} bytes)", field, *n));
  }
  // The next length starts on a four-byte boundary. A five-byte text at offset 4 ends at 9, so
  // reading resumes at 12.
  r.align4();
  return plain_text(*bytes);
}

// Has the layout of read_cf_string, but passes the reader's errors on and converts with
// property_text instead of plain_text.
serialize::SerializeResult<std::string> read_property_string(ParameterReader& r) {
  auto n = r.read_u32();
  if (!n) return tl::unexpected(n.error());
  auto bytes = r.read_bytes(*n);
  if (!bytes) return tl::unexpected(bytes.error());
  r.align4();
  return property_text(*bytes);
}

// Removes one enclosing pair only. The size test keeps a lone quote from counting as both ends,
// and two quotes alone become an empty string.
void strip_quotes(std::string& text) {
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    text = text.substr(1, text.size() - 2);
  }
}

}  // namespace

// Too few bytes for a length give an empty name.
std::string decode_name_text(std::span<const std::uint8_t> bytes, bool big_endian) {
  if (bytes.size() < 4) return std::string();
  ParameterReader r(bytes, big_endian);
  const std::uint32_t n = *r.read_u32();
  if (n > kMaxNameLength) return std::string("TRUNCATED_STRING");
  // A length beyond the data is cut to what is there: 10 declared with 6 present uses those 6.
  return plain_text(r.rest().first(std::min<std::size_t>(n, r.remaining())));
}

serialize::SerializeResult<std::vector<std::string>> read_string_sequence(ParameterReader& r) {
  auto count = r.read_u32();
  if (!count) return tl::unexpected(count.error());
  std::vector<std::string> out;
  // Caps the reservation by the data: a count of 1000 with 40 bytes left reserves 10. The loop
  // still demands every declared string and fails at the first shortage.
  out.reserve(std::min<std::size_t>(*count, r.remaining() / kMinStringBytes));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto n = r.read_u32();
    if (!n) return tl::unexpected(n.error());
    auto bytes = r.read_bytes(*n);
    if (!bytes) return tl::unexpected(bytes.error());
    out.push_back(plain_text(*bytes));
    r.align4();
  }
  return out;
}

serialize::SerializeResult<ByteView> decode_octet_sequence(std::span<const std::uint8_t> bytes,
                                                           bool big_endian,
                                                           std::string_view field) {
  ParameterReader r(bytes, big_endian);
  auto n = r.read_u32();
  if (!n) {
    return serialize::deserialization_failure(
        fmt::format("{}: insufficient data for length field (need 4 bytes)", field));
  }
  // This must come before first(), whose behaviour is undefined for a count larger than the span.
  if (!r.fits(*n, 1)) {
    return serialize::deserialization_failure(fmt::format(
        "{}: declared length {} exceeds available data ({})", field, *n, r.remaining()));
  }
  return ByteView{r.rest().first(*n)};
}

serialize::SerializeResult<PropertyList> decode_property_list(std::span<const std::uint8_t> bytes,
                                                              bool big_endian) {
  ParameterReader r(bytes, big_endian);
  auto count = r.read_u32();
  if (!count) return tl::unexpected(count.error());
  PropertyList out;
  // A pair holds two strings and so takes at least eight bytes.
  out.reserve(std::min<std::size_t>(*count, r.remaining() / (2 * kMinStringBytes)));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto name = read_property_string(r);
    if (!name) return tl::unexpected(name.error());
    auto value = read_property_string(r);
    if (!value) return tl::unexpected(value.error());
    out.emplace_back(std::move(*name), std::move(*value));
  }
  return out;
}

serialize::SerializeResult<ContentFilterProperty> decode_content_filter_property(
    std::span<const std::uint8_t> bytes, bool big_endian) {
  ParameterReader r(bytes, big_endian);
  ContentFilterProperty out;
  // Both tables follow the wire order and share one index, so they must change together.
  std::string* fields[] = {&out.content_filtered_topic_name, &out.related_topic_name,
                           &out.filter_class_name, &out.filter_expression};
  static constexpr std::string_view kNames[] = {"content_filtered_topic_name", "related_topic_name",
                                                "filter_class_name", "filter_expression"};
  for (std::size_t i = 0; i < 4; ++i) {
    auto text = read_cf_string(r, kNames[i]);
    if (!text) return tl::unexpected(text.error());
    *fields[i] = std::move(*text);
  }
  // The value may end after the four strings, which leaves the parameter list empty.
  if (r.remaining() > 0) {
    auto parameters = read_string_sequence(r);
    if (!parameters) return tl::unexpected(parameters.error());
    out.expression_parameters = std::move(*parameters);
  }
  // Only the parameters lose their quotes; the filter expression keeps its own.
  for (auto& parameter : out.expression_parameters) strip_quotes(parameter);
  return out;
}

}  // namespace zorvane::builtin::parameter_list
