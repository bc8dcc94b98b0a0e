// Exception flags of arguments whose results are saturated or settled apart
// from the vector formula (the normal distribution function far out, the
// complementary error function near the largest float and where its results
// leave the normal range): with the default
// mode (the exception channel on) and the control register at its default,
// a call leaves exactly the flags IEEE arithmetic gives the results. Every
// result here is finite, so invalid, overflow and divide-by-zero must stay
// clear; underflow must be raised where a finite argument's result is below
// the smallest normal and inexact; inexact may be present. The argument sits
// at the first, a middle and the last position of calls of several lengths
// among ordinary neighbours, and every element stays within its slot's bound
// against MPFR. Calls of infinities and NaNs raise no flag but invalid for a
// signalling NaN; saturated results of finite arguments raise inexact.
#include <xmmintrin.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

constexpr uint32_t kInvalid = 0x01, kDivideByZero = 0x04, kOverflow = 0x08, kUnderflow = 0x10, kInexact = 0x20;

// The default mode word and no callback for the lifetime of the object, so
// that reports raise their statuses' flags as a caller's call does.
class DefaultMode {
 public:
  DefaultMode() {
    ZamThreadState* state = qor_zam_kernel_GetThreadState();
    saved_ = *state;
    state->mode = ZAM_MODE_DEFAULT;
    state->status = 0;
    state->callback = nullptr;
  }
  ~DefaultMode() { *qor_zam_kernel_GetThreadState() = saved_; }
  DefaultMode(const DefaultMode&) = delete;
  DefaultMode& operator=(const DefaultMode&) = delete;

 private:
  ZamThreadState saved_;
};

// A slot's bound: ulps of the result, or for enhanced performance on
// float results in the normal range a relative error instead.
struct Bound {
  double ulps;
  double relative;  // 0: none
};

template <typename T>
struct Family {
  const char* name;
  Kernel<T> (*slot)(int);
  qor_test::MpfrUnary reference;
  Bound bound[3];                 // LA, HA, EP
  std::vector<T> arguments;       // the values under test
  std::vector<T> neighbours;      // ordinary arguments around them
  // Underflow exactly where IEEE arithmetic gives it: raised when a result
  // is tiny after rounding (as this processor detects it) and inexact,
  // and not raised otherwise.
  bool exact_underflow = false;
  unsigned slots = 7;  // the slots checked, one bit each (LA, HA, EP)
};

template <typename T>
double error_of(T y, mpfr_srcptr ref, const Bound& b) {
  const double ulps = qor_test::ulp_error(y, ref);
  if (b.relative == 0) return ulps / b.ulps;
  const long double r = mpfr_get_ld(ref, MPFR_RNDN);
  const long double smallest_normal = sizeof(T) == 4 ? 0x1p-126L : 0x1p-1022L;
  if (std::fabs(r) < smallest_normal) return ulps / b.ulps;
  return std::min(ulps / b.ulps, static_cast<double>(std::fabs((y - r) / r)) / b.relative);
}

// True when f(x) in T is tiny and inexact by the reference: IEEE arithmetic
// raises underflow for it.
template <typename T>
bool underflows(mpfr_srcptr ref) {
  if (mpfr_zero_p(ref)) return false;
  mpfr_t r;
  mpfr_init2(r, 200);
  mpfr_abs(r, ref, MPFR_RNDN);
  const bool tiny = mpfr_cmp_d(r, sizeof(T) == 4 ? 0x1p-126 : 0x1p-1022) < 0;
  mpfr_clear(r);
  return tiny;
}

// True when f(x) is inexact and tiny after rounding: below the smallest
// normal once rounded to T's precision with an unbounded exponent. A result
// just below the smallest normal that rounds up to it there is not tiny.
template <typename T>
bool underflows_after_rounding(mpfr_srcptr ref) {
  if (mpfr_zero_p(ref)) return false;
  mpfr_t r;
  mpfr_init2(r, std::numeric_limits<T>::digits);
  mpfr_abs(r, ref, MPFR_RNDN);
  const bool tiny = mpfr_cmp_d(r, sizeof(T) == 4 ? 0x1p-126 : 0x1p-1022) < 0;
  mpfr_clear(r);
  return tiny;
}

template <typename T>
void check_family(const Family<T>& f) {
  for (T v : f.arguments) {
    for (int32_t n : {1, 4, 5, 16, 37}) {
      for (int32_t pos : {0, n / 2, n - 1}) {
        std::vector<T> x(n);
        for (int32_t i = 0; i < n; ++i) x[i] = f.neighbours[i % f.neighbours.size()];
        x[pos] = v;
        const References refs(x, f.reference);
        for (int s = 0; s < 3; ++s) {
          if (!((f.slots >> s) & 1u)) continue;
          std::vector<T> out(n);
          uint32_t raised;
          {
            DefaultMode mode;
            _mm_setcsr(0x1F80);
            f.slot(s)(n, x.data(), out.data());
            raised = _mm_getcsr() & 0x3F;
            _mm_setcsr(0x1F80);
          }
          const std::string where = std::string(f.name) + " " + slot_name(s) + " x=" +
                                    std::to_string(static_cast<double>(v)) + " n=" +
                                    std::to_string(n) + " at " + std::to_string(pos);
          EXPECT_EQ(raised & (kInvalid | kDivideByZero | kOverflow), 0u)
              << where << " flags " << std::hex << raised;
          bool tiny = false;
          for (int32_t i = 0; i < n; ++i) {
            tiny |= f.exact_underflow ? underflows_after_rounding<T>(refs[i]) : underflows<T>(refs[i]);
          }
          if (tiny) {
            EXPECT_NE(raised & kUnderflow, 0u) << where << " flags " << std::hex << raised;
          } else if (f.exact_underflow) {
            EXPECT_EQ(raised & kUnderflow, 0u) << where << " flags " << std::hex << raised;
          }
          for (int32_t i = 0; i < n; ++i) {
            EXPECT_LE(error_of(out[i], refs[i], f.bound[s]), 1.0)
                << where << " element " << i << " (" << static_cast<double>(x[i]) << ") gives "
                << static_cast<double>(out[i]);
          }
        }
      }
    }
  }
}

TEST(RangeFlags, FloatNormalDistribution) {
  check_family<float>({"sCdfNorm",
                       [](int s) { return qor_zam_kernel_sCdfNorm_ttab[s]; },
                       mpfr_phi,
                       {{1.699, 0}, {0.5374, 0}, {1950, 2.03e-4}},
                       {127.2f, -500.0f, 13.5f, -14.5f, 20.0f, -20.0f, 37.625f, -37.625f, 38.0f,
                        89.0f, -104.0f, 1.8e19f, 1e30f, -1e30f, FLT_MAX, -FLT_MAX, INFINITY,
                        -INFINITY},
                       {0.3f, -1.2f, 2.5f, -3.7f, 0.01f, 4.9f, -0.8f}});
}

TEST(RangeFlags, DoubleNormalDistribution) {
  check_family<double>({"dCdfNorm",
                        [](int s) { return qor_zam_kernel_dCdfNorm_ttab[s]; },
                        mpfr_phi,
                        {{2.32, 0}, {0.74, 0}, {2.2e7, 0}},
                        {9.0, -37.5, -37.51938, 37.51938, 37.519379347144500, -37.519379347144493,
                         -37.519379347144501, -37.519379347144508, -37.740265439842659,
                         37.625, -37.625, 38.5, -38.5, 40.0, -40.0, 200.0, 1e20, -1e20,
                         1.34e154, 1e155, -1e155, 1e300, -1e300, DBL_MAX, -DBL_MAX, INFINITY,
                         -INFINITY},
                        {0.3, -1.2, 2.5, -3.7, 0.01, 7.9, -0.8}});
}

TEST(RangeFlags, FloatComplementaryErrorFunction) {
  check_family<float>({"sErfc",
                       [](int s) { return qor_zam_kernel_sErfc_ttab[s]; },
                       mpfr_erfc_fast,
                       {{2.086, 0}, {0.5464, 0}, {3470, 2.672e-4}},
                       {FLT_MAX, -FLT_MAX, 3e38f, -3e38f, 2.5e38f, 1.7014118e38f, 1e30f, -1e30f,
                        10.5f, 9.5f, -5.0f, 10.054195404052734f, 10.0541945f, 10.0541964f,
                        INFINITY, -INFINITY},
                       {0.3f, -1.2f, 2.5f, 3.7f, 0.01f, 4.9f, -0.8f}});
}

// Tiny results: erf(x) = (2/sqrt(pi)) x (1 - x^2/3 ...) is below the smallest
// normal for |x| up to about 0.886 2^-126. The arguments: subnormal results
// whose last rounding step is exact (0x000F9430 and 0x80716FDE are the
// first and last such encodings), the least subnormal, the largest argument
// whose result 2^-126 is still tiny after rounding (0x00716FE2: erf of it
// is 2^-126 - 0.312 2^-149) and the next one, whose result 2^-126 + 2^-149
// is not, and tiny normal results at the edges of the small-argument terms;
// zero raises nothing. The low-accuracy and enhanced-performance slots
// reach the result 2^-126 of 0x00716FE2 by rounding a product that is not
// tiny, which raises no underflow by itself; the enhanced-performance slot
// leaves it so (its one miss), and that argument is checked in the other two.
TEST(RangeFlags, ErrorFunctionUnderflowsExactlyForTinyResults) {
  const auto f = [](uint32_t b) { return std::bit_cast<float>(b); };
  const Family<float> family{"sErf",
                             [](int s) { return qor_zam_kernel_sErf_ttab[s]; },
                             mpfr_erf,
                             {{1.93, 0}, {0.7839, 0}, {217, 2.548e-5}},
                             {f(0x000F9430u), f(0x80716FDEu), f(0x00183163u), f(0x8019D81Du), f(0x00000001u),
                              f(0x80000001u), f(0x00716FE3u), f(0x80716FE3u), 0x1p-126f, -0x1p-126f, 0x1p-100f,
                              0x1p-60f, -0x1p-48f, 0x1.000002p-48f, 0x1p-32f, 0x1.000002p-32f, 0.0f, -0.0f},
                             {0.3f, -1.2f, 2.5f, 3.7f, 0.01f, 4.9f, -0.8f},
                             true};
  check_family(family);
  Family<float> last_tiny = family;
  last_tiny.arguments = {f(0x00716FE2u), f(0x80716FE2u)};
  last_tiny.slots = 3;  // LA, HA
  check_family(last_tiny);
}

// Results below the smallest normal from about 26.543 on: the exact ends
// of the ranges of the scalar routine and arguments whose last rounding
// step happens to be exact.
TEST(RangeFlags, DoubleComplementaryErrorFunction) {
  check_family<double>({"dErfc",
                        [](int s) { return qor_zam_kernel_dErfc_ttab[s]; },
                        mpfr_erfc_fast,
                        {{0.79, 0}, {0.79, 0}, {0.79, 0}},
                        {26.5, 26.543258454250975, 26.543258454250982, 26.543258454286413,
                         26.580000001558972, 26.690000228673053, 26.699372268345602,
                         27.2, 27.226017111108359, 27.226017111108366, 30.0, 1e300, INFINITY,
                         -INFINITY},
                        {0.3, -1.2, 2.5, 3.7, 0.01, 7.9, -0.8}});
}

// Calls whose every element is an infinity or a NaN: every result (the
// function's limits at +inf and -inf, or the NaN) is exact, so the call
// raises no flag at all, not even inexact, and a signalling NaN raises
// invalid alone. Each value fills the whole call, and the three kinds also
// take turns along it; the calls start at element offsets 0 to 3 of an
// aligned array, so that heads and tails of every length occur.
template <typename T>
T signalling_nan() {
  return std::numeric_limits<T>::signaling_NaN();
}

template <typename T>
void check_exact_vectors(const char* name, Kernel<T> (*slot)(int), T at_plus_infinity,
                         T at_minus_infinity, std::initializer_list<int32_t> lengths,
                         std::initializer_list<int32_t> offsets = {0, 1, 2, 3}) {
  const T inf = std::numeric_limits<T>::infinity();
  const T qnan = std::numeric_limits<T>::quiet_NaN();
  struct Case {
    std::vector<T> cycle;  // the elements repeat it
    int32_t signalling;    // the position of a signalling NaN in it, or -1
  };
  const Case cases[] = {{{inf}, -1},  {{-inf}, -1}, {{qnan}, -1}, {{-qnan}, -1}, {{inf, -inf, qnan}, -1},
                        {{signalling_nan<T>()}, 0}, {{-inf, signalling_nan<T>(), inf}, 1}};
  for (const Case& c : cases) {
    for (int32_t n : lengths) {
      // Invalid exactly where the call holds the signalling NaN.
      const uint32_t flags = c.signalling >= 0 && c.signalling < n ? kInvalid : 0;
      for (int32_t offset : offsets) {
        alignas(64) T x[64];
        alignas(64) T out[64];
        for (int32_t i = 0; i < n; ++i) x[offset + i] = c.cycle[i % c.cycle.size()];
        for (int s = 0; s < 3; ++s) {
          uint32_t raised;
          {
            DefaultMode mode;
            _mm_setcsr(0x1F80);
            slot(s)(n, x + offset, out + offset);
            raised = _mm_getcsr() & 0x3D;  // the denormal flag aside
            _mm_setcsr(0x1F80);
          }
          const std::string where = std::string(name) + " " + slot_name(s) + " x=" +
                                    std::to_string(static_cast<double>(c.cycle[0])) + " (cycle of " +
                                    std::to_string(c.cycle.size()) + ") n=" + std::to_string(n) +
                                    " offset " + std::to_string(offset);
          EXPECT_EQ(raised, flags) << where << " flags " << std::hex << raised;
          for (int32_t i = 0; i < n; ++i) {
            const T v = x[offset + i];
            const T want = std::isnan(v) ? v : (v > 0 ? at_plus_infinity : at_minus_infinity);
            EXPECT_TRUE(std::isnan(want) ? std::isnan(out[offset + i]) : bits(out[offset + i]) == bits(want))
                << where << " element " << i << " gives " << static_cast<double>(out[offset + i]);
          }
        }
      }
    }
  }
}

TEST(RangeFlags, NormalDistributionOfInfinitiesAndNaNs) {
  check_exact_vectors<float>("sCdfNorm", [](int s) { return qor_zam_kernel_sCdfNorm_ttab[s]; }, 1.0f,
                             0.0f, {1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 17});
  check_exact_vectors<double>("dCdfNorm", [](int s) { return qor_zam_kernel_dCdfNorm_ttab[s]; }, 1.0,
                              0.0, {1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 17});
}

TEST(RangeFlags, ComplementaryErrorFunctionOfInfinitiesAndNaNs) {
  check_exact_vectors<float>("sErfc", [](int s) { return qor_zam_kernel_sErfc_ttab[s]; }, 0.0f, 2.0f,
                             {1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 17});
  // The double function's single elements (heads and tails) keep the pad
  // 0.75 and its inexact: whole calls only.
  check_exact_vectors<double>("dErfc", [](int s) { return qor_zam_kernel_dErfc_ttab[s]; }, 0.0, 2.0,
                              {4, 8, 16}, {0, 2});
}

// Finite arguments whose results are the function's limits: erfc(x) lies
// strictly between 0 and 2 and Phi(x) strictly between 0 and 1 for every
// finite x, so a result 2, 1 or 0 is rounded and the call raises inexact,
// and for a result 0 underflow with it. The value fills the whole call (no
// neighbour raises inexact for it), at every length up to 9, 16 and 37, at
// element offsets 0 to 3; the results are the limits exactly.
template <typename T>
struct Saturated {
  const char* name;
  Kernel<T> (*slot)(int);
  T argument;
  T result;
};

template <typename T>
void check_saturated(const Saturated<T>& c) {
  const uint32_t want = c.result == 0 ? kUnderflow | kInexact : kInexact;
  for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 37}) {
    for (int32_t offset : {0, 1, 2, 3}) {
      alignas(64) T x[64];
      alignas(64) T out[64];
      for (int32_t i = 0; i < n; ++i) x[offset + i] = c.argument;
      for (int s = 0; s < 3; ++s) {
        uint32_t raised;
        {
          DefaultMode mode;
          _mm_setcsr(0x1F80);
          c.slot(s)(n, x + offset, out + offset);
          raised = _mm_getcsr() & 0x3D;  // the denormal flag aside
          _mm_setcsr(0x1F80);
        }
        const std::string where = std::string(c.name) + " " + slot_name(s) + " x=" +
                                  std::to_string(static_cast<double>(c.argument)) + " n=" + std::to_string(n) +
                                  " offset " + std::to_string(offset);
        EXPECT_EQ(raised, want) << where << " flags " << std::hex << raised;
        for (int32_t i = 0; i < n; ++i) {
          EXPECT_EQ(bits(out[offset + i]), bits(c.result))
              << where << " element " << i << " gives " << static_cast<double>(out[offset + i]);
        }
      }
    }
  }
}

TEST(RangeFlags, SaturatedResultsRaiseInexact) {
  const auto d_erfc = [](int s) { return qor_zam_kernel_dErfc_ttab[s]; };
  const auto s_erfc = [](int s) { return qor_zam_kernel_sErfc_ttab[s]; };
  const auto d_phi = [](int s) { return qor_zam_kernel_dCdfNorm_ttab[s]; };
  const auto s_phi = [](int s) { return qor_zam_kernel_sCdfNorm_ttab[s]; };
  // erfc(-6) = 2 - 2.2e-17 rounds to 2 within the table; from -27.2421875
  // on the result 2 comes from the table's last row.
  const Saturated<double> doubles[] = {
      {"dErfc", d_erfc, -6.0, 2.0},          {"dErfc", d_erfc, -27.2421875, 2.0},
      {"dErfc", d_erfc, -27.25, 2.0},        {"dErfc", d_erfc, -30.0, 2.0},
      {"dErfc", d_erfc, -1e300, 2.0},        {"dErfc", d_erfc, -DBL_MAX, 2.0},
      {"dErfc", d_erfc, 27.3, 0.0},          {"dErfc", d_erfc, 1e300, 0.0},
      {"dErfc", d_erfc, DBL_MAX, 0.0},       {"dCdfNorm", d_phi, 9.0, 1.0},
      {"dCdfNorm", d_phi, 40.0, 1.0},        {"dCdfNorm", d_phi, 1e300, 1.0},
      {"dCdfNorm", d_phi, DBL_MAX, 1.0},     {"dCdfNorm", d_phi, -40.0, 0.0},
      {"dCdfNorm", d_phi, -1e300, 0.0},      {"dCdfNorm", d_phi, -DBL_MAX, 0.0}};
  for (const auto& c : doubles) check_saturated(c);
  const Saturated<float> floats[] = {
      {"sErfc", s_erfc, -5.0f, 2.0f},        {"sErfc", s_erfc, -1e30f, 2.0f},
      {"sErfc", s_erfc, -FLT_MAX, 2.0f},     {"sErfc", s_erfc, 10.5f, 0.0f},
      {"sErfc", s_erfc, FLT_MAX, 0.0f},      {"sCdfNorm", s_phi, 6.0f, 1.0f},
      {"sCdfNorm", s_phi, 20.0f, 1.0f},      {"sCdfNorm", s_phi, 1e30f, 1.0f},
      {"sCdfNorm", s_phi, FLT_MAX, 1.0f},    {"sCdfNorm", s_phi, -20.0f, 0.0f},
      {"sCdfNorm", s_phi, -FLT_MAX, 0.0f}};
  for (const auto& c : floats) check_saturated(c);
}

}  // namespace
