/*
 * Maps a publication record to and from its parameter list in two layers: the endpoint helpers
 * handle what subscriptions share, then each direction adds three writer policies. Reading takes
 * more than writing sends, such as the key hash and maximum size.
 */
#include "common/builtin/topic/policy_parameters_internal.hpp"
#include "common/builtin/topic/publication_builtin_topic_data.hpp"

namespace zorvane::common::builtin::topic {

using serialize::parameter_list::BuiltinParameters;

BuiltinParameters PublicationBuiltinTopicData::to_builtin_parameters() const {
  BuiltinParameters p;
  put_endpoint_fields(*this, p);
  put(p.durability_service, durability_service);
  put(p.lifespan, lifespan);
  put(p.ownership_strength, ownership_strength);
  return p;
}

serialize::parameter_list::SharedBytes PublicationBuiltinTopicData::to_parameter_list() const {
  return to_builtin_parameters().to_parameter_list();
}

tl::expected<PublicationBuiltinTopicData, std::string>
PublicationBuiltinTopicData::from_parameter_list(std::span<const std::uint8_t> bytes) {
  auto p = BuiltinParameters::from_parameter_list(bytes);
  if (!p) return tl::unexpected(std::move(p.error()));
  // Has to begin as a default record, because take leaves a policy untouched when its parameter is
  // absent.
  PublicationBuiltinTopicData r;
  take_endpoint_fields(*p, r);
  take(p->durability_service, r.durability_service);
  take(p->lifespan, r.lifespan);
  take(p->ownership_strength, r.ownership_strength);
  // Assigned directly, not through take, so an absent parameter leaves the member empty.
  r.key_hash = p->key_hash;
  r.type_max_size_serialized = p->max_serialized_size;
  return r;
}

}  // namespace zorvane::common::builtin::topic
