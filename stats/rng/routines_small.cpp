// Scalar routines for single values, where a vector-math call would cost
// more: floor and the natural logarithm in double and float (the square
// root is in routines_sqrt.cpp). None reads the vector-math mode, reports an
// error or touches the floating-point control register.
//
// The logarithm reduces x = 2^k m, 1 <= m < 2, with a reciprocal r_j of
// 1 + j/64 exact to 12 bits: ln x = k ln 2 - ln r_j + ln(m r_j), where
// u = m r_j - 1 is small (|u| < 2^-7) and formed exactly enough by splitting
// m into 31 leading bits (whose product with r_j is exact) and the rest. The
// polynomial in u is a tuned series of ln(1 + u). Near x = 1 the rest's
// product joins the high sum, so that the result keeps its relative accuracy.
#include <bit>
#include <cstdint>
#include <limits>

#include "qor_rng.h"
#include "stats/rng/routines_ln_tables.h"

namespace {

struct LnConstants {
  double index_shifter = 4398046511103.0073;  // 2^42 - 2033/2048
  double ln2_hi = 0.6931471805598903;
  double ln2_lo = 5.497923018708371e-14;
  double a2 = -0.5000000000000031, a3 = 0.33333333333333787, a4 = -0.24999999959276006;
  double a5 = 0.1999999994995557, a6 = -0.1666800146149218, a7 = 0.1428709072311373;
  double ln_zero = -744.4400719213812;  // ln 2^-1074
  double subnormal_scale = 4503599627370496.0;  // 2^52
};
constexpr LnConstants kLn{};

struct FloorConstants {
  double shifter = 6755399441055744.0;  // 1.5 * 2^52
  double minus_one = -1.0;
  double minus_half = -0.5;
};
constexpr FloorConstants kFloor{};

constexpr uint64_t kSignificand = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t kExponentOfOne = 0x3FF0000000000000ull;
constexpr uint64_t kLow21 = (1ull << 21) - 1;

double log_positive(double x) {
  uint64_t bits = std::bit_cast<uint64_t>(x);
  int32_t e = static_cast<int32_t>(bits >> 52);
  int32_t d = 0;
  if (e == 0) {
    if (bits == 0) return kLn.ln_zero;
    x *= kLn.subnormal_scale;
    bits = std::bit_cast<uint64_t>(x);
    e = static_cast<int32_t>(bits >> 52);
    d = -52;
  }
  const double m = std::bit_cast<double>((bits & kSignificand) | kExponentOfOne);
  const int32_t j = static_cast<int32_t>((std::bit_cast<uint64_t>(m + kLn.index_shifter) >> 4) & 0x7F);
  const double m_hi = std::bit_cast<double>(std::bit_cast<uint64_t>(m) & ~kLow21);
  const double m_lo = m - m_hi;
  const double r = qor_rng::ln_tables::reciprocal[j];
  const double h = m_hi * r - 1.0;
  const double tail = m_lo * r;
  const double u = tail + h;
  const int32_t k = (e - 1) - 1022 + d;
  const double kd = static_cast<double>(k);
  const bool near = 16 * j + 1024 * k == 0;
  const double high = ((qor_rng::ln_tables::minus_log[2 * j] + h) + kd * kLn.ln2_hi) + (near ? tail : 0.0);
  const double low = (qor_rng::ln_tables::minus_log[2 * j + 1] + kd * kLn.ln2_lo) + (near ? 0.0 : tail);
  const double u2 = u * u;
  const double u5 = (u2 * u2) * u;
  const double p5 = u5 * ((kLn.a7 * u + kLn.a6) * u + kLn.a5);
  const double p2 = u2 * ((kLn.a4 * u + kLn.a3) * u + kLn.a2);
  return ((p5 + p2) + low) + high;
}

// The float logarithm is the double one of the same argument, rounded.
template <typename Real>
Real ln(Real x) {
  if constexpr (sizeof(Real) == sizeof(float)) {
    return static_cast<float>(ln(static_cast<double>(x)));
  } else {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    if (bits >> 63 != 0) {
      // -0 as +0; negative numbers and NaN with the sign bit give NaN.
      if (bits << 1 == 0) return kLn.ln_zero;
      return x != x ? x + x : std::numeric_limits<double>::quiet_NaN();
    }
    if (bits >> 52 == 0x7FF) return x + x;  // +inf, NaN
    return log_positive(x);
  }
}

}  // namespace

extern "C" {

QOR_API double __joxdFloor(double x) {
  const uint32_t magnitude = static_cast<uint32_t>(std::bit_cast<uint64_t>(x) >> 48) & 0x7FFF;
  if (magnitude < 0x3FF0) {  // |x| < 1
    if (std::bit_cast<uint64_t>(x) >> 63 == 0) return 0.0;
    return x == 0.0 ? x : kFloor.minus_one;
  }
  if (magnitude < 0x4320) {  // |x| < 2^51: round in the current mode, then correct
    const double y = (x + kFloor.shifter) - kFloor.shifter;
    return x < y ? y + kFloor.minus_one : y + 0.0;
  }
  if (magnitude < 0x4330 && (std::bit_cast<uint64_t>(x) & 1) != 0) return x + kFloor.minus_half;
  if (x != x) return x + x;
  return x;
}

}  // extern "C"

#define QOR_RNG_IN_routines_small(...) __VA_ARGS__
#include "stats/rng/twins.h"
