// The per-thread vector-math block and the attach and detach handler that
// creates and retires it.
#pragma once

#include <atomic>
#include <cstdint>

#include "qor_vm.h"

struct ZamThreadState {
  uint32_t mode;  // 0: not yet set
  int32_t status;
  ZamErrorCallBack callback;
  const void* interface_base;  // whole-array base for reported indices, or null
};
static_assert(sizeof(ZamThreadState) == 24);

extern "C" {
// Notification codes: 1 process attach, 2 thread attach, 3 thread detach,
// 0 process detach (reserved null: unloading; non-null: process exit).
int qor_zam_kernel_AttachDetach(void* module, uint32_t reason, void* reserved);
// The calling thread's block, created on first use; ends the process when
// no block can be had.
ZamThreadState* qor_zam_kernel_GetThreadState();
// The mode bits named by QOR_ZAM_MODE, or -1 when it is unset, empty or
// invalid.
int64_t qor_zam_kernel_GetEnvMode();
}

namespace qor_vm {
// The calling thread's block as its last lookup found it in the slot. The
// slot stays the owner: the copy is valid while its generation is the
// library's current one (a process detach that retires every block starts a
// new generation), and the thread's own detach clears it.
struct ThreadStateCache {
  ZamThreadState* state;
  uint32_t generation;  // 0: empty
};
// The copy is in the static thread-local block (initial-exec model): every
// kernel call reads it with one %fs-relative load instead of calling the
// thread-local descriptor's resolver. The library's whole thread-local data
// is 24 bytes, well within what the loader keeps for libraries loaded
// after start-up.
extern __thread ThreadStateCache thread_state_cache __attribute__((tls_model("initial-exec")));
extern std::atomic<uint32_t> thread_state_generation;

// qor_zam_kernel_GetThreadState with its common case inline: one
// thread-local read and one comparison.
inline ZamThreadState* thread_state() {
  const ThreadStateCache cache = thread_state_cache;
  if (__builtin_expect(cache.generation == thread_state_generation.load(std::memory_order_relaxed),
                       1))
    return cache.state;
  return qor_zam_kernel_GetThreadState();
}

// The block's mode word, completed from the environment (or the built-in
// default) when it is not set yet: qor_zam_kernel_GetMode without the
// exported entry, for callers that hold the block.
inline uint32_t current_mode(ZamThreadState* state) {
  if (state->mode == 0) {
    const int64_t from_environment = qor_zam_kernel_GetEnvMode();
    state->mode = from_environment == -1 ? ZAM_MODE_DEFAULT
                                         : static_cast<uint32_t>(from_environment);
  }
  return state->mode;
}
// Name of the environment variable holding the default mode.
inline constexpr char kModeVariable[] = "QOR_ZAM_MODE";
// Test support: the slot index and heap handle of the library.
uint32_t state_slot();
void* state_heap();
}  // namespace qor_vm
