// Float inverse normal distribution r[i] = Phi^-1(a[i]).
//
// The double kernels' scheme in float arithmetic: q = 2 min(p, 1 - p)
// (exact) picks one of eight (low and high accuracy) or sixteen (enhanced
// performance) intervals per binade of q, the interval's polynomial in the
// position z of q approximates G(q) = Phi^-1(q/2)/(q - 1), and the result is
// (2p - 1) G_k(z).
//   low accuracy: cubic on 192 intervals;
//   high accuracy: degree 5, constant term as a float head and tail, linear
//     term as a 12-bit head and tail, the product with 2p - 1 split;
//   enhanced performance: linear on 384 intervals.
// Positive p below 2^-25 go to the double tail core. No mode is read and
// MXCSR is left as the caller set it.
// The vectors of a block are independent: scheduling before register
// allocation interleaves their chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/special/inverse_special.h"
#include "vm/kernels/special/invnorm_tail_tables.h"
#include "vm/kernels/special/lanewise_kernel.h"
#include "vm/kernels/special/scdfnorminv_tables.h"
#include "vm/kernels/special/special.h"
#include "vm/kernels/special/special_lanes.h"

extern "C" int32_t qor_zam_kernel_sCdfNormInv_callout(const float* a, float* r);

namespace {

using namespace qor_vm::special;
namespace tables = qor_vm::special_tables;

enum class Accuracy { Low, High, Enhanced };

// p in [2^-25, 1): encodings 0x33000000 .. 0x3F7FFFFF as signed integers.
// Other lanes are computed on a stand-in and discarded; q = 1 takes row 0 at
// z = 0.
template <Accuracy A>
inline uint32_t vector_step(F4 p, F4& result) {
  const I4 b = as_signed(bits(p));
  const I4 inside = (b >= 0x33000000) & (b <= 0x3F7FFFFF);
  p = choose(inside, p, splat4(0.25f));
  const F4 twice = p + p;
  const F4 q = choose(p < 0.5f, twice, 2.0f - twice);
  const F4 w = twice - 1.0f;
  const U4 one = as_unsigned(q == 1.0f);
  const U4 qb = bits(q);
  if constexpr (A == Accuracy::Enhanced) {
    const U4 k = (0x7EFu - (qb >> 19)) & ~one;
    const F4 z = from_bits(bits(from_bits((qb & 0x7FFFFu) | 0x3F800000u) - 1.03125f) & ~one);
    F4 c0, c1;
    columns2(rows_of<2>(tables::scdfnorminv_ep, k), 0, c0, c1);
    result = (c1 * z + c0) * w;
  } else {
    const U4 k = (0x3F7u - (qb >> 20)) & ~one;
    const F4 z = from_bits(bits(from_bits((qb & 0xFFFFFu) | 0x3F800000u) - 1.0625f) & ~one);
    if constexpr (A == Accuracy::Low) {
      F4 c0, c1, c2, c3;
      columns4(rows_of<4>(tables::scdfnorminv_la, k), 0, c0, c1, c2, c3);
      result = (((c3 * z + c2) * z + c1) * z + c0) * w;
    } else {
      const Rows4 rows = rows_of<8>(tables::scdfnorminv_ha, k);
      F4 s0, s1, s2, s3, s4, s5, A6, B7;
      columns4(rows, 0, s0, s1, s2, s3);
      columns4(rows, 4, s4, s5, A6, B7);
      const F4 w_h = clear_low(w, kHead12);
      const F4 w_l = twice - (w_h + 1.0f);
      const F4 z_h = clear_low(z, kHead12);
      const F4 z_l = z - z_h;
      const F4 T = ((((s5 * z + s4) * z + s3) * z + s2) * z + s1) * z + s0;
      const F4 U = T + B7 * z_l;
      const F4 S = clear_low((U + B7 * z_h) + A6, kHead12);
      const F4 V = ((A6 - S) + B7 * z_h) + U;
      result = S * w_h + (S * w_l + V * w);
    }
  }
  return lane_mask(~inside) & 15u;
}

template <Accuracy A, int32_t Big>
void kernel(int32_t n, const float* a, float* r) {
  lanewise_kernel_paired<qor_vm::Settings::kNone, qor_vm::EmptyCall::kBeforeSettings, HalvingWalk<Big>,
                         F4, 4>(
      n, a, r, each_vector<F4>([](F4 x, F4& y) { return vector_step<A>(x, y); }),
      qor_vm::settle::through_reporter_in_place<float>(
          qor_zam_kernel_sCdfNormInv_callout, a, r, qor_vm::names::sCdfNormInv));
}

}  // namespace

// ---- The scalar routine (inline in the enhanced-performance kernel) ------------------------
extern "C" int32_t qor_zam_kernel_sCdfNormInv_callout(const float* a, float* r) {
  return inverse_special(*a, 1.0f, -1.0f, qor_zam_kernel_CdfNormInvTail, r);
}

// ---- Kernels ----------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sCdfNormInv_LA(int32_t n, const float* a, float* r) {
  kernel<Accuracy::Low, 16>(n, a, r);
}
extern "C" void qor_zam_kernel_sCdfNormInv_HA(int32_t n, const float* a, float* r) {
  kernel<Accuracy::High, 16>(n, a, r);
}
extern "C" void qor_zam_kernel_sCdfNormInv_EP(int32_t n, const float* a, float* r) {
  kernel<Accuracy::Enhanced, 8>(n, a, r);
}

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result (the maxima over every float
// and the hard cases), the relative error enhanced performance promises
// for results in the normal range, accepted instead, the intervals the
// accuracy harness sweeps, and the polynomials: the tables' and the double
// tail core's (p below 2^-25).
namespace {

namespace accuracy = qor_vm::accuracy;

constexpr accuracy::Bound kBounds[] = {
    {accuracy::kLA, 2.846}, {accuracy::kHA, 0.5014}, {.slots = accuracy::kEP, .ulps = 753, .relative = 6.653e-5}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-INFINITY, INFINITY}}, 0, accuracy::Sweep::kEveryFloat},
    {accuracy::kAllSlots, {{0.0, 1.0}}, 400, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-149, 0x1p0}}, 200, accuracy::Sweep::kLogarithmic}};
constexpr accuracy::Fit kFits[] = {tables::scdfnorminv_la_fit, tables::scdfnorminv_ha_fit,
                                   tables::scdfnorminv_ep_fit, tables::cdfnorminv_tail_fit};

}  // namespace

QOR_VM_ACCURACY(s, CdfNormInv, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(s, CdfNormInv, UNARY, qor_zam_kernel_sCdfNormInv_LA, qor_zam_kernel_sCdfNormInv_HA,
              qor_zam_kernel_sCdfNormInv_EP, 7.53f, 14.69f, 6.36f)
