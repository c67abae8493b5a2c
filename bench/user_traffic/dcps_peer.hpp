#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "user_traffic/peer.hpp"

namespace user_traffic_bench {

// A domain participant with a publisher and a subscriber, writing and taking dynamic-data
// samples (one instance), the way an application does, of
//   - `bench::KeyedSeq { uint32 seq; @key uint32 keyval; sequence<octet> baggage; }`: a sample
//     of `size` bytes has `size - 12` bytes of baggage, so sizes count the 12 bytes before it;
//   - `interop::Msg { @key long id; string message; }` (the type of dds/tools/peer_type.hpp):
//     a sample of `size` bytes has `size - 9` letters (at least 1), counting the id, the
//     string's length and its NUL, as interop/cyclone_throughput_peer.c counts them.
std::optional<std::unique_ptr<Peer>> make_dcps_peer(std::uint32_t domain, const Tuning& tuning,
                                                    SampleType type, std::string& error);

}  // namespace user_traffic_bench
