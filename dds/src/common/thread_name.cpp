#include "common/thread_name.hpp"

#include <pthread.h>

#include <string>

namespace zorvane::common {

namespace {

constexpr std::size_t kKernelNameBytes = 15;

struct ThreadName {
  std::string name;
  bool set = false;
};

thread_local ThreadName t_name;

}  // namespace

void set_thread_name(std::string_view name) {
  t_name.name.assign(name);
  t_name.set = true;
  // The kernel refuses longer names outright, so give it the prefix.
  std::string kernel(name.substr(0, kKernelNameBytes));
  pthread_setname_np(pthread_self(), kernel.c_str());
}

std::string_view current_thread_name() {
  if (!t_name.set) return "unknown";
  return t_name.name;
}

}  // namespace zorvane::common
