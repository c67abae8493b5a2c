/*
 * Encodes a filter result for inline QoS and formats both content filter types for diagnostics.
 * Only the encoding depends on a byte order.
 */
#include "builtin/parameter_list/content_filter.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "builtin/parameter_list/value_writer_internal.hpp"
#include "common/debug_format.hpp"

namespace zorvane::builtin::parameter_list {

std::vector<std::uint8_t> ContentFilterInfo::to_bytes(bool big_endian) const {
  std::vector<std::uint8_t> out;
  // Two counts of 4 bytes, 4 per bitmap and 16 per signature: one of each makes 8 + 4 + 16 = 28
  // bytes. Reserving them up front avoids regrowth.
  out.reserve(8 + 4 * filter_result.size() + 16 * filter_signatures.size());
  ValueWriter w(out, big_endian);
  w.u32(static_cast<std::uint32_t>(filter_result.size()));
  for (std::int32_t bitmap : filter_result) w.i32(bitmap);
  w.u32(static_cast<std::uint32_t>(filter_signatures.size()));
  // Signatures have a fixed size, so none carries a length of its own.
  for (const auto& signature : filter_signatures) w.bytes(signature);
  return out;
}

std::string debug_string(const ContentFilterInfo& info) {
  std::vector<std::string> signatures;
  // The inner arrays are joined to text first, so that the outer join has plain strings to work
  // on.
  for (const auto& s : info.filter_signatures)
    signatures.push_back(fmt::format("[{}]", fmt::join(s, ", ")));
  return fmt::format("ContentFilterInfo {{ filter_result: [{}], filter_signatures: [{}] }}",
                     fmt::join(info.filter_result, ", "), fmt::join(signatures, ", "));
}

std::string debug_string(const ContentFilterProperty& property) {
  std::vector<std::string> parameters;
  for (const auto& p : property.expression_parameters) {
    // Quoting before joining keeps a comma inside a parameter apart from the separators.
    parameters.push_back(common::quoted_literal(p));
  }
  return fmt::format(
      "ContentFilterProperty {{ content_filtered_topic_name: {}, related_topic_name: {}, "
      "filter_class_name: {}, filter_expression: {}, expression_parameters: [{}] }}",
      common::quoted_literal(property.content_filtered_topic_name),
      common::quoted_literal(property.related_topic_name),
      common::quoted_literal(property.filter_class_name),
      common::quoted_literal(property.filter_expression), fmt::join(parameters, ", "));
}

}  // namespace zorvane::builtin::parameter_list
