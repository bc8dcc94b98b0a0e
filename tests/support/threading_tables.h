// Threading-service tables for tests, benchmarks and the demonstration.
//
// The library creates no threads; callers hand it a table of five function
// pointers. Two tables are offered here:
//   - inline_threading_table(): runs everything on the calling thread;
//   - inline_threading_table(T): the same, slot 4 answering T (any value,
//     0 and negative ones included), so that a caller splits its work as for
//     T threads and runs the parts one after another;
//   - pool_threading_table(n): a pool of n std::threads (created once).
// Slots (every integer is 64-bit):
//   0 (count, threads, context, body): body(index, t, threads, context) for
//     every index in [0, count); returns when all are done; t < threads and
//     bodies running at the same time have different t.
//   1 (count, threads, context, body): the same; the third argument given to
//     body is a value of the table's own, to be handed on to slot 3.
//   2 (threads, context, body): body(t, t, T, context) once for each t =
//     0 .. T-1 (T below 1 counts as 1); a pool smaller than T runs several
//     of them, one after another, on one of its threads.
//   3 (index, t, value, context, function): from inside a slot-1 body, calls
//     function(index, t, value, context) so that no two such calls overlap.
//   4 (): the number of threads.
// A body may call the table again; a nested call runs on the calling thread.
#pragma once

#include <cstdint>

namespace qor_test {

using ThreadingBody = void (*)(int64_t index, int64_t t, int64_t third, void* context);
using ParallelForSlot = void (*)(int64_t count, int64_t threads, void* context, ThreadingBody body);
using RunOnThreadsSlot = void (*)(int64_t threads, void* context, ThreadingBody body);
using OrderedSlot = void (*)(int64_t index, int64_t t, int64_t value, void* context,
                             ThreadingBody function);
using ThreadCountSlot = int64_t (*)();

// The table as the library sees it: five pointers.
struct ThreadingTable {
  ParallelForSlot parallel_for;        // slot 0
  ParallelForSlot parallel_for_value;  // slot 1
  RunOnThreadsSlot run_on_threads;     // slot 2
  OrderedSlot serialized;              // slot 3
  ThreadCountSlot thread_count;        // slot 4
};
static_assert(sizeof(ThreadingTable) == 5 * sizeof(void*));

// Everything on the calling thread; slot 4 answers 1.
const ThreadingTable* inline_threading_table();
// Everything on the calling thread; slot 4 answers `reported` (at most 64
// distinct values are kept for the process).
const ThreadingTable* inline_threading_table(int64_t reported);
// A pool of `threads` workers (at most 64); the pool for a given size is made
// on first use and kept for the process.
const ThreadingTable* pool_threading_table(int threads);

}  // namespace qor_test
