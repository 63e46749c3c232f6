#pragma once

#include <pthread.h>

#include <cstddef>

namespace quarl {

// Starts up to `count` threads, each running run(context) on a stack of stack_size bytes, into
// threads[0, count), and returns how many could be made. The threads take no signal: a stop
// signal or a resize must reach the thread that waits for keys, whose wait it breaks off.
std::size_t start_signal_free_threads(pthread_t* threads, std::size_t count, std::size_t stack_size,
                                      void* (*run)(void*), void* context);

}  // namespace quarl
