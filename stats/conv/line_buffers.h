// Work buffers of the direct kernels that start on a 64-byte line. The lane
// schemes of several kernels peel terms until the data they read reach a 16-
// or 64-byte boundary, so the grouping of a sum, and its last bits, follow
// the address of every buffer a core reads. The allocator promises no
// alignment (the kernels ask with alignment 1) and places blocks by the state
// of its heap; each block is therefore taken one line longer and the buffer
// placed at its first line, so that a call's result depends on its inputs
// only.
#pragma once

#include <cstdint>

#include "stats/conv/conv_internal.h"

namespace qor_conv {

class LineBuffers {
 public:
  static constexpr uint64_t kLine = 64;

  // A buffer of `count` elements at the first line of a block taken from
  // the work memory, or null when the block cannot be had or its size does
  // not fit.
  template <typename T>
  T* take(int64_t count) {
    static_assert(kLine % alignof(T) == 0);
    if (count < 0 || static_cast<uint64_t>(count) > (INT64_MAX - (kLine - 1)) / sizeof(T))
      return nullptr;
    const int64_t bytes = count * static_cast<int64_t>(sizeof(T)) + static_cast<int64_t>(kLine - 1);
    unsigned char* block = work_.take<unsigned char>(bytes);
    if (block == nullptr) return nullptr;
    const uint64_t past = reinterpret_cast<uintptr_t>(block) % kLine;
    return reinterpret_cast<T*>(block + (kLine - past) % kLine);
  }

 private:
  Workspace work_;
};

}  // namespace qor_conv
