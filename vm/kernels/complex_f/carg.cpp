// Complex float argument r[i] = atan2(im a[i], re a[i]), into a float array.
//
// The vector formulas of arg_formulas.h (their tie |x| = |y| takes the pi/2
// branch); the elements they cannot take go to the scalar two-argument arc
// tangent of the float Atan2 kernels, which computes in double with all
// special cases and rounds once:
//   EP: an element is ordinary when both parts lie strictly between 2^-125
//       and 2^123; a block of 8 with any other element goes wholly to the
//       routine;
//   LA: a block passes when the float product of its eight parts of
//       elements 0-3, and then of 4-7, is neither 0 nor infinite nor NaN; a
//       block that fails goes wholly to the routine;
//   HA: lanes with a part below 2^-125 or from 2^123 on go to the routine
//       alone.
// Nothing is ever reported.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_f/arg_formulas.h"
#include "vm/shared/atan2/atan2_core.h"

namespace {

using namespace qor_vm::complex_f;

inline float routine(ComplexFloat z) {
  float r;
  qor_vm::atan2::scalar_atan2(&z.im, &z.re, &r);
  return r;
}

struct Parts4 {
  F4 re, im;
};
inline Parts4 load4(const ComplexFloat* p) {
  Parts4 v;
  split_parts(load_pairs(p), load_pairs(p + 2), v.re, v.im);
  return v;
}

// EP test: both parts in (2^-125, 2^123), by the encodings of their
// magnitudes (a NaN's lies above both bounds and fails, with no flag). The
// magnitude moved so that the encoding just above 2^-125 becomes the
// smallest signed word: one signed comparison against 2^123 moved alike.
constexpr uint32_t kOrdinaryShift = 0x7EFFFFFFu;                               // 0x80000000 - 0x01000001
constexpr int32_t kOrdinaryEnd = static_cast<int32_t>(0x7D000000u + 0x7EFFFFFFu);  // 2^123, moved
inline I4 ordinary(F4 v) { return as_signed((bits(v) & kMagnitudeMask) + kOrdinaryShift) < kOrdinaryEnd; }
inline bool ordinary(float v) {
  return static_cast<int32_t>((bits(v) & kMagnitudeMask) + kOrdinaryShift) < kOrdinaryEnd;
}

// HA test: a part below 2^-125 or from 2^123 on (zeros, subnormals,
// infinities and NaNs included).
inline I4 special(F4 v) {
  const I4 b = as_signed(bits(v) & kMagnitudeMask);
  return as_signed(as_unsigned(b) - 0x81000000u) >= static_cast<int32_t>(0xFC000000u);
}
inline bool special(float v) {
  const auto b = static_cast<int32_t>(bits(v) & kMagnitudeMask);
  return static_cast<int32_t>(static_cast<uint32_t>(b) - 0x81000000u) >= static_cast<int32_t>(0xFC000000u);
}

// LA test: the product of the parts, left to right, is finite and nonzero.
inline bool product_passes(float p) {
  const uint32_t m = bits(p) & kMagnitudeMask;
  return m != 0 && m < 0x7F800000u;
}
inline bool block_passes(const ComplexFloat* e) {
  float p = e[0].re;
  for (int k = 1; k < 4; ++k) p = p * e[k].re;
  for (int k = 0; k < 4; ++k) p = p * e[k].im;
  return product_passes(p);
}

template <typename Formula>
inline void store8(float* r, Formula formula, const Parts4 (&z)[2]) {
  _mm_storeu_ps(r, formula(z[0].re, z[0].im));
  _mm_storeu_ps(r + 4, formula(z[1].re, z[1].im));
}

const auto ep_formula = [](auto x, auto y) { return argument::ep<true>(x, y); };
const auto la_formula = [](auto x, auto y) { return argument::la<true>(x, y); };
const auto ha_formula = [](auto x, auto y) { return argument::ha<argument::ArgQuotient>(x, y); };

}  // namespace

extern "C" void qor_zam_kernel_cArg_EP_callout(const ComplexFloat* a, const float*, float* r, int32_t i) {
  r[i] = routine(a[i]);
}
extern "C" void qor_zam_kernel_cArg_LA_callout(const ComplexFloat* a, const float*, float* r, int32_t i) {
  r[i] = routine(a[i]);
}
extern "C" int32_t qor_zam_kernel_cArg_HA_callout(const ComplexFloat* z, float* out) {
  *out = routine(*z);
  return 0;
}

extern "C" void qor_zam_kernel_cArg_EP(int32_t n, const ComplexFloat* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 8) {
        const Parts4 z[2] = {load4(a + i), load4(a + i + 4)};
        const I4 ok = ordinary(z[0].re) & ordinary(z[0].im) & ordinary(z[1].re) & ordinary(z[1].im);
        if (__builtin_expect(lane_mask(ok) == 0xF, 1)) {
          store8(r + i, ep_formula, z);
        } else {
          alignas(64) ComplexFloat zs[8];
          for (int k = 0; k < 8; ++k) zs[k] = a[i + k];
          for (int k = 0; k < 8; ++k) qor_zam_kernel_cArg_EP_callout(zs, &zs[0].im, r + i, k);
        }
      } else {
        const ComplexFloat z = a[i];
        r[i] = ordinary(z.re) && ordinary(z.im) ? ep_formula(z.re, z.im) : routine(z);
      }
    });
  });
}

extern "C" void qor_zam_kernel_cArg_LA(int32_t n, const ComplexFloat* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 8) {
        if (__builtin_expect(block_passes(a + i) && block_passes(a + i + 4), 1)) {
          const Parts4 z[2] = {load4(a + i), load4(a + i + 4)};
          store8(r + i, la_formula, z);
        } else {
          // Copies: in place, the results of the first elements overwrite the later arguments.
          alignas(64) ComplexFloat zs[8];
          for (int k = 0; k < 8; ++k) zs[k] = a[i + k];
          for (int k = 0; k < 8; ++k) qor_zam_kernel_cArg_LA_callout(&zs[k], &zs[k].im, &r[i + k], 0);
        }
      } else {
        const ComplexFloat z = a[i];
        float p = z.re * z.im;
        p = p * p;
        p = p * p;
        r[i] = product_passes(p) ? la_formula(z.re, z.im) : routine(z);
      }
    });
  });
}

extern "C" void qor_zam_kernel_cArg_HA(int32_t n, const ComplexFloat* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 8) {
        const Parts4 z[2] = {load4(a + i), load4(a + i + 4)};
        F4 out[2];
        uint32_t mask = 0;
        for (int k = 0; k < 2; ++k) {
          out[k] = ha_formula(z[k].re, z[k].im);
          mask |= lane_mask(special(z[k].re) | special(z[k].im)) << (4 * k);
        }
        if (__builtin_expect(mask != 0, 0)) {
          alignas(64) ComplexFloat zs[8];
          alignas(64) float rs[8];
          for (int k = 0; k < 8; ++k) zs[k] = a[i + k];
          _mm_store_ps(rs, out[0]);
          _mm_store_ps(rs + 4, out[1]);
          qor_vm::for_each_lane(mask, [&](int32_t lane) { qor_zam_kernel_cArg_HA_callout(&zs[lane], &rs[lane]); });
          out[0] = _mm_load_ps(rs);
          out[1] = _mm_load_ps(rs + 4);
        }
        _mm_storeu_ps(r + i, out[0]);
        _mm_storeu_ps(r + i + 4, out[1]);
      } else {
        const ComplexFloat z = a[i];
        r[i] = special(z.re) || special(z.im) ? routine(z) : ha_formula(z.re, z.im);
      }
    });
  });
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold; the results that depend on the
// other elements of the call: the unit that decides and the route it takes as a whole.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA, 2.96, 0},
    {acc::kHA, 0.888, 0},
    {acc::kEP, 3780, 0},
};
constexpr acc::Neighbours kNeighbours[] = {
    {acc::kLA | acc::kEP, 8, "a block of eight that fails the test goes to the scalar routine"}};
}  // namespace
QOR_VM_ACCURACY(c, Arg, kBounds, kNeighbours, {}, qor_vm::complex_f::argument::kFits)

QOR_VM_FAMILY(c, Arg, TO_REAL, qor_zam_kernel_cArg_LA, qor_zam_kernel_cArg_HA, qor_zam_kernel_cArg_EP, 11.2f,
              29.2f, 9.77f)
