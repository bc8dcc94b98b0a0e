// Linear fraction kernels: the double kernel against an element-by-element
// model of its three paths and group reciprocals, both against error bounds
// from MPFR, the path choice, the denormal handling, and the top-of-range
// denominators.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/support/error_measure.h"
#include "tests/vm/core/kernels/kernels_support.h"

namespace {

using namespace core_kernels_test;

constexpr uint32_t kModeIgnore = 0x0102;
constexpr uint32_t kModeIgnoreFlush = 0x280102;

// ---- Double model -------------------------------------------------------------------------
double mantissa(double x) {
  return d_bits((bits(x) & 0x800FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
}
// 2^(1023 - e) as the upper word 0x7FE00000 - exponent field, unmasked.
double scale(double x) {
  const uint32_t high = static_cast<uint32_t>(bits(x) >> 32);
  return d_bits(static_cast<uint64_t>(0x7FE00000u - (high & 0x7FF00000u)) << 32);
}
// Denominators from 2^1022 up (exponent fields 2045 and 2046) are divided.
bool top_exponent(double x) {
  const uint64_t field = (bits(x) >> 52) & 0x7FF;
  return field == 2045 || field == 2046;
}

struct Coefficients {
  double scalea, shifta, scaleb, shiftb;
};

std::vector<double> model(const std::vector<double>& a, const std::vector<double>& b,
                          Coefficients c) {
  const size_t n = a.size();
  std::vector<double> r(n);
  if (c.scaleb == 0) {
    const double reciprocal = 1.0 / c.shiftb;
    for (size_t i = 0; i < n; ++i) r[i] = (a[i] * c.scalea + c.shifta) * reciprocal;
    return r;
  }
  std::vector<double> den(n), reciprocal(n);
  for (size_t i = 0; i < n; ++i) den[i] = b[i] * c.scaleb + c.shiftb;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    for (int p = 0; p < 2; ++p) {
      const double u0 = mantissa(den[i + p]), u1 = mantissa(den[i + p + 2]);
      const double u2 = mantissa(den[i + p + 4]), u3 = mantissa(den[i + p + 6]);
      const double A = u0 * u1, B = u2 * u3, E = u2 * A, P = A * B, D = A * u3, R = 1.0 / P;
      const double q[4] = {(u1 * B) * R, (u0 * B) * R, D * R, R * E};
      for (int k = 0; k < 4; ++k) reciprocal[i + p + 2 * k] = scale(den[i + p + 2 * k]) * q[k];
    }
  }
  for (; i < n; ++i) {
    const double m = mantissa(den[i]);
    const double A = m * m, P = A * A, T = A * m, R = 1.0 / P;
    reciprocal[i] = scale(den[i]) * (R * T);
  }
  for (size_t k = 0; k < n; ++k) {
    if (c.scalea == 0) {
      r[k] = top_exponent(den[k]) ? c.shifta / den[k] : reciprocal[k] * c.shifta;
    } else {
      const double num = a[k] * c.scalea + c.shifta;
      r[k] = top_exponent(den[k]) ? num / den[k] : num * reciprocal[k];
    }
  }
  return r;
}

// Values of every magnitude, the denominators' top exponents, subnormals,
// zeros and ordinary numbers.
template <typename T>
std::vector<T> values(size_t n, uint32_t seed) {
  std::mt19937_64 generator(seed);
  std::vector<T> v(n);
  for (size_t k = 0; k < n; ++k) {
    const uint64_t pick = generator() % 10;
    if constexpr (sizeof(T) == 8) {
      uint64_t e = pick < 6 ? 1000 + generator() % 48 : generator() % 2047;
      if (pick == 9) e = 2046;
      if (pick == 8) e = 2045;
      v[k] = d_bits((generator() & 0x800FFFFFFFFFFFFFull) | (e << 52));
    } else {
      uint32_t e = static_cast<uint32_t>(pick < 6 ? 110 + generator() % 34 : generator() % 255);
      if (pick == 9) e = 253;
      v[k] = s_bits((static_cast<uint32_t>(generator()) & 0x807FFFFFu) | (e << 23));
    }
  }
  return v;
}

const Coefficients kDoubleCoefficients[] = {
    {1.0, 0.0, 1.0, 0.0},           {2.5, -1.0, -0.75, 3.0}, {1.0, 0.0, 0.0, 4.0},
    {-3.0, 2.0, -0.0, -0.5},        {0.0, 7.0, 1.5, 1.0},    {-0.0, -2.0, 1.0, 0.0},
    {1e-300, 1e300, 1e300, 1e-300},
};

TEST(LinearFrac, DoubleFollowsTheModelWhateverTheMode) {
  for (uint32_t mode : {kModeIgnore, kModeIgnoreFlush}) {
    ModeGuard guard(mode);
    for (const Coefficients& c : kDoubleCoefficients) {
      for (size_t n : {1u, 7u, 8u, 15u, 64u, 517u}) {
        const std::vector<double> a = values<double>(n, 17 + static_cast<uint32_t>(n));
        const std::vector<double> b = values<double>(n, 29 + static_cast<uint32_t>(n));
        std::vector<double> want;
        {
          CsrGuard csr(kNearest);
          want = model(a, b, c);
        }
        for (int placement = 0; placement < 3; ++placement) {
          for (int slot = 0; slot < 3; ++slot) {
            std::vector<double> x(a), y(b), out(n, -77.25);
            double* r = placement == 1 ? x.data() : placement == 2 ? y.data() : out.data();
            qor_zam_kernel_dLinearFrac_ttab[slot](static_cast<int32_t>(n), x.data(), y.data(),
                                                  c.scalea, c.shifta, c.scaleb, c.shiftb, r);
            for (size_t i = 0; i < n; ++i)
              ASSERT_EQ(bits(want[i]), bits(r[i]))
                  << "at " << i << " n " << n << " a " << a[i] << " b " << b[i] << " mode " << mode;
          }
        }
      }
    }
  }
}

// ---- Bounds --------------------------------------------------------------------------------
// Error of r against num / den exactly, in units of the last place of T.
template <typename T>
double ulps(T r, T num, T den) {
  mpfr_t x, y, q, d;
  mpfr_inits2(300, x, y, q, d, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(x, num, MPFR_RNDN);
  mpfr_set_d(y, den, MPFR_RNDN);
  mpfr_div(q, x, y, MPFR_RNDN);
  mpfr_set_d(d, r, MPFR_RNDN);
  mpfr_sub(d, d, q, MPFR_RNDN);
  mpfr_abs(d, d, MPFR_RNDN);
  long e = 0;
  mpfr_get_d_2exp(&e, q, MPFR_RNDN);
  mpfr_mul_2si(d, d, -(e - std::numeric_limits<T>::digits), MPFR_RNDN);
  const double result = mpfr_get_d(d, MPFR_RNDN);
  mpfr_clears(x, y, q, d, static_cast<mpfr_ptr>(nullptr));
  return result;
}

template <typename T>
double worst_error(void (*kernel)(int32_t, const T*, const T*, T, T, T, T, T*), T scalea, T shifta,
                   T scaleb, T shiftb) {
  const size_t n = 20000;
  std::mt19937 generator(99);
  std::uniform_real_distribution<double> uniform(-1e3, 1e3);
  std::vector<T> a(n), b(n), r(n);
  for (size_t i = 0; i < n; ++i) {
    a[i] = static_cast<T>(uniform(generator));
    b[i] = static_cast<T>(std::ldexp(uniform(generator), static_cast<int>(generator() % 40) - 20));
  }
  kernel(static_cast<int32_t>(n), a.data(), b.data(), scalea, shifta, scaleb, shiftb, r.data());
  double worst = 0;
  for (size_t i = 0; i < n; ++i) {
    volatile T num = a[i] * scalea;
    num = num + shifta;
    volatile T den = b[i] * scaleb;
    den = den + shiftb;
    if (num == 0 || den == 0) continue;
    worst = qor_test::max_error(worst, ulps<T>(r[i], scalea == 0 ? shifta : num, den));
  }
  return worst;
}

TEST(LinearFrac, ErrorBounds) {
  ModeGuard guard(kModeIgnore);
  EXPECT_LE(worst_error<double>(_zamdLinearFrac, 1.5, -0.25, 0.75, 2.0), 4.0);
  EXPECT_LE(worst_error<double>(_zamdLinearFrac_26, 0.0, 3.0, -1.25, 0.5), 4.0);
  EXPECT_LE(worst_error<float>(_zamsLinearFrac, 1.5f, -0.25f, 0.75f, 2.0f), 4.0);
  EXPECT_LE(worst_error<float>(_zamsLinearFrac_11, 0.0f, 3.0f, -1.25f, 0.5f), 4.0);
}

// ---- Paths and special values -------------------------------------------------------------
// Hand-derived results for each path; a null array is one the path must not
// read.
TEST(LinearFrac, PathChoice) {
  ModeGuard guard(kModeIgnore);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double a, b;
    Coefficients c;
    bool reads_a, reads_b;
    double result;  // NaN: any NaN
    const char* why;
  } cases[] = {
      {3.0, 0.0, {2.0, 1.0, 0.0, 4.0}, true, false, 1.75, "constant denominator"},
      {3.0, 0.0, {2.0, 1.0, -0.0, 0.5}, true, false, 14.0, "minus zero scaleb"},
      {3.0, 0.0, {2.0, 1.0, 0.0, 0.0}, true, false, inf, "zero denominator: infinity"},
      {-3.0, 0.0, {2.0, 1.0, 0.0, 0.0}, true, false, -inf, "zero denominator, negative"},
      {-0.5, 0.0, {2.0, 1.0, 0.0, 0.0}, true, false, std::nan(""), "zero over zero: NaN"},
      {0.0, 3.0, {0.0, 6.0, 2.0, -2.0}, false, true, 1.5, "constant numerator"},
      {0.0, 3.0, {-0.0, 6.0, 2.0, -2.0}, false, true, 1.5, "minus zero scalea"},
      {5.0, 3.0, {1.0, 1.0, 1.0, 1.0}, true, true, 1.5, "both vary"},
  };
  for (const Case& c : cases) {
    for (int32_t n : {1, 8, 16, 19}) {
      std::vector<double> a(static_cast<size_t>(n), c.a), b(static_cast<size_t>(n), c.b);
      std::vector<float> sa(a.begin(), a.end()), sb(b.begin(), b.end());
      std::vector<double> r(static_cast<size_t>(n));
      std::vector<float> sr(static_cast<size_t>(n));
      _zamdLinearFrac(n, c.reads_a ? a.data() : nullptr, c.reads_b ? b.data() : nullptr, c.c.scalea,
                      c.c.shifta, c.c.scaleb, c.c.shiftb, r.data());
      _zamsLinearFrac(n, c.reads_a ? sa.data() : nullptr, c.reads_b ? sb.data() : nullptr,
                      static_cast<float>(c.c.scalea), static_cast<float>(c.c.shifta),
                      static_cast<float>(c.c.scaleb), static_cast<float>(c.c.shiftb), sr.data());
      for (int32_t i = 0; i < n; ++i) {
        if (std::isnan(c.result)) {
          EXPECT_TRUE(std::isnan(r[static_cast<size_t>(i)])) << c.why;
          EXPECT_TRUE(std::isnan(sr[static_cast<size_t>(i)])) << c.why;
        } else if (std::isinf(c.result)) {
          EXPECT_EQ(c.result, r[static_cast<size_t>(i)]) << c.why;
          EXPECT_EQ(static_cast<float>(c.result), sr[static_cast<size_t>(i)]) << c.why;
        } else {
          EXPECT_NEAR(c.result, r[static_cast<size_t>(i)], std::fabs(c.result) * 0x1p-50) << c.why;
          EXPECT_NEAR(c.result, sr[static_cast<size_t>(i)], std::fabs(c.result) * 0x1p-21) << c.why;
        }
      }
    }
  }
}

// A NaN scaleb does not select the constant denominator: the general path
// runs, and its formula meets a NaN denominator unchanged (double: the power
// of two of the all-ones exponent is -infinity; float: the estimate is NaN).
TEST(LinearFrac, NanScalebTakesTheGeneralPath) {
  ModeGuard guard(kModeIgnore);
  for (int32_t n : {1, 8, 16}) {
    std::vector<double> a(static_cast<size_t>(n), 5.0), b(static_cast<size_t>(n), 3.0), r(a.size());
    std::vector<float> sa(a.begin(), a.end()), sb(b.begin(), b.end()), sr(a.size());
    _zamdLinearFrac(n, a.data(), b.data(), 1.0, 1.0, std::nan(""), 1.0, r.data());
    _zamsLinearFrac(n, sa.data(), sb.data(), 1.0f, 1.0f, std::nanf(""), 1.0f, sr.data());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(-std::numeric_limits<double>::infinity(), r[i]);
      EXPECT_TRUE(std::isnan(sr[i]));
    }
  }
}

// Nothing is reported, even for zero denominators.
TEST(LinearFrac, ReportsNothing) {
  ModeGuard guard(0x1002);
  static int calls = 0;
  _zamSetErrorCallBack([](ZamErrorContext*) {
    ++calls;
    return 0;
  });
  _zamSetErrStatus(0);
  double a[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1}, b[9] = {}, r[9];
  float sa[17], sb[17] = {}, sr[17];
  for (float& x : sa) x = 1.0f;
  _zamdLinearFrac(9, a, b, 1.0, 0.0, 1.0, 0.0, r);
  _zamsLinearFrac(17, sa, sb, 1.0f, 0.0f, 1.0f, 0.0f, sr);
  _zamClearErrorCallBack();
  EXPECT_EQ(0, calls);
  EXPECT_EQ(0, _zamGetErrStatus());
}

// The double kernel keeps subnormals whatever the mode; the float kernel
// follows the mode's denormal field.
TEST(LinearFrac, DenormalHandling) {
  const double dtiny = std::numeric_limits<double>::denorm_min() * 8;
  const float stiny = std::numeric_limits<float>::denorm_min() * 8;
  for (uint32_t mode : {kModeIgnore, kModeIgnoreFlush}) {
    ModeGuard guard(mode);
    double r;
    float sr;
    _zamdLinearFrac(1, &dtiny, &dtiny, 1.0, 0.0, 0.0, 1.0, &r);
    _zamsLinearFrac(1, &stiny, &stiny, 1.0f, 0.0f, 0.0f, 1.0f, &sr);
    EXPECT_EQ(dtiny, r) << mode;
    EXPECT_EQ(mode == kModeIgnoreFlush ? 0.0f : stiny, sr) << mode;
  }
}

// Denominators whose reciprocal falls below the smallest normal (double: the
// exponent field 2046, magnitudes from 2^1023; float: magnitudes from 2^126)
// are divided exactly, so a normal quotient is not lost.
TEST(LinearFrac, TopOfRangeDenominators) {
  ModeGuard guard(kModeIgnore);
  const double ddens[] = {0x1p1023, -0x1.8p1023, 0x1.fffffffffffffp1023};
  for (double den : ddens) {
    for (int32_t n : {1, 8, 13}) {
      for (double scalea : {1.0, 0.0}) {
        std::vector<double> a(static_cast<size_t>(n), 0x1p1000), b(static_cast<size_t>(n), 1.0);
        b[static_cast<size_t>(n - 1)] = den;
        std::vector<double> r(static_cast<size_t>(n));
        _zamdLinearFrac(n, a.data(), b.data(), scalea, scalea == 0 ? 0x1p1000 : 0.0, 1.0, 0.0,
                        r.data());
        EXPECT_EQ(bits(0x1p1000 / den), bits(r[static_cast<size_t>(n - 1)])) << den << " n " << n;
      }
    }
  }
  const float sdens[] = {0x1p126f, -0x1.8p126f, 0x1.fffffep127f};
  for (float den : sdens) {
    for (int32_t n : {1, 16, 21}) {
      for (float scalea : {1.0f, 0.0f}) {
        std::vector<float> a(static_cast<size_t>(n), 0x1p100f), b(static_cast<size_t>(n), 1.0f);
        b[static_cast<size_t>(n - 1)] = den;
        std::vector<float> r(static_cast<size_t>(n));
        _zamsLinearFrac(n, a.data(), b.data(), scalea, scalea == 0 ? 0x1p100f : 0.0f, 1.0f, 0.0f,
                        r.data());
        EXPECT_EQ(bits(0x1p100f / den), bits(r[static_cast<size_t>(n - 1)])) << den << " n " << n;
      }
    }
  }
}

// Double denominators from 2^1022 up to 2^1023: the reciprocal from the
// power of two 2^-1022 would be subnormal and lose its last bits, the
// quotients below erred by 3.9 to 4.3 ulps. Each stays within the declared
// bound of the MPFR quotient through both denominator paths, alone, inside a
// block of eight and as a last element, in the default and the flush mode.
TEST(LinearFrac, DoubleDenominatorsBelowTheTopKeepTheBound) {
  const double bound = vmtest::declared_ulps("dLinearFrac", 1);
  const struct {
    double num, den;
  } cases[] = {
      {0x1.dbef408eeb5dbp+283, -0x1.dc49f43a6a7c6p+1022},
      {0x1.d297dac8b1952p+242, 0x1.e437ab4ab8a09p+1022},
      {0x1.5a838c3ff5b1ep+1, -0x1.9714e49c2b706p+1022},
      {0x1.da68f45ad5d9cp+211, 0x1.fe3ed754d85dp+1022},
  };
  for (uint32_t mode : {kModeIgnore, kModeIgnoreFlush}) {
    ModeGuard guard(mode);
    for (const auto& c : cases) {
      for (int32_t n : {1, 13}) {
        for (double scalea : {1.0, 0.0}) {
          std::vector<double> a(13, 3.0), b(13, 1.5), r(13);
          const size_t positions[] = {5, static_cast<size_t>(n - 1)};
          for (size_t p : positions) {
            a[p] = c.num;
            b[p] = c.den;
          }
          _zamdLinearFrac(n, a.data(), b.data(), scalea, scalea == 0 ? c.num : 0.0, 1.0, 0.0, r.data());
          for (size_t p : positions) {
            if (p >= static_cast<size_t>(n)) continue;
            EXPECT_LE(ulps<double>(r[p], c.num, c.den), bound)
                << c.num << " / " << c.den << " n " << n << " at " << p << " scalea " << scalea
                << " mode " << mode;
          }
        }
      }
    }
  }
}

// That block's quotients stay within the declared bound against MPFR in every
// slot, with the parameters of a plain quotient and with a numerator and a
// denominator that the parameters form exactly from other arguments.
TEST(LinearFrac, DoubleWorstBlockWithinTheDeclaredBound) {
  ModeGuard guard(kModeIgnore);
  for (int slot = 0; slot < 3; ++slot) {
    const char* const names[3] = {"LA", "HA", "EP"};
    const double bound = vmtest::declared_ulps("dLinearFrac", slot);
    for (int form = 0; form < 2; ++form) {
      // form 1: a = 2 (num - 1), b = 2 (den - 1), undone by the parameters.
      std::vector<double> a(8), b(8), r(8);
      for (int k = 0; k < 8; ++k) {
        a[k] = form == 0 ? kWorstBlockDividends[k] : 2 * (kWorstBlockDividends[k] - 1);
        b[k] = form == 0 ? kWorstBlockDivisors[k] : 2 * (kWorstBlockDivisors[k] - 1);
      }
      const double scalea = form == 0 ? 1.0 : 0.5, shifta = form == 0 ? 0.0 : 1.0;
      const double scaleb = form == 0 ? 1.0 : 0.5, shiftb = form == 0 ? 0.0 : 1.0;
      qor_zam_kernel_dLinearFrac_ttab[slot](8, a.data(), b.data(), scalea, shifta, scaleb, shiftb, r.data());
      for (int k = 0; k < 8; ++k)
        EXPECT_LE(ulps<double>(r[k], kWorstBlockDividends[k], kWorstBlockDivisors[k]), bound)
            << "lane " << k << " slot " << names[slot] << " form " << form;
      EXPECT_GT(ulps<double>(r[2], kWorstBlockDividends[2], kWorstBlockDivisors[2]), 4.3)
          << "slot " << names[slot] << " form " << form;
    }
  }
}

// Under flush-to-zero the float kernel's refined reciprocal of a denominator
// from 2^125 up to 2^126 would lose its correction term (below the smallest
// normal) and the quotient would come out twice too large: the quotients of
// those denominators stay within the declared bound of the long double
// quotient, through each path, alone and among other elements.
TEST(LinearFrac, FloatDenominatorsNearTheTopUnderFlush) {
  ModeGuard guard(kModeIgnoreFlush);
  const float dens[] = {0x1p125f, 0x1.fff7fcp+125f, -0x1.8p125f, 0x1.fffffep125f, 0x1.fffffep124f};
  const float nums[] = {0x1p100f, -0x1.bf97b2p+21f, 0x1.5b87fep+0f};
  const double bound = vmtest::declared_ulps("sLinearFrac", 1);
  for (float den : dens) {
    for (float num : nums) {
      for (int32_t n : {1, 16, 21}) {
        for (float scalea : {1.0f, 0.0f}) {
          std::vector<float> a(static_cast<size_t>(n), 3.0f), b(static_cast<size_t>(n), 1.5f);
          a[static_cast<size_t>(n - 1)] = num;
          b[static_cast<size_t>(n - 1)] = den;
          std::vector<float> r(static_cast<size_t>(n));
          _zamsLinearFrac(n, a.data(), b.data(), scalea, scalea == 0 ? num : 0.0f, 1.0f, 0.0f, r.data());
          const long double q = static_cast<long double>(num) / static_cast<long double>(den);
          const long double ulp = std::ldexp(1.0L, std::ilogb(static_cast<double>(q)) - 23);
          const float got = r[static_cast<size_t>(n - 1)];
          EXPECT_LE(std::fabs(static_cast<long double>(got) - q) / ulp, bound)
              << num << " / " << den << " n " << n << " scalea " << scalea << ": " << got;
        }
      }
    }
  }
}

TEST(LinearFrac, EmptyCallsAndCostTables) {
  double r = 9;
  float sr = 9;
  _zamdLinearFrac(0, nullptr, nullptr, 1, 0, 1, 0, &r);
  _zamsLinearFrac(-3, nullptr, nullptr, 1, 0, 1, 0, &sr);
  EXPECT_EQ(9.0, r);
  EXPECT_EQ(9.0f, sr);
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(5.32f, qor_zam_kernel_dLinearFrac_ctab[slot]);
    EXPECT_EQ(1.41f, qor_zam_kernel_sLinearFrac_ctab[slot]);
  }
}

}  // namespace
