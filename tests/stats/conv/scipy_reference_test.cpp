// Every kernel against convolutions computed offline by scipy and numpy (full,
// same and valid windows, 1 to 3 dimensions, real and complex data). Direct
// kernels stay within (2t + 1) u of the convolution of the magnitudes, FFT
// kernels within c log2(P) u |x|2 |y|2; the references' own double rounding
// is allowed on top.
#include <gtest/gtest.h>

#include "random_problems.h"
#include "scipy_references.h"

namespace {

using namespace conv_test;

constexpr long double kFftConstant = 8;

bool fits(const Kernel& k, const ScipyCase& c) {
  if (k.pair_traits().complex != c.complex || k.correlation != c.correlation) return false;
  switch (k.method) {
    case Method::Direct1D:
    case Method::Fft1D: return c.dims == 1;
    case Method::DirectAll: return c.dims >= 2;
    case Method::FftAll: return true;
  }
  return false;
}

Problem problem_of(const ScipyCase& c) {
  Problem p = dense_problem(c.correlation, c.dims, {c.xshape, c.xshape + c.dims},
                            {c.yshape, c.yshape + c.dims});
  int32_t stride = 1;
  for (int32_t d = 0; d < c.dims; ++d) {
    p.start[d] = c.start[d];
    p.zshape[d] = c.zshape[d];
    p.zstride[d] = stride;
    stride *= c.zshape[d];
  }
  return p;
}

Complex value_at(const double* a, bool complex, int64_t i) {
  return complex ? Complex(a[2 * i], a[2 * i + 1]) : Complex(a[i], 0);
}

class ScipyReferences : public ::testing::TestWithParam<Kernel> {};

TEST_P(ScipyReferences, EveryWindowOfEveryCase) {
  const Kernel& k = GetParam();
  const PairTraits t = k.pair_traits();
  int cases = 0;
  for (const ScipyCase& c : kScipyCases) {
    if (!fits(k, c)) continue;
    ++cases;
    const Problem p = problem_of(c);
    const int64_t nx = count_of(c.dims, c.xshape), ny = count_of(c.dims, c.yshape);
    // x and y one and two parts past a 64-byte boundary.
    const size_t part = t.single_data ? 4 : 8;
    Operands o{Operand(k.pair, nx, part), Operand(k.pair, ny, 2 * part),
               Operand(k.pair, count_of(c.dims, c.zshape))};
    long double xnorm = 0, ynorm = 0;
    for (int64_t i = 0; i < nx; ++i) {
      o.x.set(i, value_at(c.x, c.complex, i));
      xnorm += std::norm(value_at(c.x, c.complex, i));
    }
    for (int64_t i = 0; i < ny; ++i) {
      o.y.set(i, value_at(c.y, c.complex, i));
      ynorm += std::norm(value_at(c.y, c.complex, i));
    }
    ASSERT_EQ(run(k, p, o.x.data(), o.y.data(), o.z.data()), 0) << describe(k, p);
    long double points = 1;
    for (int32_t d = 0; d < c.dims; ++d) points *= c.xshape[d] + c.yshape[d] - 1;
    const long double fft_scale =
        std::max(1.0L, std::log2(points)) * t.unit() * std::sqrt(xnorm * ynorm);
    for (int64_t i = 0; i < o.z.size(); ++i) {
      const Complex got = o.z.get(i), want = value_at(c.z, c.complex, i);
      const long double magnitude = c.magnitude[i];
      // The reference itself: t double roundings of terms up to the magnitude.
      long double bound = (c.terms + 1) * 0x1p-52L * magnitude;
      bound += k.fft() ? kFftConstant * fft_scale : (2 * c.terms + 1) * t.unit() * magnitude;
      const long double parts[2][2] = {{got.real(), want.real()}, {got.imag(), want.imag()}};
      for (int part = 0; part < (c.complex ? 2 : 1); ++part) {
        long double allowed = bound;
        if (t.narrowed()) allowed += 0x1p-24L * std::fabs(parts[part][1]);
        EXPECT_LE(std::fabs(parts[part][0] - parts[part][1]), allowed)
            << describe(k, p) << " mode " << c.mode << " output " << i << " part " << part
            << " got " << static_cast<double>(parts[part][0]) << " want "
            << static_cast<double>(parts[part][1]);
      }
    }
  }
  EXPECT_GT(cases, 0);
}

std::string name_of(const ::testing::TestParamInfo<Kernel>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Conv, ScipyReferences, ::testing::ValuesIn(kernels()), name_of);

}  // namespace
