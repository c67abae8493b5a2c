#include "config/xml/xml_qos.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "common/text_parse.hpp"
#include "common/utf.hpp"
#include "config/types/read.hpp"
#include "config/xml/xml_document.hpp"

namespace zorvane::config::xml {

namespace {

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

// What a key calls for, a bit each.
enum KeyRule : std::uint8_t {
  kArrayKey = 1,     // its group is an array even of one member
  kNamedQosKey = 2,  // its group is an array when a member has a name
  kTextKey = 4,      // its members stay text
  // Its `value` is bytes or a property's text, never a number. A property entry is an
  // `element` whose `value` must stay text for the property reader.
  kTextValueHolder = 8,
};
constexpr std::array<std::pair<std::string_view, std::uint8_t>, 24> kKeyRules{{
    {"qos_profiles", kArrayKey},
    {"domains", kArrayKey},
    {"register_types", kArrayKey},
    {"topics", kArrayKey},
    {"publishers", kArrayKey},
    {"domain_participants", kArrayKey},
    {"subscribers", kArrayKey},
    {"data_writers", kArrayKey},
    {"data_readers", kArrayKey},
    {"element", kArrayKey | kTextKey | kTextValueHolder},
    {"domain_participant_qos", kNamedQosKey},
    {"topic_qos", kNamedQosKey},
    {"publisher_qos", kNamedQosKey},
    {"subscriber_qos", kNamedQosKey},
    {"datawriter_qos", kNamedQosKey},
    {"datareader_qos", kNamedQosKey},
    {"name", kTextKey},
    {"base_name", kTextKey},
    {"topic_filter", kTextKey},
    {"value", kTextValueHolder},
    {"user_data", kTextValueHolder},
    {"group_data", kTextValueHolder},
    {"topic_data", kTextValueHolder},
    {"data_representation", kTextValueHolder},
}};

// A table's entries ordered by the length of their names, and where each length starts: a
// name is compared with the names of its length only.
template <const auto& Table>
struct ByLength {
  using Entry = typename std::remove_cvref_t<decltype(Table)>::value_type;
  static constexpr std::size_t kLongest = 32;
  static constexpr auto entries = [] {
    auto sorted = Table;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first.size() < b.first.size(); });
    return sorted;
  }();
  static constexpr auto starts = [] {
    std::array<std::uint8_t, kLongest + 2> at{};
    for (std::size_t length = 0, i = 0; length <= kLongest + 1; ++length) {
      while (i < entries.size() && entries[i].first.size() < length) ++i;
      at[length] = static_cast<std::uint8_t>(i);
    }
    return at;
  }();
  static_assert(entries.back().first.size() <= kLongest);

  static const Entry* find(std::string_view name) {
    if (name.size() > kLongest) return nullptr;
    for (std::size_t i = starts[name.size()]; i < starts[name.size() + 1]; ++i) {
      if (std::char_traits<char>::compare(entries[i].first.data(), name.data(), name.size()) == 0) {
        return &entries[i];
      }
    }
    return nullptr;
  }
};

std::string_view key_of(std::string_view local) {
  const auto* plural = ByLength<kPluralKeys>::find(local);
  return plural ? plural->second : local;
}

std::uint8_t rules_of(std::string_view key) {
  const auto* rule = ByLength<kKeyRules>::find(key);
  return rule ? rule->second : 0;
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

// Writes elements as values. The keys of the elements being written share one list, and their
// element children another, each element their tails, so that an element costs no list of its
// own and each child's name is read once.
class ElementWriter {
 public:
  // The value refers to the bytes of the document: nothing is copied.
  explicit ElementWriter(types::BufferedValue& value, std::size_t tokens) : out_(value, true) {
    out_.reserve(tokens);
  }

  void element(pugi::xml_node element);

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  // One key of an element's map: an attribute's value, or a group of element children.
  struct Entry {
    std::string_view key;
    std::string_view attribute;   // when there is no group
    std::uint32_t first = kNone;  // the group's members, chained in `children_`
    std::uint32_t last = kNone;
    std::size_t members = 0;
  };
  struct Child {
    pugi::xml_node node;
    std::uint32_t next;  // the next member of its group
  };

  void group(std::string_view holder, const Entry& entry);
  void member(bool text, pugi::xml_node element);

  types::BufferedValue::Writer out_;
  std::vector<Entry> entries_;
  std::vector<Child> children_;
};

void ElementWriter::element(pugi::xml_node element) {
  out_.head(types::ValueHead::of(types::ValueKind::Object));
  const std::size_t from = entries_.size();
  const std::size_t children_from = children_.size();
  auto entry_of = [&](std::string_view key) -> Entry& {
    for (std::size_t i = from; i < entries_.size(); ++i) {
      if (entries_[i].key == key) return entries_[i];
    }
    return entries_.emplace_back(Entry{key, {}});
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
    const auto at = static_cast<std::uint32_t>(children_.size());
    children_.push_back({child, kNone});
    if (entry.members++ == 0) {
      entry.first = at;
    } else {
      children_[entry.last].next = at;
    }
    entry.last = at;
  }
  std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(from), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  const std::string_view holder = local_name(element);
  // By index and by copy: the members written below add to the lists.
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
  children_.resize(children_from);
  out_.end();
}

void ElementWriter::group(std::string_view holder, const Entry& entry) {
  const std::uint8_t rules = rules_of(entry.key);
  const bool text = (rules & kTextKey) != 0 ||
                    (entry.key == "value" && (rules_of(holder) & kTextValueHolder) != 0);
  bool named = false;
  if (rules & kNamedQosKey) {
    for (std::uint32_t at = entry.first; at != kNone && !named; at = children_[at].next) {
      named = !children_[at].node.attribute("name").empty();
    }
  }
  const bool as_array =
      entry.members > 1 || (rules & kArrayKey) != 0 || named ||
      (entry.key == "value" && (holder == "property" || holder == "data_representation"));
  if (!as_array) return member(text, children_[entry.first].node);
  out_.head(types::ValueHead::of(types::ValueKind::Array));
  // By index: the members' own children add to the list.
  for (std::uint32_t at = entry.first; at != kNone; at = children_[at].next) {
    member(text, children_[at].node);
  }
  out_.end();
}

void ElementWriter::member(bool text, pugi::xml_node element) {
  if (has_attributes(element) ||
      element_children(element).begin() != element_children(element).end()) {
    return this->element(element);
  }
  const pugi::xml_node first = element.first_child();
  std::string_view value;
  if (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata) value = first.value();
  value = trimmed(value);
  out_.head(text ? types::ValueHead::of_string(value) : xml_text_head(value));
}

template <class Record>
using Loaded = tl::expected<std::vector<Record>, std::string>;

template <class Record>
Loaded<Record> load_libraries(const XmlConfiguration& configuration, std::string_view kind,
                              std::string_view library_element, bool other_root_fails) {
  const pugi::xml_node root = configuration.document.root();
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
    // Growing the value as it is written would copy it over and over. A token takes about 8
    // bytes of usual text, 2 at the least; most of a document is one library.
    const types::BufferedValue value = xml_element_value(element, configuration.text_size / 6);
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
  auto configuration = xml_parse_configuration(text, kind);
  if (!configuration) return tl::unexpected(std::move(configuration.error()));
  return load_libraries<Record>(*configuration, kind, library_element, other_root_fails);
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

types::BufferedValue xml_element_value(pugi::xml_node element, std::size_t tokens) {
  types::BufferedValue value;
  ElementWriter(value, tokens).element(element);
  return value;
}

tl::expected<XmlConfiguration, std::string> xml_parse_configuration(std::string_view text,
                                                                    std::string_view kind) {
  const std::string prefix = "XML " + std::string(kind) + ": parse error: ";
  if (!common::is_valid_utf8(text)) {
    return tl::unexpected(prefix + "stream did not contain valid UTF-8");
  }
  auto document = XmlDocument::parse(text);
  if (!document) return tl::unexpected(prefix + document.error());
  return XmlConfiguration{std::move(*document), text.size()};
}

tl::expected<std::vector<types::QosLibrary>, std::string> xml_load_qos_libraries(
    const XmlConfiguration& configuration) {
  return load_libraries<types::QosLibrary>(configuration, "QoS", "qos_library", true);
}

tl::expected<std::vector<types::DomainLibrary>, std::string> xml_load_domain_libraries(
    const XmlConfiguration& configuration) {
  return load_libraries<types::DomainLibrary>(configuration, "domain", "domain_library", false);
}

tl::expected<std::vector<types::ParticipantLibrary>, std::string> xml_load_participant_libraries(
    const XmlConfiguration& configuration) {
  return load_libraries<types::ParticipantLibrary>(configuration, "participant",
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
