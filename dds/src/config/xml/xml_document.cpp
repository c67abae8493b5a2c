#include "config/xml/xml_document.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "common/utf.hpp"

namespace zorvane::config::xml {

namespace {

// The deepest element nesting, walked without recursion.
std::size_t element_depth(pugi::xml_node root) {
  std::size_t deepest = 0;
  std::vector<std::pair<pugi::xml_node, std::size_t>> pending{{root, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    if (deepest > kMaxXmlElementDepth) return deepest;
    for (pugi::xml_node child : element_children(node)) pending.emplace_back(child, depth + 1);
  }
  return deepest;
}

}  // namespace

tl::expected<XmlDocument, std::string> XmlDocument::parse(std::string_view text) {
  if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '<')) > kMaxXmlNodes) {
    return tl::unexpected(fmt::format("the document has more than {} nodes", kMaxXmlNodes));
  }
  auto tree = std::make_unique<pugi::xml_document>();
  // The document type declaration is kept as a node only to be refused.
  const auto result = tree->load_buffer(
      text.data(), text.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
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
  if (element_depth(tree->document_element()) > kMaxXmlElementDepth) {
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

bool is_namespace_declaration(pugi::xml_attribute attribute) {
  const std::string_view name = attribute.name();
  return name == "xmlns" || name.starts_with("xmlns:");
}

std::string_view attribute_namespace(pugi::xml_node element, pugi::xml_attribute attribute) {
  const std::string_view name = attribute.name();
  const auto colon = name.find(':');
  if (colon == std::string_view::npos) return {};
  const std::string declaration = "xmlns:" + std::string(name.substr(0, colon));
  // The nearest declaration wins; the walk is bounded by the element depth.
  for (pugi::xml_node at = element; at; at = at.parent()) {
    if (pugi::xml_attribute found = at.attribute(declaration.c_str())) return found.value();
  }
  return {};
}

const char* plain_attribute(pugi::xml_node element, std::string_view name) {
  for (pugi::xml_attribute a : element.attributes()) {
    if (std::string_view(a.name()) == name) return a.value();
  }
  return nullptr;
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
