#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::infrastructure {

// The property key of the UDPv4 multicast time-to-live, as the transport reads it.
inline constexpr std::string_view kMulticastTtlProperty = "zorvane.transport.UDPv4.multicast_ttl";

// A named text setting of a participant. `propagate` is kept with the entry and handed back on
// removal; no operation here acts on it.
struct PropertyEntry {
  std::string name;
  std::string value;
  bool propagate = false;

  friend bool operator==(const PropertyEntry&, const PropertyEntry&) = default;
};

// A named binary setting of a participant.
struct BinaryPropertyEntry {
  std::string name;
  std::vector<std::uint8_t> value;
  bool propagate = false;

  friend bool operator==(const BinaryPropertyEntry&, const BinaryPropertyEntry&) = default;
};

// One property entry of a configuration: `propagate` defaults to true when not given.
struct PropertyConfigEntry {
  std::string name;
  std::string value;
  std::optional<bool> propagate;

  friend bool operator==(const PropertyConfigEntry&, const PropertyConfigEntry&) = default;
};

// The participant's property policy: text and binary settings that configure its transport and
// security set-up ("zorvane.transport", "zorvane.tls.ca_file", ...). Each list keeps insertion
// order and unique names; the two lists are independent, so a text and a binary entry may share
// a name. Names compare as exact bytes. A plain value; no operation fails.
struct PropertyQosPolicy {
  std::vector<PropertyEntry> value;
  std::vector<BinaryPropertyEntry> binary_value;

  static constexpr std::string_view type_name() { return "PropertyQosPolicy"; }

  // Replaces the value and `propagate` of the entry with an equal name in place (it keeps its
  // position and stored name), or appends a new entry. One form takes the name over, the other
  // copies it.
  void add_property(std::string&& name, std::string text, bool propagate);
  void add_property(std::string_view name, std::string text, bool propagate);
  void add_property(const char* name, std::string text, bool propagate) {
    add_property(std::string_view(name), std::move(text), propagate);
  }
  // The same rule on `binary_value`.
  void add_binary_property(std::string&& name, std::vector<std::uint8_t> bytes, bool propagate);
  void add_binary_property(std::string_view name, std::vector<std::uint8_t> bytes, bool propagate);
  void add_binary_property(const char* name, std::vector<std::uint8_t> bytes, bool propagate) {
    add_binary_property(std::string_view(name), std::move(bytes), propagate);
  }

  // The value of the first text entry named `name`, borrowed from this policy; binary entries
  // are not searched.
  std::optional<std::string_view> find_property(std::string_view name) const;
  // Removes the first text entry named `name` and answers it; the entries behind it keep their
  // order. Nothing changes when there is none.
  std::optional<PropertyEntry> remove_property(std::string_view name);

  // A policy from configuration entries, each through `add_property` in order (`propagate`
  // true when not given); no entries: both lists empty.
  static PropertyQosPolicy from_config(
      const std::optional<std::vector<PropertyConfigEntry>>& entries);

  friend bool operator==(const PropertyQosPolicy&, const PropertyQosPolicy&) = default;
};

// Stores `ttl` in decimal ("0" to "255") as the multicast time-to-live property, `propagate`
// false. `DomainParticipantQos::set_multicast_ttl` is this on its `property` policy.
void set_multicast_ttl(PropertyQosPolicy& policy, std::uint8_t ttl);

// The plain name-value pair of the property lists in discovery data.
struct Property {
  std::string name;
  std::string value;

  friend bool operator==(const Property&, const Property&) = default;
};

// Diagnostic forms, texts as quoted literals, bytes as lists of decimal numbers:
// "Property { name: \"a\", value: \"1\" }",
// "PropertyEntry { name: \"a\", value: \"1\", propagate: true }",
// "PropertyQosPolicy { value: [PropertyEntry { ... }], binary_value: [] }".
std::string debug_string(const Property& property);
std::string debug_string(const PropertyEntry& entry);
std::string debug_string(const BinaryPropertyEntry& entry);
std::string debug_string(const PropertyQosPolicy& policy);

}  // namespace zorvane::infrastructure
