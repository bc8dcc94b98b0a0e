// Multidimensional convolution by FFT under the four rounding modes: every
// call gives the values it gives as the first convolution of a fresh
// process, whatever rounding the calls before it ran under. The transforms'
// plans (and their twiddle tables) are kept between calls; made under one
// caller's rounding, they would change every later call of the same layout.
// Each history runs in a child process of its own, and the parent, which
// never convolves, compares the children's results bit for bit.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "qor_conv.h"
#include "tests/support/rounding_history.h"

namespace {

// Two problems whose kernels are large enough for the transforms of the
// whole result.
struct Problem {
  int32_t x[2], y[2];
};
const Problem kProblems[] = {{{100, 70}, {30, 60}}, {{300, 200}, {100, 57}}};

int64_t values_of(const Problem& p) { return int64_t{p.x[0] + p.y[0] - 1} * (p.x[1] + p.y[1] - 1); }
int64_t values_of_all() {
  int64_t n = 0;
  for (const Problem& p : kProblems) n += values_of(p);
  return n;
}

template <typename T>
std::vector<T> operand(int64_t n, uint64_t seed) {
  std::vector<T> v(static_cast<size_t>(n));
  for (auto& x : v) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    x = static_cast<T>(static_cast<double>((seed >> 33) % 20001) / 997.0 - 10.0);
  }
  return v;
}

template <typename T>
int32_t convolve(const Problem& p, const T* x, const T* y, T* z) {
  const int32_t zs[2] = {p.x[0] + p.y[0] - 1, p.x[1] + p.y[1] - 1};
  const int32_t xst[2] = {1, p.x[0]}, yst[2] = {1, p.y[0]}, zst[2] = {1, zs[0]};
  const int32_t start[2] = {0, 0}, dec[2] = {1, 1};
  if constexpr (std::is_same_v<T, double>)
    return _joxConvDDFftAll_dec(2, x, p.x, xst, y, p.y, yst, z, zs, zst, start, dec);
  else
    return _joxConvSSFftAll_dec(2, x, p.x, xst, y, p.y, yst, z, zs, zst, start, dec);
}

// Every problem convolved under `rounding`, the results one after the other
// into out; false when a call fails.
template <typename T>
bool convolve_all(int rounding, T* out) {
  bool ok = true;
  uint64_t seed = 1;
  for (const Problem& p : kProblems) {
    const std::vector<T> x = operand<T>(int64_t{p.x[0]} * p.x[1], seed++);
    const std::vector<T> y = operand<T>(int64_t{p.y[0]} * p.y[1], seed++);
    std::fesetround(rounding);
    ok = ok && convolve<T>(p, x.data(), y.data(), out) == 0;
    std::fesetround(FE_TONEAREST);
    out += values_of(p);
  }
  return ok;
}

template <typename T>
void history_free() {
  qor_test::expect_rounding_history_free<T>(
      values_of_all(), [](int rounding, T* out) { return convolve_all<T>(rounding, out); }, "a convolution");
}

TEST(ConvFftRounding, EveryCallAsInAFreshProcessFloat) { history_free<float>(); }
TEST(ConvFftRounding, EveryCallAsInAFreshProcessDouble) { history_free<double>(); }

}  // namespace
