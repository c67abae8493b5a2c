#pragma once

// XML QoS and application files. Each library element is written straight into one flat
// buffered value by one fixed set of rules, the JSON value it stands for, and then read by the
// very record readers of JSON documents, so member names, required members and value
// spellings are those of the JSON form. Pure functions: no state, callable from any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>
#include <tl/expected.hpp>

#include "config/types/buffered_value.hpp"
#include "config/types/qos_document.hpp"
#include "config/xml/xml_document.hpp"

namespace zorvane::config::xml {

// The libraries of a `dds` root, or the root itself when it is such a library element, in
// document order. The QoS reader refuses any other root ("XML QoS: expected <dds> or
// <qos_library> root, found <x>"); the other two answer no library for it. Errors: "XML <kind>:
// parse error: <why>" or "XML <kind>: invalid <element>: <record error>", kind being "QoS",
// "domain" or "participant".
tl::expected<std::vector<types::QosLibrary>, std::string> xml_load_qos_libraries(
    std::string_view text);
// The same from a document parsed once for all three; the parse error is the text overloads'.
// The size of its text sizes the values the readers write.
struct XmlConfiguration {
  XmlDocument document;
  std::size_t text_size = 0;
};
tl::expected<XmlConfiguration, std::string> xml_parse_configuration(std::string_view text,
                                                                    std::string_view kind);
tl::expected<std::vector<types::QosLibrary>, std::string> xml_load_qos_libraries(
    const XmlConfiguration& configuration);
tl::expected<std::vector<types::DomainLibrary>, std::string> xml_load_domain_libraries(
    const XmlConfiguration& configuration);
tl::expected<std::vector<types::ParticipantLibrary>, std::string> xml_load_participant_libraries(
    const XmlConfiguration& configuration);
tl::expected<std::vector<types::DomainLibrary>, std::string> xml_load_domain_libraries(
    std::string_view text);
tl::expected<std::vector<types::ParticipantLibrary>, std::string> xml_load_participant_libraries(
    std::string_view text);

// An element as a map, its keys once each in byte order: attributes as untrimmed strings
// (is_default_profile read as a scalar), then the element children grouped by key (a plural
// element under its list's name), a group an array when it has several members or its key
// calls for one; a group replaces an attribute of its key. Its own text is not used. A member
// of a group: an element with attributes or children as a map, else its trimmed leading text,
// kept as a string under a text key of its holder, else a scalar. The value's strings are views
// into the element's document, which must outlive it. Room is made for `tokens` heads, keys
// and ends up front.
types::BufferedValue xml_element_value(pugi::xml_node element, std::size_t tokens = 0);
// A decimal integer of 64 bits, else a finite decimal floating-point literal, else "true" or
// "false" in any case, else the text as given (the head's text is then `text` itself).
types::ValueHead xml_text_head(std::string_view text);

}  // namespace zorvane::config::xml
