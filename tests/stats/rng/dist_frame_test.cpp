// The distribution frame as a caller sees it: the thread's mode word after a
// call (the kernel-call bracket leaves 0x140000 in a denormal field that was
// 0), the caller's error callback back on every path, a failed generator
// passed on unchanged, and cache blocks that cannot be allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qor_rng.h"
#include "qor_vm.h"
#include "rngdist_support.h"

namespace {

using rngdist::Stream;

struct Entry {
  const char* name;
  std::function<int32_t(JoxStream*, double*, float*)> call;
  bool setup_kernels = false;  // calls kernels for set-up values before its first draw
};

std::vector<Entry> entries() {
  const double t[4] = {1, 0, 0.5, 2}, a[2] = {0, 0};
  const float tf[4] = {1, 0, 0.5f, 2}, af[2] = {0, 0};
  (void)t;
  return {
      {"dGaussian 0", [](JoxStream* s, double* r, float*) { return _joxdRngGaussian(0, s, 4, r, 0, 1); }},
      {"dGaussian 1", [](JoxStream* s, double* r, float*) { return _joxdRngGaussian(1, s, 5, r, 0, 1); }},
      {"dGaussian 2", [](JoxStream* s, double* r, float*) { return _joxdRngGaussian(2, s, 4, r, 0, 1); }},
      {"sGaussian 1", [](JoxStream* s, double*, float* f) { return _joxsRngGaussian(1, s, 5, f, 0, 1); }},
      {"dGaussianMV",
       [t, a](JoxStream* s, double* r, float*) { return _joxdRngGaussianMV(0, s, 2, r, 2, 0, a, t); }},
      {"sGaussianMV",
       [tf, af](JoxStream* s, double*, float* f) { return _joxsRngGaussianMV(1, s, 2, f, 2, 1, af, tf); }},
      {"dExponential", [](JoxStream* s, double* r, float*) { return _joxdRngExponential(0, s, 4, r, 0, 1); }},
      {"sLaplace", [](JoxStream* s, double*, float* f) { return _joxsRngLaplace(0, s, 4, f, 0, 1); }},
      {"dGumbel", [](JoxStream* s, double* r, float*) { return _joxdRngGumbel(0, s, 4, r, 0, 1); }},
      {"dRayleigh", [](JoxStream* s, double* r, float*) { return _joxdRngRayleigh(0, s, 4, r, 0, 1); }},
      {"sWeibull", [](JoxStream* s, double*, float* f) { return _joxsRngWeibull(0, s, 4, f, 2, 0, 1); }},
      {"dCauchy", [](JoxStream* s, double* r, float*) { return _joxdRngCauchy(0, s, 4, r, 0, 1); }},
      {"dLognormal", [](JoxStream* s, double* r, float*) { return _joxdRngLognormal(0, s, 4, r, 0, 1, 0, 1); }},
      {"dGamma L", [](JoxStream* s, double* r, float*) { return _joxdRngGamma(0, s, 4, r, 3, 0, 1); }},
      {"sGamma W", [](JoxStream* s, double*, float* f) { return _joxsRngGamma(0, s, 4, f, 0.7f, 0, 1); }, true},
      {"dGamma S", [](JoxStream* s, double* r, float*) { return _joxdRngGamma(0, s, 4, r, 0.3, 0, 1); }},
      {"dGamma E", [](JoxStream* s, double* r, float*) { return _joxdRngGamma(0, s, 4, r, 1, 0, 1); }},
      {"dBeta BB", [](JoxStream* s, double* r, float*) { return _joxdRngBeta(0, s, 4, r, 2, 3, 0, 1); }, true},
      {"sBeta Johnk", [](JoxStream* s, double*, float* f) { return _joxsRngBeta(0, s, 4, f, 0.5f, 0.5f, 0, 1); }},
      {"dBeta switching", [](JoxStream* s, double* r, float*) { return _joxdRngBeta(0, s, 4, r, 0.9, 0.9, 0, 1); }, true},
      {"dBeta mixed", [](JoxStream* s, double* r, float*) { return _joxdRngBeta(0, s, 4, r, 3, 0.5, 0, 1); }, true},
      {"dBeta power", [](JoxStream* s, double* r, float*) { return _joxdRngBeta(0, s, 4, r, 1, 3, 0, 1); }},
  };
}

int callers_callback(ZamErrorContext*) { return 0; }

// Runs `body` on a thread of its own, whose mode word starts from the default.
void on_new_thread(const std::function<void()>& body) {
  std::thread t(body);
  t.join();
}

TEST(DistFrame, ModeWordAndCallbackAfterACall) {
  for (const Entry& e : entries()) {
    on_new_thread([&] {
      Stream s(JOX_BRNG_MT19937, {1});
      ASSERT_EQ(qor_zam_kernel_GetMode(), 0x1A02u);
      qor_zam_kernel_SetErrorCallBack(callers_callback);
      const uint32_t with_callback = qor_zam_kernel_GetMode();
      double r[16];
      float f[16];
      EXPECT_EQ(e.call(s, r, f), 0) << e.name;
      // The bracket leaves 0x140000 in the denormal field; all else as it was.
      EXPECT_EQ(qor_zam_kernel_GetMode(), with_callback | 0x140000u) << e.name;
      EXPECT_EQ(qor_zam_kernel_GetErrorCallBack(), callers_callback) << e.name;
      qor_zam_kernel_ClearErrorCallBack();
    });
    on_new_thread([&] {
      Stream s(JOX_BRNG_MT19937, {1});
      double r[16];
      float f[16];
      EXPECT_EQ(e.call(s, r, f), 0) << e.name;
      EXPECT_EQ(qor_zam_kernel_GetMode(), 0x141A02u) << e.name;
      EXPECT_EQ(qor_zam_kernel_GetErrorCallBack(), nullptr) << e.name;
    });
  }
}

// An abstract stream whose refill fails: every entry returns the generator's
// status; a call that failed in its first draw reached no kernel (unless it
// computes set-up values first), so the mode word reads 0x1A02; the caller's
// callback is back.
TEST(DistFrame, FailedDrawsRestoreModeAndCallback) {
  static double ring[4] = {0.5, 0.5, 0.5, 0.5};
  static float fring[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  auto failing = [](JoxStream*, int32_t*, void*, int32_t*, int32_t*, int32_t*) -> int32_t { return -7; };
  for (const Entry& e : entries()) {
    on_new_thread([&] {
      JoxStream* d = nullptr;
      JoxStream* f = nullptr;
      ASSERT_EQ(__joxdNewAbstractStream(&d, 4, ring, 0.0, 1.0, failing), 0);
      ASSERT_EQ(__joxsNewAbstractStream(&f, 4, fring, 0.0f, 1.0f, failing), 0);
      qor_zam_kernel_SetErrorCallBack(callers_callback);
      const uint32_t with_callback = qor_zam_kernel_GetMode();
      const bool single = e.name[0] == 's';
      double r[16] = {};
      float x[16] = {};
      EXPECT_EQ(e.call(single ? f : d, r, x), -1120) << e.name;
      EXPECT_EQ(qor_zam_kernel_GetMode(), with_callback | (e.setup_kernels ? 0x140000u : 0u)) << e.name;
      EXPECT_EQ(qor_zam_kernel_GetErrorCallBack(), callers_callback) << e.name;
      qor_zam_kernel_ClearErrorCallBack();
      __joxDeleteStream(&d);
      __joxDeleteStream(&f);
    });
  }
}

class DistFrameAllocation : public ::testing::Test {
 protected:
  void SetUp() override { Stream warm(JOX_BRNG_MT19937, {1}); }
  void TearDown() override { rngdist::fail_sibling(nullptr, 0); }
};

// A cache block that cannot be allocated: -4, nothing written or attached,
// mode and callback restored.
TEST_F(DistFrameAllocation, CacheBlocksThatCannotBeAllocated) {
  struct Case {
    const char* name;
    std::function<int32_t(JoxStream*, double*)> call;
  } cases[] = {
      {"dGaussian 1", [](JoxStream* s, double* r) { return _joxdRngGaussian(1, s, 3, r, 0, 1); }},
      {"sGaussian 1", [](JoxStream* s, double* r) { return _joxsRngGaussian(1, s, 3, reinterpret_cast<float*>(r), 0, 1); }},
      {"dLognormal", [](JoxStream* s, double* r) { return _joxdRngLognormal(0, s, 3, r, 0, 1, 0, 1); }},
      {"dGamma L", [](JoxStream* s, double* r) { return _joxdRngGamma(0, s, 3, r, 2, 0, 1); }},
      {"sGamma L", [](JoxStream* s, double* r) { return _joxsRngGamma(0, s, 3, reinterpret_cast<float*>(r), 2, 0, 1); }},
      {"Bits32", [](JoxStream* s, double* r) { return _joxiRngUniformBits32(0, s, 3, reinterpret_cast<uint32_t*>(r)); }},
      {"Bits64", [](JoxStream* s, double* r) { return _joxiRngUniformBits64(0, s, 3, reinterpret_cast<uint64_t*>(r)); }},
  };
  for (const Case& c : cases) {
    Stream s(JOX_BRNG_SFMT19937, {1}), t(JOX_BRNG_SFMT19937, {1});
    qor_zam_kernel_SetErrorCallBack(callers_callback);
    const uint32_t mode = qor_zam_kernel_GetMode();
    double r[4] = {9, 9, 9, 9};
    ASSERT_GT(rngdist::fail_sibling("qor_serv_qor_malloc", 1), 0);
    EXPECT_EQ(c.call(s, r), -4) << c.name;
    rngdist::fail_sibling(nullptr, 0);
    EXPECT_EQ(r[0], 9.0) << c.name;
    EXPECT_EQ(rngdist::chunk_count(s), 0) << c.name;
    EXPECT_EQ(qor_zam_kernel_GetMode(), mode) << c.name;
    EXPECT_EQ(qor_zam_kernel_GetErrorCallBack(), callers_callback) << c.name;
    EXPECT_TRUE(rngdist::at_same_point(s, t)) << c.name << ": nothing is drawn";
    qor_zam_kernel_ClearErrorCallBack();
  }
}

}  // namespace
