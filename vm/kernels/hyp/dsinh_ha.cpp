// Double hyperbolic sine, high accuracy (the other kernels and the
// description of all three are in dsinh.cpp). Scheduling before register
// allocation interleaves the pairs of a block and the two blocks of a step;
// renaming registers after it removes the false dependencies that the
// allocation leaves between them, for the scheduling pass that follows.
#pragma GCC optimize("schedule-insns", "sched-pressure", "rename-registers")
#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/take_back.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/hyp/exp_tables.h"
#include "vm/shared/exp/exp64_constants.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::hyp_tables;

// ---- Constants ----------------------------------------------------------------------
// N ln2/64 steps, |r| <= ln2/128.
struct Constants {
  double shifter;
  double ha_k, ha_ln2_hi, ha_ln2_lo;
  double e2, e4, o3, o5;                             // cosh(r) - 1 = e2 r^2 + e4 r^4, sinh(r) - r = o3 r^3 + o5 r^5
  double q3, q5, q7;                                 // sinh(a)/a - 1 = q3 a^2 + q5 a^4 + q7 a^6 below 0.035
  int64_t series_word;  // upper word of 0.035
  // The upper words of 0.2475 and 708.4014 over a zero lower word, less
  // one: an encoding of a magnitude compared with them as a whole compares
  // as its upper word would.
  int64_t difference_bits_less_one, large_bits_less_one;
  uint64_t drop_low, top_scale, overflow;            // whole encodings of 708.4018, 710.4704, 710.4759
  double two_1023;
};
constexpr Constants k{
    .shifter = qor_vm::shared_exp::kExp64.shifter,
    .ha_k = qor_vm::shared_exp::kExp64.inv_ln2_64,
    .ha_ln2_hi = qor_vm::shared_exp::kExp64.vector_ln2_64_hi,
    .ha_ln2_lo = qor_vm::shared_exp::kExp64.vector_ln2_64_lo,
    .e2 = qor_vm::shared_exp::kExp64.vector[1],
    .e4 = qor_vm::shared_exp::kExp64.vector[3],
    .o3 = qor_vm::shared_exp::kExp64.vector[2],
    .o5 = qor_vm::shared_exp::kExp64.vector[4],
    .q3 = 0.16666666666666793,
    .q5 = 0.008333333327931248,
    .q7 = 0.00019841961890127818,
    .series_word = 0x3FA1EB85,
    .difference_bits_less_one = (int64_t{0x3FCFACFC} << 32) - 1,
    .large_bits_less_one = (int64_t{0x40862336} << 32) - 1,
    .drop_low = 0x40862336F49C3C50ull,
    .top_scale = 0x408633C378987900ull,
    .overflow = 0x408633CE8FB9F87Eull,
    .two_1023 = 8.98846567431158e+307,
};

constexpr uint64_t kAllOnesNan = 0xFFFFFFFFFFFFFFFFull;
constexpr uint64_t kInfinity = 0x7FF0000000000000ull;

// The values of one pair that the formula and the large-argument treatment
// share.
struct Reduction {
  D2 a, r, ehp, elp, ehm, elm;
  U2 j;
};
// The table's parts of e^|x|/2 and e^-|x|/2 for the two lanes, from their
// rows (the pairs j and 64 - j side by side in row j), times the two scales.
QOR_ALWAYS_INLINE void scaled_rows(const double* row0, const double* row1, D2 plus, D2 minus,
                                   Reduction& p) {
  const RowPair up{row0, row1}, down{row0 + 2, row1 + 2};
  D2 hi, lo;
  up.fields(0, hi, lo);
  p.ehp = hi * plus;
  p.elp = lo * plus;
  down.fields(0, hi, lo);
  p.ehm = hi * minus;
  p.elm = lo * minus;
}

// Any element: 2^(floor(N/64) - 1) and 2^(-ceil(N/64) - 1) from their
// exponent fields, in 32-bit arithmetic (65408 = 1022 * 64): on the low
// words of the encodings of t, which hold N, in 32-bit lanes; the mask keeps
// the field of the low word alone.
QOR_ALWAYS_INLINE Reduction ha_reduce(D2 x) {
  Reduction p;
  p.a = magnitude(x);
  const D2 t = p.a * k.ha_k + k.shifter;
  const D2 n = t - k.shifter;
  p.r = (p.a - n * k.ha_ln2_hi) - n * k.ha_ln2_lo;
  const U2 n32 = bits(t) & 0xFFFFFFFFu;
  p.j = n32 & 63;
  const __m128i tb = _mm_castpd_si128(t);
  const __m128i field = _mm_set_epi32(0, 0x7FF, 0, 0x7FF);
  const D2 plus = _mm_castsi128_pd(
      _mm_slli_epi64(_mm_and_si128(_mm_srli_epi32(_mm_add_epi32(tb, _mm_set1_epi32(65408)), 6), field), 52));
  const D2 minus = _mm_castsi128_pd(
      _mm_slli_epi64(_mm_and_si128(_mm_srli_epi32(_mm_sub_epi32(_mm_set1_epi32(65408), tb), 6), field), 52));
  scaled_rows(tables::sinh_ha_rows + 4 * p.j[0], tables::sinh_ha_rows + 4 * p.j[1], plus, minus, p);
  return p;
}

// The reduction of a pair whose elements both lie in [0.2475, 708.4014), so
// that 23 <= N <= 65408 and both scales are normal or, at the top, zero, in
// two parts: t = |x| 64/ln2 + shifter and r, then from them the scales and
// the table's parts.
QOR_ALWAYS_INLINE void common_front(D2 x, D2& t, D2& r) {
  const D2 a = magnitude(x);
  t = a * k.ha_k + k.shifter;
  const D2 n = t - k.shifter;
  r = (a - n * k.ha_ln2_hi) - n * k.ha_ln2_lo;
}

// The two powers of two in 64-bit arithmetic: the encoding of t is that of
// the shifter plus N, whose exponent and upper fraction bits shift out above
// bit 63 (the shifter's bits 0 to 50 are zero), so (N >> 6) << 52 is
// (t >> 6) << 52, and 65408 - N >= 0 is (the shifter's encoding + 65408) - t.
// 4j from the encoding shifted in the vector, so that the row's address is
// one scaled index. The table's parts come either from one 16-byte load per
// row and field pair, regrouped by unpacking (Lanewise false, the blocks of
// the short walk), or each field from two 8-byte loads, its second lane
// loaded into the upper half (Lanewise true, the held steps of a long call:
// no unpacking or register copies on the front end, whose width bounds
// those steps; the short walk is faster with the unpacking).
template <bool Lanewise = false>
QOR_ALWAYS_INLINE Reduction common_back(D2 t, D2 r) {
  Reduction p;
  p.r = r;
  const __m128i tb = _mm_castpd_si128(t);
  const __m128i shifted = _mm_slli_epi64(_mm_srli_epi64(tb, 6), 52);
  const D2 plus = _mm_castsi128_pd(_mm_add_epi64(shifted, _mm_set1_epi64x(int64_t{1022} << 52)));
  const __m128i down_n = _mm_sub_epi64(_mm_set1_epi64x(static_cast<int64_t>(bits(k.shifter)) + 65408), tb);
  const D2 minus = _mm_castsi128_pd(_mm_slli_epi64(_mm_srli_epi64(down_n, 6), 52));
  const U2 four_j = (bits(t) << 2) & 252;
  if constexpr (Lanewise) {
    const RowPair row{tables::sinh_ha_rows + four_j[0], tables::sinh_ha_rows + four_j[1]};
    p.ehp = row.field(0) * plus;
    p.elp = row.field(1) * plus;
    p.ehm = row.field(2) * minus;
    p.elm = row.field(3) * minus;
  } else {
    scaled_rows(tables::sinh_ha_rows + four_j[0], tables::sinh_ha_rows + four_j[1], plus, minus, p);
  }
  return p;
}

// The exponential formula's sum of everything but the high parts e^|x|/2
// and e^-|x|/2 (p.ehp, p.ehm), which each caller adds in its own order.
QOR_ALWAYS_INLINE D2 sum_below_high_parts(const Reduction& p) {
  const D2 e_plus = p.ehp + p.elp, e_minus = p.ehm + p.elm;
  const D2 d = e_plus - e_minus, s = e_plus + e_minus;
  const D2 r2 = p.r * p.r;
  const D2 ch = (k.e4 * r2 + k.e2) * r2;
  const D2 sh = ((k.o5 * r2 + k.o3) * r2) * p.r;
  D2 v = ch * d + sh * s;
  v = v + p.r * s;
  v = v - p.elm;
  v = v + p.elp;
  return v;
}

// One pair whose elements both lie in [0.2475, 708.4014): the exponential
// formula with the high parts added last, as ha_pair gives it there.
QOR_ALWAYS_INLINE D2 common_finish(D2 x, const Reduction& p) {
  const D2 v = sum_below_high_parts(p);
  return or_sign((v - p.ehm) + p.ehp, sign_of(x));
}
QOR_ALWAYS_INLINE D2 ha_common_pair(D2 x) {
  D2 t, r;
  common_front(x, t, r);
  return common_finish(x, common_back(t, r));
}

// Whether every element of the vectors lies in [0.2475, 708.4014), by the
// upper words of their magnitudes: the upper words of two vectors side by
// side, less that of 0.2475, compared as unsigned with the width of the
// range (the sign bit flipped for a signed comparison).
template <int32_t Vectors>
QOR_ALWAYS_INLINE bool all_common(const D2 (&x)[Vectors]) {
  static_assert(Vectors % 2 == 0);
  constexpr uint32_t kLow = 0x3FCFACFC, kHigh = 0x40862336;
  __m128i ok = _mm_set1_epi32(-1);
  for (int32_t v = 0; v < Vectors; v += 2) {
    const __m128 words = _mm_shuffle_ps(_mm_castpd_ps(x[v]), _mm_castpd_ps(x[v + 1]), _MM_SHUFFLE(3, 1, 3, 1));
    const __m128i w = _mm_and_si128(_mm_castps_si128(words), _mm_set1_epi32(0x7FFFFFFF));
    const __m128i d = _mm_add_epi32(w, _mm_set1_epi32(static_cast<int32_t>(0x80000000u - kLow)));
    ok = _mm_and_si128(ok, _mm_cmplt_epi32(d, _mm_set1_epi32(static_cast<int32_t>(0x80000000u + (kHigh - kLow)))));
  }
  return _mm_movemask_ps(_mm_castsi128_ps(ok)) == 15;
}

// One pair: the exponential formula, the high parts subtracted first for an
// element below 0.2475, and the series for an element below 0.035, each
// element tested by itself (the exponential formula for an element below
// 0.035 reaches 1.5 ulp). A single element is a pair of two copies of
// itself.
QOR_ALWAYS_INLINE D2 ha_pair(D2 x) {
  const Reduction p = ha_reduce(x);
  D2 v = sum_below_high_parts(p);
  // Upper word from that of 0.2475 on (an integer comparison: no flag for a NaN).
  const I2 from_difference = as_signed(bits(p.a)) > k.difference_bits_less_one;
  // The common pair: both elements from 0.2475 on, the high parts added last.
  if (__builtin_expect(lane_mask(from_difference) == 3, 1)) return or_sign((v - p.ehm) + p.ehp, sign_of(x));
  v = pick(from_difference, (v - p.ehm) + p.ehp, v + (p.ehp - p.ehm));
  const I2 tiny = high_word(p.a) < k.series_word;
  const D2 a2 = p.a * p.a;
  const D2 series = p.a + (p.a * a2) * (k.q3 + a2 * (k.q5 + a2 * k.q7));
  return or_sign(pick(tiny, series, v), sign_of(x));
}

// An element from 708.4013671875 on, its result already stored in r[i]:
// kept below 708.4018; e^|x|/2 alone up to 710.4704; then with the scale
// applied in two steps; overflow (reported) from 710.475860073944; the
// infinities themselves; the all-ones NaN for any NaN.
void ha_large(int32_t i, double x, const double* a, double* r) {
  const uint64_t ab = bits(x) & ~kSignBit64;
  const uint64_t sign = bits(x) & kSignBit64;
  if (ab < k.drop_low) return;
  if (ab >= kInfinity) {
    r[i] = from_bits(ab == kInfinity ? bits(x) : kAllOnesNan);
    return;
  }
  if (ab >= k.overflow) {
    r[i] = from_bits(kInfinity | sign);
    qor_zam_kernel_dReportError(ZAM_STATUS_OVERFLOW, i, a, a, r, r, qor_vm::names::dSinh);
    return;
  }
  const Reduction p = ha_reduce(broadcast(from_bits(ab)));
  const double rr = first_lane(p.r);
  const double poly = rr + (rr * rr) * (k.e2 + rr * (k.o3 + rr * (k.e4 + rr * k.o5)));
  double v;
  if (ab < k.top_scale) {
    const double ehp = first_lane(p.ehp), elp = first_lane(p.elp);
    v = (((ehp + elp) * poly) + elp) + ehp;
  } else {
    const int32_t j = static_cast<int32_t>(p.j[0]);
    const double hi = tables::sinh_ha_rows[4 * j], lo = tables::sinh_ha_rows[4 * j + 1];
    v = ((((hi + lo) * poly + lo) + hi) * k.two_1023) * 2.0;
  }
  r[i] = from_bits(bits(v) | sign);
}

// An upper word of |x| from that of 708.4013671875 on, NaNs included.
QOR_ALWAYS_INLINE bool any_large(D2 x) { return lane_mask(as_signed(bits(magnitude(x))) > k.large_bits_less_one) != 0; }

// Any unit: every element through the pair formula (a single element in
// both lanes) and stored; then, when the unit holds an element from
// 708.4013671875 on, each element through ha_large, which keeps the stored
// result of every smaller one.
template <int32_t Max>
QOR_ALWAYS_INLINE void ha_any_unit(qor_vm::loops::Unit<Max> unit, const double* a, double* r) {
  using L = qor_vm::loops::Lanes<D2, Max, double>;
  const L x = L::load(unit, a, qor_vm::loops::Fill::kBroadcast, 0.0);
  bool large = false;
  for (int32_t v = 0; v < L::vectors; ++v) large |= any_large(x.v[v]);
  if (__builtin_expect(!large, 1)) {
    x.map(QOR_LANES_FN(ha_pair)).store(unit, r);
    return;
  }
  // The elements from 708.4018 on (the infinities included) get their
  // results from ha_large: the flags the pair formula raises on them go.
  auto pair = QOR_LANES_FN(ha_pair);
  qor_vm::loops::discarding(x, pair).store(unit, r);
  for (int32_t e = 0; e < unit.count; ++e) ha_large(unit.begin + e, x.at(e), a, r);
}

// ha_any_unit for a block, out of line: the loop of the common blocks then
// holds no call and none of this path's registers and stack copies.
template <int32_t Max>
[[gnu::noinline]] void ha_any_block(qor_vm::loops::Unit<Max> unit, const double* a, double* r) {
  ha_any_unit(unit, a, r);
}

// One unit. The common block, whole and with every element in [0.2475,
// 708.4014): each pair through the one formula and stored, with no test of
// its own. Any other block through ha_any_block; single elements through
// ha_any_unit in line.
template <int32_t Max>
QOR_ALWAYS_INLINE void ha_unit(qor_vm::loops::Unit<Max> unit, const double* a, double* r) {
  if constexpr (Max >= 4) {
    using L = qor_vm::loops::Lanes<D2, Max, double>;
    if (unit.whole()) {
      D2 v[L::vectors];
      for (int32_t e = 0; e < L::vectors; ++e) v[e] = _mm_loadu_pd(a + unit.begin + 2 * e);
      if (__builtin_expect(all_common(v), 1)) {
        for (int32_t e = 0; e < L::vectors; ++e) _mm_storeu_pd(r + unit.begin + 2 * e, ha_common_pair(v[e]));
        return;
      }
    }
    ha_any_block(unit, a, r);
  } else {
    ha_any_unit(unit, a, r);
  }
}

// ---- Steps of eight with one held ---------------------------------------------------------
// The part of a common block of eight that its back half needs: t and r of
// its four pairs (the signs come from the arguments, read again).
struct Held {
  D2 t[4], r[4];
};

QOR_ALWAYS_INLINE void load_eight(const double* a, D2 (&x)[4]) {
  for (int32_t e = 0; e < 4; ++e) x[e] = _mm_loadu_pd(a + 2 * e);
}

QOR_ALWAYS_INLINE void start_eight(const D2 (&x)[4], Held& h) {
  for (int32_t e = 0; e < 4; ++e) common_front(x[e], h.t[e], h.r[e]);
}

QOR_ALWAYS_INLINE void finish_eight(const Held& h, const double* a, double* r) {
  D2 x[4];
  load_eight(a, x);
  for (int32_t e = 0; e < 4; ++e) _mm_storeu_pd(r + 2 * e, common_finish(x[e], common_back<true>(h.t[e], h.r[e])));
}

// The results of the held eight, stored at r from the arguments at a, with
// the front halves of the next eight x beside them, pair by pair: the held
// pair's table reads, the next pair's t and r, then the held pair's sum, so
// that the long waiting chain of the one has the independent work of the
// other beside it. The held arguments are read before any of their results
// is stored (r may be a).
QOR_ALWAYS_INLINE void finish_and_start(const Held& held, const double* a, double* r, const D2 (&x)[4], Held& next) {
  D2 signs[4];
  load_eight(a, signs);
  for (int32_t e = 0; e < 4; ++e) {
    const Reduction p = common_back<true>(held.t[e], held.r[e]);
    common_front(x[e], next.t[e], next.r[e]);
    _mm_storeu_pd(r + 2 * e, common_finish(signs[e], p));
  }
}

// From this many elements on, the steps of eight with one held: below it,
// what they gain on the overlap of two blocks does not pay for their start
// and their last block.
constexpr int32_t kHeldFrom = 96;

// Blocks of eight from element 0 while eight remain, each through the path
// ha_unit gives it: a common block (every element in [0.2475, 708.4014)) is
// held after its front halves, and its back halves run beside the front
// halves of the next common block (finish_and_start). A block that is not
// common goes through ha_any_block once the held block is stored; its
// arguments are still unchanged then. The front halves of a block are
// computed only once it is known to be common, so that no other element
// raises a flag of theirs. Returns the index after the last block.
QOR_ALWAYS_INLINE int32_t held_blocks(int32_t n, const double* a, double* r) {
  namespace loops = qor_vm::loops;
  int32_t i = 0;
  while (n - i >= 8) {
    int32_t held_at = i;
    i += 8;
    D2 x[4];
    load_eight(a + held_at, x);
    if (!__builtin_expect(all_common(x), 1)) {
      ha_any_block(loops::Unit<8>{held_at, 8}, a, r);
      continue;
    }
    Held held;
    start_eight(x, held);
    for (;;) {
      if (n - i < 8) {
        finish_eight(held, a + held_at, r + held_at);
        break;
      }
      load_eight(a + i, x);
      if (!__builtin_expect(all_common(x), 1)) {
        finish_eight(held, a + held_at, r + held_at);
        ha_any_block(loops::Unit<8>{i, 8}, a, r);
        i += 8;
        break;
      }
      Held next;
      finish_and_start(held, a + held_at, r + held_at, x, next);
      held = next;
      held_at = i;
      i += 8;
    }
  }
  return i;
}

// A long call: the blocks of eight with one held, then the rest by the walk
// of blocks of four and single elements. The two calls in functions of their
// own, so that a short call keeps its walk without this loop's registers and
// stack.
[[gnu::noinline]] void ha_long_call(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    namespace loops = qor_vm::loops;
    loops::walk_from<loops::Blocks<4>, loops::Elements>(n, held_blocks(n, a, r),
                                                        [&](auto unit) { ha_unit(unit, a, r); });
  });
}

// A short call: the walk of blocks of eight and four and single elements.
[[gnu::noinline]] void ha_short_call(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    namespace loops = qor_vm::loops;
    loops::walk<loops::Blocks<8>, loops::Blocks<4>, loops::Elements>(n,
                                                                     [&](auto unit) { ha_unit(unit, a, r); });
  });
}

}  // namespace

extern "C" void qor_zam_kernel_dSinh_HA(int32_t n, const double* a, double* r) {
  if (n >= kHeldFrom) ha_long_call(n, a, r);
  else ha_short_call(n, a, r);
}
