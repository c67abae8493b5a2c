// The participant's registry of type supports and the dynamic type supports made over its
// type registry.

#include "dcps/domain/domain_participant.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::dcps::domain {

using infrastructure::DdsResult;

DdsResult<void> DomainParticipant::register_type(std::shared_ptr<const xtypes::TypeSupport> support,
                                                 std::string_view type_name) {
  return type_supports_.register_type(std::move(support), type_name);
}

// An empty pointer means no support was found for the name, which create_builtin_readers turns
// into an error.
std::shared_ptr<const xtypes::TypeSupport> DomainParticipant::get_type_support(
    std::string_view type_name) const {
  return type_supports_.get_type_support(type_name);
}

// Counts one use of the type name: create_topic calls it for each topic it makes, and
// release_type_support takes the use back when enabling fails or delete_topic succeeds.
DdsResult<void> DomainParticipant::acquire_type_support(
    std::shared_ptr<const xtypes::TypeSupport> support, std::string_view type_name) {
  return type_supports_.acquire_type_support(std::move(support), type_name);
}

DdsResult<void> DomainParticipant::release_type_support(std::string_view type_name) {
  return type_supports_.release_type_support(type_name);
}

DdsResult<xtypes::DynamicTypeSupport> DomainParticipant::create_dynamic_type_support(
    const xtypes::TypeObject& type_object) const {
  auto participant = get_rtps_participant();
  if (!participant) return tl::unexpected(participant.error());
  const auto registry = (*participant)->type_registry();
  // The guard that `read()` returns is a temporary that lives to the end of this statement, so the
  // type registry stays held for reading while with_registry works.
  return xtypes::DynamicTypeSupport::with_registry(type_object, *registry->read());
}

}  // namespace zorvane::dcps::domain
