// Making a dynamic type support and its answers to the type questions of discovery.
#include "xtypes/dynamic_type_support.hpp"

#include "xtypes/complete_type_source.hpp"
#include "xtypes/minimal_form.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::xtypes {

// Common path of `create` and `with_registry`: a null registry stands for the first. Any failure
// returns before a support leaves this function, so callers never see one without its type.
infrastructure::DdsResult<DynamicTypeSupport> DynamicTypeSupport::make(
    TypeObject type_object, const TypeRegistry* registry) {
  const auto* complete = std::get_if<CompleteTypeObject>(&type_object.value);
  if (complete == nullptr) {
    return tl::unexpected(
        infrastructure::DdsError::error("DynamicTypeSupport requires CompleteTypeObject"));
  }
  DynamicTypeSupport support;
  support.type_name_ = xtypes::type_name(*complete);
  // The object moves into the type, which hashes its identifier only when asked.
  auto shared = std::make_shared<const CompleteTypeObject>(std::move(*complete));
  // Without a registry the build gets no context and named types stay external; with one they are
  // looked up through a source wrapped around it.
  DynamicTypeResult built = registry == nullptr
                                ? DynamicType::build(std::move(shared), std::nullopt, nullptr)
                                : DynamicType::with_registry(std::move(shared), std::nullopt,
                                                             RegistryTypeSource(*registry));
  if (!built) return tl::unexpected(infrastructure::DdsError::error(built.error().to_string()));
  support.dynamic_type_ = std::move(*built);
  // Collected only after the build, from the object the type now holds. Without a registry the
  // list stays empty, and `collect_type_objects` then gives the type alone.
  if (registry != nullptr) {
    for (auto& [id, object] :
         registry->collect_dependencies(support.dynamic_type_->type_object())) {
      support.dependencies_.emplace_back(std::move(id), TypeObject{std::move(object)});
    }
  }
  return support;
}

infrastructure::DdsResult<DynamicTypeSupport> DynamicTypeSupport::create(TypeObject type_object) {
  return make(std::move(type_object), nullptr);
}

infrastructure::DdsResult<DynamicTypeSupport> DynamicTypeSupport::with_registry(
    TypeObject type_object, const TypeRegistry& registry) {
  return make(std::move(type_object), &registry);
}

DynamicTypeSupport DynamicTypeSupport::defaults() {
  CompleteStructType empty;
  empty.header.detail.type_name = "DynamicData";
  auto support = create(TypeObject{CompleteTypeObject(std::move(empty))});
  // An empty final structure always builds.
  return std::move(*support);
}

// The same answer for each support, since samples of all run-time types share one C++ class. It
// cannot tell two dynamic types apart; their names or identifiers do that.
const std::type_info& DynamicTypeSupport::type_id() const { return typeid(DynamicData); }

// Looks at the key flags of the structure's direct members and does not descend into nested types.
// A type without a structure descriptor has no key.
bool DynamicTypeSupport::has_key() const {
  const StructDescriptor* descriptor = dynamic_type_->struct_descriptor();
  if (descriptor == nullptr) return false;
  for (const MemberDescriptor& member : descriptor->members) {
    if (member.is_key) return true;
  }
  return false;
}

serialize::cdr::ExtensibilityKind DynamicTypeSupport::extensibility() const {
  return dynamic_type_->extensibility();
}

// The type's own pair comes first and its dependencies follow in stored order: three dependencies
// give four pairs, which the reserve covers without regrowing.
TypeObjectPairs DynamicTypeSupport::collect_type_objects() const {
  TypeObjectPairs list;
  list.reserve(1 + dependencies_.size());
  list.emplace_back(dynamic_type_->type_identifier(), TypeObject{dynamic_type_->type_object()});
  list.insert(list.end(), dependencies_.begin(), dependencies_.end());
  return list;
}

// Takes over the support's type pointer, so samples made this way pass the pointer comparison in
// `instance_handle`.
DynamicData::DynamicData(const DynamicTypeSupport& support) : DynamicData(support.dynamic_type()) {}

}  // namespace zorvane::xtypes
