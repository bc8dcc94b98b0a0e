// The high-accuracy double powers, with an exponent array and with a scalar
// exponent, take the general path of calls of 8 elements and more by a walk
// of their own (blocks of eight from the start of the arrays, then single
// elements); shorter calls keep the short kernel. These calls cross that
// switch and the block edges: every length from 1 to 40, 47, 48, 63, 64, 65
// and 1000, an element that leaves the vector path placed in the first
// block, the block after it, the last whole block and the last elements;
// apart, in place on the bases and (array exponent) on the exponents, at
// four alignments, with denormals kept and flushed. Every finite result is
// checked against MPFR within the declared bound (exact values, zeros,
// infinities and NaN exactly), and the domain cases, and nothing else, are
// reported, at their own indices.
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/pow/pow_test_support.h"

namespace {

using namespace vmtest;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kScalarExponent = 2.5;
constexpr int kLongest = 1000;

// An element placed in a call: its base and (with an exponent array) its
// exponent.
struct Placed {
  const char* what;
  double x, y;
};
const Placed kPlaced[] = {
    {"none", 1.0, 1.0},
    {"zero base", 0.0, 3.0},
    {"negative zero base, negative odd exponent", -0.0, -3.0},
    {"subnormal base", 1e-310, 0.5},
    {"smallest normal base", 0x1p-1022, 0.25},
    {"negative base, odd exponent", -2.0, 3.0},
    {"negative base, fractional exponent", -2.0, 0.5},
    {"infinite base", kInf, 2.0},
    {"NaN base", kNaN, 2.0},
    {"infinite exponent", 0.5, kInf},
    {"negative infinite exponent", 0.5, -kInf},
    {"infinite exponent, base above 1", 3.0, kInf},
    {"NaN exponent", 2.0, kNaN},
    {"signalling NaN exponent", 2.0, std::numeric_limits<double>::signaling_NaN()},
    {"exponent 2^1017", 1.0000001, 0x1p1017},
    {"product beyond the bound", 1.001, 700000.0},
    {"overflow", 2.0, 1030.0},
    {"underflow to a subnormal", 0.5, 1060.0},
    {"subnormal exponent", 1.5, 1e-310},
};
// With the scalar exponent 2.5: the bases of the cases above that fit it.
const Placed kPlacedBases[] = {
    {"none", 1.0, kScalarExponent},
    {"zero base", 0.0, kScalarExponent},
    {"subnormal base", 1e-310, kScalarExponent},
    {"negative base", -2.0, kScalarExponent},
    {"infinite base", kInf, kScalarExponent},
    {"NaN base", kNaN, kScalarExponent},
    {"product beyond the bound", 0x1p409, kScalarExponent},
    {"overflow", 0x1p410, kScalarExponent},
};

std::set<int> places(int n) {
  std::set<int> at;
  for (int p : {0, 3, 7, 8, 9, 15, 16, n / 2, n - 9, n - 8, n - 7, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

// The ordinary elements, the same in every call, with their exact powers
// as a head and a tail from MPFR (computed once).
struct Ordinary {
  std::vector<double> x, y, hi, lo;
};
void reference(double x, double y, double& hi, double& lo) {
  mpfr_t mx, my, mr, md;
  mpfr_inits2(200, mx, my, mr, md, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(mx, x, MPFR_RNDN);
  mpfr_set_d(my, y, MPFR_RNDN);
  mpfr_pow(mr, mx, my, MPFR_RNDN);
  hi = mpfr_get_d(mr, MPFR_RNDN);
  mpfr_sub_d(md, mr, hi, MPFR_RNDN);
  lo = mpfr_get_d(md, MPFR_RNDN);
  mpfr_clears(mx, my, mr, md, static_cast<mpfr_ptr>(nullptr));
}
// Exponent array: bases from 1/4 to 4 and exponents to +-40; scalar
// exponent: bases to 2^+-400, products b*log2 x to +-1000.
Ordinary make_ordinary(bool scalar) {
  Ordinary o;
  std::mt19937_64 rng(scalar ? 20270103 : 20270102);
  std::uniform_real_distribution<double> base(0.25, 4.0), exponent(-40.0, 40.0), log_base(-400.0, 400.0);
  for (int i = 0; i < kLongest; ++i) {
    o.x.push_back(scalar ? std::exp2(log_base(rng)) : base(rng));
    o.y.push_back(scalar ? kScalarExponent : exponent(rng));
    double hi, lo;
    reference(o.x.back(), o.y.back(), hi, lo);
    o.hi.push_back(hi);
    o.lo.push_back(lo);
  }
  return o;
}
const Ordinary& ordinary(bool scalar) {
  static const Ordinary sets[2] = {make_ordinary(false), make_ordinary(true)};
  return sets[scalar ? 1 : 0];
}

// The error of got in ulps of the exact power hi + lo (a normal number).
double ulps_from(double got, double hi, double lo) {
  const double ulp = std::ldexp(1.0, std::ilogb(hi) - 52);
  return std::fabs((got - hi) - lo) / ulp;
}

// The expected result of x^y where the bound does not apply (NaN for NaN);
// false where the result is checked against MPFR within the bound.
bool exact_result(double x, double y, double& expected) {
  if (x == 1.0 || y == 0.0) {
    expected = 1.0;
    return true;
  }
  if (std::isnan(x) || std::isnan(y) || (x < 0.0 && y != std::floor(y))) {
    expected = kNaN;
    return true;
  }
  if (x == 0.0 || std::isinf(x) || std::isinf(y) || x == -2.0 || std::isinf(std::pow(x, y))) {
    expected = std::pow(x, y);
    return true;
  }
  return false;
}

enum class Where { Apart, OnBases, OnExponents };

void check_call(bool scalar, int n, int place, const Placed& s, int offset, Where where_to,
                uint32_t denormals) {
  const char* family = scalar ? "dPowx" : "dPow";
  const double bound = declared_ulps(family, ZAM_SLOT_HA);
  const Ordinary& o = ordinary(scalar);
  std::vector<double> x(o.x.begin(), o.x.begin() + n), y(o.y.begin(), o.y.begin() + n);
  if (place >= 0) {
    x[place] = s.x;
    if (!scalar) y[place] = s.y;
  }
  const bool flushing = denormals == ZAM_DENORMALS_FLUSH;
  std::vector<double> in(n + 4), out(n + 4, 7.0), ys(n + 4);
  for (int i = 0; i < n; ++i) {
    in[offset + i] = x[i];
    ys[offset + i] = y[i];
  }
  double* r = (where_to == Where::OnBases ? in.data() : where_to == Where::OnExponents ? ys.data() : out.data()) +
              offset;
  Recording rec(denormals);
  if (scalar) qor_zam_kernel_dPowx_ttab[ZAM_SLOT_HA](n, in.data() + offset, kScalarExponent, r);
  else qor_zam_kernel_dPow_ttab[ZAM_SLOT_HA](n, in.data() + offset, ys.data() + offset, r);
  const std::string where = std::string(family) + " n=" + std::to_string(n) + " " + s.what + " at " +
                            std::to_string(place) + " offset " + std::to_string(offset) +
                            (where_to == Where::OnBases       ? " in place on the bases"
                             : where_to == Where::OnExponents ? " in place on the exponents"
                                                              : "") +
                            (flushing ? " flushing" : "");
  std::vector<int> domain;
  for (int i = 0; i < n; ++i) {
    double xi = x[i], yi = y[i];
    if (flushing && xi != 0.0 && std::fabs(xi) < 0x1p-1022) xi = std::copysign(0.0, xi);
    if (flushing && yi != 0.0 && std::fabs(yi) < 0x1p-1022) yi = std::copysign(0.0, yi);
    if ((xi < 0.0 && yi != std::floor(yi) && !std::isnan(yi)) || (xi == 0.0 && yi < 0.0))
      domain.push_back(i);
    double expected;
    if (exact_result(xi, yi, expected)) {
      if (std::isnan(expected)) EXPECT_TRUE(std::isnan(r[i])) << where << ": element " << i;
      else EXPECT_EQ(pow_test::bits(r[i]), pow_test::bits(expected)) << where << ": element " << i;
    } else if (i != place) {
      EXPECT_LE(ulps_from(r[i], o.hi[i], o.lo[i]), bound)
          << where << ": element " << i << " x=" << xi << " y=" << yi << " r=" << r[i];
    } else {
      double exact = qor_test::ulp_error_binary(r[i], xi, yi, mpfr_pow);
      if (flushing && std::fabs(std::pow(xi, yi)) < 0x1p-1022) {
        // A result in the subnormal range is flushed to a zero.
        EXPECT_EQ(r[i], 0.0) << where << ": element " << i;
        continue;
      }
      EXPECT_LE(exact, bound) << where << ": element " << i << " x=" << xi << " y=" << yi << " r=" << r[i];
    }
  }
  ASSERT_EQ(reports().size(), domain.size()) << where;
  for (size_t k = 0; k < domain.size(); ++k) {
    EXPECT_EQ(reports()[k].index, domain[k]) << where;
    EXPECT_EQ(reports()[k].status, ZAM_STATUS_ERRDOM) << where;
  }
}

void lengths_across_the_switch(bool scalar) {
  std::vector<int> lengths;
  for (int n = 1; n <= 40; ++n) lengths.push_back(n);
  for (int n : {47, 48, 63, 64, 65, kLongest}) lengths.push_back(n);
  const std::vector<Placed> placed = scalar ? std::vector<Placed>(std::begin(kPlacedBases), std::end(kPlacedBases))
                                            : std::vector<Placed>(std::begin(kPlaced), std::end(kPlaced));
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    for (int n : lengths) {
      for (const Placed& s : placed) {
        const std::set<int> at = std::string(s.what) == "none" ? std::set<int>{-1} : places(n);
        for (int place : at) {
          for (int offset = 0; offset < 4; ++offset) {
            check_call(scalar, n, place, s, offset, Where::Apart, denormals);
            check_call(scalar, n, place, s, offset, Where::OnBases, denormals);
            if (!scalar) check_call(scalar, n, place, s, offset, Where::OnExponents, denormals);
          }
        }
      }
    }
  }
}

TEST(DPowLongCalls, HighAccuracyLengthsAcrossTheSwitchWithElementsOffThePathPlaced) {
  lengths_across_the_switch(false);
}

TEST(DPowxLongCalls, HighAccuracyLengthsAcrossTheSwitchWithElementsOffThePathPlaced) {
  lengths_across_the_switch(true);
}

}  // namespace
