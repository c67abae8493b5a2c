#pragma once

// The topic creation step every creation from a type description shares with the name-only
// one: a raw type support registered under the type name, then the topic.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dcps/topic/raw_type_support.hpp"
#include "xtypes/own_types.hpp"
#include "zorvane/zorvane.h"

namespace zorvane::dcps::domain {
class DomainParticipant;
}

namespace zorvane::ffi {

// -1 (the default) and 1 appendable, 0 final, 2 mutable; nothing else.
std::optional<serialize::cdr::ExtensibilityKind> extensibility_of(std::int32_t code);

// What a raw type support is made of: a keyed type with a type object gets a dynamic type
// support for its keys (its dependencies resolved through a registry of their own); when that
// cannot be built, the topic still works without one and the cause is logged.
struct RawTypeDescription {
  std::string type_name;
  serialize::cdr::ExtensibilityKind extensibility = serialize::cdr::ExtensibilityKind::Final;
  bool has_key = false;
  std::optional<xtypes::TypeObject> type_object{};
  xtypes::TypeObjectPairs dependencies{};
};
dcps::topic::RawTypeSupport::Attributes build_raw_type_support(RawTypeDescription description);
void attach_field_descriptors(dcps::topic::RawTypeSupport::Attributes& attributes,
                              std::vector<dcps::topic::FieldDescriptor> descriptors);

// Registers the support under its type name (a name an earlier raw type support holds keeps
// that one, with a warning when the new one knew more), creates the topic with the QoS object
// (NULL: the participant's default) and stores its handle.
std::int32_t create_topic_with_type_support(ZorvaneDomainParticipant* participant,
                                            std::string_view topic_name,
                                            dcps::topic::RawTypeSupport::Attributes attributes,
                                            const ZorvaneTopicQos* qos, ZorvaneTopic** topic_out);

}  // namespace zorvane::ffi
