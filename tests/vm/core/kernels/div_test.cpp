// Division kernels: high accuracy against exactly rounded MPFR quotients, the
// double low-accuracy kernel against an element-by-element model of its
// group formula and against an error bound, the float estimate kernels
// against error bounds, and every kernel's statuses and special values.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/support/error_measure.h"
#include "tests/vm/core/kernels/kernels_support.h"

namespace {

using namespace core_kernels_test;

constexpr uint32_t kModeIgnore = 0x0102;         // statuses only, no flushing
constexpr uint32_t kModeIgnoreFlush = 0x280102;  // statuses only, flush-to-zero and DAZ
constexpr uint32_t kModeCallback = 0x1002;       // callback only

template <typename T>
bool is_subnormal(T x) {
  return x != 0 && std::fabs(x) < std::numeric_limits<T>::min();
}

// ---- References --------------------------------------------------------------------------
// a / b rounded to nearest in T, with the processor's NaN rules (a's NaN
// first, then b's, quieted; invalid operations give the default NaN) and,
// when flushing, subnormal operands and results taken as zeros.
template <typename T>
T ieee_quotient(T a, T b, bool flush) {
  using L = std::numeric_limits<T>;
  if (flush) {
    if (is_subnormal(a)) a = std::copysign(T(0), a);
    if (is_subnormal(b)) b = std::copysign(T(0), b);
  }
  const auto quiet = [](T x) {
    if constexpr (sizeof(T) == 8)
      return d_bits(bits(x) | 0x0008000000000000ull);
    else
      return s_bits(bits(x) | 0x00400000u);
  };
  if (std::isnan(a)) return quiet(a);
  if (std::isnan(b)) return quiet(b);
  if ((a == 0 && b == 0) || (std::isinf(a) && std::isinf(b))) return -L::quiet_NaN();
  mpfr_t x, y, q;
  mpfr_inits2(2300, x, y, q, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(x, static_cast<double>(a), MPFR_RNDN);
  mpfr_set_d(y, static_cast<double>(b), MPFR_RNDN);
  mpfr_div(q, x, y, MPFR_RNDN);
  T r;
  if constexpr (sizeof(T) == 8)
    r = mpfr_get_d(q, MPFR_RNDN);
  else
    r = mpfr_get_flt(q, MPFR_RNDN);
  mpfr_clears(x, y, q, static_cast<mpfr_ptr>(nullptr));
  if (flush && is_subnormal(r)) r = std::copysign(T(0), r);
  return r;
}

// Error of r against the exact a / b in units of the last place of T (with
// the subnormal spacing as the smallest unit).
template <typename T>
double quotient_ulps(T r, T a, T b) {
  mpfr_t x, y, q, d;
  mpfr_inits2(400, x, y, q, d, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(x, static_cast<double>(a), MPFR_RNDN);
  mpfr_set_d(y, static_cast<double>(b), MPFR_RNDN);
  mpfr_div(q, x, y, MPFR_RNDN);
  mpfr_set_d(d, static_cast<double>(r), MPFR_RNDN);
  mpfr_sub(d, d, q, MPFR_RNDN);
  mpfr_abs(d, d, MPFR_RNDN);
  const int digits = std::numeric_limits<T>::digits;
  const int min_exp = std::numeric_limits<T>::min_exponent;
  long e = 0;
  mpfr_get_d_2exp(&e, q, MPFR_RNDN);  // |q| in [2^(e-1), 2^e)
  const long ulp_exp = std::max<long>(e - digits, min_exp - digits);
  mpfr_mul_2si(d, d, -ulp_exp, MPFR_RNDN);
  const double ulps = mpfr_get_d(d, MPFR_RNDN);
  mpfr_clears(x, y, q, d, static_cast<mpfr_ptr>(nullptr));
  return ulps;
}

// ---- Arguments ---------------------------------------------------------------------------
// Signed zeros, infinities, NaNs with payloads, subnormals, the extremes, and
// values of every exponent, the edges of the fast formulas' ranges among them.
template <typename T>
std::vector<T> arguments(size_t count, uint32_t seed, bool specials) {
  using L = std::numeric_limits<T>;
  std::mt19937_64 generator(seed);
  std::vector<T> v(count);
  const T special[] = {T(0),           -T(0),           L::infinity(),   -L::infinity(),
                       L::quiet_NaN(), -L::quiet_NaN(), L::denorm_min(), -L::denorm_min() * 5,
                       L::min(),       L::max(),        -L::max() / 3,   T(1)};
  for (size_t k = 0; k < count; ++k) {
    const uint64_t pick = generator() % 16;
    if (specials && pick < 3) {
      v[k] = special[generator() % 12];
      continue;
    }
    if constexpr (sizeof(T) == 8) {
      uint64_t e = generator() % 2048;
      if (pick < 6) e = (generator() % 2 ? 2041 : 0) + generator() % 7;  // 2041..2047, 0..6
      if (!specials && (e == 2047 || e == 0)) e = 1023;
      v[k] = d_bits((generator() & 0x800FFFFFFFFFFFFFull) | (e << 52));
    } else {
      uint32_t e = static_cast<uint32_t>(generator() % 256);
      if (pick < 6) e = static_cast<uint32_t>((generator() % 2 ? 250 : 0) + generator() % 6);
      if (!specials && (e == 255 || e == 0)) e = 127;
      v[k] = s_bits((static_cast<uint32_t>(generator()) & 0x807FFFFFu) | (e << 23));
    }
  }
  return v;
}

enum class Placement { Separate, InPlaceA, InPlaceB };

template <typename T>
using DivKernel = void (*)(int32_t, const T*, const T*, T*);

// Runs the kernel on copies of a and b at the given placement and returns r.
template <typename T>
std::vector<T> run(DivKernel<T> kernel, const std::vector<T>& a, const std::vector<T>& b,
                   Placement placement) {
  std::vector<T> x(a), y(b), r(a.size(), T(-77.25));
  T* out = placement == Placement::InPlaceA   ? x.data()
           : placement == Placement::InPlaceB ? y.data()
                                              : r.data();
  kernel(static_cast<int32_t>(a.size()), x.data(), y.data(), out);
  return std::vector<T>(out, out + a.size());
}

// ---- High accuracy -------------------------------------------------------------------------
template <typename T>
void check_high_accuracy(DivKernel<T> kernel) {
  for (uint32_t mode : {kModeIgnore, kModeIgnoreFlush}) {
    ModeGuard guard(mode);
    for (size_t n : {1u, 7u, 8u, 9u, 23u, 64u, 301u}) {
      const std::vector<T> a = arguments<T>(n, 11 + static_cast<uint32_t>(n), true);
      const std::vector<T> b = arguments<T>(n, 97 + static_cast<uint32_t>(n), true);
      for (Placement p : {Placement::Separate, Placement::InPlaceA, Placement::InPlaceB}) {
        const std::vector<T> r = run(kernel, a, b, p);
        for (size_t i = 0; i < n; ++i) {
          const T want = ieee_quotient(a[i], b[i], mode == kModeIgnoreFlush);
          if (mode == kModeIgnoreFlush && std::fabs(want) == std::numeric_limits<T>::min())
            continue;  // flushing at the boundary depends on tininess detection
          ASSERT_EQ(bits(want), bits(r[i])) << a[i] << " / " << b[i] << " mode " << mode;
        }
      }
    }
  }
}

TEST(Div, DoubleHighAccuracyIsIeeeDivision) { check_high_accuracy(qor_zam_kernel_dDiv_ttab[1]); }
TEST(Div, FloatHighAccuracyIsIeeeDivision) { check_high_accuracy(qor_zam_kernel_sDiv_ttab[1]); }

// ---- Double low accuracy: model of the group formula ---------------------------------------
// Element-by-element transcription: mantissas m with the exponent of 1.0,
// scales 2^(1023 - e), one reciprocal per parity group of each block of
// eight, the last n mod 8 elements alone; divisors with exponent field 0, 1,
// 2045, 2046 or 2047 divided exactly.
double model_mantissa(double b) {
  return d_bits((bits(b) & 0x800FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
}
int model_exponent(double b) { return static_cast<int>((bits(b) >> 52) & 0x7FF); }
bool model_exact(double b) {
  const int e = model_exponent(b);
  return e <= 1 || e >= 2045;
}

std::vector<double> model_low_accuracy(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = a.size();
  std::vector<double> r(n);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    double q[8];
    for (int parity = 0; parity < 2; ++parity) {
      const double u0 = model_mantissa(b[i + parity]), u1 = model_mantissa(b[i + parity + 2]);
      const double u2 = model_mantissa(b[i + parity + 4]), u3 = model_mantissa(b[i + parity + 6]);
      const double A = u0 * u1, B = u2 * u3, E = u2 * A, P = A * B, D = A * u3;
      const double R = 1.0 / P;
      q[parity] = (u1 * B) * R;
      q[parity + 2] = (B * u0) * R;
      q[parity + 4] = D * R;
      q[parity + 6] = R * E;
    }
    for (int k = 0; k < 8; ++k) {
      const double s = std::ldexp(1.0, 1023 - model_exponent(b[i + k]));
      r[i + k] = model_exact(b[i + k]) ? a[i + k] / b[i + k] : (s * q[k]) * a[i + k];
    }
  }
  for (; i < n; ++i) {
    const double m = model_mantissa(b[i]);
    const double A = m * m, P = A * A, T = A * m, R = 1.0 / P, q = R * T;
    const double s = std::ldexp(1.0, 1023 - model_exponent(b[i]));
    r[i] = model_exact(b[i]) ? a[i] / b[i] : a[i] * (s * q);
  }
  return r;
}

TEST(Div, DoubleLowAccuracyFollowsTheGroupFormula) {
  for (uint32_t mode : {kModeIgnore, kModeIgnoreFlush}) {
    ModeGuard guard(mode);
    for (size_t n : {1u, 5u, 8u, 13u, 64u, 1003u}) {
      const std::vector<double> a = arguments<double>(n, 3 + static_cast<uint32_t>(n), true);
      const std::vector<double> b = arguments<double>(n, 5 + static_cast<uint32_t>(n), true);
      std::vector<double> want;
      {
        CsrGuard csr(mode == kModeIgnoreFlush ? kFlushToZero | kDenormalsAreZero : 0);
        want = model_low_accuracy(a, b);
      }
      for (int slot : {0, 2}) {
        for (Placement p : {Placement::Separate, Placement::InPlaceA, Placement::InPlaceB}) {
          const std::vector<double> r = run(qor_zam_kernel_dDiv_ttab[slot], a, b, p);
          for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(bits(want[i]), bits(r[i]))
                << a[i] << " / " << b[i] << " at " << i << " n " << n << " mode " << mode;
        }
      }
    }
  }
}

// The error bound of the group formula, where the formula applies and the
// quotient is normal.
TEST(Div, DoubleLowAccuracyErrorBound) {
  ModeGuard guard(kModeIgnore);
  const size_t n = 40000;
  const std::vector<double> a = arguments<double>(n, 1234, false);
  const std::vector<double> b = arguments<double>(n, 4321, false);
  std::vector<double> r(n);
  _zamdDiv_50(static_cast<int32_t>(n), a.data(), b.data(), r.data());
  double worst = 0;
  for (size_t i = 0; i < n; ++i) {
    const double exact = ieee_quotient(a[i], b[i], false);
    if (!std::isfinite(exact) || std::fabs(exact) < std::numeric_limits<double>::min()) continue;
    worst = qor_test::max_error(worst, quotient_ulps(r[i], a[i], b[i]));
  }
  EXPECT_LE(worst, 4.0);  // 3.19 measured
}

// That block's quotients stay within the declared bound against MPFR, in
// both slots of the group formula and at any power of two of the arguments.
TEST(Div, DoubleLowAccuracyWorstBlockWithinTheDeclaredBound) {
  ModeGuard guard(kModeIgnore);
  const double bound = vmtest::declared_ulps("dDiv", 0);
  EXPECT_EQ(bound, vmtest::declared_ulps("dDiv", 2));
  for (int scale : {0, -600, 600}) {
    std::vector<double> a(8), b(8), r(8);
    for (int k = 0; k < 8; ++k) {
      a[k] = std::ldexp(kWorstBlockDividends[k], scale);
      b[k] = std::ldexp(kWorstBlockDivisors[k], -scale / 2);
    }
    for (int slot : {0, 2}) {
      qor_zam_kernel_dDiv_ttab[slot](8, a.data(), b.data(), r.data());
      for (int k = 0; k < 8; ++k)
        EXPECT_LE(quotient_ulps(r[k], a[k], b[k]), bound) << "lane " << k << " slot " << slot << " scale " << scale;
      EXPECT_GT(quotient_ulps(r[2], a[2], b[2]), 4.3) << "slot " << slot << " scale " << scale;
    }
  }
}

// Divisors of magnitude 2^1022 up to 2^1023 (exponent field 2045) have a
// reciprocal scale of 2^-1022; their quotients come from exact division, so
// a normal quotient survives flushing.
TEST(Div, DoubleLowAccuracyDivisorsJustBelowTheTop) {
  ModeGuard guard(kModeIgnoreFlush);
  const double divisors[] = {0x1p1022, 0x1.8p1022, -0x1.fffffffffffffp1022, 0x1.0000000000001p1022};
  for (double divisor : divisors) {
    for (int32_t n : {1, 8, 11}) {
      std::vector<double> a(static_cast<size_t>(n), 0x1p1000), b(static_cast<size_t>(n), 3.0);
      b[static_cast<size_t>(n - 1)] = divisor;
      std::vector<double> r(static_cast<size_t>(n));
      for (int slot : {0, 2}) {
        qor_zam_kernel_dDiv_ttab[slot](n, a.data(), b.data(), r.data());
        EXPECT_EQ(bits(0x1p1000 / divisor), bits(r[static_cast<size_t>(n - 1)]))
            << divisor << " n " << n;
      }
    }
  }
}

// ---- Float estimate kernels: bounds ----------------------------------------------------------
template <typename T>
double relative_error(T r, T a, T b) {
  mpfr_t x, y, q, d;
  mpfr_inits2(200, x, y, q, d, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(x, a, MPFR_RNDN);
  mpfr_set_d(y, b, MPFR_RNDN);
  mpfr_div(q, x, y, MPFR_RNDN);
  mpfr_set_d(d, r, MPFR_RNDN);
  mpfr_sub(d, d, q, MPFR_RNDN);
  mpfr_div(d, d, q, MPFR_RNDN);
  const double e = std::fabs(mpfr_get_d(d, MPFR_RNDN));
  mpfr_clears(x, y, q, d, static_cast<mpfr_ptr>(nullptr));
  return e;
}

TEST(Div, FloatEstimateErrorBounds) {
  ModeGuard guard(kModeIgnore);
  const size_t n = 40000;
  const std::vector<float> a = arguments<float>(n, 77, false);
  const std::vector<float> b = arguments<float>(n, 78, false);
  std::vector<float> la(n), ep(n);
  _zamsDiv_21(static_cast<int32_t>(n), a.data(), b.data(), la.data());
  _zamsDiv_11(static_cast<int32_t>(n), a.data(), b.data(), ep.data());
  double worst_la = 0, worst_ep = 0;
  size_t checked = 0;
  for (size_t i = 0; i < n; ++i) {
    const double q = static_cast<double>(a[i]) / static_cast<double>(b[i]);
    // Normal quotients of divisors inside the formula's range, and the
    // exactly divided ones beyond it.
    if (!(std::fabs(q) >= 0x1p-125 && std::fabs(q) <= 0x1p127)) continue;
    ++checked;
    worst_la = qor_test::max_error(worst_la, quotient_ulps(la[i], a[i], b[i]));
    worst_ep = qor_test::max_error(worst_ep, relative_error(ep[i], a[i], b[i]));
  }
  EXPECT_GT(checked, n / 4);
  EXPECT_LE(worst_la, 4.0);
  // The estimate's relative error 1.5 * 2^-12, and the rounding of the product.
  EXPECT_LE(worst_ep, 1.5 * 0x1p-12 + 0x1p-23);
}

// The estimate of a reciprocal below the smallest normal is zero: divisors of
// magnitude 2^126 and above are divided exactly, in a block of their own as
// well as in the element-by-element routine.
TEST(Div, FloatEstimateDivisorsFromTwoTo126) {
  ModeGuard guard(kModeIgnore);
  const float divisors[] = {0x1p126f, -0x1p126f, 0x1.000002p126f, 0x1.fffffep127f};
  for (float divisor : divisors) {
    for (int32_t n : {1, 8, 16, 19}) {
      std::vector<float> a(static_cast<size_t>(n), 0x1p100f), b(static_cast<size_t>(n), 3.0f);
      b[static_cast<size_t>(n / 2)] = divisor;
      std::vector<float> r(static_cast<size_t>(n));
      for (int slot : {0, 2}) {
        qor_zam_kernel_sDiv_ttab[slot](n, a.data(), b.data(), r.data());
        EXPECT_EQ(bits(0x1p100f / divisor), bits(r[static_cast<size_t>(n / 2)]))
            << divisor << " n " << n << " slot " << slot;
      }
    }
  }
  // The routine keeps the formula just below 2^126.
  float a = 1.0f, b = 0x1.fffffep125f, r;
  qor_zam_kernel_sDiv_ttab[0](1, &a, &b, &r);
  EXPECT_LE(relative_error(r, a, b), 0x1p-21);
}

// ---- Statuses and special values ---------------------------------------------------------
struct Report {
  int32_t status, index;
  std::string name;
  double arg1, arg2, res1;
};
std::vector<Report> g_reports;
bool g_replace = false;

int record(ZamErrorContext* context) {
  g_reports.push_back({context->status, context->index, std::string(context->name), context->arg1,
                       context->arg2, context->res1});
  if (g_replace) context->res1 = 7.0;
  return 0;
}

struct CallbackGuard {
  explicit CallbackGuard(bool replace) : mode(kModeCallback) {
    g_reports.clear();
    g_replace = replace;
    _zamSetErrorCallBack(record);
    _zamSetErrStatus(0);
  }
  ~CallbackGuard() { _zamClearErrorCallBack(); }
  ModeGuard mode;
};

enum Kernel { kDHA, kDLA, kSHA, kSLA, kSEP, kKernels };
const char* const kKernelNames[kKernels] = {"dDiv HA", "dDiv LA", "sDiv HA", "sDiv LA", "sDiv EP"};

// Runs element `lane` of a block of `n` ordinary elements (a = 1, b = 2) with
// the case's arguments; returns the element's result.
double run_case(Kernel kernel, double x, double y, int32_t n, int32_t lane, bool in_place_b) {
  std::vector<double> a(static_cast<size_t>(n), 1.0), b(static_cast<size_t>(n), 2.0), r(a.size());
  a[static_cast<size_t>(lane)] = x;
  b[static_cast<size_t>(lane)] = y;
  if (kernel <= kDLA) {
    double* out = in_place_b ? b.data() : r.data();
    qor_zam_kernel_dDiv_ttab[kernel == kDHA ? 1 : 0](n, a.data(), b.data(), out);
    for (int32_t k = 0; k < n; ++k)
      if (k != lane) {
        EXPECT_EQ(0.5, out[k]);
      }
    return out[lane];
  }
  std::vector<float> sa(a.begin(), a.end()), sb(b.begin(), b.end()), sr(a.size());
  sa[static_cast<size_t>(lane)] = static_cast<float>(x);
  sb[static_cast<size_t>(lane)] = static_cast<float>(y);
  float* out = in_place_b ? sb.data() : sr.data();
  qor_zam_kernel_sDiv_ttab[kernel == kSHA   ? 1
                           : kernel == kSLA ? 0
                                            : 2](n, sa.data(), sb.data(), out);
  for (int32_t k = 0; k < n; ++k)
    if (k != lane) {
      EXPECT_NEAR(0.5f, out[k], kernel == kSHA ? 0.0f : 0x1p-12f);
    }
  return out[lane];
}

TEST(Div, StatusesAndSpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double dsub = std::numeric_limits<double>::denorm_min() * 3;
  const float ssub = std::numeric_limits<float>::denorm_min() * 3;
  // reported[k]: whether kernel k reports status 2; result: the element's
  // value without a replacing callback (NaN: any NaN).
  struct Case {
    double a, b;
    bool flush;
    bool reported[kKernels];
    double result;
    const char* why;
  } cases[] = {
      {1.0, 0.0, false, {true, true, true, true, true}, inf, "one over zero"},
      {-3.0, 0.0, false, {true, true, true, true, true}, -inf, "negative over zero"},
      {1.0, -0.0, false, {true, true, true, true, true}, -inf, "one over minus zero"},
      {inf, 0.0, false, {true, true, true, true, true}, inf, "infinity over zero"},
      {0.0, 0.0, false, {true, true, true, true, true}, nan, "zero over zero"},
      {nan, 0.0, false, {true, true, true, false, false}, nan, "NaN over zero"},
      {1.0, inf, false, {false, false, false, false, false}, 0.0, "over infinity"},
      {1.0, nan, false, {false, false, false, false, false}, nan, "over NaN"},
      {6.0, 3.0, false, {false, false, false, false, false}, 2.0, "ordinary"},
      // Subnormal divisors (in each type's own subnormal range): exact
      // quotients, reported as zeros only under denormals-are-zero, and not
      // by the float estimate routines, which look at the bits.
      {0x1p-1060,
       dsub,
       false,
       {false, false, false, false, false},
       0x1p-1060 / dsub,
       "double subnormal divisor"},
      {1.0, dsub, true, {true, true, false, false, false}, inf, "double subnormal, flushing"},
      {0x1p-140,
       ssub,
       false,
       {false, false, false, false, false},
       static_cast<double>(0x1p-140f / ssub),
       "float subnormal divisor"},
      {1.0, ssub, true, {false, false, true, false, false}, inf, "float subnormal, flushing"},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < kKernels; ++k) {
      const Kernel kernel = static_cast<Kernel>(k);
      const bool is_float = kernel >= kSHA;
      // Double-only and float-only subnormal rows.
      if (c.b == dsub && is_float) continue;
      if (c.b == static_cast<double>(ssub) && !is_float) continue;
      for (const auto& [n, lane, in_place] :
           {std::tuple{1, 0, false}, std::tuple{8, 3, false}, std::tuple{16, 13, true},
            std::tuple{19, 18, false}, std::tuple{11, 2, true}}) {
        for (bool replace : {false, true}) {
          CallbackGuard callbacks(replace);
          qor_zam_kernel_GetThreadState()->mode = kModeCallback | (c.flush ? 0x280000u : 0u);
          const double got = run_case(kernel, c.a, c.b, n, lane, in_place);
          const std::string where = std::string(c.why) + " in " + kKernelNames[k] + " n " +
                                    std::to_string(n) + " lane " + std::to_string(lane);
          if (c.reported[k]) {
            ASSERT_EQ(1u, g_reports.size()) << where;
            const Report& report = g_reports[0];
            EXPECT_EQ(ZAM_STATUS_SING, report.status) << where;
            EXPECT_EQ(lane, report.index) << where;
            EXPECT_EQ(is_float ? "vsDiv" : "vdDiv", report.name) << where;
            EXPECT_EQ(2, _zamGetErrStatus()) << where;
            const double divisor = is_float ? static_cast<double>(static_cast<float>(c.b)) : c.b;
            // (Under denormals-are-zero the reporter's widening reads a
            // subnormal float as zero.)
            if (!in_place && !c.flush) {
              EXPECT_EQ(bits(divisor), bits(report.arg2)) << where;
            }
            if (std::isnan(c.result)) {
              EXPECT_TRUE(std::isnan(report.res1)) << where;
            } else {
              EXPECT_EQ(c.result, report.res1) << where;
            }
          } else {
            EXPECT_TRUE(g_reports.empty()) << where;
            EXPECT_EQ(0, _zamGetErrStatus()) << where;
          }
          const bool replaced = replace && c.reported[k];
          const double expected =
              is_float ? static_cast<double>(static_cast<float>(c.result)) : c.result;
          if (replaced) {
            EXPECT_EQ(7.0, got) << where;
          } else if (std::isnan(c.result)) {
            EXPECT_TRUE(std::isnan(got)) << where;
          } else if (kernel >= kSLA && std::isnormal(expected)) {
            EXPECT_NEAR(expected, got, std::fabs(expected) * 0x1p-11) << where;  // estimate
          } else {
            EXPECT_EQ(expected, got) << where;
          }
        }
      }
    }
  }
}

// In place with r == b and a zero divisor in the second half of a block, the
// estimate kernels give what they give with a separate r.
TEST(Div, FloatEstimateInPlaceMatchesSeparate) {
  ModeGuard guard(kModeIgnore);
  for (int slot : {0, 2}) {
    for (int32_t n : {16, 21}) {
      std::vector<float> a = arguments<float>(static_cast<size_t>(n), 5, false);
      std::vector<float> b = arguments<float>(static_cast<size_t>(n), 6, false);
      b[6] = 0.0f;
      std::vector<float> separate(a.size());
      qor_zam_kernel_sDiv_ttab[slot](n, a.data(), b.data(), separate.data());
      std::vector<float> in_place(b);
      qor_zam_kernel_sDiv_ttab[slot](n, a.data(), in_place.data(), in_place.data());
      for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(bits(separate[i]), bits(in_place[i])) << i;
    }
  }
}

TEST(Div, EmptyCallsAndCostTables) {
  CallbackGuard callbacks(false);
  double a[1] = {1}, b[1] = {0}, r[1] = {9};
  float sa[1] = {1}, sb[1] = {0}, sr[1] = {9};
  for (int slot = 0; slot < 3; ++slot) {
    for (int32_t n : {0, -1}) {
      qor_zam_kernel_dDiv_ttab[slot](n, a, b, r);
      qor_zam_kernel_sDiv_ttab[slot](n, sa, sb, sr);
    }
  }
  EXPECT_EQ(9.0, r[0]);
  EXPECT_EQ(9.0f, sr[0]);
  EXPECT_TRUE(g_reports.empty());
  const float dcost[3] = {5.61f, 9.56f, 5.61f}, scost[3] = {1.94f, 3.33f, 1.49f};
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(dcost[slot], qor_zam_kernel_dDiv_ctab[slot]);
    EXPECT_EQ(scost[slot], qor_zam_kernel_sDiv_ctab[slot]);
  }
}

}  // namespace
