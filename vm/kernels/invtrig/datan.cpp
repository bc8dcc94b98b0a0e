// Double arc tangent r[i] = arctan(a[i]).
//
// Every kernel computes on y = |x| and puts the sign of x back.
//   low accuracy: v = 1/y above 1 (arctan y = pi/2 - arctan(1/y)), else v = y;
//     one polynomial of 20 terms in v^2; aligned frame of steps of eight,
//     which calls of 32 elements and more run in one asm loop (the division
//     and the powers of v^2 of a step beside the polynomials of the step
//     before);
//   high accuracy and enhanced performance: five intervals around the
//     reference points 0, 1/2, 1, 3/2 and infinity, the reduced argument
//     (y - c)/(1 + c y) (or -1/y) by one division, arctan of the reference
//     point in two parts (high accuracy) or one; 11 or 5 coefficients;
//     blocks of eight (high accuracy) or sixteen, then four, whose intervals
//     are counted on the high words, four elements to a register, and read
//     as rows of a table; then single elements, whose intervals are picked
//     by blends; in calls of 16 elements and more high accuracy runs its
//     blocks of eight as held steps of eight, in calls of 32 and more
//     enhanced performance its blocks of sixteen as held steps of sixteen. These two kernels are in datan_ha.cpp
//     and datan_ep.cpp (each with its compile options), what they share in
//     datan_rows.h.
// Arc tangent has no special element: infinities and NaNs come out of the
// same arithmetic, and nothing is reported.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstddef>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/encodings.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/held_steps.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/invtrig/datan_rows.h"

namespace {

using namespace qor_vm::lanes;
using qor_vm::datan::k;

// ---- Low accuracy --------------------------------------------------------------------------
// The front half: v = 1/y above 1, else y (from the division), the mask of
// the elements above 1, and the powers v^2, v^4, v^8 the polynomial runs on.
struct LaFront {
  D2 v;
  I2 big;
  D2 z, z2, z4;
};
QOR_ALWAYS_INLINE LaFront la_front(D2 x) {
  const D2 y = magnitude(x);
  // 1/y where it is used, from 1 on, and 1/(1 + f) below with f the fraction
  // of y: the upper words raised to at least that of 1 by a signed maximum
  // (the lower words kept, their bound INT32_MIN), since 1/y of a zero or a
  // subnormal would raise divide-by-zero or overflow for a result that never
  // uses it. A NaN keeps its encoding.
  const I4 floor_of_one = {INT32_MIN, static_cast<int32_t>(0x3FF00000), INT32_MIN, static_cast<int32_t>(0x3FF00000)};
  const D2 q = 1.0 / reinterpret_cast<D2>(
                         _mm_max_epi32(reinterpret_cast<__m128i>(y), reinterpret_cast<__m128i>(floor_of_one)));
  // Above 1 up to inf (NaNs not).
  const I2 big = qor_vm::lanes::encoding_within(y, bits(1.0) + 1, bits(__builtin_inf()));
  const D2 v = pick(big, q, y);
  const D2 z = v * v;
  const D2 z2 = z * z;
  return {v, big, z, z2, z2 * z2};
}

// The back half: the polynomial in v^2 and the reconstruction, with the sign
// of x. la_back(x, la_front(x)) is the formula of every unit.
QOR_ALWAYS_INLINE D2 la_back(D2 x, const LaFront& f) {
  const U2 sign = sign_of(x);
  const D2 v = f.v;
  const I2 big = f.big;
  const D2 z = f.z;
  const D2 z2 = f.z2;
  const D2 z4 = f.z4;
  const D2 t1 = (((k.la[19] * z4 + k.la[15]) * z4 + k.la[11]) * z4 + k.la[7]) * z4 + k.la[3];
  const D2 t2 = (((k.la[18] * z4 + k.la[14]) * z4 + k.la[10]) * z4 + k.la[6]) * z4 + k.la[2];
  const D2 t3 = (((k.la[17] * z4 + k.la[13]) * z4 + k.la[9]) * z4 + k.la[5]) * z4 + k.la[1];
  const D2 t4 = (((k.la[16] * z4 + k.la[12]) * z4 + k.la[8]) * z4 + k.la[4]) * z4 + 1.0;
  const D2 p = (t1 * z + t2) * z2 + t3 * z + t4;
  // pi/2 - v P above 1, v P below, with the sign of x.
  const D2 m = or_sign(v, sign ^ (as_unsigned(big) & kSignBit64));
  const D2 h = or_sign(pick(big, broadcast(k.half_pi), broadcast(0.0)), sign);
  // p first in the product, so that a NaN argument's result is p's NaN (without the sign)
  // whatever order the compiler would give the operands.
  return qor_vm::kernels::mul(p, m) + h;
}

QOR_ALWAYS_INLINE D2 la_formula(D2 x) { return la_back(x, la_front(x)); }

// The held steps of the low-accuracy kernel: eight elements, four vectors,
// each held as its front half (holding v alone, steps of twelve or sixteen,
// or the polynomials' first terms in the front half too, gained less). The
// two states are taken in turn, so no step's state is copied.
constexpr int32_t kLaStep = 8;
constexpr int32_t kLaVectors = kLaStep / 2;
constexpr int32_t kLaHeldFrom = 32;
struct LaHeld {
  LaFront f[kLaVectors];
};

// ---- The steps loop of long calls ------------------------------------------------------------
// From kLaHeldFrom elements the steps of eight run in one asm loop: each step's
// back half (the polynomials and the reconstruction, four vectors operation by
// operation side by side: first T1 and T2 of the four, then T3 and T4, each
// coefficient loaded once for the four) with the NEXT step's front half
// (magnitude, divisor, division, the mask above 1, v, m, h and the powers of
// v^2) placed among its first Horner rounds, so that the division and the
// powers of one step run beside the polynomials of the step before. The front
// half leaves z4, z, z2, m and h of its four vectors in one of two scratch
// blocks, taken in turn; the back half keeps z4 in registers and parks
// (T1 z + T2) z2 in its block while T3 and T4 run. Every lane takes
// la_formula's operations on the same values: v picked by a blend on the same
// mask (the same wrapping add and compare), m and h by logic operations on
// the same bits, p first in the product p * m (the sums of two terms are
// commutative, and one lane's NaNs all carry the same payload). Memory
// operands are kept few: a loop that reads z4 or the coefficients from memory
// in every operation is bound by its loads, not by its multiplies.
struct alignas(16) LaStepConstants {
  uint64_t magnitude[2];
  int32_t floor_of_one[4];
  double one[2];
  uint64_t moved[2];  // added to y's encoding: kSignBit64 - (bits(1) + 1)
  uint64_t limit[2];  // greater than that sum where 1 < y <= inf
  uint64_t sign[2];
  double minus_half_pi[2];
  double c[20][2];  // c[j] = la[j] in both lanes
};
constexpr LaStepConstants make_la_step_constants() {
  LaStepConstants s{};
  for (int32_t l = 0; l < 2; ++l) {
    s.magnitude[l] = ~kSignBit64;
    s.one[l] = 1.0;
    s.moved[l] = kSignBit64 - (std::bit_cast<uint64_t>(1.0) + 1);
    s.limit[l] = kSignBit64 + (std::bit_cast<uint64_t>(__builtin_inf()) - (std::bit_cast<uint64_t>(1.0) + 1)) + 1u;
    s.sign[l] = kSignBit64;
    s.minus_half_pi[l] = -k.half_pi;
    for (int32_t j = 0; j < 20; ++j) s.c[j][l] = k.la[j];
  }
  for (int32_t l = 0; l < 4; ++l) s.floor_of_one[l] = (l % 2 == 0) ? INT32_MIN : static_cast<int32_t>(0x3FF00000);
  return s;
}
constexpr LaStepConstants kLaStepConstants = make_la_step_constants();
// The asm loop reads the fields at these byte offsets.
static_assert(offsetof(LaStepConstants, floor_of_one) == 16 && offsetof(LaStepConstants, one) == 32 &&
              offsetof(LaStepConstants, moved) == 48 && offsetof(LaStepConstants, limit) == 64 &&
              offsetof(LaStepConstants, sign) == 80 && offsetof(LaStepConstants, minus_half_pi) == 96 &&
              offsetof(LaStepConstants, c) == 112);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
// clang (the fuzzing builds) takes no memory operand of unknown extent, and
// the sanitizer builds keep to the compiler's code: they run the held steps.
constexpr bool kLaAsmLoop = false;
QOR_ALWAYS_INLINE void la_run_steps(const double*, double*, int32_t) {}
#else
constexpr bool kLaAsmLoop = true;
// The coefficient c_j.
#define QOR_DATAN_C(j) "112+16*" #j "+%[k]"
// The front half of the vector at byte offset off from rsi, into the written
// block (rdx) at slot: y = x & magnitude in xmm13, the division q = 1 /
// max(y, floor) into xmm15, the mask of the lanes above 1 in xmm0 (for the
// blend), v in xmm13; u = -pi/2 above 1, else 0, in xmm14, s = (u ^ x) & sign
// bit (the sign of x exclusive-or above 1) in xmm15, h = u ^ s, m = v | s;
// then z, z2 and z4.
#define QOR_DATAN_FRONT(off, slot)                \
  "movupd " off "(%%rsi), %%xmm13\n\t"            \
  "andpd %[k], %%xmm13\n\t"                       \
  "movdqa %%xmm13, %%xmm14\n\t"                   \
  "pmaxsd 16+%[k], %%xmm14\n\t"                   \
  "movapd 32+%[k], %%xmm15\n\t"                   \
  "divpd %%xmm14, %%xmm15\n\t"                    \
  "movdqa %%xmm13, %%xmm14\n\t"                   \
  "paddq 48+%[k], %%xmm14\n\t"                    \
  "movdqa 64+%[k], %%xmm0\n\t"                    \
  "pcmpgtq %%xmm14, %%xmm0\n\t"                   \
  "blendvpd %%xmm0, %%xmm15, %%xmm13\n\t"         \
  "movapd 96+%[k], %%xmm14\n\t"                   \
  "andpd %%xmm0, %%xmm14\n\t"                     \
  "movupd " off "(%%rsi), %%xmm15\n\t"            \
  "xorpd %%xmm14, %%xmm15\n\t"                    \
  "andpd 80+%[k], %%xmm15\n\t"                    \
  "xorpd %%xmm15, %%xmm14\n\t"                    \
  "movapd %%xmm14, 256+" slot "(%%rdx)\n\t"       \
  "orpd %%xmm13, %%xmm15\n\t"                     \
  "movapd %%xmm15, 192+" slot "(%%rdx)\n\t"       \
  "mulpd %%xmm13, %%xmm13\n\t"                    \
  "movapd %%xmm13, 64+" slot "(%%rdx)\n\t"        \
  "mulpd %%xmm13, %%xmm13\n\t"                    \
  "movapd %%xmm13, 128+" slot "(%%rdx)\n\t"       \
  "mulpd %%xmm13, %%xmm13\n\t"                    \
  "movapd %%xmm13, " slot "(%%rdx)\n\t"
// The back half of the four vectors of the read block (rbx): vector v keeps
// z4 in xmm(1 + v) and two of the sums T1 .. T4 in xmm(5 + v) and xmm(9 + v);
// xmm15 holds the coefficient of the round (the front halves, placed between
// rounds, take xmm0 and xmm13 to xmm15).
#define QOR_DATAN_EACH(m, ...) \
  m("0", xmm1, xmm5, xmm9, __VA_ARGS__) m("16", xmm2, xmm6, xmm10, __VA_ARGS__) \
  m("32", xmm3, xmm7, xmm11, __VA_ARGS__) m("48", xmm4, xmm8, xmm12, __VA_ARGS__)
#define QOR_DATAN_COEFF(j) "movapd " QOR_DATAN_C(j) ", %%xmm15\n\t"
#define QOR_DATAN_Z4(slot, z4, ta, tb, unused) "movapd " slot "(%%rbx), %%" #z4 "\n\t"
#define QOR_DATAN_FIRST_A(slot, z4, ta, tb, unused) \
  "movapd %%xmm15, %%" #ta "\n\t"                  \
  "mulpd %%" #z4 ", %%" #ta "\n\t"
#define QOR_DATAN_FIRST_B(slot, z4, ta, tb, unused) \
  "movapd %%xmm15, %%" #tb "\n\t"                  \
  "mulpd %%" #z4 ", %%" #tb "\n\t"
#define QOR_DATAN_ADD_A(slot, z4, ta, tb, unused) "addpd %%xmm15, %%" #ta "\n\t"
#define QOR_DATAN_ADD_B(slot, z4, ta, tb, unused) "addpd %%xmm15, %%" #tb "\n\t"
#define QOR_DATAN_MUL_AB(slot, z4, ta, tb, unused) \
  "mulpd %%" #z4 ", %%" #ta "\n\t"                 \
  "mulpd %%" #z4 ", %%" #tb "\n\t"
// The first terms of two sums: c_ja z4 and c_jb z4.
#define QOR_DATAN_FIRST(ja, jb)                                        \
  QOR_DATAN_COEFF(ja) QOR_DATAN_EACH(QOR_DATAN_FIRST_A, 0)              \
  QOR_DATAN_COEFF(jb) QOR_DATAN_EACH(QOR_DATAN_FIRST_B, 0)
// A Horner round of two sums: + c_ja, + c_jb, times z4.
#define QOR_DATAN_ROUND(ja, jb)                           \
  QOR_DATAN_COEFF(ja) QOR_DATAN_EACH(QOR_DATAN_ADD_A, 0)  \
  QOR_DATAN_COEFF(jb) QOR_DATAN_EACH(QOR_DATAN_ADD_B, 0)  \
  QOR_DATAN_EACH(QOR_DATAN_MUL_AB, 0)
// The last coefficients of two sums.
#define QOR_DATAN_CLOSE(ca, cb)                         \
  "movapd " ca ", %%xmm15\n\t" QOR_DATAN_EACH(QOR_DATAN_ADD_A, 0) \
  "movapd " cb ", %%xmm15\n\t" QOR_DATAN_EACH(QOR_DATAN_ADD_B, 0)
// (T1 z + T2) z2, parked in the block.
#define QOR_DATAN_PARK(slot, z4, ta, tb, unused) \
  "mulpd 64+" slot "(%%rbx), %%" #ta "\n\t"      \
  "addpd %%" #tb ", %%" #ta "\n\t"               \
  "mulpd 128+" slot "(%%rbx), %%" #ta "\n\t"     \
  "movapd %%" #ta ", 320+" slot "(%%rbx)\n\t"
// p = ((T1 z + T2) z2 + T3 z) + T4, p m + h stored.
#define QOR_DATAN_STORE(slot, z4, ta, tb, unused) \
  "mulpd 64+" slot "(%%rbx), %%" #ta "\n\t"       \
  "addpd 320+" slot "(%%rbx), %%" #ta "\n\t"      \
  "addpd %%" #tb ", %%" #ta "\n\t"                \
  "mulpd 192+" slot "(%%rbx), %%" #ta "\n\t"      \
  "addpd 256+" slot "(%%rbx), %%" #ta "\n\t"      \
  "movups %%" #ta ", " slot "(%%rdi)\n\t"
#define QOR_DATAN_NEXT "add $64, %%rsi\n\t" "add $64, %%rdi\n\t" "xchg %%rbx, %%rdx\n\t"
// The back half of a step, the next step's front halves f0 .. f3 among its
// first rounds.
#define QOR_DATAN_BACK(f0, f1, f2, f3)            \
  QOR_DATAN_EACH(QOR_DATAN_Z4, 0)                 \
  QOR_DATAN_FIRST(19, 18)                         \
  f0                                              \
  QOR_DATAN_ROUND(15, 14)                         \
  f1                                              \
  QOR_DATAN_ROUND(11, 10)                         \
  f2                                              \
  QOR_DATAN_ROUND(7, 6)                           \
  f3                                              \
  QOR_DATAN_CLOSE(QOR_DATAN_C(3), QOR_DATAN_C(2)) \
  QOR_DATAN_EACH(QOR_DATAN_PARK, 0)               \
  QOR_DATAN_FIRST(17, 16)                         \
  QOR_DATAN_ROUND(13, 12)                         \
  QOR_DATAN_ROUND(9, 8)                           \
  QOR_DATAN_ROUND(5, 4)                           \
  QOR_DATAN_CLOSE(QOR_DATAN_C(1), "32+%[k]")      \
  QOR_DATAN_EACH(QOR_DATAN_STORE, 0)

// `steps` (at least 1) steps of eight elements from a, results from r (which
// may be a: a step's arguments are all read before its results are stored).
QOR_ALWAYS_INLINE void la_run_steps(const double* a, double* r, int32_t steps) {
  const double* in = a;
  double* out = r;
  int32_t left = steps - 1;
  alignas(16) double scratch[2][24][2];
  __asm__(
      "lea %[scr], %%rdx\n\t"
      "lea 384+%[scr], %%rbx\n\t"
      QOR_DATAN_FRONT("0", "0") QOR_DATAN_FRONT("16", "16") QOR_DATAN_FRONT("32", "32") QOR_DATAN_FRONT("48", "48")
      "xchg %%rbx, %%rdx\n\t"
      "test %[left], %[left]\n\t"
      "jz 2f\n"
      "1:\n\t"
      QOR_DATAN_BACK(QOR_DATAN_FRONT("64", "0"), QOR_DATAN_FRONT("80", "16"), QOR_DATAN_FRONT("96", "32"),
                     QOR_DATAN_FRONT("112", "48"))
      QOR_DATAN_NEXT
      "dec %[left]\n\t"
      "jnz 1b\n"
      "2:\n\t"
      QOR_DATAN_BACK(, , , )
      : "+S"(in), "+D"(out), [left] "+r"(left), [scr] "=m"(scratch), "+m"(*reinterpret_cast<double(*)[]>(r))
      : [k] "m"(kLaStepConstants), "m"(*reinterpret_cast<const double(*)[]>(a))
      : "rbx", "rdx", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
        "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "cc");
}
#undef QOR_DATAN_BACK
#undef QOR_DATAN_NEXT
#undef QOR_DATAN_STORE
#undef QOR_DATAN_PARK
#undef QOR_DATAN_CLOSE
#undef QOR_DATAN_ROUND
#undef QOR_DATAN_FIRST
#undef QOR_DATAN_MUL_AB
#undef QOR_DATAN_ADD_B
#undef QOR_DATAN_ADD_A
#undef QOR_DATAN_FIRST_B
#undef QOR_DATAN_FIRST_A
#undef QOR_DATAN_Z4
#undef QOR_DATAN_COEFF
#undef QOR_DATAN_EACH
#undef QOR_DATAN_FRONT
#undef QOR_DATAN_C
#endif

// The head to the arguments' 16-byte boundary as in the common walk, then
// steps while a whole step remains (they cover the elements its blocks of
// eight would), in the asm loop (or, where it is not built, as held steps),
// then its pairs and its last element: every unit with pad lanes is the
// common walk's. In the held steps the back half reads the step's arguments
// again, through an address the compiler cannot match with the first reads
// (they are unchanged: a step is stored after its own back half, so r may be
// a).
[[gnu::noinline]] void la_long_kernel(int32_t n, const double* a, double* r) {
  using M = qor_vm::lanes::Memory<D2>;
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    using namespace qor_vm::loops;
    auto body = [&](auto unit) { pure<D2>(unit, a, r, QOR_LANES_FN(la_formula), Fill::kPad, 0.75); };
    const int32_t head = HeadToBoundary<2>::run(n, a, body);
    const double* const sa = a + head;
    double* const sr = r + head;
    if constexpr (kLaAsmLoop) {
      const int32_t steps = (n - head) / kLaStep;  // at least 3 from kLaHeldFrom elements
      la_run_steps(sa, sr, steps);
      walk_from<Blocks<2>, Rest<2>>(n, head + steps * kLaStep, body);
      return;
    }
    const int32_t end = held_steps_alternating<kLaStep, LaHeld>(
        n - head,
        [&](int32_t i, LaHeld& s) {
          for (int32_t v = 0; v < kLaVectors; ++v) s.f[v] = la_front(M::load(sa + i + 2 * v));
          return true;
        },
        [&](const LaHeld& s, int32_t i) {
          const double* xa = sa + i;
          __asm__("" : "+r"(xa));
          D2 y[kLaVectors];
          for (int32_t v = 0; v < kLaVectors; ++v) y[v] = la_back(M::load(xa + 2 * v), s.f[v]);
          for (int32_t v = 0; v < kLaVectors; ++v) M::store(sr + i + 2 * v, y[v]);
        },
        [](int32_t, const LaHeld&) {});
    walk_from<Blocks<2>, Rest<2>>(n, head + end, body);
  });
}

// Shorter calls: the common walk (out of line, so that the test of n leaves
// its code as it was).
[[gnu::noinline]] void la_short_kernel(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    using namespace qor_vm::loops;
    walk<HeadToBoundary<2>, Blocks<8>, Blocks<2>, Rest<2>>(
        n, a, [&](auto unit) { pure<D2>(unit, a, r, QOR_LANES_FN(la_formula), Fill::kPad, 0.75); });
  });
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
// High accuracy and enhanced performance: datan_ha.cpp, datan_ep.cpp.
extern "C" void qor_zam_kernel_dAtan_HA(int32_t n, const double* a, double* r);
extern "C" void qor_zam_kernel_dAtan_EP(int32_t n, const double* a, double* r);

extern "C" void qor_zam_kernel_dAtan_LA(int32_t n, const double* a, double* r) {
  if (n >= kLaHeldFrom) {
    la_long_kernel(n, a, r);
  } else {
    la_short_kernel(n, a, r);
  }
}

// Accuracy: the error bound of each slot in ulps, the largest error over the hard cases
// and over random arguments against MPFR (the long sweep's sample and the
// random-argument audit's; for low accuracy also over 1.6 x 10^9 arguments
// of [-4, 4], denser just beyond +-1, where the errors are largest), rounded
// up.
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kLA, 5.0},
                                                        {qor_vm::accuracy::kHA, 0.85},
                                                        {qor_vm::accuracy::kEP, 9.66e+06}};
// The intervals the accuracy tests sweep: [-4, 4] through the five
// intervals of the reduction and the low-accuracy switch at 1, each bound
// between them closely, and the magnitudes far from 1 (the result y, and
// pi/2 - 1/y).
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-4.0, 4.0}, {}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0.4375 - 0x1p-12, 0.4375 + 0x1p-12}, {}}, 200, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0.6875 - 0x1p-12, 0.6875 + 0x1p-12}, {}}, 200, acc::Sweep::kLinear},
    {acc::kAllSlots, {{1.0 - 0x1p-12, 1.0 + 0x1p-12}, {}}, 200, acc::Sweep::kLinear},
    {acc::kAllSlots, {{1.1875 - 0x1p-12, 1.1875 + 0x1p-12}, {}}, 200, acc::Sweep::kLinear},
    {acc::kAllSlots, {{2.4375 - 0x1p-12, 2.4375 + 0x1p-12}, {}}, 200, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-60, 0x1p60}, {}}, 2000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{-0x1p60, -0x1p-60}, {}}, 2000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(d, Atan, kAccuracyBounds, {}, kSweeps, qor_vm::datan::kFits)

QOR_VM_FAMILY(d, Atan, UNARY, qor_zam_kernel_dAtan_LA, qor_zam_kernel_dAtan_HA, qor_zam_kernel_dAtan_EP, 30.53f,
              35.93f, 22.82f)
