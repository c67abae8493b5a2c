#include "config/xml/xml_type_registry.hpp"

#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::config::xml {

using infrastructure::DdsResult;
using infrastructure::fail_with;

XmlTypeRegistry::XmlTypeRegistry() : registry_(xtypes::TypeRegistry::new_shared()) {}

DdsResult<void> XmlTypeRegistry::load_file(const std::string&) {
  return fail_with("Failed to load XML types: XML type files are not supported yet");
}

DdsResult<std::shared_ptr<const xtypes::DynamicTypeSupport>> XmlTypeRegistry::get_type_support(
    std::string_view name) const {
  return fail_with("XML types: type '" + std::string(name) + "' not found");
}

}  // namespace zorvane::config::xml
