/*
 * Cuts names at "::" and turns them into QosPath values, or joins a path back into text.
 * split_scoped does the cutting for parse, resolve_base_name and split_scoped_pair. It gives at
 * least one part even for empty text, which is why its callers may read parts[0] without a check.
 */
#include "config/json/qos_path.hpp"

#include <algorithm>

namespace zorvane::config::json {

// The parts are views into the caller's text and must not outlive it. "A::" gives "A" and an empty
// part; "A:::B" gives "A" and ":B", as the search takes the leftmost match.
std::vector<std::string_view> split_scoped(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find("::");
    if (at == std::string_view::npos) {
      parts.push_back(text);
      return parts;
    }
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + 2);
  }
}

std::optional<std::pair<std::string_view, std::string_view>> split_scoped_pair(
    std::string_view text) {
  const auto parts = split_scoped(text);
  if (parts.size() != 2) return std::nullopt;
  return std::pair{parts[0], parts[1]};
}

std::optional<QosPath> QosPath::parse(std::string_view text) {
  const auto parts = split_scoped(text);
  if (parts.size() > 3) return std::nullopt;
  QosPath path{std::string(parts[0]), std::nullopt, std::nullopt};
  if (parts.size() > 1) path.profile = std::string(parts[1]);
  if (parts.size() > 2) path.qos_name = std::string(parts[2]);
  return path;
}

std::optional<QosPath> QosPath::resolve_base_name(std::string_view base_name,
                                                  std::string_view library,
                                                  const std::optional<std::string>& profile,
                                                  std::span<const std::string_view> profile_names) {
  const auto parts = split_scoped(base_name);
  switch (parts.size()) {
    case 1:
      // A profile wins over a QoS of the same name. From L::P, the base "X" gives L::X when X is a
      // profile, else L::P::X.
      if (std::find(profile_names.begin(), profile_names.end(), parts[0]) != profile_names.end()) {
        return QosPath{std::string(library), std::string(parts[0]), std::nullopt};
      }
      return QosPath{std::string(library), profile, std::string(parts[0])};
    case 2:
      // The first part is read as a profile even when a library has that name; another library
      // needs all three parts.
      return QosPath{std::string(library), std::string(parts[0]), std::string(parts[1])};
    case 3:
      return QosPath{std::string(parts[0]), std::string(parts[1]), std::string(parts[2])};
    default:
      return std::nullopt;
  }
}

std::string QosPath::text() const {
  std::string out = library;
  if (profile) out += "::" + *profile;
  if (qos_name) out += "::" + *qos_name;
  return out;
}

}  // namespace zorvane::config::json
