#include "dynamic_path.hpp"

#include <cstdint>
#include <optional>

namespace zorvane::ffi {

using xtypes::DynamicData;
using xtypes::DynamicValue;
using ValueKind = xtypes::DynamicValueKind;

namespace {

struct Segment {
  std::string_view name;
  std::optional<std::uint64_t> index;
};

// "+"? digits, fitting in 64 bits; anything else is no index.
std::optional<std::uint64_t> index_of(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

Segment segment_of(std::string_view text) {
  const auto open = text.find('[');
  if (open == std::string_view::npos) return {text, std::nullopt};
  const std::string_view name = text.substr(0, open);
  if (text.back() != ']' || text.size() < open + 2) return {name, std::nullopt};
  return {name, index_of(text.substr(open + 1, text.size() - open - 2))};
}

// The walk of both forms; `first`, when known, is the first segment's member.
const DynamicValue* walk_path(const DynamicData& data, const xtypes::MemberDescriptor* first,
                              std::string_view path, DynamicValue& scratch) {
  const DynamicData* current = &data;
  const DynamicValue* reached = nullptr;
  while (true) {
    const auto dot = path.find('.');
    const Segment segment = segment_of(path.substr(0, dot));
    if (reached != nullptr) {
      current = reached->struct_data();
      if (current == nullptr) return nullptr;
    }
    reached = first != nullptr ? current->member_value(*first) : current->get_value(segment.name);
    first = nullptr;
    if (reached == nullptr) return nullptr;
    if (segment.index) {
      const auto* list = reached->kind() == ValueKind::Sequence
                             ? reached->get_if<ValueKind::Sequence>()
                             : reached->get_if<ValueKind::Array>();
      if (list == nullptr || *segment.index >= list->size()) return nullptr;
      if (const auto* objects = list->value_objects()) {
        reached = &(*objects)[*segment.index];
      } else {
        // A packed element has no value object to point at: it is made in the scratch value.
        auto element = list->get(*segment.index);
        if (!element) return nullptr;
        scratch = std::move(*element);
        reached = &scratch;
      }
    }
    if (dot == std::string_view::npos) return reached;
    path.remove_prefix(dot + 1);
  }
}

}  // namespace

std::string_view first_member_name(std::string_view path) {
  return segment_of(path.substr(0, path.find('.'))).name;
}

const DynamicValue* resolve_member_path(const DynamicData& data, std::string_view path,
                                        DynamicValue& scratch) {
  return walk_path(data, nullptr, path, scratch);
}

const DynamicValue* resolve_member_path(const DynamicData& data,
                                        const xtypes::MemberDescriptor& first,
                                        std::string_view path, DynamicValue& scratch) {
  return walk_path(data, &first, path, scratch);
}

}  // namespace zorvane::ffi
