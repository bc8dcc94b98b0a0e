// Float inverse hyperbolic sine r[i] = asinh(a[i]), in float arithmetic;
// every kernel works on |x| and ORs the sign of x back in. Nothing is ever
// reported.
//   enhanced performance: an odd polynomial of degree 7 up to 1.2, above it
//     ln(|x| + t rsqrt(t)), t = x^2 + 1, the square root unrefined and the
//     logarithm a polynomial in the mantissa itself;
//   low accuracy: an odd polynomial of degree 13 while x^2 <= 1, above it
//     ln(|x| + sqrt(x^2 + 1)) with the degree-8 polynomial of float_log.h;
//   both: from 2^64 on ln(2|x|), infinities and NaNs returned as they are,
//     settled for a group only when it holds such an element;
//   high accuracy: a group of eight wholly in [4, FLT_MAX] by the float
//     formula of float_log.h, every other element by the scalar routine
//     (x itself below 2^-27, the float formula above 4, a double path with
//     the cubic logarithm table between), whose results a group wholly in
//     [2^-27, FLT_MAX] gets without its calls.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/raise.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/hyp/float_log.h"
#include "vm/kernels/hyp/float_poly.h"
#include "vm/kernels/hyp/walks.h"

namespace {

using namespace qor_vm::lanes;
namespace flog = qor_vm::float_log;
using qor_vm::hyp::horner;

// ---- Constants ----------------------------------------------------------------------
struct Constants {
  // asinh(a)/a - 1 = z (s1 + s2 z + ...), z = a^2: low accuracy s1 .. s6
  // for z <= 1, enhanced performance s1 .. s3 for a <= 1.2.
  float la_s[6];
  float ep_s[3];
  // Enhanced performance: ln m = e0 + e1 m + ... + e4 m^4 on [1, 2).
  float ep_e[5];
  float ep_switch;  // 1.2
};
constexpr Constants k{
    .la_s = {-0.16665442287921906f, 0.0747450515627861f, -0.04282601550221443f, 0.024091705679893494f,
             -0.010046306997537613f, 0.0020635153632611036f},
    .ep_s = {-0.16302727162837982f, 0.05637034401297569f, -0.011921552009880543f},
    .ep_e = {-1.8143892288208008f, 3.0318827629089355f, -1.6945477724075317f, 0.5513973832130432f,
             -0.07434310019016266f},
    .ep_switch = 1.2f,
};

// ---- Low accuracy and enhanced performance -------------------------------------------------
QOR_ALWAYS_INLINE F4 ep_log(F4 y, int32_t extra) {
  return horner(k.ep_e, flog::mantissa_of(y)) + flog::exponent_of(y, extra) * flog::k.ln2;
}

template <bool Low>
QOR_ALWAYS_INLINE F4 formula(F4 x) {
  const F4 ax = magnitude(x);
  F4 result;
  if constexpr (Low) {
    const F4 z = x * x;
    const F4 s = square_root(1.0f + z);
    // The polynomial on z in its own lanes and on 0 in the others, where
    // the powers of a large z would overflow for a result that is not taken.
    const I4 up_to_one = as_signed(bits(z)) <= 0x3F800000;
    const F4 zn = from_bits(bits(z) & as_unsigned(up_to_one));
    const F4 small = ((horner(k.la_s, zn) * zn) * ax) + ax;
    result = pick(up_to_one, small, flog::la_log(s + ax, 0));
  } else {
    const F4 z = ax * ax;
    const F4 t = z + 1.0f;
    // Up to 1.2: the polynomial, by a test on the encoding (an ordered
    // comparison would raise the invalid flag for a NaN). Both branches are
    // computed on every lane, and the fix after the group gives a NaN lane x
    // itself, so which branch a NaN selects changes neither flags nor results.
    // The polynomial takes 0 in the other lanes, where the powers of a large
    // z would overflow.
    const I4 up_to_switch = as_signed(bits(ax)) <= std::bit_cast<int32_t>(k.ep_switch);
    const F4 zn = from_bits(bits(z) & as_unsigned(up_to_switch));
    const F4 small = ((horner(k.ep_s, zn) * zn) * ax) + ax;
    const F4 large = ep_log(t * reciprocal_sqrt_estimate(t) + ax, 0);
    result = pick(up_to_switch, small, large);
  }
  return or_sign(result, sign_of(x));
}

// From 2^64 on ln(2|x|); infinities and NaNs as they are; the sign of x.
template <bool Low>
QOR_ALWAYS_INLINE F4 fix(F4 x, F4 y) {
  const F4 ax = magnitude(x);
  const I4 w = as_signed(bits(ax));
  F4 fixed = pick(w > 0x5F7FFFFF, Low ? flog::la_log(ax, 1) : ep_log(ax, 1), magnitude(y));
  fixed = pick(w >= 0x7F800000, ax, fixed);
  return or_sign(fixed, sign_of(x));
}

QOR_ALWAYS_INLINE I4 needs_fix(F4 x) { return as_signed(bits(magnitude(x))) > 0x5F7FFFFF; }

template <bool Low>
void run_la_ep(int32_t n, const float* a, float* r) {
  using G = qor_vm::loops::Lanes<F4, 8, float>;
  using G1 = qor_vm::loops::Lanes<F4, 1, float>;
  const auto block = [&](qor_vm::loops::Unit<8> unit) {
    const G x = G::load(unit, a, qor_vm::loops::Fill::kBroadcast, float{});
    if (__builtin_expect(x.mask(unit, needs_fix) == 0, 1)) {
      x.map(QOR_LANES_FN(formula<Low>)).store(unit, r);
      return;
    }
    // The lanes fixed below (from 2^64 on, where x^2 overflows) keep no
    // invalid or overflow flag of the formula.
    auto f = QOR_LANES_FN(formula<Low>);
    G y = qor_vm::loops::discarding(x, f);
    for (int32_t v = 0; v < G::vectors; ++v) y.v[v] = fix<Low>(x.v[v], y.v[v]);
    y.store(unit, r);
  };
  const auto element = [&](int32_t i) {
    const qor_vm::loops::Unit<1> unit{i, 1};
    const G1 x = G1::load(unit, a, qor_vm::loops::Fill::kBroadcast, float{});
    auto f = QOR_LANES_FN(formula<Low>);
    // An element below 2^64 keeps the formula's result as it is (the fix
    // would give it the same bits, and its logarithm would raise inexact
    // for an exact result such as asinh(+-0)).
    if (x.mask(unit, needs_fix) == 0) {
      x.map(f).store(unit, r);
      return;
    }
    G1 y = qor_vm::loops::discarding(x, f);
    y.v[0] = fix<Low>(x.v[0], y.v[0]);
    y.store(unit, r);
  };
  qor_vm::hyp::blocks_then_elements<8>(n, block, element);
}

// ---- High accuracy -------------------------------------------------------------------------------
QOR_ALWAYS_INLINE F4 ha_vector(F4 x) { return or_sign(flog::ha_formula(magnitude(x), 1.0f), sign_of(x)); }

// 2^-27 <= |x| <= 4: the double path with the cubic logarithm table, the
// sign of x ORed in.
inline float ha_near(float x) {
  const double ax = from_bits(bits(x) & ~kSignBit32);
  const float y = static_cast<float>(flog::cubic_log(ax + __builtin_sqrt(ax * ax + 1.0)));
  return from_bits(bits(y) | (bits(x) & kSignBit32));
}

}  // namespace

// The scalar routine of the high-accuracy kernel: one element at index i,
// written straight into r[i].
extern "C" void qor_zam_kernel_sAsinh_HA_callout(int32_t i, const float* a, float* r) {
  const float x = a[i];
  const uint32_t w = bits(x) & ~kSignBit32;
  if (w < 0x32000000u || w >= 0x7F800000u) {
    // x itself: below 2^-27 the nearest float to asinh(x), rounded (inexact)
    // for every nonzero x, and for a subnormal x a tiny inexact result
    // (underflow); a signalling NaN returned as it is raises invalid.
    r[i] = x;
    if (w - 1u < 0x007FFFFFu) {
      qor_vm::kernels::raise_underflow();
    } else if (w - 0x00800000u < 0x32000000u - 0x00800000u) {
      qor_vm::kernels::raise_inexact();
    }
    if (w > 0x7F800000u) qor_vm::kernels::raise_operand_flags(x);
  } else if (w > 0x40800000u) {
    r[i] = first_lane(ha_vector(broadcast(x)));
  } else {
    r[i] = ha_near(x);
  }
}

namespace {

// A group of eight not wholly in [4, FLT_MAX] in magnitude: formed without
// the scalar routine's calls when every magnitude lies in [2^-27, FLT_MAX].
void ha_group_by_elements(int32_t begin, const float* a, float* r) {
  flog::group_by_elements<~kSignBit32, 0x32000000>(
      begin, a, r, [](F4 v) { return ha_vector(v); }, [](float x) { return ha_near(x); },
      qor_zam_kernel_sAsinh_HA_callout);
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sAsinh_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] { run_la_ep<true>(n, a, r); });
}

extern "C" void qor_zam_kernel_sAsinh_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] { run_la_ep<false>(n, a, r); });
}

extern "C" void qor_zam_kernel_sAsinh_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::hyp::float_ha_walk<true>(n, a, r, QOR_LANES_FN(ha_vector), qor_zam_kernel_sAsinh_HA_callout,
                                     ha_group_by_elements);
  });
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over every float
// argument and the hard cases, rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 3.55}, {kHA, 0.96}, {kEP, 3670}};
// Both signs from 2^-60 to the largest float, the polynomial's ends (1 low
// accuracy, 1.2 enhanced performance) and the scalar routine's 4, its
// switch at 2^-27, and the switch to ln(2|x|) at 2^64.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{0x1p-60, 0x1.fffffep127}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{-0x1.fffffep127, -0x1p-60}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{-5.0, 5.0}, {}}, 2000, Sweep::kLinear},
    {kAllSlots, {{0x1p-28, 0x1p-26}, {}}, 200, Sweep::kLogarithmic},
    {kAllSlots, {{0x1.fp63, 0x1.1p64}, {}}, 200, Sweep::kLinear},
};
// The polynomials, with their errors against the exact functions: the odd
// series giving asinh(a)/a - 1 as z S(z), z = a^2, up to 1 (low accuracy)
// or the square of the float 1.2 (enhanced performance); the logarithm of
// the mantissa m of |x| + sqrt(x^2 + 1) in [1, 2), as ln(1 + t) = t P(t)
// with t = m - 1 (low accuracy, the polynomial of float_log.h) or ln m
// itself, absolute (enhanced performance); the high-accuracy logarithms of
// float_log.h, the series of its float formula and its cubic table.
constexpr Fit kFits[] = {
    qor_vm::float_log::kHaFit,
    qor_vm::hyp_tables::ln_cubic_fits[0],
    {"la: asinh(a)/a - 1 on a^2", {0.0, 1.0}, 7.7e-5, Fit::kRelative, nullptr},
    qor_vm::float_log::kLaFit,
    {"ep: asinh(a)/a - 1 on a^2", {0.0, 1.44000012}, 0.023, Fit::kRelative, nullptr},
    {"ep: ln m on m", {1.0, 2.0}, 2.9e-4, Fit::kAbsolute, nullptr},
};
}  // namespace
QOR_VM_ACCURACY(s, Asinh, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(s, Asinh, UNARY, qor_zam_kernel_sAsinh_LA, qor_zam_kernel_sAsinh_HA, qor_zam_kernel_sAsinh_EP, 10.14f,
              11.8f, 6.86f)
