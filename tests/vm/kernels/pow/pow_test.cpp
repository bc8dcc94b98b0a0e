// Power kernels and their scalar routine: the special-value table with
// statuses (through the routine and through every kernel, inside a block and
// in the tail), the anchors bit for bit, the flags of overflowing and
// underflowing results, the switch between the vector path and the routine,
// and accuracy against MPFR.
#include <xmmintrin.h>

#include <cfenv>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/pow/pow_test_support.h"
#include "vm/kernels/pow/pow_callout.h"

namespace {

using namespace pow_test;

constexpr unsigned kLA = 1, kHA = 2, kEP = 4, kAll = 7;

struct PowCase {
  double x, y;
  double want;     // the routine's result, and the kernels' unless loose
  int32_t status;
  unsigned loose;  // slots whose vector path gives an approximation of want
  const char* why;
};

const double two53 = 9007199254740992.0;

// Hand-derived: the IEEE special cases and values exact or correctly rounded.
const PowCase kCases[] = {
    {kNan, 0.0, 1.0, 0, 0, "x^0 = 1 for NaN x"},
    {kInf, -0.0, 1.0, 0, 0, "inf^-0"},
    {-kInf, 0.0, 1.0, 0, 0, "-inf^0"},
    {0.0, 0.0, 1.0, 0, 0, "0^0"},
    {-0.0, -0.0, 1.0, 0, 0, "-0^-0"},
    {-3.5, 0.0, 1.0, 0, kEP, "negative^0"},
    {2.0, 0.0, 1.0, 0, kEP, "positive^0 (vector path)"},
    {1.0, kNan, 1.0, 0, 0, "1^NaN"},
    {1.0, kInf, 1.0, 0, 0, "1^inf"},
    {1.0, -kInf, 1.0, 0, 0, "1^-inf"},
    {1.0, -7.25, 1.0, 0, kEP, "1^y (vector path)"},
    {-1.0, kInf, 1.0, 0, 0, "-1^inf"},
    {-1.0, -kInf, 1.0, 0, 0, "-1^-inf"},
    {-1.0, 3.0, -1.0, 0, 0, "-1^odd"},
    {-1.0, 4.0, 1.0, 0, 0, "-1^even"},
    {-1.0, 0.5, kDefaultNan, 1, 0, "-1^non-integer"},
    {0.0, -1.0, kInf, 1, 0, "+0^-1"},
    {-0.0, -3.0, -kInf, 1, 0, "-0^-odd"},
    {-0.0, -2.0, kInf, 1, 0, "-0^-even"},
    {0.0, -kInf, kInf, 1, 0, "+0^-inf"},
    {-0.0, -0.5, kInf, 1, 0, "-0^-non-integer"},
    {-0.0, 3.0, -0.0, 0, 0, "-0^odd"},
    {-0.0, 2.0, 0.0, 0, 0, "-0^even"},
    {-0.0, 0.5, 0.0, 0, 0, "-0^non-integer"},
    {0.0, kInf, 0.0, 0, 0, "+0^inf"},
    {-2.0, 0.5, kDefaultNan, 1, 0, "negative^non-integer"},
    {-8.0, 1.0 / 3.0, kDefaultNan, 1, 0, "no real cube root through pow"},
    {-kMinSub, 1e-300, kDefaultNan, 1, 0, "tiny non-integer exponent"},
    {-2.0, 3.0, -8.0, 0, 0, "negative^odd"},
    {-2.0, -3.0, -0.125, 0, 0, "negative^-odd"},
    {-2.0, 4.0, 16.0, 0, 0, "negative^even"},
    {-3.0, two53, kInf, 0, 0, "2^53 counts as even"},
    {-3.0, two53 + 2.0, kInf, 0, 0, "above 2^53 every double is even"},
    {-1.5, 9007199254740991.0, -kInf, 0, 0, "2^53 - 1 is odd"},
    {0.5, kInf, 0.0, 0, 0, "|x|<1 ^ inf"},
    {0.5, -kInf, kInf, 0, 0, "|x|<1 ^ -inf"},
    {-0.5, kInf, 0.0, 0, 0, "-0.5^inf"},
    {2.0, -kInf, 0.0, 0, 0, "|x|>1 ^ -inf"},
    {2.0, kInf, kInf, 0, 0, "|x|>1 ^ inf"},
    {-kInf, 3.0, -kInf, 0, 0, "-inf^odd"},
    {-kInf, -3.0, -0.0, 0, 0, "-inf^-odd"},
    {-kInf, 2.0, kInf, 0, 0, "-inf^even"},
    {-kInf, 0.5, kInf, 0, 0, "-inf^non-integer"},
    {kInf, -1.0, 0.0, 0, 0, "inf^-1"},
    {kInf, 1e-300, kInf, 0, 0, "inf^tiny"},
    {2.0, 1100.0, kInf, 0, 0, "overflow, no status"},
    {0.7, -2000.0, kInf, 0, 0, "overflow from a negative product"},
    {2.0, -1074.0, kMinSub, 0, 0, "smallest subnormal"},
    {2.0, -1075.0, 0.0, 0, 0, "half the smallest subnormal rounds to even"},
    {2.0, -1022.5, 1.5733648139913585e-308, 0, 0, "subnormal result rounded once"},
    {0.5, 1100.0, 0.0, 0, 0, "underflow to +0"},
    {-0.5, 1101.0, -0.0, 0, 0, "underflow to -0"},
    {10.0, 308.0, 1e308, 0, 0, "correctly rounded near the top"},
    {10.0, -323.0, 1e-323, 0, 0, "correctly rounded subnormal"},
    {1.0000001, 1e-30, 1.0, 0, kEP, "|y*log2 x| below 2^-60"},
    {0.999999, 1e20, 0.0, 0, 0, "exponent sum beyond 2048"},
    {1e-310, 0.5, 9.999999999999986e-156, 0, 0, "subnormal base"},
    {1e-310, 2.0, 0.0, 0, 0, "subnormal base, underflow"},
    {2.0, 10.0, 1024.0, 0, kEP, "exact power of two"},
    {3.0, 0.5, 1.7320508075688772, 0, kEP | kLA, "square root"},
    {123.456, 7.89, 3.1771028258180936e+16, 0, kEP | kLA, "ordinary"},
    {2.0, 1000.0, 1.0715086071862673e301, 0, kEP, "product 1000: routine in HA and LA"},
    {2.0, 0x1p1017, kInf, 0, 0, "|y| >= 2^1017 goes to the routine"},
    {kNan, 2.0, kNan, 0, 0, "NaN base"},
    {2.0, kNan, kNan, 0, 0, "NaN exponent"},
};

// Loose slots: the vector path's accuracy (EP relative 1e-7, LA 4 ulp).
bool close_enough(int slot, double got, double want) {
  if (slot == 2) return std::fabs(got - want) <= 1e-7 * std::fabs(want);
  return std::fabs(got - want) <= 4.0 * std::fabs(want) * 0x1p-53;
}

void check_value(const PowCase& c, int slot, double got, const char* where) {
  const bool loose = slot >= 0 && (c.loose & (1u << slot)) != 0;
  if (std::isnan(c.want) && !same_bits(c.want, kDefaultNan)) {
    EXPECT_TRUE(std::isnan(got)) << c.why << " " << where << ": " << show(got);
  } else if (loose) {
    EXPECT_TRUE(close_enough(slot, got, c.want)) << c.why << " " << where << ": " << show(got);
  } else {
    EXPECT_TRUE(same_bits(got, c.want)) << c.why << " " << where << ": " << show(got) << " want "
                                        << show(c.want);
  }
}

POW_TEST(PowCallout, SpecialValueTable) {
  for (const auto& c : kCases) {
    double r = 99.0;
    const int32_t status = qor_zam_kernel_dPow_callout(&c.x, &c.y, &r);
    check_value(c, -1, r, "routine");
    EXPECT_EQ(status, c.status) << c.why;
  }
}

// The correctly rounded double of x^y with the result range of doubles
// (subnormals and signed zeros included), from MPFR.
double mpfr_pow_double(double x, double y) {
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  mpfr_set_emin(-1073);
  mpfr_set_emax(1024);
  mpfr_t mx, my, mr;
  mpfr_inits2(53, mx, my, mr, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(mx, x, MPFR_RNDN);
  mpfr_set_d(my, y, MPFR_RNDN);
  const int t = mpfr_pow(mr, mx, my, MPFR_RNDN);
  mpfr_subnormalize(mr, t, MPFR_RNDN);
  const double v = mpfr_get_d(mr, MPFR_RNDN);
  mpfr_clears(mx, my, mr, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  return v;
}

// Odd and even integer powers of negative and positive bases whose true
// value lies from 2^-1090 to 2^-1023: the routine's subnormal bands (rounded
// once; scaled by 2^200, where the rounded product becomes a zero from about
// 2^-1076 down) and the band below them. Every result carries the sign of
// the true power, -0 for a negative base with an odd exponent, and lies
// within the smallest subnormal of MPFR's correctly rounded value; under
// flush-to-zero every such result is the zero of that sign. Through the
// routine, through the power kernels and through the general path of the
// scalar-exponent kernels, alone and inside a block.
POW_TEST(PowKernels, SubnormalBandsKeepTheSignOfOddPowers) {
  struct Base {
    double x;
    double per_unit;  // log2|x|
  };
  const Base bases[] = {{-2.0, 1.0}, {-0x1p-361, -361.0}, {-0x1p-215, -215.0}, {-0x1.8p-1, std::log2(0.75)},
                        {-1e-10, std::log2(1e-10)}, {-0x1p-120, -120.0}};
  std::vector<std::pair<double, double>> cases;
  for (const Base& b : bases) {
    for (double target = -1090.0; target <= -1024.0; target += 1.0) {
      double y = std::nearbyint(target / b.per_unit);
      for (double odd_or_even : {y, y + 1.0}) {
        if (odd_or_even == 0.0) continue;
        cases.push_back({b.x, odd_or_even});
        cases.push_back({-b.x, odd_or_even});
      }
    }
  }
  for (const auto& [x, y] : cases) {
    const double want = mpfr_pow_double(x, y);
    ASSERT_LT(std::fabs(want), 0x1p-1022) << x << "^" << y;
    const auto judge = [&](double got, const std::string& where) {
      EXPECT_EQ(std::signbit(got), std::signbit(want)) << where << " " << show(x) << "^" << y << " = " << show(got)
                                                      << " want " << show(want);
      EXPECT_LE(std::fabs(got - want), kMinSub) << where << " " << show(x) << "^" << y << " = " << show(got)
                                                << " want " << show(want);
    };
    double r = 99.0;
    EXPECT_EQ(qor_zam_kernel_dPow_callout(&x, &y, &r), 0);
    judge(r, "routine");
    for (int slot : {0, 1, 2}) {
      for (int32_t n : {1, 8, 11}) {
        const size_t at = n == 1 ? 0 : n == 8 ? 5 : 10;
        ReportCapture capture;
        std::vector<double> a(static_cast<size_t>(n), 1.5), b(static_cast<size_t>(n), 2.0),
            out(static_cast<size_t>(n), 7.0);
        a[at] = x;
        b[at] = y;
        qor_zam_kernel_dPow_ttab[slot](n, a.data(), b.data(), out.data());
        judge(out[at], std::string("dPow ") + slot_name(slot) + " n=" + std::to_string(n));
        std::vector<double> bases_only(static_cast<size_t>(n), x);
        qor_zam_kernel_dPowx_ttab[slot](n, bases_only.data(), y, out.data());
        judge(out[at], std::string("dPowx ") + slot_name(slot) + " n=" + std::to_string(n));
        EXPECT_TRUE(reports().empty());
        ReportCapture flush(ZAM_DENORMALS_FLUSH);
        const std::string where = std::string(slot_name(slot)) + " flush n=" + std::to_string(n) + " " + show(x) +
                                  "^" + std::to_string(y);
        qor_zam_kernel_dPow_ttab[slot](n, a.data(), b.data(), out.data());
        EXPECT_TRUE(same_bits(out[at], std::copysign(0.0, want))) << "dPow " << where << " = " << show(out[at]);
        qor_zam_kernel_dPowx_ttab[slot](n, bases_only.data(), y, out.data());
        EXPECT_TRUE(same_bits(out[at], std::copysign(0.0, want))) << "dPowx " << where << " = " << show(out[at]);
      }
    }
  }
}

POW_TEST(PowKernels, SpecialValueTableInBlocksAndTails) {
  for (int slot : {0, 1, 2}) {
    for (const auto& c : kCases) {
      for (int32_t n : {8, 11}) {  // position 5 in a block; position 10 in the tail
        const size_t at = n == 8 ? 5 : 10;
        ReportCapture capture;
        std::vector<double> a(static_cast<size_t>(n), 1.5), b(static_cast<size_t>(n), 2.0),
            r(static_cast<size_t>(n), 7.0);
        a[at] = c.x;
        b[at] = c.y;
        qor_zam_kernel_dPow_ttab[slot](n, a.data(), b.data(), r.data());
        check_value(c, slot, r[at], slot_name(slot));
        ASSERT_EQ(reports().size(), c.status ? 1u : 0u) << c.why << " " << slot_name(slot);
        if (c.status) {
          EXPECT_EQ(reports()[0].status, c.status);
          EXPECT_EQ(reports()[0].index, static_cast<int32_t>(at));
        }
        // The neighbours are untouched by the special lane.
        EXPECT_TRUE(close_enough(slot, r[0], 2.25)) << show(r[0]);
      }
    }
  }
}

// The enhanced-performance kernel's own values for its vector path (the
// interpolation table is scaled by 0.9999999928394805).
POW_TEST(PowKernels, EnhancedPerformanceVectorValues) {
  struct {
    double x, y, want;
  } const cases[] = {
      {2.0, 10.0, 1023.999992667628}, {2.0, 0.0, 0.9999999928394805}, {1.0, 5.5, 0.9999999928394805}};
  for (const auto& c : cases) {
    std::vector<double> a{c.x}, b{c.y}, r(1);
    qor_zam_kernel_dPow_ttab[2](1, a.data(), b.data(), r.data());
    EXPECT_TRUE(same_bits(r[0], c.want)) << show(r[0]);
  }
}

// Overflowing, underflowing, infinite and inexact results raise their flags.
POW_TEST(PowCallout, FlagsComeFromTheArithmetic) {
  struct {
    double x, y;
    int flags;
  } const cases[] = {
      {2.0, 1100.0, FE_OVERFLOW},        {0.5, 1100.0, FE_UNDERFLOW},
      {2.0, -1074.5, FE_UNDERFLOW},      {0.0, -1.0, FE_DIVBYZERO},
      {-2.0, 0.5, FE_INVALID},           {1.0000001, 1e-30, FE_INEXACT},
      {0.999999, 1e20, FE_UNDERFLOW},    {1e300, 1e10, FE_OVERFLOW},
  };
  for (const auto& c : cases) {
    std::feclearexcept(FE_ALL_EXCEPT);
    double r;
    qor_zam_kernel_dPow_callout(&c.x, &c.y, &r);
    EXPECT_TRUE(std::fetestexcept(c.flags)) << c.x << "^" << c.y;
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

// pow(x, +-0) and pow(+1, y) are +1 for every NaN operand, a signalling one
// included: this family's table of special cases fixes that value, while a
// signalling operand still raises invalid. In every slot, with a scalar
// exponent too, alone and among other pairs.
POW_TEST(PowKernels, SignallingNanWithAUnitResult) {
  const double signalling = from_bits(0x7FF0000000000123ull), negative = from_bits(0xFFF0000000000456ull);
  struct {
    double x, y;
  } const cases[] = {{signalling, 0.0}, {signalling, -0.0}, {negative, 0.0}, {1.0, signalling}, {1.0, negative}};
  for (const auto& c : cases) {
    for (int slot : {0, 1, 2}) {
      for (int32_t n : {1, 8, 11}) {
        ReportCapture capture;
        const double first = expect_unit_result_of_nan(qor_zam_kernel_dPow_ttab[slot], qor_zam_kernel_dPowx_ttab[slot],
                                                       slot, n, c.x, c.y);
        if (n / 2 != 0) {
          EXPECT_TRUE(close_enough(slot, first, 2.25)) << show(first);
        }
        EXPECT_TRUE(reports().empty());
      }
    }
  }
}

double error_of(double got, double x, double y) { return qor_test::ulp_error_binary(got, x, y, mpfr_pow); }

// Every slot over the pairs (a[i], b[i]), each within the bound in ulps the
// family declares; with `print`, each slot's worst case is printed.
void check_slot_errors(const std::vector<double>& a, const std::vector<double>& b, bool print) {
  for (int slot : {0, 1, 2}) {
    std::vector<double> r(a.size());
    qor_zam_kernel_dPow_ttab[slot](static_cast<int32_t>(a.size()), a.data(), b.data(), r.data());
    qor_test::UlpRecord record;
    for (size_t i = 0; i < a.size(); ++i) record.add(error_of(r[i], a[i], b[i]), a[i], b[i]);
    EXPECT_LE(record.max_error, vmtest::declared_ulps("dPow", slot)) << slot_name(slot) << " " << record.describe();
    if (print) std::printf("dPow %s: %s\n", slot_name(slot), record.describe().c_str());
  }
}

// Around the switch between the vector path and the routine: products
// y*log2 x of 999.99951171875 (HA, LA) and y*ln x of 708.39599609375 (EP).
POW_TEST(PowKernels, AroundTheSwitches) {
  std::vector<double> a, b;
  for (double x : {2.0, 0.5, 3.0, 1.0001}) {
    for (double product : {999.99951171875, 708.39599609375, 1024.0, 1074.0}) {
      const double l = std::log2(x);
      for (int step = -40; step <= 40; ++step) {
        a.push_back(x);
        b.push_back(product / l * (1.0 + step * 1e-7));
        a.push_back(x);
        b.push_back(-product / l * (1.0 + step * 1e-7));
      }
    }
  }
  check_slot_errors(a, b, false);
}

// Under the mode's flush-to-zero, results from about 2^-1000 up keep the
// declared accuracy: with y*log2 x = N/128 + rho and a tiny rho, the
// low-accuracy correction rho*2^(N/128) falls below the normal range while
// the result does not. Products a hair beyond multiples of 1/128 (rho of
// 2^-30 to 2^-43), one from a random sample, and both sides of 2^-960; alone,
// in a block of eight and in the tail of longer calls, at several positions.
POW_TEST(PowKernels, FlushModeKeepsNormalResultsAccurate) {
  const struct {
    double x, y;
  } cases[] = {
      {0.5, 990.25 + 0x1p-40},
      {0.5, 999.5 + 0x1p-35},
      {2.0, -995.125 - 0x1p-33},
      {4.0, -498.5 - 0x1p-36},
      {0x1.0000000000001p+1, -991.0},
      {0x1.ed09edf75ac96p-1, 0x1.1ee038fedab25p+14},
      {0.5, 959.75 + 0x1p-40},
      {0.5, 960.25 + 0x1p-40},
  };
  for (const auto& c : cases) {
    for (int slot : {0, 1, 2}) {
      for (size_t n : {size_t{1}, size_t{8}, size_t{11}, size_t{19}}) {
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
          std::vector<double> a(n, 1.5), b(n, 2.0), r(n);
          a[at] = c.x;
          b[at] = c.y;
          {
            ReportCapture capture(ZAM_DENORMALS_FLUSH);
            qor_zam_kernel_dPow_ttab[slot](static_cast<int32_t>(n), a.data(), b.data(), r.data());
            EXPECT_TRUE(reports().empty());
          }
          EXPECT_LE(error_of(r[at], c.x, c.y), vmtest::declared_ulps("dPow", slot))
              << slot_name(slot) << " " << show(c.x) << "^" << show(c.y) << " n=" << n << " at " << at << ": "
              << show(r[at]);
          if (n > 1) {
            EXPECT_LE(error_of(r[at == 0 ? 1 : 0], 1.5, 2.0), vmtest::declared_ulps("dPow", slot))
                << slot_name(slot) << " neighbour of " << show(c.x);
          }
        }
      }
    }
  }
}

POW_TEST(PowKernels, InPlaceMatchesSeparateArrays) {
  std::mt19937_64 gen(4);
  for (int slot : {0, 1, 2}) {
    auto a = log_uniform(gen, 27, -20, 20, true);
    auto b = log_uniform(gen, 27, -3, 3, true);
    b[3] = 2.0;
    a[9] = 0.0;
    b[9] = -1.0;
    std::vector<double> r(a.size()), ra = a, rb = b;
    ReportCapture capture;
    qor_zam_kernel_dPow_ttab[slot](27, a.data(), b.data(), r.data());
    qor_zam_kernel_dPow_ttab[slot](27, ra.data(), b.data(), ra.data());
    qor_zam_kernel_dPow_ttab[slot](27, a.data(), rb.data(), rb.data());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_TRUE(same_value(r[i], ra[i])) << i;
      EXPECT_TRUE(same_value(r[i], rb[i])) << i;
    }
  }
}

// Arguments over the whole domain: x over every binade (subnormals
// included), y chosen so that y*log2|x| covers [-1080, 1030], negative x
// with integer y, and plain small exponents.
void make_arguments(std::mt19937_64& gen, size_t count, std::vector<double>& a, std::vector<double>& b) {
  a = log_uniform(gen, count, -1074, 1023);
  b.resize(count);
  std::uniform_real_distribution<double> product(-1080.0, 1030.0), small(-8.0, 8.0);
  for (size_t i = 0; i < count; ++i) {
    const double l = std::log2(a[i]);
    switch (i % 4) {
      case 0:
      case 1: b[i] = l != 0.0 ? product(gen) / l : small(gen); break;
      case 2: b[i] = small(gen); break;
      default:
        b[i] = std::nearbyint(small(gen) * 4.0);
        a[i] = -std::ldexp(1.0 + std::ldexp(static_cast<double>(gen() >> 12), -52), static_cast<int>(gen() % 64) - 32);
        break;
    }
  }
}

void sweep(size_t count, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::vector<double> a, b;
  make_arguments(gen, count, a, b);
  check_slot_errors(a, b, true);
  qor_test::UlpRecord record;
  for (size_t i = 0; i < a.size(); ++i) {
    double r;
    qor_zam_kernel_dPow_callout(&a[i], &b[i], &r);
    record.add(error_of(r, a[i], b[i]), a[i], b[i]);
  }
  EXPECT_LE(record.max_error, 0.6) << "routine " << record.describe();
  std::printf("dPow routine: %s\n", record.describe().c_str());
}

POW_TEST(PowKernels, AccuracySample) { sweep(20000, 1); }
POW_LONG_TEST(PowKernels, AccuracySweep) { sweep(1000000, 2); }

}  // namespace

namespace {

// Each element's result depends only on its own x and y: a full block gives
// what single-element calls give, bit for bit.
POW_TEST(PowKernels, BlocksMatchSingleElements) {
  std::mt19937_64 gen(12);
  std::vector<double> a, b;
  make_arguments(gen, 4000, a, b);
  for (int slot : {0, 1, 2}) {
    std::vector<double> r(a.size());
    qor_zam_kernel_dPow_ttab[slot](static_cast<int32_t>(a.size()), a.data(), b.data(), r.data());
    for (size_t i = 0; i < a.size(); ++i) {
      double one;
      qor_zam_kernel_dPow_ttab[slot](1, &a[i], &b[i], &one);
      ASSERT_TRUE(same_value(one, r[i])) << slot_name(slot) << " " << show(a[i]) << "^" << show(b[i]);
    }
  }
}

}  // namespace
