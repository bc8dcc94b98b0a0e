// Double hyperbolic sine r[i] = sinh(a[i]); both kernels compute on |x| and
// OR the sign of x into the result, so sinh(-x) = -sinh(x) bit for bit.
//
// high accuracy: |x| = N ln2/64 + r; E+ = e^(N ln2/64)/2 and E- =
//   e^(-N ln2/64)/2 as high and low parts from the 2^(j/64) table (entry 64
//   is 1, for the ceiling in the scale of E-), and
//   sinh = (E+ - E-)(1 + even(r)) + (E+ + E-) odd(r), the low parts added
//   before the high ones (the two high parts subtracted first below 0.2475);
//   a series below 0.035. Each element takes its own path, whatever shares
//   its pair, so that its result never depends on the other elements of the
//   call. Blocks of eight (four pairs), then of four, then single elements
//   (in a long call, each common block of eight in two halves, the back
//   half of one beside the front half of the next); from 708.40 on each
//   element of the block is looked at again (the formula without e^-|x|, a
//   scale in two steps near the top, overflow reported).
// low accuracy and enhanced performance (one kernel in both slots): a table
//   of sinh(j ln2/128) and 2^(-j/128)/2 scaled on the exponent field,
//   sinh = sinh(N) (1 + even(r)) + cosh(N) odd(r); aligned frame of steps
//   of four; large magnitudes, infinities and NaNs go to the scalar routine.
// The high-accuracy kernel is in dsinh_ha.cpp. Scheduling before register
// allocation interleaves the pairs of a step; renaming registers after it
// removes the false dependencies that the allocation leaves between them,
// for the scheduling pass that follows.
#pragma GCC optimize("schedule-insns", "sched-pressure", "rename-registers")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/row_offsets.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/hyp/cosh_sinh_scalar.h"
#include "vm/kernels/hyp/exp_tables.h"
#include "vm/kernels/hyp/walks.h"
#include "vm/shared/exp/exp128_constants.h"
#include "vm/shared/exp/exp64_constants.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::hyp_tables;

// ---- Constants ----------------------------------------------------------------------
struct Constants {
  double shifter;
  // N ln2/128 steps, |r| <= ln2/256: sinh(r) - r = o3 r^3 + o5 r^5,
  // cosh(r) - 1 = e2 r^2 + e4 r^4.
  double la_k, la_ln2_hi, la_ln2_lo;
  double la_o3, la_o5, la_e2, la_e4;
  // One below the encoding of 707.7001953125 (its lower word is zero): a
  // magnitude's encoding is above it exactly when its upper word is at
  // least that of 707.7001953125.
  int64_t la_bound_bits;
};
constexpr Constants k{
    .shifter = qor_vm::shared_exp::kExp64.shifter,
    .la_k = qor_vm::shared_exp::kExp128.inv_ln2_128,
    .la_ln2_hi = 0.005415212348111709,
    .la_ln2_lo = 1.2864023111638346e-14,
    .la_o3 = 0.166666666666662,
    .la_o5 = 0.008333335370815995,
    .la_e2 = 0.49999999999996786,
    .la_e4 = 0.04166668084090936,
    .la_bound_bits = (int64_t{0x40861D9A} << 32) - 1,
};

}  // namespace

// ---- The scalar routine of the low-accuracy kernel ----------------------------------------------
extern "C" int32_t qor_zam_kernel_dSinh_callout(const double* x, double* result) {
  return qor_vm::hyp::sinh_scalar<false>(*x, qor_vm::hyp::ks.overflow, *result);
}

namespace {

// ---- Low accuracy and enhanced performance ----------------------------------------------------
QOR_ALWAYS_INLINE D2 la_formula(D2 x) {
  const D2 y = magnitude(x);
  const D2 t = y * k.la_k + k.shifter;
  const D2 n = t - k.shifter;
  const U2 nb = bits(t);
  // Each lane's row at byte offset 16 (N mod 128), formed in the general
  // registers from the encoding of t.
  const LaneOffsets row = lane_offsets(nb, [](uint64_t w) { return (w & 127) << 4; });
  // 2^m with m = floor(N/128) on the exponent field: bits 7 to 18 of the
  // encoding, which holds N in its low bits, shifted up to the field.
  const U2 m52 = (nb >> 7) << 52;
  const D2 r = (y - n * k.la_ln2_hi) - n * k.la_ln2_lo;
  const D2 r2 = r * r;
  const U2 q = bits(row_field(tables::sinh_la_rows, row, 0));
  const U2 h = bits(row_field(tables::sinh_la_rows, row, 1));
  const D2 hp = from_bits(h + m52), hm = from_bits(h - m52), qp = from_bits(q + m52);
  const D2 sinh_n = (hp - hm) + qp;
  const D2 cosh_n = qp + (hm + hp);
  const D2 sn = ((k.la_o5 * r2 + k.la_o3) * r2) * r + r;
  const D2 ch = (k.la_e4 * r2 + k.la_e2) * r2;
  return or_sign((sn * cosh_n + ch * sinh_n) + sinh_n, sign_of(x));
}

// The upper word of |x| from that of 707.7001953125 on, compared on the whole
// encoding (an integer comparison: no flag for a NaN).
QOR_ALWAYS_INLINE uint32_t la_flags(D2 x) { return lane_mask(as_signed(bits(magnitude(x))) > k.la_bound_bits); }

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dSinh_HA(int32_t n, const double* a, double* r);

extern "C" void qor_zam_kernel_dSinh_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::hyp::reported_walk<D2, 4>(n, a, r, QOR_LANES_FN(la_formula), QOR_LANES_FN(la_flags),
                                      qor_zam_kernel_dSinh_callout, qor_vm::names::dSinh);
  });
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over the hard cases,
// over 7 x 10^6 random arguments against MPFR (the long sweep's sample and
// six more) and over a search of 5 x 10^8 arguments per slot that climbed on
// the error from the largest ones, rounded up. The largest errors lie where
// a rounded term is large beside the result: for low accuracy between
// ln2/256 and ln2/128, where the table's sinh(ln2/128) meets a reduced
// argument of the other sign; for high accuracy below ln2, where
// e^-|x|/2 is above a quarter and the result below one.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA | kEP, 2.15}, {kHA, 0.772}};
// The polynomials: the shared record's two (high accuracy's odd and even
// parts and its scalar routine), then low accuracy's odd and even parts on
// |r| <= ln2/256 (N = round(128 |x|/ln2)) and high accuracy's series below
// 0.035 (the upper word of its bound).
constexpr Fit kFits[] = {
    qor_vm::shared_exp::kExp64Fits[0],
    qor_vm::shared_exp::kExp64Fits[1],
    {"la, ep: sinh r on r", {-0x1.62e42fefa39efp-9, 0x1.62e42fefa39efp-9}, 0x1.d4p-69, Fit::kRelative, nullptr},
    {"la, ep: cosh r on r", {-0x1.62e42fefa39efp-9, 0x1.62e42fefa39efp-9}, 0x1.8fp-66, Fit::kRelative, nullptr},
    {"ha: sinh a on a", {-0x1.1eb85p-5, 0x1.1eb85p-5}, 0x1.afp-64, Fit::kRelative, nullptr},
};
// The sweeps: the whole range to overflow (710.4759), both signs down to
// where sinh x is x, the series and difference paths below 0.035 and 0.2475,
// and the top from 708.4014.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{-710.48, 710.48}, {}}, 3000, Sweep::kLinear},
    {kAllSlots, {{0x1p-60, 1.0}, {}}, 500, Sweep::kLogarithmic},
    {kAllSlots, {{-1.0, -0x1p-60}, {}}, 500, Sweep::kLogarithmic},
    {kAllSlots, {{0.0, 0.3}, {}}, 1000, Sweep::kLinear},
    {kAllSlots, {{707.0, 710.48}, {}}, 500, Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(d, Sinh, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, Sinh, UNARY, qor_zam_kernel_dSinh_LA, qor_zam_kernel_dSinh_HA, qor_zam_kernel_dSinh_LA, 16.36f,
              21.09f, 16.36f)
