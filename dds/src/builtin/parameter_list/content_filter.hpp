#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::builtin::parameter_list {

// What a writer-side filter decided for one sample, carried in inline QoS: one bitmap word per
// 32 filters and the signature of each filter applied.
struct ContentFilterInfo {
  std::vector<std::int32_t> filter_result;
  std::vector<std::array<std::uint8_t, 16>> filter_signatures;

  // The value of PID_CONTENT_FILTER_INFO in the given byte order: bitmap count, bitmaps,
  // signature count, signatures (8 + 4 x bitmaps + 16 x signatures bytes). Cannot fail.
  std::vector<std::uint8_t> to_bytes(bool big_endian) const;

  friend bool operator==(const ContentFilterInfo&, const ContentFilterInfo&) = default;
};

// The filter a reader subscribes with, announced in its subscription data.
struct ContentFilterProperty {
  std::string content_filtered_topic_name;
  std::string related_topic_name;
  std::string filter_class_name;
  std::string filter_expression;
  std::vector<std::string> expression_parameters;

  friend bool operator==(const ContentFilterProperty&, const ContentFilterProperty&) = default;
};

// Diagnostic forms: "ContentFilterInfo { filter_result: [1], filter_signatures: [[..]] }",
// "ContentFilterProperty { content_filtered_topic_name: \"a\", ... }".
std::string debug_string(const ContentFilterInfo& info);
std::string debug_string(const ContentFilterProperty& property);

}  // namespace zorvane::builtin::parameter_list
