// Float complementary error function, high accuracy, for calls of
// kHeldFrom elements or more (the shorter calls, the other kernels and the
// description of all three are in serfc.cpp). The steps are written as the
// processor should see them, the held step's polynomial beside the next
// step's exponential; this file is compiled without scheduling before
// register allocation, which would regroup the two chains, and without the
// replacement of single-use temporaries at expansion, which would move each
// chain down to its last use; registers are renamed after allocation (the
// interleaved chains reuse fewer registers back to back).
#pragma GCC optimize("rename-registers", "no-tree-ter")
#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/special/serfc_formulas.h"

namespace {

using namespace qor_vm::serfc;
namespace loops = qor_vm::loops;

// ---- Steps of 8 with one held ------------------------------------------------------------
// A clean step of 8 (two float vectors, four double halves) in two parts:
// the front computes -e^(-x^2) on the four halves, the back the rows, the
// polynomial R in a - z, beta - R (-E) and the stores. The held step keeps
// its arguments and -E only (six vectors, no row pointers): its back runs
// in one stretch beside the next step's front, so that the polynomial chain
// of the one and the exponential chain of the other overlap. The operations
// on each lane are those of high_fast, in the same order: the same results
// and flags.
struct Held {
  F4 x[2];
  __m128d e[4];  // -e^(-x^2) of each half
};

// The front in stages, on the four halves of x.
struct Front {
  __m128d q[4], sh[4], w[4], scale[4], e[4];
  __m128i sign[4];
};

[[gnu::always_inline]] inline void front_square(const F4 (&x)[2], Front& f) {
  const __m128d abs_mask = _mm_castsi128_pd(_mm_set1_epi64x(static_cast<int64_t>(kAbsD)));
  for (int32_t i = 0; i < 2; ++i) {
    const __m128d lo = _mm_cvtps_pd(x[i]);
    const __m128d hi = _mm_cvtps_pd(_mm_movehl_ps(x[i], x[i]));
    const __m128d a_lo = _mm_and_pd(lo, abs_mask);
    const __m128d a_hi = _mm_and_pd(hi, abs_mask);
    f.sign[2 * i] = _mm_castpd_si128(_mm_xor_pd(lo, a_lo));
    f.sign[2 * i + 1] = _mm_castpd_si128(_mm_xor_pd(hi, a_hi));
    f.q[2 * i] = _mm_mul_pd(a_lo, a_lo);
    f.q[2 * i + 1] = _mm_mul_pd(a_hi, a_hi);
  }
}
[[gnu::always_inline]] inline void front_shift(Front& f) {
  const __m128d neg_inv = _mm_set1_pd(-k.inv_ln2_128);
  const __m128d shifter = _mm_set1_pd(k.shifter_d);
  for (int32_t i = 0; i < 4; ++i) f.sh[i] = _mm_add_pd(_mm_mul_pd(f.q[i], neg_inv), shifter);
}
[[gnu::always_inline]] inline void front_reduce(Front& f) {
  const __m128d shifter = _mm_set1_pd(k.shifter_d);
  const __m128d ln2_128 = _mm_set1_pd(k.ln2_128);
  for (int32_t i = 0; i < 4; ++i) {
    f.w[i] = _mm_add_pd(f.q[i], _mm_mul_pd(_mm_sub_pd(f.sh[i], shifter), ln2_128));
  }
}
[[gnu::always_inline]] inline void front_scale(Front& f) {
  for (int32_t i = 0; i < 4; ++i) f.scale[i] = halves::signed_power(f.sh[i], f.sign[i]);
}
// Stage s (0 to 3) of the series in w = -rho: partial sums of alternating sign.
template <int32_t S>
[[gnu::always_inline]] inline void front_series(Front& f) {
  for (int32_t i = 0; i < 4; ++i) {
    if constexpr (S == 0) {
      f.e[i] = _mm_add_pd(_mm_mul_pd(f.w[i], _mm_set1_pd(-k.d24)), _mm_set1_pd(k.d6));
    } else if constexpr (S == 1) {
      f.e[i] = _mm_sub_pd(_mm_mul_pd(f.e[i], f.w[i]), _mm_set1_pd(0.5));
    } else if constexpr (S == 2) {
      f.e[i] = _mm_add_pd(_mm_mul_pd(f.e[i], f.w[i]), _mm_set1_pd(1.0));
    } else {
      f.e[i] = _mm_sub_pd(_mm_mul_pd(f.e[i], f.w[i]), _mm_set1_pd(1.0));
    }
  }
}
[[gnu::always_inline]] inline void front_finish(const Front& f, Held& next) {
  for (int32_t i = 0; i < 4; ++i) {
    next.e[i] = _mm_mul_pd(_mm_mul_pd(f.e[i], f.scale[i]),
                           halves::lookup128(tables::exp128, _mm_castpd_si128(f.sh[i])));
  }
}

// The back in stages, on the held step.
struct Back {
  halves::Rows4d row[2];
  __m128d t[4], r[4];
};

[[gnu::always_inline]] inline void back_rows(const Held& h, Back& b) {
  clamped_rows<0x7FE00000u, 0x3E600000u, 21, 6>(h.x, tables::serfc_ha, b.row);
}
[[gnu::always_inline]] inline void back_interval(const Held& h, Back& b) {
  const __m128d abs_mask = _mm_castsi128_pd(_mm_set1_epi64x(static_cast<int64_t>(kAbsD)));
  for (int32_t i = 0; i < 2; ++i) {
    const __m128d a_lo = _mm_and_pd(_mm_cvtps_pd(h.x[i]), abs_mask);
    const __m128d a_hi = _mm_and_pd(_mm_cvtps_pd(_mm_movehl_ps(h.x[i], h.x[i])), abs_mask);
    b.t[2 * i] = _mm_sub_pd(a_lo, interval_start(a_lo));
    b.t[2 * i + 1] = _mm_sub_pd(a_hi, interval_start(a_hi));
  }
}
// Column J of the rows into the polynomial (J = 5: c6 t + c5).
template <int32_t J>
[[gnu::always_inline]] inline void back_column(Back& b) {
  for (int32_t i = 0; i < 4; ++i) {
    if constexpr (J == 5) {
      b.r[i] = _mm_add_pd(_mm_mul_pd(half_column(b.row, i, 6), b.t[i]), half_column(b.row, i, 5));
    } else {
      b.r[i] = _mm_add_pd(_mm_mul_pd(b.r[i], b.t[i]), half_column(b.row, i, J));
    }
  }
}
// beta - R (-E), beta from -E's clear sign bit, narrowed and stored.
[[gnu::always_inline]] inline void back_store(const Held& h, Back& b, float* out) {
  for (int32_t i = 0; i < 4; ++i) {
    const __m128i sign = _mm_castpd_si128(_mm_andnot_pd(h.e[i], _mm_set1_pd(-0.0)));
    b.r[i] = _mm_sub_pd(_mm_castsi128_pd(_mm_srli_epi64(sign, 1)), _mm_mul_pd(b.r[i], h.e[i]));
  }
  for (int32_t i = 0; i < 2; ++i) {
    _mm_storeu_ps(out + 4 * i, _mm_movelh_ps(_mm_cvtpd_ps(b.r[2 * i]), _mm_cvtpd_ps(b.r[2 * i + 1])));
  }
}

// The first step of a clean run: its front on its own.
[[gnu::always_inline]] inline void start(const F4 (&x)[2], Held& next) {
  Front f;
  front_square(x, f);
  front_shift(f);
  front_reduce(f);
  front_scale(f);
  front_series<0>(f);
  front_series<1>(f);
  front_series<2>(f);
  front_series<3>(f);
  front_finish(f, next);
  next.x[0] = x[0];
  next.x[1] = x[1];
}

// The held step's back on its own (the last step, or before a flagged one).
[[gnu::always_inline]] inline void finish(const Held& h, float* out) {
  Back b;
  back_rows(h, b);
  back_interval(h, b);
  back_column<5>(b);
  back_column<4>(b);
  back_column<3>(b);
  back_column<2>(b);
  back_column<1>(b);
  back_column<0>(b);
  back_store(h, b, out);
}

// The held step's back beside the next step's front, stage by stage.
[[gnu::always_inline]] inline void finish_and_start(const Held& h, float* out, const F4 (&x)[2],
                                                    Held& next) {
  Back b;
  Front f;
  back_rows(h, b);
  front_square(x, f);
  back_interval(h, b);
  front_shift(f);
  back_column<5>(b);
  front_reduce(f);
  back_column<4>(b);
  front_scale(f);
  back_column<3>(b);
  front_series<0>(f);
  back_column<2>(b);
  front_series<1>(f);
  back_column<1>(b);
  front_series<2>(f);
  back_column<0>(b);
  front_series<3>(f);
  back_store(h, b, out);
  front_finish(f, next);
  next.x[0] = x[0];
  next.x[1] = x[1];
}

// The loads of a step of 8 and whether any of its blocks of 4 has a lane
// beyond the gate (one lane mask per block).
[[gnu::always_inline]] inline uint32_t load_step(const float* a, F4 (&x)[2], uint32_t (&flagged)[2]) {
  x[0] = _mm_loadu_ps(a);
  x[1] = _mm_loadu_ps(a + 4);
  flagged[0] = lane_mask(beyond_gate<Accuracy::High>(x[0]));
  flagged[1] = lane_mask(beyond_gate<Accuracy::High>(x[1]));
  return flagged[0] | flagged[1];
}

// Steps of 8 from the start while 8 elements remain, each of two blocks of
// 4; then a block of 4 while 4 remain, then single elements (broadcast),
// these through the careful path. A block with a lane beyond the
// gate goes whole through the careful path, is stored, and then its
// underflows are reported; a step with such a block takes its blocks in
// order once the held step is stored. A held step is stored after the next
// step's arguments are loaded: r may be a, but may not overlap it at any
// other offset.
inline void ha_kernel(int32_t n, const float* a, float* r) {
  const auto gated = [](F4 x) { return beyond_gate<Accuracy::High>(x); };
  const auto fast = [](F4 x) {
    const F4 in[1] = {x};
    F4 out[1];
    high_fast<1>(in, out);
    return out[0];
  };
  const auto every_lane = [](F4) { return 15u; };
  const auto underflow = [](int32_t, float, float) { return ZAM_STATUS_UNDERFLOW; };
  const auto careful_path = loops::route::formula(
      [](F4 x) { return careful<Accuracy::High>(x); }, reported_lanes,
      qor_vm::settle::stored_then_reported(underflow, a, r, qor_vm::names::sErfc), r);
  const auto rest = [&](int32_t from) {
    loops::walk_from<loops::Blocks<4>, loops::Elements>(n, from, [&](auto unit) {
      if constexpr (decltype(unit)::max == 4) {
        loops::routed<F4>(unit, a, r, gated, fast, careful_path, loops::Fill::kPad, 0.0f);
      } else {
        loops::routed<F4>(unit, a, r, every_lane, fast, careful_path, loops::Fill::kBroadcast, 0.0f);
      }
    });
  };
  const auto route = [&](int32_t at) {
    for (int32_t u = 0; u < 2; ++u) {
      loops::routed<F4>(loops::Unit<4>{at + 4 * u, 4}, a, r, gated, fast, careful_path, loops::Fill::kPad,
                        0.0f);
    }
  };
  // The held step and the next one as two values (not slots indexed by a
  // variable), so that the held step's parts stay in registers where they
  // fit.
  Held held, next;
  int32_t i = 0;
  while (n - i >= 8) {
    F4 x[2];
    uint32_t flagged[2];
    if (__builtin_expect(load_step(a + i, x, flagged) != 0, 0)) {
      route(i);
      i += 8;
      continue;
    }
    start(x, held);
    int32_t held_at = i;
    i += 8;
    for (;;) {
      if (n - i < 8) {
        finish(held, r + held_at);
        break;
      }
      if (__builtin_expect(load_step(a + i, x, flagged) != 0, 0)) {
        finish(held, r + held_at);
        route(i);
        i += 8;
        break;
      }
      finish_and_start(held, r + held_at, x, next);
      held = next;
      held_at = i;
      i += 8;
    }
  }
  rest(i);
}

}  // namespace

// Flattened: the kernel, its frame and its loops in one function.
__attribute__((flatten)) void qor_vm::serfc::ha_long_call(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] { ha_kernel(n, a, r); });
}
