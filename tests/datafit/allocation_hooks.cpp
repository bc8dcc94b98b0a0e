// Every data-fitting test program links the allocation forwarders wrapped
// (-Wl,--wrap): the calls of the library's objects come here first, so that a
// test can fail the k-th allocation from now and count the blocks in use.
#include <atomic>
#include <cstdint>

#include "df_test_support.h"

extern "C" void* __real_qor_serv_allocate(uint64_t size, int32_t alignment);
extern "C" void __real_qor_serv_deallocate(void* block);

namespace {
std::atomic<int64_t> countdown{0};  // > 0: the call that brings it to 0 fails
std::atomic<int64_t> made{0};
std::atomic<int64_t> live{0};
std::atomic<int64_t> largest{0};
}  // namespace

extern "C" void* __wrap_qor_serv_allocate(uint64_t size, int32_t alignment) {
  if (countdown.load() > 0 && countdown.fetch_sub(1) == 1) return nullptr;
  if (countdown.load() < 0) countdown.store(0);
  void* block = __real_qor_serv_allocate(size, alignment);
  if (block != nullptr) {
    made.fetch_add(1);
    live.fetch_add(1);
    int64_t seen = largest.load();
    while (static_cast<int64_t>(size) > seen &&
           !largest.compare_exchange_weak(seen, static_cast<int64_t>(size))) {
    }
  }
  return block;
}

extern "C" void __wrap_qor_serv_deallocate(void* block) {
  if (block != nullptr) live.fetch_sub(1);
  __real_qor_serv_deallocate(block);
}

namespace df_test {
void fail_allocation_in(int64_t k) { countdown.store(k); }
int64_t countdown_remaining() { return countdown.load(); }
int64_t allocations_made() { return made.load(); }
int64_t live_blocks() { return live.load(); }
int64_t largest_allocation() { return largest.load(); }
void reset_largest_allocation() { largest.store(0); }
}  // namespace df_test
