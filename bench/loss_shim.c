// Loaded with LD_PRELOAD into both processes of a benchmark pair (ours or another product's), it
// drops a seeded fraction of the outgoing UDP datagrams, so that every product meets the same
// loss. Settings, read once at load:
//   ZORVANE_BENCH_LOSS         fraction of datagrams dropped, 0 to 1 (0 or unset: none)
//   ZORVANE_BENCH_LOSS_SEED    seed of the drop sequence (default 1)
//   ZORVANE_BENCH_LOSS_REPORT  file to which a line "loss_shim <program> pid <p> datagrams <n>
//                              dropped <d>" is appended at exit
// A dropped datagram is reported as sent. The n-th datagram of a process is dropped when a hash
// of (seed, n) falls below the fraction, so both processes of a pair drop at the same positions
// of their own sequences; which datagram is the n-th depends on thread timing. Only datagram
// sockets of IPv4 and IPv6 are touched (send, sendto, sendmsg, sendmmsg); with sendmmsg each
// message is decided by itself.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*sendto_fn)(int, const void*, size_t, int, const struct sockaddr*, socklen_t);
typedef ssize_t (*send_fn)(int, const void*, size_t, int);
typedef ssize_t (*sendmsg_fn)(int, const struct msghdr*, int);
typedef int (*sendmmsg_fn)(int, struct mmsghdr*, unsigned int, int);

static send_fn real_send;
static sendto_fn real_sendto;
static sendmsg_fn real_sendmsg;
static sendmmsg_fn real_sendmmsg;
static uint64_t drop_below;  // 0: nothing dropped
static uint64_t seed = 1;
static atomic_uint_fast64_t datagrams;
static atomic_uint_fast64_t dropped;

static uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

__attribute__((constructor)) static void loss_shim_load(void) {
  real_send = (send_fn)dlsym(RTLD_NEXT, "send");
  real_sendto = (sendto_fn)dlsym(RTLD_NEXT, "sendto");
  real_sendmsg = (sendmsg_fn)dlsym(RTLD_NEXT, "sendmsg");
  real_sendmmsg = (sendmmsg_fn)dlsym(RTLD_NEXT, "sendmmsg");
  const char* loss = getenv("ZORVANE_BENCH_LOSS");
  if (loss && *loss) {
    const double fraction = strtod(loss, NULL);
    if (fraction >= 1.0) {
      drop_below = UINT64_MAX;
    } else if (fraction > 0.0) {
      drop_below = (uint64_t)(fraction * 18446744073709551616.0);
    }
  }
  const char* seed_text = getenv("ZORVANE_BENCH_LOSS_SEED");
  if (seed_text && *seed_text) seed = strtoull(seed_text, NULL, 10);
}

__attribute__((destructor)) static void loss_shim_unload(void) {
  const char* path = getenv("ZORVANE_BENCH_LOSS_REPORT");
  if (!path || !*path) return;
  FILE* out = fopen(path, "a");
  if (!out) return;
  fprintf(out, "loss_shim %s pid %d datagrams %llu dropped %llu\n", program_invocation_short_name,
          (int)getpid(), (unsigned long long)atomic_load(&datagrams),
          (unsigned long long)atomic_load(&dropped));
  fclose(out);
}

static int is_udp(int fd) {
  int type = 0;
  int domain = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM) return 0;
  length = sizeof domain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0) return 0;
  return domain == AF_INET || domain == AF_INET6;
}

// Counts one datagram and answers whether it is to be dropped.
static int drop_next(void) {
  const uint64_t n = atomic_fetch_add(&datagrams, 1);
  if (drop_below == 0 || mix(seed ^ mix(n)) >= drop_below) return 0;
  atomic_fetch_add(&dropped, 1);
  return 1;
}

static size_t message_bytes(const struct msghdr* message) {
  size_t total = 0;
  for (size_t i = 0; i < (size_t)message->msg_iovlen; ++i) total += message->msg_iov[i].iov_len;
  return total;
}

ssize_t sendto(int fd, const void* data, size_t size, int flags, const struct sockaddr* to,
               socklen_t to_size) {
  if (!real_sendto) {
    errno = ENOSYS;
    return -1;
  }
  if (is_udp(fd) && drop_next()) return (ssize_t)size;
  return real_sendto(fd, data, size, flags, to, to_size);
}

// A connected datagram socket may be written with send.
ssize_t send(int fd, const void* data, size_t size, int flags) {
  if (!real_send) {
    errno = ENOSYS;
    return -1;
  }
  if (is_udp(fd) && drop_next()) return (ssize_t)size;
  return real_send(fd, data, size, flags);
}

ssize_t sendmsg(int fd, const struct msghdr* message, int flags) {
  if (!real_sendmsg) {
    errno = ENOSYS;
    return -1;
  }
  if (is_udp(fd) && drop_next()) return (ssize_t)message_bytes(message);
  return real_sendmsg(fd, message, flags);
}

int sendmmsg(int fd, struct mmsghdr* messages, unsigned int count, int flags) {
  if (!real_sendmmsg) {
    errno = ENOSYS;
    return -1;
  }
  if (!is_udp(fd) || drop_below == 0) {
    if (is_udp(fd)) atomic_fetch_add(&datagrams, count);
    return real_sendmmsg(fd, messages, count, flags);
  }
  // Messages are sent one by one so that each can be dropped by itself; the first failure ends
  // the call as sendmmsg's own would.
  unsigned int done = 0;
  for (; done < count; ++done) {
    if (drop_next()) {
      messages[done].msg_len = (unsigned int)message_bytes(&messages[done].msg_hdr);
      continue;
    }
    const ssize_t sent = real_sendmsg(fd, &messages[done].msg_hdr, flags);
    if (sent < 0) {
      if (done == 0) return -1;
      break;
    }
    messages[done].msg_len = (unsigned int)sent;
  }
  return (int)done;
}
