/*
 * Wakes a polling thread through the counter of a non-blocking eventfd: `signal` adds one, which
 * makes the descriptor readable, and `drain` reads the counter back to zero. `wait` joins the poll
 * and the drain for a thread with no other descriptor to watch.
 */
#include "utils/threads/wakeup_event.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

namespace zorvane::utils::threads {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

tl::expected<std::shared_ptr<WakeupEvent>, std::error_code> WakeupEvent::create() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return tl::unexpected(last_error());
  return std::shared_ptr<WakeupEvent>(new WakeupEvent(fd));
}

WakeupEvent::~WakeupEvent() { ::close(fd_); }

std::error_code WakeupEvent::signal() {
  const std::uint64_t one = 1;
  while (::write(fd_, &one, sizeof one) < 0) {
    // A full counter (2^64 - 2 signals not drained) is still readable: nothing is lost.
    if (errno == EAGAIN) return {};
    if (errno != EINTR) return last_error();
  }
  return {};
}

void WakeupEvent::drain() {
  std::uint64_t count = 0;
  // Non-blocking: an unsignalled event answers EAGAIN at once.
  while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

tl::expected<bool, std::error_code> WakeupEvent::wait(std::chrono::milliseconds timeout) {
  pollfd entry{.fd = fd_, .events = POLLIN, .revents = 0};
  // poll takes an int and treats a negative time-out as endless. A negative span therefore becomes
  // 0, which only checks, and one beyond the int range becomes its maximum, about 24.8 days in
  // milliseconds.
  const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0,
                                                             std::numeric_limits<int>::max());
  const int ready = ::poll(&entry, 1, static_cast<int>(ms));
  if (ready < 0) {
    if (errno == EINTR) return false;
    return tl::unexpected(last_error());
  }
  if (ready == 0) return false;
  drain();
  return true;
}

}  // namespace zorvane::utils::threads
