/*
 * Starts threads with signals blocked by masking them in the caller first, since a new thread
 * inherits its creator's mask.
 */
#include "platform/signal_free_threads.h"

#include <csignal>

namespace quarl {

std::size_t start_signal_free_threads(pthread_t* threads, std::size_t count, std::size_t stack_size,
                                      void* (*run)(void*), void* context) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_size);
  std::size_t made = 0;
  // The first failure ends the loop, so only threads[0, made) hold started threads.
  while (made < count && pthread_create(&threads[made], &attr, run, context) == 0)
    ++made;
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return made;
}

}  // namespace quarl
