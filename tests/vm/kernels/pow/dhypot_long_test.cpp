// Long calls of the double hypotenuse, high accuracy: from 24 elements the
// eights go through a pipeline of stages, and an eight with a sum of squares
// that is not normal leaves it for steps of four (a clean step by the vector
// formula, the other through the one-element routine). These tests place
// such an element at every position of calls around the lengths where the
// pipeline starts and where its steps begin, in place and at four
// alignments, and check every result against MPFR within the declared bound,
// and the way each element went against the step it falls in.
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/callback_mode.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/pow/pow_test_support.h"

namespace {

using namespace pow_test;

constexpr int kHigh = 1;  // the high-accuracy slot

double error_of(double got, double x, double y) { return qor_test::ulp_error_binary(got, x, y, mpfr_hypot); }

// The call on arrays at an element offset from an aligned base; in place
// when `place` is 1 (r = a) or 2 (r = b).
std::vector<double> call(const std::vector<double>& a, const std::vector<double>& b, int offset, int place) {
  const size_t n = a.size();
  alignas(16) static double A[4096 + 8], B[4096 + 8], R[4096 + 8];
  for (size_t i = 0; i < n; ++i) {
    A[offset + i] = a[i];
    B[offset + i] = b[i];
    R[offset + i] = 7.0;
  }
  double* r = place == 1 ? A + offset : place == 2 ? B + offset : R + offset;
  qor_zam_kernel_dHypot_ttab[kHigh](static_cast<int32_t>(n), A + offset, B + offset, r);
  return std::vector<double>(r, r + n);
}

// Elements that make their eight leave the pipeline, with their exact
// results: a sum of squares that overflows, a subnormal one, NaNs and an
// infinity.
struct Odd {
  double a, b, want;
};
const Odd kOdd[] = {
    {0x1p512, 0.0, 0x1p512},
    {-0x1.8p600, 0x1p-600, 0x1.8p600},
    {0x1p-600, -0x1p-600, 0x1.6a09e667f3bcdp-600},
    {std::numeric_limits<double>::quiet_NaN(), 2.0, std::numeric_limits<double>::quiet_NaN()},
    {3.0, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
};

// Ordinary pairs: log-uniform legs, every second pair of nearly equal
// magnitude (where the split of the smaller leg matters).
void ordinary(std::mt19937_64& gen, size_t n, std::vector<double>& a, std::vector<double>& b) {
  a = log_uniform(gen, n, -400, 400, true);
  b = log_uniform(gen, n, -400, 400, true);
  std::uniform_int_distribution<int> near(-3, 3);
  for (size_t i = 0; i < n; i += 2) b[i] = std::ldexp(b[i] / std::ldexp(1.0, std::ilogb(b[i])), std::ilogb(a[i]) + near(gen));
}

// Every result of a long call within its bound (or exact for the odd
// elements), in both denormal modes, around the lengths where the pipeline
// starts (24) and takes its steps (from 32), with one or two odd elements at
// every position, the second one or two eights after the first.
TEST(DHypotLong, EveryPositionOfAnOddElement) {
  const qor_vm::accuracy::Family* declared = vmtest::declared_family("dHypot");
  ASSERT_NE(declared, nullptr);
  std::mt19937_64 gen(38);
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    qor_test::IgnoringMode mode(denormals);
    for (size_t n : {23, 24, 25, 31, 32, 33, 39, 40, 41, 47, 48, 49, 55, 56, 57, 63, 64, 65, 71, 72, 80}) {
      for (size_t p = 0; p < n; ++p) {
        for (size_t second : {size_t{0}, size_t{8}, size_t{16}}) {
          std::vector<double> a, b;
          ordinary(gen, n, a, b);
          const Odd& odd = kOdd[(p + second) % std::size(kOdd)];
          const Odd& other = kOdd[(p + 1) % std::size(kOdd)];
          a[p] = odd.a;
          b[p] = odd.b;
          const bool two = second != 0 && p + second < n;
          if (two) {
            a[p + second] = other.a;
            b[p + second] = other.b;
          }
          const int offset = static_cast<int>((p + n) % 4), place = static_cast<int>((p + second) % 3);
          const auto r = call(a, b, offset, place);
          for (size_t i = 0; i < n; ++i) {
            const std::string where = "n=" + std::to_string(n) + " odd at " + std::to_string(p) +
                                      (two ? " and " + std::to_string(p + second) : std::string()) + ", element " +
                                      std::to_string(i) + " offset " + std::to_string(offset) + " place " +
                                      std::to_string(place) + (denormals == ZAM_DENORMALS_FLUSH ? " flush" : "");
            if (i == p || (two && i == p + second)) {
              const Odd& o = i == p ? odd : other;
              EXPECT_TRUE(same_value(r[i], o.want)) << where << ": " << show(r[i]);
              continue;
            }
            vmtest::Magnitudes m;
            m.add(a[i]);
            m.add(b[i]);
            const double bound = vmtest::ulps_of(vmtest::bound_on(*declared, kHigh, m));
            EXPECT_LE(error_of(r[i], a[i], b[i]), bound) << where << ": " << show(a[i]) << ", " << show(b[i]);
          }
        }
      }
    }
  }
}

// The way an element goes: the pair (x, y) has a normal sum of squares
// but lies outside the window of arguments the routine takes unscaled, so
// the vector formula and the routine round it differently. In a long call
// it takes the vector formula unless an odd element shares its step of four
// (counted from element 0), or it is one of the last n mod 4 elements.
TEST(DHypotLong, ElementsFollowTheirStepOfFour) {
  const double x = 0x1.455d1b06a1995p-529, y = 0x1.0e4e97802f188p-511;
  qor_test::IgnoringMode mode(ZAM_DENORMALS_KEEP);
  const double by_routine = call({x}, {y}, 0, 0)[0];
  const double by_vector = call({x, 1.0, 1.0, 1.0}, {y, 1.0, 1.0, 1.0}, 0, 0)[0];
  ASSERT_FALSE(same_bits(by_routine, by_vector));
  for (size_t n : {24, 25, 27, 28, 31, 32, 33, 36, 40, 44, 47, 48, 52, 56, 60, 64, 68, 71, 72}) {
    for (size_t q = 0; q < n; ++q) {
      for (size_t p : {size_t{n}, (q / 4) * 4 + (q + 1) % 4, (q + 4) % n, (q + 8) % n, (q / 8) * 8 + (q + 4) % 8}) {
        std::vector<double> a(n, 3.0), b(n, 4.0);
        a[q] = x;
        b[q] = y;
        if (p < n && p != q) {
          a[p] = kOdd[0].a;
          b[p] = kOdd[0].b;
        }
        const bool odd_beside = p < n && p != q && p / 4 == q / 4;
        const bool tail = q >= n / 4 * 4;
        const auto r = call(a, b, static_cast<int>(q % 4), static_cast<int>(p % 3));
        EXPECT_TRUE(same_bits(r[q], odd_beside || tail ? by_routine : by_vector))
            << "n=" << n << " pair at " << q << " odd at " << p << ": " << show(r[q]);
        for (size_t i = 0; i < n; ++i) {
          if (i != q && i != p) {
            EXPECT_TRUE(same_bits(r[i], 5.0)) << "n=" << n << " element " << i;
          }
        }
      }
    }
  }
}

}  // namespace
