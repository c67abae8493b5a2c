/*
 * Describes interop::Msg to the library at run time and converts between the plain Msg struct and
 * dynamic samples. The type object built here goes through a participant to become the type
 * support, and to_dynamic makes each sample from that support. Both conversions find members by
 * name, so the strings "id" and "message" must stay the same in the type object, to_dynamic and
 * from_dynamic.
 */
#include "msg_type.hpp"

#include <utility>

#include "dcps/domain/domain_participant.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/dynamic_value.hpp"
#include "xtypes/type_identifier.hpp"

namespace example {

namespace xt = zorvane::xtypes;
using zorvane::infrastructure::DdsError;
using zorvane::infrastructure::DdsResult;

namespace {

xt::CompleteStructMember msg_member(std::uint32_t id, const char* name, xt::TypeIdentifier type,
                                    std::uint16_t flags) {
  xt::CompleteStructMember member;
  member.common.member_id = id;
  member.common.member_flags.value = flags;
  member.common.member_type_id = std::move(type);
  member.detail.name = name;
  return member;
}

}  // namespace

xt::TypeObject msg_type_object() {
  xt::CompleteStructType type;
  type.struct_flags.value = 0;  // final
  type.header.detail.type_name = kMsgTypeName;
  // The key flag makes each id value an instance of its own: samples with ids 1 and 2 belong to
  // two instances, while two samples with id 1 share one.
  type.add_member(msg_member(0, "id", xt::TypeIdentifier(xt::TypeIdentifier::Kind::Int32),
                             xt::MemberFlag::kKey));
  type.add_member(
      msg_member(1, "message", xt::TypeIdentifier(xt::TypeIdentifier::Kind::String8), 0));
  return xt::TypeObject{xt::CompleteTypeObject(std::move(type))};
}

DdsResult<std::shared_ptr<const xt::DynamicTypeSupport>> msg_type_support(
    const zorvane::dcps::domain::DomainParticipant& participant) {
  auto support = participant.create_dynamic_type_support(msg_type_object());
  if (!support) return tl::unexpected(support.error());
  return std::make_shared<const xt::DynamicTypeSupport>(std::move(*support));
}

DdsResult<xt::DynamicData> to_dynamic(const xt::DynamicTypeSupport& support, const Msg& msg) {
  xt::DynamicData sample(support);
  // The first member refused ends the test, and the half-filled sample is dropped with the error.
  if (!sample.set_value("id", xt::DynamicValue::make<xt::DynamicValueKind::Int32>(msg.id)) ||
      !sample.set_value("message",
                        xt::DynamicValue::make<xt::DynamicValueKind::String>(msg.message))) {
    return tl::unexpected(DdsError::error("the message does not fit interop::Msg"));
  }
  return sample;
}

Msg from_dynamic(const xt::DynamicData& sample) {
  Msg msg;
  // A null member keeps Msg's own default; one that does not read as a 32-bit integer gives 0.
  if (const auto* id = sample.get_value("id")) msg.id = id->as_i32().value_or(0);
  if (const auto* message = sample.get_value("message")) {
    msg.message = message->as_string().value_or("");
  }
  return msg;
}

std::string msg_line(const char* verb, const Msg& msg) {
  return std::string(verb) + " id=" + std::to_string(msg.id) + " message=" + msg.message;
}

}  // namespace example
