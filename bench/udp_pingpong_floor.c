// The round trip of bare UDP on loopback: one process echoes every datagram back, the other
// sends one and waits for its echo, each blocked in recv, with no protocol work at all. What a
// middleware's ping-pong on the same sockets cannot go below; the benchmark script shows it
// beside the DDS figures.
//   udp_pingpong_floor pong PORT SECONDS
//   udp_pingpong_floor ping PORT SIZE SECONDS
// ping prints "round-trips N median-us X p99-us Y" (the bench_user_traffic format); both
// addresses are 127.0.0.1, ports PORT (pong) and PORT + 1 (ping).
#define _POSIX_C_SOURCE 200809L

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

enum { kMaxSize = 65000, kMaxRoundTrips = 2000000 };

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a;
  const double y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static int bound_socket(int port, int timeout_ms) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons((unsigned short)port);
  // A bounded wait, so that a lost datagram or a missing peer ends the run instead of hanging.
  struct timeval tv = {timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  if (bind(s, (struct sockaddr*)&a, sizeof a) != 0 ||
      setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
    close(s);
    return -1;
  }
  return s;
}

static struct sockaddr_in loopback(int port) {
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons((unsigned short)port);
  return a;
}

int main(int argc, char** argv) {
  static unsigned char buffer[kMaxSize];
  const int pong = argc == 4 && strcmp(argv[1], "pong") == 0;
  const int ping = argc == 5 && strcmp(argv[1], "ping") == 0;
  if (!pong && !ping) {
    fprintf(stderr, "usage: %s pong PORT SECONDS | ping PORT SIZE SECONDS\n", argv[0]);
    return 2;
  }
  const int port = atoi(argv[2]);
  const int size = ping ? atoi(argv[3]) : 0;
  const double seconds = atof(argv[ping ? 4 : 3]);
  if (port <= 0 || port > 65534 || size < 0 || size > kMaxSize || seconds <= 0) {
    fprintf(stderr, "udp_pingpong_floor: bad arguments\n");
    return 2;
  }
  const int s = bound_socket(pong ? port : port + 1, 1000);
  if (s < 0) {
    perror("udp_pingpong_floor: socket");
    return 1;
  }
  const struct sockaddr_in peer = loopback(pong ? port + 1 : port);
  const double end = now_us() + seconds * 1e6;
  if (pong) {
    while (now_us() < end) {
      const ssize_t n = recv(s, buffer, sizeof buffer, 0);
      if (n >= 0) sendto(s, buffer, (size_t)n, 0, (const struct sockaddr*)&peer, sizeof peer);
    }
    return 0;
  }
  double* times = malloc(kMaxRoundTrips * sizeof(double));
  if (times == NULL) return 1;
  long count = 0;
  // The first tenth of the run warms up and is left out.
  const double measured_from = now_us() + seconds * 1e5;
  while (count < kMaxRoundTrips && now_us() < end) {
    const double start = now_us();
    if (sendto(s, buffer, (size_t)size, 0, (const struct sockaddr*)&peer, sizeof peer) < 0) break;
    if (recv(s, buffer, sizeof buffer, 0) < 0) break;
    if (start >= measured_from) times[count++] = now_us() - start;
  }
  if (count == 0) {
    printf("n/a (no round trips)\n");
    free(times);
    return 1;
  }
  qsort(times, (size_t)count, sizeof(double), by_value);
  printf("round-trips %ld median-us %.1f p99-us %.1f\n", count, times[count / 2],
         times[count * 99 / 100]);
  free(times);
  return 0;
}
