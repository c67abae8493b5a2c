#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "user_traffic/peer.hpp"

namespace user_traffic_bench {

// A domain participant with a publisher and a subscriber, writing and taking dynamic-data
// samples of `bench::KeyedSeq { uint32 seq; @key uint32 keyval; sequence<octet> baggage; }`
// (one instance), the way an application does. A sample of `size` bytes has `size - 12`
// bytes of baggage, so sizes count the 12 bytes before it.
std::optional<std::unique_ptr<Peer>> make_dcps_peer(std::uint32_t domain, const Tuning& tuning,
                                                    std::string& error);

}  // namespace user_traffic_bench
