// Double hyperbolic tangent r[i] = tanh(a[i]).
//
// The exponent and the leading fraction bits of |x| select an interval; a
// polynomial stored for it is evaluated on |x| and the sign of x put back;
// infinities (+-1) and NaNs (x itself) are settled by a mask select.
//   high accuracy: 60 intervals (8 a binade from 1/8 to 16, then [16, 18),
//     [18, 20) and |x| >= 20), tanh(c + t) = tc + a1 t + ... + a10 t^10 about
//     the interval's centre c, the last two Horner steps compensated (an
//     exact two-sum and a split product) and tanh(c) carried in two parts;
//   low accuracy and enhanced performance (one kernel in both slots): 31
//     intervals (4 a binade), a degree-13 polynomial about the centre in
//     plain Horner.
// Groups of four, then single elements; a longer call first takes steps
// with one step held: from 16 elements steps of 8 at high accuracy (see
// ha_held), from 32 elements steps of 12 at low accuracy (see la_held).
// Nothing is ever reported.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/loops/held_steps.h"
#include "vm/kernels/hyp/tanh_common.h"
#include "vm/kernels/hyp/tanh_tables.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::hyp_tables;

constexpr uint64_t kSplitMask = 0xFFFFFFFFF8000000ull;  // 26 significant bits kept

// The record of |x|: ((upper word & mask) - start) >> shift, limited to
// 0 .. last, for each lane; records of 16 doubles. The two indices are formed
// side by side in one vector (max and min in place of tests and branches) and
// read out as one 64-bit word of byte offsets.
QOR_ALWAYS_INLINE RowPair records_of(const double* table, D2 y, int32_t mask, int32_t start, int shift,
                                     int32_t last) {
  const __m128i upper = _mm_shuffle_epi32(_mm_castpd_si128(y), _MM_SHUFFLE(3, 1, 3, 1));
  const __m128i field = _mm_sub_epi32(_mm_and_si128(upper, _mm_set1_epi32(mask)), _mm_set1_epi32(start));
  const __m128i k = _mm_min_epi32(_mm_max_epi32(_mm_srai_epi32(field, shift), _mm_setzero_si128()),
                                  _mm_set1_epi32(last));
  const auto offsets = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_slli_epi32(k, 7)));
  const char* base = reinterpret_cast<const char*>(table);
  return {reinterpret_cast<const double*>(base + static_cast<uint32_t>(offsets)),
          reinterpret_cast<const double*>(base + (offsets >> 32))};
}

// a + b = s + e exactly.
QOR_ALWAYS_INLINE void two_sum(D2 a, D2 b, D2& s, D2& e) {
  s = a + b;
  const D2 g = b - s;
  const D2 v = s + g;
  e = (g + a) + (b - v);
}

// The compensated end of the high-accuracy formula: f2 + q by an exact
// two-sum, its product with t split, f1 added by a second two-sum, then f0.
QOR_ALWAYS_INLINE D2 ha_end(D2 f0, D2 f1, D2 f2, D2 t, D2 q, D2 x) {
  D2 s, e;
  two_sum(f2, q, s, e);
  const D2 s_hi = from_bits(bits(s) & kSplitMask), t_hi = from_bits(bits(t) & kSplitMask);
  const D2 s_lo = e + (s - s_hi), t_lo = t - t_hi;
  const D2 p_hi = s_hi * t_hi;
  const D2 p_lo = (s_lo * t_lo + t_lo * s_hi) + t_hi * s_lo;
  D2 u, e2;
  two_sum(f1, p_hi, u, e2);
  return or_sign(u + ((e2 + p_lo) + f0), sign_of(x));
}

QOR_ALWAYS_INLINE D2 ha_formula(D2 x) {
  const D2 y = magnitude(x);
  const RowPair rec = records_of(tables::tanh_d_ha_records, y, 0x7FFE0000, 0x3FBE0000, 17, 59);
  D2 f[14];
  for (int k = 0; k < 14; k += 2) rec.fields(k, f[k], f[k + 1]);
  const D2 t = y + f[12];
  D2 q = f[11];
  for (int k = 10; k >= 3; --k) q = f[k] + t * q;
  q = t * q;
  return ha_end(f[0], f[1], f[2], t, q, x);
}

// The same formula in two halves for the held steps: the front finds the
// record of |x| and takes the plain Horner steps, the back the rest.
struct HaPart {
  RowPair rec;
  D2 t, q;
};

QOR_ALWAYS_INLINE HaPart ha_front(D2 x) {
  const D2 y = magnitude(x);
  HaPart h;
  h.rec = records_of(tables::tanh_d_ha_records, y, 0x7FFE0000, 0x3FBE0000, 17, 59);
  D2 f[14];
  for (int k = 2; k < 14; k += 2) h.rec.fields(k, f[k], f[k + 1]);
  h.t = y + f[12];
  D2 q = f[11];
  for (int k = 10; k >= 3; --k) q = f[k] + h.t * q;
  h.q = q;
  return h;
}

QOR_ALWAYS_INLINE D2 ha_back(const HaPart& h, D2 x) {
  D2 f0, f1;
  h.rec.fields(0, f0, f1);
  return ha_end(f0, f1, h.rec.field(2), h.t, h.t * h.q, x);
}

// Under flush-to-zero the low part of the split of |x| below 2^-996 would be
// flushed, and with it the low half of the result's bits. There tanh(x)
// rounds to x (|x| < 2^-27), which the formula gives without flushing; the
// normal x below 2^-900 are taken as their results (a subnormal one reads
// as zero and keeps the formula's zero).
constexpr uint64_t kFlushTiny = std::bit_cast<uint64_t>(0x1p-900);
constexpr uint64_t kSmallestNormal = std::bit_cast<uint64_t>(0x1p-1022);

QOR_ALWAYS_INLINE D2 flush_tiny(D2 x, D2 computed) {
  const I2 m = as_signed(bits(x) & ~kSignBit64);
  const I2 tiny = (m < as_signed(kFlushTiny)) & (m >= as_signed(kSmallestNormal));
  return pick(tiny, x, computed);
}

QOR_ALWAYS_INLINE D2 ha_formula_flush(D2 x) { return flush_tiny(x, ha_formula(x)); }

QOR_ALWAYS_INLINE D2 la_formula(D2 x) {
  const D2 y = magnitude(x);
  const RowPair rec = records_of(tables::tanh_d_la_records, y, 0x7FFC0000, 0x3FBC0000, 18, 30);
  D2 f[16];
  for (int k = 0; k < 16; k += 2) rec.fields(k, f[k], f[k + 1]);
  const D2 t = y * f[15] - f[14];
  D2 p = f[13];
  for (int k = 12; k >= 0; --k) p = f[k] + t * p;
  return or_sign(p, sign_of(x));
}

// The low-accuracy formula in two halves for the held steps. la_fields: the
// record numbers of |x| for two vectors side by side (the upper words of
// both in one vector), ((upper word & mask) - start) >> shift before they
// are limited. A number is at least kLaLast exactly where |x| is at least 20
// (the last record starts there; infinities and NaNs lie beyond), so a step
// whose numbers all lie below it holds no lane for the loop of the short
// calls, and its numbers need only the lower limit 0 to be those of
// records_of. la_front reads the record at a lane pair's byte offsets, forms
// t and takes the Horner steps down to coefficient kLaSplit; la_back takes
// the rest and puts the sign back.
constexpr int kLaSplit = 10;
constexpr int32_t kLaLast = 30;
static_assert(((0x40340000 - 0x3FBC0000) >> 18) == kLaLast && (0x40340000 & ~0x7FFC0000) == 0);
struct LaPart {
  RowPair rec;
  D2 t, p;
};

QOR_ALWAYS_INLINE __m128i la_fields(D2 y0, D2 y1) {
  const __m128i upper =
      _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(y0), _mm_castpd_ps(y1), _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_srai_epi32(_mm_sub_epi32(_mm_and_si128(upper, _mm_set1_epi32(0x7FFC0000)), _mm_set1_epi32(0x3FBC0000)),
                        18);
}

QOR_ALWAYS_INLINE LaPart la_front(D2 y, uint64_t offsets) {
  const char* base = reinterpret_cast<const char*>(tables::tanh_d_la_records);
  LaPart h;
  h.rec = {reinterpret_cast<const double*>(base + static_cast<uint32_t>(offsets)),
           reinterpret_cast<const double*>(base + (offsets >> 32))};
  D2 f[16];
  for (int k = 0; k < 16; k += 2) h.rec.fields(k, f[k], f[k + 1]);
  h.t = y * f[15] - f[14];
  D2 p = f[13];
  for (int k = 12; k >= kLaSplit; --k) p = f[k] + h.t * p;
  h.p = p;
  return h;
}

QOR_ALWAYS_INLINE D2 la_back(const LaPart& h, D2 x) {
  D2 f[16];
  for (int k = 0; k < 16; k += 2) h.rec.fields(k, f[k], f[k + 1]);
  D2 p = h.p;
  for (int k = kLaSplit - 1; k >= 0; --k) p = f[k] + h.t * p;
  return or_sign(p, sign_of(x));
}

// From 20 on both formulas give +-1 by exact steps (the last record's
// constant): the loop raises inexact there.
constexpr uint64_t kSaturated = std::bit_cast<uint64_t>(20.0);

// The loop of the short calls (and of what the held steps leave).
template <bool Flush>
QOR_ALWAYS_INLINE void ha_blocks(int32_t n, const double* a, double* r) {
  if constexpr (Flush) {
    qor_vm::tanh_common::run<D2, kSaturated, 8>(n, a, r, QOR_LANES_FN(ha_formula_flush));
  } else {
    qor_vm::tanh_common::run<D2, kSaturated, 8>(n, a, r, QOR_LANES_FN(ha_formula));
  }
}

// High accuracy on calls of kHaHeldFrom elements and more: steps of 8 with one
// step held, the next step's front half beside the held step's back half
// (one step's chain is longer than the processor's window covers). A step
// with a magnitude from 20 on (or an infinity or a NaN) goes, once the held
// step is stored, through the loop of the short calls on its own eight
// elements, and so do the elements after the last step: each element gets
// what that loop gives it in the whole call (the loop's blocks of 8 start at
// the same elements, and no result depends on its block).
constexpr int32_t kHaHeldFrom = 16;

template <bool Flush>
[[gnu::noinline]] void ha_held(int32_t n, const double* a, double* r) {
  using M = Memory<D2>;
  constexpr int32_t kVectors = 4;
  struct State {
    HaPart h[kVectors];
  };
  const int32_t done = qor_vm::loops::held_steps_alternating<2 * kVectors, State>(
      n,
      [&](int32_t at, State& s) {
        D2 x[kVectors];
        for (int32_t v = 0; v < kVectors; ++v) x[v] = M::load(a + at + 2 * v);
        bool flagged = false;
        for (int32_t v = 0; v < kVectors; ++v) flagged |= qor_vm::tanh_common::any_from(x[v], kSaturated);
        if (flagged) return false;
        for (int32_t v = 0; v < kVectors; ++v) s.h[v] = ha_front(x[v]);
        return true;
      },
      [&](const State& s, int32_t at) {
        for (int32_t v = 0; v < kVectors; ++v) {
          // The argument read again: the held step's elements are stored
          // only here.
          const D2 x = M::load(a + at + 2 * v);
          D2 y = ha_back(s.h[v], x);
          if constexpr (Flush) y = flush_tiny(x, y);
          M::store(r + at + 2 * v, y);
        }
      },
      [&](int32_t at, const State&) { ha_blocks<Flush>(2 * kVectors, a + at, r + at); });
  if (done < n) ha_blocks<Flush>(n - done, a + done, r + done);
}

template <bool Flush>
QOR_ALWAYS_INLINE void ha_run(int32_t n, const double* a, double* r) {
  if (n < kHaHeldFrom) {
    ha_blocks<Flush>(n, a, r);
  } else {
    ha_held<Flush>(n, a, r);
  }
}

// Low accuracy (and enhanced performance) on calls of kHeldFrom elements and
// more: steps of 2 kLaVectors with one step held, in the way of ha_held; a
// step with a magnitude from 20 on (or an infinity or a NaN), found by its
// largest record number before any arithmetic, and the elements after the
// last step go through the loop of the short calls.
// Copy keeps the short calls' loop (0, 2) apart from the one inside the
// long calls (1), so that each stays inlined where it is used.
constexpr int32_t kHeldFrom = 32;
constexpr int32_t kLaVectors = 6;  // even: the record numbers are formed two vectors at a time
static_assert(kLaVectors % 2 == 0);

template <int Copy>
QOR_ALWAYS_INLINE void la_blocks(int32_t n, const double* a, double* r) {
  qor_vm::tanh_common::run<D2, kSaturated, 8>(n, a, r, QOR_LANES_FN(la_formula));
}

[[gnu::noinline]] void la_held(int32_t n, const double* a, double* r) {
  using M = Memory<D2>;
  struct State {
    LaPart h[kLaVectors];
  };
  const int32_t done = qor_vm::loops::held_steps_alternating<2 * kLaVectors, State>(
      n,
      [&](int32_t at, State& s) {
        D2 y[kLaVectors];
        for (int32_t v = 0; v < kLaVectors; ++v) y[v] = magnitude(M::load(a + at + 2 * v));
        __m128i field[kLaVectors / 2];
        for (int32_t v = 0; v < kLaVectors / 2; ++v) field[v] = la_fields(y[2 * v], y[2 * v + 1]);
        __m128i largest = field[0];
        for (int32_t v = 1; v < kLaVectors / 2; ++v) largest = _mm_max_epi32(largest, field[v]);
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(largest, _mm_set1_epi32(kLaLast - 1))) != 0) return false;
        for (int32_t v = 0; v < kLaVectors / 2; ++v) {
          const __m128i offsets = _mm_slli_epi32(_mm_max_epi32(field[v], _mm_setzero_si128()), 7);
          s.h[2 * v] = la_front(y[2 * v], static_cast<uint64_t>(_mm_cvtsi128_si64(offsets)));
          s.h[2 * v + 1] = la_front(y[2 * v + 1], static_cast<uint64_t>(_mm_extract_epi64(offsets, 1)));
        }
        return true;
      },
      [&](const State& s, int32_t at) {
        for (int32_t v = 0; v < kLaVectors; ++v) {
          // The argument read again: the held step's elements are stored
          // only here.
          const D2 x = M::load(a + at + 2 * v);
          M::store(r + at + 2 * v, la_back(s.h[v], x));
        }
      },
      [&](int32_t at, const State&) { la_blocks<1>(2 * kLaVectors, a + at, r + at); });
  if (done < n) la_blocks<1>(n - done, a + done, r + done);
}

}  // namespace

extern "C" void qor_zam_kernel_dTanh_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
      ha_run<true>(n, a, r);
    else
      ha_run<false>(n, a, r);
  });
}

extern "C" void qor_zam_kernel_dTanh_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    if (n < 8) la_blocks<0>(n, a, r);
    else if (n < kHeldFrom) la_blocks<2>(n, a, r);
    else la_held(n, a, r);
  });
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over the hard cases
// and over 7 x 10^6 random arguments against MPFR (the long sweep's sample
// and six more), rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA | kEP, 1.4}, {kHA, 0.76}};
// The sweeps: both signs by magnitude from 2^-60 to past 20, where tanh x
// rounds to 1, through every interval, and the range about 0.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{0x1p-60, 22.0}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{-22.0, -0x1p-60}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{-22.0, 22.0}, {}}, 2000, Sweep::kLinear},
};
}  // namespace
// The records' fits: the generator's rows beside the tables.
QOR_VM_ACCURACY(d, Tanh, kBounds, {}, kSweeps, qor_vm::hyp_tables::tanh_d_fits)

QOR_VM_FAMILY(d, Tanh, UNARY, qor_zam_kernel_dTanh_LA, qor_zam_kernel_dTanh_HA, qor_zam_kernel_dTanh_LA, 25.05f,
              30.55f, 25.05f)
