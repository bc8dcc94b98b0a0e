// Double inverse hyperbolic tangent r[i] = atanh(a[i]) = ln((1 + a)/(1 - a))/2.
//
// Both kernels compute on |x| and put the sign of x back; |x| = 1 is a
// singularity (status 2), |x| > 1 and the infinities are domain errors
// (status 1), both reported per element.
//   high accuracy: on the x87 unit in 64-bit precision: pairs of elements,
//     one division for the two quotients w = (1 + |x|)/(1 - |x|), the
//     table-driven logarithm of x87_log.h; a batch of up to 64 pairs is
//     reduced first, then its logarithms taken; |x| < 2^-8 by a series, and
//     every special element by a single-element routine that reports (a
//     call with one element takes that routine directly). Calls of eight
//     elements and more take the stretches of ordinary pairs of each pass
//     through loops written out for the x87 unit.
//   low accuracy and enhanced performance (one kernel in both slots): plain
//     double arithmetic, one division, a degree-12 series in x^2 below 1/2 and
//     a 19-term polynomial of ln(1 + f)/2 on the mantissa of w above; groups
//     of four, then single elements; special lanes settled by selects after
//     the group is computed, then reported (domain errors before
//     singularities).
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/raise.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/take_back.h"
#include "vm/kernels/hyp/walks.h"
#include "vm/kernels/hyp/x87_log.h"
#include "vm/kernels/hyp/x87_pairs.h"

namespace {

using namespace qor_vm::lanes;

// ---- Constants ----------------------------------------------------------------------
struct Constants {
  // High accuracy: atanh(a)/a - 1 = s (1/3 + s (1/5 + s/7)) for a < 2^-8,
  // s = a^2 (the doubles nearest to 1/3, 1/5, 1/7); the logarithm's
  // polynomial is x87_log.h's.
  double third, fifth, seventh;
  // Low accuracy: atanh(a)/a - 1 = d1 s + ... + d12 s^12 for a < 1/2.
  double d[13];  // d[1] .. d[12]
  // ln(1 + f)/2 = q1 f + ... + q19 f^19 on [0, 1).
  double q[20];  // q[1] .. q[19]
  double half_ln2;
};
constexpr Constants k{
    .third = 1.0 / 3,
    .fifth = 1.0 / 5,
    .seventh = 1.0 / 7,
    .d = {0, 0.33333333333324355, 0.20000000002400825, 0.14285714062151056, 0.11111121527273669, 0.090906256103052155,
          0.07697197490506015, 0.066107834295022941, 0.063139884330258716, 0.03013092226590423, 0.12468706040836422,
          -0.11819855517224416, 0.2128862170770687},
    .q = {0,
          0.49999999999999983,
          -0.24999999999985861,
          0.16666666664948476,
          -0.12499999916885436,
          0.099999978671605996,
          -0.083332997783152243,
          0.071425042696063479,
          -0.062473746357198857,
          0.055411788894960644,
          -0.049403566590397546,
          0.043538265709368008,
          -0.036812598710985946,
          0.028610071766309645,
          -0.019419484642754298,
          0.010893010612736089,
          -0.0047497988274306799,
          0.0014889851132156295,
          -0.00029584410016764194,
          2.7816347028679609e-05},
    .half_ln2 = 0.34657359027997264,
};

constexpr uint64_t kDefaultNan = 0xFFF8000000000000ull;
constexpr uint64_t kInfinity = 0x7FF0000000000000ull;

// ---- High accuracy -------------------------------------------------------------------------
// A slot of the work buffer: w in 80 bits with the sign of x, or a finished
// double result (the batch's bit mask says which).
struct Slot {
  long double w;
  uint64_t sign;
  double done;
};

inline uint32_t abs_high(double x) { return static_cast<uint32_t>(bits(x) >> 32) & 0x7FFFFFFFu; }

// y with the sign word of x OR-ed in.
inline double with_sign(double y, uint64_t sign) { return from_bits(bits(y) | sign); }

// ln w / 2 with the sign of x, rounded once to double.
inline double half_log(long double w, uint64_t sign) {
  return with_sign(static_cast<double>(qor_vm::x87::ln_stored(w) * 0.5L), sign);
}

// The same into *out for a call of one element: the logarithm that reads
// w's row from w rounded to double, and the result rounded by its store
// into *out, the sign then OR-ed into the stored value. (Through a stack
// copy read back by an integer load, in a slot that an integer store of
// the call had used, the load waited far longer than for a forwarded
// store.)
inline void half_log_into(long double w, uint64_t sign, double* out) {
  __asm__("fstpl %0" : "=m"(*out) : "t"(qor_vm::x87::ln(w) * 0.5L) : "st");
  uint64_t u;
  std::memcpy(&u, out, 8);
  u |= sign;
  std::memcpy(out, &u, 8);
}

// The single-element routine for element i, x, into the slot's done value
// (with One, for a call of one element, into r[i] instead): the series
// below 2^-8, the logarithm below 1, and the special elements with their
// reports (the result stored in r[i] first, read back after).
template <bool One>
void ha_single(int32_t i, double x, const double* a, double* r, Slot& slot) {
  double* const out = [&] {
    if constexpr (One) {
      return r + i;
    } else {
      return &slot.done;
    }
  }();
  const uint64_t sign = bits(x) & kSignBit64;
  const uint32_t hi = abs_high(x);
  const long double ax = from_bits(bits(x) & ~kSignBit64);
  if (hi < 0x3F700000u) {
    const long double s = ax * ax;
    *out = from_bits(bits(static_cast<double>(ax + ax * (s * (k.third + s * (k.fifth + s * k.seventh))))) | sign);
    // A nonzero subnormal x gives x, a tiny inexact result: underflow (the
    // 64-bit sum is x rounded, and its conversion to double exact).
    if (hi < 0x00100000u && (bits(x) & ~kSignBit64) != 0) qor_vm::kernels::raise_underflow();
    return;
  }
  if (hi < 0x3FF00000u) {
    const long double d = ax - 1.0L;
    const long double reciprocal = d * (1.0L / (d * d));
    if constexpr (One) {
      half_log_into(-2.0L * reciprocal - 1.0L, sign, out);
    } else {
      *out = half_log(-2.0L * reciprocal - 1.0L, sign);
    }
    return;
  }
  const bool one = hi == 0x3FF00000u && static_cast<uint32_t>(bits(x)) == 0;
  const bool nan = (bits(x) & ~kSignBit64) > kInfinity;
  *out = from_bits(static_cast<uint64_t>(one ? kInfinity | sign : 0x7FFFFFFFFFFFFFFFull | sign));
  if (nan) return;
  r[i] = *out;
  qor_zam_kernel_dReportError(one ? ZAM_STATUS_SING : ZAM_STATUS_ERRDOM, i, a, a, r, r, qor_vm::names::dAtanh);
  *out = r[i];
}

// 2^-8 <= |x| < 1, from the upper word of the encoding.
inline bool ordinary(uint32_t upper) {
  return (upper & 0x7FFFFFFFu) - 0x3F700000u <= 0x3FEFFFFFu - 0x3F700000u;
}

// Pairs in batches of 64: the quotients of a batch first (one division a
// pair), then its logarithms, two at a time, in element order. The x87
// operands are loaded from the arrays and the slots directly, and each
// result is stored once.
__attribute__((noinline)) void ha_batches(int32_t n, const double* a, double* r) {
  namespace x87 = qor_vm::x87;
  qor_vm::hyp::x87_pair_batches<64, true, Slot>(
      n, a, r, [](uint32_t upper) { return ordinary(upper); },
      [&](int32_t i, double x, Slot& slot) { ha_single<false>(i, x, a, r, slot); },
      [](const double* x, uint32_t u0, uint32_t u1, Slot& s0, Slot& s1) {
        const long double d0 = __builtin_fabsl(x87::load(x)) - 1.0L;
        const long double d1 = __builtin_fabsl(x87::load(x + 1)) - 1.0L;
        const long double q = 1.0L / (d0 * d1);
        s0.w = -2.0L * (d1 * q) - 1.0L;
        s1.w = -2.0L * (d0 * q) - 1.0L;
        s0.sign = static_cast<uint64_t>(u0 & 0x80000000u) << 32;
        s1.sign = static_cast<uint64_t>(u1 & 0x80000000u) << 32;
      },
      [](const Slot& s0, const Slot& s1, double* out) {
        const long double* const w[2] = {&s0.w, &s1.w};
        long double y[2];
        x87::ln_each<2>(w, y);
        out[0] = with_sign(static_cast<double>(y[0] * 0.5L), s0.sign);
        out[1] = with_sign(static_cast<double>(y[1] * 0.5L), s1.sign);
      });
}

// ---- High accuracy, calls of eight elements and more -----------------------------------
// The same batches of 64 pairs in the same two passes, each pass over a
// stretch of ordinary pairs written out for the x87 unit: the first pass
// forms |x| and the sign word in the integer unit, the second takes the
// head of the logarithm from a table of E and j as two doubles whose x87
// sum is the head, and halves the result by the exponent of the rounded
// double. Each element gets the values ha_batches gives it, and the
// single-element routine, the reports and the stores come in the same
// order.
constexpr int32_t kBatch = 128;  // elements of a batch
constexpr int32_t kStretchCalls = 8;  // from this many elements on, ha_long (shorter: the setup costs more)

// The factor of the first pass as a memory operand.
constexpr double kMinusTwo = -2.0;

// The head of the logarithm, ((E ln2 high + E ln2 low) + hi_j) + lo_j in
// 64-bit precision rounded to nearest (as the kernel's x87 unit sums it),
// for E = 0 .. 55 (w = (1 + a)/(1 - a) < 2^55 for a < 1) and the 256 rows,
// as the double nearest and the rest (exact): their x87 sum is the head.
struct Heads {
  alignas(16) double v[2 * 56 * 256];
};
constexpr Heads make_heads() {
  Heads h{};
  for (int e = 0; e < 56; ++e)
    for (int j = 0; j < 256; ++j) {
      const double* ex = qor_vm::x87::kExponentLogs.v + 2 * e;
      const double* row = qor_vm::hyp_tables::ln_rows + 3 * j;
      const long double head = ((static_cast<long double>(ex[0]) + ex[1]) + row[0]) + row[1];
      const int k = 2 * (256 * e + j);
      h.v[k] = static_cast<double>(head);
      h.v[k + 1] = static_cast<double>(head - static_cast<long double>(h.v[k]));
    }
  return h;
}
constexpr Heads kHeads = make_heads();

// The first pass over a stretch of ordinary pairs, [0, count) from x, into
// their slots: d = |x| - 1 for both, q = 1/(d0 d1), w0 = -2 (d1 q) - 1 and
// w1 = -2 (d0 q) - 1 stored in 80 bits, as ha_batches forms them. |x| is
// formed in the integer unit and loaded from the slot's done field (the
// sign bit cleared is what fabs gives on the x87 stack); the slot's sign
// word is the sign of x less one in the exponent field, for the halving of
// the second pass.
void ha_reduce_batch(const double* x, Slot* slots, int32_t count) {
  static_assert(offsetof(Slot, sign) == 16 && offsetof(Slot, done) == 24 && sizeof(Slot) == 32);
  const double* const end = x + count;
  uint64_t m;
  __asm__ volatile(
      "fld1\n\t"
      "1:\n\t"
      "mov (%[x]), %[m]\n\t"
      "btr $63, %[m]\n\t"
      "mov %[m], 24(%[s])\n\t"
      "mov 8(%[x]), %[m]\n\t"
      "btr $63, %[m]\n\t"
      "mov %[m], 56(%[s])\n\t"
      "fldl 24(%[s])\n\t"
      "fsub %%st(1),%%st\n\t"
      "fldl 56(%[s])\n\t"
      "fsub %%st(2),%%st\n\t"
      "fld %%st(1)\n\t"
      "fmul %%st(1),%%st\n\t"
      "fdivr %%st(3),%%st\n\t"
      "fmul %%st,%%st(1)\n\t"
      "fmulp %%st,%%st(2)\n\t"
      // Stack: d1 q, d0 q, 1.
      "fmull %[m2]\n\t"
      "fsub %%st(2),%%st\n\t"
      "fstpt (%[s])\n\t"
      "fmull %[m2]\n\t"
      "fsub %%st(1),%%st\n\t"
      "fstpt 32(%[s])\n\t"
      // The sign words, less one in the exponent field (the halving).
      "mov 4(%[x]), %k[m]\n\t"
      "and $0x80000000, %k[m]\n\t"
      "sub $0x100000, %k[m]\n\t"
      "shl $32, %[m]\n\t"
      "mov %[m], 16(%[s])\n\t"
      "mov 12(%[x]), %k[m]\n\t"
      "and $0x80000000, %k[m]\n\t"
      "sub $0x100000, %k[m]\n\t"
      "shl $32, %[m]\n\t"
      "mov %[m], 48(%[s])\n\t"
      "add $16, %[x]\n\t"
      "add $64, %[s]\n\t"
      "cmp %[end], %[x]\n\t"
      "jb 1b\n\t"
      "fstp %%st(0)"
      : [x] "+r"(x), [s] "+r"(slots), [m] "=&r"(m)
      : [end] "r"(end), [m2] "m"(kMinusTwo)
      : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "memory", "cc");
}

// The second pass over a stretch of reduced pairs, [0, count) from their
// slots into out: ln w of ln_each (t from the integer below the eight bits
// of j, loaded by fildll from the slot's done field, where the loop stores
// it, times the row's scaled inverse; the polynomial innermost first; head
// + polynomial), each commutative operation in either order, rounded to
// double by its store; then the slot's sign word added to the stored
// encoding, which halves it (ln w / 2 is a normal double above 2^-8, so the
// halving is exact either before or after the rounding) and ORs in the
// sign. The constants 1, c2, c3, c4 and c5 stay on the x87 stack for the
// loop; c6 is a memory operand.
void ha_finish_batch(Slot* slots, double* out, int32_t count) {
  namespace x87 = qor_vm::x87;
  const auto heads = reinterpret_cast<uintptr_t>(kHeads.v) - 16 * 256 * 16383;
  double* const end = out + count;
  uint64_t m, t, s;
  Slot* cur = slots;
  __asm__ volatile(
      "fldl %[c5]\n\t"
      "fldl %[c4]\n\t"
      "fldl %[c3]\n\t"
      "fldl %[c2]\n\t"
      "fld1\n\t"
      "1:\n\t"
      "mov (%[cur]), %[m]\n\t"
      "mov %[m], %[t]\n\t"
      "shl $9, %[t]\n\t"
      "shr $9, %[t]\n\t"
      "mov %[t], 24(%[cur])\n\t"
      "shr $55, %[m]\n\t"
      "movzbl %b[m], %k[m]\n\t"
      "fildll 24(%[cur])\n\t"
      "fmull (%[inv], %[m], 8)\n\t"
      "mov 32(%[cur]), %[s]\n\t"
      "mov %[s], %[t]\n\t"
      "shl $9, %[t]\n\t"
      "shr $9, %[t]\n\t"
      "mov %[t], 56(%[cur])\n\t"
      "shr $55, %[s]\n\t"
      "movzbl %b[s], %k[s]\n\t"
      "fildll 56(%[cur])\n\t"
      "fmull (%[inv], %[s], 8)\n\t"
      // Stack: t1 t0 1 c2 c3 c4 c5, then p1 p0 1 c2 c3 c4 c5.
      QOR_X87_PAIR_POLYNOMIALS
      "movzwl 8(%[cur]), %k[t]\n\t"
      "shl $8, %k[t]\n\t"
      "add %[m], %[t]\n\t"
      "add %[t], %[t]\n\t"
      "fldl (%[heads], %[t], 8)\n\t"
      "faddl 8(%[heads], %[t], 8)\n\t"
      "faddp %%st, %%st(2)\n\t"
      "movzwl 40(%[cur]), %k[t]\n\t"
      "shl $8, %k[t]\n\t"
      "add %[s], %[t]\n\t"
      "add %[t], %[t]\n\t"
      "fldl (%[heads], %[t], 8)\n\t"
      "faddl 8(%[heads], %[t], 8)\n\t"
      "faddp %%st, %%st(1)\n\t"
      "fstpl 8(%[out])\n\t"
      "fstpl (%[out])\n\t"
      "mov 48(%[cur]), %[t]\n\t"
      "add %[t], 8(%[out])\n\t"
      "mov 16(%[cur]), %[t]\n\t"
      "add %[t], (%[out])\n\t"
      "add $64, %[cur]\n\t"
      "add $16, %[out]\n\t"
      "cmp %[end], %[out]\n\t"
      "jb 1b\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)"
      : [cur] "+r"(cur), [out] "+r"(out), [m] "=&q"(m), [t] "=&r"(t), [s] "=&q"(s)
      : [end] "r"(end), [inv] "r"(x87::kScaledInverses.v), [heads] "r"(heads), [c2] "m"(x87::kLog.c2), [c3] "m"(x87::kLog.c3), [c4] "m"(x87::kLog.c4),
        [c5] "m"(x87::kLog.c5), [c6] "m"(x87::kLog.c6)
      : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "memory", "cc");
}

// Calls of kStretchCalls elements and more: the batches of ha_batches, their ordinary
// stretches through the passes above, a pair with a special element through
// the single-element routine in the first pass (its done values stored in
// the second); a last odd element to the single-element routine.
__attribute__((noinline)) void ha_long(int32_t n, const double* a, double* r) {
  namespace x87 = qor_vm::x87;
  Slot slots[kBatch];
  const int32_t even = n & ~1;
  for (int32_t base = 0; base < even; base += kBatch) {
    const int32_t count = even - base < kBatch ? even - base : kBatch;
    uint64_t finished = 0;  // bit e/2: pair e, e + 1 went to the single-element routine
    for (int32_t e = 0; e < count;) {
      int32_t stop = e;
      while (stop < count && ordinary(x87::upper_word(a + base + stop)) && ordinary(x87::upper_word(a + base + stop + 1)))
        stop += 2;
      if (stop > e) {
        ha_reduce_batch(a + base + e, slots + e, stop - e);
        e = stop;
        continue;
      }
      const double x0 = a[base + e], x1 = a[base + e + 1];
      ha_single<false>(base + e, x0, a, r, slots[e]);
      ha_single<false>(base + e + 1, x1, a, r, slots[e + 1]);
      finished |= uint64_t{1} << (e / 2);
      e += 2;
    }
    for (int32_t e = 0; e < count;) {
      if ((finished >> (e / 2)) & 1u) {
        r[base + e] = slots[e].done;
        r[base + e + 1] = slots[e + 1].done;
        e += 2;
        continue;
      }
      int32_t stop = e + 2;
      while (stop < count && !((finished >> (stop / 2)) & 1u)) stop += 2;
      ha_finish_batch(slots + e, r + base + e, stop - e);
      e = stop;
    }
  }
  // The condition bit C1 as the two passes of a batch leave it (their last
  // pops of the stack clear it).
  __asm__ __volatile__("fldz\n\tfstp %%st(0)" : : : "st", "memory");
  if (n & 1) {
    ha_single<false>(n - 1, a[n - 1], a, r, slots[0]);
    r[n - 1] = slots[0].done;
  }
}

// One element alone without the batch buffer's frame, as the batch walk
// takes it (no pair, the element to the single-element routine); from
// kStretchCalls elements on through ha_long.
void ha_kernel(int32_t n, const double* a, double* r) {
  if (n == 1) {
    Slot unused;
    ha_single<true>(0, a[0], a, r, unused);
    return;
  }
  if (n >= kStretchCalls) {
    ha_long(n, a, r);
    return;
  }
  ha_batches(n, a, r);
}

// ---- Low accuracy and enhanced performance -------------------------------------------------
// Ordered: the group holds no NaN (the caller's test), so the ordered
// comparison selects the lanes; otherwise the test on the encoding.
template <bool Ordered>
QOR_ALWAYS_INLINE D2 la_formula(D2 x) {
  const D2 a = magnitude(x);
  const D2 w = (1.0 + a) / (1.0 - a);
  const D2 s = x * x;
  const D2 s2 = s * s;
  const double* d = k.d;
  const D2 odd = ((((d[11] * s2 + d[9]) * s2 + d[7]) * s2 + d[5]) * s2 + d[3]) * s2 + d[1];
  const D2 even = ((((d[12] * s2 + d[10]) * s2 + d[8]) * s2 + d[6]) * s2 + d[4]) * s2 + d[2];
  const D2 series = a + a * (s * odd + s2 * even);
  // w = 2^E (1 + f): E from the exponent field placed under 2^52.
  const U2 wb = bits(w);
  const D2 e = from_bits((wb >> 52) | 0x4330000000000000ull) - from_bits(U2{} + 0x43300000000003FFull);
  const D2 f = from_bits((wb & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull) - 1.0;
  const D2 f2 = f * f;
  const double* q = k.q;
  D2 qe = broadcast(q[18]), qo = broadcast(q[19]);
  for (int k = 16; k >= 2; k -= 2) qe = qe * f2 + q[k];
  for (int k = 17; k >= 1; k -= 2) qo = qo * f2 + q[k];
  const D2 logarithm = (f2 * qe + f * qo) + e * k.half_ln2;
  // s < 1/4 (on the encoding of |s|, a NaN of either sign takes the logarithm).
  I2 series_lanes;
  if constexpr (Ordered) {
    series_lanes = s < 0.25;
  } else {
    series_lanes = as_signed(bits(magnitude(s))) < static_cast<int64_t>(std::bit_cast<uint64_t>(0.25));
  }
  return or_sign(pick(series_lanes, series, logarithm), sign_of(x));
}

// The overflow of a flagged group's formula, taken back before its reports:
// no kept lane overflows (|atanh| of a double below 1 is below 19), but the
// series overflows on a domain error's large |x| (x^2 and its powers), where
// IEEE raises invalid only. What stands is the overflow set on entry and what
// the reports raised.
using Overflow = qor_vm::settle::FlagLedger<qor_vm::settle::kFlagOverflow, qor_vm::settle::OnLoadedCsr::kNothing>;

// The group of Count elements at i: the ordered formula stored at once when
// none has |x| >= 1 or is a NaN; otherwise flagged(x, the mask of those
// elements).
template <int32_t Count, typename Flagged>
QOR_ALWAYS_INLINE void la_group_or(int32_t i, const double* a, double* r, Flagged flagged) {
  using G = qor_vm::loops::Lanes<D2, Count, double>;
  const qor_vm::loops::Unit<Count> unit{i, Count};
  const G x = G::load(unit, a, qor_vm::loops::Fill::kBroadcast, double{});
  const uint32_t special = x.mask(unit, [](D2 v) {
    return as_signed(bits(magnitude(v))) >= static_cast<int64_t>(std::bit_cast<uint64_t>(1.0));
  });
  if (__builtin_expect(special == 0, 1)) {
    x.map(QOR_LANES_FN(la_formula<true>)).store(unit, r);
    return;
  }
  flagged(x, special);
}

// |x| >= 1 or NaN: +-infinity at 1, the default NaN beyond, the element
// itself for a NaN; stored, then the domain errors reported in index order,
// then the singularities (decided on the arguments as loaded).
template <int32_t Count>
void la_group(int32_t i, const double* a, double* r, Overflow& overflow) {
  using G = qor_vm::loops::Lanes<D2, Count, double>;
  la_group_or<Count>(i, a, r, [&](const G& x, uint32_t special) {
    G y = x.map(QOR_LANES_FN(la_formula<false>));
    // Computed even where every lane is settled below: its flags are the group's.
    for (int32_t v = 0; v < G::vectors; ++v) qor_vm::kernels::settled(y.v[v]);
    double in[G::capacity], out[G::capacity];
    x.spill(in);
    y.spill(out);
    uint32_t domain = 0, pole = 0;
    qor_vm::for_each_lane(special, [&](int32_t k) {
      const uint64_t ab = bits(in[k]) & ~kSignBit64;
      if (ab == bits(1.0)) {
        out[k] = from_bits(kInfinity | (bits(in[k]) & kSignBit64));
        pole |= 1u << k;
      } else if (ab <= kInfinity) {
        out[k] = from_bits(kDefaultNan);
        domain |= 1u << k;
      } else {
        out[k] = in[k];
      }
    });
    for (int32_t k = 0; k < Count; ++k) r[i + k] = out[k];
    overflow.take_back();
    qor_vm::for_each_lane(domain, [&](int32_t k) {
      qor_zam_kernel_dReportError(ZAM_STATUS_ERRDOM, i + k, a, a, r, r, qor_vm::names::dAtanh);
    });
    qor_vm::for_each_lane(pole, [&](int32_t k) {
      qor_zam_kernel_dReportError(ZAM_STATUS_SING, i + k, a, a, r, r, qor_vm::names::dAtanh);
    });
    overflow.mark();
  });
}

// K groups of four side by side (two in the kernel) when none holds an
// element with |x| >= 1 or a NaN (no reports then, so storing them at once
// is what the groups give one after the other); otherwise each group as
// above, in order.
template <int32_t K>
void la_groups(int32_t i, const double* a, double* r, Overflow& overflow) {
  la_group_or<4 * K>(i, a, r, [&](const auto&, uint32_t) {
    for (int32_t g = 0; g < K; ++g) la_group<4>(i + 4 * g, a, r, overflow);
  });
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dAtanh_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kX87ThenMode, qor_vm::EmptyCall::kBeforeSettings,
                      qor_vm::kX87Precision64>(n, [&] { ha_kernel(n, a, r); });
}

extern "C" void qor_zam_kernel_dAtanh_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    namespace loops = qor_vm::loops;
    Overflow overflow(frame);
    loops::walk<loops::Blocks<4, 2>, loops::Elements>(n, [&](auto unit) {
      if constexpr (requires { decltype(unit)::units; }) {
        la_groups<decltype(unit)::units>(unit.begin, a, r, overflow);
      } else if constexpr (decltype(unit)::max == 4) {
        la_group<4>(unit.begin, a, r, overflow);
      } else {
        la_group<1>(unit.begin, a, r, overflow);
      }
    });
  });
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over the hard cases
// and over 7 x 10^6 random arguments against MPFR, rounded up. The
// low-accuracy formula aims at 4 ulps; arguments near 0.597 go beyond (5.24
// ulps at -0x1.31efffb76e803p-1, met by a search that climbed on the error
// from the largest random ones), so the bound states that maximum.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA | kEP, 5.24}, {kHA, 0.69}};
// Results that depend on the neighbouring element.
constexpr Neighbours kNeighbours[] = {
    {kHA, 2,
     "a pair of ordinary elements shares one 80-bit division; a lone element, or one beside a special "
     "element, takes its own"}};
// The sweeps: the open interval (-1, 1) by magnitude from 2^-60 (both signs)
// and linearly (past the switch at 1/2), and its ends.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{0x1p-60, 0x1.fffffffffffffp-1}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{-0x1.fffffffffffffp-1, -0x1p-60}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{-0x1.fffffffffffffp-1, 0x1.fffffffffffffp-1}, {}}, 2000, Sweep::kLinear},
    {kAllSlots, {{0.999, 0x1.fffffffffffffp-1}, {}}, 500, Sweep::kLinear},
};
// The polynomials, with their relative errors against the exact functions:
// atanh(a)/a - 1 as a polynomial in s = a^2 below 2^-8 (high accuracy) and
// below 1/2 (low accuracy), and the low-accuracy ln(1 + f)/2 on the
// mantissa's f in [0, 1); and the high-accuracy logarithm of x87_log.h.
constexpr Fit kFits[] = {
    qor_vm::x87::kLogFit,
    {"ha: atanh(a)/a - 1 on a^2", {0.0, 0x1p-16}, 1.3e-15, Fit::kRelative, nullptr},
    {"la: atanh(a)/a - 1 on a^2", {0.0, 0.25}, 2.8e-13, Fit::kRelative, nullptr},
    {"la: ln(1 + f)/2 on f", {0.0, 1.0}, 5.0e-16, Fit::kRelative, nullptr},
};
}  // namespace
QOR_VM_ACCURACY(d, Atanh, kBounds, kNeighbours, kSweeps, kFits)

QOR_VM_FAMILY(d, Atanh, UNARY, qor_zam_kernel_dAtanh_LA, qor_zam_kernel_dAtanh_HA, qor_zam_kernel_dAtanh_LA, 34.88f,
              38.91f, 34.88f)
