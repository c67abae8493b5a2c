#pragma once

// XML text read into a read-only element tree (pugixml), with the limits every configuration
// reader needs: no document type declaration, a bounded element depth and node count. Also
// the names and positions the readers report: local names, namespace URIs of attributes,
// and line:column of an element's start tag.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <pugixml.hpp>
#include <tl/expected.hpp>

#include "common/small_vector.hpp"

namespace zorvane::config::xml {

// Deeper element nesting is refused before any reader walks the tree, so that their
// recursion over elements stays bounded.
inline constexpr std::size_t kMaxXmlElementDepth = 128;
// More markup than this is refused before the tree is built ("<" counted, an upper bound of
// the elements), so that a text never costs more than a small multiple of its size.
inline constexpr std::size_t kMaxXmlNodes = 1'000'000;

class XmlDocument {
 public:
  // The text is kept by reference for positions: it must outlive the document. A failure is
  // the reader's own description, with the position where it has one.
  static tl::expected<XmlDocument, std::string> parse(std::string_view text);

  // The document element.
  pugi::xml_node root() const { return tree_->document_element(); }
  // "line:column" of the start of the element's start tag, both from 1, the column in
  // characters (UTF-8 code points).
  std::string position(pugi::xml_node element) const;

 private:
  XmlDocument(std::string_view text, std::unique_ptr<pugi::xml_document> tree)
      : text_(text), tree_(std::move(tree)) {}

  std::string_view text_;
  std::unique_ptr<pugi::xml_document> tree_;
};

// "line:column" of a byte offset of the text.
std::string text_position(std::string_view text, std::size_t offset);

// The name without its namespace prefix.
std::string_view local_name(std::string_view qualified);
inline std::string_view local_name(pugi::xml_node element) { return local_name(element.name()); }

// An element with its attributes read once, for readers that look them up many times.
class XmlElement {
 public:
  struct Attribute {
    std::string_view prefix;  // empty when unprefixed
    std::string_view local_name;
    std::string_view value;
  };
  explicit XmlElement(pugi::xml_node node);

  pugi::xml_node node() const { return node_; }
  // In document order; namespace declarations ("xmlns", "xmlns:p") are no attributes.
  std::span<const Attribute> attributes() const { return {attributes_.data(), attributes_.size()}; }
  // The value of the unprefixed attribute of that name; none when absent. A prefixed attribute
  // never supplies a value.
  std::optional<std::string_view> attribute(std::string_view name) const;
  // The namespace URI the prefix stands for here, from the nearest declaration on the element
  // or its ancestors; empty when undeclared.
  std::string_view namespace_of(std::string_view prefix) const;

 private:
  pugi::xml_node node_;
  common::SmallVector<Attribute, 8> attributes_;
};

// The element children, in document order (text, comments and instructions are skipped).
struct XmlElementChildren {
  pugi::xml_node parent;
  struct Iterator {
    pugi::xml_node node;
    pugi::xml_node operator*() const { return node; }
    Iterator& operator++();
    bool operator==(const Iterator& other) const { return node == other.node; }
  };
  Iterator begin() const;
  Iterator end() const { return Iterator{}; }
};
inline XmlElementChildren element_children(pugi::xml_node parent) { return {parent}; }

}  // namespace zorvane::config::xml
