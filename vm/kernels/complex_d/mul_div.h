// Complex double multiplication, multiplication by the conjugate and
// division.
//
// Low and high accuracy (one kernel for both slots): blocks of four
// elements, every element by double-double arithmetic (exact products, their
// sum or difference carried in two parts), then each element with a part
// outside the range where nothing can overflow or underflow redone by the
// function's scalar routine, which also decides its status. Enhanced
// performance: the textbook formulas in plain double arithmetic.
//
// The range test comes first: on an element outside the range the formula
// could overflow (huge parts), divide by zero (a divisor whose squared
// modulus underflows) or be invalid (infinities, NaNs), and a caller who
// unmasked invalid would trap on an element whose result is the routine's.
// A unit with such an element computes the formula with 1 in place of its
// parts (the result is the routine's), and invalid is raised where the
// routine's result is a NaN from arguments with no NaN, as the operation on
// the element would.
#pragma once

#include <cstdint>

#include "vm/core/lanes/register.h"
#include "vm/core/lanes/special_values.h"
#include "vm/core/loops/take_back.h"
#include "vm/kernels/complex_d/complex_d.h"
#include "vm/kernels/complex_d/double_double.h"
#include "vm/shared/complex/settle_element.h"

namespace qor_vm::complex_d {

// ---- Double-double formulas of the low- and high-accuracy kernels --------------------------
// a = (x, y), b = (u, v).
struct MulFormula {
  static constexpr int32_t kUpperLimit = 0x5FD6A09D;
  static constexpr bool kRoutineOutOfLine = false;
  template <typename V>
  static void formula(V x, V y, V u, V v, V& re, V& im) {
    const dd::Split3<V> sx = dd::split3(x), sy = dd::split3(y), su = dd::split3(u), sv = dd::split3(v);
    const dd::Pair<V> r = dd::difference_of_products(dd::exact_product(sx, su), dd::exact_product(sy, sv));
    const dd::Pair<V> i = dd::sum_of_products(dd::exact_product(sy, su), dd::exact_product(sx, sv));
    re = r.h + r.l;
    im = i.h + i.l;
  }
};
// a conj(b): the products of Mul with v negated.
struct MulByConjFormula {
  static constexpr int32_t kUpperLimit = 0x5FD6A09D;
  static constexpr bool kRoutineOutOfLine = false;
  template <typename V>
  static void formula(V x, V y, V u, V v, V& re, V& im) {
    MulFormula::formula(x, y, u, -v, re, im);
  }
};
struct DivFormula {
  static constexpr int32_t kUpperLimit = 0x5D6306FD;
  static constexpr bool kRoutineOutOfLine = true;
  template <typename V>
  static void formula(V x, V y, V u, V v, V& re, V& im) {
    const dd::Split3<V> sx = dd::split3(x), sy = dd::split3(y), su = dd::split3(u), sv = dd::split3(v);
    const dd::Denominator<V> d = dd::denominator(su, sv);
    const V rl = ((1.0 + d.eps) * d.eps) * d.rh;
    const auto part = [&](dd::Pair<V> n) {
      const V nh = dd::veltkamp_head(n.h);
      const V nl = (n.h - nh) + n.l;
      return nh * d.rh + (nl * d.rh + (nh * rl + nl * rl));
    };
    re = part(dd::sum_of_products(dd::exact_product(sx, su), dd::exact_product(sy, sv)));
    im = part(dd::difference_of_products(dd::exact_product(sy, su), dd::exact_product(sx, sv)));
  }
};

// ---- Range test ------------------------------------------------------------------------------
// A part is ordinary when the upper word of its magnitude lies in
// [0x23400000, Upper]: at least 2^-459 and below the family's limit.
template <int32_t Upper>
inline I2 ordinary_parts(D2 v) {
  const I2 h = high_word(magnitude(v));
  return (h >= 0x23400000) & (h <= Upper);
}
template <int32_t Upper>
inline bool ordinary_part(double v) {
  const auto h = static_cast<int32_t>(upper_word(v) & 0x7FFFFFFFu);
  return h >= 0x23400000 && h <= Upper;
}

// ---- Kernels ---------------------------------------------------------------------------------
using Callout = int32_t (*)(const ComplexDouble*, const ComplexDouble*, ComplexDouble*);

using qor_vm::complex_settle::settle;

// The routine on an element outside the range, and the invalid its result
// accounts for.
inline ComplexDouble outside_element(int32_t i, ComplexDouble x, ComplexDouble y, const ComplexDouble* a,
                                     const ComplexDouble* b, ComplexDouble* r, Callout callout, const char* name) {
  const ComplexDouble out = settle(i, x, y, a, b, r, callout, name);
  const double parts[] = {x.re, x.im, y.re, y.im};
  if (settle::own_flags(parts, out.re, out.im) & settle::kFlagInvalid) {
    double nan = kernels::invalid_nan<double>();
    kernels::settled(nan);
  }
  return out;
}

// The same out of line: the single elements' path of division keeps its
// registers for the formula so.
[[gnu::noinline, gnu::cold]] inline ComplexDouble outside_element_out_of_line(
    int32_t i, ComplexDouble x, ComplexDouble y, const ComplexDouble* a, const ComplexDouble* b, ComplexDouble* r,
    Callout callout, const char* name) {
  return outside_element(i, x, y, a, b, r, callout, name);
}

// A block of four with an element outside the range: the formula on the
// others (1 in place of the outside elements' parts), the routine on those.
template <typename Formula>
[[gnu::noinline, gnu::cold]] void outside_block(int32_t i, const ComplexDouble* a, const ComplexDouble* b,
                                                ComplexDouble* r, Callout callout, const char* name) {
  constexpr int32_t upper = Formula::kUpperLimit;
  alignas(64) ComplexDouble xs[4], ys[4], rs[4];
  for (int k = 0; k < 4; ++k) {
    xs[k] = a[i + k];
    ys[k] = b[i + k];
  }
  uint32_t outside = 0;
  const D2 one = {1.0, 1.0};
  for (int k = 0; k < 2; ++k) {
    D2 x, y, u, v, re, im, e0, e1;
    split_parts(load_element(xs + 2 * k), load_element(xs + 2 * k + 1), x, y);
    split_parts(load_element(ys + 2 * k), load_element(ys + 2 * k + 1), u, v);
    const I2 ordinary =
        ordinary_parts<upper>(x) & ordinary_parts<upper>(y) & ordinary_parts<upper>(u) & ordinary_parts<upper>(v);
    outside |= (lane_mask(ordinary) ^ 3u) << (2 * k);
    Formula::formula(pick(ordinary, x, one), pick(ordinary, y, one), pick(ordinary, u, one), pick(ordinary, v, one),
                     re, im);
    join_parts(re, im, e0, e1);
    store_element(rs + 2 * k, e0);
    store_element(rs + 2 * k + 1, e1);
  }
  for_each_lane(outside,
                [&](int32_t lane) { rs[lane] = outside_element(i + lane, xs[lane], ys[lane], a, b, r, callout, name); });
  for (int k = 0; k < 4; ++k) r[i + k] = rs[k];
}

template <typename Formula>
inline void double_double_kernel(int32_t n, const ComplexDouble* a, const ComplexDouble* b, ComplexDouble* r,
                                 Callout callout, const char* name) {
  constexpr int32_t upper = Formula::kUpperLimit;
  kernel_call<Settings::kMode, EmptyCall::kAfterSettings>(n, [&] {
    loops::walk<loops::Blocks<4>, loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 4) {
        D2 x[2], y[2], u[2], v[2];
        uint32_t outside = 0;
        for (int k = 0; k < 2; ++k) {
          split_parts(load_element(a + i + 2 * k), load_element(a + i + 2 * k + 1), x[k], y[k]);
          split_parts(load_element(b + i + 2 * k), load_element(b + i + 2 * k + 1), u[k], v[k]);
          const I2 ordinary = ordinary_parts<upper>(x[k]) & ordinary_parts<upper>(y[k]) &
                              ordinary_parts<upper>(u[k]) & ordinary_parts<upper>(v[k]);
          outside |= lane_mask(ordinary) ^ 3u;
        }
        if (__builtin_expect(outside != 0, 0)) {
          outside_block<Formula>(i, a, b, r, callout, name);
          return;
        }
        D2 out[4];
        for (int k = 0; k < 2; ++k) {
          D2 re, im;
          Formula::formula(x[k], y[k], u[k], v[k], re, im);
          join_parts(re, im, out[2 * k], out[2 * k + 1]);
        }
        for (int k = 0; k < 4; ++k) store_element(r + i + k, out[k]);
      } else {
        const ComplexDouble x = a[i], y = b[i];
        ComplexDouble out;
        if (ordinary_part<upper>(x.re) && ordinary_part<upper>(x.im) && ordinary_part<upper>(y.re) &&
            ordinary_part<upper>(y.im)) {
          Formula::formula(x.re, x.im, y.re, y.im, out.re, out.im);
        } else if constexpr (Formula::kRoutineOutOfLine) {
          out = outside_element_out_of_line(i, x, y, a, b, r, callout, name);
        } else {
          out = outside_element(i, x, y, a, b, r, callout, name);
        }
        r[i] = out;
      }
    });
  });
}

// ---- Plain formulas of the enhanced-performance kernels -------------------------------------
// One element as (re, im) in a vector: the products (x u, y u) and (y v, x v).
inline D2 swap_parts(D2 e) { return _mm_shuffle_pd(e, e, 1); }
inline D2 plain_mul(D2 e, D2 f) {
  return _mm_addsub_pd(e * _mm_unpacklo_pd(f, f), swap_parts(e) * _mm_unpackhi_pd(f, f));
}
// The products of multiplication by the conjugate and of division keep the
// operand order written here (the compiler may not commute them): with NaNs
// on both sides the first operand's NaN comes through, so an element with
// several NaN parts gives the same NaN in a block as alone. The orders are
// those the one-element code has always had.
namespace fixed = qor_vm::kernels;
inline D2 plain_mul_by_conj(D2 e, D2 f) {
  return _mm_addsub_pd(fixed::mul(_mm_unpacklo_pd(f, f), e), -fixed::mul(swap_parts(e), _mm_unpackhi_pd(f, f)));
}
// Two elements with their parts apart: t = 1/(u^2 + v^2), one division.
inline void plain_div(D2 x, D2 y, D2 u, D2 v, D2& re, D2& im) {
  const D2 t = 1.0 / fixed::add(u * u, v * v);
  re = fixed::mul(fixed::add(fixed::mul(y, v), fixed::mul(x, u)), t);
  im = fixed::mul(fixed::mul(y, u) - fixed::mul(v, x), t);
}

}  // namespace qor_vm::complex_d
