#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rtps/transport/socket/interface_address.hpp"

namespace zorvane::rtps::transport::socket {

// The interface that carries the IPv4 default route, from the text of /proc/net/route: the
// route that is up with destination and mask 0, the lowest metric first, the earlier line on a
// tie. Nothing when there is no such route; lines that do not read as routes are skipped.
std::optional<std::string> default_route_interface(std::string_view route_table);

// The same from this host's /proc/net/route (read up to 1 MiB); nothing when it cannot be
// read.
std::optional<std::string> read_default_route_interface();

// The address the host sends from by default: the first IPv4 address of the interface named
// `route_interface`, unless that is "0.0.0.0" or "127.0.0.1". The library never connects a
// socket to learn it: the route table and the interface list tell it without any traffic.
std::optional<std::string> working_address(std::span<const InterfaceAddress> interfaces,
                                           const std::optional<std::string>& route_interface);

}  // namespace zorvane::rtps::transport::socket
