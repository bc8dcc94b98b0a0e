// Double exponential r[i] = e^a[i].
//
// All three kernels reduce x = (n/64) ln2 + r (or n/1024 for low accuracy)
// with n the integer nearest to x*64/ln2, found by adding and subtracting the
// shifter 1.5*2^52 (or, in the vector forms of high and low accuracy, by one
// roundpd, the shifted sum then formed from n); the table index and the
// power of two come from the low bits of the shifted sum, and 2^m is applied
// on the exponent field.
//   high accuracy: (hi, lo) table of 2^(j/64), degree-5 polynomial, steps of
//     8 with a one-element routine for steps that hold a special element;
//   low accuracy: 1024-entry table with the 1/6 folded in, monic cubic;
//   enhanced performance: no multiplication by ln2/64 at all, the reduced
//     argument stays in units of ln2/64 and the scale sits in the table.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <smmintrin.h>

#include <bit>
#include <cfloat>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/raise.h"
#include "vm/core/lanes/row_offsets.h"
#include "vm/core/lanes/special_values.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/dexp_tables.h"
#include "vm/kernels/exp/exp_blocks.h"
#include "vm/kernels/exp/exp_scalars.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/shared/exp/exp64_constants.h"
#include "vm/shared/exp/exp2_tables.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::exp_tables;

// ---- Constants ---------------------------------------------------------------------
struct DExpConstants {
  double inv_ln2_64;    // 64/ln2
  double inv_ln2_1024;  // 1024/ln2
  double shifter;       // 1.5*2^52: x*K + shifter has round(x*K) in its low bits
  double ha_ln2_64_hi, ha_ln2_64_lo;          // ln2/64, high accuracy
  double scalar_ln2_64_hi, scalar_ln2_64_lo;  // ln2/64, scalar routine
  double la_ln2_1024_hi, la_ln2_1024_lo;      // ln2/1024, low accuracy
  double overflow;       // above it e^x overflows
  double top_binade;     // from here n = 65536 (2^m = 2^1024)
  double subnormal;      // below it e^x is subnormal
  double zero;           // below it e^x rounds to +0
  double ha_vector_bound;  // |x| below it: high-accuracy and low-accuracy vector path
  double ep_vector_bound;  // |x| below it: enhanced-performance vector path
  double split;          // 1.5*2^32, splits subnormal results in the scalar routine
  double two_m60;        // 2^-60
  // High accuracy, on r in [-ln2/128, ln2/128]: e^r - 1 =
  // r + (((c5 r + c4) r + c3) r + c2) r^2.
  double ha_c2, ha_c3, ha_c4, ha_c5;
  // Low accuracy, on r in [-ln2/2048, ln2/2048]: 6 e^r = ((r + b2) r + b1) r + b0.
  double la_b2, la_b1, la_b0;
  // Enhanced performance, on s in [-1/2, 1/2] (units of ln2/64): about
  // 17050.6 * 2^(s/64) = (s + d1) s + d0.
  double ep_d1, ep_d0;
  // Scalar routine, on r in [-ln2/128, ln2/128]: e^r - 1 =
  // (((((e6 r + e5) r + e4) r + e3) r + 1/2) r) r + r.
  double sc_e3, sc_e4, sc_e5, sc_e6;
};

constexpr DExpConstants k{
    .inv_ln2_64 = qor_vm::shared_exp::kExp64.inv_ln2_64,
    .inv_ln2_1024 = 1477.3197218702985,
    .shifter = qor_vm::shared_exp::kExp64.shifter,
    .ha_ln2_64_hi = qor_vm::shared_exp::kExp64.vector_ln2_64_hi,
    .ha_ln2_64_lo = qor_vm::shared_exp::kExp64.vector_ln2_64_lo,
    .scalar_ln2_64_hi = qor_vm::shared_exp::kExp64.scalar_ln2_64_hi,
    .scalar_ln2_64_lo = qor_vm::shared_exp::kExp64.scalar_ln2_64_lo,
    .la_ln2_1024_hi = 0.0006769015431018488,
    .la_ln2_1024_lo = 4.137227896298129e-13,
    .overflow = 709.782712893384,
    .top_binade = 709.7772976810359,
    .subnormal = -708.3964185322641,
    .zero = -745.1332191019411,
    .ha_vector_bound = 708.39599609375,
    .ep_vector_bound = 698.650390625,
    .split = 6442450944.0,
    .two_m60 = 8.673617379884035e-19,
    .ha_c2 = qor_vm::shared_exp::kExp64.vector[1],
    .ha_c3 = qor_vm::shared_exp::kExp64.vector[2],
    .ha_c4 = qor_vm::shared_exp::kExp64.vector[3],
    .ha_c5 = qor_vm::shared_exp::kExp64.vector[4],
    .la_b2 = 3.0000000172366073,
    .la_b1 = 5.999999973728265,
    .la_b0 = 5.999999973728264,
    .ep_d1 = 184.66598058764086,
    .ep_d0 = 17050.60594303826,
    .sc_e3 = qor_vm::shared_exp::kExp64.scalar[2],
    .sc_e4 = qor_vm::shared_exp::kExp64.scalar[3],
    .sc_e5 = qor_vm::shared_exp::kExp64.scalar[4],
    .sc_e6 = qor_vm::shared_exp::kExp64.scalar[5],
};

constexpr uint64_t kAbsMask = 0x7FFFFFFFFFFFFFFFull;
constexpr uint64_t kAllOnesNaN = 0xFFFFFFFFFFFFFFFFull;
constexpr uint64_t kPlusInfinity = 0x7FF0000000000000ull;

inline bool is_nan(double x) { return (bits(x) & kAbsMask) > kPlusInfinity; }

}  // namespace

// ---- The scalar routine of the low-accuracy and enhanced-performance kernels -------
extern "C" int32_t qor_zam_kernel_dExp_callout(const double* px, double* result) {
  const double x = *px;
  if (is_nan(x) || x == __builtin_inf()) {
    *result = x * x;
    return 0;
  }
  if (x == -__builtin_inf()) {
    *result = 0.0;
    return 0;
  }
  if (x > k.overflow) {
    *result = qor_vm::kernels::overflowed_inf<double>(false);
    return ZAM_STATUS_OVERFLOW;
  }
  if (x < k.zero) {
    *result = qor_vm::kernels::underflowed_zero<double>(false);
    return ZAM_STATUS_UNDERFLOW;
  }
  const double t = x * k.inv_ln2_64 + k.shifter;
  const double n = t - k.shifter;
  const auto big_n = static_cast<int32_t>(static_cast<uint32_t>(bits(t)));
  const int32_t j = big_n & 63;
  const int32_t m = big_n >> 6;
  const double r = (x - n * k.scalar_ln2_64_hi) - n * k.scalar_ln2_64_lo;
  const double p =
      (((((((k.sc_e6 * r + k.sc_e5) * r + k.sc_e4) * r + k.sc_e3) * r + 0.5) * r) * r)) + r;
  const double hi = qor_vm::shared_exp::exp2_64_relative_pairs[2 * j];
  const double lo = qor_vm::shared_exp::exp2_64_relative_pairs[2 * j + 1];
  const double v = (p + lo) * hi;
  if (x < k.subnormal) {
    // 2^(m+60) keeps the sum normal; the one rounding into the subnormal
    // range happens in the final multiplications by 2^-60.
    const int32_t e = m + 1083;
    const double s = from_bits(static_cast<uint64_t>(e) << 52);
    const double vs = v * s;
    const double sum = s * hi + vs;
    if (e > 50) {
      const double head = (sum + sum * k.split) - sum * k.split;
      const double tail = vs + (s * hi - sum);
      *result = head * k.two_m60 + (tail + (sum - head)) * k.two_m60;
    } else {
      *result = sum * k.two_m60;
    }
    return ZAM_STATUS_UNDERFLOW;
  }
  if (m + 1023 > 2046) {
    *result = ((v + hi) * from_bits(uint64_t{2046} << 52)) * 2.0;
  } else {
    *result = (v + hi) * from_bits(static_cast<uint64_t>(m + 1023) << 52);
  }
  return 0;
}

namespace {

// ---- High accuracy -------------------------------------------------------------------
// u = 2^(j/64) e^r from the (hi, lo) pair and the polynomial; shifted holds
// the encoding of x*64/ln2 + shifter, whose low bits are n.
// The vector form (GprRows) rounds x 64/ln2 to n with one roundpd under the
// nearest mode the kernels run in, and forms the shifted sum from n, exactly:
// the same n and the same encoding as adding and removing the shifter for
// |x 64/ln2| below 2^51, and the same flags (inexact exactly when x 64/ln2
// is not an integer), one rounding step shorter on the way to the rows and r.
// The rows' byte offsets 16j are formed in the general registers.
template <typename V, bool GprRows = false>
inline V ha_mantissa(V x, UWord<V>& shifted) {
  V t, n;
  if constexpr (GprRows) {
    const V p = x * k.inv_ln2_64;
    n = _mm_round_pd(p, _MM_FROUND_CUR_DIRECTION);
    t = n + k.shifter;
  } else {
    t = x * k.inv_ln2_64 + k.shifter;
    n = t - k.shifter;
  }
  const V r = (x - n * k.ha_ln2_64_hi) - n * k.ha_ln2_64_lo;
  const V p = r + (((k.ha_c5 * r + k.ha_c4) * r + k.ha_c3) * r + k.ha_c2) * (r * r);
  shifted = bits(t);
  V hi, lo;
  if constexpr (GprRows) {
    row_pair(tables::dexp_ha_pairs, lane_offsets(shifted, [](uint64_t w) { return (w & 63) << 4; }), 0, hi, lo);
  } else {
    pair_at<2>(tables::dexp_ha_pairs, shifted & 63, 0, hi, lo);
  }
  return ((p * (hi + lo)) + lo) + hi;
}

// 2^(m + bias - 1023) with m = n >> 6, built on the exponent field. The
// shifter's own bits vanish from the field: its encoding divided by 64 ends
// in twelve zero bits.
template <typename V>
inline V ha_power(UWord<V> shifted, uint64_t bias) {
  return as_value<V>(((shifted >> 6) + bias) << 52);
}

// The vector path's results are normal (|x| below the vector bound keeps
// m in [-1022, 1022] and u in [1, 2) where m = -1022), so u 2^m is exact and
// is u's encoding plus m in the exponent field: one 64-bit add in place of
// the power's bias and the multiplication. (w >> 6) << 52 is m << 52 modulo
// 2^64 for the shifted word w, as in ha_power.
template <typename V>
inline V ha_formula(V x) {
  UWord<V> shifted;
  const V u = ha_mantissa<V, true>(x, shifted);
  return as_value<V>(bits(u) + ((shifted >> 6) << 52));
}

// Lane tests as comparison results (all ones where they hold), combined
// over a block before the lane mask is read. |x| at or above the bound or a
// NaN, on the encodings (integer order is that of the magnitudes, every NaN
// above infinity), so that a quiet NaN raises no invalid-operation flag.
inline I2 ha_outside(D2 x) {
  return as_signed(bits(x) & kAbsMask) > static_cast<int64_t>(bits(k.ha_vector_bound) - 1);
}

// One element of the high-accuracy kernel: the value of the vector formula
// for ordinary arguments, the special values otherwise; reports by itself.
void ha_piece(int32_t i, const double* a, double* r) {
  const double x = a[i];
  double value;
  int32_t status = 0;
  if (is_nan(x)) {
    qor_vm::kernels::raise_operand_flags(x);
    value = from_bits(kAllOnesNaN);
  } else if (x == __builtin_inf()) {
    value = x;
  } else if (x == -__builtin_inf()) {
    value = 0.0;
  } else if (x < k.zero) {
    value = 0.0;
    status = ZAM_STATUS_UNDERFLOW;
  } else if (x > k.overflow) {
    value = from_bits(kPlusInfinity);
    status = ZAM_STATUS_OVERFLOW;
  } else {
    uint64_t shifted;
    const double u = ha_mantissa(x, shifted);
    if (x < k.subnormal) {
      // Exact scaling to 2^(m+1022), then the one rounding by 2^-1022.
      value = (u * ha_power<double>(shifted, 2045)) * from_bits(uint64_t{1} << 52);
      status = ZAM_STATUS_UNDERFLOW;
    } else if (x >= k.top_binade) {
      value = (u * from_bits(uint64_t{2046} << 52)) * 2.0;
    } else {
      value = u * ha_power<double>(shifted, 1023);
    }
  }
  r[i] = qor_vm::settle_element(status, i, a, a, r, value, qor_vm::names::dExp);
}

// ---- Low accuracy ----------------------------------------------------------------------
// n = round(x 1024/ln2) by one roundpd in the current rounding direction,
// and the shifted sum formed from n: for |x 1024/ln2| below 2^51, adding
// the shifter rounds in the same direction to the same integer, so n and
// the encoding are those of adding and removing the shifter, and the flags
// too (inexact exactly when x 1024/ln2 is not an integer; n + shifter is
// exact). Beyond, the lanes are flagged and their values replaced; they
// raise the same flags either way. n reaches r one rounding step sooner.
// With GprRows the row's byte offset 8j, j = n mod 1024, is formed in the
// general registers, where the table read needs it (lanes/row_offsets.h),
// instead of in the vector; the row, and so the bits, are the same.
template <typename V, bool GprRows = false>
inline V la_formula(V x) {
  const V n = _mm_round_pd(x * k.inv_ln2_1024, _MM_FROUND_CUR_DIRECTION);
  const V t = n + k.shifter;
  const V r = (x - n * k.la_ln2_1024_hi) - n * k.la_ln2_1024_lo;
  const UWord<V> shifted = bits(t);
  V row;
  if constexpr (GprRows) {
    row = row_field(tables::dexp_la_values, lane_offsets(shifted, [](uint64_t w) { return (w & 1023u) << 3; }), 0);
  } else {
    row = lookup(tables::dexp_la_values, shifted & 1023);
  }
  const V y = row * (((r + k.la_b2) * r + k.la_b1) * r + k.la_b0);
  return as_value<V>(bits(y) + ((shifted >> 10) << 52));
}

// ---- Enhanced performance ----------------------------------------------------------------
// The scale's encoding as one sum: the shifted sum's bits moved up 46 places
// put m = n >> 6 (modulo 2^12) in the exponent field and j = n & 63 at the
// top of the fraction field, which the row for j takes back while it adds
// the table value's encoding. Modulo 2^64, (w << 46) - (j << 46) is
// (w >> 6) << 52 for every word w, so the scale is the table value's
// encoding plus (w >> 6) << 52.
struct EpScaleRows {
  uint64_t row[64];
};
constexpr EpScaleRows kEpScaleRows = [] {
  EpScaleRows t{};
  for (uint64_t j = 0; j < 64; ++j) {
    t.row[j] = std::bit_cast<uint64_t>(tables::dexp_ep_values[j]) - (j << 46);
  }
  return t;
}();

// The row for each lane's j. The lanes' words go to the general registers
// whole (two 64-bit moves) and j is taken from them there, where the table
// reads need it, and not in the vector units, which the loop waits on.
inline uint64_t ep_scale_row(uint64_t shifted) { return kEpScaleRows.row[shifted & 63]; }
inline U2 ep_scale_row(U2 shifted) {
  const __m128i w = reinterpret_cast<__m128i>(shifted);
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(w));
  const auto high = static_cast<uint64_t>(_mm_extract_epi64(w, 1));
  const __m128i first = _mm_cvtsi64_si128(static_cast<int64_t>(kEpScaleRows.row[low & 63]));
  return reinterpret_cast<U2>(_mm_insert_epi64(first, static_cast<int64_t>(kEpScaleRows.row[high & 63]), 1));
}

template <typename V>
inline V ep_formula(V x) {
  const V p = x * k.inv_ln2_64;
  const V t = p + k.shifter;
  const V s = p - (t - k.shifter);
  const UWord<V> shifted = bits(t);
  const V scale = as_value<V>((shifted << 46) + ep_scale_row(shifted));
  return ((s + k.ep_d1) * s + k.ep_d0) * scale;
}

// |x| >= bound, infinities and NaNs: on the encodings, whose order as
// integers is that of the magnitudes, with every NaN above infinity.
inline I2 outside(D2 x, double bound) {
  return as_signed(bits(x) & kAbsMask) > static_cast<int64_t>(bits(bound) - 1);
}

// outside's test of whole blocks (exp_blocks.h): the bounds' low 32
// encoding bits are zero, so |x| >= bound exactly when the high word of the
// magnitude's encoding exceeds the bound's less one.
constexpr bool low_word_zero(double bound) { return (std::bit_cast<uint64_t>(bound) & 0xFFFFFFFFu) == 0; }
static_assert(low_word_zero(k.ha_vector_bound) && low_word_zero(k.ep_vector_bound));
inline __m128i block_bound(double bound) {
  const auto high = static_cast<int32_t>(std::bit_cast<uint64_t>(bound) >> 32);
  return _mm_set_epi32(high - 1, 0x7FFFFFFF, high - 1, 0x7FFFFFFF);
}

// From kHaBlockTestFrom elements on, the high-accuracy kernel tests each
// block of four vectors at once, on the largest of its magnitude
// encodings' high words (exp_blocks.h), which exceeds the bound's less one
// exactly when some lane is at or above the bound or a NaN, as ha_outside
// finds lane by lane. Integer operations alone change; they raise no flag.
// Those calls run out of line (ha_long below): the steps of eight in one asm
// loop, and only a step that is not clean, and the elements after the last
// step, by the per-block walk. Shorter calls keep the walk with lane tests.
constexpr int32_t kHaBlockTestFrom = 16;


// The walk of the calls of kHaBlockTestFrom elements and more over the
// `count` elements from `base`: blocks of four vectors tested at once,
// then single vectors, then single elements, each element reported by its
// index in the whole call.
void ha_block_walk(int32_t count, const double* a, double* r, int32_t base) {
  const __m128i above = block_bound(k.ha_vector_bound);
  qor_vm::exp_walks::routed_walk<D2>(
      count, a + base, r + base,
      qor_vm::exp_walks::outside_lanes_by_blocks(
          [](D2 x) { return ha_outside(x); },
          [above](const D2 (&x)[4]) { return qor_vm::exp_blocks::any_above(x, above); }),
      [](D2 x) { return ha_formula(x); }, [&](int32_t i) { ha_piece(base + i, a, r); });
}

// ---- High accuracy, long calls: one asm loop over steps of eight --------------------------
// Each step's four vectors go through ha_formula's operations in its order,
// side by side: the test of the step (each element's high encoding word in
// the general registers, at or above the bound's exactly when the largest
// of them is, as exp_blocks::any_above finds), p = x 64/ln2, n = roundpd(p),
// t = n + shifter, r = (x - n L1) - n L2, the polynomial, the rows (hi, lo)
// for j = t & 63, u = ((p (hi + lo)) + lo) + hi and the scale (t >> 6) << 52
// added to u's encoding. The next step is loaded and tested first, and only
// when it is clean is its reduction (up to r) worked out between the current
// step's Horner rounds, so that consecutive steps overlap; t of each step
// waits in one of two 64-byte scratch blocks used in turn. The loop body
// holds two steps, the second with the roles of the registers of r and of
// the next step's arguments swapped and the other scratch block, so that
// nothing is copied between steps. A step that is not clean is left
// unstored and untouched by any arithmetic: the loop stops before it.
constexpr int32_t kHaStep = 8;

// The step at off(%rsi) into X0..X3, and to `out` when it is not clean: the
// test of each element in the general registers, on the high word of its
// encoding doubled (the sign bit drops out) against twice the bound's high
// word less one, plus one, unsigned, which is exp_blocks::any_above's test
// of that element; integer operations raise no flag.
#define QOR_DEXP_TEST1(at, out)                  \
  "movl " #at "+4(%%rsi), %%edx\n\t"             \
  "addl %%edx, %%edx\n\t"                        \
  "cmpl %[twice_above], %%edx\n\t"               \
  "ja " #out "\n\t"
#define QOR_DEXP_TEST(off, X0, X1, X2, X3, out)  \
  QOR_DEXP_TEST1(off, out)                       \
  QOR_DEXP_TEST1(off + 8, out)                   \
  QOR_DEXP_TEST1(off + 16, out)                  \
  QOR_DEXP_TEST1(off + 24, out)                  \
  QOR_DEXP_TEST1(off + 32, out)                  \
  QOR_DEXP_TEST1(off + 40, out)                  \
  QOR_DEXP_TEST1(off + 48, out)                  \
  QOR_DEXP_TEST1(off + 56, out)                  \
  "movupd " #off "(%%rsi), %%" #X0 "\n\t"        \
  "movupd " #off "+16(%%rsi), %%" #X1 "\n\t"     \
  "movupd " #off "+32(%%rsi), %%" #X2 "\n\t"     \
  "movupd " #off "+48(%%rsi), %%" #X3 "\n\t"
// x in X becomes r; t goes to `slot` bytes into the scratch blocks.
#define QOR_DEXP_FRONT(X, slot, n, w)            \
  "movapd %%" #X ", %%" #n "\n\t"                \
  "mulpd %[inv], %%" #n "\n\t"                   \
  "roundpd $4, %%" #n ", %%" #n "\n\t"           \
  "movapd %%" #n ", %%" #w "\n\t"                \
  "addpd %[shifter], %%" #w "\n\t"               \
  "movaps %%" #w ", " #slot "(%[s])\n\t"         \
  "movapd %%" #n ", %%" #w "\n\t"                \
  "mulpd %[l1], %%" #w "\n\t"                    \
  "subpd %%" #w ", %%" #X "\n\t"                 \
  "mulpd %[l2], %%" #n "\n\t"                    \
  "subpd %%" #n ", %%" #X "\n\t"
// The four vectors of a step into r, t to the scratch block at `base`.
#define QOR_DEXP_FRONTS(base, X0, X1, X2, X3)                \
  QOR_DEXP_FRONT(X0, base + 0, xmm12, xmm13)                 \
  QOR_DEXP_FRONT(X1, base + 16, xmm14, xmm15)                \
  QOR_DEXP_FRONT(X2, base + 32, xmm12, xmm13)                \
  QOR_DEXP_FRONT(X3, base + 48, xmm14, xmm15)
// Horner rounds on p in xmm0..3 with r in R0..R3.
#define QOR_DEXP_START(P, R)                     \
  "movapd %[c5], %%" #P "\n\t"                   \
  "mulpd %%" #R ", %%" #P "\n\t"
#define QOR_DEXP_ADD(P, c) "addpd %[" #c "], %%" #P "\n\t"
#define QOR_DEXP_MUL(P, R) "mulpd %%" #R ", %%" #P "\n\t"
#define QOR_DEXP_EACH(M, a)                      \
  M(xmm0, a) M(xmm1, a) M(xmm2, a) M(xmm3, a)
#define QOR_DEXP_EACH_R(M, R0, R1, R2, R3)       \
  M(xmm0, R0) M(xmm1, R1) M(xmm2, R2) M(xmm3, R3)
// p = r + q (r r) with q in P, then r r in Q.
#define QOR_DEXP_FINISH(P, R, Q)                 \
  "movapd %%" #R ", %%" #Q "\n\t"                \
  "mulpd %%" #R ", %%" #Q "\n\t"                 \
  "mulpd %%" #Q ", %%" #P "\n\t"                 \
  "addpd %%" #R ", %%" #P "\n\t"
// u and the scale of the vector at `at` bytes into the step, whose t is in
// the scratch block at `base`; the store.
#define QOR_DEXP_RECON(P, base, at, H, L, S)     \
  "movzbl " #base "+" #at "(%[s]), %%eax\n\t"    \
  "movzbl " #base "+" #at "+8(%[s]), %%ecx\n\t"  \
  "movsd (%[tab],%%rax,8), %%" #H "\n\t"         \
  "movsd 2048(%[tab],%%rax,8), %%" #L "\n\t"     \
  "movhpd (%[tab],%%rcx,8), %%" #H "\n\t"        \
  "movhpd 2048(%[tab],%%rcx,8), %%" #L "\n\t"    \
  "movapd %%" #H ", %%" #S "\n\t"                \
  "addpd %%" #L ", %%" #S "\n\t"                 \
  "mulpd %%" #S ", %%" #P "\n\t"                 \
  "addpd %%" #L ", %%" #P "\n\t"                 \
  "addpd %%" #H ", %%" #P "\n\t"                 \
  "movdqa " #base "+" #at "(%[s]), %%" #S "\n\t" \
  "psrlq $6, %%" #S "\n\t"                       \
  "psllq $52, %%" #S "\n\t"                      \
  "paddq %%" #S ", %%" #P "\n\t"                 \
  "movups %%" #P ", " #at "(%%rdi)\n\t"
// The end of the step with r in R0..R3 and t in the scratch block at
// `base`; r's registers and xmm12..15 serve as temporaries.
#define QOR_DEXP_BACK_END(base, R0, R1, R2, R3)  \
  QOR_DEXP_FINISH(xmm0, R0, xmm12)               \
  QOR_DEXP_FINISH(xmm1, R1, xmm13)               \
  QOR_DEXP_FINISH(xmm2, R2, xmm14)               \
  QOR_DEXP_FINISH(xmm3, R3, xmm15)               \
  QOR_DEXP_RECON(xmm0, base, 0, xmm12, xmm13, xmm14) \
  QOR_DEXP_RECON(xmm1, base, 16, R0, R1, R2)     \
  QOR_DEXP_RECON(xmm2, base, 32, xmm15, R3, xmm12) \
  QOR_DEXP_RECON(xmm3, base, 48, xmm13, xmm14, R0)
// A step with r in R0..R3 and t at `base`, while the next one, clean and
// in X0..X3, is reduced to r with its t to `other`.
#define QOR_DEXP_OVERLAPPED(base, other, R0, R1, R2, R3, X0, X1, X2, X3) \
  QOR_DEXP_EACH_R(QOR_DEXP_START, R0, R1, R2, R3)                         \
  QOR_DEXP_FRONT(X0, other + 0, xmm12, xmm13)                             \
  QOR_DEXP_EACH(QOR_DEXP_ADD, c4)                                         \
  QOR_DEXP_FRONT(X1, other + 16, xmm14, xmm15)                            \
  QOR_DEXP_EACH_R(QOR_DEXP_MUL, R0, R1, R2, R3)                           \
  QOR_DEXP_FRONT(X2, other + 32, xmm12, xmm13)                            \
  QOR_DEXP_EACH(QOR_DEXP_ADD, c3)                                         \
  QOR_DEXP_FRONT(X3, other + 48, xmm14, xmm15)                            \
  QOR_DEXP_EACH_R(QOR_DEXP_MUL, R0, R1, R2, R3)                           \
  QOR_DEXP_EACH(QOR_DEXP_ADD, c2)                                         \
  QOR_DEXP_BACK_END(base, R0, R1, R2, R3)
// The last step, with nothing after it.
#define QOR_DEXP_ALONE(base, R0, R1, R2, R3)      \
  QOR_DEXP_EACH_R(QOR_DEXP_START, R0, R1, R2, R3) \
  QOR_DEXP_EACH(QOR_DEXP_ADD, c4)                 \
  QOR_DEXP_EACH_R(QOR_DEXP_MUL, R0, R1, R2, R3)   \
  QOR_DEXP_EACH(QOR_DEXP_ADD, c3)                 \
  QOR_DEXP_EACH_R(QOR_DEXP_MUL, R0, R1, R2, R3)   \
  QOR_DEXP_EACH(QOR_DEXP_ADD, c2)                 \
  QOR_DEXP_BACK_END(base, R0, R1, R2, R3)

// Up to `steps` (at least 1) steps of eight from a, results to r, until a
// step is not clean: nothing of that step is computed or stored. Returns
// the number of steps stored.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
// Sanitizer builds and clang (the fuzzing build) take every step the
// per-block way, with the same results.
QOR_ALWAYS_INLINE int32_t ha_run(const double*, double*, int32_t) { return 0; }
#else
// The rows of dexp_ha_pairs split into a column of hi and a column of lo,
// each repeated four times over 256 rows: the row of t's low byte b is that
// of j = b & 63 (t's low bits are n's), so the table read takes the byte as
// it is loaded, with no mask or shift. The values are the pairs' own.
struct alignas(64) HaByteRows {
  double hi[256];
  double lo[256];
};
constexpr HaByteRows kHaByteRows = [] {
  HaByteRows t{};
  for (int b = 0; b < 256; ++b) {
    t.hi[b] = tables::dexp_ha_pairs[2 * (b & 63)];
    t.lo[b] = tables::dexp_ha_pairs[2 * (b & 63) + 1];
  }
  return t;
}();
static_assert(sizeof(HaByteRows::hi) == 2048);
struct alignas(16) HaStepConstants {
  double inv[2], shifter[2], l1[2], l2[2], c5[2], c4[2], c3[2], c2[2];
};
constexpr HaStepConstants kHaStepK = {
    {k.inv_ln2_64, k.inv_ln2_64},       {k.shifter, k.shifter}, {k.ha_ln2_64_hi, k.ha_ln2_64_hi},
    {k.ha_ln2_64_lo, k.ha_ln2_64_lo}, {k.ha_c5, k.ha_c5},       {k.ha_c4, k.ha_c4},
    {k.ha_c3, k.ha_c3},               {k.ha_c2, k.ha_c2}};
// 2 (h - 1) + 1 for the bound's high word h: the doubled high word of a
// magnitude exceeds it exactly when the high word exceeds h - 1.
constexpr uint32_t kHaTwiceAbove =
    2 * (static_cast<uint32_t>(std::bit_cast<uint64_t>(k.ha_vector_bound) >> 32) - 1) + 1;
QOR_ALWAYS_INLINE int32_t ha_run(const double* a, double* r, int32_t steps) {
  const double* in = a;
  double* out = r;
  int32_t left = steps;
  alignas(16) uint64_t scratch[2 * kHaStep];
  // The first step's r in xmm8..11 and t in the scratch block at 0; then
  // in turn: a step with r in xmm8..11 (t at 0) while the next one goes to
  // xmm4..7 (t at 64), and a step with r in xmm4..7 (t at 64) while the
  // next one goes to xmm8..11 (t at 0).
  __asm__ volatile(
      QOR_DEXP_TEST(0, xmm8, xmm9, xmm10, xmm11, 9f)
      QOR_DEXP_FRONTS(0, xmm8, xmm9, xmm10, xmm11)
      "1:\n\t"
      "decl %[left]\n\t"
      "jz 5f\n\t"
      QOR_DEXP_TEST(64, xmm4, xmm5, xmm6, xmm7, 5f)
      QOR_DEXP_OVERLAPPED(0, 64, xmm8, xmm9, xmm10, xmm11, xmm4, xmm5, xmm6, xmm7)
      "add $64, %%rsi\n\t"
      "add $64, %%rdi\n\t"
      "decl %[left]\n\t"
      "jz 6f\n\t"
      QOR_DEXP_TEST(64, xmm8, xmm9, xmm10, xmm11, 6f)
      QOR_DEXP_OVERLAPPED(64, 0, xmm4, xmm5, xmm6, xmm7, xmm8, xmm9, xmm10, xmm11)
      "add $64, %%rsi\n\t"
      "add $64, %%rdi\n\t"
      "jmp 1b\n"
      "5:\n\t"
      QOR_DEXP_ALONE(0, xmm8, xmm9, xmm10, xmm11)
      "add $64, %%rdi\n\t"
      "jmp 9f\n"
      "6:\n\t"
      QOR_DEXP_ALONE(64, xmm4, xmm5, xmm6, xmm7)
      "add $64, %%rdi\n"
      "9:"
      : "+S"(in), "+D"(out), [left] "+r"(left), "+m"(scratch)
      : [s] "r"(scratch), [tab] "r"(&kHaByteRows), [inv] "m"(kHaStepK.inv), [shifter] "m"(kHaStepK.shifter),
        [l1] "m"(kHaStepK.l1), [l2] "m"(kHaStepK.l2), [c5] "m"(kHaStepK.c5), [c4] "m"(kHaStepK.c4),
        [c3] "m"(kHaStepK.c3), [c2] "m"(kHaStepK.c2), [twice_above] "i"(kHaTwiceAbove)
      : "rax", "rcx", "rdx", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
        "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "cc", "memory");
  return static_cast<int32_t>((out - r) / kHaStep);
}
#endif
#undef QOR_DEXP_ALONE
#undef QOR_DEXP_OVERLAPPED
#undef QOR_DEXP_BACK_END
#undef QOR_DEXP_RECON
#undef QOR_DEXP_FINISH
#undef QOR_DEXP_EACH_R
#undef QOR_DEXP_EACH
#undef QOR_DEXP_MUL
#undef QOR_DEXP_ADD
#undef QOR_DEXP_START
#undef QOR_DEXP_FRONTS
#undef QOR_DEXP_FRONT
#undef QOR_DEXP_TEST
#undef QOR_DEXP_TEST1

// Calls of kHaBlockTestFrom elements and more: whole steps by ha_run, a step
// it stops at by ha_block_walk, which takes it as the per-block walk of the
// whole call would, and the elements after the last step as below. Elements
// are stored in ascending steps, so that a report's callback finds the
// results before it stored and none after it.
[[gnu::noinline]] void ha_long(int32_t n, const double* a, double* r) {
  const int32_t steps = n / kHaStep;
  int32_t s = 0;
  while (s < steps) {
    s += ha_run(a + s * kHaStep, r + s * kHaStep, steps - s);
    if (s < steps) {
      ha_block_walk(kHaStep, a, r, s * kHaStep);
      ++s;
    }
  }
  const int32_t tail = steps * kHaStep;
  if (tail == n) return;
  // The elements after the last step: when every one is below the bound,
  // the vector formula here (a single last element in a vector with a zero
  // beside it, whose formula is exact and raises no flag), which gives the
  // walk's values and flags; otherwise the walk.
  bool clean = true;
  for (int32_t i = tail; i < n; ++i) clean &= (bits(a[i]) & kAbsMask) < bits(k.ha_vector_bound);
  if (!clean) {
    ha_block_walk(n - tail, a, r, tail);
    return;
  }
  int32_t i = tail;
  for (; i + 2 <= n; i += 2) {
    const D2 x = reinterpret_cast<D2>(_mm_loadu_pd(a + i));
    _mm_storeu_pd(r + i, reinterpret_cast<__m128d>(ha_formula(x)));
  }
  if (i < n) {
    const D2 x = reinterpret_cast<D2>(_mm_load_sd(a + i));
    _mm_store_sd(r + i, reinterpret_cast<__m128d>(ha_formula(x)));
  }
}

}  // namespace

// ---- Kernels ---------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dExp_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    if (n >= kHaBlockTestFrom) {
      ha_long(n, a, r);
      return;
    }
    qor_vm::exp_walks::routed_walk<D2>(
        n, a, r, qor_vm::exp_walks::outside_lanes([](D2 x) { return ha_outside(x); }),
        [](D2 x) { return ha_formula(x); },
        [&](int32_t i) { ha_piece(i, a, r); });
  });
}

// Low accuracy: calls of kLaGprRowsFrom elements and more fetch the table
// rows through the general registers in every unit (fewer vector
// operations, which the long calls' blocks wait on); shorter calls keep
// the vector form, whose rows come a little sooner. Both ways give the
// same bits.
namespace {
constexpr int32_t kLaGprRowsFrom = 32;
}  // namespace

extern "C" void qor_zam_kernel_dExp_LA(int32_t n, const double* a, double* r) {
  qor_vm::exp_blocks::lanewise_kernel_block_test_by_length<D2, 1, qor_vm::exp_walks::AllFlagged::kSkipFormula>(
      n, a, r, [](D2 x) { return la_formula(x); }, [](D2 x) { return outside(x, k.ha_vector_bound); },
      block_bound(k.ha_vector_bound), qor_zam_kernel_dExp_callout, qor_vm::names::dExp, 0.0,
      [](D2 x) { return la_formula<D2, true>(x); }, kLaGprRowsFrom);
}

extern "C" void qor_zam_kernel_dExp_EP(int32_t n, const double* a, double* r) {
  qor_vm::exp_blocks::lanewise_kernel_block_test<D2, 1, qor_vm::exp_walks::AllFlagged::kSkipFormula>(
      n, a, r, [](D2 x) { return ep_formula(x); }, [](D2 x) { return outside(x, k.ep_vector_bound); },
      block_bound(k.ep_vector_bound), qor_zam_kernel_dExp_callout, qor_vm::names::dExp, 0.0);
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error measured over the hard cases,
// random arguments and a search that climbed on the error from the largest ones, rounded
// up. High accuracy meets its largest just below 2^-1022, where u is rounded once to
// double and once more into the subnormal range.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 2.66}, {kHA, 0.76}, {kEP, 5.95e+07}};
// The polynomials: the shared record's two (high accuracy and the scalar
// routine), then the kernel's own. Low accuracy takes n = round(x 1024/ln2),
// so |r| <= ln2/2048; enhanced performance keeps s = x 64/ln2 - n in [-1/2, 1/2].
constexpr Fit kFits[] = {
    qor_vm::shared_exp::kExp64Fits[0],
    qor_vm::shared_exp::kExp64Fits[1],
    {"la: b0 e^r on r", {-0x1.62e42fefa39efp-12, 0x1.62e42fefa39efp-12}, 0x1.63p-53, Fit::kRelative, nullptr},
    {"ep: d0 2^(s/64) on s", {-0.5, 0.5}, 0x1.c9p-28, Fit::kRelative, nullptr},
};
// The sweeps: the whole finite range, both sides of 0 down to where e^x
// rounds to 1, the subnormal results (below -708.3964) and the top from the
// enhanced-performance vector bound (698.65) to overflow.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{-745.13, 709.78}, {}}, 3000, Sweep::kLinear},
    {kAllSlots, {{0x1p-60, 1.0}, {}}, 500, Sweep::kLogarithmic},
    {kAllSlots, {{-1.0, -0x1p-60}, {}}, 500, Sweep::kLogarithmic},
    {kAllSlots, {{-745.14, -708.38}, {}}, 1000, Sweep::kLinear},
    {kAllSlots, {{698.0, 709.79}, {}}, 1000, Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(d, Exp, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, Exp, UNARY, qor_zam_kernel_dExp_LA, qor_zam_kernel_dExp_HA,
              qor_zam_kernel_dExp_EP, 7.66f, 12.2f, 6.53f)
