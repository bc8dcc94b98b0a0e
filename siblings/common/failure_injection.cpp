#include "siblings/common/failure_injection.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace siblings {
namespace {

struct ArmedFailure {
  char entry[64];
  int32_t skip;   // calls that still succeed before the failures start
  int32_t count;  // > 0 remaining failures, < 0 until cleared
  int64_t code;
};

constexpr int kMaxArmed = 32;

struct FailureTable {
  std::mutex lock;
  ArmedFailure rows[kMaxArmed];
  int used = 0;
};

FailureTable& table() {
  // Never destroyed: entries may be called from other libraries' destructors.
  static FailureTable* instance = new FailureTable();
  return *instance;
}

// Fast path: most calls find nothing armed and take no lock.
std::atomic<int> armed_rows{0};

void remove_row(FailureTable& t, int index) {
  t.rows[index] = t.rows[t.used - 1];
  --t.used;
}

}  // namespace

namespace {

// A request of `size` bytes (0 for entries that allocate nothing) passes a
// row whose positive code is a byte limit it does not exceed.
bool consume(const char* entry, uint64_t size, bool sized, int64_t* code) {
  if (armed_rows.load(std::memory_order_acquire) == 0) return false;
  FailureTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  for (int i = 0; i < t.used; ++i) {
    ArmedFailure& row = t.rows[i];
    if (std::strcmp(row.entry, entry) != 0 && std::strcmp(row.entry, "*") != 0) continue;
    if (sized && row.code > 0 && size <= static_cast<uint64_t>(row.code)) return false;
    if (row.skip > 0) {
      --row.skip;
      return false;
    }
    *code = row.code;
    if (row.count > 0 && --row.count == 0) {
      remove_row(t, i);
      armed_rows.store(t.used, std::memory_order_release);
    }
    return true;
  }
  return false;
}

}  // namespace

bool should_fail(const char* entry, int64_t* code) { return consume(entry, 0, false, code); }

bool should_fail_allocation(const char* entry, uint64_t size) {
  int64_t code;
  return consume(entry, size, true, &code);
}

}  // namespace siblings

namespace {

void arm(const char* entry, int32_t skip, int32_t count, int64_t code) {
  using namespace siblings;
  FailureTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (entry == nullptr) {
    t.used = 0;
    armed_rows.store(0, std::memory_order_release);
    return;
  }
  int index = -1;
  for (int i = 0; i < t.used; ++i)
    if (std::strcmp(t.rows[i].entry, entry) == 0) index = i;
  if (count == 0) {
    if (index >= 0) remove_row(t, index);
  } else {
    if (index < 0) {
      if (t.used == kMaxArmed || std::strlen(entry) >= sizeof t.rows[0].entry) return;
      index = t.used++;
      std::strcpy(t.rows[index].entry, entry);
    }
    t.rows[index].skip = skip < 0 ? 0 : skip;
    t.rows[index].count = count;
    t.rows[index].code = code;
  }
  armed_rows.store(t.used, std::memory_order_release);
}

}  // namespace

QOR_API void qor_sibling_fail_with(const char* entry, int32_t count, int64_t code) {
  arm(entry, 0, count, code);
}

QOR_API void qor_sibling_fail_next(const char* entry, int32_t count) {
  arm(entry, 0, count, siblings::kDefaultFailureCode);
}

QOR_API void qor_sibling_fail_after(const char* entry, int32_t skip, int32_t count) {
  arm(entry, skip, count, siblings::kDefaultFailureCode);
}
