// Float natural logarithm r[i] = ln a[i].
//
// x = 2^k m with m in [2/3, 4/3), found by integer arithmetic on the pattern
// (subtracting the pattern of the float nearest 2/3), then ln x = k ln2 +
// ln(1 + r), r = m - 1 exact, by one polynomial per lane and no table:
// degree 4 (enhanced performance), 8 (low accuracy) or 10 with a two-part
// ln 2 (high accuracy). Arguments that are not positive normal floats go to
// one scalar routine that computes in double with the method of the double
// logarithm's accurate routine.
// The vectors of a block are independent and their dependency chains long:
// the formula runs them step by step together, each step held in place so
// that scheduling before register allocation cannot put each chain back
// together (the pipeline would then wait on one chain at a time).
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/lanes/special_values.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/dln_tables.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/kernels/exp/positive_normal_words.h"
#include "vm/kernels/exp/log_parts.h"
#include "vm/shared/log/log_constants.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::exp_tables;

// ---- Constants ---------------------------------------------------------------------
struct SLnConstants {
  uint32_t two_thirds;  // pattern of the float nearest 2/3
  float ln2;            // one part
  float ln2_hi, ln2_lo;
  // On r in [-1/3, 1/3]: ln(1 + r) = r + r^2 P(r), P by Horner from the top
  // coefficient down to C2.
  float ep[3];  // C2 .. C4
  float la[7];  // C2 .. C8
  float ha[9];  // C2 .. C10
  // Scalar routine in double (the double logarithm's accurate routine).
  double ln2_hi_d, ln2_lo_d;
  double sc[7];  // C2 .. C8, on d in [-5/512, 5/512] and q within 2^-7 of zero
  double series_bound, splitter;
};

constexpr SLnConstants k{
    .two_thirds = 0x3F2AAAABu,
    .ln2 = 0.6931472f,
    .ln2_hi = 0.69314575f,
    .ln2_lo = 1.4286068e-06f,
    .ep = {-0.5f, 0.35284567f, -0.26784694f},
    .la = {-0.5f, 0.33336565f, -0.25004664f, 0.19822504f, -0.16462457f, 0.16964881f, -0.15177205f},
    .ha = {-0.5f, 0.33333215f, -0.24999797f, 0.20010406f, -0.16680488f, 0.1400587f, -0.12184261f, 0.13984437f,
           -0.12891686f},
    .ln2_hi_d = qor_vm::shared_log::kLog.ln2_hi,
    .ln2_lo_d = qor_vm::shared_log::kLog.ln2_lo,
    .sc = {qor_vm::shared_log::kLog.scalar[1], qor_vm::shared_log::kLog.scalar[2],
           qor_vm::shared_log::kLog.scalar[3], qor_vm::shared_log::kLog.scalar[4],
           qor_vm::shared_log::kLog.scalar[5], qor_vm::shared_log::kLog.scalar[6],
           qor_vm::shared_log::kLog.scalar[7]},
    .series_bound = 0.009765625,
    .splitter = 2097152.0,
};

// The vector formula's constants, broadcast, read as memory operands.
struct SLnVectors {
  Splat<uint32_t> two_thirds, mantissa_mask;
  Splat<float> one, ln2, ln2_hi, ln2_lo;
  Splats<float, 3> ep;
  Splats<float, 7> la;
  Splats<float, 9> ha;
  Splat<uint32_t> normal_shift, normal_span;
};
constexpr SLnVectors kVectors{
    .two_thirds = splat(k.two_thirds),
    .mantissa_mask = splat(0x007FFFFFu),
    .one = splat(1.0f),
    .ln2 = splat(k.ln2),
    .ln2_hi = splat(k.ln2_hi),
    .ln2_lo = splat(k.ln2_lo),
    .ep = splats(k.ep),
    .la = splats(k.la),
    .ha = splats(k.ha),
    .normal_shift = splat(0x7F800000u),
    .normal_span = splat(0xFEFFFFFFu),
};

}  // namespace

// ---- The scalar routine ------------------------------------------------------------
extern "C" int32_t qor_zam_kernel_sLn_callout(const float* px, float* result) {
  const float xf = *px;
  if ((bits(xf) & 0x7F800000u) == 0x7F800000u) {
    if (xf == -__builtin_inff()) {
      *result = qor_vm::kernels::invalid_nan<float>();
      return ZAM_STATUS_ERRDOM;
    }
    *result = xf * xf;
    return 0;
  }
  double x = xf;
  const int32_t adjust = qor_vm::log_parts::scale_subnormal(x);
  if (x > 0.0) {
    const auto series = [](double d) {
      double p = k.sc[6];
      for (int i = 5; i >= 0; --i) p = p * d + k.sc[i];
      return p;
    };
    const double d = x - 1.0;
    if (__builtin_fabs(d) <= k.series_bound) {
      *result = static_cast<float>(series(d) * (d * d) + d);
      return 0;
    }
    const qor_vm::log_parts::ScalarRow row =
        qor_vm::log_parts::scalar_row(x, adjust, tables::dln_scalar_rows, k.splitter);
    const double u = row.m_hi * row.rc - 1.0;
    const double v = row.rc * row.m_lo;
    const double q = u + v;
    *result = static_cast<float>(
        ((((series(q) * (q * q)) + (row.e * k.ln2_hi_d + row.hi)) + (row.e * k.ln2_lo_d + row.lo)) + u) + v);
    return 0;
  }
  if (x == 0.0) {
    *result = qor_vm::kernels::divided_by_zero_inf<float>(true);
    return ZAM_STATUS_SING;
  }
  *result = qor_vm::kernels::invalid_nan<float>();
  return ZAM_STATUS_ERRDOM;
}

namespace {

// ---- Vector body ---------------------------------------------------------------------------
enum class Accuracy { Low, High, Enhanced };

// The formula on the N vectors of a unit, each step on every vector before
// the next. x = 2^k m, the wrapping subtraction on the unsigned pattern read
// as signed, r = m - 1 exact, then the polynomial by Horner from the top
// coefficient down to C2 and ln x = k ln 2 + (r + r^2 P(r)).
template <Accuracy A, int N>
inline void formula(const F4 (&x)[N], F4 (&y)[N]) {
  constexpr int count = A == Accuracy::High ? 9 : A == Accuracy::Low ? 7 : 3;
  const SLnVectors* kv = opaque(&kVectors);
  const Splat<float>* c = A == Accuracy::High ? kv->ha.at : A == Accuracy::Low ? kv->la.at : kv->ep.at;
  F4 kf[N], r[N], p[N];
#pragma GCC unroll 16
  for (int v = 0; v < N; ++v) {
    const I4 t = as_signed(bits(x[v]) - operand(kv->two_thirds));
    kf[v] = to_float(t >> 23);
    const F4 m = as_value<F4>((as_unsigned(t) & operand(kv->mantissa_mask)) + operand(kv->two_thirds));
    r[v] = m - operand(kv->one);
    // The top coefficient itself (0 + c is c for every coefficient, none is 0).
    p[v] = operand(c[count - 1]);
  }
  qor_vm::exp_walks::grouped_horner(p, r, c, count);
#pragma GCC unroll 16
  for (int v = 0; v < N; ++v) {
    const F4 q = ((p[v] * r[v]) * r[v]) + r[v];
    if constexpr (A == Accuracy::High) {
      y[v] = kf[v] * operand(kv->ln2_hi) + (kf[v] * operand(kv->ln2_lo) + q);
    } else {
      y[v] = kf[v] * operand(kv->ln2) + q;
    }
  }
}

// Not a positive normal finite float: a comparison result, so that a unit
// combines its vectors before reading the lane mask.
inline I4 special(F4 x) {
  const I4 shifted = as_signed(bits(x) + 0x00800000u);
  return shifted < 0x01000000;
}

// The same lanes by one comparison with its bound as the memory operand:
// the pattern less the smallest normal's, its sign bit flipped (together one
// wrapping addition of 0x7F800000), puts the positive normal finite floats
// at the bottom of the signed order, 0x80000000 to 0xFEFFFFFF, and every
// other pattern above them. The compiler writes special's comparison
// as a minimum and an equality; here it is a single pcmpgtd.
inline I4 special_by_one_comparison(F4 x) {
  const SLnVectors* kv = opaque(&kVectors);
  const __m128i moved = reinterpret_cast<__m128i>(bits(x) + operand(kv->normal_shift));
  return reinterpret_cast<I4>(greater_than_operand(moved, kv->normal_span));
}

// The high-accuracy walk of calls of kThreeBlocksFrom elements or more:
// blocks of 16 (four vectors) taken three at a time while they fit, then
// two at a time, then one, then single vectors and a last partial one
// (absent lanes 1). The formula gets all vectors of a step in one array, so
// that twelve chains of degree 10 are in flight (eight in a last step of
// two blocks); each block is then settled and stored on its own, in index
// order. The units, and so the results, flags and reports, are those of
// the walk of shorter calls (steps of two blocks): only how many blocks
// are computed together differs. A step of blocks is tested as a whole in
// the general registers (exp_words::outside_bits16) after its formula; a
// clean step is stored without lane masks, a flagged one settled block by
// block as before. One function, flattened: with its stages
// out of line the steps' calls cost more than the third block gains.
constexpr int32_t kThreeBlocksFrom = 48;
template <typename Formula, typename Flags>
__attribute__((noinline, flatten)) void high_accuracy_walk(int32_t n, const float* a, float* r, Formula formula,
                                                           Flags flags) {
  namespace loops = qor_vm::loops;
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    const auto policy = qor_vm::settle::through_reporter(qor_zam_kernel_sLn_callout, a, r, qor_vm::names::sLn);
    loops::walk<loops::StepsOf<16, 3>, loops::Blocks<16, 2>, loops::Blocks<4>, loops::Rest<4>>(n, [&](auto unit) {
      if constexpr (requires { decltype(unit)::units; }) {
        constexpr int32_t K = decltype(unit)::units;
        using Group = loops::Lanes<F4, 16, float>;
        constexpr int32_t G = Group::vectors;
        F4 x[K * G], y[K * G];
#pragma GCC unroll 16
        for (int32_t k = 0; k < K; ++k) {
          const Group g = Group::load(unit.unit(k), a, loops::Fill::kPad, 1.0f);
#pragma GCC unroll 16
          for (int32_t v = 0; v < G; ++v) x[k * G + v] = g.v[v];
        }
        formula(x, y);
        uint64_t outside = 0;
#pragma GCC unroll 16
        for (int32_t k = 0; k < K; ++k) outside |= qor_vm::exp_words::outside_bits16(a + unit.unit(k).begin);
        if (__builtin_expect((outside & qor_vm::exp_words::kOutsideBits) == 0, 1)) {
#pragma GCC unroll 16
          for (int32_t k = 0; k < K; ++k) {
            Group gy;
#pragma GCC unroll 16
            for (int32_t v = 0; v < G; ++v) gy.v[v] = y[k * G + v];
            gy.store(unit.unit(k), r);
          }
          return;
        }
#pragma GCC unroll 16
        for (int32_t k = 0; k < K; ++k) {
          Group gx, gy;
#pragma GCC unroll 16
          for (int32_t v = 0; v < G; ++v) {
            gx.v[v] = x[k * G + v];
            gy.v[v] = y[k * G + v];
          }
          loops::detail::settle_flagged_and_store(unit.unit(k), gx, gy, gx.mask(unit.unit(k), flags), r, policy);
        }
      } else {
        using Group = loops::Lanes<F4, decltype(unit)::max, float>;
        const Group x = Group::load(unit, a, loops::Fill::kPad, 1.0f);
        Group y;
        formula(x.v, y.v);
        loops::detail::settle_flagged_and_store(unit, x, y, x.mask(unit, flags), r, policy);
      }
    });
  });
}

// Shorter calls of the high-accuracy kernel: the low-accuracy kernel's walk,
// out of line too, so that the test of n leaves their code as it was.
template <typename Formula, typename Flags>
__attribute__((noinline)) void short_walk(int32_t n, const float* a, float* r, Formula formula, Flags flags) {
  qor_vm::exp_walks::stepped_grouped_lanewise_kernel<F4, 2>(n, a, r, formula, flags, qor_zam_kernel_sLn_callout,
                                                            qor_vm::names::sLn, 1.0f);
}

template <Accuracy A>
void kernel(int32_t n, const float* a, float* r) {
  const auto group = []<int N>(const F4 (&x)[N], F4 (&y)[N]) { formula<A>(x, y); };
  const auto flags = [](F4 x) {
    // The enhanced-performance kernel's short formula leaves the test a
    // larger share of the work.
    if constexpr (A == Accuracy::Enhanced) {
      return special_by_one_comparison(x);
    } else {
      return special(x);
    }
  };
  if constexpr (A == Accuracy::Enhanced) {
    // The short chains of degree 4 already overlap within one block.
    qor_vm::exp_walks::grouped_lanewise_kernel<F4>(n, a, r, group, flags, qor_zam_kernel_sLn_callout,
                                                   qor_vm::names::sLn, 1.0f);
  } else if constexpr (A == Accuracy::High) {
    if (n >= kThreeBlocksFrom) {
      high_accuracy_walk(n, a, r, group, flags);
      return;
    }
    short_walk(n, a, r, group, flags);
  } else {
    // Two blocks at a time: eight chains of degree 8 in flight.
    qor_vm::exp_walks::stepped_grouped_lanewise_kernel<F4, 2>(n, a, r, group, flags, qor_zam_kernel_sLn_callout,
                                                              qor_vm::names::sLn, 1.0f);
  }
}

}  // namespace

// ---- Kernels ---------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sLn_LA(int32_t n, const float* a, float* r) {
  kernel<Accuracy::Low>(n, a, r);
}
extern "C" void qor_zam_kernel_sLn_HA(int32_t n, const float* a, float* r) {
  kernel<Accuracy::High>(n, a, r);
}
extern "C" void qor_zam_kernel_sLn_EP(int32_t n, const float* a, float* r) {
  kernel<Accuracy::Enhanced>(n, a, r);
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over every float
// argument and the hard cases, rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 3.97}, {kHA, 0.98}, {kEP, 8315}};
// The polynomials: the shared record's scalar set (the scalar routine), then
// the kernel's own, on r = m - 1 with m in [2/3, 4/3).
constexpr Fit kFits[] = {
    qor_vm::shared_log::kLogConstantsFits[1],
    {"ep: ln(1 + r) on r", {-0x1.555554p-2, 0x1.55555p-2}, 0x1.05p-11, Fit::kRelative, nullptr},
    {"la: ln(1 + r) on r", {-0x1.555554p-2, 0x1.55555p-2}, 0x1.bp-23, Fit::kRelative, nullptr},
    {"ha: ln(1 + r) on r", {-0x1.555554p-2, 0x1.55555p-2}, 0x1.84p-28, Fit::kRelative, nullptr},
};
// The sweeps: every binade (the subnormals, which the scalar routine takes,
// too) and the reduction's sides of 1 about 2/3 and 4/3.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{0x1p-149, 0x1.fffffep+127}, {}}, 3000, Sweep::kLogarithmic},
    {kAllSlots, {{0.5, 2.0}, {}}, 2000, Sweep::kLinear},
    {kAllSlots, {{0x1p-149, 0x1p-126}, {}}, 500, Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(s, Ln, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(s, Ln, UNARY, qor_zam_kernel_sLn_LA, qor_zam_kernel_sLn_HA, qor_zam_kernel_sLn_EP,
              4.97f, 6.73f, 3.22f)
