// A threading-service table that records the calls made through it and
// forwards them to another table (the inline table or a pool).
//
// Slot 4 answers the count given at construction, whatever the base table
// has: a pool of 7 threads can stand in for a caller with 64 (the pool runs a
// slot-0 call with more threads than it has on the ones it has, and bodies
// still see thread numbers below the count they were given). Slot 0 records
// its count and thread argument and checks every body call it forwards:
// indices in [0, count), each once, thread numbers in [0, threads).
// One recording table is active at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "threading_tables.h"

namespace qor_test {

struct RecordedCall {
  int slot;         // 0 or 4 (the other slots are forwarded unrecorded)
  int64_t count;    // slot 0: count argument
  int64_t threads;  // slot 0: thread argument
  bool bodies_ok;   // slot 0: every index once, thread numbers in range
};

class RecordingTable {
 public:
  RecordingTable(const ThreadingTable* base, int64_t reported_threads);
  ~RecordingTable();
  RecordingTable(const RecordingTable&) = delete;
  RecordingTable& operator=(const RecordingTable&) = delete;

  const ThreadingTable* table() const;
  std::vector<RecordedCall> calls() const;
  // The slot-0 calls, in order, and how many times slot 4 was asked.
  std::vector<RecordedCall> parallel_calls() const;
  int thread_count_calls() const;
  void clear();
};

}  // namespace qor_test
