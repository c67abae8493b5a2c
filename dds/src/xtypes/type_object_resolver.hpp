#pragma once

#include <optional>

namespace zorvane::xtypes {

class TypeIdentifier;
struct TypeObject;

// Where the assignability check finds the type objects of hashed identifiers. Both answer
// nothing for an identifier that is not hashed or whose hash is unknown.
class TypeObjectResolver {
 public:
  virtual ~TypeObjectResolver() = default;
  // The object registered for the identifier: the form it names where known, else the other.
  virtual std::optional<TypeObject> get_type_object(const TypeIdentifier& id) const = 0;
  // Always the complete form; for a minimal identifier through the minimal-to-complete relation.
  virtual std::optional<TypeObject> get_complete_type_object(const TypeIdentifier& id) const = 0;
};

}  // namespace zorvane::xtypes
