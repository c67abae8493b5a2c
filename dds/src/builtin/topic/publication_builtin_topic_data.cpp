/*
 * Builds a publication record from the QoS of a writer, its publisher and its topic. A shared
 * helper copies what both endpoint kinds have, then the writer-only policies are added.
 */
#include "builtin/topic/publication_builtin_topic_data.hpp"

#include "builtin/topic/endpoint_qos_internal.hpp"

namespace zorvane::builtin::topic {

PublicationBuiltinTopicData PublicationBuiltinTopicData::from_qos(
    const infrastructure::qos::DataWriterQos& writer_qos,
    const infrastructure::qos::PublisherQos& publisher_qos,
    const infrastructure::qos::TopicQos& topic_qos) {
  PublicationBuiltinTopicData r;
  copy_shared_qos(writer_qos, publisher_qos, topic_qos, r);
  r.durability_service = writer_qos.durability_service;
  r.lifespan = writer_qos.lifespan;
  r.ownership_strength = writer_qos.ownership_strength;
  // This policy and data_frag stay in the local record: each_publication_policy does not map them
  // to a parameter field.
  r.writer_reliability_extension = writer_qos.writer_reliability_extension;
  r.data_frag = writer_qos.data_frag;
  return r;
}

}  // namespace zorvane::builtin::topic
