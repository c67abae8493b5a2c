#pragma once

#include <cstdint>
#include <string_view>

namespace zorvane::types {

enum class TopicKind : std::uint8_t { NoKey, WithKey };

// Whether an endpoint serves application data or discovery.
enum class EndpointOrigin : std::uint8_t { UserData, Discovery };

// What a data writer keeps for each of its instances.
enum class WriterInstanceState : std::uint8_t { Registered, Unregistered, Disposed };

// Diagnostic forms: the variant names.
std::string_view debug_string(TopicKind kind);
std::string_view debug_string(EndpointOrigin origin);
std::string_view debug_string(WriterInstanceState state);

}  // namespace zorvane::types
