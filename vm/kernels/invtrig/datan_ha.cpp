// Double arc tangent r[i] = arctan(a[i]), the high-accuracy kernel (the
// others and the family: datan.cpp). Its own file for its compile options:
// the scheduler before register allocation without the pressure heuristic,
// which interleaves the four vectors of a block further, and no global
// common-subexpression pass, which would hoist every broadcast constant out
// of the call's loops into a stack slot filled on each call.
//
// Calls of kHeldFrom elements or more run their blocks of eight as steps
// in one asm loop of three stages in turn (below); sanitizer and clang
// builds run them with one step held (held_steps): a step's front half (its
// rows and the division of the reduction) is issued beside the back half
// (the polynomial and the reconstruction) of the step before, so that the
// long chain of one step overlaps the next one's. The operations of every
// element are those of the blocks; only the order of the steps' work and
// stores differs, and nothing is reported.
#pragma GCC optimize("schedule-insns", "no-gcse")
#include <cstddef>
#include <cstdint>

#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/held_steps.h"
#include "vm/kernels/invtrig/datan_rows.h"

namespace {

using namespace qor_vm::lanes;
using namespace qor_vm::datan;

// The polynomial and the reconstruction on the reduced argument r, with the
// row's parts of the angle and the sign of x.
QOR_ALWAYS_INLINE D2 ha_back(D2 x, D2 r, const Row& row) {
  const D2 z = r * r;
  const D2 w = z * z;
  const D2 q = (((((k.ha.c11 * w + k.ha.c9) * w + k.ha.c7) * w + k.ha.c5) * w + k.ha.c3) * w + k.ha.c1) * z +
               ((((k.ha.c10 * w + k.ha.c8) * w + k.ha.c6) * w + k.ha.c4) * w + k.ha.c2) * w;
  return or_sign((((q * r) + row.lo) + r) + row.hi, sign_of(x));
}

// The formula with the interval's values from a row: the same operations as
// ha_formula on the same values.
QOR_ALWAYS_INLINE D2 ha_from_row(D2 x, const Row& row) { return ha_back(x, reduced_from_row(x, row), row); }

QOR_ALWAYS_INLINE D2 ha_formula(D2 x) {
  const Reduced p = reduce(magnitude(x));
  const D2 z = p.r * p.r;
  const D2 w = z * z;
  const D2 q = (((((k.ha.c11 * w + k.ha.c9) * w + k.ha.c7) * w + k.ha.c5) * w + k.ha.c3) * w + k.ha.c1) * z +
               ((((k.ha.c10 * w + k.ha.c8) * w + k.ha.c6) * w + k.ha.c4) * w + k.ha.c2) * w;
  return or_sign((((q * p.r) + p.lo) + p.r) + p.hi, sign_of(x));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
// The held steps: eight elements, four vectors, each held as its reduced
// argument and its row.
constexpr int32_t kStep = 8;
constexpr int32_t kVectors = kStep / 2;
constexpr int32_t kHeldFrom = 16;
struct Held {
  D2 r[kVectors];
  const Row* row[kVectors];
};

// The steps from element 0 while a whole step remains, then the blocks of
// four and the last element as in the common walk (the steps of eight cover
// the elements its blocks of eight would). The back half reads the step's
// arguments again, through an address the compiler cannot match with the
// first reads (they are unchanged: a step is stored after its own back half,
// so r may be a).
[[gnu::noinline]] void ha_long_kernel(int32_t n, const double* a, double* r) {
  using M = qor_vm::lanes::Memory<D2>;
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    using namespace qor_vm::loops;
    const int32_t end = held_steps<kStep, Held>(
        n,
        [&](int32_t i, Held& s) {
          D2 x[kVectors];
          for (int32_t v = 0; v < kVectors; ++v) x[v] = M::load(a + i + 2 * v);
          const __m128i offsets = row_offsets(negated_counts(magnitude(x[0]), magnitude(x[1])),
                                              negated_counts(magnitude(x[2]), magnitude(x[3])));
          const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(offsets));
          const auto high = static_cast<uint64_t>(_mm_extract_epi64(offsets, 1));
          s.row[0] = &row_at(static_cast<uint32_t>(low));
          s.row[1] = &row_at(static_cast<uint32_t>(low >> 32));
          s.row[2] = &row_at(static_cast<uint32_t>(high));
          s.row[3] = &row_at(static_cast<uint32_t>(high >> 32));
          for (int32_t v = 0; v < kVectors; ++v) s.r[v] = reduced_from_row(x[v], *s.row[v]);
          return true;
        },
        [&](const Held& s, int32_t i) {
          const double* xa = a + i;
          __asm__("" : "+r"(xa));
          D2 y[kVectors];
          for (int32_t v = 0; v < kVectors; ++v) y[v] = ha_back(M::load(xa + 2 * v), s.r[v], *s.row[v]);
          for (int32_t v = 0; v < kVectors; ++v) M::store(r + i + 2 * v, y[v]);
        },
        [](int32_t, const Held&) {});
    walk_from<Blocks<4>, Elements>(n, end, [&]<int32_t Max>(Unit<Max> unit) {
      if constexpr (Max > 1) {
        rows_unit<Max>(unit.begin, a, r, QOR_LANES_FN(ha_from_row));
      } else {
        pure<D2>(unit, a, r, QOR_LANES_FN(ha_formula), Fill::kBroadcast, 0.0);
      }
    });
  });
}

#else
// The steps of eight elements (four vectors) from element 0 while a whole
// step remains run in one asm loop, each step through three stages in three
// turns of the loop: the front (each element's interval count from its high
// word by compares in the general registers, the row's byte offset, then
// each vector's reduced argument by the row's values: the operations of
// reduced_from_row), the middle (z, w and q as in ha_back) and the end
// (((q r + lo) + r) + hi with the sign of x read again, stored). Each turn
// runs the front of step k + 2, the middle of step k + 1 and the end of
// step k, passing their values through three records in turn, so no stage
// waits on a chain of its own turn. The coefficients stay in registers
// (c_j in xmm(3 + j), the magnitude mask in xmm15); the stages work in xmm0
// to xmm3; the rows' offsets go through the general registers as indices
// from the last row. Every element gets the operations of ha_from_row on
// the same operands (products and sums with their operands swapped, which
// gives the same bits and flags), so the results and the flags are those
// of the blocks. A step's results are stored after the arguments of the
// steps after it are loaded: r may be a.
constexpr int32_t kStep = 8;
constexpr int32_t kHeldFrom = 16;

// The loop's constants, at the offsets noted.
struct alignas(16) StepConstants {
  uint64_t magnitude[2];  //   0
  double c[11][2];        //  16: c1 .. c11 at 16 j
  uint64_t sign[2];       // 192
};
constexpr StepConstants kLoop{
    {0x7FFFFFFFFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull},
    {{k.ha.c1, k.ha.c1},
     {k.ha.c2, k.ha.c2},
     {k.ha.c3, k.ha.c3},
     {k.ha.c4, k.ha.c4},
     {k.ha.c5, k.ha.c5},
     {k.ha.c6, k.ha.c6},
     {k.ha.c7, k.ha.c7},
     {k.ha.c8, k.ha.c8},
     {k.ha.c9, k.ha.c9},
     {k.ha.c10, k.ha.c10},
     {k.ha.c11, k.ha.c11}},
    {0x8000000000000000ull, 0x8000000000000000ull},
};
// The compares' operands: a high word doubled (its sign shifted out) is
// below 2 bound + 1 exactly when its magnitude's high word is not above the
// bound (every bound is below 2^31).
constexpr uint32_t doubled(int64_t bound) { return 2u * static_cast<uint32_t>(bound) + 1u; }
static_assert(k.iv.bound_39_16 < 0x7FFFFFFF);
static_assert(k.iv.bound_7_16 < k.iv.bound_11_16 && k.iv.bound_11_16 < k.iv.bound_19_16 &&
              k.iv.bound_19_16 < k.iv.bound_39_16);
static_assert(sizeof(Row) == 80 && offsetof(Row, c) == 0 && offsetof(Row, hi) == 16 && offsetof(Row, lo) == 32 &&
              offsetof(Row, keep) == 48 && offsetof(Row, one) == 64);

// What the stages of a step pass on: r of its four vectors from the front,
// q from the middle, the rows' byte offsets.
struct alignas(16) Record {
  double r[4][2];      //   0
  double q[4][2];      //  64
  int32_t offset[4];   // 128
};
static_assert(sizeof(Record) == 144);

}  // namespace

// The front of vector v of the step at byte offset at of in, into record
// f: each element's number n of the interval bounds its magnitude's high
// word does not exceed, from its high word doubled (dropping the sign)
// against the doubled bounds plus one in unsigned compares, each borrow a
// bound not exceeded: the first element's borrows give -n0, times 5, the
// second's then take n1 off, and times 80 that is the row's byte offset
// from the last row, 80 (5 c0 + c1) - 1920 = -80 (5 n0 + n1) with the
// counts c = 4 - n, kept in the record; then the reduced argument: y = |x|,
// ((y and keep) - c) / (c y + one).
#define QOR_DATAN_COUNT(h, n)                \
  "add %k[" #h "], %k[" #h "]\n\t"           \
  "cmp %[b1], %k[" #h "]\n\t"                \
  "sbb %q[" #n "], %q[" #n "]\n\t"           \
  "cmp %[b2], %k[" #h "]\n\t"                \
  "sbb $0, %q[" #n "]\n\t"                   \
  "cmp %[b3], %k[" #h "]\n\t"                \
  "sbb $0, %q[" #n "]\n\t"                   \
  "cmp %[b4], %k[" #h "]\n\t"                \
  "sbb $0, %q[" #n "]\n\t"
// The same for the second element, its borrows taken from the sum n.
#define QOR_DATAN_MORE(h, n)                 \
  "add %k[" #h "], %k[" #h "]\n\t"           \
  "cmp %[b1], %k[" #h "]\n\t"                \
  "sbb $0, %q[" #n "]\n\t"                   \
  "cmp %[b2], %k[" #h "]\n\t"                \
  "sbb $0, %q[" #n "]\n\t"                   \
  "cmp %[b3], %k[" #h "]\n\t"                \
  "sbb $0, %q[" #n "]\n\t"                   \
  "cmp %[b4], %k[" #h "]\n\t"                \
  "sbb $0, %q[" #n "]\n\t"
#define QOR_DATAN_DIVIDE(at, v, f)           \
  "movl " #at "+16*" #v "+4(%[in]), %k[o1]\n\t" \
  "movl " #at "+16*" #v "+12(%[in]), %k[o2]\n\t" \
  QOR_DATAN_COUNT(o1, o3)                    \
  "lea (%q[o3],%q[o3],4), %q[o3]\n\t"        \
  QOR_DATAN_MORE(o2, o3)                     \
  "imul $80, %q[o3], %q[o3]\n\t"             \
  "movl %k[o3], 128+4*" #v "(%[" #f "])\n\t" \
  "movupd " #at "+16*" #v "(%[in]), %%xmm0\n\t" \
  "andpd %%xmm15, %%xmm0\n\t"                \
  "movapd 48(%[rows],%q[o3]), %%xmm1\n\t"    \
  "andpd %%xmm0, %%xmm1\n\t"                 \
  "subpd (%[rows],%q[o3]), %%xmm1\n\t"       \
  "mulpd (%[rows],%q[o3]), %%xmm0\n\t"       \
  "addpd 64(%[rows],%q[o3]), %%xmm0\n\t"     \
  "divpd %%xmm0, %%xmm1\n\t"                 \
  "movapd %%xmm1, 16*" #v "(%[" #f "])\n\t"
// The middle of vector v of the step in record m: z = r r, w = z z and
// q = (((((c11 w + c9) w + c7) w + c5) w + c3) w + c1) z
//     + ((((c10 w + c8) w + c6) w + c4) w + c2) w.
#define QOR_DATAN_MIDDLE(v, m)               \
  "movapd 16*" #v "(%[" #m "]), %%xmm0\n\t"  \
  "mulpd %%xmm0, %%xmm0\n\t"                 \
  "movapd %%xmm0, %%xmm1\n\t"                \
  "mulpd %%xmm0, %%xmm1\n\t"                 \
  "movapd %%xmm14, %%xmm2\n\t"               \
  "mulpd %%xmm1, %%xmm2\n\t"                 \
  "addpd %%xmm12, %%xmm2\n\t"                \
  "movapd %%xmm13, %%xmm3\n\t"               \
  "mulpd %%xmm1, %%xmm3\n\t"                 \
  "addpd %%xmm11, %%xmm3\n\t"                \
  "mulpd %%xmm1, %%xmm2\n\t"                 \
  "addpd %%xmm10, %%xmm2\n\t"                \
  "mulpd %%xmm1, %%xmm3\n\t"                 \
  "addpd %%xmm9, %%xmm3\n\t"                 \
  "mulpd %%xmm1, %%xmm2\n\t"                 \
  "addpd %%xmm8, %%xmm2\n\t"                 \
  "mulpd %%xmm1, %%xmm3\n\t"                 \
  "addpd %%xmm7, %%xmm3\n\t"                 \
  "mulpd %%xmm1, %%xmm2\n\t"                 \
  "addpd %%xmm6, %%xmm2\n\t"                 \
  "mulpd %%xmm1, %%xmm3\n\t"                 \
  "addpd %%xmm5, %%xmm3\n\t"                 \
  "mulpd %%xmm1, %%xmm2\n\t"                 \
  "addpd %%xmm4, %%xmm2\n\t"                 \
  "mulpd %%xmm1, %%xmm3\n\t"                 \
  "mulpd %%xmm0, %%xmm2\n\t"                 \
  "addpd %%xmm3, %%xmm2\n\t"                 \
  "movapd %%xmm2, 64+16*" #v "(%[" #m "])\n\t"
// The end of vector v of the step at byte offset at of in and out, from
// record e: ((q r + lo) + r) + hi with the sign of x (x and the sign
// mask), stored.
#define QOR_DATAN_END(at, v, e)              \
  "movslq 128+4*" #v "(%[" #e "]), %q[o1]\n\t" \
  "movapd 64+16*" #v "(%[" #e "]), %%xmm2\n\t" \
  "mulpd 16*" #v "(%[" #e "]), %%xmm2\n\t"   \
  "addpd 32(%[rows],%q[o1]), %%xmm2\n\t"     \
  "addpd 16*" #v "(%[" #e "]), %%xmm2\n\t"   \
  "addpd 16(%[rows],%q[o1]), %%xmm2\n\t"     \
  "movupd " #at "+16*" #v "(%[in]), %%xmm3\n\t" \
  "andpd 192+%[c], %%xmm3\n\t"               \
  "orpd %%xmm3, %%xmm2\n\t"                  \
  "movupd %%xmm2, " #at "+16*" #v "(%[out])\n\t"
#define QOR_DATAN_FRONT(at, f)                                                                      \
  QOR_DATAN_DIVIDE(at, 0, f) QOR_DATAN_DIVIDE(at, 1, f) QOR_DATAN_DIVIDE(at, 2, f) QOR_DATAN_DIVIDE(at, 3, f)
#define QOR_DATAN_MIDDLES(m) QOR_DATAN_MIDDLE(0, m) QOR_DATAN_MIDDLE(1, m) QOR_DATAN_MIDDLE(2, m) QOR_DATAN_MIDDLE(3, m)
#define QOR_DATAN_ENDS(at, e) QOR_DATAN_END(at, 0, e) QOR_DATAN_END(at, 1, e) QOR_DATAN_END(at, 2, e) QOR_DATAN_END(at, 3, e)
// One turn: the front of the step two ahead into record f, the middle of
// the next step in record m, the end of the step at in and out from record
// e, vector by vector.
#define QOR_DATAN_TURN                                                                              \
  QOR_DATAN_MIDDLE(0, m) \
  QOR_DATAN_DIVIDE(128, 0, f) \
  QOR_DATAN_MIDDLE(1, m) \
  QOR_DATAN_DIVIDE(128, 1, f) \
  QOR_DATAN_END(0, 0, e) \
  QOR_DATAN_MIDDLE(2, m) \
  QOR_DATAN_DIVIDE(128, 2, f) \
  QOR_DATAN_END(0, 1, e) \
  QOR_DATAN_MIDDLE(3, m) \
  QOR_DATAN_DIVIDE(128, 3, f) \
  QOR_DATAN_END(0, 2, e) \
  QOR_DATAN_END(0, 3, e)

namespace {

// `steps` (at least 2) steps of eight from a, results from r. The records
// change places after each turn: the one just ended takes the next front.
[[gnu::noinline]] void run_steps(const double* a, double* r, int64_t steps) {
  const double* in = a;
  double* out = r;
  int64_t left = steps;
  alignas(16) Record records[3];
  Record* e = &records[0];
  Record* m = &records[1];
  Record* f = &records[2];
  uint64_t o1, o2, o3, o4;
  __asm__ volatile(
      "movapd 0+%[c], %%xmm15\n\t"
      "movapd 16+%[c], %%xmm4\n\t"
      "movapd 32+%[c], %%xmm5\n\t"
      "movapd 48+%[c], %%xmm6\n\t"
      "movapd 64+%[c], %%xmm7\n\t"
      "movapd 80+%[c], %%xmm8\n\t"
      "movapd 96+%[c], %%xmm9\n\t"
      "movapd 112+%[c], %%xmm10\n\t"
      "movapd 128+%[c], %%xmm11\n\t"
      "movapd 144+%[c], %%xmm12\n\t"
      "movapd 160+%[c], %%xmm13\n\t"
      "movapd 176+%[c], %%xmm14\n\t"
      QOR_DATAN_FRONT(0, e)
      QOR_DATAN_FRONT(64, m)
      QOR_DATAN_MIDDLES(e)
      "cmp $2, %[left]\n\t"
      "jle 2f\n"
      "1:\n\t"
      QOR_DATAN_TURN
      "add $64, %[in]\n\t"
      "add $64, %[out]\n\t"
      "mov %[e], %[o1]\n\t"
      "mov %[m], %[e]\n\t"
      "mov %[f], %[m]\n\t"
      "mov %[o1], %[f]\n\t"
      "dec %[left]\n\t"
      "cmp $2, %[left]\n\t"
      "jg 1b\n"
      "2:\n\t"
      QOR_DATAN_MIDDLES(m)
      QOR_DATAN_ENDS(0, e)
      QOR_DATAN_ENDS(64, m)
      : [in] "+r"(in), [out] "+r"(out), [left] "+r"(left), [e] "+r"(e), [m] "+r"(m), [f] "+r"(f),
        [o1] "=&r"(o1), [o2] "=&r"(o2), [o3] "=&r"(o3), [o4] "=&r"(o4)
      : [c] "m"(kLoop), [rows] "r"(&kRows.at[24]), [b1] "i"(doubled(k.iv.bound_7_16)),
        [b2] "i"(doubled(k.iv.bound_11_16)), [b3] "i"(doubled(k.iv.bound_19_16)), [b4] "i"(doubled(k.iv.bound_39_16))
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
        "xmm13", "xmm14", "xmm15", "cc", "memory");
}

}  // namespace

#undef QOR_DATAN_COUNT
#undef QOR_DATAN_MORE
#undef QOR_DATAN_DIVIDE
#undef QOR_DATAN_MIDDLE
#undef QOR_DATAN_END
#undef QOR_DATAN_FRONT
#undef QOR_DATAN_MIDDLES
#undef QOR_DATAN_ENDS
#undef QOR_DATAN_TURN

namespace {

// The steps, then the blocks of four and the last element as in the common
// walk (the steps of eight cover the elements its blocks of eight would).
[[gnu::noinline]] void ha_long_kernel(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    using namespace qor_vm::loops;
    const int32_t steps = n / kStep;
    run_steps(a, r, steps);
    walk_from<Blocks<4>, Elements>(n, kStep * steps, [&]<int32_t Max>(Unit<Max> unit) {
      if constexpr (Max > 1) {
        rows_unit<Max>(unit.begin, a, r, QOR_LANES_FN(ha_from_row));
      } else {
        pure<D2>(unit, a, r, QOR_LANES_FN(ha_formula), Fill::kBroadcast, 0.0);
      }
    });
  });
}
#endif

// Shorter calls: the common walk (out of line, so that the test of n leaves
// its code as it was).
[[gnu::noinline]] void ha_short_kernel(int32_t n, const double* a, double* r) {
  qor_vm::datan::rows_kernel<8>(n, a, r, QOR_LANES_FN(ha_from_row), QOR_LANES_FN(ha_formula));
}

}  // namespace

extern "C" void qor_zam_kernel_dAtan_HA(int32_t n, const double* a, double* r) {
  if (n >= kHeldFrom) {
    ha_long_kernel(n, a, r);
  } else {
    ha_short_kernel(n, a, r);
  }
}
