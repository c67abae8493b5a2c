#pragma once

// Helpers of the XML type tests: the documents under xml_types/ (shared with the tests of the
// C functions), the expectation a document states in its closing comment, and a registry
// loaded from a text.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/child_process.hpp"
#include "config/xml/xml_type_registry.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::config::xml::testing {

// dds/tests/config/xml_types.
inline std::filesystem::path documents_dir() {
  return std::filesystem::path(__FILE__).parent_path() / "xml_types";
}

inline std::string document(std::string_view relative) {
  return test_support::read_file(documents_dir() / relative);
}

// What "<!-- expect: <text> -->", the document's last comment, says.
inline std::string expectation_of(std::string_view text) {
  const std::string_view open = "<!-- expect: ";
  const auto at = text.rfind(open);
  if (at == std::string_view::npos) return {};
  const auto end = text.find(" -->", at);
  return std::string(text.substr(at + open.size(), end - at - open.size()));
}

// The complete structure registered under the name; fails the test when there is none.
inline xtypes::CompleteStructType struct_named(const XmlTypeRegistry& registry,
                                               std::string_view name) {
  const auto object = registry.get_type_object(name);
  if (!object || !std::holds_alternative<xtypes::CompleteStructType>(*object)) {
    ADD_FAILURE() << "no structure " << name;
    return {};
  }
  return std::get<xtypes::CompleteStructType>(*object);
}

// The identifier the registry gives the named type's references: its complete hash.
inline xtypes::TypeIdentifier registered_id(const XmlTypeRegistry& registry,
                                            std::string_view name) {
  const auto types = registry.type_registry()->read();
  const auto found = types->hash_by_name().find(std::string(name));
  if (found == types->hash_by_name().end()) {
    ADD_FAILURE() << "no registered type " << name;
    return {};
  }
  return xtypes::TypeIdentifier::complete(found->second);
}

}  // namespace zorvane::config::xml::testing
