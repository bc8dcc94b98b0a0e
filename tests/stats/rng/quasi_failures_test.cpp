// Allocation failures of the quasi-random generators: each allocation of an
// initialisation, a copy, an image load and an output fails in turn; every
// one reports -4 and, once the stream is deleted, nothing is left behind (the
// sanitizer build checks for leaks, the shared table is checked here).
//
// The stand-in of the processor-specific library obtains every block with one
// posix_memalign call; this program puts its own in front of the C library's
// (exported from the executable, so the stand-in binds to it) and fails the
// k-th call after arming.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qor_rng.h"
#include "rng_test_support.h"
#include "stats/rng/rng_internal.h"

namespace {

std::atomic<int> countdown{0};

}  // namespace

extern "C" int posix_memalign(void** block, size_t alignment, size_t size) {
  using Real = int (*)(void**, size_t, size_t);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "posix_memalign"));
  if (countdown.load() > 0 && countdown.fetch_sub(1) == 1) return ENOMEM;
  return real(block, alignment, size);
}

namespace {

using rng_test::make_stream;
using rng_test::StreamHolder;

// Runs `operation` with its k-th allocation failing, k = 1, 2, ... until it
// no longer reaches a k-th allocation; each failure must report -4.
void each_allocation_fails(const std::string& what, const std::function<int32_t()>& operation, int expected_allocations) {
  const int32_t shared_before = qor_rng::shared_table_count();
  int k = 1;
  for (;; ++k) {
    countdown.store(k);
    const int32_t status = operation();
    const bool reached = countdown.load() <= 0;
    countdown.store(0);
    if (!reached) {
      EXPECT_EQ(status, 0) << what << ": without a failure";
      break;
    }
    EXPECT_EQ(status, -4) << what << ": allocation " << k;
    EXPECT_EQ(qor_rng::shared_table_count(), shared_before) << what << ": allocation " << k;
  }
  EXPECT_EQ(k - 1, expected_allocations) << what;
  EXPECT_EQ(qor_rng::shared_table_count(), shared_before) << what;
}

// Creation with the seed words; the stream, whatever its state, is deleted.
int32_t create(int32_t id, const std::vector<uint32_t>& seed) {
  JoxStream* s = nullptr;
  const int32_t status = __joxNewStreamEx(&s, id, static_cast<int32_t>(seed.size()), seed.data());
  __joxDeleteStream(&s);
  return status;
}

std::vector<uint32_t> sobol_seed(uint32_t kind, uint32_t d) {
  std::vector<uint32_t> seed = {d, 1, kind};
  if (kind == 4) {
    for (uint32_t k = 0; k < 32 * d; ++k) seed.push_back(0x80000000u >> (k % 32));
  } else {  // kind 3: dimensions 1 .. d-1 from the polynomial x + 1, width 1
    for (uint32_t j = 1; j < d; ++j) seed.push_back(3);
    seed.push_back(1);
    for (uint32_t j = 1; j < d; ++j) seed.push_back(1);
  }
  return seed;
}

std::vector<uint32_t> niederr_seed(uint32_t kind, uint32_t d) {
  std::vector<uint32_t> seed = {d, 1, kind};
  for (uint32_t k = 0; k < (kind == 4 ? 32 * d : d); ++k) seed.push_back(kind == 4 ? 0x80000000u >> (k % 32) : 2 + k % 100);
  return seed;
}

class RngQuasiAllocationFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first allocation binds the forwarder and loads the stand-in.
    StreamHolder warm(make_stream(JOX_BRNG_MCG31M1, {}));
  }
  void TearDown() override { countdown.store(0); }
};

TEST_F(RngQuasiAllocationFailures, Initialisations) {
  // Stream, direction block and its node, point block and its node.
  each_allocation_fails("Sobol kind 4", [] { return create(JOX_BRNG_SOBOL, sobol_seed(4, 50)); }, 5);
  each_allocation_fails("Sobol kind 3", [] { return create(JOX_BRNG_SOBOL, sobol_seed(3, 3)); }, 5);
  // Stream, table block and its node, and the work array for polynomials.
  each_allocation_fails("Niederreiter polynomials above 318", [] { return create(JOX_BRNG_NIEDERR, niederr_seed(1, 330)); }, 4);
  each_allocation_fails("Niederreiter words above 318", [] { return create(JOX_BRNG_NIEDERR, niederr_seed(4, 330)); }, 3);
  each_allocation_fails("Niederreiter polynomials", [] { return create(JOX_BRNG_NIEDERR, niederr_seed(1, 10)); }, 2);
  // The built-in tables take only the stream.
  each_allocation_fails("Sobol built in", [] { return create(JOX_BRNG_SOBOL, {40}); }, 1);
  each_allocation_fails("Niederreiter built in", [] { return create(JOX_BRNG_NIEDERR, {318}); }, 1);
}

TEST_F(RngQuasiAllocationFailures, CopiesImagesAndOutputs) {
  StreamHolder sobol(make_stream(JOX_BRNG_SOBOL, sobol_seed(4, 1100)));
  StreamHolder niederr(make_stream(JOX_BRNG_NIEDERR, niederr_seed(4, 330)));
  for (JoxStream* source : {sobol.get(), niederr.get()}) {
    each_allocation_fails("copy", [&] {
      JoxStream* copy = nullptr;
      const int32_t status = __joxCopyStream(&copy, source);
      __joxDeleteStream(&copy);
      return status;
    }, source == sobol.get() ? 4 : 3);
    std::vector<uint8_t> image(static_cast<size_t>(__joxGetStreamSize(source)));
    ASSERT_EQ(__joxSaveStreamM(source, image.data()), 0);
    each_allocation_fails("image", [&] {
      JoxStream* loaded = nullptr;
      const int32_t status = __joxLoadStreamM(&loaded, image.data());
      __joxDeleteStream(&loaded);
      return status;
    }, source == sobol.get() ? 5 : 3);
  }
  // Above 1024 coordinates the float and double outputs take a work buffer;
  // without it they write nothing and leave the stream as it was.
  std::vector<double> d(10, 2.0);
  std::vector<float> f(10, 2.0f);
  // The counters: index, dimension, component, offset.
  uint8_t before[16];
  std::memcpy(before, reinterpret_cast<const uint8_t*>(sobol.get()) + 16, sizeof before);
  countdown.store(1);
  EXPECT_EQ(__joxdBRngSobol(sobol.get(), 10, d.data(), 0.0, 1.0), -4);
  countdown.store(1);
  EXPECT_EQ(__joxsBRngSobol(sobol.get(), 10, f.data(), 0.0f, 1.0f), -4);
  countdown.store(0);
  EXPECT_EQ(d[0], 2.0);
  EXPECT_EQ(f[0], 2.0f);
  EXPECT_EQ(std::memcmp(before, reinterpret_cast<const uint8_t*>(sobol.get()) + 16, sizeof before), 0);
  EXPECT_EQ(__joxdBRngSobol(sobol.get(), 10, d.data(), 0.0, 1.0), 0);
}

}  // namespace
