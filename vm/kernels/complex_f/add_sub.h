// Complex float addition and subtraction, part by part in float: the kernel
// of the low- and high-accuracy slots (blocks of 8, overflow reports) and the
// enhanced-performance kernel (aligned stores, no test).
#pragma once

#include <cstdint>

#include "vm/core/lanes/register.h"
#include "vm/kernels/complex_f/complex_f.h"

namespace qor_vm::complex_f {

// a + b or a - b, the first operand's NaN coming through when both are NaN,
// in the same instruction order for vectors and single parts.
template <bool Subtract, typename V>
inline V combine(V x, V y) {
  if constexpr (Subtract) {
    return kernels::sub(x, y);
  } else {
    return kernels::add(x, y);
  }
}

template <bool Subtract>
inline ComplexFloat combine_element(ComplexFloat x, ComplexFloat y) {
  return {combine<Subtract>(x.re, y.re), combine<Subtract>(x.im, y.im)};
}

// Lanes whose part is infinite (NaN excluded).
inline I4 infinite_parts(F4 v) { return as_signed(bits(v) & kMagnitudeMask) == static_cast<int>(kExponentMask); }

// A flagged element: its sum again, and a report when it overflowed from
// inputs without an infinity. Returns the element's final result.
template <bool Subtract>
inline ComplexFloat settle_sum(int32_t i, ComplexFloat x, ComplexFloat y, const ComplexFloat* a,
                               const ComplexFloat* b, ComplexFloat* r, const char* name) {
  const ComplexFloat s = combine_element<Subtract>(x, y);
  if (!has_infinite_part(s) || has_infinite_part(x) || has_infinite_part(y)) return s;
  r[i] = s;
  qor_zam_kernel_cReportError(ZAM_STATUS_OVERFLOW, i, a, b, r, r, name);
  return r[i];
}

// Low and high accuracy: blocks of 8 elements, a lane flagged when a part of
// its sum is infinite; the rest one at a time.
template <bool Subtract>
inline void add_checked(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r,
                        const char* name) {
  kernel_call<Settings::kMode, EmptyCall::kAfterSettings>(n, [&] {
    loops::walk<loops::Blocks<8>, loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 8) {
        F4 x[4], y[4], s[4];
        for (int k = 0; k < 4; ++k) {
          x[k] = load_pairs(a + i + 2 * k);
          y[k] = load_pairs(b + i + 2 * k);
        }
        uint32_t flagged = 0;
        for (int k = 0; k < 4; ++k) {
          s[k] = combine<Subtract>(x[k], y[k]);
          flagged |= pair_mask(infinite_parts(s[k])) << (2 * k);
        }
        if (__builtin_expect(flagged != 0, 0)) {
          alignas(64) ComplexFloat xs[8], ys[8], ss[8];
          for (int k = 0; k < 4; ++k) {
            store_pairs(xs + 2 * k, x[k]);
            store_pairs(ys + 2 * k, y[k]);
            store_pairs(ss + 2 * k, s[k]);
          }
          for_each_lane(flagged, [&](int32_t lane) {
            ss[lane] = settle_sum<Subtract>(i + lane, xs[lane], ys[lane], a, b, r, name);
          });
          for (int k = 0; k < 4; ++k) s[k] = load_pairs(ss + 2 * k);
        }
        for (int k = 0; k < 4; ++k) store_pairs(r + i + 2 * k, s[k]);
      } else {
        const ComplexFloat x = a[i], y = b[i];
        ComplexFloat s = combine_element<Subtract>(x, y);
        if (has_infinite_part(s)) s = settle_sum<Subtract>(i, x, y, a, b, r, name);
        r[i] = s;
      }
    });
  });
}

// Enhanced performance: a head of at most one element brings r to a 16-byte
// boundary, then 4 elements a step with aligned stores, then the rest; every
// element alone when r is not even 8-byte aligned or n is too short. The
// mode's MXCSR applies; the x87 word is not touched, since nothing computes
// on the x87 unit and nothing is reported (a load of the word waits for the
// floating-point work in flight, which costs a short call more than its
// arithmetic).
template <bool Subtract>
inline void add_plain(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r) {
  kernel_call<Settings::kMode, EmptyCall::kAfterSettings>(n, [&] {
    loops::walk<loops::HeadOneElement<4>, loops::Blocks<4>, loops::Elements>(n, r, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 4) {
        const F4 s0 = combine<Subtract>(load_pairs(a + i), load_pairs(b + i));
        const F4 s1 = combine<Subtract>(load_pairs(a + i + 2), load_pairs(b + i + 2));
        _mm_store_ps(reinterpret_cast<float*>(r + i), s0);
        _mm_store_ps(reinterpret_cast<float*>(r + i + 2), s1);
      } else {
        r[i] = combine_element<Subtract>(a[i], b[i]);
      }
    });
  });
}

}  // namespace qor_vm::complex_f
