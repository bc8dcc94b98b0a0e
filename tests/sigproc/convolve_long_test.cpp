// Convolution at the limit of the FFT methods' scratch (about 2 GB): a result
// needing a float transform of 2^28 points is refused with -9 and keeps
// nothing; the largest accepted transform, 2^27 points, runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "sigproc_test_support.h"

namespace {

int g_live = 0;
void* counting_allocate(size_t bytes) {
  void* p = std::malloc(bytes);
  if (p) ++g_live;
  return p;
}
void counting_free(void* p) {
  if (p) --g_live;
  std::free(p);
}

TEST(SigprocConvolveLimit, ScratchBeyondTheLimitIsRefused) {
  const SigpAllocHooks saved = sigp_AllocHooks;
  sigp_AllocHooks.allocate = counting_allocate;
  sigp_AllocHooks.free = counting_free;
  {
    // N = 2^27 + 1 with similar lengths: one transform of 2^28 floats, whose
    // scratch of 2^29 floats does not fit the typed allocator's i32 bytes.
    const int32_t n = (1 << 26) + 1;
    std::vector<float> a(static_cast<size_t>(n), 0.0f), dst(2 * static_cast<size_t>(n) - 1, 7.0f);
    EXPECT_EQ(sigp_sConvolve(a.data(), n, a.data(), n, dst.data()), SIGP_STATUS_MEMALLOC);
    EXPECT_EQ(g_live, 0);
    // N = 2^27: a transform of 2^27 floats, accepted.
    const int32_t m = 1 << 26;
    std::vector<float> b(static_cast<size_t>(m), 0.0f);
    b[0] = 1.0f;
    EXPECT_EQ(sigp_sConvolve(b.data(), m, b.data(), m, dst.data()), 0);
    EXPECT_EQ(dst[0], 1.0f);
    EXPECT_EQ(g_live, 0);
  }
  {
    // Doubles: a transform of 2^27 doubles is refused, 2^26 runs.
    const int32_t n = (1 << 25) + 1;
    std::vector<double> a(static_cast<size_t>(n), 0.0), dst(2 * static_cast<size_t>(n) - 1);
    EXPECT_EQ(sigp_dConvolve(a.data(), n, a.data(), n, dst.data()), SIGP_STATUS_MEMALLOC);
    EXPECT_EQ(g_live, 0);
  }
  sigp_AllocHooks = saved;
}

}  // namespace
