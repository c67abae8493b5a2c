/* Shared by the interoperation peers: SIGTERM and SIGINT blocked before any thread starts, so
 * that only the main loop's sigtimedwait on the returned set receives them. */
#ifndef ZORVANE_INTEROP_STOP_SIGNALS_H
#define ZORVANE_INTEROP_STOP_SIGNALS_H

#include <pthread.h>
#include <signal.h>

static inline sigset_t block_stop_signals(void) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, NULL);
  return stop;
}

#endif
