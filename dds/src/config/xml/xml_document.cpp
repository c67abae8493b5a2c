#include "config/xml/xml_document.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "common/utf.hpp"

namespace zorvane::config::xml {

namespace {

// Whether elements nest deeper than the bound, walked in document order without recursion or
// a list: down to a first child, else on to the next sibling of the nearest node that has one.
// Only elements have children, so the nodes on the path are elements but for a last leaf: the
// path's length is the element depth, and a node's kind is asked only past the bound.
bool nested_too_deep(pugi::xml_node root) {
  std::size_t depth = 1;  // the nodes from the root to `at`
  pugi::xml_node at = root;
  auto enter = [&](pugi::xml_node node) {
    at = node;
    return ++depth > kMaxXmlElementDepth && node.type() == pugi::node_element;
  };
  while (true) {
    if (pugi::xml_node child = at.first_child()) {
      if (enter(child)) return true;
      continue;
    }
    while (true) {
      if (at == root) return false;
      const pugi::xml_node next = at.next_sibling();
      --depth;
      if (next) {
        if (enter(next)) return true;
        break;
      }
      at = at.parent();
    }
  }
}

// Whether the text holds more than `bound` "<", counted by memchr's strides; the count stops
// once the rest of the text is too short to reach the bound.
bool more_markup_than(std::string_view text, std::size_t bound) {
  std::size_t count = 0;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (count <= bound && count + static_cast<std::size_t>(end - at) > bound) {
    const void* found = std::memchr(at, '<', static_cast<std::size_t>(end - at));
    if (found == nullptr) return false;
    ++count;
    at = static_cast<const char*>(found) + 1;
  }
  return count > bound;
}

}  // namespace

tl::expected<XmlDocument, std::string> XmlDocument::parse(std::string_view text) {
  if (more_markup_than(text, kMaxXmlNodes)) {
    return tl::unexpected(fmt::format("the document has more than {} nodes", kMaxXmlNodes));
  }
  auto tree = std::make_unique<pugi::xml_document>();
  // The document type declaration is kept as a node only to be refused. A text without "&"
  // has no references to replace: the parse skips looking for them.
  unsigned options = pugi::parse_default | pugi::parse_doctype;
  if (std::memchr(text.data(), '&', text.size()) == nullptr) options &= ~pugi::parse_escapes;
  const auto result = tree->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!result) {
    return tl::unexpected(fmt::format(
        "{} at {}", result.description(),
        text_position(text, static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)))));
  }
  for (pugi::xml_node node : tree->children()) {
    if (node.type() == pugi::node_doctype) {
      return tl::unexpected(std::string("document type declarations are not allowed"));
    }
  }
  if (!tree->document_element())
    return tl::unexpected(std::string("the document has no root element"));
  if (nested_too_deep(tree->document_element())) {
    return tl::unexpected(
        fmt::format("elements are nested more than {} deep", kMaxXmlElementDepth));
  }
  return XmlDocument(text, std::move(tree));
}

std::string XmlDocument::position(pugi::xml_node element) const {
  // The tree records where the element's name starts; its tag opens one byte before.
  const std::ptrdiff_t name_at = element.offset_debug();
  const std::size_t at = name_at > 0 ? static_cast<std::size_t>(name_at - 1) : 0;
  return text_position(text_, at);
}

std::string text_position(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start =
      before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  const std::string_view in_line = before.substr(line_start);
  std::size_t column = 1;
  for (std::size_t i = 0; i < in_line.size(); ++column) common::next_code_point(in_line, i);
  return fmt::format("{}:{}", line, column);
}

std::string_view local_name(std::string_view qualified) {
  const auto colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

XmlElement::XmlElement(pugi::xml_node node) : node_(node) {
  // Walked by hand: the attribute range and its iterators cost several library calls each.
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view name = a.name();
    if (name == "xmlns" || name.starts_with("xmlns:")) continue;
    const auto colon = name.find(':');
    Attribute attribute{{}, name, a.value()};
    if (colon != std::string_view::npos) {
      attribute.prefix = name.substr(0, colon);
      attribute.local_name = name.substr(colon + 1);
    }
    attributes_.push_back(attribute);
  }
}

std::optional<std::string_view> XmlElement::attribute(std::string_view name) const {
  for (const Attribute& a : attributes_) {
    if (a.prefix.empty() && a.local_name == name) return a.value;
  }
  return std::nullopt;
}

std::string_view XmlElement::namespace_of(std::string_view prefix) const {
  const std::string declaration = "xmlns:" + std::string(prefix);
  // The walk is bounded by the element depth.
  for (pugi::xml_node at = node_; at; at = at.parent()) {
    if (pugi::xml_attribute found = at.attribute(declaration.c_str())) return found.value();
  }
  return {};
}

XmlElementChildren::Iterator& XmlElementChildren::Iterator::operator++() {
  do {
    node = node.next_sibling();
  } while (node && node.type() != pugi::node_element);
  return *this;
}

XmlElementChildren::Iterator XmlElementChildren::begin() const {
  pugi::xml_node first = parent.first_child();
  while (first && first.type() != pugi::node_element) first = first.next_sibling();
  return Iterator{first};
}

}  // namespace zorvane::config::xml
