// Float tangent, high accuracy (the other kernels and the description of
// all three are in stan.cpp). The steps are written as the processor should
// see them, the held step's finish beside the next step's reduction; this
// file is compiled without scheduling before register allocation, which
// would regroup the two chains, but with registers renamed after allocation
// (the interleaved chains reuse fewer registers back to back).
#pragma GCC optimize("rename-registers")
#include <nmmintrin.h>

#include <cstdint>

#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/walk.h"
#include "vm/shared/sincos/trig_batches.h"
#include "vm/kernels/trig/float_tan.h"
#include "vm/kernels/trig/stan_ha_blocks.h"

namespace {

using namespace qor_vm::float_tan;

// ---- High accuracy -----------------------------------------------------------------------------
// `where` where k is odd, `otherwise` elsewhere: on one element by a flag,
// on a pair of lanes by the sign bit of each lane of the mask.
inline double where_odd(bool odd, double where, double otherwise) { return odd ? where : otherwise; }
inline D2 where_odd(D2 odd, D2 where, D2 otherwise) { return blend_by_sign(odd, where, otherwise); }

// N and Q in double for one pair of lanes (or one element), as the
// numerator and denominator of the quotient: N/Q, or Q/N where k is odd.
template <typename Vd, typename Odd>
inline void ha_terms(Vd ax, Vd kd, Odd odd, Vd& numerator, Vd& denominator) {
  const Vd r = (ax - kd * k.ha_p1) - kd * k.ha_p2;
  const Vd q = r * r;
  const Vd N = (k.ha_t1 * r) * q + r;
  const Vd Q = (k.ha_d2 * q + k.ha_d1) * q + 1.0;
  numerator = where_odd(odd, Q, N);
  denominator = where_odd(odd, N, Q);
}
template <typename Vd, typename Odd>
inline Vd ha_quotient(Vd ax, Vd kd, Odd odd) {
  Vd numerator, denominator;
  ha_terms(ax, kd, odd, numerator, denominator);
  return numerator / denominator;
}

inline float ha_tan(float x) {
  const float ax = magnitude(x);
  const int32_t kk = nearest_int(ax * k.two_over_pi);
  const bool odd = (kk & 1) != 0;
  const auto v = static_cast<float>(
      ha_quotient(static_cast<double>(ax), static_cast<double>(kk), odd));
  return as_value<float>(bits(v) ^ ((static_cast<uint32_t>(kk) << 31) ^ (bits(x) & kSignBitF)));
}
// A group of 4 in two halves: everything up to the two double divisions
// (ha_front), then the divisions, the rounding to float and the signs
// (ha_back), for the blocks of 4 after the steps of 8 and the clean blocks
// of a step with a flagged block.
struct HaPending {
  D2 numerator[2], denominator[2];
  U4 sign;  // the parity of k, then the sign of x
};
// k (at most 6366 here) as doubles without the conversion unit: as the low
// word of a double whose high word is 0x43300000 it is 2^52 + k, and one
// exact subtraction leaves k.
inline void k_as_doubles(I4 kk, D2& k_lo, D2& k_hi) {
  const __m128i high = _mm_set1_epi32(0x43300000);
  const __m128i kw = reinterpret_cast<__m128i>(kk);
  k_lo = D2(_mm_castsi128_pd(_mm_unpacklo_epi32(kw, high))) - 4503599627370496.0;
  k_hi = D2(_mm_castsi128_pd(_mm_unpackhi_epi32(kw, high))) - 4503599627370496.0;
}
// The parity of k in each lane's sign bit, which is all that the blends
// read, moved to the sign bits of the double lanes by one shuffle each (the
// high word of each double lane).
inline D2 odd_low(U4 parity) {
  return _mm_castsi128_pd(_mm_shuffle_epi32(reinterpret_cast<__m128i>(parity), 0x50));
}
inline D2 odd_high(U4 parity) {
  return _mm_castsi128_pd(_mm_shuffle_epi32(reinterpret_cast<__m128i>(parity), 0xFA));
}
inline HaPending ha_front(F4 x) {
  const F4 ax = magnitude(x);
  const I4 kk = nearest_int(ax * k.two_over_pi);
  D2 ax_lo, ax_hi, k_lo, k_hi;
  widen(ax, ax_lo, ax_hi);
  k_as_doubles(kk, k_lo, k_hi);
  const U4 parity = as_unsigned(kk) << 31;
  HaPending p;
  ha_terms(ax_lo, k_lo, odd_low(parity), p.numerator[0], p.denominator[0]);
  ha_terms(ax_hi, k_hi, odd_high(parity), p.numerator[1], p.denominator[1]);
  p.sign = parity ^ (bits(x) & kSignBitF);
  return p;
}
inline F4 ha_back(const HaPending& p) {
  const F4 v = narrow(p.numerator[0] / p.denominator[0], p.numerator[1] / p.denominator[1]);
  return as_value<F4>(bits(v) ^ p.sign);
}
inline F4 ha_tan(F4 x) { return ha_back(ha_front(x)); }

// Steps of 8 (two vectors) split after the reduction: a clean step is held
// with its reduced arguments r, the parities of k and the result signs, and
// its polynomials, quotients and stores run in one straight stretch beside
// the next step's reduction (ha_finish_and_reduce), so that the long chain
// from the polynomials through the divisions of the one step overlaps the
// independent chain of the other. The same operations on the same lanes as
// ha_tan: the same results and flags.
struct HaReduced {
  D2 r[4];
  U4 parity[2];  // the parity of k in each lane's sign bit
  U4 sign[2];    // the parity of k, then the sign of x
};

// A step's reduction under way, in the stages below: |x| * 2/pi and its
// nearest integer k per vector, |x| and k widened to double, then
// r = (|x| - k p1) - k p2 per pair of lanes.
struct HaReducing {
  F4 ax[2];
  I4 kk[2];
  D2 ax_d[4], k_d[4];
};

inline void reduce_magnitudes(const F4* x, HaReducing& s) {
  for (int u = 0; u < 2; ++u) s.ax[u] = magnitude(x[u]);
}
inline void reduce_k(HaReducing& s) {
  for (int u = 0; u < 2; ++u) s.kk[u] = nearest_int(s.ax[u] * k.two_over_pi);
}
inline void reduce_widen(HaReducing& s) {
  for (int u = 0; u < 2; ++u) widen(s.ax[u], s.ax_d[2 * u], s.ax_d[2 * u + 1]);
}
inline void reduce_k_doubles(const F4* x, HaReducing& s, HaReduced& next) {
  for (int u = 0; u < 2; ++u) {
    k_as_doubles(s.kk[u], s.k_d[2 * u], s.k_d[2 * u + 1]);
    next.parity[u] = as_unsigned(s.kk[u]) << 31;
    next.sign[u] = next.parity[u] ^ (bits(x[u]) & kSignBitF);
  }
}
inline void reduce_head(HaReducing& s, D2* t) {
  for (int j = 0; j < 4; ++j) t[j] = s.ax_d[j] - s.k_d[j] * k.ha_p1;
}
inline void reduce_tail(const HaReducing& s, const D2* t, HaReduced& next) {
  for (int j = 0; j < 4; ++j) next.r[j] = t[j] - s.k_d[j] * k.ha_p2;
}

// The held step's polynomials in stages (those of ha_terms), its quotients
// and stores, beside the stages of the next step's reduction. The next
// step's widening and subtractions come after the held step's divisions are
// issued: fewer values live across the polynomials, and the divisions' wait
// has that independent work behind it.
inline void ha_finish_and_reduce(const HaReduced& held, float* out, const F4* x, HaReduced& next) {
  HaReducing s;
  D2 q[4], tr[4], Q[4], N[4], t[4];
  reduce_magnitudes(x, s);
  for (int j = 0; j < 4; ++j) {
    q[j] = held.r[j] * held.r[j];
    tr[j] = k.ha_t1 * held.r[j];
  }
  reduce_k(s);
  for (int j = 0; j < 4; ++j) {
    N[j] = tr[j] * q[j] + held.r[j];
    Q[j] = k.ha_d2 * q[j] + k.ha_d1;
  }
  for (int j = 0; j < 4; ++j) Q[j] = Q[j] * q[j] + 1.0;
  reduce_k_doubles(x, s, next);
  D2 v[4];
  for (int j = 0; j < 4; ++j) {
    const D2 odd = (j & 1) ? odd_high(held.parity[j / 2]) : odd_low(held.parity[j / 2]);
    v[j] = where_odd(odd, Q[j], N[j]) / where_odd(odd, N[j], Q[j]);
  }
  reduce_widen(s);
  reduce_head(s, t);
  reduce_tail(s, t, next);
  for (int u = 0; u < 2; ++u) {
    const F4 w = narrow(v[2 * u], v[2 * u + 1]);
    _mm_storeu_ps(out + 4 * u, as_value<F4>(bits(w) ^ held.sign[u]));
  }
}

// The first step of a clean run reduced on its own.
inline void ha_reduce(const F4* x, HaReduced& next) {
  HaReducing s;
  D2 t[4];
  reduce_magnitudes(x, s);
  reduce_k(s);
  reduce_widen(s);
  reduce_k_doubles(x, s, next);
  reduce_head(s, t);
  reduce_tail(s, t, next);
}

// The held step finished on its own (the last step, or before a step
// with a flagged block).
inline void ha_finish(const HaReduced& held, float* out) {
  for (int u = 0; u < 2; ++u) {
    D2 v[2];
    for (int h = 0; h < 2; ++h) {
      const D2 odd = h ? odd_high(held.parity[u]) : odd_low(held.parity[u]);
      const D2 r = held.r[2 * u + h];
      const D2 q = r * r;
      const D2 N = (k.ha_t1 * r) * q + r;
      const D2 Q = (k.ha_d2 * q + k.ha_d1) * q + 1.0;
      v[h] = where_odd(odd, Q, N) / where_odd(odd, N, Q);
    }
    const F4 w = narrow(v[0], v[1]);
    _mm_storeu_ps(out + 4 * u, as_value<F4>(bits(w) ^ held.sign[u]));
  }
}

// The loads of a step of 8 and whether any of its blocks of 4 has a
// flagged lane (one lane mask per block).
inline uint32_t ha_load(const float* a, F4* x, uint32_t* flagged) {
  x[0] = F4(_mm_loadu_ps(a));
  x[1] = F4(_mm_loadu_ps(a + 4));
  flagged[0] = qor_vm::lanes::lane_mask(outside(x[0]));
  flagged[1] = qor_vm::lanes::lane_mask(outside(x[1]));
  return flagged[0] | flagged[1];
}

// Steps of 8 from the start while 8 elements remain, each of two blocks of
// 4; then a block of 4 while 4 remain, then single elements. A block with
// an element outside the fast range goes whole to the callout, which
// computes, writes and reports its elements; a step with such a block takes
// its blocks in order once the held step is stored. A held step is stored
// after the next step's arguments are loaded: r may be a, but may not
// overlap it at any other offset.
template <typename Callout>
inline void ha_kernel(int32_t n, const float* a, float* r, Callout&& callout) {
  const auto whole = qor_vm::loops::route::indexed(callout);
  const auto rest = [&](int32_t from) {
    qor_vm::loops::walk_from<qor_vm::loops::Blocks<4>, qor_vm::loops::Elements>(n, from, [&](auto unit) {
      if constexpr (decltype(unit)::max == 1) {
        const float x = a[unit.begin];
        if (__builtin_expect(!outside(x), 1)) {
          r[unit.begin] = ha_tan(x);
        } else {
          callout(unit.begin, 1);
        }
      } else {
        qor_vm::loops::routed<F4>(unit, a, r, [](auto y) { return outside(y); },
                                  [](auto y) { return ha_tan(y); }, whole, qor_vm::loops::Fill::kPad, 0.0f);
      }
    });
  };
  // A call with no step goes straight to the rest (its own copy, which
  // keeps the short calls' path short and apart from the steps').
  if (n < 8) {
    rest(0);
    return;
  }
  const auto route = [&](int32_t at, const F4* x, const uint32_t* flagged) {
    for (int32_t u = 0; u < 2; ++u) {
      if (flagged[u] == 0) {
        _mm_storeu_ps(r + at + 4 * u, ha_tan(x[u]));
      } else {
        callout(at + 4 * u, 4);
      }
    }
  };
  // The held step and the next one as two values (not slots indexed by a
  // variable), so that the held step's parts stay in registers where they
  // fit: a round trip through memory would lengthen the chain of each step.
  HaReduced held, next;
  int32_t i = 0;
  while (n - i >= 8) {
    F4 x[2];
    uint32_t flagged[2];
    if (__builtin_expect(ha_load(a + i, x, flagged) != 0, 0)) {
      route(i, x, flagged);
      i += 8;
      continue;
    }
    ha_reduce(x, held);
    int32_t held_at = i;
    i += 8;
    for (;;) {
      if (n - i < 8) {
        ha_finish(held, r + held_at);
        break;
      }
      if (__builtin_expect(ha_load(a + i, x, flagged) != 0, 0)) {
        ha_finish(held, r + held_at);
        route(i, x, flagged);
        i += 8;
        break;
      }
      ha_finish_and_reduce(held, r + held_at, x, next);
      held = next;
      held_at = i;
      i += 8;
    }
  }
  rest(i);
}

// The sanitizer and clang builds, whose asm operands are fewer, keep the
// steps below for every call (the same results).
#if !(defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__))
#define QOR_STAN_HA_LONG_WALK 1
// The calls from which the blocks of 16 go through the asm held blocks
// (stan_ha_blocks.h), out of line so that the shorter calls' code stays as
// it was. In shorter ones the first block's reduction, the last block's
// quotients and the elements after the blocks, which nothing overlaps
// there, outweigh what the blocks between them gain.
inline constexpr int32_t kHeldBlocksFrom = 128;

// Blocks of 16 from the start while 16 elements remain, each tested before
// any arithmetic; a clean block is held after its reduction and finished
// beside the next block's reduction. A flagged block, once the held block is
// stored, takes its groups of 4 in order: a clean group by ha_tan, a flagged
// one whole to the callout. The elements after the blocks go through
// ha_kernel, whose groups of 4 there fall where they fall from the start
// (the blocks are multiples of 4). A held block is stored after the next
// block's arguments are loaded: r may be a, but may not overlap it at any
// other offset.
template <typename Callout>
inline void ha_long_walk(int32_t n, const float* a, float* r, Callout callout) {
  namespace blocks = qor_vm::stan_ha_blocks;
  const auto flagged_block = [&](int32_t at) {
    for (int32_t v = 0; v < 4; ++v) {
      const F4 x = F4(_mm_loadu_ps(a + at + 4 * v));
      if (qor_vm::lanes::lane_mask(outside(x)) == 0) {
        _mm_storeu_ps(r + at + 4 * v, ha_tan(x));
      } else {
        callout(at + 4 * v, 4);
      }
    }
  };
  alignas(16) double records[2][blocks::kRecordDoubles];
  int32_t done = 0;
  while (n - done >= 16) {
    int32_t held = done;
    done += 16;
    if (!__builtin_expect(blocks::front(a + held, records[0]) == 0, 1)) {
      flagged_block(held);
      continue;
    }
    int32_t slot = 0;
    for (;;) {
      if (n - done < 16) {
        blocks::back(r + held, records[slot]);
        break;
      }
      if (!__builtin_expect(blocks::front_back(a + done, records[slot ^ 1], r + held, records[slot]) == 0,
                            1)) {
        blocks::back(r + held, records[slot]);
        flagged_block(done);
        done += 16;
        break;
      }
      held = done;
      done += 16;
      slot ^= 1;
    }
  }
  const int32_t from = done;
  ha_kernel(n - from, a + from, r + from, [&](int32_t i, int32_t count) { callout(from + i, count); });
}

// The calls from kHeldBlocksFrom elements, with their own frame: the
// shorter calls' code stays as it was.
[[gnu::noinline]] __attribute__((flatten)) void ha_long_call(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    ha_long_walk(n, a, r,
                 [&](int32_t i, int32_t count) { qor_vm::trig_batches::sTan(i, count, a, r, "sTan_HA"); });
  });
}

#endif

}  // namespace

// Flattened: the kernel, its frame and its loops in one function (a call
// between them costs a short call a fifth of its time).
extern "C" __attribute__((flatten)) void qor_zam_kernel_sTan_HA(int32_t n, const float* a, float* r) {
#ifdef QOR_STAN_HA_LONG_WALK
  if (n >= kHeldBlocksFrom) {
    ha_long_call(n, a, r);
    return;
  }
#endif
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    ha_kernel(n, a, r,
              [&](int32_t i, int32_t count) { qor_vm::trig_batches::sTan(i, count, a, r, "sTan_HA"); });
  });
}
