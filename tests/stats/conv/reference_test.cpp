// Every kernel against the long-double definition on random problems: strides
// of every sign and zero, starts and windows anywhere, decimations, 1 to 7
// dimensions, operands at odd offsets of aligned blocks. Direct kernels stay
// within (2t + 1) u of the sum of their terms' magnitudes per part and are
// exact on small integers; FFT kernels within c log2(P) u |x| |y|, the worst c
// of each kernel printed.
#include <gtest/gtest.h>

#include <cstdio>

#include "random_problems.h"

namespace {

using namespace conv_test;

// The largest c of c log2(P) u |x|2 |y|2 that the FFT kernels may reach.
constexpr long double kFftConstant = 8;

int32_t max_extent(int32_t dims) {
  static const int32_t limits[] = {0, 40, 9, 5, 4, 3, 3, 3};
  return limits[dims];
}

std::vector<int32_t> dims_of(const Kernel& k) {
  switch (k.method) {
    case Method::Direct1D:
    case Method::Fft1D: return {1};
    case Method::DirectAll: return {2, 3, 4, 5, 6, 7};
    case Method::FftAll: return {1, 2, 3, 4, 5, 6, 7};
  }
  return {};
}

// Byte offsets of the operands from a 64-byte boundary: steps of the
// element's alignment, so that every peel of the lane schemes occurs.
size_t random_offset(std::mt19937_64& rng, const PairTraits& t) {
  const size_t step = t.single_data ? 4 : 8;
  return step * std::uniform_int_distribution<size_t>(0, 15)(rng);
}

class EveryKernel : public ::testing::TestWithParam<Kernel> {};

TEST_P(EveryKernel, MatchesTheDefinitionOnRandomProblems) {
  const Kernel& k = GetParam();
  const PairTraits t = k.pair_traits();
  std::mt19937_64 rng(std::hash<std::string>{}(k.name));
  Accuracy accuracy;
  for (int32_t dims : dims_of(k)) {
    const int trials = dims <= 2 ? 40 : 12;
    for (int trial = 0; trial < trials; ++trial) {
      const Problem p = random_problem(rng, k.correlation, dims, Limits{max_extent(dims), true, !k.nodec});
      Operands o = make_operands(k.pair, p, [&] { return random_value(rng, t.complex); },
                                 random_offset(rng, t), random_offset(rng, t),
                                 random_offset(rng, t));
      const std::vector<unsigned char> before = o.z.all_bytes();
      ASSERT_EQ(run(k, p, o.x.data(), o.y.data(), o.z.data()), 0) << describe(k, p);
      check_outputs(k, p, o, before, &accuracy, kFftConstant);
      if (HasFatalFailure()) return;
    }
  }
  if (k.fft())
    std::printf("%s: largest error %.3Lf log2(P) u |x| |y|\n", k.name.c_str(),
                accuracy.worst_fft_ratio);
}

class EveryDirectKernel : public ::testing::TestWithParam<Kernel> {};

TEST_P(EveryDirectKernel, SumsOfSmallIntegersAreExact) {
  const Kernel& k = GetParam();
  const PairTraits t = k.pair_traits();
  std::mt19937_64 rng(std::hash<std::string>{}(k.name) + 1);
  for (int32_t dims : dims_of(k)) {
    for (int trial = 0; trial < 6; ++trial) {
      const Problem p = random_problem(rng, k.correlation, dims, Limits{max_extent(dims), true, !k.nodec});
      Operands o = make_operands(k.pair, p, [&] { return small_integer(rng, t.complex); });
      ASSERT_EQ(run(k, p, o.x.data(), o.y.data(), o.z.data()), 0) << describe(k, p);
      const Reference r = reference(p, o.x, o.y);
      const std::vector<int64_t> at = output_places(p);
      for (size_t i = 0; i < at.size(); ++i)
        ASSERT_EQ(o.z.get(at[i]), r.value[i]) << describe(k, p) << " output " << i;
    }
  }
}

std::string name_of(const ::testing::TestParamInfo<Kernel>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Conv, EveryKernel, ::testing::ValuesIn(kernels()), name_of);
INSTANTIATE_TEST_SUITE_P(Conv, EveryDirectKernel,
                         ::testing::ValuesIn(kernels_where([](const Kernel& k) { return !k.fft(); })),
                         name_of);

}  // namespace
