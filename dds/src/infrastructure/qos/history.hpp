#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/qos_policy_id.hpp"

namespace zorvane::infrastructure::qos {

// How many samples per instance a history keeps: `KeepLast` the newest `depth` ones,
// `KeepAll` every one (up to the resource limits). A tagged value; `depth` has no meaning for
// `KeepAll` and takes no part in comparisons then.
struct HistoryQosPolicyKind {
  enum class Tag : std::uint8_t { KeepLast = 0, KeepAll = 1 };

  Tag tag = Tag::KeepLast;
  std::int32_t depth = 1;

  static constexpr std::string_view type_name() { return "HistoryQosPolicyKind"; }

  static constexpr HistoryQosPolicyKind keep_last(std::int32_t depth) {
    return {Tag::KeepLast, depth};
  }
  static constexpr HistoryQosPolicyKind keep_all() { return {Tag::KeepAll, 0}; }

  bool is_keep_last() const { return tag == Tag::KeepLast; }
  bool is_keep_all() const { return tag == Tag::KeepAll; }

  friend bool operator==(const HistoryQosPolicyKind& a, const HistoryQosPolicyKind& b) {
    return a.tag == b.tag && (a.tag == Tag::KeepAll || a.depth == b.depth);
  }
};

struct HistoryQosPolicy {
  HistoryQosPolicyKind kind;
  bool strict = true;

  static constexpr std::string_view type_name() { return "HistoryQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::History;

  friend bool operator==(const HistoryQosPolicy&, const HistoryQosPolicy&) = default;
};

// Diagnostic forms: "KeepLast(5)" or "KeepAll"; "HistoryQosPolicy { kind: KeepLast(1),
// strict: true }".
std::string debug_string(const HistoryQosPolicyKind& kind);
std::string debug_string(const HistoryQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
