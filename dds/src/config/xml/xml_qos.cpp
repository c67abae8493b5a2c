#include "config/xml/xml_qos.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "common/text_parse.hpp"
#include "common/utf.hpp"
#include "config/types/read.hpp"
#include "config/xml/xml_document.hpp"

namespace zorvane::config::xml {

namespace {

using namespace std::string_view_literals;

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kPluralKeys{{
    {"qos_profile", "qos_profiles"},
    {"domain", "domains"},
    {"register_type", "register_types"},
    {"topic", "topics"},
    {"domain_participant", "domain_participants"},
    {"publisher", "publishers"},
    {"subscriber", "subscribers"},
    {"data_writer", "data_writers"},
    {"data_reader", "data_readers"},
}};
constexpr std::array kArrayKeys{
    "qos_profiles"sv,        "domains"sv,     "register_types"sv, "topics"sv,       "publishers"sv,
    "domain_participants"sv, "subscribers"sv, "data_writers"sv,   "data_readers"sv, "element"sv};
constexpr std::array kNamedQosKeys{"domain_participant_qos"sv, "topic_qos"sv,
                                   "publisher_qos"sv,          "subscriber_qos"sv,
                                   "datawriter_qos"sv,         "datareader_qos"sv};
constexpr std::array kTextKeys{"name"sv, "base_name"sv, "topic_filter"sv, "element"sv};
// Holders whose `value` is bytes or a property's text, never a number. A property entry is an
// `element` whose `value` must stay text for the property reader.
constexpr std::array kTextValueHolders{"value"sv,      "user_data"sv,           "group_data"sv,
                                       "topic_data"sv, "data_representation"sv, "element"sv};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string_view key_of(std::string_view local) {
  for (const auto& [element, key] : kPluralKeys) {
    if (element == local) return key;
  }
  return local;
}

bool is_text_key(std::string_view holder, std::string_view key) {
  return one_of(kTextKeys, key) || (key == "value" && one_of(kTextValueHolders, holder));
}

// Namespace declarations are no attributes.
bool has_attributes(pugi::xml_node element) {
  for (pugi::xml_attribute a : element.attributes()) {
    const std::string_view name = a.name();
    if (name != "xmlns" && !name.starts_with("xmlns:")) return true;
  }
  return false;
}

// An optional sign, then digits with an optional fraction (or a fraction alone), then an
// optional exponent.
bool is_decimal_literal(std::string_view t) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i - from;
  };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < t.size() && t[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == t.size();
}

template <class Record>
using Loaded = tl::expected<std::vector<Record>, std::string>;

template <class Record>
Loaded<Record> load_libraries(std::string_view text, std::string_view kind,
                              std::string_view library_element, bool other_root_fails) {
  const std::string prefix = "XML " + std::string(kind) + ": ";
  if (!common::is_valid_utf8(text)) {
    return tl::unexpected(prefix + "parse error: stream did not contain valid UTF-8");
  }
  auto document = XmlDocument::parse(text);
  if (!document) return tl::unexpected(prefix + "parse error: " + document.error());
  const pugi::xml_node root = document->root();
  const std::string_view root_name = local_name(root);
  std::vector<pugi::xml_node> selected;
  if (root_name == library_element) {
    selected.push_back(root);
  } else if (root_name == "dds") {
    for (pugi::xml_node child : element_children(root)) {
      if (local_name(child) == library_element) selected.push_back(child);
    }
  } else if (other_root_fails) {
    return tl::unexpected(prefix + "expected <dds> or <" + std::string(library_element) +
                          "> root, found <" + std::string(root_name) + ">");
  }
  std::vector<Record> out;
  for (pugi::xml_node element : selected) {
    const nlohmann::json value = xml_element_to_value(element);
    auto record = types::read_value_tree<Record>(value);
    if (!record) {
      return tl::unexpected(prefix + "invalid " + std::string(library_element) + ": " +
                            record.error().text());
    }
    out.push_back(std::move(*record));
  }
  return out;
}

}  // namespace

nlohmann::json xml_text_to_value(std::string_view s) {
  const std::string_view t = common::trim_whitespace(s);
  {
    std::string_view digits = t;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    const bool all_digits =
        !digits.empty() &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (all_digits) {
      if (auto value = common::parse_decimal<std::int64_t>(t)) {
        if (*value >= 0) return static_cast<std::uint64_t>(*value);
        return *value;
      }
    }
  }
  if (is_decimal_literal(t)) {
    double number = 0;
    // from_chars takes no "+" and reads the literal in full.
    const std::string_view unsigned_part = t[0] == '+' ? t.substr(1) : t;
    const auto [end, error] =
        std::from_chars(unsigned_part.data(), unsigned_part.data() + unsigned_part.size(), number);
    if (error == std::errc{} && end == unsigned_part.data() + unsigned_part.size() &&
        std::isfinite(number)) {
      return number;
    }
  }
  const std::string lower = common::ascii_lower(t);
  if (lower == "true") return true;
  if (lower == "false") return false;
  return std::string(s);
}

nlohmann::json xml_child_to_value(std::string_view holder, std::string_view key,
                                  pugi::xml_node element) {
  if (has_attributes(element) ||
      element_children(element).begin() != element_children(element).end()) {
    return xml_element_to_value(element);
  }
  const pugi::xml_node first = element.first_child();
  std::string_view text;
  if (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata) text = first.value();
  text = common::trim_whitespace(text);
  if (is_text_key(holder, key)) return std::string(text);
  return xml_text_to_value(text);
}

nlohmann::json xml_element_to_value(pugi::xml_node element) {
  nlohmann::json out = nlohmann::json::object();
  // Named: the attributes live in the element, which a temporary would take away before the
  // loop's body runs.
  const XmlElement read(element);
  for (const XmlElement::Attribute& attribute : read.attributes()) {
    const std::string key(attribute.local_name);
    if (key == "is_default_profile") {
      out[key] = xml_text_to_value(attribute.value);
    } else {
      out[key] = std::string(attribute.value);
    }
  }
  struct Group {
    std::string_view key;
    std::vector<pugi::xml_node> members;
  };
  std::vector<Group> groups;
  for (pugi::xml_node child : element_children(element)) {
    const std::string_view key = key_of(local_name(child));
    auto group =
        std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == key; });
    if (group == groups.end()) {
      groups.push_back({key, {child}});
    } else {
      group->members.push_back(child);
    }
  }
  const std::string_view holder = local_name(element);
  for (const Group& group : groups) {
    const bool named = one_of(kNamedQosKeys, group.key) &&
                       std::any_of(group.members.begin(), group.members.end(),
                                   [](pugi::xml_node m) { return !m.attribute("name").empty(); });
    const bool as_array =
        group.members.size() > 1 || one_of(kArrayKeys, group.key) || named ||
        (group.key == "value" && (holder == "property" || holder == "data_representation"));
    nlohmann::json value;
    if (as_array) {
      value = nlohmann::json::array();
      for (pugi::xml_node member : group.members) {
        value.push_back(xml_child_to_value(holder, group.key, member));
      }
    } else {
      value = xml_child_to_value(holder, group.key, group.members.front());
    }
    out[std::string(group.key)] = std::move(value);
  }
  return out;
}

tl::expected<std::vector<types::QosLibrary>, std::string> xml_load_qos_libraries(
    std::string_view text) {
  return load_libraries<types::QosLibrary>(text, "QoS", "qos_library", true);
}

tl::expected<std::vector<types::DomainLibrary>, std::string> xml_load_domain_libraries(
    std::string_view text) {
  return load_libraries<types::DomainLibrary>(text, "domain", "domain_library", false);
}

tl::expected<std::vector<types::ParticipantLibrary>, std::string> xml_load_participant_libraries(
    std::string_view text) {
  return load_libraries<types::ParticipantLibrary>(text, "participant",
                                                   "domain_participant_library", false);
}

}  // namespace zorvane::config::xml
