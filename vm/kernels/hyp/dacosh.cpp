// Double inverse hyperbolic cosine r[i] = acosh(a[i]) = ln(a + sqrt(a^2 - 1)).
//
// Defined from 1 on; every smaller argument (zeros, negative numbers and
// -infinity included) gives a NaN and is reported with status 1.
//   high accuracy: on the x87 unit in 64-bit precision: y = x + sqrt(x x - 1)
//     for a pair of elements, kept unrounded in a block buffer, then the
//     table-driven logarithm of x87_log.h rounded once; below
//     1.00048828125 a series in t = x - 1; a pair holding a special element
//     goes through the scalar routine, which reports. A batch of more than
//     eight pairs, all ordinary, takes both stages in one loop, y eight
//     pairs ahead of the logarithms; a call with one element takes the
//     routine directly.
//   low accuracy and enhanced performance (one kernel in both slots): double
//     arithmetic, the same logarithm table with a degree-6 polynomial, a
//     series in x - 1 below 1.13001, ln(2x) from 2^512 on; groups of four,
//     then single elements; a group with an element outside [1, 2^512) is
//     fixed up and its domain errors reported after the store.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstdint>
#include <cstring>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/hyp/log_tables.h"
#include "vm/kernels/hyp/walks.h"
#include "vm/core/lanes/encodings.h"
#include "vm/kernels/hyp/x87_log.h"
#include "vm/kernels/hyp/x87_pairs.h"

namespace {

using namespace qor_vm::lanes;

// ---- Constants ----------------------------------------------------------------------
struct Constants {
  // High accuracy, 1 <= x < 1.00048828125: acosh(x) = sqrt(2t) (q0 + q1 t + q2 t^2 + q3 t^3).
  double ha_q0, ha_q1, ha_q2, ha_q3;
  int32_t ha_series_word;  // upper word of 1.00048828125
  // Low accuracy: ln(1 + u) = u (p1 + ... + p6 u^5); below 1.13001
  // acosh(x) = sqrt(w) (q0 + q1 w + ... + q7 w^7), w = x - 1.
  double la_p[7];  // p[1] .. p[6]
  double la_q[8];
  double ln2;
  double la_switch;  // 1.13001
  double large;      // 1.3407807929942596e154: from 2^512 on, ln(2x)
};
constexpr Constants k{
    .ha_q0 = 1.0,
    .ha_q1 = -0.083333333332859,
    .ha_q2 = 0.018749997628084134,
    .ha_q3 = -0.005576561389059754,
    .ha_series_word = 0x3FF00200,
    .la_p = {0, 1.0, -0.4999999999999952, 0.33333333331928383, -0.24999998479648164, 0.19999256013385344,
             -0.1649868079625152},
    .la_q = {1.414213562373095, -0.1178511301976271, 0.026516504273394036, -0.007891815456090549,
             0.002685370555289656, -0.0009880698767500912, 0.0003774542459096346, -0.0001248650454284913},
    .ln2 = 0.6931471805599453,
    .la_switch = 1.13001,
    .large = 1.3407807929942596e154,
};

constexpr uint64_t kNan = 0x7FFFFFFFFFFFFFFFull;

// ---- High accuracy -------------------------------------------------------------------------
// A slot of the block buffer: y unrounded, or a finished double result (the
// block's bit mask says which).
struct Slot {
  long double y;
  double done;
};

// *x through the x87 unit into *out (a signalling NaN comes back quiet).
inline void through_x87(const double* x, double* out) {
  __asm__ volatile("fldl %1\n\tfstpl %0" : "=m"(*out) : "m"(*x));
}

inline long double y_of(long double v) { return v + qor_vm::x87::square_root(v * v - 1.0L); }

// y_of(*x) into *y, written out for the x87 unit with x and 1 as memory
// operands (x loaded twice instead of copied on the stack; x + s is s + x).
inline void y_to_slot(const double* x, long double* y) {
  __asm__(
      "fldl %[x]\n\t"
      "fmul %%st(0), %%st\n\t"
      "fsubl %[one]\n\t"
      "fsqrt\n\t"
      "faddl %[x]\n\t"
      "fstpt %[y]"
      : [y] "=m"(*y)
      : [x] "m"(*x), [one] "m"(qor_vm::x87::kOne)
      : "st");
}

// Element i, *x, into *out (r + i for a call of one element, the slot's
// done value in a batch), x loaded onto the x87 stack from where it lies
// and the result rounded by the store into *out: +infinity and positive
// NaNs through the x87 unit, the series near 1, the two stages otherwise;
// below 1 the NaN with status 1 (stored in r[i], reported, read back),
// negative NaNs unreported.
void ha_callout(int32_t i, const double* x, const double* a, double* r, double* out) {
  uint64_t u;
  std::memcpy(&u, x, 8);
  const auto hi = static_cast<int32_t>(u >> 32);
  if (hi >= 0x7FF00000) {
    through_x87(x, out);
  } else if (hi >= k.ha_series_word) {
    *out = static_cast<double>(qor_vm::x87::ln(y_of(qor_vm::x87::load(x))));
  } else if (hi >= 0x3FF00000) {
    const long double t = qor_vm::x87::load(x) - 1.0L;
    *out = static_cast<double>(__builtin_sqrtl(2.0L * t) *
                               (k.ha_q0 + t * (k.ha_q1 + t * (k.ha_q2 + t * static_cast<long double>(k.ha_q3)))));
  } else if ((u & ~kSignBit64) > 0x7FF0000000000000ull) {
    *out = from_bits(kNan);
  } else {
    r[i] = from_bits(kNan);
    qor_zam_kernel_dReportError(ZAM_STATUS_ERRDOM, i, a, a, r, r, qor_vm::names::dAcosh);
    *out = r[i];
  }
}

// 1.00048828125 <= x < +infinity, from the upper word of the encoding.
inline bool ordinary(uint32_t upper) {
  const auto hi = static_cast<int32_t>(upper);
  return hi >= k.ha_series_word && hi <= 0x7FEFFFFF;
}

// A batch of ordinary pairs: the reductions eight pairs in front of the
// logarithms, each reduction written out for the x87 unit with its operands
// in memory, the two logarithms of a pair through ln_each, whose polynomial
// coefficients the loop then keeps on the x87 stack as register operands
// (faster than each logarithm with every coefficient a memory operand).
struct Fused {
  static constexpr int32_t kAhead = 8;
  void reduce(const double* x, Slot& s0, Slot& s1) const {
    y_to_slot(x, &s0.y);
    y_to_slot(x + 1, &s1.y);
  }
  void finish(const Slot& s0, const Slot& s1, double* out) const {
    const long double* const y[2] = {&s0.y, &s1.y};
    long double v[2];
    qor_vm::x87::ln_each<2>(y, v);
    out[0] = static_cast<double>(v[0]);
    out[1] = static_cast<double>(v[1]);
  }
};

// Batches of 64 pairs: y for the batch first, then the logarithms, two at a
// time, in element order; the logarithms read the slots' encodings where
// they lie. The x87 operands are loaded straight from the array. A batch
// of more than eight pairs, all ordinary, goes through Fused.
__attribute__((noinline)) void ha_batches(int32_t n, const double* a, double* r) {
  namespace x87 = qor_vm::x87;
  qor_vm::hyp::x87_pair_batches<64, false, Slot>(
      n, a, r, [](uint32_t upper) { return ordinary(upper); },
      [&](int32_t i, double x, Slot& slot) { ha_callout(i, &x, a, r, &slot.done); },
      [](const double* x, uint32_t, uint32_t, Slot& s0, Slot& s1) {
        s0.y = y_of(x87::load(x));
        s1.y = y_of(x87::load(x + 1));
      },
      [](const Slot& s0, const Slot& s1, double* out) {
        const long double* const y[2] = {&s0.y, &s1.y};
        long double v[2];
        x87::ln_each<2>(y, v);
        out[0] = static_cast<double>(v[0]);
        out[1] = static_cast<double>(v[1]);
      },
      Fused{});
}

// ---- High accuracy, calls of more than one batch ------------------------------------------
// The same batches of 64 pairs, but the one-loop path does not stop at the
// end of a batch: while the next batch is all ordinary too, its pairs join
// the loop, so that the reductions run eight pairs ahead of the logarithms
// across batches and the loop fills and drains once per run of ordinary
// batches instead of once per batch. A batch with a special pair (or a
// batch of at most eight pairs that starts a run) takes the two passes,
// as ha_batches gives them; the runs hold no scalar routine, so nothing
// can see the order of their stores.
constexpr int32_t kBatch = 128;     // elements of a batch
constexpr int32_t kRingSlots = 32;  // the run's slots: its pairs in flight, by element index mod 32

// Every pair of [begin, end) ordinary.
inline bool ordinary_pairs(const double* a, int32_t begin, int32_t end) {
  namespace x87 = qor_vm::x87;
  bool all = true;
  for (int32_t e = begin; e < end; e += 2) all &= ordinary(x87::upper_word(a + e)) & ordinary(x87::upper_word(a + e + 1));
  return all;
}

// The two passes over the batch of `count` elements (even) from base.
void ha_two_passes(int32_t base, int32_t count, const double* a, double* r, Slot* slots) {
  namespace x87 = qor_vm::x87;
  uint64_t finished = 0;  // bit e/2: pair e, e + 1 went to the scalar routine
  for (int32_t e = 0; e < count; e += 2) {
    const double* x = a + base + e;
    if (!ordinary(x87::upper_word(x)) || !ordinary(x87::upper_word(x + 1))) {
      const double x0 = x[0], x1 = x[1];
      ha_callout(base + e, &x0, a, r, &slots[e].done);
      ha_callout(base + e + 1, &x1, a, r, &slots[e + 1].done);
      finished |= uint64_t{1} << (e / 2);
      continue;
    }
    slots[e].y = y_of(x87::load(x));
    slots[e + 1].y = y_of(x87::load(x + 1));
  }
  for (int32_t e = 0; e < count; e += 2) {
    double* out = r + base + e;
    if ((finished >> (e / 2)) & 1u) {
      out[0] = slots[e].done;
      out[1] = slots[e + 1].done;
    } else {
      const long double* const y[2] = {&slots[e].y, &slots[e + 1].y};
      long double v[2];
      x87::ln_each<2>(y, v);
      out[0] = static_cast<double>(v[0]);
      out[1] = static_cast<double>(v[1]);
    }
  }
}

// The steady part of a run, pairs [e, stop) of the ring walk: for each pair
// the reduction of the pair kAhead pairs ahead into its slots, then the
// logarithms of the pair from its slots into out, in one loop written out
// for the x87 unit. The operations of each element are those of Fused: the
// reduction of y_to_slot, the logarithm of ln_each (t from the integer
// below the eight bits of j, loaded by fildll from the slot's done field,
// where the loop stores it; the polynomial innermost first; the head
// ((E ln2 high + E ln2 low) + hi_j) + lo_j; head + polynomial), each
// commutative operation in either order. The coefficients 1, c2, c3, c4
// and c5 stay on the x87 stack for the loop (the reduction's x x - 1 takes
// its 1 from there too); c6 is a memory operand.
void ha_steady(int32_t e, int32_t stop, const double* a, double* r, Slot* ring) {
  namespace x87 = qor_vm::x87;
  constexpr int32_t kAhead = 2 * Fused::kAhead;
  static_assert(kAhead * static_cast<int32_t>(sizeof(Slot)) == 512 && kRingSlots == 32 && sizeof(Slot) == 32);
  if (e >= stop) return;
  const auto elog = reinterpret_cast<uintptr_t>(x87::kExponentLogs.v) - 16 * 16383;
  int64_t index = e;
  const double* x = a + e + kAhead;
  double* out = r + e;
  uint64_t cur, m, t, s;
  __asm__ volatile(
      "fldl %[c5]\n\t"
      "fldl %[c4]\n\t"
      "fldl %[c3]\n\t"
      "fldl %[c2]\n\t"
      "fld1\n\t"
      "1:\n\t"
      // cur: the pair's slots; t: the slots kAhead elements on.
      "mov %[index], %[cur]\n\t"
      "and $31, %[cur]\n\t"
      "shl $5, %[cur]\n\t"
      "mov %[cur], %[t]\n\t"
      "xor $512, %[t]\n\t"
      "add %[ring], %[cur]\n\t"
      "add %[ring], %[t]\n\t"
      "fldl (%[x])\n\t"
      "fmul %%st(0), %%st\n\t"
      "fsub %%st(1), %%st\n\t"
      "fsqrt\n\t"
      "faddl (%[x])\n\t"
      "fstpt (%[t])\n\t"
      "fldl 8(%[x])\n\t"
      "fmul %%st(0), %%st\n\t"
      "fsub %%st(1), %%st\n\t"
      "fsqrt\n\t"
      "faddl 8(%[x])\n\t"
      "fstpt 32(%[t])\n\t"
      // Element 0: the integer below j into the done field, t0.
      "mov (%[cur]), %[m]\n\t"
      "mov %[m], %[t]\n\t"
      "and %[mask], %[t]\n\t"
      "mov %[t], 16(%[cur])\n\t"
      "shr $55, %[m]\n\t"
      "movzbl %b[m], %k[m]\n\t"
      "fildll 16(%[cur])\n\t"
      "fmull (%[inv], %[m], 8)\n\t"
      // Element 1.
      "mov 32(%[cur]), %[s]\n\t"
      "mov %[s], %[t]\n\t"
      "and %[mask], %[t]\n\t"
      "mov %[t], 48(%[cur])\n\t"
      "shr $55, %[s]\n\t"
      "movzbl %b[s], %k[s]\n\t"
      "fildll 48(%[cur])\n\t"
      "fmull (%[inv], %[s], 8)\n\t"
      // Stack: t1 t0 1 c2 c3 c4 c5, then p1 p0 1 c2 c3 c4 c5.
      QOR_X87_PAIR_POLYNOMIALS
      // Stack: p1 p0 1 ... Heads: the row of j (m, s: j0, j1) and of E.
      "lea (%[m], %[m], 2), %[m]\n\t"
      "movzwl 8(%[cur]), %k[t]\n\t"
      "add %[t], %[t]\n\t"
      "fldl (%[elog], %[t], 8)\n\t"
      "faddl 8(%[elog], %[t], 8)\n\t"
      "faddl (%[rows], %[m], 8)\n\t"
      "faddl 8(%[rows], %[m], 8)\n\t"
      "faddp %%st, %%st(2)\n\t"
      "lea (%[s], %[s], 2), %[s]\n\t"
      "movzwl 40(%[cur]), %k[t]\n\t"
      "add %[t], %[t]\n\t"
      "fldl (%[elog], %[t], 8)\n\t"
      "faddl 8(%[elog], %[t], 8)\n\t"
      "faddl (%[rows], %[s], 8)\n\t"
      "faddl 8(%[rows], %[s], 8)\n\t"
      "faddp %%st, %%st(1)\n\t"
      "fstpl 8(%[out])\n\t"
      "fstpl (%[out])\n\t"
      "add $16, %[x]\n\t"
      "add $16, %[out]\n\t"
      "add $2, %[index]\n\t"
      "cmp %[stop], %[index]\n\t"
      "jl 1b\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)"
      : [index] "+r"(index), [x] "+r"(x), [out] "+r"(out), [cur] "=&r"(cur), [m] "=&q"(m), [t] "=&r"(t),
        [s] "=&q"(s)
      : [stop] "r"(static_cast<int64_t>(stop)), [ring] "r"(ring), [mask] "r"((uint64_t{1} << 55) - 1),
        [inv] "r"(x87::kScaledInverses.v), [rows] "r"(qor_vm::hyp_tables::ln_rows), [elog] "r"(elog),
        [c2] "m"(x87::kLog.c2), [c3] "m"(x87::kLog.c3), [c4] "m"(x87::kLog.c4),
        [c5] "m"(x87::kLog.c5), [c6] "m"(x87::kLog.c6)
      : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "memory", "cc");
}

// A run of ordinary pairs from begin: [begin, frontier) is known ordinary
// (more than eight pairs); the run takes the following batches while they
// are all ordinary and returns where it stopped.
int32_t ha_run(int32_t begin, int32_t frontier, int32_t even, const double* a, double* r, Slot* ring) {
  constexpr int32_t kAhead = 2 * Fused::kAhead;
  constexpr int32_t kMask = kRingSlots - 1;
  const Fused fused{};
#pragma GCC unroll 1
  for (int32_t e = begin; e < begin + kAhead; e += 2) fused.reduce(a + e, ring[e & kMask], ring[(e & kMask) + 1]);
  int32_t e = begin;
  for (;;) {
    ha_steady(e, frontier - kAhead, a, r, ring);
    if (e < frontier - kAhead) e = frontier - kAhead;
    if (frontier == even) break;
    const int32_t next = even - frontier < kBatch ? even - frontier : kBatch;
    if (!ordinary_pairs(a, frontier, frontier + next)) break;
    frontier += next;
  }
#pragma GCC unroll 1
  for (; e < frontier; e += 2) fused.finish(ring[e & kMask], ring[(e & kMask) + 1], r + e);
  // The condition bit C1 as the batch's one loop leaves it.
  __asm__ __volatile__("fldz\n\tfstp %%st(0)" : : : "st", "memory");
  return frontier;
}

__attribute__((noinline)) void ha_long(int32_t n, const double* a, double* r) {
  Slot slots[kBatch];
  const int32_t even = n & ~1;
  int32_t base = 0;
  while (base < even) {
    const int32_t count = even - base < kBatch ? even - base : kBatch;
    if (count > 2 * Fused::kAhead && ordinary_pairs(a, base, base + count)) {
      base = ha_run(base, base + count, even, a, r, slots);
    } else {
      ha_two_passes(base, count, a, r, slots);
      base += count;
    }
  }
  if (n & 1) {
    const double x = a[n - 1];
    ha_callout(n - 1, &x, a, r, &slots[0].done);
    r[n - 1] = slots[0].done;
  }
}

// One element alone without the batch buffer's frame, as the batch walk
// takes it (no pair, the element to the scalar routine); more than one
// batch through ha_long.
void ha_kernel(int32_t n, const double* a, double* r) {
  if (n == 1) {
    ha_callout(0, a, a, r, r);
    return;
  }
  if (n > kBatch) {
    ha_long(n, a, r);
    return;
  }
  ha_batches(n, a, r);
}

// ---- Low accuracy and enhanced performance -------------------------------------------------
// ln(y) for y >= 1 (with `extra` added to the exponent): y = 2^e m,
// u = m c_j - 1 with c_j = 1/(1 + j/256) for the leading 8 fraction bits.
QOR_ALWAYS_INLINE D2 double_log(D2 y, int64_t extra) {
  const U2 yb = bits(y);
  const D2 e = to_double(as_signed((yb >> 52) & 0x7FF) - 1023 + extra);
  const U2 row = ((yb >> 44) & 0xFF) * 3;
  const D2 m = from_bits((yb & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const double* t = qor_vm::hyp_tables::ln_rows;
  const D2 u = m * lookup(t + 2, row) - 1.0;
  const double* p = k.la_p;
  const D2 poly = u * (p[1] + u * (p[2] + u * (p[3] + u * (p[4] + u * (p[5] + u * p[6])))));
  return ((poly + lookup(t + 1, row)) + lookup(t, row)) + e * k.ln2;
}

// The range tests below select their lanes from the encodings, NaN lanes as
// an ordered comparison would select them, without its invalid flag.
constexpr uint64_t kSwitchBits = std::bit_cast<uint64_t>(k.la_switch);
constexpr uint64_t kLargeBits = std::bit_cast<uint64_t>(k.large);
constexpr uint64_t kOneBits = std::bit_cast<uint64_t>(1.0);

// Ordered: the group holds no NaN (the caller's test), so the ordered
// comparison selects the lanes; otherwise the test on the encodings.
template <bool Ordered>
QOR_ALWAYS_INLINE D2 la_formula(D2 x) {
  // Below 1.13001, or a NaN: the series.
  I2 near;
  if constexpr (Ordered) {
    near = ~(k.la_switch <= x);
  } else {
    near = qor_vm::lanes::outside_words<kSwitchBits, qor_vm::lanes::kInfinityBits64>(bits(x));
  }
  const D2 z = pick(near, x, x * x);
  const D2 w = z - 1.0;
  const D2 s = square_root(w);
  // The series takes w on its own lanes and 0 on the others, where its
  // powers of a large w would overflow for a result that is not taken.
  const D2 wn = from_bits(bits(w) & as_unsigned(near));
  const D2 w2 = wn * wn;
  const double* q = k.la_q;
  const D2 even = q[0] + w2 * (q[2] + w2 * (q[4] + w2 * q[6]));
  const D2 odd = q[1] + w2 * (q[3] + w2 * (q[5] + w2 * q[7]));
  return pick(near, s * (even + wn * odd), double_log(s + x, 0));
}

// Outside [1, 2^512): the upper word of bits(x) - bits(-1) outside
// [0x80000000, 0x9FFFFFFF].
QOR_ALWAYS_INLINE I2 outside(D2 x) {
  const U2 d = ((bits(x) - 0xBFF0000000000000ull) >> 32) - 0x80000000u;
  return as_signed(d & 0xFFFFFFFFu) > 0x1FFFFFFF;
}

template <int32_t Count>
void la_group(int32_t i, const double* a, double* r) {
  if constexpr (Count == 1) {
    // acosh(+inf) = +inf exactly, as the fix below gives it, without the
    // inexact flag of the logarithms computed beside it.
    if (bits(a[i]) == 0x7FF0000000000000ull) {
      r[i] = a[i];
      return;
    }
  }
  using G = qor_vm::loops::Lanes<D2, Count, double>;
  const qor_vm::loops::Unit<Count> unit{i, Count};
  const G x = G::load(unit, a, qor_vm::loops::Fill::kBroadcast, double{});
  const uint32_t special = x.mask(unit, outside);
  if (__builtin_expect(special == 0, 1)) {
    x.map(QOR_LANES_FN(la_formula<true>)).store(unit, r);
    return;
  }
  // Below 1 and not a NaN: a domain error.
  uint32_t domain = 0;
  for (int32_t v = 0; v < G::vectors; ++v) {
    const I2 below_one = qor_vm::lanes::outside_words<kOneBits, qor_vm::lanes::kInfinityBits64>(bits(x.v[v])) &
                         reinterpret_cast<I2>(_mm_cmpord_pd(x.v[v], x.v[v]));
    domain |= lane_mask(below_one) << (v * 2);
  }
  if constexpr (Count == 1) domain &= 1;
  // Computed even where every lane is settled below: its flags are the
  // group's, but for the invalid and overflow flags it raises on the lanes
  // from 2^512 on (x^2 overflows), which take ln(2x); a domain error's
  // invalid stays.
  auto formula = QOR_LANES_FN(la_formula<false>);
  G y = qor_vm::loops::discarding(x, formula, domain != 0);
  for (int32_t v = 0; v < G::vectors; ++v) {
    const D2 doubled = double_log(x.v[v], 1);
    const U2 w = bits(x.v[v]);
    // Above 2^512 (+infinity included): ln(2x); +infinity itself: x.
    y.v[v] = pick(qor_vm::lanes::inside_words<kLargeBits + 1, qor_vm::lanes::kInfinityBits64>(w), doubled, y.v[v]);
    y.v[v] = pick(x.v[v] == broadcast(__builtin_inf()), x.v[v], y.v[v]);
  }
  y.store(unit, r);
  qor_vm::for_each_lane(domain, [&](int32_t e) {
    qor_zam_kernel_dReportError(ZAM_STATUS_ERRDOM, i + e, a, a, r, r, qor_vm::names::dAcosh);
  });
}

// K groups of four side by side (four in the kernel) when none holds an
// element outside [1, 2^512) (no reports then, so storing them at once is
// what the groups give one after the other); otherwise each group as
// above, in order.
template <int32_t K>
void la_groups(int32_t i, const double* a, double* r) {
  using G = qor_vm::loops::Lanes<D2, 4 * K, double>;
  const qor_vm::loops::Unit<4 * K> unit{i, 4 * K};
  const G x = G::load(unit, a, qor_vm::loops::Fill::kBroadcast, double{});
  if (__builtin_expect(x.mask(unit, outside) == 0, 1)) {
    x.map(QOR_LANES_FN(la_formula<true>)).store(unit, r);
    return;
  }
  for (int32_t g = 0; g < K; ++g) la_group<4>(i + 4 * g, a, r);
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dAcosh_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kX87ThenMode, qor_vm::EmptyCall::kBeforeSettings,
                      qor_vm::kX87Precision64>(n, [&] { ha_kernel(n, a, r); });
}

extern "C" void qor_zam_kernel_dAcosh_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    namespace loops = qor_vm::loops;
    loops::walk<loops::Blocks<4, 4>, loops::Elements>(n, [&](auto unit) {
      if constexpr (requires { decltype(unit)::units; }) {
        la_groups<decltype(unit)::units>(unit.begin, a, r);
      } else if constexpr (decltype(unit)::max == 4) {
        la_group<4>(unit.begin, a, r);
      } else {
        la_group<1>(unit.begin, a, r);
      }
    });
  });
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over the hard cases
// and over random arguments against MPFR (the long sweep's sample and the
// random-argument audit's) and over a search that climbed on the error from
// the largest ones, rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA | kEP, 3.95}, {kHA, 0.763}};
// The sweeps: from 1 to the largest double by magnitude (past 2^512, where
// x^2 overflows), and the range above 1.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{1.0, 0x1.fffffffffffffp+1023}, {}}, 3000, Sweep::kLogarithmic},
    {kAllSlots, {{1.0, 4.0}, {}}, 2000, Sweep::kLinear},
    {kAllSlots, {{1.0, 1.001}, {}}, 500, Sweep::kLinear},
};
// The record's polynomials, with their relative errors: the high-accuracy
// series on t = x - 1 below 1 + 2^-11 (the series word), the low-accuracy
// series on w = x - 1 below the switch (1.13001 - 1, exact), and the
// low-accuracy logarithm on u = m c_j - 1, m in [1 + j/256, 1 + (j + 1)/256)
// and c_j = 1/(1 + j/256) rounded to nearest, so u lies in [-2^-52, 2^-8];
// and the high-accuracy logarithm of x87_log.h.
constexpr Fit kFits[] = {
    qor_vm::x87::kLogFit,
    {"ha: acosh(1 + t)/sqrt(2t) on t", {0.0, 0x1p-11}, 3.0e-17, Fit::kRelative, nullptr},
    {"la: acosh(1 + w)/sqrt(w) on w", {0.0, 0x1.0a42aed139430p-3}, 1.0e-16, Fit::kRelative, nullptr},
    {"la: ln(1 + u) on u", {-0x1p-52, 0x1p-8}, 6.2e-19, Fit::kRelative, nullptr},
};
}  // namespace
QOR_VM_ACCURACY(d, Acosh, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, Acosh, UNARY, qor_zam_kernel_dAcosh_LA, qor_zam_kernel_dAcosh_HA, qor_zam_kernel_dAcosh_LA, 30.37f,
              60.52f, 30.37f)
