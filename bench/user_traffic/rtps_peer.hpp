#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "user_traffic/peer.hpp"

namespace user_traffic_bench {

// A bare RTPS participant (a DCPS bridge) with an accept-all reader history; its samples are
// opaque: the XCDR1 little-endian header, the id as four bytes little-endian, then filler.
std::optional<std::unique_ptr<Peer>> make_rtps_peer(std::uint32_t domain, const Tuning& tuning,
                                                    std::string& error);

}  // namespace user_traffic_bench
