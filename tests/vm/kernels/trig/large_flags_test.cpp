// The exception flags the double sine, cosine, sine-cosine and tangent
// entries leave with the caller for finite arguments of every size. With the
// control register at its default nothing is loaded in a call, so every flag
// raised inside it stays with the caller; for finite arguments, whose results
// are finite, none of invalid, overflow and divide-by-zero may be among them.
// Each value of the table sits at the first, a middle and the last position
// of calls of several lengths among ordinary arguments, so that it shares a
// block or a pair with ordinary elements in every block shape of these
// kernels; every result is judged against MPFR by the bound its slot
// declares. Infinities and NaNs in the same places keep their flags: invalid
// for an infinity and a signalling NaN, nothing for a quiet NaN.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/trig/trig_test_support.h"

namespace {

using namespace trigtest;

constexpr int kIllegal = FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO;

struct Entry {
  const char* name;
  const char* family;
  int slot;  // the slot the entry runs with the default mode: 0 LA, 1 HA, 2 EP
  void (*one)(int32_t, const double*, double*);
  void (*two)(int32_t, const double*, double*, double*);
  MpfrFn f1, f2;  // the references of the first and the second result
};

const std::vector<Entry>& entries() {
  static const std::vector<Entry> e = {
      {"_zamdSin", "dSin", 1, _zamdSin, nullptr, mpfr_sin, nullptr},
      {"_zamdSin_HA", "dSin", 1, _zamdSin_HA, nullptr, mpfr_sin, nullptr},
      {"_zamdSin_50", "dSin", 0, _zamdSin_50, nullptr, mpfr_sin, nullptr},
      {"_zamdSin_26", "dSin", 2, _zamdSin_26, nullptr, mpfr_sin, nullptr},
      {"_zamdCos", "dCos", 1, _zamdCos, nullptr, mpfr_cos, nullptr},
      {"_zamdCos_HA", "dCos", 1, _zamdCos_HA, nullptr, mpfr_cos, nullptr},
      {"_zamdCos_50", "dCos", 0, _zamdCos_50, nullptr, mpfr_cos, nullptr},
      {"_zamdCos_26", "dCos", 2, _zamdCos_26, nullptr, mpfr_cos, nullptr},
      {"_zamdSinCos", "dSinCos", 1, nullptr, _zamdSinCos, mpfr_sin, mpfr_cos},
      {"_zamdSinCos_HA", "dSinCos", 1, nullptr, _zamdSinCos_HA, mpfr_sin, mpfr_cos},
      {"_zamdSinCos_50", "dSinCos", 0, nullptr, _zamdSinCos_50, mpfr_sin, mpfr_cos},
      {"_zamdSinCos_26", "dSinCos", 2, nullptr, _zamdSinCos_26, mpfr_sin, mpfr_cos},
      {"_zamdTan", "dTan", 1, _zamdTan, nullptr, mpfr_tan, nullptr},
      {"_zamdTan_HA", "dTan", 1, _zamdTan_HA, nullptr, mpfr_tan, nullptr},
      {"_zamdTan_50", "dTan", 0, _zamdTan_50, nullptr, mpfr_tan, nullptr},
      {"_zamdTan_26", "dTan", 2, _zamdTan_26, nullptr, mpfr_tan, nullptr},
  };
  return e;
}

// Finite arguments from the bounds of the fast paths to the largest double:
// where the square of a remainder as large as the argument's last place
// overflows (from about 1.34e154) and below it.
const double kFinite[] = {
    16777217.0,  1.0e20,   -3.0e100, 1.3407807929942597e154, -1.0e155,  2.5e170,
    -3.7e200,    1.0e300,  1.3482698511467369e308, -DBL_MAX, DBL_MAX,
};

// Ordinary neighbours: results of moderate size, both signs.
std::vector<double> background(int32_t n) {
  std::vector<double> a(n);
  for (int32_t i = 0; i < n; ++i) a[i] = (i % 2 ? -1.0 : 1.0) * (0.375 + 0.07 * (i % 23));
  return a;
}

// Runs the entry with the flags cleared before; the flags after the call.
int run_flags(const Entry& e, const std::vector<double>& a, std::vector<double>& r1,
              std::vector<double>& r2) {
  const int32_t n = static_cast<int32_t>(a.size());
  r1.assign(a.size(), 0.0);
  r2.assign(a.size(), 0.0);
  std::feclearexcept(FE_ALL_EXCEPT);
  if (e.one != nullptr) {
    e.one(n, a.data(), r1.data());
  } else {
    e.two(n, a.data(), r1.data(), r2.data());
  }
  return std::fetestexcept(FE_ALL_EXCEPT);
}

std::string flag_names(int flags) {
  std::string s;
  if (flags & FE_INVALID) s += " invalid";
  if (flags & FE_OVERFLOW) s += " overflow";
  if (flags & FE_DIVBYZERO) s += " divide-by-zero";
  return s.empty() ? " none" : s;
}

// The error of one result by the measure the slot declares, against its bound.
void expect_within(const Entry& e, MpfrFn f, double x, double y, const std::string& where) {
  const DeclaredMeasure b = declared_measure(e.family, e.slot);
  ASSERT_FALSE(std::isnan(b.bound)) << e.family << " declares no bound for slot " << e.slot;
  double err = 0;
  switch (b.kind) {
    case DeclaredMeasure::kUlps:
      err = qor_test::ulp_error_unary(y, x, f);
      break;
    case DeclaredMeasure::kAbsolute:
      err = mpfr_abs_error(f, x, y);
      break;
    case DeclaredMeasure::kRelative:
      err = mpfr_rel_error(f, x, y);
      break;
  }
  EXPECT_LE(err, b.bound) << where << ": " << b.unit() << " of the result " << y << " of " << x;
}

const int32_t kLengths[] = {1, 4, 5, 16, 37};

TEST(LargeArgumentFlags, FiniteArgumentsRaiseNoInvalidOverflowOrDivideByZero) {
  ASSERT_EQ(_mm_getcsr() & ~0x3Fu, 0x1F80u) << "the control register must be at its default";
  for (const Entry& e : entries()) {
    for (double value : kFinite) {
      for (int32_t n : kLengths) {
        for (int32_t pos : {0, n / 2, n - 1}) {
          std::vector<double> a = background(n), r1, r2;
          a[pos] = value;
          const int flags = run_flags(e, a, r1, r2);
          const std::string where = std::string(e.name) + " n=" + std::to_string(n) + " pos " +
                                    std::to_string(pos) + " value " + std::to_string(value);
          EXPECT_EQ(flags & kIllegal, 0) << where << ": raised" << flag_names(flags & kIllegal);
          for (int32_t i = 0; i < n; ++i) {
            expect_within(e, e.f1, a[i], r1[i], where + " element " + std::to_string(i));
            if (e.two != nullptr) expect_within(e, e.f2, a[i], r2[i], where + " cosine " + std::to_string(i));
          }
        }
      }
    }
  }
}

// Infinities and NaNs, alone and beside a huge finite argument in the same
// block: the flags IEEE arithmetic raises for them stay.
TEST(LargeArgumentFlags, InfinitiesAndNaNsKeepTheirFlags) {
  ASSERT_EQ(_mm_getcsr() & ~0x3Fu, 0x1F80u) << "the control register must be at its default";
  struct Special {
    const char* what;
    double value;
    int expected;  // of the flags invalid, overflow, divide-by-zero
  };
  const Special specials[] = {
      {"+inf", std::numeric_limits<double>::infinity(), FE_INVALID},
      {"-inf", -std::numeric_limits<double>::infinity(), FE_INVALID},
      {"quiet NaN", std::bit_cast<double>(uint64_t{0x7FF8000000000000ull}), 0},
      {"signalling NaN", std::bit_cast<double>(uint64_t{0x7FF0000000000001ull}), FE_INVALID},
  };
  for (const Entry& e : entries()) {
    for (const Special& s : specials) {
      for (double neighbour : {0.0, 1.0e300}) {
        for (int32_t n : kLengths) {
          for (int32_t pos : {0, n / 2, n - 1}) {
            std::vector<double> a = background(n), r1, r2;
            if (neighbour != 0 && n > 1) a[(pos ^ 1) < n ? (pos ^ 1) : pos - 1] = neighbour;
            a[pos] = s.value;
            const int flags = run_flags(e, a, r1, r2);
            EXPECT_EQ(flags & kIllegal, s.expected)
                << e.name << " " << s.what << " n=" << n << " pos " << pos << " neighbour "
                << neighbour << ": raised" << flag_names(flags & kIllegal);
            EXPECT_TRUE(std::isnan(r1[pos])) << e.name << " " << s.what;
          }
        }
      }
    }
  }
}

}  // namespace
