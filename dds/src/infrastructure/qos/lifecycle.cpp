/*
 * Renders three lifecycle policies as one-line diagnostic text, each as its type name followed by
 * labelled fields in braces.
 */
#include "infrastructure/qos/lifecycle.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure::qos {

std::string debug_string(const EntityFactoryQosPolicy& p) {
  return fmt::format("EntityFactoryQosPolicy {{ autoenable_created_entities: {} }}",
                     p.autoenable_created_entities);
}

std::string debug_string(const WriterDataLifecycleQosPolicy& p) {
  return fmt::format("WriterDataLifecycleQosPolicy {{ autodispose_unregistered_instances: {} }}",
                     p.autodispose_unregistered_instances);
}

std::string debug_string(const ReaderDataLifecycleQosPolicy& p) {
  // Both delays are durations, so swapping the two arguments would still compile and print each
  // value under the other's label.
  return fmt::format(
      "ReaderDataLifecycleQosPolicy {{ autopurge_nowriter_samples_delay: {}, "
      "autopurge_disposed_samples_delay: {} }}",
      debug_string(p.autopurge_nowriter_samples_delay),
      debug_string(p.autopurge_disposed_samples_delay));
}

}  // namespace zorvane::infrastructure::qos
