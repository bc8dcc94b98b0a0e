// The complex one-dimensional FFT kernels against their definition: the four
// real convolutions of the signal-processing primitives called one after
// another on the split parts (x reversed for the correlation), re = xr*yr -
// xi*yi and im = xr*yi + xi*yr combined in the arithmetic type, the outputs
// picked by start and decimation. Bit for bit, at lengths that take each of
// the three methods of the real convolution, with either operand the longer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "include/qor_conv.h"
#include "sigproc/sigproc.h"

namespace {

inline int32_t real_convolve(const float* a, int32_t na, const float* b, int32_t nb, float* d) {
  return sigp_sConvolve(a, na, b, nb, d);
}
inline int32_t real_convolve(const double* a, int32_t na, const double* b, int32_t nb, double* d) {
  return sigp_dConvolve(a, na, b, nb, d);
}

template <typename Data, typename Real>
std::vector<Data> by_definition(bool correlation, const std::vector<Data>& x, const std::vector<Data>& y,
                                int32_t start, int32_t nz, int32_t dec) {
  const int32_t nx = static_cast<int32_t>(x.size()), ny = static_cast<int32_t>(y.size());
  const size_t n = x.size() + y.size() - 1;
  std::vector<Real> xr(nx), xi(nx), yr(ny), yi(ny), c00(n), c11(n), c01(n), c10(n);
  for (int32_t j = 0; j < nx; ++j) {
    const int32_t to = correlation ? nx - 1 - j : j;
    xr[to] = static_cast<Real>(x[j].re);
    xi[to] = static_cast<Real>(x[j].im);
  }
  for (int32_t j = 0; j < ny; ++j) yr[j] = static_cast<Real>(y[j].re), yi[j] = static_cast<Real>(y[j].im);
  EXPECT_EQ(real_convolve(xr.data(), nx, yr.data(), ny, c00.data()), 0);
  EXPECT_EQ(real_convolve(xi.data(), nx, yi.data(), ny, c11.data()), 0);
  EXPECT_EQ(real_convolve(xr.data(), nx, yi.data(), ny, c01.data()), 0);
  EXPECT_EQ(real_convolve(xi.data(), nx, yr.data(), ny, c10.data()), 0);
  std::vector<Data> z(nz);
  for (int32_t k = 0; k < nz; ++k) {
    const int64_t m = (correlation ? int64_t{nx} - 1 : 0) + start + int64_t{k} * dec;
    const Real re = c00[m] - c11[m], im = c01[m] + c10[m];
    z[k].re = static_cast<decltype(z[k].re)>(re);
    z[k].im = static_cast<decltype(z[k].im)>(im);
  }
  return z;
}

template <typename Data>
std::vector<Data> random_complex(int32_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<Data> v(n);
  for (auto& e : v) e.re = static_cast<decltype(e.re)>(u(rng)), e.im = static_cast<decltype(e.im)>(u(rng));
  return v;
}

template <typename Data>
using Kernel1D = int32_t (*)(const Data*, int32_t, const Data*, int32_t, Data*, int32_t, int32_t, int32_t,
                             int32_t, int32_t, int32_t);

template <typename Data, typename Real>
void check_pair(const char* name, Kernel1D<Data> kernel, bool correlation) {
  struct Lengths {
    int32_t nx, ny;
    const char* method;
  };
  const Lengths cases[] = {
      {5, 7, "direct"},          {700, 600, "one transform"}, {600, 700, "one transform, y longer"},
      {2000, 1500, "one transform"}, {5000, 100, "overlap-save"}, {100, 5000, "overlap-save, y longer"},
  };
  for (const Lengths& c : cases) {
    const auto x = random_complex<Data>(c.nx, 3 + c.nx);
    const auto y = random_complex<Data>(c.ny, 5 + c.ny);
    const int32_t full = c.nx + c.ny - 1;
    const int32_t start = correlation ? 1 - c.nx + 3 : 2, dec = 3;
    const int32_t nz = (full - 3 - 2) / dec;
    const auto want = by_definition<Data, Real>(correlation, x, y, start, nz, dec);
    std::vector<Data> z(nz);
    const int32_t status = kernel(x.data(), 1, y.data(), 1, z.data(), 1, c.nx, c.ny, start, nz, dec);
    ASSERT_EQ(status, 0) << name << " " << c.method;
    EXPECT_EQ(std::memcmp(z.data(), want.data(), sizeof(Data) * nz), 0)
        << name << " " << c.method << " nx " << c.nx << " ny " << c.ny;
  }
}

TEST(ConvFft1D, ComplexKernelsAreTheirFourRealConvolutions) {
  check_pair<ComplexFloat, float>("ConvCC", &_joxConvCCFft1D_dec, false);
  check_pair<ComplexFloat, float>("CorrCC", &_joxCorrCCFft1D_dec, true);
  check_pair<ComplexFloat, double>("ConvCZ", &_joxConvCZFft1D_dec, false);
  check_pair<ComplexFloat, double>("CorrCZ", &_joxCorrCZFft1D_dec, true);
  check_pair<ComplexDouble, double>("ConvZZ", &_joxConvZZFft1D_dec, false);
  check_pair<ComplexDouble, double>("CorrZZ", &_joxCorrZZFft1D_dec, true);
}

// Where the memory for keeping the four spectra is refused (the last
// allocation of the signal-processing primitives in the call), each product
// is convolved from its operands: the same bits, and no failure.
int g_calls = 0, g_refuse = 0;
void* refusing_allocate(size_t bytes) { return ++g_calls == g_refuse ? nullptr : std::malloc(bytes); }

TEST(ConvFft1D, RefusedSpectraMemoryGivesTheSameResult) {
  const auto x = random_complex<ComplexFloat>(700, 1), y = random_complex<ComplexFloat>(600, 2);
  const int32_t nz = 700 + 600 - 1;
  std::vector<ComplexFloat> kept(nz), refused(nz);
  const SigpAllocHooks saved = sigp_AllocHooks;
  sigp_AllocHooks.allocate = refusing_allocate;
  sigp_AllocHooks.free = std::free;
  g_calls = 0, g_refuse = 0;
  ASSERT_EQ(_joxConvCCFft1D_dec(x.data(), 1, y.data(), 1, kept.data(), 1, 700, 600, 0, nz, 1), 0);
  const int allocations = g_calls;
  g_calls = 0, g_refuse = allocations;
  const int32_t status = _joxConvCCFft1D_dec(x.data(), 1, y.data(), 1, refused.data(), 1, 700, 600, 0, nz, 1);
  sigp_AllocHooks = saved;
  ASSERT_GE(allocations, 2);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::memcmp(kept.data(), refused.data(), sizeof(ComplexFloat) * nz), 0);
  const auto want = by_definition<ComplexFloat, float>(false, x, y, 0, nz, 1);
  EXPECT_EQ(std::memcmp(kept.data(), want.data(), sizeof(ComplexFloat) * nz), 0);
}

}  // namespace
