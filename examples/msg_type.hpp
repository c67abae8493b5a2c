#pragma once

// The example's sample type, keyed by its id:
//   module interop { @final struct Msg { @key long id; string message; }; };
// made at run time as a dynamic type, so that no generated code is needed.

#include <cstdint>
#include <memory>
#include <string>

#include "infrastructure/error.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::dcps::domain {
class DomainParticipant;
}  // namespace zorvane::dcps::domain
namespace zorvane::xtypes {
class DynamicTypeSupport;
}  // namespace zorvane::xtypes

namespace example {

inline constexpr const char* kMsgTypeName = "interop::Msg";

// One sample's values.
struct Msg {
  std::int32_t id = 0;
  std::string message;
};

// The complete type object of interop::Msg.
zorvane::xtypes::TypeObject msg_type_object();

// The participant's dynamic type support for interop::Msg.
zorvane::infrastructure::DdsResult<std::shared_ptr<const zorvane::xtypes::DynamicTypeSupport>>
msg_type_support(const zorvane::dcps::domain::DomainParticipant& participant);

// A sample of the type with both members set.
zorvane::infrastructure::DdsResult<zorvane::xtypes::DynamicData> to_dynamic(
    const zorvane::xtypes::DynamicTypeSupport& support, const Msg& msg);
// The members of a received sample; an unset member reads as its default.
Msg from_dynamic(const zorvane::xtypes::DynamicData& sample);

// The line printed for each sample: "<verb> id=<id> message=<text>".
std::string msg_line(const char* verb, const Msg& msg);

}  // namespace example
