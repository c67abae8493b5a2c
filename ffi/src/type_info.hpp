#pragma once

// The type-information builder behind the C calls: a structure, enumeration or bitmask
// described field by field, turned into a complete type object on request. It checks nothing
// but what the C layer refuses (codes, extensibility, text); repeated names are kept as given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dcps/topic/zorvane_data.hpp"
#include "xtypes/own_types.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::ffi {

// The C field flags: 1 key, 2 optional, 4 must understand, 8 external; other bits ignored.
inline constexpr std::uint32_t kFieldKey = 1;

class TypeInfo {
 public:
  enum class Kind : std::uint8_t { Struct, Enum, Bitmask };

  struct Field {
    std::string name;
    xtypes::TypeIdentifier type;
    std::uint32_t flags = 0;
  };
  struct Literal {
    std::string name;
    std::int32_t value = 0;
    bool is_default = false;
  };
  struct Flag {
    std::string name;
    std::uint16_t position = 0;
  };

  // `extensibility` 0 final, 1 appendable, 2 mutable (structures); `bit_bound` for the others.
  TypeInfo(std::string type_name, Kind kind, std::uint8_t extensibility, std::uint16_t bit_bound)
      : type_name_(std::move(type_name)),
        kind_(kind),
        extensibility_(extensibility),
        bit_bound_(bit_bound) {}

  void add_field(std::string_view name, xtypes::TypeIdentifier type, std::uint32_t flags) {
    fields_.push_back({std::string(name), std::move(type), flags});
  }
  // Nothing is added to a builder of another kind.
  void add_literal(std::string_view name, std::int32_t value, bool is_default);
  void add_flag(std::string_view name, std::uint16_t position);
  // The complete identifier of the nested builder's type object as it is now; that object and
  // the nested builder's dependencies join this builder's (each identifier once).
  xtypes::TypeIdentifier add_nested_type(const TypeInfo& nested);

  const std::string& type_name() const { return type_name_; }
  Kind kind() const { return kind_; }
  std::uint8_t extensibility() const { return extensibility_; }
  const std::vector<Field>& fields() const { return fields_; }
  const xtypes::TypeObjectPairs& dependencies() const { return dependencies_; }
  bool has_key() const;

  // The complete type object; fields of a builder that is not a structure are left out.
  xtypes::TypeObject build_type_object() const;
  // One descriptor per field when this is a structure that is not mutable and every field is
  // an integer, a boolean or a narrow string; none otherwise.
  std::optional<std::vector<dcps::topic::FieldDescriptor>> field_descriptors() const;

 private:
  std::string type_name_;
  Kind kind_;
  std::uint8_t extensibility_;
  std::uint16_t bit_bound_;
  std::vector<Field> fields_;
  std::vector<Literal> literals_;
  std::vector<Flag> flags_;
  xtypes::TypeObjectPairs dependencies_;
};

// The identifier of a C element type code (0 to 15); none above.
std::optional<xtypes::TypeIdentifier> identifier_of_code(std::uint32_t code);
// Strings: 0 unbounded, up to 255 the small form, beyond the large one.
xtypes::TypeIdentifier string_identifier(std::uint32_t max_length, bool wide);
// A sequence (bound 0: unbounded) or a one-dimensional array of the element.
xtypes::TypeIdentifier sequence_identifier(xtypes::TypeIdentifier element, std::uint32_t bound);
xtypes::TypeIdentifier array_identifier(xtypes::TypeIdentifier element, std::uint32_t length);
// A type known only by its name: the first 14 bytes of the MD5 of the name.
xtypes::TypeIdentifier named_identifier(std::string_view type_name);
// The complete identifier of a type object: its equivalence hash.
xtypes::TypeIdentifier complete_type_identifier_of(const xtypes::TypeObject& object);
// The member flags of C field flags: key brings must-understand along.
xtypes::MemberFlag member_flags_of(std::uint32_t field_flags);

}  // namespace zorvane::ffi
