/*
 * Gives a test process a network of its own, with a loopback interface that can carry multicast.
 * The process first leaves its network namespace, through a new user namespace if need be, and
 * then runs ip commands, which inherit the new namespace. The move is not undone, so it belongs in
 * a child process.
 */
#include "transport/udp_test_support.hpp"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace zorvane::rtps::transport::udp_testing {
namespace {

bool write_text(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // The stream buffers the text, so a refused write shows up only once it is flushed.
  return static_cast<bool>(out.flush());
}

// Without the right to make a network namespace, a user namespace in which this process is
// root may still grant it.
bool unshare_network() {
  if (::unshare(CLONE_NEWNET) == 0) return true;
  // Both ids are read before unshare, because inside a new user namespace they show as the
  // overflow id until the maps are written.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  // The order matters: without privilege the kernel accepts gid_map only after setgroups has been
  // denied.
  return write_text("/proc/self/setgroups", "deny") &&
         write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

}  // namespace

std::optional<std::string> enter_private_network(bool multicast_route) {
  if (std::system("command -v ip >/dev/null 2>&1") != 0) return "the ip command is missing";
  if (!unshare_network()) {
    return std::string("no network namespace: ") + std::strerror(errno);
  }
  std::string commands = "ip link set lo up && ip link set lo multicast on";
  if (multicast_route) commands += " && ip route add 224.0.0.0/4 dev lo";
  if (std::system((commands + " >/dev/null 2>&1").c_str()) != 0) {
    return "cannot set up lo in the namespace";
  }
  return std::nullopt;
}

}  // namespace zorvane::rtps::transport::udp_testing
