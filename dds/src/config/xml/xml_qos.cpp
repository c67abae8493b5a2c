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

// The text without the white space at its ends, as `common::trim_whitespace` answers it; ends
// that are ASCII, the usual case, are answered without decoding the text.
std::string_view trimmed(std::string_view text) {
  auto ascii_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  const bool ascii_ends = text.empty() || (static_cast<unsigned char>(text.front()) < 0x80 &&
                                           static_cast<unsigned char>(text.back()) < 0x80);
  return ascii_ends ? text : common::trim_whitespace(text);
}

bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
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

// Writes elements as values. The keys of the elements being written share one list, each
// element its tail, so that an element costs no list of its own.
class ElementWriter {
 public:
  // The value refers to the bytes of the document: nothing is copied.
  explicit ElementWriter(types::BufferedValue& value) : out_(value, true) {}

  void element(pugi::xml_node element);

 private:
  // One key of an element's map: an attribute's value, or a group of element children.
  struct Entry {
    std::string_view key;
    std::string_view attribute;  // when there is no group
    pugi::xml_node first;        // the group's first member
    std::size_t members = 0;
  };

  void group(std::string_view holder, const Entry& entry);
  void member(std::string_view holder, std::string_view key, pugi::xml_node element);

  types::BufferedValue::Writer out_;
  std::vector<Entry> entries_;
};

void ElementWriter::element(pugi::xml_node element) {
  out_.head(types::ValueHead::of(types::ValueKind::Object));
  const std::size_t from = entries_.size();
  auto entry_of = [&](std::string_view key) -> Entry& {
    for (std::size_t i = from; i < entries_.size(); ++i) {
      if (entries_[i].key == key) return entries_[i];
    }
    return entries_.emplace_back(Entry{key, {}, {}, 0});
  };
  {
    // A later attribute of the same local name replaces an earlier one.
    const XmlElement read(element);
    for (const XmlElement::Attribute& attribute : read.attributes()) {
      entry_of(attribute.local_name).attribute = attribute.value;
    }
  }
  for (pugi::xml_node child : element_children(element)) {
    Entry& entry = entry_of(key_of(local_name(child)));
    if (entry.members++ == 0) entry.first = child;
  }
  std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(from), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  const std::string_view holder = local_name(element);
  // By index and by copy: the members written below add to the list.
  for (std::size_t i = from; i < entries_.size(); ++i) {
    const Entry entry = entries_[i];
    out_.key(entry.key);
    if (entry.members > 0) {
      group(holder, entry);
    } else if (entry.key == "is_default_profile") {
      out_.head(xml_text_head(entry.attribute));
    } else {
      out_.head(types::ValueHead::of_string(entry.attribute));
    }
  }
  entries_.resize(from);
  out_.end();
}

void ElementWriter::group(std::string_view holder, const Entry& entry) {
  auto each_member = [&](auto&& visit) {
    std::size_t left = entry.members;
    for (pugi::xml_node at = entry.first; left > 0; at = at.next_sibling()) {
      if (at.type() == pugi::node_element && key_of(local_name(at)) == entry.key) {
        visit(at);
        --left;
      }
    }
  };
  bool named = false;
  if (one_of(kNamedQosKeys, entry.key)) {
    each_member([&](pugi::xml_node m) { named = named || !m.attribute("name").empty(); });
  }
  const bool as_array =
      entry.members > 1 || one_of(kArrayKeys, entry.key) || named ||
      (entry.key == "value" && (holder == "property" || holder == "data_representation"));
  if (!as_array) return member(holder, entry.key, entry.first);
  out_.head(types::ValueHead::of(types::ValueKind::Array));
  each_member([&](pugi::xml_node m) { member(holder, entry.key, m); });
  out_.end();
}

void ElementWriter::member(std::string_view holder, std::string_view key, pugi::xml_node element) {
  if (has_attributes(element) ||
      element_children(element).begin() != element_children(element).end()) {
    return this->element(element);
  }
  const pugi::xml_node first = element.first_child();
  std::string_view text;
  if (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata) text = first.value();
  text = trimmed(text);
  out_.head(is_text_key(holder, key) ? types::ValueHead::of_string(text) : xml_text_head(text));
}

template <class Record>
using Loaded = tl::expected<std::vector<Record>, std::string>;

template <class Record>
Loaded<Record> load_libraries(const XmlDocument& document, std::string_view kind,
                              std::string_view library_element, bool other_root_fails) {
  const pugi::xml_node root = document.root();
  const std::string_view root_name = local_name(root);
  std::vector<pugi::xml_node> selected;
  if (root_name == library_element) {
    selected.push_back(root);
  } else if (root_name == "dds") {
    for (pugi::xml_node child : element_children(root)) {
      if (local_name(child) == library_element) selected.push_back(child);
    }
  } else if (other_root_fails) {
    return tl::unexpected("XML " + std::string(kind) + ": expected <dds> or <" +
                          std::string(library_element) + "> root, found <" +
                          std::string(root_name) + ">");
  }
  std::vector<Record> out;
  for (pugi::xml_node element : selected) {
    const types::BufferedValue value = xml_element_value(element);
    auto record = types::read_buffered<Record>(value);
    if (!record) {
      return tl::unexpected("XML " + std::string(kind) + ": invalid " +
                            std::string(library_element) + ": " + record.error().text());
    }
    out.push_back(std::move(*record));
  }
  return out;
}

template <class Record>
Loaded<Record> parse_and_load(std::string_view text, std::string_view kind,
                              std::string_view library_element, bool other_root_fails) {
  auto document = xml_parse_configuration(text, kind);
  if (!document) return tl::unexpected(std::move(document.error()));
  return load_libraries<Record>(*document, kind, library_element, other_root_fails);
}

}  // namespace

types::ValueHead xml_text_head(std::string_view s) {
  const std::string_view t = trimmed(s);
  {
    std::string_view digits = t;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    const bool all_digits =
        !digits.empty() &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (all_digits) {
      if (auto value = common::parse_decimal<std::int64_t>(t)) {
        const auto bits = static_cast<std::uint64_t>(*value);
        return types::ValueHead::of_integer(*value < 0, *value < 0 ? ~bits + 1 : bits);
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
      return types::ValueHead::of_float(number);
    }
  }
  if (equals_ascii_lower(t, "true")) return types::ValueHead::of_bool(true);
  if (equals_ascii_lower(t, "false")) return types::ValueHead::of_bool(false);
  return types::ValueHead::of_string(s);
}

types::BufferedValue xml_element_value(pugi::xml_node element) {
  types::BufferedValue value;
  ElementWriter(value).element(element);
  return value;
}

tl::expected<XmlDocument, std::string> xml_parse_configuration(std::string_view text,
                                                               std::string_view kind) {
  const std::string prefix = "XML " + std::string(kind) + ": parse error: ";
  if (!common::is_valid_utf8(text)) {
    return tl::unexpected(prefix + "stream did not contain valid UTF-8");
  }
  auto document = XmlDocument::parse(text);
  if (!document) return tl::unexpected(prefix + document.error());
  return document;
}

tl::expected<std::vector<types::QosLibrary>, std::string> xml_load_qos_libraries(
    const XmlDocument& document) {
  return load_libraries<types::QosLibrary>(document, "QoS", "qos_library", true);
}

tl::expected<std::vector<types::DomainLibrary>, std::string> xml_load_domain_libraries(
    const XmlDocument& document) {
  return load_libraries<types::DomainLibrary>(document, "domain", "domain_library", false);
}

tl::expected<std::vector<types::ParticipantLibrary>, std::string> xml_load_participant_libraries(
    const XmlDocument& document) {
  return load_libraries<types::ParticipantLibrary>(document, "participant",
                                                   "domain_participant_library", false);
}

tl::expected<std::vector<types::QosLibrary>, std::string> xml_load_qos_libraries(
    std::string_view text) {
  return parse_and_load<types::QosLibrary>(text, "QoS", "qos_library", true);
}

tl::expected<std::vector<types::DomainLibrary>, std::string> xml_load_domain_libraries(
    std::string_view text) {
  return parse_and_load<types::DomainLibrary>(text, "domain", "domain_library", false);
}

tl::expected<std::vector<types::ParticipantLibrary>, std::string> xml_load_participant_libraries(
    std::string_view text) {
  return parse_and_load<types::ParticipantLibrary>(text, "participant",
                                                   "domain_participant_library", false);
}

}  // namespace zorvane::config::xml
