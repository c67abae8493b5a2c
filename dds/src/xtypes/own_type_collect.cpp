#include <algorithm>

#include "xtypes/own_type_catalogue_internal.hpp"
#include "xtypes/own_types.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::xtypes {
namespace {

// Minimal and complete identifiers with one hash count as the same type here.
bool hash_listed(const TypeObjectPairs& list, const TypeIdentifier& id) {
  return std::any_of(list.begin(), list.end(), [&](const auto& pair) {
    return pair.first.is_hashed() && pair.first.hash() == id.hash();
  });
}

}  // namespace

void collect_type_objects(OwnType type, TypeObjectPairs& list) {
  auto id = type_identifier(type);
  if (id.is_hashed() && hash_listed(list, id)) {
    return;
  }
  list.emplace_back(std::move(id), build_type_object(type));
  // Primitive, string, array, plain octet or string sequence and name-hash members add nothing.
  using Form = own::MemberType::Form;
  for (const auto& member : own::description(type).members) {
    if (member.type.form == Form::Described || member.type.form == Form::SequenceOfDescribed) {
      collect_type_objects(member.type.described, list);
    }
  }
}

}  // namespace zorvane::xtypes
