// Complex double argument r[i] = atan2(im a[i], re a[i]), into a double
// array: per element exactly what the double Atan2 kernel of the same slot
// computes for y = im and x = re (the same lane test, vector formula and
// scalar routine, shared with it), in blocks of 8 elements from the start of
// the arrays and then one element at a time. Under flush-to-zero the
// high-accuracy kernel, as the double Atan2 one, gives the routine also the
// lanes outside the formula's narrower band (FlushBandFlags). Nothing is
// ever reported.
//
// The vector formula runs only on the lanes it takes: on zeros, infinities
// or huge parts it would raise invalid or overflow for no element's result
// (and trap where the caller unmasked them). The routine raises of these
// only invalid, for a signalling NaN part.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_d/complex_d.h"
#include "vm/shared/atan2/atan2_core.h"

extern "C" int32_t qor_zam_kernel_zArg_callout(const ComplexDouble* z, double* res) {
  return qor_vm::atan2::scalar_atan2(&z->im, &z->re, res);
}

namespace {

using namespace qor_vm::complex_d;

// The formula on a vector with flagged lanes, which the routine takes: a
// flagged lane is given its neighbour's (unflagged) parts, so that the
// formula computes nothing for it (on zeros, infinities or huge parts it
// would raise invalid or overflow); with both lanes flagged it does not run.
template <typename Formula>
inline D2 formula_beside_flagged(D2 y, D2 x, uint32_t flagged, Formula formula) {
  if (flagged == 3) return x;
  if (flagged == 1) {
    y = _mm_unpackhi_pd(y, y);
    x = _mm_unpackhi_pd(x, x);
  } else if (flagged == 2) {
    y = _mm_unpacklo_pd(y, y);
    x = _mm_unpacklo_pd(x, x);
  }
  return formula(y, x);
}

// A block of 8 with flagged lanes: the formula beside them, the routine for them.
template <typename Formula>
inline void block_with_routine(const ComplexDouble* a, double* r, uint32_t mask, Formula formula) {
  D2 out[4];
  for (int k = 0; k < 4; ++k) {
    D2 x, y;
    split_parts(load_element(a + 2 * k), load_element(a + 2 * k + 1), x, y);
    out[k] = formula_beside_flagged(y, x, (mask >> (2 * k)) & 3u, formula);
  }
  alignas(64) ComplexDouble zs[8];
  alignas(64) double rs[8];
  for (int k = 0; k < 8; ++k) zs[k] = a[k];
  for (int k = 0; k < 4; ++k) _mm_store_pd(rs + 2 * k, out[k]);
  qor_vm::for_each_lane(mask, [&](int32_t lane) { qor_zam_kernel_zArg_callout(&zs[lane], &rs[lane]); });
  for (int k = 0; k < 8; ++k) r[k] = rs[k];
}

// The loop: lane_flags(y, x) flags the lanes the formula does not take.
template <typename Formula, typename LaneFlags>
inline void run(int32_t n, const ComplexDouble* a, double* r, Formula formula, LaneFlags lane_flags) {
  int32_t i = 0;
  for (; n - i >= 8; i += 8) {
    uint32_t mask = 0;
    for (int k = 0; k < 4; ++k) {
      D2 x, y;
      split_parts(load_element(a + i + 2 * k), load_element(a + i + 2 * k + 1), x, y);
      mask |= lane_flags(y, x) << (2 * k);
    }
    if (__builtin_expect(mask != 0, 0)) {
      block_with_routine(a + i, r + i, mask, formula);
      continue;
    }
    D2 out[4];
    for (int k = 0; k < 4; ++k) {
      D2 x, y;
      split_parts(load_element(a + i + 2 * k), load_element(a + i + 2 * k + 1), x, y);
      out[k] = formula(y, x);
    }
    for (int k = 0; k < 4; ++k) _mm_storeu_pd(r + i + 2 * k, out[k]);
  }
  for (; i < n; ++i) {
    const ComplexDouble z = a[i];
    const D2 y = broadcast(z.im), x = broadcast(z.re);
    double value;
    if (lane_flags(y, x) != 0) {
      qor_zam_kernel_zArg_callout(&z, &value);
    } else {
      value = first_lane(formula(y, x));
    }
    r[i] = value;
  }
}

// The lanes outside the formula's range.
struct RangeFlags {
  QOR_ALWAYS_INLINE uint32_t operator()(D2 y, D2 x) const { return qor_vm::atan2::flags(y, x); }
};

template <typename Formula>
inline void kernel(int32_t n, const ComplexDouble* a, double* r, Formula formula) {
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  run(n, a, r, formula, RangeFlags{});
}

// High accuracy: under flush-to-zero the lanes outside the formula's
// narrower band too.
template <typename Formula>
inline void ha_kernel(int32_t n, const ComplexDouble* a, double* r, Formula formula) {
  const qor_vm::FpFrame entered = qor_vm::enter_mode();
  qor_vm::ScopedFrame frame(entered);
  if (qor_vm::csr_flush_bits_for(entered.mode) != 0) run(n, a, r, formula, qor_vm::atan2::FlushBandFlags{});
  else run(n, a, r, formula, RangeFlags{});
}

}  // namespace

extern "C" void qor_zam_kernel_zArg_LA(int32_t n, const ComplexDouble* a, double* r) {
  kernel(n, a, r, QOR_LANES_FN(qor_vm::atan2::la_formula));
}
extern "C" void qor_zam_kernel_zArg_HA(int32_t n, const ComplexDouble* a, double* r) {
  ha_kernel(n, a, r, QOR_LANES_FN(qor_vm::atan2::ha_formula));
}
extern "C" void qor_zam_kernel_zArg_EP(int32_t n, const ComplexDouble* a, double* r) {
  kernel(n, a, r, QOR_LANES_FN(qor_vm::atan2::ep_formula));
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
// Every element is computed as the double Atan2 kernel of the slot computes it, so the
// bounds are its bounds (high accuracy: 1.368 ulps at (1000, -0x1.ffffffffffffdp-1013), a
// result just above 2^-1022).
constexpr acc::Bound kBounds[] = {
    {acc::kLA, 3.9, 0},
    {acc::kHA, 1.76, 0},
    {acc::kEP, 2.19e+07, 0},
};
}  // namespace
// The polynomials and the intervals swept: those of the double Atan2 kernels, whose
// formulas and scalar routine these are.
QOR_VM_ACCURACY(z, Arg, kBounds, {}, qor_vm::atan2::kSweeps, qor_vm::atan2::kFits)

QOR_VM_FAMILY(z, Arg, TO_REAL, qor_zam_kernel_zArg_LA, qor_zam_kernel_zArg_HA, qor_zam_kernel_zArg_EP, 38.08f,
              53.23f, 30.71f)
