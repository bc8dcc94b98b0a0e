// Double hyperbolic sine, high accuracy (the other kernels and the
// description of all three are in dsinh.cpp). Scheduling before register
// allocation interleaves the pairs of a block and the two blocks of a step;
// renaming registers after it removes the false dependencies that the
// allocation leaves between them, for the scheduling pass that follows.
#pragma GCC optimize("schedule-insns", "sched-pressure", "rename-registers")
#include <bit>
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
constexpr int32_t kHeldFrom = 32;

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

// ---- Steps of eight in one asm loop -------------------------------------------------------
// From kHeldFrom elements on, runs of common blocks of eight (every element
// in [0.2475, 708.4014)) go through one asm loop (run_steps), with one step
// held as in held_blocks: the back half of the held step's vector beside
// the front half of the next step's vector, vector by vector. The front
// half keeps t's lanes in the general registers, where it forms their row
// offsets and both scales of common_back (its 64-bit arithmetic, lane by
// lane), and keeps them with r, ch and sh in a stack record that the back
// half reads as memory operands; the test of a step (all_common's, element by
// element on the upper words) is made in the general registers too, before
// any of its arithmetic. All this leaves the vector pipes, which bind the
// loop, only the formula's own arithmetic. A step that fails the test but
// has every element in [2^-200, 708.4014) stays in the loop: it is held in
// a copy of the loop body of its own, which keeps both of ha_pair's sums of
// each vector, then picks between them and the series by the element's
// upper word, as ha_pair does (so that the branch of the test is the only
// one the data decide). A block that is not common goes
// through ha_any_block once the held step is stored, as in held_blocks, and
// so does every element the walk after the blocks takes. Each lane takes
// common_front's and common_finish's operations in their order (the
// products and the sums of two terms are commutative).
struct alignas(16) StepConstants {
  uint64_t magnitude[2];
  uint64_t sign[2];
  double k[2], shifter[2], ln2_hi[2], ln2_lo[2];
  double e2[2], e4[2], o3[2], o5[2];
  int64_t down_from;  // the shifter's encoding + 65408
  alignas(16) double q3[2];  // the pairs from here are memory operands of SSE arithmetic
  double q5[2], q7[2];
  int64_t difference_less_one[2];  // k.difference_bits_less_one
  int64_t series_bits[2];          // the upper word of 0.035 over a zero lower word
};
constexpr StepConstants kStep = {
    {~kSignBit64, ~kSignBit64},
    {kSignBit64, kSignBit64},
    {k.ha_k, k.ha_k},
    {k.shifter, k.shifter},
    {k.ha_ln2_hi, k.ha_ln2_hi},
    {k.ha_ln2_lo, k.ha_ln2_lo},
    {k.e2, k.e2},
    {k.e4, k.e4},
    {k.o3, k.o3},
    {k.o5, k.o5},
    static_cast<int64_t>(std::bit_cast<uint64_t>(k.shifter)) + 65408,
    {k.q3, k.q3},
    {k.q5, k.q5},
    {k.q7, k.q7},
    {k.difference_bits_less_one, k.difference_bits_less_one},
    {k.series_word << 32, k.series_word << 32},
};

// The record of the held step: for each of its four vectors 96 bytes, r,
// ch and sh (0, 16, 32), its lanes' plus and minus scales (48, 64) and row
// offsets (80, 88); then, for a held step with an element below 0.2475,
// 32 bytes for each vector from 384: its two sums of ha_pair (the
// difference of the high parts added to v, and the high parts added last).
constexpr int32_t kRecordBytes = 4 * 96 + 4 * 32;

// all_common's test of the step at o(%rsi) on the upper word of each element:
// (upper word & 0x7FFFFFFF) - that of 0.2475 below the width of the range,
// compared as unsigned; the branch to label when an element is not common.
static_assert(k.difference_bits_less_one + 1 == int64_t{0x3FCFACFC} << 32 &&
              k.large_bits_less_one + 1 == int64_t{0x40862336} << 32 && 0x40862336 - 0x3FCFACFC == 0xB6763A);
#define QOR_DSINH_WORD(at, label)          \
  "mov " #at "(%%rsi), %%r11d\n\t"        \
  "and $0x7FFFFFFF, %%r11d\n\t"           \
  "sub $0x3FCFACFC, %%r11d\n\t"           \
  "cmp $0xB6763A, %%r11d\n\t"             \
  "jae " #label "\n\t"
// The wider test of a step that fails the first: every element in
// [2^-200, 708.4014), where the pair formula and the series raise no flag
// but inexact (no subnormal operand or result, no underflow).
static_assert(0x40862336 - 0x33700000 == 0xD162336);
#define QOR_DSINH_WIDE_WORD(at, label)     \
  "mov " #at "(%%rsi), %%r11d\n\t"        \
  "and $0x7FFFFFFF, %%r11d\n\t"           \
  "sub $0x33700000, %%r11d\n\t"           \
  "cmp $0xD162336, %%r11d\n\t"            \
  "jae " #label "\n\t"
#define QOR_DSINH_WIDE_TEST(o, label)                                                           \
  QOR_DSINH_WIDE_WORD(4 + o, label) QOR_DSINH_WIDE_WORD(12 + o, label)                           \
  QOR_DSINH_WIDE_WORD(20 + o, label) QOR_DSINH_WIDE_WORD(28 + o, label)                          \
  QOR_DSINH_WIDE_WORD(36 + o, label) QOR_DSINH_WIDE_WORD(44 + o, label)                          \
  QOR_DSINH_WIDE_WORD(52 + o, label) QOR_DSINH_WIDE_WORD(60 + o, label)
#define QOR_DSINH_TEST(o, label)                                                      \
  QOR_DSINH_WORD(4 + o, label) QOR_DSINH_WORD(12 + o, label) QOR_DSINH_WORD(20 + o, label) \
  QOR_DSINH_WORD(28 + o, label) QOR_DSINH_WORD(36 + o, label) QOR_DSINH_WORD(44 + o, label) \
  QOR_DSINH_WORD(52 + o, label) QOR_DSINH_WORD(60 + o, label)
// One lane of a front half, the encoding of its t in w: the row offset
// (N mod 64) * 32, plus = ((t >> 6) + 1022) << 52 (the bits that the
// addition carries into shift out: ((t >> 6) << 52) + (1022 << 52)) and
// minus = (((the shifter's encoding + 65408) (in r14) - t) >> 6) << 52, kept
// at off, pl and mi from r13.
#define QOR_DSINH_LANE(w, off, pl, mi)     \
  "mov %%" #w ", %%r11\n\t"               \
  "and $63, %%r11\n\t"                    \
  "shl $5, %%r11\n\t"                     \
  "mov %%r11, " #off "(%%r13)\n\t"        \
  "mov %%" #w ", %%r12\n\t"               \
  "shr $6, %%r12\n\t"                     \
  "add $1022, %%r12\n\t"                  \
  "shl $52, %%r12\n\t"                    \
  "mov %%r12, " #pl "(%%r13)\n\t"         \
  "mov %%r14, %%r11\n\t"                  \
  "sub %%" #w ", %%r11\n\t"               \
  "shr $6, %%r11\n\t"                     \
  "shl $52, %%r11\n\t"                    \
  "mov %%r11, " #mi "(%%r13)\n\t"
// The front half of the vector of arguments at o(%rsi) into the record's area
// V, in two parts: common_front's t (xmm8, its lanes then through r9 and
// r10) and r (xmm7); r kept, then common_finish's ch and sh from it. The
// magnitude mask in xmm13, the shifter in xmm10, 64/ln2 in xmm12, the high
// part of ln2/64 in xmm14.
#define QOR_DSINH_FRONT_T(o, V)            \
  "movupd " #o "(%%rsi), %%xmm7\n\t"      \
  "andpd %%xmm13, %%xmm7\n\t"             \
  "movapd %%xmm7, %%xmm8\n\t"             \
  "mulpd %%xmm12, %%xmm8\n\t"             \
  "addpd %%xmm10, %%xmm8\n\t"             \
  "movapd %%xmm8, %%xmm9\n\t"             \
  "subpd %%xmm10, %%xmm9\n\t"             \
  "movq %%xmm8, %%r9\n\t"                 \
  "pextrq $1, %%xmm8, %%r10\n\t"          \
  "movapd %%xmm9, %%xmm11\n\t"            \
  "mulpd %%xmm14, %%xmm11\n\t"            \
  "subpd %%xmm11, %%xmm7\n\t"             \
  "mulpd %[ln2lo], %%xmm9\n\t"            \
  "subpd %%xmm9, %%xmm7\n\t"              \
  QOR_DSINH_LANE(r9, V + 80, V + 48, V + 64) \
  QOR_DSINH_LANE(r10, V + 88, V + 56, V + 72)
#define QOR_DSINH_FRONT_R(V)               \
  "movapd %%xmm7, " #V "(%%r13)\n\t"      \
  "movapd %%xmm7, %%xmm9\n\t"             \
  "mulpd %%xmm7, %%xmm9\n\t"              \
  "movapd %[e4], %%xmm11\n\t"             \
  "mulpd %%xmm9, %%xmm11\n\t"             \
  "addpd %[e2], %%xmm11\n\t"              \
  "mulpd %%xmm9, %%xmm11\n\t"             \
  "movapd %%xmm11, 16+" #V "(%%r13)\n\t"  \
  "movapd %[o5], %%xmm11\n\t"             \
  "mulpd %%xmm9, %%xmm11\n\t"             \
  "addpd %[o3], %%xmm11\n\t"              \
  "mulpd %%xmm9, %%xmm11\n\t"             \
  "mulpd %%xmm7, %%xmm11\n\t"             \
  "movapd %%xmm11, 32+" #V "(%%r13)\n\t"
#define QOR_DSINH_FRONT(o, V) QOR_DSINH_FRONT_T(o, V) QOR_DSINH_FRONT_R(V)
// The back half of the held vector (record area V, argument and result at
// o), in three parts: the rows at its lanes' offsets (in g0 g1), each row's
// pair of parts regrouped by lane, times the scales: ehp elp ehm elm (xmm0
// xmm3 xmm1 xmm4); e+ and e-, d and s, v = ch d + sh s + r s, then the low
// and high parts added (xmm6); the sign of the argument (the mask in xmm15)
// put on and the result stored.
#define QOR_DSINH_BACK_A(V, g0, g1)        \
  "mov 80+" #V "(%%r13), %%" #g0 "\n\t"   \
  "mov 88+" #V "(%%r13), %%" #g1 "\n\t"   \
  "movupd (%%rdi,%%" #g0 "), %%xmm0\n\t"  \
  "movupd (%%rdi,%%" #g1 "), %%xmm5\n\t"  \
  "movapd %%xmm0, %%xmm3\n\t"             \
  "unpcklpd %%xmm5, %%xmm0\n\t"           \
  "unpckhpd %%xmm5, %%xmm3\n\t"           \
  "mulpd 48+" #V "(%%r13), %%xmm0\n\t"    \
  "mulpd 48+" #V "(%%r13), %%xmm3\n\t"    \
  "movupd 16(%%rdi,%%" #g0 "), %%xmm1\n\t" \
  "movupd 16(%%rdi,%%" #g1 "), %%xmm5\n\t" \
  "movapd %%xmm1, %%xmm4\n\t"             \
  "unpcklpd %%xmm5, %%xmm1\n\t"           \
  "unpckhpd %%xmm5, %%xmm4\n\t"           \
  "mulpd 64+" #V "(%%r13), %%xmm1\n\t"    \
  "mulpd 64+" #V "(%%r13), %%xmm4\n\t"
#define QOR_DSINH_BACK_V(V)                \
  "movapd %%xmm0, %%xmm2\n\t"             \
  "addpd %%xmm3, %%xmm2\n\t"              \
  "movapd %%xmm1, %%xmm5\n\t"             \
  "addpd %%xmm4, %%xmm5\n\t"              \
  "movapd %%xmm2, %%xmm6\n\t"             \
  "subpd %%xmm5, %%xmm6\n\t"              \
  "addpd %%xmm5, %%xmm2\n\t"              \
  "mulpd 16+" #V "(%%r13), %%xmm6\n\t"    \
  "movapd 32+" #V "(%%r13), %%xmm5\n\t"   \
  "mulpd %%xmm2, %%xmm5\n\t"              \
  "addpd %%xmm5, %%xmm6\n\t"              \
  "mulpd " #V "(%%r13), %%xmm2\n\t"       \
  "addpd %%xmm2, %%xmm6\n\t"              \
  "subpd %%xmm4, %%xmm6\n\t"              \
  "addpd %%xmm3, %%xmm6\n\t"
#define QOR_DSINH_BACK_B(V)                \
  QOR_DSINH_BACK_V(V)                     \
  "subpd %%xmm1, %%xmm6\n\t"              \
  "addpd %%xmm0, %%xmm6\n\t"
// The series of |x| for the vector of arguments at o: |x| in xmm8, its
// square in xmm9, the odd series |x| + |x|^3 (q3 + x^2 (q5 + x^2 q7)) in xmm2.
#define QOR_DSINH_SERIES(o)                 \
  "movupd " #o "(%%rsi), %%xmm8\n\t"      \
  "andpd %%xmm13, %%xmm8\n\t"             \
  "movapd %%xmm8, %%xmm9\n\t"             \
  "mulpd %%xmm8, %%xmm9\n\t"              \
  "movapd %[q7], %%xmm2\n\t"              \
  "mulpd %%xmm9, %%xmm2\n\t"              \
  "addpd %[q5], %%xmm2\n\t"               \
  "mulpd %%xmm9, %%xmm2\n\t"              \
  "addpd %[q3], %%xmm2\n\t"               \
  "movapd %%xmm8, %%xmm11\n\t"            \
  "mulpd %%xmm9, %%xmm11\n\t"             \
  "mulpd %%xmm11, %%xmm2\n\t"             \
  "addpd %%xmm8, %%xmm2\n\t"
// The series (xmm2) where |x| (xmm8) lies below 0.035, the picked sum (xmm6)
// elsewhere; the result in xmm6.
#define QOR_DSINH_SERIES_PICK               \
  "movdqa %[series], %%xmm4\n\t"          \
  "pcmpgtq %%xmm8, %%xmm4\n\t"            \
  "andpd %%xmm4, %%xmm2\n\t"              \
  "andnpd %%xmm6, %%xmm4\n\t"             \
  "orpd %%xmm4, %%xmm2\n\t"               \
  "movapd %%xmm2, %%xmm6\n\t"
// The back half of a held vector of a step with elements below 0.2475, as
// ha_pair takes them: v (xmm6) with the high parts added last (xmm6) or
// their difference added to it (xmm7), the series from |x| (xmm8, its square
// in xmm9; the series in xmm2), the one or the other picked by the upper
// word of |x| against that of 0.2475 (the mask in xmm3), then the series
// picked below 0.035 (the mask in xmm4), then the sign put on and stored.
#define QOR_DSINH_BACK_MIXED(V, g0, g1, o) \
  QOR_DSINH_BACK_A(V, g0, g1)             \
  QOR_DSINH_BACK_V(V)                     \
  "movapd %%xmm0, %%xmm7\n\t"             \
  "subpd %%xmm1, %%xmm7\n\t"              \
  "addpd %%xmm6, %%xmm7\n\t"              \
  "subpd %%xmm1, %%xmm6\n\t"              \
  "addpd %%xmm0, %%xmm6\n\t"              \
  QOR_DSINH_SERIES(o)                     \
  "movdqa %%xmm8, %%xmm3\n\t"             \
  "pcmpgtq %[from_difference], %%xmm3\n\t" \
  "andpd %%xmm3, %%xmm6\n\t"              \
  "andnpd %%xmm7, %%xmm3\n\t"             \
  "orpd %%xmm3, %%xmm6\n\t"               \
  QOR_DSINH_SERIES_PICK                   \
  QOR_DSINH_BACK_C(o)
#define QOR_DSINH_BACK_C(o)                \
  "movupd " #o "(%%rsi), %%xmm5\n\t"      \
  "andpd %%xmm15, %%xmm5\n\t"             \
  "orpd %%xmm5, %%xmm6\n\t"               \
  "movupd %%xmm6, " #o "(%%rdx)\n\t"
#define QOR_DSINH_BACK(V, g0, g1, o) QOR_DSINH_BACK_A(V, g0, g1) QOR_DSINH_BACK_B(V) QOR_DSINH_BACK_C(o)
// The same for a held step with elements below 0.2475: the two sums kept
// at S for QOR_DSINH_PICK, nothing stored.
#define QOR_DSINH_BACK_AND_FRONT_MIXED(V, g0, g1, o, S) \
  QOR_DSINH_BACK_A(V, g0, g1)                          \
  QOR_DSINH_FRONT_T(64 + o, V)                         \
  QOR_DSINH_BACK_V(V)                                  \
  "movapd %%xmm0, %%xmm5\n\t"                          \
  "subpd %%xmm1, %%xmm5\n\t"                           \
  "addpd %%xmm6, %%xmm5\n\t"                           \
  "movapd %%xmm5, " #S "(%%r13)\n\t"                  \
  "subpd %%xmm1, %%xmm6\n\t"                           \
  "addpd %%xmm0, %%xmm6\n\t"                           \
  "movapd %%xmm6, 16+" #S "(%%r13)\n\t"               \
  QOR_DSINH_FRONT_R(V)
// The result of such a vector (arguments at o) from its two sums at S and
// the series, picked as in QOR_DSINH_BACK_MIXED, and stored.
#define QOR_DSINH_PICK(o, S)                   \
  QOR_DSINH_SERIES(o)                         \
  "movapd 16+" #S "(%%r13), %%xmm6\n\t"       \
  "movdqa %%xmm8, %%xmm3\n\t"                 \
  "pcmpgtq %[from_difference], %%xmm3\n\t"    \
  "andpd %%xmm3, %%xmm6\n\t"                  \
  "andnpd " #S "(%%r13), %%xmm3\n\t"          \
  "orpd %%xmm3, %%xmm6\n\t"                   \
  QOR_DSINH_SERIES_PICK                       \
  QOR_DSINH_BACK_C(o)
// The held step's vector and the next step's vector beside it: the next
// one's values take the record's area once the held one's are read.
#define QOR_DSINH_BACK_AND_FRONT(V, g0, g1, o) \
  QOR_DSINH_BACK_A(V, g0, g1)                 \
  QOR_DSINH_FRONT_T(64 + o, V)                \
  QOR_DSINH_BACK_B(V)                         \
  QOR_DSINH_BACK_C(o)                         \
  QOR_DSINH_FRONT_R(V)
#define QOR_DSINH_ADVANCE \
  "add $64, %%rsi\n\t"    \
  "add $64, %%rdx\n\t"
// The held step's four vectors by BACK (QOR_DSINH_BACK, or with the next
// step's vectors beside them), each at its record area, row registers and
// offset, then the pointers moved on to the next step.
#define QOR_DSINH_STEP_BACK(BACK)                                                           \
  BACK(0, rax, rbx, 0) BACK(96, rcx, r8, 16) BACK(192, rax, rbx, 32) BACK(288, rcx, r8, 48) \
  QOR_DSINH_ADVANCE

// The four vectors of a step by QOR_DSINH_FRONT, into their record areas.
#define QOR_DSINH_FRONT_STEP \
  QOR_DSINH_FRONT(0, 0) QOR_DSINH_FRONT(16, 96) QOR_DSINH_FRONT(32, 192) QOR_DSINH_FRONT(48, 288)
// A held step with elements below 0.2475 and the next step beside it: its
// sums kept, the next step's front halves made, then its results picked and
// stored, and the pointers moved on.
#define QOR_DSINH_MIXED_STEP                              \
  QOR_DSINH_BACK_AND_FRONT_MIXED(0, rax, rbx, 0, 384)     \
  QOR_DSINH_BACK_AND_FRONT_MIXED(96, rcx, r8, 16, 416)    \
  QOR_DSINH_BACK_AND_FRONT_MIXED(192, rax, rbx, 32, 448)  \
  QOR_DSINH_BACK_AND_FRONT_MIXED(288, rcx, r8, 48, 480)   \
  QOR_DSINH_PICK(0, 384) QOR_DSINH_PICK(16, 416) QOR_DSINH_PICK(32, 448) QOR_DSINH_PICK(48, 480) \
  QOR_DSINH_ADVANCE
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
// Sanitizer builds keep the frame pointer, which leaves the asm loop a
// general register short, and clang (which builds the fuzzing targets) takes
// no memory operand of unknown extent: those builds keep the held steps of
// held_blocks, with the same results.
constexpr bool kAsmSteps = false;
QOR_ALWAYS_INLINE int32_t run_steps(const double*, double*, int32_t) { return 0; }
#else
constexpr bool kAsmSteps = true;
// Up to `steps` (at least 1) steps of eight elements from a, results from r,
// until a step holds an element outside [2^-200, 708.4014): nothing of that step is
// computed or stored. Returns the number of steps stored. The held step's
// arguments are read again for their signs just before each store (r may be
// a: each vector's arguments are read before its results are stored).
QOR_ALWAYS_INLINE int32_t run_steps(const double* a, double* r, int32_t steps) {
  const double* in = a;
  double* out = r;
  int32_t left = steps;
  alignas(16) double record[kRecordBytes / 8];
  __asm__(
      "lea %[rec], %%r13\n\t"
      "lea %[tab], %%rdi\n\t"
      "movapd %[shifter], %%xmm10\n\t"
      "movapd %[k], %%xmm12\n\t"
      "movapd %[mag], %%xmm13\n\t"
      "movapd %[ln2hi], %%xmm14\n\t"
      "movapd %[sign], %%xmm15\n\t"
      "mov %[down], %%r14\n\t"
      QOR_DSINH_TEST(0, 11f)
      QOR_DSINH_FRONT_STEP
      "jmp 1f\n"
      "11:\n\t"
      QOR_DSINH_WIDE_TEST(0, 9f)
      QOR_DSINH_FRONT_STEP
      "jmp 2f\n"
      // A common step held.
      "1:\n\t"
      "cmpl $1, %[left]\n\t"
      "je 3f\n\t"
      QOR_DSINH_TEST(64, 4f)
      QOR_DSINH_STEP_BACK(QOR_DSINH_BACK_AND_FRONT)
      "decl %[left]\n\t"
      "jmp 1b\n"
      "4:\n\t"
      QOR_DSINH_WIDE_TEST(64, 3f)
      QOR_DSINH_STEP_BACK(QOR_DSINH_BACK_AND_FRONT)
      "decl %[left]\n"
      // A step with an element below 0.2475 held.
      "2:\n\t"
      "cmpl $1, %[left]\n\t"
      "je 13f\n\t"
      QOR_DSINH_TEST(64, 6f)
      QOR_DSINH_MIXED_STEP
      "decl %[left]\n\t"
      "jmp 1b\n"
      "6:\n\t"
      QOR_DSINH_WIDE_TEST(64, 13f)
      QOR_DSINH_MIXED_STEP
      "decl %[left]\n\t"
      "jmp 2b\n"
      "3:\n\t"
      QOR_DSINH_STEP_BACK(QOR_DSINH_BACK)
      "jmp 9f\n"
      "13:\n\t"
      QOR_DSINH_STEP_BACK(QOR_DSINH_BACK_MIXED)
      "9:"
      : "+S"(in), "+d"(out), [left] "+r"(left), [rec] "=m"(record), "+m"(*reinterpret_cast<double(*)[]>(r))
      : [tab] "m"(tables::sinh_ha_rows), [mag] "m"(kStep.magnitude), [sign] "m"(kStep.sign), [k] "m"(kStep.k),
        [shifter] "m"(kStep.shifter), [ln2hi] "m"(kStep.ln2_hi), [ln2lo] "m"(kStep.ln2_lo), [e2] "m"(kStep.e2),
        [e4] "m"(kStep.e4), [o3] "m"(kStep.o3), [o5] "m"(kStep.o5),
        [down] "m"(kStep.down_from), [q3] "m"(kStep.q3), [q5] "m"(kStep.q5), [q7] "m"(kStep.q7),
        [from_difference] "m"(kStep.difference_less_one), [series] "m"(kStep.series_bits), "m"(*reinterpret_cast<const double(*)[]>(a))
      : "rax", "rbx", "rcx", "rdi", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "xmm0", "xmm1", "xmm2",
        "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14",
        "xmm15", "cc");
  return static_cast<int32_t>((in - a) / 8);
}
#endif
#undef QOR_DSINH_MIXED_STEP
#undef QOR_DSINH_FRONT_STEP
#undef QOR_DSINH_STEP_BACK
#undef QOR_DSINH_ADVANCE
#undef QOR_DSINH_BACK_AND_FRONT
#undef QOR_DSINH_PICK
#undef QOR_DSINH_BACK_AND_FRONT_MIXED
#undef QOR_DSINH_BACK
#undef QOR_DSINH_BACK_C
#undef QOR_DSINH_BACK_MIXED
#undef QOR_DSINH_SERIES_PICK
#undef QOR_DSINH_SERIES
#undef QOR_DSINH_BACK_B
#undef QOR_DSINH_BACK_V
#undef QOR_DSINH_BACK_A
#undef QOR_DSINH_FRONT
#undef QOR_DSINH_FRONT_R
#undef QOR_DSINH_FRONT_T
#undef QOR_DSINH_LANE
#undef QOR_DSINH_TEST
#undef QOR_DSINH_WIDE_TEST
#undef QOR_DSINH_WIDE_WORD
#undef QOR_DSINH_WORD

// The blocks of eight from element 0 while eight remain: runs of common
// blocks through run_steps, a block that is not common through
// ha_any_block. Returns the index after the last block.
QOR_ALWAYS_INLINE int32_t asm_blocks(int32_t n, const double* a, double* r) {
  const int32_t steps = n / 8;
  int32_t s = 0;
  while (s < steps) {
    s += run_steps(a + 8 * s, r + 8 * s, steps - s);
    if (s < steps) {
      // the step run_steps stopped at holds an element that is not common
      ha_any_block(qor_vm::loops::Unit<8>{8 * s, 8}, a, r);
      ++s;
    }
  }
  return 8 * steps;
}

// A long call: the blocks of eight with one held, then the rest by the walk
// of blocks of four and single elements. The two calls in functions of their
// own, so that a short call keeps its walk without this loop's registers and
// stack.
[[gnu::noinline]] void ha_long_call(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    namespace loops = qor_vm::loops;
    const int32_t done = kAsmSteps ? asm_blocks(n, a, r) : held_blocks(n, a, r);
    loops::walk_from<loops::Blocks<4>, loops::Elements>(n, done,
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
