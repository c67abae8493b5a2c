/*
 * Maps a publication record to and from the builtin parameter list. One template pairs the
 * parameter fields with the record's policies, and the operation passed in sets the direction, so
 * both ways cover the same policies. Identity, locators and type description go through separate
 * helpers.
 */
#include <utility>

#include "builtin/topic/policy_parameters_internal.hpp"
#include "builtin/topic/publication_builtin_topic_data.hpp"

namespace zorvane::builtin::topic {

namespace {

using zorvane::builtin::parameter_list::BuiltinParameters;

// Params or Record is deduced const on the side that is only read. A policy added here is both
// sent and received.
template <class Params, class Record, class Op>
void each_publication_policy(Params& p, Record& r, Op op) {
  each_endpoint_policy(p, r, op);
  op(p.durability_service, r.durability_service);
  op(p.lifespan, r.lifespan);
  op(p.ownership_strength, r.ownership_strength);
}

}  // namespace

BuiltinParameters PublicationBuiltinTopicData::to_builtin_parameters() const {
  BuiltinParameters p;
  each_publication_policy(p, *this, PutPolicy{});
  put_endpoint_identity(*this, p);
  return p;
}

zorvane::builtin::parameter_list::SharedBytes PublicationBuiltinTopicData::to_parameter_list()
    const {
  return to_builtin_parameters().to_parameter_list();
}

serialize::SerializeResult<PublicationBuiltinTopicData>
PublicationBuiltinTopicData::from_parameter_list(std::span<const std::uint8_t> bytes) {
  auto p = BuiltinParameters::from_parameter_list(bytes);
  if (!p) return tl::unexpected(std::move(p.error()));
  PublicationBuiltinTopicData r;
  each_publication_policy(std::as_const(*p), r, TakePolicy{});
  take_endpoint_identity(*p, r);
  // Kept as received, even when the list also has an endpoint GUID. Neither this nor the maximum
  // size is written back by to_builtin_parameters.
  r.key_hash = p->key_hash;
  r.type_max_size_serialized = p->max_serialized_size;
  return r;
}

}  // namespace zorvane::builtin::topic
