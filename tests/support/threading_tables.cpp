/*
 * Builds threading tables that run bodies on the calling thread or on a pool of workers. The slots
 * get no pointer to their table, so tables that differ in pool or reported count have their own
 * functions, made from a template parameter and filled in on first request. Pool slots hand a job
 * to Pool::run, which wakes the workers and waits for them, and all the tables share one lock for
 * slot 3.
 */
#include "threading_tables.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qor_test {
namespace {

std::mutex serialized_mutex;

void serialized_call(int64_t index, int64_t t, int64_t value, void* context,
                     ThreadingBody function) {
  // Held while function runs, so function must not enter slot 3 of any table here again: the mutex
  // is not recursive.
  std::lock_guard<std::mutex> lock(serialized_mutex);
  function(index, t, value, context);
}

// ---- inline table ----------------------------------------------------------
void inline_for(int64_t count, int64_t threads, void* context, ThreadingBody body) {
  // A count of 0 or less runs nothing. Every body sees t = 0 but gets the requested thread count,
  // at least 1, as its third argument.
  for (int64_t i = 0; i < count; ++i) body(i, 0, threads < 1 ? 1 : threads, context);
}
void inline_for_value(int64_t count, int64_t, void* context, ThreadingBody body) {
  for (int64_t i = 0; i < count; ++i) body(i, 0, 0, context);
}
void inline_run(int64_t threads, void* context, ThreadingBody body) {
  if (threads < 1) threads = 1;
  for (int64_t t = 0; t < threads; ++t) body(t, t, threads, context);
}
int64_t inline_count() { return 1; }

const ThreadingTable inline_table = {&inline_for, &inline_for_value, &inline_run,
                                     &serialized_call, &inline_count};

// Inline tables that report another count: slot 4 of table k answers
// reported_counts[k].
constexpr int kMaxReporting = 64;
int64_t reported_counts[kMaxReporting];
ThreadingTable reporting_tables[kMaxReporting];
int reporting_used = 0;
std::mutex reporting_mutex;

template <int K>
int64_t reporting_count() {
  return reported_counts[K];
}
template <int... K>
void fill_reporting(std::integer_sequence<int, K...>) {
  ((reporting_tables[K] = ThreadingTable{&inline_for, &inline_for_value, &inline_run,
                                         &serialized_call, &reporting_count<K>}),
   ...);
}

// ---- pool ------------------------------------------------------------------
thread_local int current_worker = -1;  // -1: not a pool thread

class Pool {
 public:
  explicit Pool(int n) : size_(n) {
    for (int i = 0; i < n; ++i) workers_.emplace_back([this, i] { loop(i); });
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
  }
  int size() const { return size_; }

  // Runs job(t) on workers t = 0 .. T-1 and waits; a call from inside a job
  // (nested) runs every t on the calling thread instead.
  void run(int T, const std::function<void(int)>& job) {
    if (T < 1) T = 1;
    if (T > size_) T = size_;
    // current_worker is set in the threads of every pool, so a job that calls into another pool
    // also runs that call inline. Queueing a nested call on its own pool would block for good, as
    // the outer call holds call_mutex_ until the job ends.
    if (current_worker >= 0) {
      for (int t = 0; t < T; ++t) job(t);
      return;
    }
    std::unique_lock<std::mutex> call_lock(call_mutex_);  // one outer call at a time
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      active_ = T;
      remaining_ = T;
      ++generation_;
    }
    wake_.notify_all();
    std::unique_lock<std::mutex> lock(mutex_);
    // job belongs to the caller, so run must not return while a worker may still use it.
    done_.wait(lock, [this] { return remaining_ == 0; });
    job_ = nullptr;
  }

 private:
  void loop(int index) {
    current_worker = index;
    uint64_t seen = 0;
    for (;;) {
      const std::function<void(int)>* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        // After run(3) on a pool of 8, workers 3 to 7 note the generation and sleep again without
        // touching remaining_. A worker that wakes late may miss a generation, but not one it was
        // active in, as run waits for those.
        if (index >= active_) continue;
        job = job_;
      }
      (*job)(index);
      std::lock_guard<std::mutex> lock(mutex_);
      if (--remaining_ == 0) done_.notify_all();
    }
  }

  int size_;
  std::vector<std::thread> workers_;
  std::mutex call_mutex_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int active_ = 0;
  int remaining_ = 0;
  uint64_t generation_ = 0;
  bool stop_ = false;
};

constexpr int kMaxPools = 64;
std::mutex pools_mutex;
std::unique_ptr<Pool> pools[kMaxPools + 1];
ThreadingTable pool_tables[kMaxPools + 1];

template <int N>
struct PoolSlots {
  static Pool& pool() { return *pools[N]; }
  static void parallel_for(int64_t count, int64_t threads, void* context, ThreadingBody body) {
    // Clamped before the cast, so a large 64-bit request still fits an int: 100 threads on a pool
    // of 4 gives T = 4, and the bodies are told 4.
    int T = static_cast<int>(threads < 1 ? 1 : (threads > N ? N : threads));
    std::atomic<int64_t> next{0};
    pool().run(T, [&](int t) {
      // Workers claim indices from one shared counter, so each index runs once and a slow body
      // does not hold up the others.
      for (int64_t i = next++; i < count; i = next++) body(i, t, T, context);
    });
  }
  static void parallel_for_value(int64_t count, int64_t threads, void* context,
                                 ThreadingBody body) {
    int T = static_cast<int>(threads < 1 ? 1 : (threads > N ? N : threads));
    std::atomic<int64_t> next{0};
    pool().run(T, [&](int t) {
      for (int64_t i = next++; i < count; i = next++) body(i, t, 0, context);
    });
  }
  static void run_on_threads(int64_t threads, void* context, ThreadingBody body) {
    const int64_t T = threads < 1 ? 1 : threads;
    pool().run(static_cast<int>(T > N ? N : T), [&](int k) {
      // T is not cut to N here: with T = 10 and N = 4, worker 0 runs t = 0, 4, 8, worker 1 runs 1,
      // 5, 9, worker 2 runs 2, 6 and worker 3 runs 3, 7.
      for (int64_t t = k; t < T; t += N) body(t, t, T, context);
    });
  }
  static int64_t count() { return N; }
};

template <int... I>
void fill_tables(std::integer_sequence<int, I...>) {
  ((pool_tables[I] = ThreadingTable{&PoolSlots<I>::parallel_for,
                                    &PoolSlots<I>::parallel_for_value,
                                    &PoolSlots<I>::run_on_threads, &serialized_call,
                                    &PoolSlots<I>::count}),
   ...);
}

}  // namespace

const ThreadingTable* inline_threading_table() { return &inline_table; }

const ThreadingTable* inline_threading_table(int64_t reported) {
  std::lock_guard<std::mutex> lock(reporting_mutex);
  static bool filled = false;
  if (!filled) {
    fill_reporting(std::make_integer_sequence<int, kMaxReporting>{});
    filled = true;
  }
  // A repeated count gets the same table back, and an entry is not changed once given out. A 65th
  // distinct count gets null.
  for (int k = 0; k < reporting_used; ++k)
    if (reported_counts[k] == reported) return &reporting_tables[k];
  if (reporting_used == kMaxReporting) return nullptr;
  reported_counts[reporting_used] = reported;
  return &reporting_tables[reporting_used++];
}

const ThreadingTable* pool_threading_table(int threads) {
  if (threads < 1) threads = 1;
  if (threads > kMaxPools) threads = kMaxPools;
  std::lock_guard<std::mutex> lock(pools_mutex);
  static bool filled = false;
  if (!filled) {
    fill_tables(std::make_integer_sequence<int, kMaxPools + 1>{});
    filled = true;
  }
  // The pool is made before its table is handed out, since the slots dereference pools[N].
  if (!pools[threads]) pools[threads] = std::make_unique<Pool>(threads);
  return &pool_tables[threads];
}

}  // namespace qor_test
