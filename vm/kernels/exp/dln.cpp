// Double natural logarithm r[i] = ln a[i].
//
// x = 2^E m is reduced against the nearest point c_j = 1 + j/512 by a table
// reciprocal rc_j, so that ln x = e' ln2 + L_j + ln(1 + r) with r = rc_j m - 1
// within about 2^-10 of zero (for j >= 256 the exponent e' is one more and
// L_j holds the matching -ln 2):
//   enhanced performance: (rc, L) pairs, r - r^2/2, runs under the caller's
//     SSE settings;
//   high accuracy: two-part logarithms, two-part ln 2, m split so that the
//     reduction product is exact, degree-5 polynomial, compensated sum;
//   low accuracy: the processor's reciprocal estimate rounded to an integer R
//     indexes a 513-entry table; special elements go to an accurate scalar
//     routine (65-row table and a degree-8 series), shared with log(1+x) and
//     the float logarithm.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/dln_tables.h"
#include "vm/kernels/exp/exp_scalars.h"
#include "vm/kernels/exp/log_parts.h"
#include "vm/shared/log/ln_tables.h"
#include "vm/shared/log/log_constants.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::exp_tables;

// ---- Constants ---------------------------------------------------------------------
struct DLnConstants {
  double ln2;                // one part (low accuracy)
  double ln2_hi, ln2_lo;     // two parts (enhanced performance uses hi only)
  // High accuracy, on r in [-2^-10, 2^-10]: ln(1 + r) = r + r P(r) with
  // P = (((C5 r + C4) r + C3) r + C2) r.
  double ha_c2, ha_c3, ha_c4, ha_c5;
  // Low accuracy, on r in about [-2^-9, 2^-9]: ln(1 + r) =
  // r + ((C5 r + C4) r^2 + (C3 r + C2)) r^2; the shared record's vector set,
  // relative error at most 0x1.851c6b01eb437p-49 (about 2.7e-15) on [-2^-9, 2^-9].
  double la_c2, la_c3, la_c4, la_c5;
  // Scalar routine, on d in [-5/512, 5/512] and on q within 2^-7 of zero:
  // ln(1 + d) = d + d^2 P(d), P = ((((((C8 d + C7) d + C6) d + C5) d + C4) d + C3) d + C2;
  // the shared record's scalar set, relative error at most 0x1.622d6fbc91e01p-63
  // (about 1.5e-19) on [-5/512, 5/512].
  double sc_c2, sc_c3, sc_c4, sc_c5, sc_c6, sc_c7, sc_c8;
  double ln_two_52;          // 52 ln 2
  double series_bound;       // 5/512
  double splitter;           // 2^21: m rounded to 31 fraction bits
  double la_split_index;     // R above it: the significand is below sqrt 2
  double inexact_marker;     // 2^-60
};

constexpr DLnConstants k{
    .ln2 = 0.6931471805599453,
    .ln2_hi = qor_vm::shared_log::kLog.ln2_hi,
    .ln2_lo = qor_vm::shared_log::kLog.ln2_lo,
    .ha_c2 = -0.49999999999995254,
    .ha_c3 = 0.3333333333332741,
    .ha_c4 = -0.2500001988694339,
    .ha_c5 = 0.2000001934420511,
    .la_c2 = qor_vm::shared_log::kLog.vector[1],
    .la_c3 = qor_vm::shared_log::kLog.vector[2],
    .la_c4 = qor_vm::shared_log::kLog.vector[3],
    .la_c5 = qor_vm::shared_log::kLog.vector[4],
    .sc_c2 = qor_vm::shared_log::kLog.scalar[1],
    .sc_c3 = qor_vm::shared_log::kLog.scalar[2],
    .sc_c4 = qor_vm::shared_log::kLog.scalar[3],
    .sc_c5 = qor_vm::shared_log::kLog.scalar[4],
    .sc_c6 = qor_vm::shared_log::kLog.scalar[5],
    .sc_c7 = qor_vm::shared_log::kLog.scalar[6],
    .sc_c8 = qor_vm::shared_log::kLog.scalar[7],
    .ln_two_52 = 36.04365338911715,
    .series_bound = 0.009765625,
    .splitter = 2097152.0,
    .la_split_index = 724.0,
    .inexact_marker = 0x1p-60,
};

using qor_vm::log_parts::Reduced;
namespace logs = qor_vm::log_parts;

// ---- Enhanced performance ---------------------------------------------------------------
// Scaled: the argument was a subnormal multiplied by 2^52, and 52 ln 2 comes
// off the polynomial part.
// At a power of two the arithmetic is exact (r = 0, e ln2_hi exact), though
// ln x is not unless x = 1. The one-element form (V = double) raises the
// inexact flag there by e + 2^-60, inexact exactly when e is not 0; the
// vector form does without it, which would cost its clean blocks an
// operation per vector.
template <bool Scaled, typename V>
inline V ep_formula(V x) {
  V m, e, rc, L;
  if constexpr (std::is_same_v<V, double>) {
    const Reduced<V> d = logs::reduce<true>(x);  // e' = E, or E + 1 for j >= 256
    pair_at<2>(tables::dln_ep_pairs, d.j, 0, rc, L);
    m = d.m;
    e = d.e;
  } else {
    // The same row and e' with the row's offset formed in the general
    // registers and e' converted from the high words.
    const logs::RowReduced<V> d = logs::reduce_rows<true, 2>(x);
    logs::row_pair(tables::dln_ep_pairs, d.offset, 0, rc, L);
    m = d.m;
    e = d.e;
  }
  const V r = rc * m - 1.0;
  V y;
  if constexpr (Scaled) {
    y = (e * k.ln2_hi + L) + ((r + (r * r) * -0.5) - k.ln_two_52);
  } else {
    y = (e * k.ln2_hi + L) + (r + (r * r) * -0.5);
  }
  if constexpr (std::is_same_v<V, double>) y = qor_vm::exp_walks::after(y, e + k.inexact_marker);
  return y;
}

}  // namespace

// The enhanced-performance scalar path: computes r[index] and reports by itself.
extern "C" void qor_zam_kernel_dLn_EP_callout(int32_t index, const double* a, double* r,
                                              int32_t* status) {
  *status = logs::ep_element<ep_formula<true, double>, ep_formula<false, double>>(index, a, r, k.ln_two_52,
                                                                                 qor_vm::names::dLn);
}

namespace {

// ---- High accuracy ----------------------------------------------------------------------
// Corrected: the argument was a subnormal multiplied by 2^52 and
// `correction` (52 ln 2) comes off the sum; otherwise correction is 0 and its
// subtraction, which leaves every value as it is under round to nearest (the
// kernel's rounding), is skipped.
template <bool Corrected = true, typename V>
inline V ha_formula(V x, double correction) {
  const logs::RowReduced<V> d = logs::reduce_rows<true, 4>(x);  // e' = E, or E + 1 for j >= 256
  const V mh = as_value<V>(bits(d.m) & 0xFFFFFFFF00000000ull);
  const V ml = d.m - mh;
  const V rc = logs::row_field(tables::dln_ha_rows, d.offset, 0);
  V lhi, llo;
  logs::row_pair(tables::dln_ha_rows, d.offset, 2, lhi, llo);
  const V t1 = d.e * k.ln2_hi + lhi;
  const V t2 = d.e * k.ln2_lo + llo;
  const V u = mh * rc - 1.0;  // exact: mh has 21 significant bits, rc 23
  const V v = ml * rc;
  const V r = v + u;
  V s = u + t1;
  // Near 1 the table logarithms vanish: v joins the leading sum instead.
  const auto near_one = t2 == 0.0;
  s = select(near_one, s + v, s);
  const V w = select(near_one, V{} * 0.0, v);
  const V p = (((k.ha_c5 * r + k.ha_c4) * r + k.ha_c3) * r + k.ha_c2) * r;
  if constexpr (Corrected) return ((((r * p) + t2) + w) - correction) + s;
  return (((r * p) + t2) + w) + s;
}

}  // namespace

// One element of the high-accuracy kernel; reports by itself.
extern "C" void qor_zam_kernel_dLn_HA_piece(int32_t index, const double* a, double* r) {
  logs::ha_element<ha_formula<true, double>>(index, a, r, k.ln_two_52, qor_vm::names::dLn);
}

// ---- The accurate scalar routine -------------------------------------------------------------
extern "C" int32_t qor_zam_kernel_dLn_LA_callout(const double* px, double* result) {
  return logs::scalar_routine(px, result, [](double x, int32_t adjust) {
    const auto series = [](double d) {
      return (((((k.sc_c8 * d + k.sc_c7) * d + k.sc_c6) * d + k.sc_c5) * d + k.sc_c4) * d +
              k.sc_c3) * d + k.sc_c2;
    };
    const double d = x - 1.0;
    if (__builtin_fabs(d) <= k.series_bound) return ((series(d) * d) * d) + d;
    const logs::ScalarRow row = logs::scalar_row(x, adjust, tables::dln_scalar_rows, k.splitter);
    const double u1 = row.m_hi * row.rc - 1.0;
    const double v = row.rc * row.m_lo;
    const double q = u1 + v;
    const double hi = (row.e * k.ln2_hi + row.hi) + u1;
    const double lo = (row.e * k.ln2_lo + row.lo) + v;
    return hi + (((series(q) * q) * q) + lo);
  });
}

namespace {

// ---- Low accuracy ------------------------------------------------------------------------------
template <typename V>
inline V la_formula(V x) {
  const logs::LaReduced<V> d = logs::la_reduce(x, k.la_split_index);
  const V r = d.r;
  const V r2 = r * r;
  const V t = qor_vm::lanes::row_field(qor_vm::shared_log::neg_ln_512_to_1024, d.offset, 0);
  return ((r + ((k.la_c5 * r + k.la_c4) * r2 + (k.la_c3 * r + k.la_c2)) * r2) + t) + d.e * k.ln2;
}

}  // namespace

// ---- Kernels ---------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dLn_EP(int32_t n, const double* a, double* r) {
  logs::ep_kernel(n, a, r, [](D2 x) { return ep_formula<false>(x); },
                  qor_zam_kernel_dLn_EP_callout);
}

extern "C" void qor_zam_kernel_dLn_HA(int32_t n, const double* a, double* r) {
  logs::ha_kernel(n, a, r, [](D2 x) { return ha_formula<false>(x, 0.0); }, qor_zam_kernel_dLn_HA_piece);
}

extern "C" void qor_zam_kernel_dLn_LA(int32_t n, const double* a, double* r) {
  logs::la_kernel(n, a, r, 1.0, [](D2 x) { return la_formula(x); },
                  qor_zam_kernel_dLn_LA_callout, qor_vm::names::dLn);
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps, measured over the hard cases, random arguments and
// a search that climbed on the error from the largest ones (met just below 1 + 2^-11 and
// 1 + 2^-10), rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 1.59}, {kHA, 0.584}, {kEP, 2.87e+09}};
// The polynomials: the shared record's two (low accuracy and the scalar
// routine), then the kernel's own. Enhanced performance and high accuracy
// take r = rc_j m - 1 with m in [1, 2) within 1/1024 of 1 + j/512: over the
// table's rows r lies in [-0x1.feff8p-11, 2^-10].
constexpr Fit kFits[] = {
    qor_vm::shared_log::kLogConstantsFits[0],
    qor_vm::shared_log::kLogConstantsFits[1],
    {"ep: ln(1 + r) on r", {-0x1.feff8p-11, 0x1p-10}, 0x1.56p-22, Fit::kRelative, nullptr},
    {"ha: ln(1 + r) on r", {-0x1.feff8p-11, 0x1p-10}, 0x1.57p-57, Fit::kRelative, nullptr},
};
// The sweeps: every binade (the subnormals too), the two rows' sides of 1
// (j below and from 256 on) and the scalar routine's series within 5/512 of 1.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{0x1p-1074, 0x1.fffffffffffffp+1023}, {}}, 3000, Sweep::kLogarithmic},
    {kAllSlots, {{0.5, 2.0}, {}}, 2000, Sweep::kLinear},
    {kAllSlots, {{0x1.f6p-1, 0x1.05p+0}, {}}, 1000, Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(d, Ln, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, Ln, UNARY, qor_zam_kernel_dLn_LA, qor_zam_kernel_dLn_HA, qor_zam_kernel_dLn_EP,
              14.2f, 15.46f, 10.68f)
