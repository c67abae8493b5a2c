/*
 * Keeps text and binary settings in two vectors searched linearly by name, and renders them for
 * diagnostics. The add operations all end in one template that overwrites an entry of equal name
 * or appends a new one, which is what keeps names unique. Configuration entries and the multicast
 * setting take the same path, so a later duplicate wins.
 */
#include "infrastructure/participant_properties.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/debug_format.hpp"

namespace zorvane::infrastructure {

namespace {

// The iterator is mutable so that callers can overwrite or erase through it; it must not be used
// after the vector has grown.
template <class Entry>
auto find_entry(std::vector<Entry>& entries, std::string_view name) {
  return std::find_if(entries.begin(), entries.end(),
                      [&](const Entry& entry) { return entry.name == name; });
}

template <class Entry, class Name, class Value>
void add_entry(std::vector<Entry>& entries, Name&& name, Value&& value, bool propagate) {
  // The name is only viewed here and is moved from in the append branch alone, so a replacement
  // leaves the caller's string untouched.
  auto found = find_entry(entries, name);
  if (found != entries.end()) {
    found->value = std::forward<Value>(value);
    found->propagate = propagate;
  } else {
    // The explicit `std::string` is needed because a view does not convert implicitly; an rvalue
    // string hands over its buffer instead of being copied.
    entries.push_back(
        Entry{std::string(std::forward<Name>(name)), std::forward<Value>(value), propagate});
  }
}

template <class Entry>
std::string entries_text(const std::vector<Entry>& entries) {
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_string(entries[i]);
  }
  out += "]";
  return out;
}

}  // namespace

void PropertyQosPolicy::add_property(std::string&& name, std::string text, bool propagate) {
  add_entry(value, std::move(name), std::move(text), propagate);
}

void PropertyQosPolicy::add_property(std::string_view name, std::string text, bool propagate) {
  add_entry(value, name, std::move(text), propagate);
}

void PropertyQosPolicy::add_binary_property(std::string&& name, std::vector<std::uint8_t> bytes,
                                            bool propagate) {
  add_entry(binary_value, std::move(name), std::move(bytes), propagate);
}

void PropertyQosPolicy::add_binary_property(std::string_view name, std::vector<std::uint8_t> bytes,
                                            bool propagate) {
  add_entry(binary_value, name, std::move(bytes), propagate);
}

std::optional<std::string_view> PropertyQosPolicy::find_property(std::string_view name) const {
  // Searches directly because `find_entry` takes a mutable vector and this method is const.
  auto found = std::find_if(value.begin(), value.end(),
                            [&](const PropertyEntry& entry) { return entry.name == name; });
  if (found == value.end()) return std::nullopt;
  // The view points into the stored string, so replacing or removing the entry, or growing the
  // list, can leave it dangling.
  return std::string_view(found->value);
}

std::optional<PropertyEntry> PropertyQosPolicy::remove_property(std::string_view name) {
  auto found = find_entry(value, name);
  if (found == value.end()) return std::nullopt;
  // Moved out before the erase, which shifts later entries over this position or destroys it.
  PropertyEntry removed = std::move(*found);
  value.erase(found);
  return removed;
}

PropertyQosPolicy PropertyQosPolicy::from_config(
    const std::optional<std::vector<PropertyConfigEntry>>& entries) {
  PropertyQosPolicy policy;
  if (!entries) return policy;
  for (const auto& entry : *entries) {
    // The view form copies the name, as the entries are const. Given a=1, b=5, a=2, the policy
    // ends as a=2, b=5.
    policy.add_property(std::string_view(entry.name), entry.value, entry.propagate.value_or(true));
  }
  return policy;
}

void set_multicast_ttl(PropertyQosPolicy& policy, std::uint8_t ttl) {
  // `ttl` is promoted to int, so 7 becomes the text "7" and not a character.
  policy.add_property(kMulticastTtlProperty, std::to_string(ttl), false);
}

std::string debug_string(const Property& property) {
  return fmt::format("Property {{ name: {}, value: {} }}", common::quoted_literal(property.name),
                     common::quoted_literal(property.value));
}

std::string debug_string(const PropertyEntry& entry) {
  return fmt::format("PropertyEntry {{ name: {}, value: {}, propagate: {} }}",
                     common::quoted_literal(entry.name), common::quoted_literal(entry.value),
                     entry.propagate);
}

std::string debug_string(const BinaryPropertyEntry& entry) {
  return fmt::format("BinaryPropertyEntry {{ name: {}, value: [{}], propagate: {} }}",
                     common::quoted_literal(entry.name), fmt::join(entry.value, ", "),
                     entry.propagate);
}

std::string debug_string(const PropertyQosPolicy& policy) {
  return fmt::format("PropertyQosPolicy {{ value: {}, binary_value: {} }}",
                     entries_text(policy.value), entries_text(policy.binary_value));
}

}  // namespace zorvane::infrastructure
