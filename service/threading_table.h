// The caller's threading table as every component above vector math reads
// it. Each slot is called through one function here, with one fallback for
// a table that is missing or lacks the slot: the work runs on the calling
// thread, one index after another, as one thread.
//
//   `offered_threads`       slot 4; a missing table or slot, or a count below
//                           1, means one thread.
//   `offered_threads_as_int32`
//                           the same, the count taken as a signed 32-bit value
//                           (the pooled estimators' reading).
//   `parallel_for_threads`  slot 4 as work spread over slot 0 can use it: one
//                           thread where slot 0 is missing.
//   `parallel_for`          slot 0 (count, threads, context, body): the slot
//                           is called with every count it is given, 0
//                           included; without it body(index, 0, threads,
//                           context) runs for each index below count.
//   `parallel_for_value`    slot 1 likewise; without it body(index, 0, 0,
//                           context). `serializes_inside` says whether its
//                           bodies reach slot 3.
//   `run_on_threads`        slot 2: body(t, t, T, context) for t below T;
//                           without it one t after another.
#pragma once

#include <cstdint>

#include "qor_threading.h"

namespace qor_threading {

inline int64_t offered_threads(const ThreadingServiceTable* table) {
  if (table == nullptr || table->thread_count == nullptr) return 1;
  const int64_t t = table->thread_count();
  return t < 1 ? 1 : t;
}

inline int64_t offered_threads_as_int32(const ThreadingServiceTable* table) {
  if (table == nullptr || table->thread_count == nullptr) return 1;
  const int64_t t = static_cast<int32_t>(table->thread_count());
  return t < 1 ? 1 : t;
}

// Slot 4 read as always, the count taken as one thread where the table has
// no slot 0 for the work to be spread over.
inline int64_t parallel_for_threads(const ThreadingServiceTable* table) {
  const int64_t t = offered_threads(table);
  return table == nullptr || table->parallel_for == nullptr ? 1 : t;
}

inline void parallel_for(const ThreadingServiceTable* table, int64_t count, int64_t threads,
                         void* context, ThreadingBody body) {
  if (table == nullptr || table->parallel_for == nullptr) {
    for (int64_t i = 0; i < count; ++i) body(i, 0, threads, context);
    return;
  }
  table->parallel_for(count, threads, context, body);
}

inline void parallel_for_value(const ThreadingServiceTable* table, int64_t count, int64_t threads,
                               void* context, ThreadingBody body) {
  if (table == nullptr || table->parallel_for_value == nullptr) {
    for (int64_t i = 0; i < count; ++i) body(i, 0, 0, context);
    return;
  }
  table->parallel_for_value(count, threads, context, body);
}

// Slot 3 as the bodies of a slot-1 run reach it: null when that run falls
// back to the calling thread or the table has no slot 3, and the bodies then
// call their function directly.
using SerializedSlot = void (*)(int64_t index, int64_t t, int64_t value, void* context,
                                ThreadingBody function);
inline SerializedSlot serializes_inside(const ThreadingServiceTable* table) {
  if (table == nullptr || table->parallel_for_value == nullptr) return nullptr;
  return table->serialized;
}

inline void run_on_threads(const ThreadingServiceTable* table, int64_t threads, void* context,
                           ThreadingBody body) {
  if (table == nullptr || table->run_on_threads == nullptr) {
    for (int64_t t = 0; t < threads; ++t) body(t, t, threads, context);
    return;
  }
  table->run_on_threads(threads, context, body);
}

}  // namespace qor_threading
