// Reduction of one large double modulo pi/2: x = N pi/2 + r[0] + r[1], N the
// integer nearest to x/(pi/2), N mod 4 returned.
//
// Three regimes by the biased exponent e of |x|:
//   e <= 1045 (|x| < 2^23): N from |x| 4/pi, then the even multiple k = 2N of
//     pi/4 subtracted with pi/4 in four parts, each short enough that k times
//     it is exact;
//   1046 <= e <= 1052 (|x| < 2^30): the same with five shorter parts;
//   e >= 1053: |x| 4/pi formed, modulo 8, from sixteen products of |x| (split
//     in two) with the 25-bit digits of 2/pi picked by the exponent; the
//     fraction around the even integer k is carried with its error terms and
//     multiplied by pi/4 in two parts.
// |x| is reduced and the sign of x applied to the remainder and to N. Every
// step is one double operation rounded to nearest, in the order written.
#include <cmath>
#include <cstdint>

#include "vm/kernels/exp/lanes.h"
#include "vm/kernels/trig/trig.h"
#include "vm/kernels/trig/trig_reduce_tables.h"

namespace {

using qor_vm::lanes::bits;
using qor_vm::lanes::from_bits;

struct ReduceConstants {
  double four_over_pi;
  double c1, c2, c3, c4;      // pi/4 in four parts (27, 28, 27, 48 bits)
  double d1, d2, d3, d4, d5;  // pi/4 in five parts (20, 21, 20, 20, 50 bits)
  double p1, p2;              // pi/4 in two parts for the digit regime (23, 53 bits)
  double splitter;            // 1.5 2^26: rounds to about 26 significant bits
};

constexpr ReduceConstants k{
    .four_over_pi = 1.2732395447351628,
    .c1 = 0.78539816290140152,
    .c2 = 4.9604679044912281e-10,
    .c3 = -6.088525906594782e-19,
    .c4 = 1.7607799325916001e-27,
    .d1 = 0.78539752960205078,
    .d2 = 6.3379548009834252e-07,
    .d3 = -8.2569910110630307e-14,
    .d4 = -6.675151087907452e-20,
    .d5 = 8.2231284681621288e-27,
    .p1 = 0.78539812564849854,
    .p2 = 3.7748949774459412e-08,
    .splitter = 100663296.0,
};

constexpr uint64_t kAbsMask = 0x7FFFFFFFFFFFFFFFull;

// W + addend with its rounding error added into the running error term.
inline void accumulate(double& w, double addend, double& error) {
  const double sum = w + addend;
  error = ((w - sum) + addend) + error;
  w = sum;
}

// Regimes 1 and 2: the remainder H + L of a - k pi/4 and n = k/2.
inline int64_t reduce_by_parts(double a, uint32_t e, double& high, double& low) {
  const double y = a * k.four_over_pi;
  const double f = std::floor(y);  // exact: y < 2^31
  const auto whole = static_cast<int64_t>(f);
  const double m = (whole & 1) != 0 ? f + 1.0 : f;  // the even multiple k
  if (e <= 1045) {
    const double A = a - m * k.c1;
    const double B = A - m * k.c2;
    const double t = (A - B) - m * k.c2;
    const double H = B - m * k.c3;
    const double u = (B - H) - m * k.c3;
    high = H;
    low = (t + u) - m * k.c4;
  } else {
    const double A = a - m * k.d1;
    const double B = A - m * k.d2;
    const double t1 = (A - B) - m * k.d2;
    const double G = B - m * k.d3;
    const double t2 = (B - G) - m * k.d3;
    const double E = t1 + t2;
    const double K = G + E;
    const double e2 = (G - K) + E;
    const double H = K - m * k.d4;
    const double t3 = (K - H) - m * k.d4;
    high = H;
    low = (e2 + t3) - m * k.d5;
  }
  return (whole + 1) >> 1;
}

// Regime 3: the remainder hi + lo in units of 1 (already times pi/4) and n.
inline int64_t reduce_by_digits(uint64_t abs_bits, uint32_t e, double& hi_out, double& lo_out) {
  const double X = from_bits(abs_bits - (uint64_t{200} << 52));
  const double Xhi = from_bits(bits(X) & ~((uint64_t{1} << 27) - 1));
  const double Xlo = X - Xhi;
  const int32_t j = static_cast<int32_t>(((e - 1052) * 83886u) >> 21);
  const int32_t d = static_cast<int32_t>(e) - 1052 - 25 * j;
  const double* T = qor_vm::trig_tables::ZamTrigTwoOverPiChunks + j;
  double lo[8], hi[9];
  for (int m = 0; m < 8; ++m) lo[m] = Xlo * T[m];
  for (int m = 1; m <= 8; ++m) hi[m] = Xhi * T[m];

  // The leading whole part, a multiple of 8, dropped.
  const double s = lo[0] + hi[1];
  const double e1 = (lo[0] - s) + hi[1];
  const double M = from_bits(bits(s + e1) & ~((uint64_t{1} << (38 - d)) - 1));
  const double A0 = s - M;
  const double S1 = A0 + lo[1];
  const double e2 = (A0 - S1) + lo[1];
  const double S2 = S1 + hi[2];
  const double e3 = (S1 - S2) + hi[2];
  double Ec = e3 + (e2 + e1);

  // The integer part and the fraction W around the even integer k.
  const double V = ((S2 + Ec) + lo[2]) + hi[3];
  const auto I = static_cast<int64_t>(V);  // truncation: V is positive
  double W = S2 - static_cast<double>(I);
  const double sum = W + Ec;
  Ec = (W - sum) + Ec;
  W = sum;
  if ((I & 1) != 0) W = W - 1.0;
  accumulate(W, lo[2], Ec);
  accumulate(W, hi[3], Ec);
  accumulate(W, lo[3], Ec);
  accumulate(W, hi[4], Ec);
  accumulate(W, lo[4], Ec);
  accumulate(W, hi[5], Ec);
  accumulate(W, lo[5] + hi[6], Ec);
  accumulate(W, lo[6] + hi[7], Ec);
  const double Wp = W;
  const double Q = lo[7] + hi[8];
  W = Wp + Q;

  // W (in [-1, 1)) times pi/4, with W split so that its head times P1 is exact.
  const double h = (W + W * k.splitter) - W * k.splitter;
  const double ell = ((Wp - h) + Q) + Ec;
  hi_out = h * k.p1;
  lo_out = k.p1 * ell + (ell + h) * k.p2;
  return (I + 1) >> 1;
}

}  // namespace

extern "C" int32_t qor_zam_kernel_TrigReduceLarge(double x, double* r) {
  const uint64_t abs_bits = bits(x) & kAbsMask;
  const bool negative = (bits(x) >> 63) != 0;
  const auto e = static_cast<uint32_t>(abs_bits >> 52);
  int64_t n;
  if (e <= 1052) {
    double H, L;
    n = reduce_by_parts(from_bits(abs_bits), e, H, L);
    const double h = negative ? -H : H;
    const double l = negative ? -L : L;
    r[0] = h + l;
    r[1] = (h - r[0]) + l;
  } else {
    double hi, lo;
    n = reduce_by_digits(abs_bits, e, hi, lo);
    const double sum = hi + lo;
    const double tail = (hi - sum) + lo;
    r[0] = negative ? -sum : sum;
    r[1] = negative ? -tail : tail;
  }
  return static_cast<int32_t>((negative ? -n : n) & 3);
}
