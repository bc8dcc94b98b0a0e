/*
 * Puts a recording layer between a caller and a base threading table. Constructing a
 * RecordingTable resets the single static recorder and makes it active; slots 0 to 3 then forward
 * to the base, slot 4 answers the set count, and slots 0 and 4 log each call under the mutex. The
 * query methods work on copies of that log.
 */
#include "recording_threading.h"

#include <atomic>
#include <cassert>
#include <memory>
#include <mutex>

namespace qor_test {
namespace {

struct Recorder {
  const ThreadingTable* base = nullptr;
  int64_t reported = 1;
  std::mutex mutex;
  std::vector<RecordedCall> calls;
};
// The slot functions get no recorder argument, and slot 4 gets none at all, so they reach it
// through this pointer. It is null while no RecordingTable lives.
Recorder* active = nullptr;

// What a forwarded body call checks against.
struct Forward {
  ThreadingBody body;
  void* context;
  int64_t count;
  int64_t threads;
  std::unique_ptr<std::atomic<int>[]> seen;
  std::atomic<bool> ok{true};
};

void forward_body(int64_t index, int64_t t, int64_t third, void* context) {
  Forward& f = *static_cast<Forward*>(context);
  // The range tests come first, so seen is indexed only within count. A nonzero fetch_add means
  // the index had already been run.
  if (index < 0 || index >= f.count || t < 0 || t >= (f.threads < 1 ? 1 : f.threads) ||
      f.seen[index].fetch_add(1) != 0)
    f.ok = false;
  f.body(index, t, third, f.context);
}

void recording_for(int64_t count, int64_t threads, void* context, ThreadingBody body) {
  // f can live on the stack because the base table returns only after its last body is done.
  Forward f{body, context, count, threads, nullptr};
  f.seen.reset(new std::atomic<int>[count > 0 ? count : 1]());
  active->base->parallel_for(count, threads, &f, &forward_body);
  for (int64_t i = 0; i < count; ++i)
    if (f.seen[i].load() != 1) f.ok = false;
  // The lock is taken only after the bodies are done, since a body that calls slot 0 or 4 itself
  // needs the same mutex. A nested call is therefore logged before the one around it.
  std::lock_guard<std::mutex> lock(active->mutex);
  active->calls.push_back({0, count, threads, f.ok.load()});
}
void recording_for_value(int64_t count, int64_t threads, void* context, ThreadingBody body) {
  active->base->parallel_for_value(count, threads, context, body);
}
void recording_run(int64_t threads, void* context, ThreadingBody body) {
  active->base->run_on_threads(threads, context, body);
}
void recording_serialized(int64_t index, int64_t t, int64_t value, void* context,
                          ThreadingBody function) {
  active->base->serialized(index, t, value, context, function);
}
int64_t recording_count() {
  std::lock_guard<std::mutex> lock(active->mutex);
  active->calls.push_back({4, 0, 0, true});
  return active->reported;
}

const ThreadingTable recording_table = {&recording_for, &recording_for_value, &recording_run,
                                        &recording_serialized, &recording_count};
Recorder recorder;

}  // namespace

RecordingTable::RecordingTable(const ThreadingTable* base, int64_t reported_threads) {
  assert(active == nullptr);
  recorder.base = base;
  recorder.reported = reported_threads;
  recorder.calls.clear();
  active = &recorder;
}
RecordingTable::~RecordingTable() { active = nullptr; }

const ThreadingTable* RecordingTable::table() const { return &recording_table; }

std::vector<RecordedCall> RecordingTable::calls() const {
  std::lock_guard<std::mutex> lock(recorder.mutex);
  return recorder.calls;
}
std::vector<RecordedCall> RecordingTable::parallel_calls() const {
  std::vector<RecordedCall> out;
  for (const RecordedCall& c : calls())
    if (c.slot == 0) out.push_back(c);
  return out;
}
int RecordingTable::thread_count_calls() const {
  int n = 0;
  for (const RecordedCall& c : calls()) n += c.slot == 4 ? 1 : 0;
  return n;
}
void RecordingTable::clear() {
  std::lock_guard<std::mutex> lock(recorder.mutex);
  recorder.calls.clear();
}

}  // namespace qor_test
