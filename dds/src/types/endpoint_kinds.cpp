/*
 * Gives the enumerators of three endpoint enums their names as text, as views of string literals
 * that stay valid for the whole run.
 */
#include "types/endpoint_kinds.hpp"

namespace zorvane::types {

std::string_view debug_string(TopicKind kind) {
  switch (kind) {
    case TopicKind::NoKey:
      return "NoKey";
    case TopicKind::WithKey:
      return "WithKey";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "?";
}

std::string_view debug_string(EndpointOrigin origin) {
  switch (origin) {
    case EndpointOrigin::UserData:
      return "UserData";
    case EndpointOrigin::Discovery:
      return "Discovery";
  }
  return "?";
}

std::string_view debug_string(WriterInstanceState state) {
  switch (state) {
    case WriterInstanceState::Registered:
      return "Registered";
    case WriterInstanceState::Unregistered:
      return "Unregistered";
    case WriterInstanceState::Disposed:
      return "Disposed";
  }
  return "?";
}

}  // namespace zorvane::types
