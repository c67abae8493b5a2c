#pragma once

// QoS paths: "Library", "Library::Profile" and "Library::Profile::QosName", and how a
// base_name inside a library names the QoS it inherits from.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::config::json {

// The parts of `text` between every "::"; parts may be empty.
std::vector<std::string_view> split_scoped(std::string_view text);

// The two parts when `text` splits into exactly two, else none: a domain_ref or a participant
// path.
std::optional<std::pair<std::string_view, std::string_view>> split_scoped_pair(
    std::string_view text);

struct QosPath {
  std::string library;
  std::optional<std::string> profile;
  std::optional<std::string> qos_name;

  // One to three parts; any other count is malformed.
  static std::optional<QosPath> parse(std::string_view text);
  // The base of a QoS found at {library, profile}: one part names a profile of that library
  // first (`profile_names`, in document order), else a QoS of the same profile; two parts
  // "Profile::QosName" in the same library; three a full path; any other count is malformed.
  static std::optional<QosPath> resolve_base_name(std::string_view base_name,
                                                  std::string_view library,
                                                  const std::optional<std::string>& profile,
                                                  std::span<const std::string_view> profile_names);

  // "L", "L::P", "L::P::Q", or "L::Q" for a QoS name without a profile.
  std::string text() const;

  friend bool operator==(const QosPath&, const QosPath&) = default;
};

}  // namespace zorvane::config::json
