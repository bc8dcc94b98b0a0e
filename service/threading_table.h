// The two slots of the caller's threading table that the components read
// the same way: how many threads it offers, and running a body once on each
// of T threads.
#pragma once

#include <cstdint>

#include "qor_threading.h"

namespace qor_threading {

// Slot 4; a count below 1 or a missing table means one thread.
inline int64_t offered_threads(const ThreadingServiceTable* table) {
  if (table == nullptr || table->thread_count == nullptr) return 1;
  const int64_t t = table->thread_count();
  return t < 1 ? 1 : t;
}

// Slot 2: body(t, t, T, context) for t = 0 .. T-1; without a table, on the
// calling thread one after another.
inline void run_on_threads(const ThreadingServiceTable* table, int64_t threads, void* context,
                           ThreadingBody body) {
  if (table == nullptr || table->run_on_threads == nullptr) {
    for (int64_t t = 0; t < threads; ++t) body(t, t, threads, context);
    return;
  }
  table->run_on_threads(threads, context, body);
}

}  // namespace qor_threading
