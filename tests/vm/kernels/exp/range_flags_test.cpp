// Invalid, overflow and divide-by-zero flags for arguments the vector
// formulas do not cover, and the underflow flag of tiny results. A block that holds such an argument still runs its
// formula on every lane; that lane's result is replaced by the scalar
// routine's, and the flags its throw-away arithmetic raised must not reach
// the caller. The control register is left at its default, so that every
// flag raised inside a call stays with the caller, and cleared before each
// call. For every case, at n = 1, 4, 5, 16 and 37 with the argument at the
// first, a middle and the last position among ordinary neighbours:
//   - invalid, divide-by-zero and overflow are raised exactly where IEEE
//     arithmetic raises them (an overflowing result, a signalling NaN
//     wherever it stands, a domain error, an exact infinity of a finite
//     argument), and nowhere else;
//   - every result is within its slot's declared bound of the correctly
//     rounded value from MPFR (exactly that value where it is an infinity,
//     a zero or -1, and a NaN for a NaN argument).
#include <gtest/gtest.h>
#include <mpfr.h>
#include <xmmintrin.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/callback_mode.h"
#include "tests/support/declared_bounds.h"
#include "tests/support/vm_kernel_support.h"
#include "vm/core/state.h"

namespace {

using namespace vmtest;

constexpr uint32_t kInvalid = 0x01;
constexpr uint32_t kDivByZero = 0x04;
constexpr uint32_t kOverflow = 0x08;
constexpr uint32_t kUnderflow = 0x10;
constexpr uint32_t kChecked = kInvalid | kDivByZero | kOverflow;

struct Family {
  const char* name;
  char letter;
  const void* const* table;  // the three slots: LA, HA, EP
  qor_test::MpfrUnary reference;
  double background;  // ordinary arguments near it
  bool both_signs = true;  // neighbours of both signs, or positive ones only
};

const Family kExp[] = {
    {"sExp", 's', reinterpret_cast<const void* const*>(qor_zam_kernel_sExp_ttab), mpfr_exp, 0.3},
    {"dExp", 'd', reinterpret_cast<const void* const*>(qor_zam_kernel_dExp_ttab), mpfr_exp, 0.3},
};
const Family kExpm1[] = {
    {"sExpm1", 's', reinterpret_cast<const void* const*>(qor_zam_kernel_sExpm1_ttab), mpfr_expm1, 0.3},
    {"dExpm1", 'd', reinterpret_cast<const void* const*>(qor_zam_kernel_dExpm1_ttab), mpfr_expm1, 0.3},
};
const Family kLog1p[] = {
    {"sLog1p", 's', reinterpret_cast<const void* const*>(qor_zam_kernel_sLog1p_ttab), mpfr_log1p, 0.3},
};
const Family kLog[] = {
    {"sLn", 's', reinterpret_cast<const void* const*>(qor_zam_kernel_sLn_ttab), mpfr_log, 1.3, false},
    {"dLn", 'd', reinterpret_cast<const void* const*>(qor_zam_kernel_dLn_ttab), mpfr_log, 1.3, false},
    {"sLog10", 's', reinterpret_cast<const void* const*>(qor_zam_kernel_sLog10_ttab), mpfr_log10, 1.3, false},
    {"dLog10", 'd', reinterpret_cast<const void* const*>(qor_zam_kernel_dLog10_ttab), mpfr_log10, 1.3, false},
};

struct Case {
  double d;        // the argument as a double
  float s;         // and as a float
  uint32_t flags;  // of invalid, divide-by-zero and overflow, exactly these
  const char* what;
};

constexpr double dnan(uint64_t w) { return std::bit_cast<double>(w); }
constexpr float fnan(uint32_t w) { return std::bit_cast<float>(w); }
constexpr double kInf = __builtin_inf();
constexpr float kInfF = __builtin_inff();

// The NaNs of every table: quiet ones (with payload bits that reach a
// formula's table index and exponent) raise nothing, signalling ones invalid.
#define QUIET_AND_SIGNALLING_NANS                                                                       \
  {dnan(0x7FF8000000000000ull), fnan(0x7FC00000u), 0, "quiet NaN"},                                   \
      {dnan(0x7FFC01FE00000000ull), fnan(0x7FC1FE00u), 0, "quiet NaN with a payload"},                \
      {dnan(0x7FF9C51EF2760079ull), fnan(0xFFC3FF22u), 0, "quiet NaN, payload 1"},                    \
      {dnan(0x7FF87ED6FF6E0026ull), fnan(0x7FD2FF94u), 0, "quiet NaN, payload 2"},                    \
      {dnan(0x7FFA1C51243B039Aull), fnan(0x7FC1FE00u), 0, "quiet NaN, payload 3"},                    \
      {dnan(0xFFFFFFFFFFFFFFFFull), fnan(0xFFFFFFFFu), 0, "negative quiet NaN, all payload bits"},    \
      {dnan(0x7FF0000000000001ull), fnan(0x7F800001u), kInvalid, "signalling NaN"},                   \
      {dnan(0xFFF4000000000000ull), fnan(0xFFA00000u), kInvalid, "negative signalling NaN"},          \
      {dnan(0x7FF7FFFFFFFFFFFFull), fnan(0x7FBFFFFFu), kInvalid, "signalling NaN, all payload bits"}

// e^x: finite or zero results and the infinities raise none of the three;
// overflowing results raise overflow.
const Case kExpCases[] = {
    {-708.44, -90.0f, 0, "subnormal result"},
    {-707.875, -87.0f, 0, "small normal result"},
    {-27.1846, -27.2f, 0, "ordinary"},
    {-1000.0, -110.0f, 0, "result 0"},
    {-1e20, -1e20f, 0, "-1e20, result 0"},
    {-DBL_MAX, -FLT_MAX, 0, "lowest finite, result 0"},
    {708.0, 88.0f, 0, "large finite result"},
    {kInf, kInfF, 0, "+inf"},
    {-kInf, -kInfF, 0, "-inf"},
    QUIET_AND_SIGNALLING_NANS,
    {710.0, 90.0f, kOverflow, "overflow"},
    {1e20, 1e20f, kOverflow, "1e20, overflow"},
    {DBL_MAX, FLT_MAX, kOverflow, "largest finite, overflow"},
};

// e^x - 1: as e^x, with -1 for large negative arguments.
const Case kExpm1Cases[] = {
    {-708.0, -88.0f, 0, "result -1"},
    {-100.0, -100.0f, 0, "-100, result -1"},
    {-1e20, -1e20f, 0, "-1e20, result -1"},
    {-DBL_MAX, -FLT_MAX, 0, "lowest finite, result -1"},
    {708.0, 88.0f, 0, "large finite result"},
    {707.5, 86.5f, 0, "large finite result, vector range"},
    {kInf, kInfF, 0, "+inf"},
    {-kInf, -kInfF, 0, "-inf"},
    QUIET_AND_SIGNALLING_NANS,
    {710.0, 90.0f, kOverflow, "overflow"},
    {1e20, 1e20f, kOverflow, "1e20, overflow"},
};

// Underflow: raised for every tiny inexact result (a subnormal, or a zero
// from a finite argument), none for exact zeros and -1 of the infinities
// and of the arguments far beyond the vector ranges.
const Case kExpUnderflowCases[] = {
    {-708.44, -90.0f, kUnderflow, "subnormal result"},
    {-720.0, -95.0f, kUnderflow, "deep subnormal result"},
    {-745.2, -103.9f, kUnderflow, "result below the least subnormal"},
    {-1000.0, -110.0f, kUnderflow, "result 0"},
    {-DBL_MAX, -FLT_MAX, kUnderflow, "lowest finite, result 0"},
    {-kInf, -kInfF, 0, "-inf, exact 0"},
};
const Case kExpm1UnderflowCases[] = {
    {-dnan(1), -fnan(1), kUnderflow, "negative least subnormal"},
    {dnan(1), fnan(1), kUnderflow, "least subnormal"},
    {dnan(0x000FFFFFFFFFFFFFull), fnan(0x007FFFFFu), kUnderflow, "largest subnormal"},
    {-1e-310, -1e-40f, kUnderflow, "negative subnormal"},
    {-800.0, -100.0f, 0, "far beyond the vector range, result -1"},
    {-1e20, -1e20f, 0, "-1e20, result -1"},
    {-kInf, -kInfF, 0, "-inf, exact -1"},
};
const Case kLog1pUnderflowCases[] = {
    {-dnan(1), -fnan(1), kUnderflow, "negative least subnormal"},
    {dnan(0x000FFFFFFFFFFFFFull), fnan(0x007FFFFFu), kUnderflow, "largest subnormal"},
    {1e-310, 1e-40f, kUnderflow, "subnormal"},
    {1e300, 1e30f, 0, "huge"},
    {kInf, kInfF, 0, "+inf"},
};
const Family kLog1pBoth[] = {
    {"sLog1p", 's', reinterpret_cast<const void* const*>(qor_zam_kernel_sLog1p_ttab), mpfr_log1p, 0.3},
    {"dLog1p", 'd', reinterpret_cast<const void* const*>(qor_zam_kernel_dLog1p_ttab), mpfr_log1p, 0.3},
};

// log(1 + x): huge positive arguments are ordinary, -1 is a singularity,
// below -1 a domain error.
const Case kLog1pCases[] = {
    {1e20, 1e20f, 0, "1e20"},
    {1e30, 1e30f, 0, "1e30"},
    {DBL_MAX, FLT_MAX, 0, "largest finite"},
    {kInf, kInfF, 0, "+inf"},
    QUIET_AND_SIGNALLING_NANS,
    {-1.0, -1.0f, kDivByZero, "-1, singularity"},
    {-2.0, -2.0f, kInvalid, "-2, domain"},
    {-1e20, -1e20f, kInvalid, "-1e20, domain"},
    {-kInf, -kInfF, kInvalid, "-inf, domain"},
};

// ln x and log10 x: the infinities of +inf and of zeros are exact (zeros are
// singularities), below zero a domain error.
const Case kLogCases[] = {
    {DBL_MAX, FLT_MAX, 0, "largest finite"},
    {DBL_MIN, FLT_MIN, 0, "smallest normal"},
    {dnan(1), fnan(1), 0, "smallest subnormal"},
    {1e300, 1e30f, 0, "huge"},
    {kInf, kInfF, 0, "+inf"},
    QUIET_AND_SIGNALLING_NANS,
    {0.0, 0.0f, kDivByZero, "+0, singularity"},
    {-0.0, -0.0f, kDivByZero, "-0, singularity"},
    {-1.0, -1.0f, kInvalid, "-1, domain"},
    {-dnan(1), -fnan(1), kInvalid, "negative subnormal, domain"},
    {-DBL_MAX, -FLT_MAX, kInvalid, "lowest finite, domain"},
    {-kInf, -kInfF, kInvalid, "-inf, domain"},
};

void clear_flags() { _mm_setcsr(0x1F80); }
uint32_t flags() { return _mm_getcsr() & 0x3F; }

template <typename T>
T argument(const Case& c) {
  if constexpr (sizeof(T) == 8) {
    return c.d;
  } else {
    return c.s;
  }
}

// Every result of one call against MPFR; returns a description of the
// first wrong one, empty when all are right.
// With `from` > 0, only the elements with |x| >= from.
template <typename T>
std::string wrong_result(const Family& f, int slot, const std::vector<T>& x, const std::vector<T>& y, T from = 0) {
  const qor_vm::accuracy::Bound* bound = declared_bound(f.name, slot);
  if (bound == nullptr) return "no declared bound";
  for (size_t i = 0; i < x.size(); ++i) {
    if (!(std::fabs(x[i]) >= from)) continue;
    bool right;
    double error = 0;
    if (std::isnan(x[i])) {
      right = std::isnan(y[i]);
    } else {
      const T want = qor_test::reference_unary(x[i], f.reference);
      if (std::isnan(want) || std::isinf(want) || want == 0 || want == T{-1}) {
        right = bits(y[i]) == bits(want) || (std::isnan(want) && std::isnan(y[i]));
      } else {
        error = qor_test::ulp_error_unary(y[i], x[i], f.reference);
        right = error <= bound->ulps;
      }
    }
    if (!right) {
      char text[160];
      std::snprintf(text, sizeof text, "element %zu x=%a y=%a error %g ulp, bound %g", i, static_cast<double>(x[i]),
                    static_cast<double>(y[i]), error, bound->ulps);
      return text;
    }
  }
  return "";
}

template <typename T>
void check_family(const Family& f, int slot, const Case& c, uint32_t checked) {
  using K = Kernel<T>;
  const K kernel = reinterpret_cast<K>(f.table[slot]);
  for (int32_t n : {1, 4, 5, 16, 37}) {
    for (int32_t pos : {0, n / 2, n - 1}) {
      std::vector<T> x(n), y(n);
      for (int32_t i = 0; i < n; ++i) {
        x[i] = static_cast<T>(f.background * (1.0 + 0.03 * (i % 7)) * (f.both_signs && i % 2 ? -1 : 1));
      }
      x[pos] = argument<T>(c);
      clear_flags();
      kernel(n, x.data(), y.data());
      const uint32_t raised = flags();
      clear_flags();
      EXPECT_EQ(raised & checked, c.flags)
          << f.name << " " << slot_name(slot) << " " << c.what << " n=" << n << " at " << pos << ": flags 0x"
          << std::hex << raised;
      EXPECT_EQ(wrong_result(f, slot, x, y), "") << f.name << " " << slot_name(slot) << " " << c.what << " n=" << n
                                                 << " at " << pos;
    }
  }
}

template <size_t F, size_t C>
void check_all(const Family (&families)[F], const Case (&cases)[C], uint32_t checked = kChecked) {
  for (const Family& f : families) {
    for (int slot = 0; slot < 3; ++slot) {
      for (const Case& c : cases) {
        if (f.letter == 'd') {
          check_family<double>(f, slot, c, checked);
        } else {
          check_family<float>(f, slot, c, checked);
        }
      }
    }
  }
}

TEST(RangeFlags, Exp) { check_all(kExp, kExpCases); }
TEST(RangeFlags, Expm1) { check_all(kExpm1, kExpm1Cases); }
TEST(RangeFlags, Log1p) { check_all(kLog1p, kLog1pCases); }
TEST(RangeFlags, Log) { check_all(kLog, kLogCases); }
TEST(RangeFlags, Underflow) {
  check_all(kExp, kExpUnderflowCases, kUnderflow);
  check_all(kExpm1, kExpm1UnderflowCases, kUnderflow);
  check_all(kLog1pBoth, kLog1pUnderflowCases, kUnderflow);
}

// The inexact flag. At a power of two x the enhanced-performance ln
// reaches its result by exact operations alone, yet ln x is irrational
// (x != 1): the call must raise inexact. Among neighbours with the exact
// result ln 1 = 0, which alone raise no inexact, each argument at the
// first, a middle and the last position.
constexpr uint32_t kInexact = 0x20;

struct InexactCase {
  const Family* family;
  int slot;
  double neighbour;  // an argument with an exact result
  std::vector<double> arguments;
  int32_t longest = 37;  // the calls checked: n = 1, 4, 5, 16, 37 up to this
};

template <typename T>
void check_inexact_raised(const InexactCase& c) {
  const Family& f = *c.family;
  using K = Kernel<T>;
  const K kernel = reinterpret_cast<K>(f.table[c.slot]);
  for (int32_t n : {1, 4, 5, 16, 37}) {
    if (n > c.longest) break;
    std::vector<T> x(n, static_cast<T>(c.neighbour)), y(n);
    clear_flags();
    kernel(n, x.data(), y.data());
    const uint32_t quiet = flags();
    clear_flags();
    EXPECT_EQ(quiet & kInexact, 0u) << f.name << " " << slot_name(c.slot) << " neighbours only n=" << n;
    for (double v : c.arguments) {
      for (int32_t pos : {0, n / 2, n - 1}) {
        std::fill(x.begin(), x.end(), static_cast<T>(c.neighbour));
        x[pos] = static_cast<T>(v);
        clear_flags();
        kernel(n, x.data(), y.data());
        const uint32_t raised = flags();
        clear_flags();
        EXPECT_EQ(raised & (kInexact | kChecked), kInexact)
            << f.name << " " << slot_name(c.slot) << " x=" << v << " n=" << n << " at " << pos << ": flags 0x"
            << std::hex << raised;
        EXPECT_EQ(wrong_result(f, c.slot, x, y), "") << f.name << " " << slot_name(c.slot) << " x=" << v
                                                     << " n=" << n << " at " << pos;
      }
    }
  }
}

TEST(RangeFlags, InexactWherePowersOfTwoGiveExactArithmetic) {
  // ln: DBL_MIN lies below the enhanced-performance vector path and takes
  // the one-element route wherever it stands; the other powers of two take
  // it in calls of one element.
  const std::vector<double> ln_args = {2.0, 4.0, 0.5, 0.25, 0x1p-1000, 0x1p100, 0x1p1023};
  const InexactCase cases[] = {
      {&kLog[1], 2, 1.0, {DBL_MIN}},
      {&kLog[1], 2, 1.0, ln_args, 1},
  };
  for (const InexactCase& c : cases) check_inexact_raised<double>(c);
}

// Exact results of special arguments (infinities, zeros, NaNs of the
// scalar routines) raise no inexact when a call holds nothing else: calls
// of n = 1, 4, 5, 16 and 37 elements that cycle through the values, each
// value first once; the results are those of MPFR exactly.
struct ExactSpecials {
  const Family* family;
  int slot;
  std::vector<double> values;
};

TEST(RangeFlags, ExactSpecialResultsRaiseNoInexact) {
  const std::vector<double> exp_values = {kInf, -kInf, dnan(0x7FF8000000000000ull), dnan(0xFFFFFFFFFFFFFFFFull)};
  const std::vector<double> log_values = {0.0, -0.0, -1.0, kInf, -kInf, -DBL_MAX, dnan(0x7FF8000000000000ull),
                                          -dnan(1)};
  const ExactSpecials cases[] = {
      {&kExp[1], 0, exp_values}, {&kExp[1], 2, exp_values}, {&kLog[1], 0, log_values}, {&kLog[3], 0, log_values},
  };
  for (const ExactSpecials& c : cases) {
    const Family& f = *c.family;
    const Kernel<double> kernel = reinterpret_cast<Kernel<double>>(f.table[c.slot]);
    const int32_t count = static_cast<int32_t>(c.values.size());
    for (int32_t n : {1, 4, 5, 16, 37}) {
      for (int32_t first = 0; first < count; ++first) {
        std::vector<double> x(n), y(n);
        for (int32_t i = 0; i < n; ++i) x[i] = c.values[(first + i) % count];
        clear_flags();
        kernel(n, x.data(), y.data());
        const uint32_t raised = flags();
        clear_flags();
        EXPECT_EQ(raised & kInexact, 0u) << f.name << " " << slot_name(c.slot) << " n=" << n << " from "
                                         << c.values[first] << ": flags 0x" << std::hex << raised;
        EXPECT_EQ(wrong_result(f, c.slot, x, y), "") << f.name << " " << slot_name(c.slot) << " n=" << n;
      }
    }
  }
}

// Wide random finite arguments, every element of a call drawn from
// +-10^[-3, top]: the flags of the three that IEEE arithmetic raises for the
// call's correctly rounded results (overflow or divide-by-zero for an
// infinite result of a finite argument, invalid for a NaN result), no other.
// The results of |x| >= from are checked: the elements beyond the vector
// ranges, which the scalar routines compute (the vector paths' accuracy is
// the accuracy tests').
template <typename T>
void check_wide(const Family& f, int slot, double top, uint32_t infinite_flag, T from) {
  using K = Kernel<T>;
  const K kernel = reinterpret_cast<K>(f.table[slot]);
  std::mt19937_64 rng(0x5eed0000u + static_cast<uint64_t>(slot));
  std::uniform_real_distribution<double> exponent(-3.0, top);
  for (int call = 0; call < 400; ++call) {
    const int32_t n = 1 + static_cast<int32_t>(rng() % 40);
    std::vector<T> x(n), y(n);
    uint32_t want = 0;
    for (int32_t i = 0; i < n; ++i) {
      x[i] = static_cast<T>(std::pow(10.0, exponent(rng)) * ((rng() & 1) != 0 ? -1 : 1));
      const T ref = qor_test::reference_unary(x[i], f.reference);
      if (std::isnan(ref)) want |= kInvalid;
      if (std::isinf(ref)) want |= infinite_flag;
    }
    clear_flags();
    kernel(n, x.data(), y.data());
    const uint32_t raised = flags();
    clear_flags();
    ASSERT_EQ(raised & kChecked, want) << f.name << " " << slot_name(slot) << " call " << call << " n=" << n
                                       << ": flags 0x" << std::hex << raised;
    ASSERT_EQ(wrong_result(f, slot, x, y, from), "") << f.name << " " << slot_name(slot) << " call " << call;
  }
}

TEST(RangeFlags, WideArguments) {
  for (int slot = 0; slot < 3; ++slot) {
    check_wide<float>(kExp[0], slot, 37.0, kOverflow, 87.0f);
    check_wide<double>(kExp[1], slot, 300.0, kOverflow, 708.4);
    check_wide<float>(kExpm1[0], slot, 37.0, kOverflow, 86.7f);
    check_wide<double>(kExpm1[1], slot, 300.0, kOverflow, 707.8);
    check_wide<float>(kLog1p[0], slot, 37.0, kDivByZero, 1.0f);
  }
}

// Special results carry their own flags. With the error mode at ignore the
// reporter raises nothing, so every flag a call leaves comes from the
// kernel's arithmetic: an overflowed +inf raises overflow and inexact, an
// underflowed +0 underflow and inexact, -inf at a pole divide-by-zero, the
// NaN of a domain error invalid, each alone of the four (the neighbours'
// results are finite, normal and nonzero). The same with denormals flushed:
// the mode's denormal field and the caller's register both ask for
// flush-to-zero and denormals-are-zero, so that the frame keeps the caller's
// register and the flags raised in it. The double high-accuracy exponential
// and the double high-accuracy and enhanced-performance logarithms store
// their special results as constants, as they are specified to, and are not
// checked here. n = 1, 5, 16 and 37, the argument first, in the middle and
// last among ordinary neighbours; results as MPFR's.
using qor_test::IgnoringMode;

struct OwnFlagsCase {
  const Family* family;
  unsigned slots;  // bit 0 LA, 1 HA, 2 EP
  double d;
  float s;
  uint32_t flags;  // of invalid, divide-by-zero, overflow and underflow, exactly these
  const char* what;
};

template <typename T>
void check_own_flags(const OwnFlagsCase& c, int slot, uint32_t denormals) {
  const Family& f = *c.family;
  const Kernel<T> kernel = reinterpret_cast<Kernel<T>>(f.table[slot]);
  const uint32_t csr = denormals == ZAM_DENORMALS_FLUSH ? 0x1F80u | 0x8040u : 0x1F80u;
  constexpr uint32_t kFour = kChecked | kUnderflow;
  for (int32_t n : {1, 5, 16, 37}) {
    for (int32_t pos : {0, n / 2, n - 1}) {
      std::vector<T> x(n), y(n);
      for (int32_t i = 0; i < n; ++i) {
        x[i] = static_cast<T>(f.background * (1.0 + 0.03 * (i % 7)) * (f.both_signs && i % 2 ? -1 : 1));
      }
      if constexpr (sizeof(T) == 8) {
        x[pos] = c.d;
      } else {
        x[pos] = c.s;
      }
      uint32_t raised;
      {
        IgnoringMode mode(denormals);
        _mm_setcsr(csr);
        kernel(n, x.data(), y.data());
        raised = _mm_getcsr() & 0x3F;
        _mm_setcsr(0x1F80);
      }
      const std::string where = std::string(f.name) + " " + slot_name(slot) + " " + c.what +
                                (denormals == ZAM_DENORMALS_FLUSH ? " (flushing)" : "") + " n=" +
                                std::to_string(n) + " at " + std::to_string(pos);
      EXPECT_EQ(raised & kFour, c.flags) << where << ": flags 0x" << std::hex << raised;
      if (c.flags & (kOverflow | kUnderflow)) {
        EXPECT_NE(raised & kInexact, 0u) << where << ": flags 0x" << std::hex << raised;
      }
      EXPECT_EQ(wrong_result(f, slot, x, y), "") << where;
    }
  }
}

TEST(RangeFlags, SpecialResultsRaiseTheirOwnFlags) {
  const Family* s_exp = &kExp[0];
  const Family* d_exp = &kExp[1];
  const Family* s_ln = &kLog[0];
  const Family* d_ln = &kLog[1];
  const Family* s_log10 = &kLog[2];
  const Family* d_log10 = &kLog[3];
  const Family* s_log1p = &kLog1p[0];
  constexpr unsigned kAll = 7, kLaEp = 5, kLa = 1;
  const OwnFlagsCase cases[] = {
      {s_exp, kAll, 0, 100.0f, kOverflow, "overflow"},
      {s_exp, kAll, 0, FLT_MAX, kOverflow, "largest finite, overflow"},
      {s_exp, kAll, 0, -110.0f, kUnderflow, "result 0"},
      {s_exp, kAll, 0, -FLT_MAX, kUnderflow, "lowest finite, result 0"},
      {d_exp, kLaEp, 1000.0, 0, kOverflow, "overflow"},
      {d_exp, kLaEp, DBL_MAX, 0, kOverflow, "largest finite, overflow"},
      {d_exp, kLaEp, -1000.0, 0, kUnderflow, "result 0"},
      {d_exp, kLaEp, -DBL_MAX, 0, kUnderflow, "lowest finite, result 0"},
      {s_ln, kAll, 0, 0.0f, kDivByZero, "+0, pole"},
      {s_ln, kAll, 0, -0.0f, kDivByZero, "-0, pole"},
      {s_ln, kAll, 0, -1.0f, kInvalid, "-1, domain"},
      {s_ln, kAll, 0, -kInfF, kInvalid, "-inf, domain"},
      {s_log10, kAll, 0, 0.0f, kDivByZero, "+0, pole"},
      {s_log10, kAll, 0, -0.0f, kDivByZero, "-0, pole"},
      {s_log10, kAll, 0, -1.0f, kInvalid, "-1, domain"},
      {s_log10, kAll, 0, -kInfF, kInvalid, "-inf, domain"},
      {s_log1p, kAll, 0, -1.0f, kDivByZero, "-1, pole"},
      {s_log1p, kAll, 0, -2.0f, kInvalid, "-2, domain"},
      {s_log1p, kAll, 0, -kInfF, kInvalid, "-inf, domain"},
      {d_ln, kLa, 0.0, 0, kDivByZero, "+0, pole"},
      {d_ln, kLa, -0.0, 0, kDivByZero, "-0, pole"},
      {d_ln, kLa, -1.0, 0, kInvalid, "-1, domain"},
      {d_ln, kLa, -kInf, 0, kInvalid, "-inf, domain"},
      {d_log10, kLa, 0.0, 0, kDivByZero, "+0, pole"},
      {d_log10, kLa, -1.0, 0, kInvalid, "-1, domain"},
      {d_log10, kLa, -kInf, 0, kInvalid, "-inf, domain"},
  };
  for (uint32_t denormals : {0u, ZAM_DENORMALS_FLUSH}) {
    for (const OwnFlagsCase& c : cases) {
      for (int slot = 0; slot < 3; ++slot) {
        if (!((c.slots >> slot) & 1u)) continue;
        if (c.family->letter == 'd') {
          check_own_flags<double>(c, slot, denormals);
        } else {
          check_own_flags<float>(c, slot, denormals);
        }
      }
    }
  }
}

}  // namespace
