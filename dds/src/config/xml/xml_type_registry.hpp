#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "infrastructure/error.hpp"

namespace zorvane::xtypes {
class DynamicTypeSupport;
class SharedTypeRegistry;
}  // namespace zorvane::xtypes

namespace zorvane::config::xml {

// The types defined in XML type files, by name, over a type registry of their own.
//
// XML type files are not read yet: `load_file` refuses every file and the registry stays
// empty. Not synchronised: its owner (the participant factory) holds the lock.
class XmlTypeRegistry {
 public:
  XmlTypeRegistry();

  // "Failed to load XML types: XML type files are not supported yet".
  infrastructure::DdsResult<void> load_file(const std::string& path);
  // The type support of a registered type; "XML types: type '<name>' not found" otherwise.
  infrastructure::DdsResult<std::shared_ptr<const xtypes::DynamicTypeSupport>> get_type_support(
      std::string_view name) const;

  const std::shared_ptr<xtypes::SharedTypeRegistry>& type_registry() const { return registry_; }

 private:
  std::shared_ptr<xtypes::SharedTypeRegistry> registry_;
};

}  // namespace zorvane::config::xml
