// The caller's table of threading functions, shared by every component that
// works in parallel. The library starts no thread: parallel work goes
// through this table, which the caller passes in. Every integer is 64-bit.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef QOR_THREADING_SERVICE_TABLE_DEFINED
#define QOR_THREADING_SERVICE_TABLE_DEFINED
typedef void (*ThreadingBody)(int64_t index, int64_t thread, int64_t extra, void* context);
typedef struct ThreadingServiceTable {
  // 0: body(index, t, threads, context) for every index in [0, count).
  void (*parallel_for)(int64_t count, int64_t threads, void* context, ThreadingBody body);
  // 1: the same, the third argument being a value for slot 3.
  void (*parallel_for_value)(int64_t count, int64_t threads, void* context, ThreadingBody body);
  // 2: body(t, t, T, context) once on each of T threads.
  void (*run_on_threads)(int64_t threads, void* context, ThreadingBody body);
  // 3: from a slot-1 body, function(index, t, value, context), never two at once.
  void (*serialized)(int64_t index, int64_t t, int64_t value, void* context,
                     ThreadingBody function);
  // 4: the number of threads.
  int64_t (*thread_count)(void);
} ThreadingServiceTable;
#endif

#ifdef __cplusplus
}  // extern "C"
#endif
