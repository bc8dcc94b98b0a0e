// Double base-10 logarithm r[i] = log10 a[i].
//
// x = 2^E m is reduced against the nearest point c_j = 1 + j/512 by a table
// reciprocal, so that log10 x = E log10(2) + (table logarithm) + log10(1 + r)
// with r small:
//   enhanced performance: (rc, L) pairs and C1 r + C2 r^2, under the caller's
//     SSE settings;
//   high accuracy: reciprocals scaled by a0 = 111/256 (about log10(e)), so
//     that w = m rc - a0 and log10(1 + w/a0) = w + w P(w); m split so that the
//     reduction product is exact, two-part logarithms and log10(2),
//     compensated sum;
//   low accuracy: the processor's reciprocal estimate rounded to an integer R
//     indexes a 513-entry table; special elements go to an accurate scalar
//     routine with a 65-row table of the same a0-scaled form.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them. The high-accuracy
// kernel and its one-element routine are in dlog10_ha.cpp.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cfloat>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/dlog10_constants.h"
#include "vm/kernels/exp/dlog10_tables.h"
#include "vm/kernels/exp/log_parts.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::exp_tables;

using qor_vm::dlog10::k;

using qor_vm::log_parts::Reduced;
namespace logs = qor_vm::log_parts;

// ---- Enhanced performance ---------------------------------------------------------------
// Scaled: the argument was a subnormal multiplied by 2^52, and 52 log10(2)
// comes off the polynomial part.
template <bool Scaled, typename V>
inline V ep_formula(V x) {
  V m, e, rc, L;
  if constexpr (std::is_same_v<V, double>) {
    const Reduced<V> d = logs::reduce<true>(x);
    pair(tables::dlog10_ep_pairs, d.j, rc, L);
    m = d.m;
    e = d.e;
  } else {
    // The same row and e with the row's offset formed in the general
    // registers and e converted from the high words.
    const logs::RowReduced<V> d = logs::reduce_rows<true, 2>(x);
    logs::row_pair(tables::dlog10_ep_pairs, d.offset, 0, rc, L);
    m = d.m;
    e = d.e;
  }
  const V r = m * rc - 1.0;
  const V poly = k.ep_c1 * r + k.ep_c2 * (r * r);
  if constexpr (Scaled) return (e * k.log10_2 + L) + (poly - k.log10_two_52);
  return (e * k.log10_2 + L) + poly;
}

}  // namespace

// The enhanced-performance scalar path: computes r[index] and reports by itself.
extern "C" void qor_zam_kernel_dLog10_EP_callout(int32_t index, const double* a, double* r,
                                                 int32_t* status) {
  *status = logs::ep_element<ep_formula<true, double>, ep_formula<false, double>>(index, a, r, k.log10_two_52,
                                                                                 qor_vm::names::dLog10);
}

// ---- The accurate scalar routine of the low-accuracy kernel -------------------------------
extern "C" int32_t qor_zam_kernel_dLog10_LA_callout(const double* px, double* result) {
  return logs::scalar_routine(px, result, [](double x, int32_t adjust) {
    const logs::ScalarRow row = logs::scalar_row(x, adjust, tables::dlog10_scalar_rows, k.splitter);
    const double t = row.m_hi * row.rc - k.a0;  // exact
    const double d = row.rc * row.m_lo;
    const double w = t + d;
    const double* c = k.sc_c;
    const double p =
        c[0] + w * (c[1] + w * (c[2] + w * (c[3] + w * (c[4] + w * (c[5] + w * (c[6] + w * c[7]))))));
    return ((row.e * k.sc_log10_2_hi + row.hi) + t) +
           (t * p + (((row.e * k.sc_log10_2_lo + row.lo) + p * d) + d));
  });
}

namespace {

// ---- Low accuracy ------------------------------------------------------------------------------
template <typename V>
inline V la_formula(V x) {
  const logs::LaReduced<V> d = logs::la_reduce(x, k.la_split_index);
  const V r = d.r;
  const V r2 = r * r;
  const V t = qor_vm::lanes::row_field(tables::dlog10_la_values, d.offset, 0);
  const double* c = k.la_c;
  return ((c[0] * r + ((c[1] + c[2] * r) + (c[3] + c[4] * r) * r2) * r2) + t) + d.e * k.log10_2;
}

}  // namespace

// ---- Kernels ---------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dLog10_EP(int32_t n, const double* a, double* r) {
  logs::ep_kernel(n, a, r, [](D2 x) { return ep_formula<false>(x); },
                  qor_zam_kernel_dLog10_EP_callout);
}

// In dlog10_ha.cpp.
extern "C" void qor_zam_kernel_dLog10_HA(int32_t n, const double* a, double* r);

extern "C" void qor_zam_kernel_dLog10_LA(int32_t n, const double* a, double* r) {
  logs::la_kernel(n, a, r, 0.75, [](D2 x) { return la_formula(x); },
                  qor_zam_kernel_dLog10_LA_callout, qor_vm::names::dLog10);
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps, measured over the hard cases, random arguments and
// a search that climbed on the error from the largest ones (met within 2^-10 of 1), rounded
// up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 2.1}, {kHA, 0.586}, {kEP, 2.49e+09}};
// The intervals from the reductions. Enhanced performance: r = rc_j m - 1,
// m in [1, 2) within 1/1024 of 1 + j/512, over the rows in [-0x1.feff8p-11,
// 2^-10]. High accuracy: w = m rc_j - a0 over the same m, in [-0x1.ebbfep-12,
// 0x1.bcp-12]. Low accuracy: r = m 2^-10 R - 1 with R the integer nearest the
// reciprocal estimate (relative error below 1.5 2^-12) of m 2^-10, so
// |r| <= 2^-10 + 1.5 2^-12. The scalar routine: w = m rc_j - a0 with m within
// 1/128 of 1 + j/64, in [-0x1.3f2p-8, 0x1.4b44p-8].
constexpr Fit kFits[] = {
    {"ep: log10(1 + r) on r", {-0x1.feff8p-11, 0x1p-10}, 0x1.56p-22, Fit::kRelative, nullptr},
    {"ha: log10(1 + w/a0) on w", {-0x1.ebbfep-12, 0x1.bcp-12}, 0x1.afp-55, Fit::kRelative, nullptr},
    {"la: log10(1 + r) on r", {-0x1.6p-10, 0x1.6p-10}, 0x1.7ap-53, Fit::kRelative, nullptr},
    {"scalar: log10(1 + w/a0) on w", {-0x1.3f2p-8, 0x1.4b44p-8}, 0x1.7bp-61, Fit::kRelative, nullptr},
};
// The sweeps: every binade (the subnormals too), the two rows' sides of 1
// (j below and from 256 on) and the scalar routine's rows nearest 1.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{0x1p-1074, 0x1.fffffffffffffp+1023}, {}}, 3000, Sweep::kLogarithmic},
    {kAllSlots, {{0.5, 2.0}, {}}, 2000, Sweep::kLinear},
    {kAllSlots, {{0x1.f6p-1, 0x1.05p+0}, {}}, 1000, Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(d, Log10, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, Log10, UNARY, qor_zam_kernel_dLog10_LA, qor_zam_kernel_dLog10_HA,
              qor_zam_kernel_dLog10_EP, 14.63f, 15.86f, 10.85f)
