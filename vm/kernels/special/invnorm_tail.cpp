// Tail cores of the inverse normal distribution and the inverse
// complementary error function: Phi^-1(p) and erfc^-1(x) for the tiny
// arguments below the central polynomials.
//
// L = -ln(2p) (resp. -ln x) in double-double: the significand m times a
// reciprocal r_k from the 256-entry table is 1 + s, |s| < 2^-9, and
// ln(1 + s) is s plus a degree-6 polynomial; -ln r_k and e ln 2 come as head
// and tail. Then t = 1/sqrt(L) with one Newton correction, carried as
// y_h + c, and the result is -sqrt(L) P_j(t - j/128) with P_j the degree-12
// row of t's 1/128-wide interval, both factors carried as head and tail, so
// that the final rounding dominates the error (within about half an ulp).
//
// Heads are made by head(v) = v K1 - v K with K = 1.5 2^36: about 17
// significant bits, so that products of two heads are exact.
#include <emmintrin.h>

#include <cstdint>

#include "qor_export.h"
#include "vm/kernels/special/invnorm_tail_tables.h"
#include "vm/kernels/special/special.h"
#include "vm/kernels/special/special_lanes.h"
#include "vm/kernels/special/tail_log.h"

namespace {

using qor_vm::lanes::bits;
using qor_vm::lanes::from_bits;
namespace tables = qor_vm::special_tables;

namespace tail_log = qor_vm::special::tail_log;
using namespace qor_vm::special::tail_log;

// Rows 4 to 31 of the 32-row tables are the ones any argument can reach; the
// clamp keeps the read inside the table also for arguments outside the
// routines' domain (zero, one, NaN), whose value has no meaning.
inline int32_t row_index(double y_h) {
  int32_t j = _mm_cvttsd_si32(_mm_set_sd(128.0 * y_h));  // NaN gives INT32_MIN
  if (j < 4) j = 4;
  if (j > 31) j = 31;
  return j;
}

double tail(const double* argument, int32_t bias, const double* poly) {
  double p = _mm_cvtsd_f64(_mm_load_pd(argument));
  uint64_t pattern = bits(p);
  uint32_t H = static_cast<uint32_t>(pattern >> 32);
  if (H < 0x00100000u) {
    // Subnormal: the OR with 1.0's exponent, minus 1, is p 2^1022 exactly.
    p = from_bits(pattern | uint64_t{0x3FF0000000000000}) - 1.0;
    bias -= 1022;
    pattern = bits(p);
    H = static_cast<uint32_t>(pattern >> 32);
  }
  // ln of the significand m from r_k m = 1 + s.
  const double m =
      from_bits((pattern & uint64_t{0x000FFFFFFFFFFFFF}) | uint64_t{0x3FF0000000000000});
  const double m_h = head(m);
  const double m_l = m - m_h;
  const double e = static_cast<double>(static_cast<int32_t>(H >> 20) + bias);
  const Entry t = entry((H >> 12) & 0xFFu);
  const double s_h = m_h * t.r - 1.0;
  const double s_l = m_l * t.r;
  const double s = s_h + s_l;
  const double A = (t.T_hi + e * tail_log::k.ln2_hi) + s_h;
  const double q = series_rest(s);
  const double D = (t.T_lo + e * tail_log::k.ln2_lo) + (s_l + q);
  // L = L_h + L_l = -ln(2p) (resp. -ln x).
  const double A_h = head(A);
  const double L_h = -A_h;
  const double L_l = -((A - A_h) + D);
  const double L = L_h + L_l;
  // t = 1/sqrt(L) = y_h + c after one Newton step. The square root is the
  // instruction alone: outside the domain L may be negative, and the C
  // library's sqrt, which the compiler calls for a NaN result, would set errno.
  const double y = 1.0 / _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(L)));
  const double y_h = head(y);
  const double y_l = y - y_h;
  const double c =
      y_l +
      (((1.0 - (y_h * y_h) * L_h) - ((y_h * y_h) * L_l + (y_h * y_l + y_l * y) * L)) * y) * 0.5;
  // -sqrt(L) = -L t = S1 + S2.
  const double S1 = -(y_h * L_h);
  const double S2 = -(y_h * L_l + c * L);
  const double S = S1 + S2;
  // The row polynomial at u = t - j/128, its constant and linear terms as head and tail.
  const int32_t j = row_index(y_h);
  const double* C = poly + 16 * j;
  const double u_h = y_h + static_cast<double>(j) * -0.0078125;
  const double u = u_h + c;
  const double Q = C[13] + (C[14] * u_h + (C[14] * c + C[0]));
  const double Q_h = head(Q);
  const double u2 = u * u;
  const double u4 = u2 * u2;
  const double u8 = u4 * u4;
  const double lower = ((C[8] * u + C[7]) * u2 + (C[6] * u + C[5])) * u4 +
                       ((C[4] * u + C[3]) * u2 + (C[2] * u + C[1]));
  const double upper = ((C[12] * u + C[11]) * u2 + (C[10] * u + C[9])) * u8;
  const double w = (upper + lower) * u;
  const double R = (((C[13] - Q_h) + C[14] * u_h) + (C[14] * c + C[0])) + w;
  return Q_h * S1 + (Q_h * S2 + R * S);
}

}  // namespace

// The exponent is counted one higher, so that the logarithm is that of 2p.
extern "C" double qor_zam_kernel_CdfNormInvTail(const double* p) {
  return tail(p, -1022, tables::cdfnorminv_tail_poly);
}

extern "C" QOR_EXPORT double qor_zam_kernel_ErfcInvTail(const double* p) {
  return tail(p, -1023, tables::erfcinv_tail_poly);
}
