#pragma once

#include <string>
#include <string_view>

#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/time.hpp"

namespace zorvane::infrastructure::qos {

// Whether a factory enables the entities it creates.
struct EntityFactoryQosPolicy {
  bool autoenable_created_entities = true;

  static constexpr std::string_view type_name() { return "EntityFactoryQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::EntityFactory;

  friend bool operator==(const EntityFactoryQosPolicy&, const EntityFactoryQosPolicy&) = default;
};

// Whether unregistering an instance also disposes of it.
struct WriterDataLifecycleQosPolicy {
  bool autodispose_unregistered_instances = true;

  static constexpr std::string_view type_name() { return "WriterDataLifecycleQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::WriterDataLifecycle;

  friend bool operator==(const WriterDataLifecycleQosPolicy&,
                         const WriterDataLifecycleQosPolicy&) = default;
};

// How long a reader keeps instances without writers, and disposed ones, before purging them.
struct ReaderDataLifecycleQosPolicy {
  Duration autopurge_nowriter_samples_delay = kDurationInfinite;
  Duration autopurge_disposed_samples_delay = kDurationInfinite;

  static constexpr std::string_view type_name() { return "ReaderDataLifecycleQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::ReaderDataLifecycle;

  friend bool operator==(const ReaderDataLifecycleQosPolicy&,
                         const ReaderDataLifecycleQosPolicy&) = default;
};

// Diagnostic forms: "EntityFactoryQosPolicy { autoenable_created_entities: true }" and
// likewise.
std::string debug_string(const EntityFactoryQosPolicy& p);
std::string debug_string(const WriterDataLifecycleQosPolicy& p);
std::string debug_string(const ReaderDataLifecycleQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
