// The loop anatomies of the rounding and Modf kernels at the largest count:
// every element is visited exactly once and the index arithmetic stays inside
// 32 bits, with the tail ending exactly at n. The argument array is a
// read-only mapping of zero pages, so no memory is committed.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <limits>

#include "vm/core/kernels/kernel_support.h"

namespace {

using qor_vm::kernels::plain_loop;

// A read-only zero-filled mapping of count elements of T placed offset bytes
// past a 16-byte boundary (so the head block is empty or not).
template <typename T>
struct ZeroPages {
  ZeroPages(size_t count, size_t offset) : bytes(count * sizeof(T) + 4096) {
    base = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base != MAP_FAILED) {
      madvise(base, bytes, MADV_HUGEPAGE);
      data = reinterpret_cast<const T*>(static_cast<const char*>(base) + offset);
    }
  }
  ~ZeroPages() {
    if (base != MAP_FAILED) munmap(base, bytes);
  }
  size_t bytes;
  void* base = MAP_FAILED;
  const T* data = nullptr;
};

template <typename T, int32_t Step>
void check_largest_count(size_t offset) {
  constexpr int32_t n = std::numeric_limits<int32_t>::max();
  ZeroPages<T> pages(static_cast<size_t>(n), offset);
  if (pages.data == nullptr) GTEST_SKIP() << "no address space for the mapping";
  int64_t visited = 0, next = 0;
  bool in_order = true;
  plain_loop<T, Step>(n, pages.data, [&](int32_t i, typename qor_vm::kernels::Register<T>::Type,
                                         int32_t count) {
    in_order = in_order && i == next && count > 0;
    next = static_cast<int64_t>(i) + count;
    visited += count;
  });
  EXPECT_TRUE(in_order);
  EXPECT_EQ(visited, n);
  EXPECT_EQ(next, n);
}

TEST(KernelLoops, PlainLoopAtTheLargestCount) {
  // Aligned arrays: no head, so the tail holds n mod 8 elements (7), one
  // register's width short of the largest count on its last block.
  check_largest_count<double, 8>(0);
  check_largest_count<float, 8>(0);
}

}  // namespace
