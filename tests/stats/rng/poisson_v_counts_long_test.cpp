// _joxiRngPoissonV at counts near 2^31 - 1. The mean and result arrays are
// address ranges of up to 17 GB whose pages all map one small shared block
// (plus a private block at the far end of the results), so the test needs
// little memory; a PROT_NONE page lies before and after each range. The
// means are edge means whose results do not depend on the stream: below 0
// and NaN give 0, 0 gives 0, +infinity gives 2^31 - 1. Every result in the
// private block is checked, and the entry must return 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "qor_rng.h"

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kBlock = size_t(1) << 24;  // the shared block
constexpr size_t kTail = size_t(1) << 26;   // private pages at the far end

// `bytes` of address space ending at a guard page: every kBlock-sized stretch
// maps the same shared block, except the last kTail bytes, which are private.
class Repeating {
 public:
  explicit Repeating(size_t bytes) {
    size_ = (bytes + kBlock - 1) / kBlock * kBlock + kTail;
    void* all = mmap(nullptr, size_ + 2 * kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (all == MAP_FAILED) return;
    reserved_ = static_cast<char*>(all);
    base_ = reserved_ + kPage;
    fd_ = memfd_create("repeating", 0);
    if (fd_ < 0 || ftruncate(fd_, kBlock) != 0) return;
    for (size_t at = 0; at + kTail < size_; at += kBlock)
      if (mmap(base_ + at, kBlock, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd_, 0) == MAP_FAILED) return;
    if (mmap(base_ + size_ - kTail, kTail, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
        MAP_FAILED)
      return;
    ok_ = true;
  }
  ~Repeating() {
    if (reserved_ != nullptr) munmap(reserved_, size_ + 2 * kPage);
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return ok_; }
  char* end() const { return base_ + size_; }
  char* block() const { return base_; }  // the shared block's first mapping
  char* tail() const { return base_ + size_ - kTail; }

 private:
  char* reserved_ = nullptr;
  char* base_ = nullptr;
  size_t size_ = 0;
  int fd_ = -1;
  bool ok_ = false;
};

// Means by position modulo 4 (the block and the tail both start on a multiple
// of 4 means, so the pattern follows the element index).
double edge_mean(size_t i) {
  switch (i % 4) {
    case 0: return -1.0;
    case 1: return std::numeric_limits<double>::quiet_NaN();
    case 2: return std::numeric_limits<double>::infinity();
    default: return 0.0;
  }
}
int32_t edge_result(size_t i) { return i % 4 == 2 ? INT32_MAX : 0; }

TEST(PoissonVCounts, CountsNearTheInt32Limit) {
  // 2^31 - 1; one past the last whole block of 2048; the last whole block.
  for (int32_t n : {INT32_MAX, INT32_MAX - 2046, INT32_MAX - 2047}) {
    const size_t count = static_cast<size_t>(n);
    // The means end on the guard page; the results end exactly at it as well.
    Repeating means(count * 8), results(count * 4);
    ASSERT_TRUE(means.ok() && results.ok());
    auto* shared = reinterpret_cast<double*>(means.block());
    for (size_t k = 0; k < kBlock / 8; ++k) shared[k] = edge_mean(k);
    auto* tail = reinterpret_cast<double*>(means.tail());
    for (size_t k = 0; k < kTail / 8; ++k) tail[k] = edge_mean(k);
    const double* lambda = reinterpret_cast<const double*>(means.end() - count * 8);
    int32_t* r = reinterpret_cast<int32_t*>(results.end() - count * 4);
    std::memset(results.tail(), 0x5a, kTail);

    JoxStream* s = nullptr;
    const uint32_t seed = 7;
    ASSERT_EQ(__joxNewStreamEx(&s, JOX_BRNG_MCG31M1, 1, &seed), 0);
    EXPECT_EQ(_joxiRngPoissonV(0, s, n, r, lambda), 0) << n;
    __joxDeleteStream(&s);

    // The results in the private pages: element i has mean edge_mean(i) since
    // the means' first element sits on a multiple of 4 of the pattern.
    const size_t first_mean_index = static_cast<size_t>(reinterpret_cast<const char*>(lambda) - means.block()) / 8;
    const size_t in_tail = kTail / 4;
    size_t wrong = 0;
    for (size_t i = count - in_tail; i < count; ++i) {
      const size_t pattern = first_mean_index + i;
      if (r[i] != edge_result(pattern) && wrong++ < 5)
        ADD_FAILURE() << "n " << n << " element " << i << ": " << r[i] << ", mean " << edge_mean(pattern);
    }
    EXPECT_EQ(wrong, 0u) << n;
  }
}

}  // namespace
