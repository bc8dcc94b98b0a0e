// Per-thread vector-math blocks: one thread-local-storage slot, a private
// heap, and the attach and detach handler that the platform's library entry
// notifications reach.
#include "vm/core/state.h"

#include <mutex>

#include "platform/platform.h"
#include "service/messages.h"

namespace qor_vm {
__thread ThreadStateCache thread_state_cache __attribute__((tls_model("initial-exec"))) = {nullptr, 0};
std::atomic<uint32_t> thread_state_generation{1};
}  // namespace qor_vm

namespace {

using qor_vm::thread_state_cache;
using qor_vm::thread_state_generation;

constexpr int32_t kMessageOutOfMemory = 760;

uint32_t slot_index = TLS_OUT_OF_INDEXES;
HANDLE heap_handle = nullptr;

// Serialises the thread-exit release of a block with the release of the slot
// and the heap. At process exit the library's destructor runs while detached
// threads may still be ending: without the lock a thread could free its block
// into the heap being destroyed. (The mutex has a trivial destructor, so it
// stays usable while the destructors run.)
std::mutex detach_mutex;

void print_out_of_memory() { qor_serv_print_message(1, kMessageOutOfMemory, 0); }

void initialise(ZamThreadState* state) {
  state->mode = 0;
  state->status = 0;
  state->callback = nullptr;
  state->interface_base = nullptr;
}

void remember(ZamThreadState* state) {
  thread_state_cache = {state, thread_state_generation.load(std::memory_order_relaxed)};
}

void forget() { thread_state_cache = {nullptr, 0}; }

// A new block for the calling thread, stored in the slot; null on failure
// (a block allocated before a failing store is freed again).
ZamThreadState* create_block() {
  if (heap_handle == nullptr) {
    heap_handle = HeapCreate(0, 32, 0);
    if (heap_handle == nullptr) return nullptr;
  }
  auto* state = static_cast<ZamThreadState*>(HeapAlloc(heap_handle, 0, sizeof(ZamThreadState)));
  if (state == nullptr) return nullptr;
  if (!TlsSetValue(slot_index, state)) {
    HeapFree(heap_handle, 0, state);
    return nullptr;
  }
  initialise(state);
  remember(state);
  return state;
}

// Slot, heap and the calling thread's block; returns 0 on failure after
// printing the out-of-memory message.
int process_attach() {
  slot_index = TlsAlloc();
  if (slot_index == TLS_OUT_OF_INDEXES || create_block() == nullptr) {
    print_out_of_memory();
    return 0;
  }
  return 1;
}

void free_calling_thread_block() {
  auto* state = static_cast<ZamThreadState*>(TlsGetValue(slot_index));
  if (state != nullptr) HeapFree(heap_handle, 0, state);
  TlsSetValue(slot_index, nullptr);
  forget();
}

}  // namespace

extern "C" int qor_zam_kernel_AttachDetach(void* /*module*/, uint32_t reason, void* reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return process_attach();
    case DLL_THREAD_DETACH: {
      const std::lock_guard<std::mutex> lock(detach_mutex);
      if (slot_index != TLS_OUT_OF_INDEXES) free_calling_thread_block();
      return 1;
    }
    case DLL_PROCESS_DETACH: {
      if (reserved != nullptr) return 1;  // the process is ending
      const std::lock_guard<std::mutex> lock(detach_mutex);
      if (slot_index != TLS_OUT_OF_INDEXES) {
        free_calling_thread_block();
        const uint32_t released = slot_index;
        slot_index = TLS_OUT_OF_INDEXES;
        TlsFree(released);
      }
      if (HANDLE heap = heap_handle; heap != nullptr) {
        heap_handle = nullptr;
        HeapDestroy(heap);  // the blocks of all other threads go with it
      }
      // Every thread's remembered block is gone; the value 0 is skipped, it
      // marks an empty copy.
      if (thread_state_generation.fetch_add(1, std::memory_order_relaxed) + 1 == 0)
        thread_state_generation.store(1, std::memory_order_relaxed);
      return 1;
    }
    default:
      return 1;
  }
}

extern "C" ZamThreadState* qor_zam_kernel_GetThreadState() {
  const qor_vm::ThreadStateCache cache = thread_state_cache;
  if (cache.generation == thread_state_generation.load(std::memory_order_relaxed))
    return cache.state;
  if (slot_index == TLS_OUT_OF_INDEXES) process_attach();
  if (slot_index != TLS_OUT_OF_INDEXES) {
    if (auto* state = static_cast<ZamThreadState*>(TlsGetValue(slot_index))) {
      remember(state);
      return state;
    }
    if (ZamThreadState* state = create_block()) return state;
  }
  print_out_of_memory();
  TerminateProcess(GetCurrentProcess(), 1);
}

QOR_API int dll_cpu_version() { return 0; }

namespace qor_vm {
uint32_t state_slot() { return slot_index; }
void* state_heap() { return heap_handle; }
}  // namespace qor_vm
