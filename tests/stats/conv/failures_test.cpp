// Failures after the checks: each allocation of each kernel failing in turn
// (-2001, z untouched, what was taken released), the convolutions of the
// one-dimensional FFT kernels failing through the signal-processing
// allocation hooks (-2800), and work buffers full of signalling NaNs, which
// no kernel may compute on.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "conv_test_support.h"
#include "random_problems.h"
#include "sigproc/sigproc.h"

namespace {

using namespace conv_test;

// A problem per method that takes every buffer the kernels can take: strided
// operands that the copy rules gather, blocked FFT problems.
Problem problem_for(const Kernel& k, int variant) {
  Problem p;
  switch (k.method) {
    case Method::Direct1D:
    case Method::Fft1D:
      p = dense_problem(k.correlation, 1, {3}, {8});
      p.xstride[0] = 2;
      p.ystride[0] = -2;
      if (variant == 1) p.xstride[0] = 1;
      break;
    case Method::DirectAll:
      p = dense_problem(k.correlation, 2, {2, 3}, {3, 4});
      p.xstride[1] = 4;
      p.ystride[1] = variant == 1 ? 3 : -5;
      break;
    case Method::FftAll:
      p = variant == 1 ? dense_problem(k.correlation, 3, {2, 2, 1}, {2, 1, 2})
                       : dense_problem(k.correlation, 1, {3}, {15});
      p.ystride[0] = -1;
      break;
  }
  return p;
}

class Allocations : public ::testing::TestWithParam<Kernel> {
 protected:
  void TearDown() override { fail_allocations_after(0, 0); }
};

TEST_P(Allocations, EachFailingInTurnGivesNoMemory) {
  const Kernel& k = GetParam();
  for (int variant = 0; variant < 2; ++variant) {
    const Problem p = problem_for(k, variant);
    std::mt19937_64 rng(11);
    Operands o = make_operands(k.pair, p, [&] { return random_value(rng, k.pair_traits().complex); });
    int failures = 0;
    for (int32_t skip = 0;; ++skip) {
      ASSERT_LT(skip, 64) << k.name << ": more allocations than expected";
      const std::vector<unsigned char> before = o.z.all_bytes();
      fail_allocations_after(skip, 1);
      const int32_t status = run(k, p, o.x.data(), o.y.data(), o.z.data());
      fail_allocations_after(0, 0);
      if (status == 0) break;
      ++failures;
      EXPECT_EQ(status, -2001) << k.name << " allocation " << skip + 1;
      EXPECT_EQ(o.z.all_bytes(), before) << k.name << " allocation " << skip + 1;
    }
    // Every kernel takes at least one buffer: the reversed operand, a copy,
    // the split parts, the full result.
    EXPECT_GE(failures, 1) << k.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Conv, Allocations, ::testing::ValuesIn(kernels()),
                         [](const auto& info) { return info.param.name; });

// Shapes whose full result fits a 64-bit count of points while the padded
// transform does not: two dimensions of 3e9 - 1 result points each (padded
// to 2^32, 2^64 in all), three of 2^21 - 1 (padded to 2^21, 2^63 in all).
// With zero input strides one element of each operand stands for all of
// them. Each such call is refused for want of memory before anything is
// taken or written, and no intermediate count overflows on the way (the
// sanitized build stops on a signed overflow). The single-precision real
// convolution refuses two dimensions earlier, by its 32-bit result length.
TEST(ConvFailures, TransformsTooLargeToCountGiveNoMemory) {
  struct Row {
    int32_t dims;
    int32_t xshape, yshape;  // the same in every dimension
  };
  const Row rows[] = {{2, 1500000000, 1500000000}, {3, 1 << 20, 1 << 20}};
  for (const Kernel& k : kernels_where([](const Kernel& k) { return k.method == Method::FftAll; }))
    for (const Row& r : rows) {
      int32_t xshape[7], yshape[7], zshape[7], zero[7], one[7], start[7];
      for (int d = 0; d < 7; ++d) {
        xshape[d] = r.xshape;
        yshape[d] = r.yshape;
        zshape[d] = 1;
        zero[d] = 0;
        one[d] = 1;
        start[d] = 0;
      }
      Operand x(k.pair, 1), y(k.pair, 1), z(k.pair, 1);
      const std::vector<unsigned char> before = z.all_bytes();
      const bool refused_length = k.pair == Pair::SS && !k.correlation &&
                                  int64_t{r.xshape} + r.yshape - 1 > INT32_MAX;
      EXPECT_EQ(k.all(r.dims, x.data(), xshape, zero, y.data(), yshape, zero, z.data(), zshape,
                      one, start, one),
                refused_length ? -2302 : -2001)
          << k.name << " dims " << r.dims;
      EXPECT_EQ(z.all_bytes(), before) << k.name << " dims " << r.dims;
    }
}

TEST(ConvFailures, SkipCountOfTheStandIn) {
  fail_allocations_after(2, 1);
  void* a = qor_serv_qor_malloc(8, 1);
  void* b = qor_serv_qor_malloc(8, 1);
  void* c = qor_serv_qor_malloc(8, 1);
  void* d = qor_serv_qor_malloc(8, 1);
  fail_allocations_after(0, 0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  qor_serv_qor_free(a);
  qor_serv_qor_free(b);
  qor_serv_qor_free(d);
}

// The signal-processing convolution takes its memory through a hook; failing
// its n-th allocation fails the n-th convolution that needs memory.
int hook_allowed = 0;
void* counting_allocate(size_t bytes) {
  if (hook_allowed-- <= 0) return nullptr;
  return std::malloc(bytes);
}

TEST(ConvFailures, OneDimensionalFftConvolutionsThatFailGiveFftFailed) {
  const SigpAllocHooks saved = sigp_AllocHooks;
  // Allocations of the convolutions per kernel, by the precision of the
  // arithmetic and the data kind.
  std::map<std::pair<bool, bool>, std::set<int>> failures_of;
  for (const Kernel& k : kernels_where([](const Kernel& k) { return k.method == Method::Fft1D; })) {
    // 64 and 600 values: the transform path, which takes memory.
    Problem p = dense_problem(k.correlation, 1, {64}, {600});
    p.zshape[0] = 5;
    p.dec[0] = 3;
    std::mt19937_64 rng(3);
    Operands o = make_operands(k.pair, p, [&] { return random_value(rng, k.pair_traits().complex); });
    // Every allocation of the convolutions in turn, until the call succeeds:
    // a first time, where the first kernel of each precision builds the
    // transform's spec (which is then kept), and a second time, with the
    // spec kept, for the count.
    int failures = 0;
    for (int pass = 0; pass < 2; ++pass) {
      failures = 0;
      for (int allowed = 0;; ++allowed) {
        ASSERT_LT(allowed, 100) << k.name;
        const std::vector<unsigned char> before = o.z.all_bytes();
        hook_allowed = allowed;
        sigp_AllocHooks.allocate = counting_allocate;
        sigp_AllocHooks.free = std::free;
        const int32_t status = run(k, p, o.x.data(), o.y.data(), o.z.data());
        sigp_AllocHooks = saved;
        if (status == 0) break;
        ++failures;
        EXPECT_EQ(status, -2800) << k.name << " allocation " << allowed + 1 << ", pass " << pass;
        EXPECT_EQ(o.z.all_bytes(), before) << k.name;
      }
      EXPECT_GE(failures, 1) << k.name;
    }
    failures_of[{k.pair_traits().single_arithmetic, k.pair_traits().complex}].insert(failures);
  }
  // The four real convolutions of complex data share one set-up: they take
  // the memory of the one convolution of real data of the same lengths.
  for (bool single : {true, false}) {
    const std::set<int>& complex_data = failures_of[std::make_pair(single, true)];
    const std::set<int>& real_data = failures_of[std::make_pair(single, false)];
    EXPECT_EQ(complex_data.size(), 1u) << single;
    EXPECT_EQ(complex_data, real_data) << single;
  }
}

// The double real kernels may write the full result straight into z; a
// failing convolution then may leave it partly written, and still says so.
TEST(ConvFailures, AFailureWritingStraightIntoZIsReported) {
  const SigpAllocHooks saved = sigp_AllocHooks;
  std::vector<double> x(64, 1.0), y(600, 2.0), z(663, 0.0);
  hook_allowed = 0;
  sigp_AllocHooks.allocate = counting_allocate;
  sigp_AllocHooks.free = std::free;
  EXPECT_EQ(_joxConvDDFft1D_dec(x.data(), 1, y.data(), 1, z.data(), 1, 64, 600, 0, 663, 1), -2800);
  EXPECT_EQ(_joxCorrDDFft1D_dec(x.data(), 1, y.data(), 1, z.data(), 1, 64, 600, -63, 663, 1),
            -2800);
  sigp_AllocHooks = saved;
}

// Work buffers filled with signalling NaNs: a kernel that computed on memory
// it never wrote would raise the invalid-operation flag on finite data.
class SignallingBlocks : public ::testing::TestWithParam<uint64_t> {
 protected:
  void TearDown() override { fill_new_blocks(0); }
};

bool invalid_raised() { return (_mm_getcsr() & 0x1) != 0; }
void clear_flags() { _mm_setcsr(_mm_getcsr() & ~0x3Fu); }

TEST_P(SignallingBlocks, NoKernelComputesOnUnwrittenMemory) {
  fill_new_blocks(GetParam());
  // The switch works: arithmetic on a new block raises the flag.
  {
    auto* block = static_cast<double*>(qor_serv_qor_malloc(16, 1));
    auto* as_float = reinterpret_cast<float*>(block);
    clear_flags();
    volatile double d = block[0] + 1.0;
    volatile float f = as_float[0] + 1.0f;
    (void)d;
    (void)f;
    EXPECT_TRUE(invalid_raised());
    qor_serv_qor_free(block);
  }
  std::mt19937_64 rng(8);
  for (const Kernel& k : kernels()) {
    for (int variant = 0; variant < 2; ++variant) {
      const Problem p = problem_for(k, variant);
      Operands o = make_operands(k.pair, p, [&] { return random_value(rng, k.pair_traits().complex); });
      clear_flags();
      ASSERT_EQ(run(k, p, o.x.data(), o.y.data(), o.z.data()), 0) << k.name;
      EXPECT_FALSE(invalid_raised()) << k.name << " variant " << variant;
    }
  }
  clear_flags();
}

// Float and double signalling NaNs.
INSTANTIATE_TEST_SUITE_P(Conv, SignallingBlocks,
                         ::testing::Values(uint64_t{0x7FA000007FA00000}, uint64_t{0x7FF4000000000000}));

}  // namespace

namespace {

// The number of allocations of one call: the calls that fail before one
// succeeds with every allocation allowed.
int allocations_of(const Kernel& k, const Problem& p) {
  std::mt19937_64 rng(5);
  Operands o = make_operands(k.pair, p, [&] { return random_value(rng, k.pair_traits().complex); });
  for (int32_t skip = 0; skip < 16; ++skip) {
    fail_allocations_after(skip, 1);
    const int32_t status = run(k, p, o.x.data(), o.y.data(), o.z.data());
    fail_allocations_after(0, 0);
    if (status == 0) return skip;
  }
  return -1;
}

Problem strided_1d(bool correlation, int32_t nx, int32_t xstride, int32_t ny, int32_t ystride,
                   int32_t start, int32_t nz) {
  Problem p = dense_problem(correlation, 1, {nx}, {ny});
  p.xstride[0] = xstride;
  p.ystride[0] = ystride;
  p.start[0] = start;
  p.zshape[0] = nz;
  return p;
}

TEST(ConvFailures, CopyRulesAtTheirBoundaries) {
  struct Row {
    std::vector<const char*> kernels;
    Problem problem;
    int allocations;
  };
  const std::vector<const char*> complex_conv = {"_joxConvCCDirect1D_dec", "_joxConvCZDirect1D_dec",
                                                 "_joxConvZZDirect1D_dec"};
  const std::vector<const char*> real_conv = {"_joxConvSSDirect1D_dec", "_joxConvSDDirect1D_dec",
                                              "_joxConvDDDirect1D_dec"};
  const std::vector<const char*> complex_corr = {"_joxCorrCZDirect1D_dec", "_joxCorrZZDirect1D_dec"};
  const std::vector<const char*> real_corr = {"_joxCorrSSDirect1D_dec", "_joxCorrSDDirect1D_dec",
                                              "_joxCorrDDDirect1D_dec"};
  const Row rows[] = {
      // Convolution: the reversed short operand always; the long one copied
      // when its stride is not 1 and nz ns > 2 nl: 15 > 14 copies, 10 does not.
      {complex_conv, strided_1d(false, 5, 1, 7, 2, 0, 3), 2},
      {complex_conv, strided_1d(false, 5, 1, 7, 2, 0, 2), 1},
      {complex_conv, strided_1d(false, 5, 1, 7, 1, 0, 3), 1},
      {real_conv, strided_1d(false, 10, 1, 100, 2, 0, 21), 2},
      {real_conv, strided_1d(false, 10, 1, 100, 2, 0, 20), 1},
      // Correlation: copies only when nz nx >= 2 ny and nz ny >= 2 nx, each
      // strided operand then: 4 * 4 = 2 * 8 copies both, 3 * 4 none.
      {complex_corr, strided_1d(true, 4, 2, 8, 2, -3, 4), 2},
      {complex_corr, strided_1d(true, 4, 2, 8, 2, -3, 3), 0},
      {complex_corr, strided_1d(true, 4, 1, 8, 3, -3, 4), 1},
      {real_corr, strided_1d(true, 2, 2, 4, 2, -1, 4), 2},   // 8 = 2 * 4
      {real_corr, strided_1d(true, 3, 2, 5, 2, -2, 3), 0},   // 9 = 2 * 5 - 1
      {real_corr, strided_1d(true, 2, 1, 4, 1, -1, 4), 0},   // unit strides
  };
  for (const Row& r : rows)
    for (const char* name : r.kernels) {
      const Kernel* k = nullptr;
      for (const Kernel& c : kernels())
        if (c.name == name) k = &c;
      ASSERT_NE(k, nullptr) << name;
      EXPECT_EQ(allocations_of(*k, r.problem), r.allocations) << describe(*k, r.problem);
    }
}

}  // namespace
