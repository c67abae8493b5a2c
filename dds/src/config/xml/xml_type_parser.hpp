#pragma once

// Reading XML type-definition documents into the definitions of `xml_type_model.hpp`. Both
// operations are pure (no state kept, no file touched) and safe on any thread. A failure is
// one message: "XML types: parse error: <the reader's description>" when the text is not
// well-formed XML (or exceeds the limits of `XmlDocument`), else "XML types (<line>:<column>):
// <message>" at the start tag of the element being read. The first problem ends the operation.

#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "config/xml/xml_type_model.hpp"

namespace zorvane::config::xml {

class XmlDocument;

// The definitions in document order, those of modules at the place of their module, each
// with its qualified name. Constants are read (and checked) first, over the whole document.
tl::expected<std::vector<XmlTypeDefinition>, std::string> parse_xml_types(std::string_view text);
tl::expected<std::vector<XmlTypeDefinition>, std::string> parse_xml_types(
    const XmlDocument& document);

// The "file" values of the document's "include" elements, as written, in document order.
tl::expected<std::vector<std::string>, std::string> scan_xml_type_includes(std::string_view text);
tl::expected<std::vector<std::string>, std::string> scan_xml_type_includes(
    const XmlDocument& document);

// A parse failure of the reader in the form above.
std::string xml_types_parse_error(std::string_view description);

}  // namespace zorvane::config::xml
